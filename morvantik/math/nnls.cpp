/*
 * Forwards nnls to the last build that runnableNnlsBuilds() lists, and instantiates the plain
 * solver template as the scalar reference.
 */
#include "morvantik/math/nnls.h"

#include "morvantik/math/internal/lawson_hanson.h"
#include "morvantik/math/internal/nnls_builds.h"

extern "C" {
// The extern declarations in the header give these const objects external linkage; without them
// each would be local to this file.
const int c__0 = 0;
const int c__1 = 1;
const int c__2 = 2;
}

namespace layer::math {

int nnlsScalar(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz, int* index,
               int* mode) {
  return lawson_hanson::nnls(a, mda, m, n, b, x, rnorm, w, zz, index, mode);
}

}  // namespace layer::math

extern "C" int nnls(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz, int* index,
                    int* mode) {
  // The list is built on the first call only; initialisation of a local static is thread-safe, so
  // concurrent first calls are fine.
  static const layer::math::NnlsFunction best = layer::math::runnableNnlsBuilds().back().solve;
  return best(a, mda, m, n, b, x, rnorm, w, zz, index, mode);
}
