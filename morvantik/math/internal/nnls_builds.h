// The single-precision solver in each of its builds: the reference with one
// column at a time, and the builds with one column per SIMD lane, which give
// the same results to the last bit. The exported nnls runs the best build for
// the CPU, chosen once.
#pragma once

namespace layer::math {

using NnlsFunction = int (*)(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz,
                             int* index, int* mode);

int nnlsScalar(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz, int* index,
               int* mode);
// SSE2, the x86-64 baseline: four lanes.
int nnlsSse2(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz, int* index,
             int* mode);
// AVX2: eight lanes; only where nnlsAvx2Supported().
int nnlsAvx2(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz, int* index,
             int* mode);
bool nnlsAvx2Supported();

}  // namespace layer::math
