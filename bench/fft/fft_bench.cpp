// Real FFT, forward and inverse, for n = 2^6 ... 2^20: our kernel (through
// vDSP_fft_zrip) against FFTW (single precision, r2c and c2r, FFTW_MEASURE
// plans) and KissFFT (kiss_fftr / kiss_fftri), in one process.
//
// Every transform is timed alone, on input restored just before (outside the
// timed region, so each library starts from the same warm cache), and the
// median over many repetitions is reported, less the timer's own median cost.
// The libraries take turns within each repetition so that noise from the
// machine falls on all of them alike.
//
// usage: fft_bench [max log2n, default 20] [--kernel scalar|sse2|avx2]
//        fft_bench --forward-only N   (prints our forward time for N points alone)
#include <fftw3.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/dsp/vdsp/fft_tables.h"
#include "platform/dsp/vdsp/vdsp.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

double timerCost() {
  std::vector<double> t(100001);
  for (double& d : t) {
    const auto a = Clock::now();
    const auto b = Clock::now();
    d = std::chrono::duration<double, std::nano>(b - a).count();
  }
  return median(t);
}

// One contender: restore() puts the input back, run() is the timed transform.
struct Contender {
  std::function<void()> restore, run;
  std::vector<double> samples;
};

// Median ns of one timed call of `run`, each on input put back by `restore`.
double medianOfTimedCalls(const std::function<void()>& restore, const std::function<void()>& run, size_t reps,
                          double overhead) {
  std::vector<double> samples;
  for (size_t r = 0; r < reps + 3; ++r) {
    restore();
    const auto a = Clock::now();
    run();
    const auto b = Clock::now();
    if (r >= 3) samples.push_back(std::chrono::duration<double, std::nano>(b - a).count());
  }
  return median(samples) - overhead;
}

size_t repetitionsFor(size_t n, int log2n) { return std::clamp<size_t>((size_t{1} << 27) / (n * log2n), 31, 20001); }

