#pragma once
// The engine's hottest loops are built twice on x86 with GCC or Clang: for the baseline processor and
// for AVX2, and the wider build runs where the processor has it. The project builds without fused
// multiply-adds (and AVX2 alone does not bring them), so both builds round every operation alike and
// give the same bits; only the vector width differs.
//
//   HX_WIDE_TARGET void mixWide(...) { mixBody(...); }   // the body inlined into each build
//   void mix(...) { hx::wideVectors() ? mixWide(...) : mixBody(...); }

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) &&               \
    !defined(__AVX2__)
#define HX_WIDE 1
#define HX_WIDE_TARGET __attribute__((target("avx2")))
#else
#define HX_WIDE 0
#define HX_WIDE_TARGET
#endif

namespace hx
{
// Whether the AVX2 builds run: decided once at load time from the processor.
bool wideVectors() noexcept;

// For tests comparing both builds: switches the AVX2 builds off, or back on where the processor has
// them. Not for use while another thread renders.
void setWideVectors(bool on) noexcept;
} // namespace hx
