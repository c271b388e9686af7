/*
 * Finds the help text from where the running program sits, falling back to the data directory
 * fixed at build time, and hands out the version the build passed in.
 */
#include "shop/installation.h"

#include <unistd.h>

#include <climits>

#ifndef KV_VERSION
#error "KV_VERSION comes from the build"
#endif

namespace kv {

std::string installedHelpPath;

namespace {

constexpr const char* kHelpBelowDataDirectory = "/kassavander/manual.doc";

// The path of the running program, or nothing when the system hides it.
std::string runningProgram() {
  char path[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0)
    return {};
  // readlink adds no terminating null, so the length it returned bounds the string.
  return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace

const char* programVersion() {
  return KV_VERSION;
}

std::string installedHelpFileFor(const std::string& programPath) {
  std::size_t slash = programPath.rfind('/');
  // A path without a slash, such as the empty one from a failed readlink, goes straight to the
  // build's directory.
  if (slash != std::string::npos) {
    std::string beside =
        programPath.substr(0, slash + 1) + KV_DATADIR_FROM_BINDIR + kHelpBelowDataDirectory;
    if (::access(beside.c_str(), R_OK) == 0)
      return beside;
  }
  return std::string(KV_DATADIR) + kHelpBelowDataDirectory;
}

std::string installedHelpFile() {
  return installedHelpFileFor(runningProgram());
}

}  // namespace kv
