// AArch64: Advanced SIMD is part of the architecture, so the NEON kernel runs
// on every CPU and no check is needed.
#include "platform/dsp/vdsp/fft_tables.h"

namespace layer::dsp::internal {

std::vector<const FftKernel*> runnableKernels() { return {&scalarKernel(), &neonKernel()}; }

const FftKernel& bestKernel() { return neonKernel(); }

}  // namespace layer::dsp::internal
