// Lawson and Hanson's Givens rotation G1 and the sign transfer d_sign, single
// precision.
//
//   float c, s;
//   g1(&a, &b, &c, &s, &a);   // c*a + s*b = sigma, -s*a + c*b = 0; sigma over a
//
// g1 stores sigma = sqrt(a^2 + b^2) last, after reading its input again, so
// sig may alias a or b; c and s must not. For a = b = 0 it gives c = 0, s = 1.
// d_sign(a, b) is |a| for b >= 0 (-0 counts as >= 0) and -|a| for b < 0; the
// magnitude of -0 is -0. Both return at once and touch only their arguments;
// the order of operations is fixed (compiled without contraction).
#pragma once

#include "common/export.h"

extern "C" {

LAYER_EXPORT int g1(const float* a, const float* b, float* c, float* s, float* sig);
LAYER_EXPORT float d_sign(float a, float b);

}  // extern "C"
