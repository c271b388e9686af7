// The program's command line: `kassavander [OPTION]... [SHOPDIR]`.
#pragma once

#include <string>
#include <vector>

namespace kv {

// What the command line asks for.
struct CommandLine {
  enum class Action { run, help, version, refuse };
  Action action = Action::run;
  // The shop directory to enter first; empty for the current one.
  std::string shopDirectory;
  // Why a refused command line is refused (one line, naming --help).
  std::string refusal;
};

// Reads the arguments after the program's name. Unknown options and a
// second directory are refused; --help and --version win over the rest.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The text --help prints: usage, what the program does, the shop directory,
// the devices and where the installed help text is.
std::string usageText(const std::string& helpFile);

// The text --version prints.
std::string versionText(const std::string& version);

// The exit status of a refused command line.
inline constexpr int kUsageExitStatus = 2;

}  // namespace kv
