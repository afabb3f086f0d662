#include "morvantik/math/householder.h"

#include <cmath>

extern "C" int h12(int mode, const int* lpivot, const int* l1, int m, float* u, const int* iue, float* up,
                   float* c, const int* ice, const int* icv, const int* ncv) {
  const int p = *lpivot;
  const int first = *l1;
  if (!(0 < p && p < first && first <= m)) return 0;

  const long ustep = *iue;
  auto U = [&](int i) -> float& { return u[(i - 1) * ustep]; };

  float cl = std::fabs(U(p));
  if (mode != 2) {
    for (int i = first; i <= m; ++i) {
      const float mag = std::fabs(U(i));
      if (cl <= mag) cl = mag;
    }
    if (cl <= 0.0f) return 0;
    const float clinv = 1.0f / cl;
    const float lead = clinv * U(p);
    float sm = lead * lead;
    for (int i = first; i <= m; ++i) {
      const float scaled = U(i) * clinv;
      sm = scaled * scaled + sm;
    }
    cl = static_cast<float>(static_cast<double>(cl) * std::sqrt(static_cast<double>(sm)));
    if (U(p) > 0.0f) cl = -cl;
    *up = U(p) - cl;
    U(p) = cl;
  } else if (cl <= 0.0f) {
    return 0;
  }

  if (*ncv <= 0) return 0;
  const float b = U(p) * *up;
  if (b >= 0.0f) return 0;
  const float binv = 1.0f / b;

  const long estep = *ice;
  const long vstep = *icv;
  for (int k = 0; k < *ncv; ++k) {
    float* v = c + k * vstep;
    auto C = [&](int i) -> float& { return v[(i - 1) * estep]; };
    float sm = C(p) * *up;
    for (int i = first; i <= m; ++i) sm = C(i) * U(i) + sm;
    if (sm == 0.0f) continue;
    sm = sm * binv;
    C(p) = C(p) + *up * sm;
    for (int i = first; i <= m; ++i) C(i) = U(i) * sm + C(i);
  }
  return 0;
}
