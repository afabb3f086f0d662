#include "morvantik/math/givens.h"

#include <cmath>

namespace {

// sqrt(1 + r^2): the square taken in single precision, the rest in double.
float hypotenuseOfUnitAnd(float r) {
  const float square = r * r;
  return static_cast<float>(std::sqrt(static_cast<double>(square) + 1.0));
}

}  // namespace

extern "C" float d_sign(float a, float b) {
  const float magnitude = a >= 0.0f ? a : -a;
  return b >= 0.0f ? magnitude : -magnitude;
}

extern "C" int g1(const float* a, const float* b, float* c, float* s, float* sig) {
  if (std::fabs(*a) > std::fabs(*b)) {
    const float xr = *b / *a;
    const float yr = hypotenuseOfUnitAnd(xr);
    *c = d_sign(1.0f / yr, *a);
    *s = *c * xr;
    *sig = std::fabs(*a) * yr;
  } else if (*b != 0.0f) {
    const float xr = *a / *b;
    const float yr = hypotenuseOfUnitAnd(xr);
    *s = d_sign(1.0f / yr, *b);
    *c = *s * xr;
    *sig = std::fabs(*b) * yr;
  } else {
    *sig = 0.0f;
    *c = 0.0f;
    *s = 1.0f;
  }
  return 0;
}
