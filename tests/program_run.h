// Runs the real kassavander from the current directory, its outputs caught
// outside the shop directory.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kv::testing {

struct ProgramOutcome {
  int status = -1;
  std::string out, err;
};

inline std::string takeOutsideFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(path);
  return text;
}

// `kassavander ARGUMENTS` (shell words) with no input.
inline ProgramOutcome runKassavander(const std::string& arguments) {
  std::string outputs = std::filesystem::current_path().string() + ".out";
  std::string command = KV_BINARY_DIR "/kassavander " + arguments + " </dev/null >" + outputs +
                        "-1 2>" + outputs + "-2";
  ProgramOutcome run;
  int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = takeOutsideFile(outputs + "-1");
  run.err = takeOutsideFile(outputs + "-2");
  return run;
}

}  // namespace kv::testing
