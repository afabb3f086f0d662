/*
 * Tests the FFT kernels and the vector calls around them against a double-precision reference,
 * small cases worked by hand, and one another. The kernel tests take the tables out of a set-up
 * and call the kernels directly, so that each one runnable here is covered; the other transform
 * tests go through vDSP_fft_zrip and the kernel chosen for the set-up. Signals come from seeded
 * generators, so a seed names the same input wherever it is used again. Comparisons with the
 * reference allow a rounding tolerance, while those between two runs of the same arithmetic demand
 * equal floats.
 */
#include "platform/dsp/vdsp/vdsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dsp/vdsp/fft_tables.h"

namespace {

using cdouble = std::complex<double>;
using layer::dsp::internal::FftKernel;

// Lets a set-up be released on every way out of a test, including the early return of a failed
// ASSERT.
struct SetupDelete {
  void operator()(OpaqueFFTSetup* s) const { vDSP_destroy_fftsetup(s); }
};
using SetupPtr = std::unique_ptr<OpaqueFFTSetup, SetupDelete>;

// Textbook iterative radix-2 FFT in double precision, every twiddle evaluated
// directly: the reference. sign -1 forward, +1 inverse (no scaling).
void referenceFft(std::vector<cdouble>& x, int sign) {
  const size_t n = x.size();
  // Puts x in bit-reversed order. j is i with its bits reversed, stepped by clearing the leading
  // ones and setting the next zero: for n = 8 it runs 4, 2, 6, 1 and so on. Swapping only when i <
  // j exchanges a pair once instead of twice. The size must be a power of two.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  std::vector<cdouble> w;
  for (size_t len = 2; len <= n; len <<= 1) {
    w.resize(len / 2);
    for (size_t k = 0; k < len / 2; ++k) {
      w[k] = std::polar(1.0, sign * 2.0 * M_PI * static_cast<double>(k) / static_cast<double>(len));
    }
    for (size_t start = 0; start < n; start += len) {
      for (size_t k = 0; k < len / 2; ++k) {
        // The product is saved first because the next line overwrites its source; the difference
        // is stored before the sum, which changes the other operand.
        const cdouble odd = w[k] * x[start + k + len / 2];
        x[start + k + len / 2] = x[start + k] - odd;
        x[start + k] += odd;
      }
    }
  }
}

// The same seed and length give the same signal, which lets the thread tests recompute their
// expected results.
std::vector<float> randomSignal(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = uniform(random);
  return x;
}

// The packed spectrum vDSP_fft_zrip must give for x: 2X[0], 2X[n/2] in the
// first slots, then 2X[k].
void expectedPacked(const std::vector<float>& x, std::vector<double>& re, std::vector<double>& im) {
  const size_t n = x.size(), m = n / 2;
  std::vector<cdouble> spectrum(x.begin(), x.end());
  referenceFft(spectrum, -1);
  // At n = 2, m is 1 and the loop below does not run: both bins sit in slot 0.
  re.assign(m, 0.0), im.assign(m, 0.0);
  re[0] = 2 * spectrum[0].real(), im[0] = 2 * spectrum[m].real();
  for (size_t k = 1; k < m; ++k) re[k] = 2 * spectrum[k].real(), im[k] = 2 * spectrum[k].imag();
}

// The error is taken relative to the energy of the whole spectrum, so a weak bin is not held to
// its own small magnitude. The wanted spectrum must not be all zero, or the quotient is 0/0.
double relativeRms(const float* re, const float* im, const std::vector<double>& wantRe,
                   const std::vector<double>& wantIm) {
  double error = 0, norm = 0;
  for (size_t k = 0; k < wantRe.size(); ++k) {
    error += std::pow(re[k] - wantRe[k], 2) + std::pow(im[k] - wantIm[k], 2);
    norm += wantRe[k] * wantRe[k] + wantIm[k] * wantIm[k];
  }
  return std::sqrt(error / norm);
}

std::vector<const FftKernel*> kernels() { return layer::dsp::internal::runnableKernels(); }

// Checks the reference itself against the direct sum of n^2 terms, since the accuracy tests below
// are only as good as it is.
TEST(ReferenceFft, AgreesWithTheDefiningSum) {
  const std::vector<float> x = randomSignal(64, 7);
  std::vector<cdouble> fast(x.begin(), x.end());
  referenceFft(fast, -1);
  for (size_t k = 0; k < x.size(); ++k) {
    cdouble sum = 0;
    for (size_t j = 0; j < x.size(); ++j) sum += static_cast<double>(x[j]) * std::polar(1.0, -2 * M_PI * j * k / 64.0);
    EXPECT_NEAR(std::abs(sum - fast[k]), 0.0, 1e-12) << k;
  }
}

// Every kernel, every length from 4 to 2^16 and a few larger, all on one
// set-up of the largest length (a set-up serves every shorter transform).
class KernelAccuracy : public testing::TestWithParam<const FftKernel*> {};

TEST_P(KernelAccuracy, ForwardMatchesTheReferenceAndInverseRestoresTheSignal) {
  const FftKernel& kernel = *GetParam();
  SetupPtr setup(vDSP_create_fftsetup(22, kFFTRadix2));
  ASSERT_TRUE(setup);
  const auto& tables = layer::dsp::internal::fftSetupTables(setup.get());
  std::vector<unsigned> lengths;
  // Starts at 2 real points, where the complex length is 1 and log2m is 0.
  for (unsigned k = 1; k <= 16; ++k) lengths.push_back(k);
  // 2^17 and 2^20 take the stages that run over the whole array; 2^22 is the
  // largest length we promise, and too slow under the sanitizers.
  lengths.insert(lengths.end(), {17, 18, 20});
#if !defined(__SANITIZE_ADDRESS__)
  lengths.push_back(22);
#endif
  for (unsigned log2n : lengths) {
    SCOPED_TRACE(testing::Message() << kernel.name << " n = 2^" << log2n);
    const size_t n = size_t{1} << log2n, m = n / 2;
    const std::vector<float> x = randomSignal(n, log2n);
    std::vector<float> re(m), im(m);
    for (size_t i = 0; i < m; ++i) re[i] = x[2 * i], im[i] = x[2 * i + 1];
    // Kernels take the log2 of the complex length m, hence log2n - 1.
    kernel.realForward(tables, re.data(), im.data(), log2n - 1);

    std::vector<double> wantRe, wantIm;
    expectedPacked(x, wantRe, wantIm);
    const double forwardError = relativeRms(re.data(), im.data(), wantRe, wantIm);
    // The allowance grows with the number of stages: 1e-6 at 2^10 points, 2e-6 at 2^20.
    EXPECT_LT(forwardError, 1e-7 * std::max(1u, log2n));

    // Runs on the kernel's own forward output, so the error measured below holds the rounding of
    // both directions. The pair multiplies by 2n, which the comparison divides out.
    kernel.realInverse(tables, re.data(), im.data(), log2n - 1);
    double error = 0, norm = 0;
    for (size_t i = 0; i < m; ++i) {
      error += std::pow(re[i] / (2.0 * n) - x[2 * i], 2) + std::pow(im[i] / (2.0 * n) - x[2 * i + 1], 2);
      norm += std::pow(x[2 * i], 2) + std::pow(x[2 * i + 1], 2);
    }
    EXPECT_LT(std::sqrt(error / norm), 1e-7 * std::max(1u, log2n));
  }
}

// The suite is filled from the kernels this CPU can run, so none is called without its
// instructions; the kernel's name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(AllKernels, KernelAccuracy, testing::ValuesIn(kernels()),
                         [](const auto& info) { return std::string(info.param->name); });

