// NativeFFT: real FFT set-ups for Java and the transform between a Java signal
// and its full spectrum, on the packed real transform of the vector DSP layer.
#include <jni.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "com_brindlex_morvantik_math_NativeFFT.h"
#include "common/jni/scoped_local_ref.h"
#include "common/jni/throw.h"
#include "platform/dsp/vdsp/vdsp.h"

namespace {

using layer::jni::ScopedLocalRef;
using layer::jni::throwByName;

constexpr const char* kIllegalArgument = "java/lang/IllegalArgumentException";

// Replaces whatever the failed JVM allocation left pending with our message.
void raiseOutOfMemory(JNIEnv* env, const char* message) {
  env->ExceptionClear();
  throwByName(env, "java/lang/OutOfMemoryError", message);
}

// The class of float[], looked up once per process: a FindClass on every call
// costs more than the whole transform of a short signal. Returns null with an
// exception pending when it cannot be had.
jclass floatArrayClass(JNIEnv* env) {
  static std::atomic<jclass> gFloatArrayClass{nullptr};
  if (jclass cached = gFloatArrayClass.load(std::memory_order_acquire)) return cached;
  ScopedLocalRef<jclass> local(env, env->FindClass("[F"));
  if (!local) return nullptr;
  const auto global = static_cast<jclass>(env->NewGlobalRef(local.get()));
  if (global == nullptr) {
    raiseOutOfMemory(env, "Failed to allocate jtransformed.");
    return nullptr;
  }
  jclass expected = nullptr;
  if (!gFloatArrayClass.compare_exchange_strong(expected, global, std::memory_order_acq_rel)) {
    env->DeleteGlobalRef(global);  // another thread was first
    return expected;
  }
  return global;
}

bool isPowerOfTwoFrom4(jint n) { return n >= 4 && (n & (n - 1)) == 0; }

// The inputs the transform relies on without saying so: a live set-up long
// enough for n, a power of two, and the arrays it reads. Checked so that a
// mistake raises IllegalArgumentException instead of corrupting memory.
// Returns false with the exception pending.
bool callFitsSetup(JNIEnv* env, FFTSetup setup, jboolean forward, jint n, jfloatArray real, jfloatArray imag) {
  const char* problem = nullptr;
  if (setup == nullptr) {
    problem = "The FFT set-up handle is 0.";
  } else if (!isPowerOfTwoFrom4(n) || static_cast<vDSP_Length>(std::log2(n)) > layer::dsp::fftSetupLog2n(setup)) {
    problem = "Number of samples does not fit the FFT set-up.";
  } else if (real == nullptr || (!forward && imag == nullptr)) {
    problem = "The array to transform is null.";
  }
  if (problem == nullptr) return true;
  throwByName(env, kIllegalArgument, problem);
  return false;
}

// Stores a new float[n] holding values[0 ... n-1] as element `index` of result.
// Returns false with an exception pending.
bool storeOutput(JNIEnv* env, jobjectArray result, jsize index, const float* values, jint n, const char* failure) {
  ScopedLocalRef<jfloatArray> array(env, env->NewFloatArray(n));
  if (!array) {
    raiseOutOfMemory(env, failure);
    return false;
  }
  if (values != nullptr) env->SetFloatArrayRegion(array.get(), 0, n, values);
  env->SetObjectArrayElement(result, index, array.get());
  return !env->ExceptionCheck();
}

}  // namespace

JNIEXPORT jlong JNICALL Java_com_brindlex_morvantik_math_NativeFFT_init(JNIEnv* env, jclass, jint n) {
  if (n < 4) {
    throwByName(env, kIllegalArgument, "Number of samples is less than 4.");
    return 0;
  }
  if ((n & (n - 1)) != 0) {
    throwByName(env, kIllegalArgument, "Number of samples is not a power of 2.");
    return 0;
  }
  const auto log2n = static_cast<vDSP_Length>(std::log2(static_cast<double>(n)));
  FFTSetup setup = vDSP_create_fftsetup(log2n, kFFTRadix2);
  if (setup == nullptr) {
    // Reported to the caller; the process goes on.
    throwByName(env, "java/lang/OutOfMemoryError", "FFT_Setup failed to allocate enough memory for the real FFT.");
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<intptr_t>(setup));
}

JNIEXPORT void JNICALL Java_com_brindlex_morvantik_math_NativeFFT_destroy(JNIEnv*, jclass, jlong handle) {
  if (handle != 0) vDSP_destroy_fftsetup(reinterpret_cast<FFTSetup>(static_cast<intptr_t>(handle)));
}

