#pragma once
// Counts heap allocations made on the current thread while a guard is alive.

#include <cstddef>

namespace nztest
{
struct AllocationGuard
{
    AllocationGuard();
    ~AllocationGuard();
    std::size_t count() const;
};
} // namespace nztest
