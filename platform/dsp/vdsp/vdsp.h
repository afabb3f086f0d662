// The vector DSP calls the numerical kernels use: a real FFT on a prepared
// set-up and the few vector operations around it. Single precision throughout;
// strides are counted in floats.
//
//   FFTSetup setup = vDSP_create_fftsetup(10, kFFTRadix2);   // up to 1024 points
//   DSPSplitComplex split{re, im};                            // 512 floats each
//   vDSP_ctoz(reinterpret_cast<const DSPComplex*>(signal), 2, &split, 1, 512);
//   vDSP_fft_zrip(setup, &split, 1, 10, kFFTDirection_Forward);
//   vDSP_destroy_fftsetup(setup);
//
// The packed real transform (vDSP_fft_zrip). With n = 2^log2n and
// X[k] = sum_j x[j] e^(-2 pi i jk/n):
// - Forward: in, realp[i] = x[2i], imagp[i] = x[2i+1] (i < n/2). Out, twice the
//   spectrum packed: realp[0] = 2 X[0], imagp[0] = 2 X[n/2] (both real), and
//   realp[k] + i imagp[k] = 2 X[k] for 0 < k < n/2.
// - Inverse: in, a spectrum Y in the same packed form (Y[n-k] = conj Y[k]).
//   Out, y[j] = sum_k Y[k] e^(+2 pi i jk/n) with no 1/n, split by even and odd
//   index as the forward input. Forward then inverse multiplies by 2n.
//
// Threads: a set-up is immutable after creation; any number of threads may
// transform with one set-up at once, each on its own data. Destroying it while
// a transform runs is the caller's fault.
#pragma once

#include <cstddef>

typedef unsigned long vDSP_Length;
typedef long vDSP_Stride;
typedef int FFTDirection;
typedef int FFTRadix;

enum : FFTDirection { kFFTDirection_Forward = 1, kFFTDirection_Inverse = -1 };
enum : FFTRadix { kFFTRadix2 = 0, kFFTRadix3 = 1, kFFTRadix5 = 2 };

struct DSPComplex {
  float real;
  float imag;
};
struct DSPSplitComplex {
  float* realp;
  float* imagp;
};

struct OpaqueFFTSetup;
typedef OpaqueFFTSetup* FFTSetup;

// The largest set-up: transforms of up to 2^24 real points. Larger requests,
// radices other than 2 and lack of memory all give null.
inline constexpr vDSP_Length kFFTSetupMaxLog2n = 24;

// Returns a set-up for real transforms of 2^1 ... 2^log2n points (complex
// transforms of half as many), with every table computed once in double
// precision and rounded; null when it cannot be made.
FFTSetup vDSP_create_fftsetup(vDSP_Length log2n, FFTRadix radix);
// Frees a set-up; null is ignored.
void vDSP_destroy_fftsetup(FFTSetup setup);

// In-place packed real transform of 2^log2n points (see above). `stride` is the
// distance between entries of realp and imagp. Does nothing when log2n is 0 or
// larger than the set-up was made for, or the direction is neither +1 nor -1.
void vDSP_fft_zrip(FFTSetup setup, const DSPSplitComplex* c, vDSP_Stride stride, vDSP_Length log2n,
                   FFTDirection direction);

// Z.realp[i*zStride] = C[i*cStride], Z.imagp[i*zStride] = C[i*cStride + 1], with C
// read as floats (cStride is even, 2 for a dense interleaved vector).
void vDSP_ctoz(const DSPComplex* c, vDSP_Stride cStride, const DSPSplitComplex* z, vDSP_Stride zStride,
               vDSP_Length count);
// The reverse: C[i*cStride] = Z.realp[i*zStride], C[i*cStride + 1] = Z.imagp[i*zStride].
void vDSP_ztoc(const DSPSplitComplex* z, vDSP_Stride zStride, DSPComplex* c, vDSP_Stride cStride, vDSP_Length count);
// c[i*cStride] = a[i*aStride] * *b; a and c may be the same vector. A negative
// stride walks backwards from the given address.
void vDSP_vsmul(const float* a, vDSP_Stride aStride, const float* b, float* c, vDSP_Stride cStride, vDSP_Length count);
// c[i*cStride] = 0.
void vDSP_vclr(float* c, vDSP_Stride cStride, vDSP_Length count);

namespace layer::dsp {

// log2 of the largest real transform a set-up serves (its log2n at creation).
vDSP_Length fftSetupLog2n(FFTSetup setup);

// Makes the next set-up creation in this process fail as if memory were
// lacking, so callers can test how they report it.
void failNextFftSetupAllocation();

}  // namespace layer::dsp
