// The double-precision instance of the solver, exported from a test-only
// module so that the cross-check can compare it step for step with an
// independent double-precision implementation of the same algorithm.
#include "common/export.h"
#include "morvantik/math/internal/lawson_hanson.h"

extern "C" LAYER_EXPORT int nnls_double(double* a, int mda, int m, int n, double* b, double* x, double* rnorm,
                                        double* w, double* zz, int* index, int* mode) {
  return layer::math::lawson_hanson::nnls(a, mda, m, n, b, x, rnorm, w, zz, index, mode);
}
