// Lawson and Hanson's Householder transformation H12 (their algorithms H1 and
// H2), single precision, in place on caller memory.
//
// Positions count from 1. Element i of the pivot vector is u[(i-1)*iue];
// element i of vector k of c is c[(i-1)*ice + (k-1)*icv]. The transformation
// Q = I + w*w'/b, with w(p) = up, w(l1..m) = u(l1..m) and b = up*u(p) < 0,
// zeroes positions l1..m of u and mixes the same positions of each c vector.
//
//   float up;
//   h12(1, &p, &l1, m, column, &c__1, &up, other, &c__1, &mda, &nvectors);  // build + apply
//   h12(2, &p, &l1, m, column, &c__1, &up, rhs, &c__1, &c__1, &c__1);       // apply again
//
// mode 2 applies a transformation built earlier; any other mode builds it from
// u (overwriting u(p), writing *up) and then applies it. Returns 0 always.
// Nothing is written unless 0 < p < l1 <= m. The order of every floating-point
// operation is fixed, so results are reproducible to the last bit: this file
// is compiled without floating-point contraction.
// Thread safety: touches only its arguments.
#pragma once

#include "common/export.h"

extern "C" {

LAYER_EXPORT int h12(int mode, const int* lpivot, const int* l1, int m, float* u, const int* iue, float* up, float* c,
                     const int* ice, const int* icv, const int* ncv);

}  // extern "C"
