/*
 * Exports the single-precision instances of the shared templates under C names, float being
 * deduced from the arguments.
 */
#include "morvantik/math/givens.h"

#include "morvantik/math/internal/lawson_hanson.h"

extern "C" float d_sign(float a, float b) { return layer::math::lawson_hanson::d_sign(a, b); }

extern "C" int g1(const float* a, const float* b, float* c, float* s, float* sig) {
  return layer::math::lawson_hanson::g1(a, b, c, s, sig);
}
