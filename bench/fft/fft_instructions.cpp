// A fixed amount of FFT work for counting executed instructions (on another
// architecture under an emulator, where times mean nothing): one set-up of
// 2^log2n points and `transforms` forward transforms with the named kernel on
// seeded random input. count-instructions runs it with 0 transforms and with
// some, and takes the difference per transform.
//
// usage: fft_instructions KERNEL LOG2N TRANSFORMS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/dsp/vdsp/fft_tables.h"
#include "platform/dsp/vdsp/vdsp.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fft_instructions KERNEL LOG2N TRANSFORMS\n");
    return 2;
  }
  const layer::dsp::internal::FftKernel* kernel = nullptr;
  for (const auto* runnable : layer::dsp::internal::runnableKernels()) {
    if (std::strcmp(argv[1], runnable->name) == 0) kernel = runnable;
  }
  const unsigned log2n = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  const long transforms = std::strtol(argv[3], nullptr, 10);
  if (kernel == nullptr || log2n < 2 || log2n > kFFTSetupMaxLog2n || transforms < 0) {
    std::fprintf(stderr, "fft_instructions: no such kernel here, or a length or count out of range\n");
    return 2;
  }
  FFTSetup setup = vDSP_create_fftsetup(log2n, kFFTRadix2);
  if (setup == nullptr) return 1;
  const size_t m = size_t{1} << (log2n - 1);
  std::mt19937 random(1);
  std::uniform_real_distribution<float> uniform(-1, 1);
  std::vector<float> re(m), im(m);
  for (size_t i = 0; i < m; ++i) re[i] = uniform(random), im[i] = uniform(random);
  const auto& tables = layer::dsp::internal::fftSetupTables(setup);
  for (long t = 0; t < transforms; ++t) kernel->realForward(tables, re.data(), im.data(), log2n - 1);
  std::printf("%g\n", static_cast<double>(re[1]));  // keeps the work
  vDSP_destroy_fftsetup(setup);
  return 0;
}
