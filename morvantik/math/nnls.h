// Lawson and Hanson's active-set solver NNLS in single precision: the x >= 0
// that minimises ||A*x - b||, in place on the caller's arrays.
//
//   nnls(a, mda, m, n, b, x, &rnorm, w, zz, index, &mode);
//
// a: m x n matrix by columns, A(i, j) = a[(i-1) + (j-1)*mda], mda >= m; at
//    least (n-1)*mda + m values. Overwritten with Q'A (rows m+1..mda untouched).
// b: m values, overwritten with Q'b (entries q+1..m are the residual).
// x: n values, the solution. w: n values, the dual vector on return.
// zz: m values and index: n ints, work space. rnorm: the residual norm.
// mode: 1 solved, 2 bad dimensions (m <= 0 or n <= 0; nothing written),
//       3 iteration limit (3n inner passes) reached.
// Returns 0 always. The order of operations follows the published algorithm
// step by step so that results are reproducible to the last bit.
// Thread safety: touches only its arguments.
#pragma once

#include "common/export.h"

extern "C" {

// Constants passed by reference to h12, exported under these names.
LAYER_EXPORT extern const int c__0;
LAYER_EXPORT extern const int c__1;
LAYER_EXPORT extern const int c__2;

LAYER_EXPORT int nnls(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz,
                      int* index, int* mode);

}  // extern "C"
