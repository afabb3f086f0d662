/*
 * Builds the twiddle tables for power-of-two real FFTs, runs a kernel on them, and supplies the
 * strided copies, scaling and clearing used around a transform. Creation measures one aligned
 * block, fills it and records pointers into it, together with the kernel picked for this CPU. A
 * transform then reads the set-up without changing it and passes the caller's arrays to that
 * kernel, directly at stride 1 and through a temporary copy otherwise. The measuring and filling
 * functions must walk the same levels with the same strides, or the fill would run past the block.
 */
#include "platform/dsp/vdsp/vdsp.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/dsp/vdsp/fft_tables.h"

using layer::dsp::internal::FftKernel;
using layer::dsp::internal::FftTables;
using layer::dsp::internal::splitStride;
using layer::dsp::internal::stageStride;

namespace {

// Four floats in the compilers' portable vector type: the helpers below become
// SSE2 on x86-64 and NEON on arm64 without code for either.
typedef float Float4 __attribute__((vector_size(16)));

// Copying through memcpy allows any float address; dereferencing a Float4 pointer would require
// 16-byte alignment.
Float4 load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

constexpr std::align_val_t kTableAlignment{64};
static_assert(kFFTSetupMaxLog2n <= layer::dsp::internal::kMaxLog2Points,
              "FftTables has no room for the largest set-up");

// Memory from the aligned form of new must go back through the aligned form of delete, which the
// default deleter would not call.
struct AlignedDelete {
  void operator()(float* p) const noexcept { ::operator delete[](p, kTableAlignment); }
};

std::atomic<bool> gFailNextSetupAllocation{false};

size_t tableFloats(unsigned log2n) {
  size_t floats = 0;
  // Complex stages stop at log2n - 1, as m is half of n. For log2n = 4, two stages take 6 * 16
  // floats each and three splits 2 * 16 each: 288 in all. For log2n below 2 the sum is 0.
  for (unsigned l = 2; l + 1 <= log2n; ++l) floats += 6 * stageStride(l);
  for (unsigned k = 2; k <= log2n; ++k) floats += 2 * splitStride(k);
  return floats;
}

// e^(-2 pi i j/points) in double precision, rounded once.
void storeTwiddle(float* re, float* im, size_t j, size_t points) {
  const double angle = 2.0 * M_PI * static_cast<double>(j % points) / static_cast<double>(points);
  *re = static_cast<float>(std::cos(angle));
  *im = static_cast<float>(-std::sin(angle));
}

void fillTables(float* block, unsigned log2n, FftTables& tables) {
  float* next = block;
  for (unsigned l = 2; l + 1 <= log2n; ++l) {
    const size_t points = size_t{1} << l, s = stageStride(l);
    tables.stage[l] = next;
    for (size_t j = 0; j < points / 4; ++j) {
      // Array 2p - 2 holds the real and 2p - 1 the imaginary parts of w^pj. With 16 points, s is
      // 16, so p = 3, j = 2 lands at 66 and 82 with angle 2 pi 6/16.
      for (size_t p = 1; p <= 3; ++p)
        storeTwiddle(next + (2 * p - 2) * s + j, next + (2 * p - 1) * s + j, p * j, points);
    }
    // Advancing by the rounded stride keeps the next array on a 64-byte line; the padding between
    // arrays stays unset.
    next += 6 * s;
  }
  for (unsigned k = 2; k <= log2n; ++k) {
    const size_t points = size_t{1} << k, s = splitStride(k);
    tables.split[k] = next;
    // The end j = points / 4 is included, hence the + 1 in splitStride: 64 points give 17 entries
    // in a stride of 32.
    for (size_t j = 0; j <= points / 4; ++j) storeTwiddle(next + j, next + s + j, j, points);
    next += 2 * s;
  }
}

}  // namespace

