// What the build knows of the installation: the program's version and the
// help text installed with it.
#pragma once

#include <string>

namespace kv {

// The version of the programs, as "3.1".
const char* programVersion();

// The installed help text: share/kassavander/manual.doc beside the running
// program's bin directory when it is there (an install under any prefix or
// root), else under the install prefix the build was configured with.
std::string installedHelpFile();

// The same for a program installed as `programPath`.
std::string installedHelpFileFor(const std::string& programPath);

// The help text the menu's Help shows when the shop directory has no
// manual.doc; empty for none. The program's entry sets it.
extern std::string installedHelpPath;

}  // namespace kv
