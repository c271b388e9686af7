// The peak memory of one run of a command, as /usr/bin/time measures it: the
// command runs as a child of time's own small process, so that the memory of
// the benchmark that starts it (which made the shop's files) is not counted.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kvbench {

// Its largest resident size in MB, its standard output into `output`, in the
// current directory; a negative number when it could not be measured.
inline double peakMegabytes(const std::vector<std::string>& command, const std::string& output) {
  std::string line = "/usr/bin/time -f %M -o peak-memory.out";
  for (const std::string& word : command)
    line += " '" + word + "'";
  line += " >'" + output + "' 2>/dev/null";
  if (std::system(line.c_str()) != 0)
    return -1;
  long kilobytes = -1;
  std::ifstream("peak-memory.out") >> kilobytes;
  std::remove("peak-memory.out");
  return kilobytes < 0 ? -1 : static_cast<double>(kilobytes) / 1024;
}

}  // namespace kvbench