// Without fused multiply-adds a vector kernel rounds every operation as the
// scalar reference does, so however it moves its data (buffers, tiles, lanes)
// its results are the reference's bit for bit.
TEST(KernelAgreement, TheSse2KernelGivesTheScalarResultsBitForBit) {
  const FftKernel* sse2 = nullptr;
  for (const FftKernel* kernel : kernels()) {
    if (std::string(kernel->name) == "sse2") sse2 = kernel;
  }
  if (sse2 == nullptr) GTEST_SKIP() << "no SSE2 kernel on this architecture";
  const FftKernel& scalar = layer::dsp::internal::scalarKernel();
  SetupPtr setup(vDSP_create_fftsetup(20, kFFTRadix2));
  const auto& tables = layer::dsp::internal::fftSetupTables(setup.get());
  for (unsigned log2n = 1; log2n <= 20; ++log2n) {
    for (bool inverse : {false, true}) {
      SCOPED_TRACE(testing::Message() << "n = 2^" << log2n << (inverse ? " inverse" : " forward"));
      const size_t m = size_t{1} << (log2n - 1);
      // Both kernels start from equal copies, with the m real parts first and the m imaginary
      // parts after them.
      std::vector<float> want = randomSignal(2 * m, 300 + log2n), got = want;
      (inverse ? scalar.realInverse : scalar.realForward)(tables, want.data(), want.data() + m, log2n - 1);
      (inverse ? sse2->realInverse : sse2->realForward)(tables, got.data(), got.data() + m, log2n - 1);
      // Compared without tolerance, so one operation done in another order or rounded once instead
      // of twice can show up here.
      ASSERT_EQ(got, want);
    }
  }
}

