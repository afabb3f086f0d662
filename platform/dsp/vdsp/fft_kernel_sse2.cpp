// The SSE2 kernel (the x86-64 baseline).
#include "platform/dsp/vdsp/fft_kernel_impl.h"
#include "platform/dsp/vdsp/fft_last_two_stages.h"
#include "platform/dsp/vdsp/fft_ops_sse.h"

namespace layer::dsp::internal {
namespace {

// The unfused four-lane operations, with the multi-stage passes instantiated for this type. Narrow
// is declared again so that it names this struct, with its passes, and not the base.
struct Sse2Ops : SseFourLaneOps<false> {
  using Narrow = Sse2Ops;

  static constexpr bool kHasLastTwo = true;
  static void radix4LastTwo(float* re, float* im, size_t begin, size_t end, const float* tw) {
    // Steps 16 points at a time, so end - begin must be a multiple of 16; with a remainder the
    // last step would read and write past end.
    lastTwoStagesByFours<Sse2Ops>(re, im, begin, end, tw);
  }
  static LastTwoFactors<Sse2Ops> lastTwoFactors(const float* tw) { return lastTwoFactorsByFours<Sse2Ops>(tw); }
  static void lastTwoOfChunk(const float* re, const float* im, const LastTwoFactors<Sse2Ops>& f, Quad<Sse2Ops>& z) {
    lastTwoOfBlockByFours<Sse2Ops>(re, im, f, z);
  }
  // Without fused multiply-adds the vector stage rounds as the scalar one does.
  static void radix4LevelTwo(float* re, float* im, size_t begin, size_t end, const float* tw) {
    levelTwoByFours<Sse2Ops>(re, im, begin, end, tw);
  }
};

}  // namespace

const FftKernel& sse2Kernel() {
  static const FftKernel kernel{"sse2", &Fft<Sse2Ops>::realForward, &Fft<Sse2Ops>::realInverse};
  return kernel;
}

}  // namespace layer::dsp::internal
