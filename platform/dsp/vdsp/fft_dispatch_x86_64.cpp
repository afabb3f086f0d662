// x86-64: SSE2 is the baseline; AVX2 with FMA where the CPU and the operating
// system allow it. The choice is made once.
#include "platform/dsp/vdsp/fft_tables.h"

namespace layer::dsp::internal {
namespace {

bool avx2KernelSupported() {
  // The compiler's CPU check also requires the operating system to save the
  // AVX registers (XSAVE enabled for them), not only the CPU to have them.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace

std::vector<const FftKernel*> runnableKernels() {
  std::vector<const FftKernel*> kernels{&scalarKernel(), &sse2Kernel()};
  if (avx2KernelSupported()) kernels.push_back(&avx2Kernel());
  return kernels;
}

const FftKernel& bestKernel() {
  static const FftKernel& kernel = avx2KernelSupported() ? avx2Kernel() : sse2Kernel();
  return kernel;
}

}  // namespace layer::dsp::internal
