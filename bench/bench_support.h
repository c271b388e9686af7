// What the benchmarks of the real program share: where the program is, a
// comparison of two output files, and the median and range of figures.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace kvbench {

// A program built beside this benchmark's own executable.
inline std::string besideThis(const std::string& name) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return name;
  std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + name;
}

// The real program: the one built beside this benchmark, or another build of
// it named by KV_BENCH_PROGRAM (an earlier version, measured the same way).
inline std::string programPath() {
  if (const char* other = std::getenv("KV_BENCH_PROGRAM"); other != nullptr && *other != '\0')
    return other;
  return besideThis("kassavander");
}

// Whether two files hold the same bytes.
inline bool sameBytes(const std::string& a, const std::string& b) {
  return std::system(("cmp -s " + a + " " + b).c_str()) == 0;
}

// The median of figures and their range.
struct Spread {
  double median, low, high;
};

inline Spread spreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace kvbench
