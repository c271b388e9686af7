// The programs a command of the shop directory names (lp, lpstat, iconv),
// found once by absolute path on the search path, as only their owner can
// change them.
#pragma once

#include <string>

namespace kv {

// Why the program at the absolute `path` must not be run: "" when it may.
// The path is walked entry by entry, links followed: every link, every folder
// on the way and the file itself must belong to the user who runs the
// program or to root, and no folder (unless it has the sticky bit) nor the
// file may be writable by group or others; the file is a plain executable.
std::string programRefusal(const std::string& path);

// A program found on a search path.
struct FoundProgram {
  std::string path;     // its absolute path; "" when none was found
  std::string refused;  // when none: why the first one on the path was not taken, or ""
};

// Looks for the program `name` in the folders of `searchPath` (a PATH value)
// in order, skipping empty and relative entries and files that fail the
// rule of programRefusal; the first that passes is taken.
FoundProgram findProgram(const std::string& name, const std::string& searchPath);

// The search path of this process: PATH, or the system's default path when
// PATH is not set.
std::string processSearchPath();

}  // namespace kv
