// x86-64: the SSE2 build everywhere, the AVX2 build where the CPU and the
// operating system allow it.
#include "morvantik/math/internal/nnls_builds.h"

namespace layer::math {

std::vector<NnlsBuild> runnableNnlsBuilds() {
  std::vector<NnlsBuild> builds{{"scalar", &nnlsScalar}, {"sse2", &nnlsSse2}};
  // The compiler's CPU check also requires the operating system to save the
  // AVX registers, not only the CPU to have them.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) builds.push_back({"avx2", &nnlsAvx2});
  return builds;
}

}  // namespace layer::math
