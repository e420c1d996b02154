#pragma once
// Counts heap allocations made on the current thread while a guard is alive: operator new and every C
// allocation call (malloc, calloc, realloc and the aligned forms), which JUCE's HeapBlock, MidiBuffer and
// MidiMessage use directly.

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