// Owns the block; the pointers in tables lead into it and die with it, while the kernel is shared
// and not freed here.
struct OpaqueFFTSetup {
  unsigned log2n = 0;
  const FftKernel* kernel = nullptr;
  std::unique_ptr<float[], AlignedDelete> block;
  FftTables tables;
};

FFTSetup vDSP_create_fftsetup(vDSP_Length log2n, FFTRadix radix) {
  // The range is checked at full width, before log2n is narrowed to unsigned below.
  if (radix != kFFTRadix2 || log2n > kFFTSetupMaxLog2n) return nullptr;
  // The exchange clears the flag as it reads it, so one request fails. Arguments rejected above
  // leave it set for the next valid request.
  if (gFailNextSetupAllocation.exchange(false)) return nullptr;
  std::unique_ptr<OpaqueFFTSetup> setup(new (std::nothrow) OpaqueFFTSetup);
  if (!setup) return nullptr;
  const size_t floats = tableFloats(static_cast<unsigned>(log2n));
  if (floats > 0) {
    setup->block.reset(static_cast<float*>(::operator new[](floats * sizeof(float), kTableAlignment, std::nothrow)));
    // An early return frees the partly built set-up through its unique_ptr.
    if (!setup->block) return nullptr;
    fillTables(setup->block.get(), static_cast<unsigned>(log2n), setup->tables);
  }
  setup->log2n = static_cast<unsigned>(log2n);
  setup->kernel = &layer::dsp::internal::bestKernel();
  return setup.release();
}

void vDSP_destroy_fftsetup(FFTSetup setup) { delete setup; }

void vDSP_fft_zrip(FFTSetup setup, const DSPSplitComplex* c, vDSP_Stride stride, vDSP_Length log2n,
                   FFTDirection direction) {
  // A shorter transform works on a larger set-up because the tables are indexed by level, not by
  // the set-up's own length.
  if (setup == nullptr || c == nullptr || log2n == 0 || log2n > setup->log2n) return;
  if (direction != kFFTDirection_Forward && direction != kFFTDirection_Inverse) return;
  const unsigned log2m = static_cast<unsigned>(log2n - 1);
  const auto transform = direction == kFFTDirection_Forward ? setup->kernel->realForward : setup->kernel->realInverse;
  if (stride == 1) {
    transform(setup->tables, c->realp, c->imagp, log2m);
    return;
  }
  // Other strides go through a dense copy.
  const size_t m = size_t{1} << log2m;
  std::vector<float> dense(2 * m);
  // Real parts fill the first m floats and imaginary parts the next m; the entries between strides
  // are never touched.
  for (size_t i = 0; i < m; ++i) dense[i] = c->realp[i * stride], dense[m + i] = c->imagp[i * stride];
  transform(setup->tables, dense.data(), dense.data() + m, log2m);
  for (size_t i = 0; i < m; ++i) c->realp[i * stride] = dense[i], c->imagp[i * stride] = dense[m + i];
}

void vDSP_ctoz(const DSPComplex* c, vDSP_Stride cStride, const DSPSplitComplex* z, vDSP_Stride zStride,
               vDSP_Length count) {
  const float* in = reinterpret_cast<const float*>(c);
  float* re = z->realp;
  float* im = z->imagp;
  if (cStride == 2 && zStride == 1) {
    vDSP_Length i = 0;
    for (; i + 4 <= count; i += 4) {
      const Float4 a = load4(in + 2 * i), b = load4(in + 2 * i + 4);
      // With a = r0 i0 r1 i1 and b = r2 i2 r3 i3, the even positions give r0 r1 r2 r3 and the odd
      // ones the imaginary parts.
      store4(re + i, __builtin_shufflevector(a, b, 0, 2, 4, 6));
      store4(im + i, __builtin_shufflevector(a, b, 1, 3, 5, 7));
    }
    for (; i < count; ++i) re[i] = in[2 * i], im[i] = in[2 * i + 1];
    return;
  }
  for (vDSP_Length i = 0; i < count; ++i) {
    // The index is made signed before multiplying, so a negative stride gives a negative offset.
    re[static_cast<vDSP_Stride>(i) * zStride] = in[static_cast<vDSP_Stride>(i) * cStride];
    im[static_cast<vDSP_Stride>(i) * zStride] = in[static_cast<vDSP_Stride>(i) * cStride + 1];
  }
}

