/*
 * Exports the single-precision instance of the H12 template under a C name; arguments pass through
 * unchanged and unchecked here.
 */
#include "morvantik/math/householder.h"

#include "morvantik/math/internal/lawson_hanson.h"

extern "C" int h12(int mode, const int* lpivot, const int* l1, int m, float* u, const int* iue, float* up, float* c,
                   const int* ice, const int* icv, const int* ncv) {
  return layer::math::lawson_hanson::h12(mode, lpivot, l1, m, u, iue, up, c, ice, icv, ncv);
}
