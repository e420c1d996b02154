/*
 * Checks AllocationGuard from both sides, with calls that must raise its count and with work that
 * must leave it at zero. The first test walks a table of cases, each pairing a label with a
 * callable that allocates and frees its own memory. A fresh guard surrounds each call, so a count
 * can't carry over from one case to the next.
 */
#include "support/AllocationGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <new>

namespace
{
// Called through volatile pointers so the compiler cannot drop an allocation it sees freed at once.
void* (*volatile mallocFn)(std::size_t) = std::malloc;
void* (*volatile callocFn)(std::size_t, std::size_t) = std::calloc;
void* (*volatile reallocFn)(void*, std::size_t) = std::realloc;
void* (*volatile alignedAllocFn)(std::size_t, std::size_t) = std::aligned_alloc;
int (*volatile posixMemalignFn)(void**, std::size_t, std::size_t) = posix_memalign;
void* (*volatile memalignFn)(std::size_t, std::size_t) = memalign;
void (*volatile freeFn)(void*) = std::free;
// Storing a block's address here is a side effect the compiler must keep, and with it the
// allocation.
void* volatile sink = nullptr;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's allocation hooks are not called for the aligned C forms; every other build sees them.
constexpr bool kHooksSeeAlignedCForms = false;
#else
constexpr bool kHooksSeeAlignedCForms = true;
#endif

struct AllocationCase
{
    const char* name;
    std::function<void()> allocate;
    // Marks the cases skipped when the hooks don't see aligned C calls; aligned operator new stays
    // unmarked and is tested in either build.
    bool alignedCForm = false;
};

const AllocationCase kCases[] = {
    {"malloc", [] { freeFn(mallocFn(24)); }},
    {"calloc", [] { freeFn(callocFn(3, 8)); }},
    {"realloc", [] { freeFn(reallocFn(nullptr, 40)); }},
    {"aligned_alloc", [] { freeFn(alignedAllocFn(64, 128)); }, true},
    {"posix_memalign",
     []
     {
         void* p = nullptr;
         if (posixMemalignFn(&p, 64, 128) == 0)
             freeFn(p);
     },
     true},
    {"memalign", [] { freeFn(memalignFn(32, 96)); }, true},
    {"operator new", [] { delete new (std::nothrow) volatile int(3); }},
    {"aligned operator new",
     [] { ::operator delete (::operator new (256, std::align_val_t{64}), std::align_val_t{64}); }},
    {"HeapBlock",
     []
     {
         juce::HeapBlock<float> block(512);
         sink = block.get();
     }},
    {"long MidiMessage",
     []
     {
         // With the F0 and F7 bytes added this makes 42 bytes, too long for a MidiMessage to hold
         // inside itself, so it uses the heap.
         const juce::uint8 sysex[40] = {};
         const auto m = juce::MidiMessage::createSysExMessage(sysex, 40);
         sink = const_cast<juce::uint8*>(m.getRawData());
     }},
};
} // namespace

TEST(AllocationGuard, CountsEveryAllocationEntryPoint)
{
    for (const auto& c : kCases)
    {
        if (c.alignedCForm && !kHooksSeeAlignedCForms)
            continue;
        nztest::AllocationGuard guard;
        c.allocate();
        EXPECT_GE(guard.count(), 1u) << c.name;
    }
}

TEST(AllocationGuard, CountsNothingWithoutAllocation)
{
    // Allocated before the guard exists, so only the write and the free of null fall under it.
    juce::HeapBlock<float> block(64);
    nztest::AllocationGuard guard;
    block[3] = 1.0f;
    freeFn(nullptr);
    EXPECT_EQ(guard.count(), 0u);
}
