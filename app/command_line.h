// The program's command line: `kassavander [OPTION]... [SHOPDIR]`.
#pragma once

#include <functional>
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

// True when `name` is an existing directory.
bool isExistingDirectory(const std::string& name);

// Reads the arguments after the program's name (the commands without the
// screen are read apart). Unknown options are refused; a first word that is
// not a path (holds no '/'), when it is not an existing directory or another
// word follows it, is refused as an unknown command; --help and --version
// win over the rest. `isDirectory` tells a shop directory named like a word.
CommandLine parseCommandLine(
    const std::vector<std::string>& arguments,
    const std::function<bool(const std::string&)>& isDirectory = isExistingDirectory);

// The shop directory among a command's operands, of which there is one at
// most and it is no empty name: the refusal's reason, else empty with
// `shopDirectory` set (left as it is when there is none).
std::string takeShopDirectory(const std::vector<std::string>& operands,
                              std::string& shopDirectory);

// The text --help prints: usage, what the program does, the shop directory,
// the devices and where the installed help text is.
std::string usageText(const std::string& helpFile);

// The text --version prints.
std::string versionText(const std::string& version);

// The exit status of a refused command line.
inline constexpr int kUsageExitStatus = 2;

}  // namespace kv
