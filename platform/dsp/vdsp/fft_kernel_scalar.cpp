// The portable kernel: the reference for the vector kernels, and the one that
// serves the shortest lengths on every architecture.
#include "platform/dsp/vdsp/fft_kernel_impl.h"

namespace layer::dsp::internal {

const FftKernel& scalarKernel() {
  static const FftKernel kernel{"scalar", &Fft<ScalarOps>::realForward, &Fft<ScalarOps>::realInverse};
  return kernel;
}

}  // namespace layer::dsp::internal