JNIEXPORT jobjectArray JNICALL Java_com_brindlex_morvantik_math_NativeFFT_realFFT(JNIEnv* env, jclass, jlong handle,
                                                                                  jboolean forward, jint n,
                                                                                  jfloatArray real, jfloatArray imag) {
  const auto setup = reinterpret_cast<FFTSetup>(static_cast<intptr_t>(handle));
  if (!callFitsSetup(env, setup, forward, n, real, imag)) return nullptr;

  const double log2n = std::log2(static_cast<double>(n));
  // Scratch of the call: the interleaved signal, then the split vector's two
  // arrays of n floats each (the transform uses their first halves).
  const size_t count = static_cast<size_t>(n);
  std::unique_ptr<float[]> scratch(new (std::nothrow) float[3 * count]);
  if (!scratch) {
    raiseOutOfMemory(env, "Failed to allocate the FFT scratch.");
    return nullptr;
  }
  float* interleaved = scratch.get();
  DSPSplitComplex split{interleaved + count, interleaved + 2 * count};

  if (env->GetArrayLength(real) < n) {
    throwByName(env, kIllegalArgument, "The real array holds fewer than n values.");
    return nullptr;
  }
  // Of the upper halves only imagp[n/2] is read before it is written (the
  // forward unpacking keeps it as I[n/2] = 0); everything else is overwritten by
  // the loading or the unpacking.
  vDSP_vclr(split.imagp + count / 2, 1, 1);

  const size_t half = count / 2;
  FFTDirection direction;
  if (forward) {
    env->GetFloatArrayRegion(real, 0, n, interleaved);
    vDSP_ctoz(reinterpret_cast<const DSPComplex*>(interleaved), 2, &split, 1, half);
    direction = kFFTDirection_Forward;
  } else {
    // A short imag raises ArrayIndexOutOfBoundsException here; no JNI call may
    // follow it.
    env->GetFloatArrayRegion(imag, 0, n, split.imagp);
    if (env->ExceptionCheck()) return nullptr;
    env->GetFloatArrayRegion(real, 0, n, split.realp);
    split.imagp[0] = split.realp[half];  // the Nyquist value's packed slot
    direction = kFFTDirection_Inverse;
  }
  if (env->ExceptionCheck()) return nullptr;

  vDSP_fft_zrip(setup, &split, 1, static_cast<vDSP_Length>(log2n), direction);

  const jclass floatArray = floatArrayClass(env);
  if (floatArray == nullptr) return nullptr;
  ScopedLocalRef<jobjectArray> transformed(env, env->NewObjectArray(2, floatArray, nullptr));
  if (!transformed) {
    raiseOutOfMemory(env, "Failed to allocate jtransformed.");
    return nullptr;
  }

  if (forward) {
    // The packed result is 2X.
    const float scale = 0.5f;
    vDSP_vsmul(split.realp, 1, &scale, split.realp, 1, half);
    vDSP_vsmul(split.imagp, 1, &scale, split.imagp, 1, half);
    float* re = split.realp;
    float* im = split.imagp;
    re[half] = im[0];
    // Upper halves by symmetry, k = n/2+1 ... n-1 from n-k = n/2-1 ... 1.
    const float same = 1.0f, negated = -1.0f;
    vDSP_vsmul(re + half - 1, -1, &same, re + half + 1, 1, half - 1);  // R[k] = R[n-k]
    if (!storeOutput(env, transformed.get(), 0, re, n, "Failed to allocate jreal.")) return nullptr;
    im[0] = 0.0f;                                                         // im[half] is still 0 from the clearing
    vDSP_vsmul(im + half - 1, -1, &negated, im + half + 1, 1, half - 1);  // I[k] = -I[n-k]
    if (!storeOutput(env, transformed.get(), 1, im, n, "Failed to allocate jimag.")) return nullptr;
  } else {
    const float scale = 1.0f / static_cast<float>(n);
    vDSP_vsmul(split.realp, 1, &scale, split.realp, 1, half);
    vDSP_vsmul(split.imagp, 1, &scale, split.imagp, 1, half);
    vDSP_ztoc(&split, 1, reinterpret_cast<DSPComplex*>(interleaved), 2, half);
    if (!storeOutput(env, transformed.get(), 0, interleaved, n, "Failed to allocate jreal.")) return nullptr;
    if (!storeOutput(env, transformed.get(), 1, nullptr, n, "Failed to allocate jimag.")) return nullptr;
  }
  return transformed.release();
}