int forwardOnly(size_t n) {
  const int log2n = static_cast<int>(std::log2(static_cast<double>(n)));
  const size_t m = n / 2;
  FFTSetup setup = vDSP_create_fftsetup(log2n, kFFTRadix2);
  if (setup == nullptr) return 1;
  std::vector<float> split(n), signal(n, 0.5f);
  DSPSplitComplex z{split.data(), split.data() + m};
  const double t = medianOfTimedCalls([&] { std::copy(signal.begin(), signal.end(), split.begin()); },
                                      [&] { vDSP_fft_zrip(setup, &z, 1, log2n, kFFTDirection_Forward); },
                                      repetitionsFor(n, log2n), timerCost());
  std::printf("%.0f\n", t);
  vDSP_destroy_fftsetup(setup);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--forward-only") == 0) return forwardOnly(std::strtoul(argv[2], nullptr, 10));
  int maxLog2n = 20;
  const layer::dsp::internal::FftKernel* kernel = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--kernel") == 0 && i + 1 < argc) {
      const std::string name = argv[++i];
      for (const auto* runnable : layer::dsp::internal::runnableKernels()) {
        if (name == runnable->name) kernel = runnable;
      }
      if (kernel == nullptr) {
        std::fprintf(stderr, "fft_bench: no kernel \"%s\" runs on this CPU\n", name.c_str());
        return 2;
      }
    } else {
      maxLog2n = std::atoi(argv[i]);
    }
  }
  if (kernel == nullptr) kernel = &layer::dsp::internal::bestKernel();
  const double overhead = timerCost();
  std::printf("# kernel %s; timer cost %.0f ns subtracted; medians in ns per transform\n", kernel->name, overhead);
  std::printf("%-8s %-8s %10s %10s %10s %8s %8s\n", "n", "dir", "ours", "fftw", "kiss", "/fftw", "/kiss");

  std::mt19937 random(1);
  std::uniform_real_distribution<float> uniform(-1, 1);
  for (int log2n = 6; log2n <= maxLog2n; ++log2n) {
    const size_t n = size_t{1} << log2n, m = n / 2;
    std::vector<float> signal(n);
    for (float& v : signal) v = uniform(random);

    // Ours: in place on split arrays.
    FFTSetup setup = vDSP_create_fftsetup(log2n, kFFTRadix2);
    const auto& tables = layer::dsp::internal::fftSetupTables(setup);
    float* split = fftwf_alloc_real(n);
    std::vector<float> splitSignal(n), splitSpectrum(n);
    for (size_t i = 0; i < m; ++i) splitSignal[i] = signal[2 * i], splitSignal[m + i] = signal[2 * i + 1];
    splitSpectrum = splitSignal;
    kernel->realForward(tables, splitSpectrum.data(), splitSpectrum.data() + m, log2n - 1);

    // FFTW: out of place, as it is normally used; plans made before the data.
    float* fftwReal = fftwf_alloc_real(n);
    fftwf_complex* fftwSpectrum = fftwf_alloc_complex(m + 1);
    fftwf_plan r2c = fftwf_plan_dft_r2c_1d(static_cast<int>(n), fftwReal, fftwSpectrum, FFTW_MEASURE);
    fftwf_plan c2r = fftwf_plan_dft_c2r_1d(static_cast<int>(n), fftwSpectrum, fftwReal, FFTW_MEASURE);
    std::vector<float> spectrum(2 * (m + 1));  // interleaved re, im
    std::copy(signal.begin(), signal.end(), fftwReal);
    fftwf_execute(r2c);
    std::memcpy(spectrum.data(), fftwSpectrum, spectrum.size() * sizeof(float));

    // KissFFT: out of place.
    kiss_fftr_cfg kissForward = kiss_fftr_alloc(static_cast<int>(n), 0, nullptr, nullptr);
    kiss_fftr_cfg kissInverse = kiss_fftr_alloc(static_cast<int>(n), 1, nullptr, nullptr);
    std::vector<float> kissReal(n);
    std::vector<kiss_fft_cpx> kissSpectrum(m + 1);

    for (int inverse = 0; inverse <= 1; ++inverse) {
      const std::vector<float>& oursInput = inverse ? splitSpectrum : splitSignal;
      Contender ours{[&] { std::copy(oursInput.begin(), oursInput.end(), split); },
                     inverse ? std::function<void()>([&] { kernel->realInverse(tables, split, split + m, log2n - 1); })
                             : std::function<void()>([&] { kernel->realForward(tables, split, split + m, log2n - 1); }),
                     {}};
      Contender fftw{inverse ? std::function<void()>(
                                   [&] { std::memcpy(fftwSpectrum, spectrum.data(), spectrum.size() * sizeof(float)); })
                             : std::function<void()>([&] { std::copy(signal.begin(), signal.end(), fftwReal); }),
                     [&, inverse] { fftwf_execute(inverse ? c2r : r2c); },
                     {}};
      Contender kiss{
          inverse ? std::function<void()>([&] {
            for (size_t k = 0; k <= m; ++k) kissSpectrum[k] = {spectrum[2 * k], spectrum[2 * k + 1]};
          })
                  : std::function<void()>([&] { std::copy(signal.begin(), signal.end(), kissReal.begin()); }),
          inverse ? std::function<void()>([&] { kiss_fftri(kissInverse, kissSpectrum.data(), kissReal.data()); })
                  : std::function<void()>([&] { kiss_fftr(kissForward, kissReal.data(), kissSpectrum.data()); }),
          {}};
      Contender* all[] = {&ours, &fftw, &kiss};
      const size_t reps = repetitionsFor(n, log2n);
      for (size_t r = 0; r < reps + 3; ++r) {
        for (Contender* c : all) {
          c->restore();
          const auto a = Clock::now();
          c->run();
          const auto b = Clock::now();
          if (r >= 3) c->samples.push_back(std::chrono::duration<double, std::nano>(b - a).count());  // warm-up first
        }
      }
      const double tOurs = median(ours.samples) - overhead, tFftw = median(fftw.samples) - overhead,
                   tKiss = median(kiss.samples) - overhead;
      std::printf("2^%-6d %-8s %10.0f %10.0f %10.0f %8.2f %8.2f\n", log2n, inverse ? "inverse" : "forward", tOurs,
                  tFftw, tKiss, tOurs / tFftw, tOurs / tKiss);
      std::fflush(stdout);
    }

    kiss_fftr_free(kissForward);
    kiss_fftr_free(kissInverse);
    fftwf_destroy_plan(r2c);
    fftwf_destroy_plan(c2r);
    fftwf_free(fftwReal);
    fftwf_free(fftwSpectrum);
    fftwf_free(split);
    vDSP_destroy_fftsetup(setup);
  }
  return 0;
}
