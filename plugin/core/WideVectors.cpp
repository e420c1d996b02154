/*
 * Detects AVX2 once during static initialisation and keeps a relaxed atomic switch that
 * `setWideVectors` can turn off and on again, but never on without AVX2.
 */
#include "WideVectors.h"

#include <atomic>

namespace hx
{
namespace
{
bool processorHasWideVectors() noexcept
{
#if HX_WIDE
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

const bool available = processorHasWideVectors();
std::atomic<bool> enabled{available};
} // namespace

bool wideVectors() noexcept
{
    return enabled.load(std::memory_order_relaxed);
}

void setWideVectors(bool on) noexcept
{
    enabled.store(on && available, std::memory_order_relaxed);
}
} // namespace hx