// The inverse against the defining sum over the whole Hermitian spectrum that the
// packed form stands for.
TEST(FftZrip, InverseIsTheUnscaledSumOverTheHermitianSpectrum) {
  SetupPtr setup(vDSP_create_fftsetup(10, kFFTRadix2));
  for (unsigned log2n : {1u, 2u, 3u, 6u, 10u}) {
    SCOPED_TRACE(log2n);
    const size_t n = size_t{1} << log2n, m = n / 2;
    std::vector<float> re = randomSignal(m, 100 + log2n), im = randomSignal(m, 200 + log2n);
    std::vector<cdouble> spectrum(n);
    // Slot 0 packs two real bins, Y[0] in re and Y[n/2] in im. The loop fills the rest in
    // conjugate pairs: for n = 8, k = 1 to 3 also sets bins 7 to 5.
    spectrum[0] = re[0], spectrum[m] = im[0];
    for (size_t k = 1; k < m; ++k) spectrum[k] = {re[k], im[k]}, spectrum[n - k] = {re[k], -im[k]};
    DSPSplitComplex split{re.data(), im.data()};
    vDSP_fft_zrip(setup.get(), &split, 1, log2n, kFFTDirection_Inverse);
    // Turns spectrum into the expected signal in place. The conjugate symmetry makes that signal
    // real up to rounding, so only real parts are compared.
    referenceFft(spectrum, +1);
    for (size_t i = 0; i < m; ++i) {
      // The sum is unscaled and its size grows with n, so the tolerance does too: about 0.01 at n
      // = 1024.
      EXPECT_NEAR(re[i], spectrum[2 * i].real(), 1e-5 * n) << i;
      EXPECT_NEAR(im[i], spectrum[2 * i + 1].real(), 1e-5 * n) << i;
    }
  }
}

TEST(FftZrip, SmallCasesInPackedForm) {
  SetupPtr setup(vDSP_create_fftsetup(2, kFFTRadix2));
  struct Case {
    std::vector<float> signal, re, im;
  };
  // Expected values are the doubled, packed form. For {1, 2, 3, 4}, X[0] = 10 and X[2] = -2 give
  // 20 and -4 in slot 0, and X[1] = -2+2i gives -4 and 4 in slot 1.
  const Case cases[] = {
      {{1, 0, 0, 0}, {2, 2}, {2, 0}},     // impulse: X = 1 everywhere
      {{1, 1, 1, 1}, {8, 0}, {0, 0}},     // constant: X[0] = 4
      {{0, 1, 0, -1}, {0, 0}, {0, -4}},   // X[1] = -2i
      {{1, 2, 3, 4}, {20, -4}, {-4, 4}},  // X = 10, -2+2i, -2, -2-2i
  };
  for (const Case& c : cases) {
    // Even samples go to the real part and odd ones to the imaginary part, as the packed input
    // requires.
    float re[2] = {c.signal[0], c.signal[2]}, im[2] = {c.signal[1], c.signal[3]};
    DSPSplitComplex split{re, im};
    vDSP_fft_zrip(setup.get(), &split, 1, 2, kFFTDirection_Forward);
    EXPECT_EQ(std::vector<float>(re, re + 2), c.re);
    EXPECT_EQ(std::vector<float>(im, im + 2), c.im);
  }
}

TEST(FftZrip, StridedVectorsGiveTheDenseResult) {
  SetupPtr setup(vDSP_create_fftsetup(8, kFFTRadix2));
  const std::vector<float> x = randomSignal(256, 3);
  // The filler 9 marks the gaps between strided entries, so a write outside the stride is noticed.
  std::vector<float> re(128), im(128), sparseRe(3 * 128, 9.0f), sparseIm(3 * 128, 9.0f);
  for (size_t i = 0; i < 128; ++i) {
    re[i] = sparseRe[3 * i] = x[2 * i];
    im[i] = sparseIm[3 * i] = x[2 * i + 1];
  }
  DSPSplitComplex dense{re.data(), im.data()}, sparse{sparseRe.data(), sparseIm.data()};
  // The inverse works on what the forward call left, so both vectors must still agree after two
  // transforms in a row.
  for (FFTDirection direction : {kFFTDirection_Forward, kFFTDirection_Inverse}) {
    vDSP_fft_zrip(setup.get(), &dense, 1, 8, direction);
    vDSP_fft_zrip(setup.get(), &sparse, 3, 8, direction);
    for (size_t i = 0; i < 3 * 128; ++i) {
      // Index i is an entry when divisible by 3, and must then equal dense entry i / 3; otherwise
      // it must still be the filler.
      ASSERT_EQ(sparseRe[i], i % 3 ? 9.0f : re[i / 3]) << i;
      ASSERT_EQ(sparseIm[i], i % 3 ? 9.0f : im[i / 3]) << i;
    }
  }
}

