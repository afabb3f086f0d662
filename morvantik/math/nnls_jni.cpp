// NNLS.solve: hands the Java arrays to nnls in place and returns its status.
#include <jni.h>

#include <memory>
#include <new>

#include "com_brindlex_morvantik_math_NNLS.h"
#include "common/jni/scoped_array_elements.h"
#include "common/jni/throw.h"
#include "morvantik/math/nnls.h"

namespace {

constexpr jint kBadDimensions = 2;

jsize lengthOrZero(JNIEnv* env, jarray array) { return array ? env->GetArrayLength(array) : 0; }

// True when the arrays hold what the sizes say nnls will touch. Sizes that are
// not positive are passed on: nnls itself answers them with status 2.
bool arraysFitSizes(JNIEnv* env, jfloatArray a, jint mda, jint m, jint n, jfloatArray b, jfloatArray x) {
  if (a == nullptr || b == nullptr || x == nullptr) return false;
  if (m <= 0 || n <= 0) return true;
  if (mda < m) return false;
  const long long needA = static_cast<long long>(n - 1) * mda + m;
  return lengthOrZero(env, a) >= needA && lengthOrZero(env, b) >= m && lengthOrZero(env, x) >= n;
}

}  // namespace

JNIEXPORT jint JNICALL Java_com_brindlex_morvantik_math_NNLS_solve(JNIEnv* env, jclass, jfloatArray a, jint mda, jint m,
                                                                   jint n, jfloatArray b, jfloatArray x) {
  if (!arraysFitSizes(env, a, mda, m, n, b, x)) return kBadDimensions;

  using layer::jni::ScopedArrayElements;
  ScopedArrayElements<jfloatArray> aElements(env, a, 0);
  ScopedArrayElements<jfloatArray> bElements(env, b, 0);
  ScopedArrayElements<jfloatArray> xElements(env, x, 0);
  if (!aElements || !bElements || !xElements) return kBadDimensions;  // OutOfMemoryError pending

  const size_t columns = n > 0 ? static_cast<size_t>(n) : 1;
  const size_t rows = m > 0 ? static_cast<size_t>(m) : 1;
  std::unique_ptr<float[]> w(new (std::nothrow) float[columns]);
  std::unique_ptr<float[]> zz(new (std::nothrow) float[rows]);
  std::unique_ptr<int[]> index(new (std::nothrow) int[columns]);
  if (!w || !zz || !index) {
    // Give the arrays back unchanged before raising.
    xElements.release();
    bElements.release();
    aElements.release();
    layer::jni::throwByName(env, "java/lang/OutOfMemoryError", "No memory for the NNLS work space.");
    return 0;
  }
  float rnorm = 0.0f;
  int status = 0;
  nnls(aElements.data(), mda, m, n, bElements.data(), xElements.data(), &rnorm, w.get(), zz.get(), index.get(),
       &status);

  // Copied back and freed in this order: x, b, a.
  xElements.release();
  bElements.release();
  aElements.release();
  return status;
}
