/*
 * Counts the heap allocations a thread makes while it has a live AllocationGuard. The guard raises
 * a thread-local depth and zeroes a thread-local counter, and each allocation passes through
 * noteAllocation, which counts only while the depth is above zero. Allocations reach it through
 * sanitizer hooks in sanitized builds and through replaced C entry points otherwise. Work done on
 * other threads is never counted, so the guard must live on the thread under test.
 */
#include "AllocationGuard.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NZ_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NZ_SANITIZED_ALLOCATOR 1
#endif

namespace
{
thread_local int guardDepth = 0;
thread_local std::size_t allocations = 0;

inline void noteAllocation() noexcept
{
    if (guardDepth > 0)
        ++allocations;
}
} // namespace

#if NZ_SANITIZED_ALLOCATOR
// The sanitizer owns the allocator; its hooks see every allocation, whatever the entry point.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));
namespace
{
void onSanitizerMalloc(const volatile void*, std::size_t)
{
    noteAllocation();
}
void onSanitizerFree(const volatile void*) {}
// Initialising this constant installs the hooks during static initialisation; its value is never
// read.
[[maybe_unused]] const int hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(onSanitizerMalloc, onSanitizerFree);
} // namespace
#else
// glibc: every C allocation entry point is replaced here and forwarded to glibc's own allocator, so
// operator new (which calls malloc) and direct calls from JUCE are both counted; free stays glibc's.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void* __libc_valloc(std::size_t);
    void* __libc_pvalloc(std::size_t);

    void* malloc(std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc(size);
    }
    void* calloc(std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc(count, size);
    }
    // Every call counts as one allocation, even one that shrinks the block or fails.
    void* realloc(void* p, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc(p, size);
    }
    void* reallocarray(void* p, std::size_t count, std::size_t size) noexcept
    {
        // Rejects a product that would wrap: with 64-bit sizes, 2^60 elements of 16 bytes would
        // multiply to 0. A rejected request is not counted and leaves the old block untouched.
        if (size != 0 && count > SIZE_MAX / size)
        {
            errno = ENOMEM;
            return nullptr;
        }
        noteAllocation();
        return __libc_realloc(p, count * size);
    }
    void* memalign(std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }
    void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }
    int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
    {
        // Alignment 24 is a multiple of 8, but 24 & 23 is 16, so it is refused. Errors are
        // returned as the result, and *out is written only on success.
        if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        noteAllocation();
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
    void* valloc(std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_valloc(size);
    }
    void* pvalloc(std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_pvalloc(size);
    }
}
#endif

namespace nztest
{
AllocationGuard::AllocationGuard()
{
    ++guardDepth;
    // The counter is shared per thread, so a nested guard also restarts the outer guard's count.
    allocations = 0;
}
AllocationGuard::~AllocationGuard()
{
    --guardDepth;
}
std::size_t AllocationGuard::count() const
{
    return allocations;
}
} // namespace nztest