TEST(FftZrip, RequestsOutsideTheSetUpLeaveTheDataAlone) {
  SetupPtr setup(vDSP_create_fftsetup(4, kFFTRadix2));
  // Sixteen entries are enough for the 2^5-point request that must be refused, so if it were
  // carried out the test would see changed values and not a write past the arrays.
  std::vector<float> re(16, 1.0f), im(16, 2.0f);
  DSPSplitComplex split{re.data(), im.data()};
  vDSP_fft_zrip(setup.get(), &split, 1, 5, kFFTDirection_Forward);  // longer than the set-up
  vDSP_fft_zrip(setup.get(), &split, 1, 0, kFFTDirection_Forward);
  vDSP_fft_zrip(setup.get(), &split, 1, 4, 2);  // no such direction
  vDSP_fft_zrip(nullptr, &split, 1, 4, kFFTDirection_Forward);
  EXPECT_EQ(re, std::vector<float>(16, 1.0f));
  EXPECT_EQ(im, std::vector<float>(16, 2.0f));
}

TEST(FftSetup, CreationAndItsFailures) {
  SetupPtr largest(vDSP_create_fftsetup(kFFTSetupMaxLog2n, kFFTRadix2));
  ASSERT_TRUE(largest);
  EXPECT_EQ(layer::dsp::fftSetupLog2n(largest.get()), kFFTSetupMaxLog2n);
  EXPECT_FALSE(SetupPtr(vDSP_create_fftsetup(kFFTSetupMaxLog2n + 1, kFFTRadix2)));
  // Radix 3 has a named constant but is refused, as is any radix other than 2.
  EXPECT_FALSE(SetupPtr(vDSP_create_fftsetup(10, kFFTRadix3)));

  // The flag is shared by the process, so the creation on the next line has to use it up before
  // any other test makes a set-up.
  layer::dsp::failNextFftSetupAllocation();
  EXPECT_FALSE(SetupPtr(vDSP_create_fftsetup(10, kFFTRadix2)));
  EXPECT_TRUE(SetupPtr(vDSP_create_fftsetup(10, kFFTRadix2))) << "only the next creation fails";
  vDSP_destroy_fftsetup(nullptr);
}

TEST(FftSetup, OneSetUpServesManyThreadsAtOnce) {
  constexpr unsigned kLog2n = 14;
  constexpr size_t m = size_t{1} << (kLog2n - 1);
  SetupPtr setup(vDSP_create_fftsetup(kLog2n, kFFTRadix2));
  const std::vector<float> x = randomSignal(2 * m, 11);
  auto transform = [&](std::vector<float>& re, std::vector<float>& im) {
    re.assign(x.begin(), x.begin() + m), im.assign(x.begin() + m, x.end());
    DSPSplitComplex split{re.data(), im.data()};
    // A forward and inverse pair multiplies by 2n, and n = 2m, so 1 / (4m) restores the size. For
    // m = 8192 that is 1/32768, a power of two.
    const float scale = 1.0f / (4 * m);
    // Repeating the pair gives the threads time to overlap, and the scaling keeps the values from
    // growing by 2n a round.
    for (int round = 0; round < 25; ++round) {
      vDSP_fft_zrip(setup.get(), &split, 1, kLog2n, kFFTDirection_Forward);
      vDSP_fft_zrip(setup.get(), &split, 1, kLog2n, kFFTDirection_Inverse);
      vDSP_vsmul(re.data(), 1, &scale, re.data(), 1, m);
      vDSP_vsmul(im.data(), 1, &scale, im.data(), 1, m);
    }
  };
  std::vector<float> wantRe, wantIm;
  // One run before the threads start gives the result that they must reproduce exactly.
  transform(wantRe, wantIm);
  constexpr int kThreads = 8;
  // Sized before the threads start, so each writes its own elements and the outer vectors never
  // move.
  std::vector<std::vector<float>> re(kThreads), im(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { transform(re[t], im[t]); });
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(re[t], wantRe) << t;
    EXPECT_EQ(im[t], wantIm) << t;
  }
}