void vDSP_ztoc(const DSPSplitComplex* z, vDSP_Stride zStride, DSPComplex* c, vDSP_Stride cStride, vDSP_Length count) {
  float* out = reinterpret_cast<float*>(c);
  const float* re = z->realp;
  const float* im = z->imagp;
  if (cStride == 2 && zStride == 1) {
    vDSP_Length i = 0;
    for (; i + 4 <= count; i += 4) {
      const Float4 r = load4(re + i), m = load4(im + i);
      // Interleaves the low halves into r0 m0 r1 m1, then the high halves into r2 m2 r3 m3.
      store4(out + 2 * i, __builtin_shufflevector(r, m, 0, 4, 1, 5));
      store4(out + 2 * i + 4, __builtin_shufflevector(r, m, 2, 6, 3, 7));
    }
    for (; i < count; ++i) out[2 * i] = re[i], out[2 * i + 1] = im[i];
    return;
  }
  for (vDSP_Length i = 0; i < count; ++i) {
    out[static_cast<vDSP_Stride>(i) * cStride] = re[static_cast<vDSP_Stride>(i) * zStride];
    out[static_cast<vDSP_Stride>(i) * cStride + 1] = im[static_cast<vDSP_Stride>(i) * zStride];
  }
}

void vDSP_vsmul(const float* a, vDSP_Stride aStride, const float* b, float* c, vDSP_Stride cStride, vDSP_Length count) {
  // Read once up front, so the factor stays fixed even if b points into c.
  const float scale = *b;
  const Float4 s = {scale, scale, scale, scale};
  if (aStride == 1 && cStride == 1) {
    vDSP_Length i = 0;
    for (; i + 4 <= count; i += 4) store4(c + i, load4(a + i) * s);
    for (; i < count; ++i) c[i] = a[i] * scale;
    return;
  }
  if (aStride == -1 && cStride == 1) {  // a read backwards: a mirrored copy
    vDSP_Length i = 0;
    for (; i + 4 <= count; i += 4) {
      // Loads the four floats that end at a[-i], then reverses them: for i = 4, a[-7] to a[-4] are
      // read and a[-4] goes to c[4].
      const Float4 v = load4(a - static_cast<vDSP_Stride>(i) - 3);
      store4(c + i, __builtin_shufflevector(v, v, 3, 2, 1, 0) * s);
    }
    for (; i < count; ++i) c[i] = a[-static_cast<vDSP_Stride>(i)] * scale;
    return;
  }
  for (vDSP_Length i = 0; i < count; ++i) {
    c[static_cast<vDSP_Stride>(i) * cStride] = a[static_cast<vDSP_Stride>(i) * aStride] * scale;
  }
}

void vDSP_vclr(float* c, vDSP_Stride cStride, vDSP_Length count) {
  if (cStride == 1) {
    std::memset(c, 0, count * sizeof(float));
    return;
  }
  for (vDSP_Length i = 0; i < count; ++i) c[static_cast<vDSP_Stride>(i) * cStride] = 0.0f;
}

namespace layer::dsp {

// A null set-up reports 0, the same answer as a set-up made for log2n = 0.
vDSP_Length fftSetupLog2n(FFTSetup setup) { return setup ? setup->log2n : 0; }

void failNextFftSetupAllocation() { gFailNextSetupAllocation.store(true); }

namespace internal {
// The reference is valid until the set-up is destroyed; setup must not be null.
const FftTables& fftSetupTables(const OpaqueFFTSetup* setup) { return setup->tables; }
}  // namespace internal

}  // namespace layer::dsp
