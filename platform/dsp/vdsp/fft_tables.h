// The precomputed factors of the real FFT and the kernels that use them.
//
// The kernel computes the complex FFT of m = n/2 points, z[j] = x[2j] + i x[2j+1],
// in place on split arrays: radix-4 decimation-in-frequency stages (one radix-2
// stage first when log2 m is odd), which leave the result in bit-reversed
// order, then a bit-reversal pass and the split of Z into the real spectrum.
// The inverse runs the same steps backwards: the spectrum is folded into the
// complex input of m points, whose inverse FFT is the forward FFT with the real
// and imaginary arrays swapped.
#pragma once

#include <cstddef>
#include <vector>

namespace layer::dsp::internal {

inline constexpr unsigned kMaxLog2Points = 24;  // real points

// Read-only views into one set-up's table block. Every array starts on a 64-byte
// boundary.
struct FftTables {
  // stage[l], for a radix-4 stage over L = 2^l complex points (2 <= l): six arrays
  // of L/4 floats, the real and imaginary parts of w^j, w^2j, w^3j with
  // w = e^(-2 pi i/L), j < L/4, one after the other (stride stageStride(l)).
  const float* stage[kMaxLog2Points] = {};
  // split[k], for a real transform of n = 2^k points (2 <= k): cos(2 pi j/n) and
  // -sin(2 pi j/n) for j <= n/4, as two arrays of splitStride(k) floats.
  const float* split[kMaxLog2Points + 1] = {};
};

// Floats per array, rounded up to whole 64-byte lines. Internal linkage, so a
// vector kernel's copies never replace the baseline's.
static constexpr size_t roundToLine(size_t floats) { return (floats + 15) & ~size_t{15}; }
static constexpr size_t stageStride(unsigned l) { return roundToLine((size_t{1} << l) / 4); }
static constexpr size_t splitStride(unsigned k) { return roundToLine((size_t{1} << k) / 4 + 1); }

// One implementation of the transform for one instruction set. Both run in
// place on split arrays of m = 2^log2m entries (stride 1, any alignment).
struct FftKernel {
  const char* name;
  // Packed forward real transform of 2m points (the vDSP_fft_zrip contract).
  void (*realForward)(const FftTables& tables, float* re, float* im, unsigned log2m);
  // Packed inverse real transform of 2m points.
  void (*realInverse)(const FftTables& tables, float* re, float* im, unsigned log2m);
};

// Portable C++: the reference, and the kernel for the smallest lengths.
const FftKernel& scalarKernel();
// x86-64 only: SSE2, the baseline, and AVX2 with FMA (only where the CPU has
// both; see runnableKernels()).
const FftKernel& sse2Kernel();
const FftKernel& avx2Kernel();
// AArch64 only: Advanced SIMD, always there.
const FftKernel& neonKernel();

// Every kernel this CPU can run, the scalar reference first and the best last.
std::vector<const FftKernel*> runnableKernels();
// The best kernel for this CPU, chosen once.
const FftKernel& bestKernel();

}  // namespace layer::dsp::internal

struct OpaqueFFTSetup;

namespace layer::dsp::internal {

// The tables of a live set-up, for running a chosen kernel on them.
const FftTables& fftSetupTables(const OpaqueFFTSetup* setup);

}  // namespace layer::dsp::internal