// Set-ups of many lengths made, used and destroyed on many threads at once
// (the kernel chosen on first use among them): each thread's spectra are
// those of one thread.
TEST(FftSetup, SetUpsOfManyLengthsAreMadeAndUsedOnManyThreadsAtOnce) {
  constexpr unsigned kShortest = 2, kLongest = 13;
  // Returns the forward spectra for every length in the range. If a set-up cannot be made it
  // returns the shorter list, which then differs from a complete one in the comparison.
  auto spectra = [](int seed) {
    std::vector<std::vector<float>> out;
    for (unsigned log2n = kShortest; log2n <= kLongest; ++log2n) {
      const size_t m = size_t{1} << (log2n - 1);
      SetupPtr setup(vDSP_create_fftsetup(log2n, kFFTRadix2));
      if (!setup) return out;
      std::vector<float> x = randomSignal(2 * m, seed * 100 + log2n);
      DSPSplitComplex split{x.data(), x.data() + m};
      vDSP_fft_zrip(setup.get(), &split, 1, log2n, kFFTDirection_Forward);
      // The transform ran in place, so x now holds the spectrum, real half first; split is not
      // used after the move.
      out.push_back(std::move(x));
    }
    return out;
  };
  constexpr int kThreads = 16;
  std::vector<std::vector<std::vector<float>>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { got[t] = spectra(t); });
  for (auto& thread : threads) thread.join();
  // Recomputes each thread's spectra on this thread alone after the join. The seed depends on t,
  // so results mixed up between threads would differ.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], spectra(t)) << "thread " << t;
}

TEST(VectorOps, StridesAsCounted) {
  const float interleaved[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  float re[4] = {}, im[4] = {};
  DSPSplitComplex split{re, im};
  vDSP_ctoz(reinterpret_cast<const DSPComplex*>(interleaved), 2, &split, 1, 4);
  EXPECT_EQ(std::vector<float>(re, re + 4), (std::vector<float>{1, 3, 5, 7}));
  EXPECT_EQ(std::vector<float>(im, im + 4), (std::vector<float>{2, 4, 6, 8}));
  // Strides count floats, so 4 skips a pair: 1, 2 go to slot 0 and 5, 6 to slot 2. Slots 1 and 3
  // keep the values of the first call, so the expected arrays are the same.
  vDSP_ctoz(reinterpret_cast<const DSPComplex*>(interleaved), 4, &split, 2, 2);  // every other pair
  EXPECT_EQ(std::vector<float>(re, re + 4), (std::vector<float>{1, 3, 5, 7}));
  EXPECT_EQ(std::vector<float>(im, im + 4), (std::vector<float>{2, 4, 6, 8}));

  float back[8] = {};
  vDSP_ztoc(&split, 1, reinterpret_cast<DSPComplex*>(back), 2, 4);
  EXPECT_EQ(std::vector<float>(back, back + 8), std::vector<float>(interleaved, interleaved + 8));
  float sparse[8] = {};
  // Reads slots 0 and 2 and writes at floats 0, 1, 4 and 5; the zeros in between show that the
  // skipped pair was not written.
  vDSP_ztoc(&split, 2, reinterpret_cast<DSPComplex*>(sparse), 4, 2);
  EXPECT_EQ(std::vector<float>(sparse, sparse + 8), (std::vector<float>{1, 2, 0, 0, 5, 6, 0, 0}));

  float v[5] = {1, 2, 3, 4, 5};
  const float half = 0.5f;
  // Scales in place and stops after four, so the fifth element must stay 5.
  vDSP_vsmul(v, 1, &half, v, 1, 4);
  EXPECT_EQ(std::vector<float>(v, v + 5), (std::vector<float>{0.5f, 1, 1.5f, 2, 5}));
  // Two entries at stride 2 are v[0] and v[2]: 0.5 becomes 0.25 and 1.5 becomes 0.75.
  vDSP_vsmul(v, 2, &half, v, 2, 2);
  EXPECT_EQ(std::vector<float>(v, v + 5), (std::vector<float>{0.25f, 1, 0.75f, 2, 5}));
  float mirrored[9] = {};
  const float minusOne = -1.0f;
  const float ramp[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Starts at the last element and walks down. Nine entries make two vectors of four and one left
  // for the scalar tail.
  vDSP_vsmul(ramp + 8, -1, &minusOne, mirrored, 1, 9);  // backwards, past a whole vector
  EXPECT_EQ(std::vector<float>(mirrored, mirrored + 9), (std::vector<float>{-9, -8, -7, -6, -5, -4, -3, -2, -1}));
  // Three entries at stride 2 clear v[0], v[2] and v[4] and leave the odd positions as they were.
  vDSP_vclr(v, 2, 3);
  EXPECT_EQ(std::vector<float>(v, v + 5), (std::vector<float>{0, 1, 0, 2, 0}));
}

}  // namespace
