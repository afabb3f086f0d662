// Median time of one nnls solve for each benchmark problem, native only.
// usage: nnls_bench FOLDER M N REPETITIONS [scalar|sse2|avx2]
// (prints the median in microseconds; the last argument times one build of the
// solver instead of the one the exported nnls picks for this CPU)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "morvantik/math/internal/nnls_builds.h"
#include "morvantik/math/nnls.h"

namespace {

// Takes the first `count` raw floats in the machine's own byte order: 3 x 2 values need 24 bytes.
// A missing or shorter file puts the stream in its fail state and ends the program with status 1,
// while extra bytes at the end go unread.
std::vector<float> readFloats(const std::string& path, size_t count) {
  std::vector<float> values(count);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(count * sizeof(float)));
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: nnls_bench FOLDER M N REPETITIONS [scalar|sse2|avx2|neon]\n");
    return 2;
  }
  layer::math::NnlsFunction solver = &nnls;
  if (argc == 6) {
    const std::string build = argv[5];
    // Cleared so that a name matching no runnable build is caught below, instead of the default
    // solver being timed in its place.
    solver = nullptr;
    for (const auto& runnable : layer::math::runnableNnlsBuilds()) {
      if (build == runnable.name) solver = runnable.solve;
    }
    if (solver == nullptr) {
      std::fprintf(stderr, "no build %s on this CPU\n", build.c_str());
      return 2;
    }
  }
  const std::string folder = argv[1];
  const int m = std::atoi(argv[2]);
  const int n = std::atoi(argv[3]);
  const int repetitions = std::atoi(argv[4]);
  const std::string size = std::to_string(m) + "x" + std::to_string(n);
  // The cast comes first so that the product is computed in size_t, not in int.
  const std::vector<float> a0 = readFloats(folder + "/a_" + size + ".f32", static_cast<size_t>(m) * n);
  const std::vector<float> b0 = readFloats(folder + "/b_" + size + ".f32", static_cast<size_t>(m));

  std::vector<double> micros;
  std::vector<float> x(n), w(n), zz(m);
  std::vector<int> index(n);
  for (int r = 0; r < repetitions; ++r) {
    // The solver gets writable pointers to both arrays, so each run starts from fresh copies, made
    // before the clock starts.
    std::vector<float> a = a0, b = b0;
    float rnorm;
    int mode;
    auto start = std::chrono::steady_clock::now();
    solver(a.data(), m, m, n, b.data(), x.data(), &rnorm, w.data(), zz.data(), index.data(), &mode);
    auto end = std::chrono::steady_clock::now();
    if (mode != 1) std::fprintf(stderr, "status %d for %s\n", mode, size.c_str());
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  // Only the middle element has to be in place, so a full sort is not needed; with 4 repetitions
  // this picks index 2, the third smallest.
  std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
  std::printf("%.1f\n", micros[micros.size() / 2]);
}
