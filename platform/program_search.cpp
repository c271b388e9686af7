/*
 * Finds the program a name stands for in a colon-separated folder list, accepting only a file that
 * no user but root and the current one could replace or alter, judged by owners and mode bits.
 * Each existing candidate is walked from the root down, with symbolic links followed by hand so
 * that the links and folders passed through are checked too. An empty refusal text means accepted;
 * the search goes on past refused candidates and keeps the first reason in case none is accepted.
 */
#include "platform/program_search.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace kv {

namespace {

// The parts of a path between its slashes, without empty ones and ".".
std::deque<std::string> partsOf(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".")
      parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

// The user who owns a file, by name when there is one.
std::string ownerName(uid_t uid) {
  if (const passwd* pw = ::getpwuid(uid))
    return pw->pw_name;
  return "user " + std::to_string(uid);
}

// Why an entry's owner or mode lets another user change what runs: "" when
// nothing does.
std::string unsafeEntry(const std::string& path, const struct stat& st) {
  // Ownership matters whatever the mode says, since an owner can change the mode at will.
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return path + " belongs to " + ownerName(st.st_uid);
  // A link's own mode bits don't govern who may change it, so its owner is enough. In a sticky
  // folder such as a /tmp of mode 1777, other users can't rename or remove entries they don't own,
  // and the entry inside is checked next.
  if (S_ISLNK(st.st_mode) || (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0))
    return {};
  std::string what = S_ISDIR(st.st_mode) ? "the folder " + path : path;
  if ((st.st_mode & S_IWOTH) != 0)
    return what + " is writable by others";
  if ((st.st_mode & S_IWGRP) != 0)
    return what + " is writable by its group";
  return {};
}

}  // namespace

std::string programRefusal(const std::string& path) {
  if (path.empty() || path[0] != '/')
    return path + " is not an absolute path";
  struct stat st;
  // The root never appears among the parts, so it is checked before the walk.
  if (::lstat("/", &st) != 0)
    return std::string("/: ") + std::strerror(errno);
  if (std::string why = unsafeEntry("/", st); !why.empty())
    return why;
  std::deque<std::string> rest = partsOf(path);
  std::string at = "/";  // the folder reached, without links
  int links = 0;
  while (!rest.empty()) {
    std::string part = rest.front();
    rest.pop_front();
    // As `at` holds no links, cutting its last name gives the true parent; the root is its own
    // parent.
    if (part == "..") {
      std::size_t slash = at.find_last_of('/');
      at = slash == 0 ? "/" : at.substr(0, slash);
      continue;
    }
    std::string next = at == "/" ? "/" + part : at + "/" + part;
    if (::lstat(next.c_str(), &st) != 0)
      return next + ": " + std::strerror(errno);
    if (std::string why = unsafeEntry(next, st); !why.empty())
      return why;
    if (S_ISLNK(st.st_mode)) {
      // The limit ends links that lead back to themselves.
      if (++links > 40)
        return path + ": " + std::strerror(ELOOP);
      std::vector<char> target(PATH_MAX + 1);
      ssize_t n = ::readlink(next.c_str(), target.data(), PATH_MAX);
      if (n < 0)
        return next + ": " + std::strerror(errno);
      // readlink writes no terminating null, so the length must come from n.
      std::string to(target.data(), static_cast<std::size_t>(n));
      std::deque<std::string> parts = partsOf(to);
      // The target's parts go ahead of those still to walk. With /usr/bin linked to ../opt/bin and
      // "ls" left, the walk goes on from /usr with "..", "opt", "bin", "ls" and reaches
      // /opt/bin/ls. An absolute target starts again from the root instead.
      rest.insert(rest.begin(), parts.begin(), parts.end());
      if (!to.empty() && to[0] == '/')
        at = "/";
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      at = next;
      continue;
    }
    if (!rest.empty())
      return next + ": " + std::strerror(ENOTDIR);
    if (!S_ISREG(st.st_mode))
      return path + " is not a plain file";
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0 || ::access(next.c_str(), X_OK) != 0)
      return path + " is not executable";
    return {};
  }
  // The parts ran out while still on a folder, as for "/" itself.
  return path + " is a folder";
}

FoundProgram findProgram(const std::string& name, const std::string& searchPath) {
  FoundProgram found;
  std::size_t start = 0;
  while (start <= searchPath.size()) {
    std::size_t end = searchPath.find(':', start);
    if (end == std::string::npos)
      end = searchPath.size();
    std::string folder = searchPath.substr(start, end - start);
    start = end + 1;
    // An empty or relative entry names a folder after the working directory.
    if (folder.empty() || folder[0] != '/')
      continue;
    while (folder.size() > 1 && folder.back() == '/')
      folder.pop_back();
    std::string candidate = (folder == "/" ? "" : folder) + "/" + name;
    struct stat st;
    // A missing candidate or a dangling link is passed over without counting as a refusal.
    if (::stat(candidate.c_str(), &st) != 0)
      continue;
    std::string why = programRefusal(candidate);
    if (why.empty()) {
      found.path = candidate;
      // An earlier folder may have left a reason, which no longer applies once a program is found.
      found.refused.clear();
      return found;
    }
    if (found.refused.empty())
      found.refused = why;
  }
  return found;
}

std::string processSearchPath() {
  // Only an unset PATH falls back to the system's default; one set but empty is returned as it is.
  if (const char* path = std::getenv("PATH"))
    return path;
  // The first call only asks for the size, which counts the terminating null; that null is dropped
  // again after the second call.
  std::size_t n = ::confstr(_CS_PATH, nullptr, 0);
  std::string path(n, '\0');
  ::confstr(_CS_PATH, path.data(), n);
  if (!path.empty() && path.back() == '\0')
    path.pop_back();
  return path;
}

}  // namespace kv
