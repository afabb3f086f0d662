// Chooses the kernel for the CPU that runs the library, once.
#include "platform/dsp/vdsp/fft_tables.h"

namespace layer::dsp::internal {

bool avx2KernelSupported() {
  // The compiler's CPU check also requires the operating system to save the
  // AVX registers (XSAVE enabled for them), not only the CPU to have them.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

const FftKernel& bestKernel() {
  static const FftKernel& kernel = avx2KernelSupported() ? avx2Kernel() : sse2Kernel();
  return kernel;
}

}  // namespace layer::dsp::internal
