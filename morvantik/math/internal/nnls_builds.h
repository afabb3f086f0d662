// The single-precision solver in each of its builds: the reference with one
// column at a time, and the builds with one column per SIMD lane, which give
// the same results to the last bit. The exported nnls runs the best build for
// the CPU, chosen once.
#pragma once

#include <vector>

namespace layer::math {

using NnlsFunction = int (*)(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz,
                             int* index, int* mode);

int nnlsScalar(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz, int* index,
               int* mode);
// x86-64 only: SSE2, the baseline, four lanes; AVX2, eight lanes, only where
// runnableNnlsBuilds() lists it.
int nnlsSse2(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz, int* index,
             int* mode);
int nnlsAvx2(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz, int* index,
             int* mode);
// AArch64 only: NEON, four lanes, always there.
int nnlsNeon(float* a, int mda, int m, int n, float* b, float* x, float* rnorm, float* w, float* zz, int* index,
             int* mode);

struct NnlsBuild {
  const char* name;
  NnlsFunction solve;
};
// Every build this CPU can run, the scalar reference first and the best last.
std::vector<NnlsBuild> runnableNnlsBuilds();

}  // namespace layer::math
