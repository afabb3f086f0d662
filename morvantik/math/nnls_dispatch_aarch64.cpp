// AArch64: NEON is part of the architecture, so its build always runs.
#include "morvantik/math/internal/nnls_builds.h"

namespace layer::math {

std::vector<NnlsBuild> runnableNnlsBuilds() { return {{"scalar", &nnlsScalar}, {"neon", &nnlsNeon}}; }

}  // namespace layer::math
