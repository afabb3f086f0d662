// NativeFFT.realFFT (forward) against the kernel alone, timed in turns in one
// process so that the machine's noise falls on both alike: a JVM is started
// here, and the library's entry point is called with real Java arrays, as the
// JVM calls it (less the Java-to-native transition itself, which JniFftBench
// measures from Java).
//
// usage: jni_call_bench N...
#include <jni.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "com_brindlex_morvantik_math_NativeFFT.h"
#include "platform/dsp/vdsp/vdsp.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

double nsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  JavaVMOption options[] = {{const_cast<char*>("-Xms1g"), nullptr},
                            {const_cast<char*>("-Xmx1g"), nullptr},
                            {const_cast<char*>("-XX:+AlwaysPreTouch"), nullptr}};
  JavaVMInitArgs args{JNI_VERSION_1_8, 3, options, JNI_FALSE};
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
    std::fprintf(stderr, "jni_call_bench: no JVM\n");
    return 1;
  }
  std::printf("%-8s %10s %10s %8s\n", "n", "jni", "kernel", "ratio");
  for (int a = 1; a < argc; ++a) {
    const jint n = std::atoi(argv[a]);
    const auto log2n = static_cast<vDSP_Length>(std::log2(n));
    const size_t m = static_cast<size_t>(n) / 2;
    const jlong handle = Java_com_brindlex_morvantik_math_NativeFFT_init(env, nullptr, n);
    if (handle == 0) return 1;
    std::vector<float> signal(n);
    for (jint i = 0; i < n; ++i) signal[i] = std::sin(0.1f * i);
    jfloatArray real = env->NewFloatArray(n);
    env->SetFloatArrayRegion(real, 0, n, signal.data());

    FFTSetup setup = vDSP_create_fftsetup(log2n, kFFTRadix2);
    std::vector<float> split(n);
    DSPSplitComplex z{split.data(), split.data() + m};

    const size_t reps = std::clamp<size_t>((size_t{1} << 26) / (n * log2n), 31, 20001);
    std::vector<double> jni, kernel;
    for (size_t r = 0; r < reps + 100; ++r) {
      auto start = Clock::now();
      jobjectArray result =
          Java_com_brindlex_morvantik_math_NativeFFT_realFFT(env, nullptr, handle, JNI_TRUE, n, real, nullptr);
      const double tJni = nsSince(start);
      if (result == nullptr) return 1;
      env->DeleteLocalRef(result);

      for (size_t i = 0; i < m; ++i) z.realp[i] = signal[2 * i], z.imagp[i] = signal[2 * i + 1];
      start = Clock::now();
      vDSP_fft_zrip(setup, &z, 1, log2n, kFFTDirection_Forward);
      const double tKernel = nsSince(start);
      if (r >= 100) jni.push_back(tJni), kernel.push_back(tKernel);  // the first ones warm up
    }
    const double j = median(jni), k = median(kernel);
    std::printf("%-8d %10.0f %10.0f %8.2f\n", n, j, k, j / k);
    vDSP_destroy_fftsetup(setup);
    env->DeleteLocalRef(real);
    Java_com_brindlex_morvantik_math_NativeFFT_destroy(env, nullptr, handle);
  }
  return 0;
}
