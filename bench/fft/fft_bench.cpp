// Real FFT, forward and inverse, for n = 2^2 ... 2^20: our kernel (through
// vDSP_fft_zrip) against FFTW (single precision, r2c and c2r, with
// FFTW_MEASURE plans and with FFTW_PATIENT plans of at most 3 s planning per
// plan) and KissFFT (kiss_fftr / kiss_fftri), in one process.
//
// Every timed sample runs a batch of transforms, each on its own buffer with
// input restored just before (outside the timed region, so each library
// starts from the same warm cache): one transform from 4096 points on, more
// below, so that short transforms are not lost in the timer's resolution. The
// median over many samples is reported per transform, less the timer's own
// median cost. The libraries take turns within each repetition so that noise
// from the machine falls on all of them alike.
//
// usage: fft_bench [max log2n, default 20] [--kernel scalar|sse2|avx2]
//        fft_bench --forward-only N [--kernel ...]   (prints our forward time for N points alone)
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

int forwardOnly(size_t n, const layer::dsp::internal::FftKernel& kernel) {
  const int log2n = static_cast<int>(std::log2(static_cast<double>(n)));
  const size_t m = n / 2;
  FFTSetup setup = vDSP_create_fftsetup(log2n, kFFTRadix2);
  if (setup == nullptr) return 1;
  const auto& tables = layer::dsp::internal::fftSetupTables(setup);
  // Batched as in the table, each transform on its own buffer.
  const size_t batch = std::max<size_t>(1, 4096 / n);
  std::vector<float> split(batch * n), signal(n, 0.5f);
  const double t = medianOfTimedCalls(
      [&] {
        for (size_t k = 0; k < batch; ++k) std::copy(signal.begin(), signal.end(), split.begin() + k * n);
      },
      [&] {
        for (size_t k = 0; k < batch; ++k) {
          float* z = split.data() + k * n;
          kernel.realForward(tables, z, z + m, log2n - 1);
        }
      },
      repetitionsFor(n * batch, log2n), timerCost());
  std::printf("%.1f\n", t / static_cast<double>(batch));
  vDSP_destroy_fftsetup(setup);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int maxLog2n = 20;
  size_t forwardOnlyN = 0;
  const layer::dsp::internal::FftKernel* kernel = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--forward-only") == 0 && i + 1 < argc) {
      forwardOnlyN = std::strtoul(argv[++i], nullptr, 10);
      continue;
    }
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
  if (forwardOnlyN != 0) return forwardOnly(forwardOnlyN, *kernel);
  const double overhead = timerCost();
  std::printf("# kernel %s; timer cost %.0f ns subtracted; medians in ns per transform\n", kernel->name, overhead);
  std::printf("%-8s %-8s %10s %10s %10s %10s %8s %8s %8s\n", "n", "dir", "ours", "measure", "patient", "kiss",
              "/measure", "/patient", "/kiss");

  std::mt19937 random(1);
  std::uniform_real_distribution<float> uniform(-1, 1);
  for (int log2n = 2; log2n <= maxLog2n; ++log2n) {
    const size_t n = size_t{1} << log2n, m = n / 2;
    const size_t batch = std::max<size_t>(1, 4096 / n);
    // Every buffer of a batch starts on a 64-byte boundary, as FFTW's new-array
    // execution wants the alignment of the planned arrays.
    const size_t realStride = (n + 15) & ~size_t{15}, complexStride = (2 * (m + 1) + 15) & ~size_t{15};
    std::vector<float> signal(n);
    for (float& v : signal) v = uniform(random);

    // Ours: in place on split arrays.
    FFTSetup setup = vDSP_create_fftsetup(log2n, kFFTRadix2);
    const auto& tables = layer::dsp::internal::fftSetupTables(setup);
    float* split = fftwf_alloc_real(batch * realStride);
    std::vector<float> splitSignal(n), splitSpectrum(n);
    for (size_t i = 0; i < m; ++i) splitSignal[i] = signal[2 * i], splitSignal[m + i] = signal[2 * i + 1];
    splitSpectrum = splitSignal;
    kernel->realForward(tables, splitSpectrum.data(), splitSpectrum.data() + m, log2n - 1);

    // FFTW: out of place, as it is normally used; plans made before the data,
    // MEASURE from no wisdom, then PATIENT.
    float* fftwReal = fftwf_alloc_real(batch * realStride);
    float* fftwSpectrum = fftwf_alloc_real(batch * complexStride);
    auto spectrumAt = [&](size_t k) { return reinterpret_cast<fftwf_complex*>(fftwSpectrum + k * complexStride); };
    fftwf_forget_wisdom();
    fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
    fftwf_plan measureR2c = fftwf_plan_dft_r2c_1d(static_cast<int>(n), fftwReal, spectrumAt(0), FFTW_MEASURE);
    fftwf_plan measureC2r = fftwf_plan_dft_c2r_1d(static_cast<int>(n), spectrumAt(0), fftwReal, FFTW_MEASURE);
    fftwf_set_timelimit(3.0);
    fftwf_plan patientR2c = fftwf_plan_dft_r2c_1d(static_cast<int>(n), fftwReal, spectrumAt(0), FFTW_PATIENT);
    fftwf_plan patientC2r = fftwf_plan_dft_c2r_1d(static_cast<int>(n), spectrumAt(0), fftwReal, FFTW_PATIENT);
    std::vector<float> spectrum(2 * (m + 1));  // interleaved re, im
    std::copy(signal.begin(), signal.end(), fftwReal);
    fftwf_execute(measureR2c);
    std::memcpy(spectrum.data(), spectrumAt(0), spectrum.size() * sizeof(float));

    // KissFFT: out of place.
    kiss_fftr_cfg kissForward = kiss_fftr_alloc(static_cast<int>(n), 0, nullptr, nullptr);
    kiss_fftr_cfg kissInverse = kiss_fftr_alloc(static_cast<int>(n), 1, nullptr, nullptr);
    std::vector<float> kissReal(batch * n);
    std::vector<kiss_fft_cpx> kissSpectrum(batch * (m + 1));

    for (int inverse = 0; inverse <= 1; ++inverse) {
      const std::vector<float>& oursInput = inverse ? splitSpectrum : splitSignal;
      const auto transform = inverse ? kernel->realInverse : kernel->realForward;
      Contender ours{[&] {
                       for (size_t k = 0; k < batch; ++k)
                         std::copy(oursInput.begin(), oursInput.end(), split + k * realStride);
                     },
                     [&] {
                       for (size_t k = 0; k < batch; ++k) {
                         float* re = split + k * realStride;
                         transform(tables, re, re + m, log2n - 1);
                       }
                     },
                     {}};
      const auto fftwRestore = [&] {
        for (size_t k = 0; k < batch; ++k) {
          if (inverse)
            std::memcpy(spectrumAt(k), spectrum.data(), spectrum.size() * sizeof(float));
          else
            std::copy(signal.begin(), signal.end(), fftwReal + k * realStride);
        }
      };
      const auto fftwRun = [&](fftwf_plan r2c, fftwf_plan c2r) {
        return [&, r2c, c2r] {
          for (size_t k = 0; k < batch; ++k) {
            if (inverse)
              fftwf_execute_dft_c2r(c2r, spectrumAt(k), fftwReal + k * realStride);
            else
              fftwf_execute_dft_r2c(r2c, fftwReal + k * realStride, spectrumAt(k));
          }
        };
      };
      Contender measure{fftwRestore, fftwRun(measureR2c, measureC2r), {}};
      Contender patient{fftwRestore, fftwRun(patientR2c, patientC2r), {}};
      Contender kiss{[&] {
                       for (size_t k = 0; k < batch; ++k) {
                         if (inverse) {
                           for (size_t f = 0; f <= m; ++f)
                             kissSpectrum[k * (m + 1) + f] = {spectrum[2 * f], spectrum[2 * f + 1]};
                         } else {
                           std::copy(signal.begin(), signal.end(), kissReal.begin() + static_cast<long>(k * n));
                         }
                       }
                     },
                     [&] {
                       for (size_t k = 0; k < batch; ++k) {
                         if (inverse)
                           kiss_fftri(kissInverse, &kissSpectrum[k * (m + 1)], &kissReal[k * n]);
                         else
                           kiss_fftr(kissForward, &kissReal[k * n], &kissSpectrum[k * (m + 1)]);
                       }
                     },
                     {}};
      Contender* all[] = {&ours, &measure, &patient, &kiss};
      const size_t reps = repetitionsFor(n * batch, log2n);
      for (size_t r = 0; r < reps + 3; ++r) {
        for (Contender* c : all) {
          c->restore();
          const auto a = Clock::now();
          c->run();
          const auto b = Clock::now();
          if (r >= 3) c->samples.push_back(std::chrono::duration<double, std::nano>(b - a).count());  // warm-up first
        }
      }
      const auto perTransform = [&](Contender& c) {
        return (median(c.samples) - overhead) / static_cast<double>(batch);
      };
      const double tOurs = perTransform(ours), tMeasure = perTransform(measure), tPatient = perTransform(patient),
                   tKiss = perTransform(kiss);
      std::printf("2^%-6d %-8s %10.1f %10.1f %10.1f %10.1f %8.2f %8.2f %8.2f\n", log2n, inverse ? "inverse" : "forward",
                  tOurs, tMeasure, tPatient, tKiss, tOurs / tMeasure, tOurs / tPatient, tOurs / tKiss);
      std::fflush(stdout);
    }

    kiss_fftr_free(kissForward);
    kiss_fftr_free(kissInverse);
    for (fftwf_plan plan : {measureR2c, measureC2r, patientR2c, patientC2r}) fftwf_destroy_plan(plan);
    fftwf_free(fftwReal);
    fftwf_free(fftwSpectrum);
    fftwf_free(split);
    vDSP_destroy_fftsetup(setup);
  }
  return 0;
}
