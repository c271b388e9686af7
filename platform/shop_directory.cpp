#include "platform/shop_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <utility>
#include <vector>

#include "platform/ascii.h"

namespace kv {

namespace {

// Links followed at most in one walk, as the kernel allows.
constexpr int kMostLinks = 40;

// The entries of the current directory that match `name` without regard to case.
std::vector<std::string> spellingsOf(const std::string& name) {
  std::vector<std::string> found;
  DIR* dir = ::opendir(".");
  if (dir == nullptr)
    return found;
  while (dirent* entry = ::readdir(dir))
    if (sameIgnoringAsciiCase(entry->d_name, name))
      found.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

bool ownersOrRoots(const struct stat& st) {
  return st.st_uid == ::geteuid() || st.st_uid == 0;
}

// Why a folder or file lets others change what runs: "" when it does not. A
// folder with the sticky bit lets nobody replace another's file.
std::string writableBy(const struct stat& st) {
  if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0)
    return {};
  if ((st.st_mode & S_IWOTH) != 0)
    return "writable by others";
  if ((st.st_mode & S_IWGRP) != 0)
    return "writable by its group";
  return {};
}

// The command rule's verdict on a folder `where` (relative to the shop
// directory; "" for the shop directory itself) in which a name of the walk
// of `name` is looked up: "" when it is safe.
std::string folderRefusal(const struct stat& st,
                          const std::string& where,
                          const std::string& name) {
  std::string why = !ownersOrRoots(st) ? "belongs to " + userNameOf(st.st_uid) : writableBy(st);
  if (why.empty())
    return {};
  if (where.empty())
    return "the shop directory " + std::string(ownersOrRoots(st) ? "is " : "") + why + ": " + name +
           " not run";
  return "the folder " + where + " of " + name + (ownersOrRoots(st) ? " is " : " ") + why +
         ": not run";
}

// `where` (a folder as the walk reached it; "" for the shop directory) and a name in it.
std::string joined(const std::string& where, const std::string& part) {
  if (where.empty())
    return part;
  return where.back() == '/' ? where + part : where + "/" + part;
}

// The folder part of a path the walk made ("" for a name of the shop directory).
std::string folderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The names of a path, in order ("" and "." left out).
std::vector<std::string> partsOf(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos)
      end = path.size();
    std::string part = path.substr(at, end - at);
    if (!part.empty() && part != ".")
      parts.push_back(part);
    at = end + 1;
  }
  return parts;
}

// What a link found at `fd` (O_PATH | O_NOFOLLOW) names; false with errno set.
bool readLink(int fd, std::string& text) {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = ::readlinkat(fd, "", buffer.data(), buffer.size());
  if (n < 0)
    return false;
  if (static_cast<std::size_t>(n) >= buffer.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  text.assign(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

}  // namespace

void logRefusal(const std::string& line) {
  ::syslog(LOG_WARNING, "%s", line.c_str());
}

std::string userNameOf(uid_t uid) {
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return std::to_string(uid);
}

ShopEntry::ShopEntry(const std::string& name) : name_(name) {
  walk();
}

ShopEntry::~ShopEntry() {
  close();
}

ShopEntry::ShopEntry(ShopEntry&& other) noexcept {
  *this = std::move(other);
}

ShopEntry& ShopEntry::operator=(ShopEntry&& other) noexcept {
  if (this == &other)
    return *this;
  close();
  name_ = std::move(other.name_);
  refusal_ = std::move(other.refusal_);
  commandRefusal_ = std::move(other.commandRefusal_);
  error_ = other.error_;
  fd_ = std::exchange(other.fd_, -1);
  folder_ = std::exchange(other.folder_, -1);
  lastName_ = std::move(other.lastName_);
  status_ = other.status_;
  isLink_ = other.isLink_;
  linkText_ = std::move(other.linkText_);
  path_ = std::move(other.path_);
  return *this;
}

void ShopEntry::close() {
  if (fd_ >= 0)
    ::close(fd_);
  if (folder_ >= 0)
    ::close(folder_);
  fd_ = -1;
  folder_ = -1;
}

// Walks the entry from the shop directory, one name at a time, never letting
// the system follow a name: each link is read and judged before its target
// is looked up.
void ShopEntry::walk() {
  path_ = name_;
  if (name_.empty() || name_ == "." || name_ == "..") {
    error_ = ENOENT;
    return;
  }
  if (name_.find('/') == std::string::npos) {
    std::vector<std::string> spellings = spellingsOf(name_);
    if (spellings.size() > 1) {
      refusal_ = spellings.front();
      for (std::size_t k = 1; k < spellings.size(); ++k)
        refusal_ += (k + 1 == spellings.size() ? " and " : ", ") + spellings[k];
      refusal_ += " differ only in case: not used";
      return;
    }
    if (!spellings.empty())
      name_ = spellings.front();
  }
  path_ = name_;
  bool absolute = name_[0] == '/';
  int dir = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    error_ = errno;
    return;
  }
  // The folder `dir` is, as the walk reached it ("": the shop directory).
  std::string where = absolute ? "/" : "";
  struct stat st;
  auto noteFolder = [&] {
    if (commandRefusal_.empty() && ::fstat(dir, &st) == 0)
      commandRefusal_ = folderRefusal(st, where, name_);
  };
  noteFolder();
  std::vector<std::string> first = partsOf(name_);
  std::deque<std::string> rest(first.begin(), first.end());
  int links = 0;
  bool atEntry = true;  // the next name looked up is the shop directory's entry itself
  while (!rest.empty()) {
    std::string part = rest.front();
    rest.pop_front();
    std::string here = joined(where, part);
    int fd = ::openat(dir, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      path_ = here;
      if (error_ == ENOENT && rest.empty()) {
        folder_ = dir;  // missing here: create() makes it here
        lastName_ = part;
      } else {
        ::close(dir);
      }
      return;
    }
    if (::fstat(fd, &st) != 0) {
      error_ = errno;
      ::close(fd);
      ::close(dir);
      return;
    }
    if (!ownersOrRoots(st)) {
      std::string what = atEntry               ? name_
                         : S_ISLNK(st.st_mode) ? "the link " + here + " of " + name_
                         : S_ISDIR(st.st_mode) ? "the folder " + here + " of " + name_
                                               : "the file " + here + " of " + name_;
      bool judged = atEntry || S_ISLNK(st.st_mode) || rest.empty();
      if (judged) {
        refusal_ = what + " belongs to " + userNameOf(st.st_uid) + ": not used";
        ::close(fd);
        ::close(dir);
        return;
      }
    }
    if (S_ISLNK(st.st_mode)) {
      std::string text;
      bool read = ++links <= kMostLinks && readLink(fd, text);
      int err = links > kMostLinks ? ELOOP : errno;
      ::close(fd);
      if (!read) {
        error_ = err;
        path_ = here;
        ::close(dir);
        return;
      }
      if (atEntry) {
        isLink_ = true;
        linkText_ = text;
      }
      atEntry = false;
      std::vector<std::string> parts = partsOf(text);
      rest.insert(rest.begin(), parts.begin(), parts.end());
      if (!text.empty() && text[0] == '/') {
        ::close(dir);
        dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) {
          error_ = errno;
          return;
        }
        where = "/";
        noteFolder();
      } else {
        where = folderOf(here);
      }
      if (rest.empty()) {  // a link to "/" or to its own folder
        fd = ::openat(dir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::fstat(fd, &st) != 0) {
          error_ = errno;
          if (fd >= 0)
            ::close(fd);
          ::close(dir);
          return;
        }
        fd_ = fd;
        status_ = st;
        folder_ = dir;
        lastName_ = ".";
        path_ = where.empty() ? "." : where;
        return;
      }
      continue;
    }
    atEntry = false;
    if (!rest.empty()) {
      if (!S_ISDIR(st.st_mode)) {
        error_ = ENOTDIR;
        path_ = here;
        ::close(fd);
        ::close(dir);
        return;
      }
      ::close(dir);
      dir = fd;
      where = here;
      noteFolder();
      continue;
    }
    // What the walk ends at.
    if (commandRefusal_.empty()) {
      if (std::string why = writableBy(st); !why.empty())
        commandRefusal_ = name_ + " is " + why + ": not run";
    }
    fd_ = fd;
    status_ = st;
    folder_ = dir;
    lastName_ = part;
    path_ = here;
  }
  if (fd_ < 0 && dir >= 0 && folder_ != dir)
    ::close(dir);
}

int ShopEntry::open(int flags) const {
  if (fd_ < 0 || folder_ < 0) {
    errno = fd_ < 0 && error_ != 0 ? error_ : EBADF;
    return -1;
  }
  int fd = ::openat(folder_, lastName_.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_dev != status_.st_dev || st.st_ino != status_.st_ino) {
    ::close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

int ShopEntry::createFolder(mode_t mode) const {
  if (!creatable()) {
    errno = found() ? EEXIST : (error_ != 0 ? error_ : EBADF);
    return -1;
  }
  return ::mkdirat(folder_, lastName_.c_str(), mode);
}

bool ShopEntry::accessible(int mode) const {
  if (folder_ < 0)
    return false;
  if (!found())
    return creatable() && ::faccessat(folder_, ".", W_OK, AT_EACCESS) == 0;
  return ::faccessat(folder_, lastName_.c_str(), mode, AT_EACCESS) == 0;
}

int ShopEntry::create(int flags, mode_t mode) const {
  if (!creatable()) {
    errno = found() ? EEXIST : (error_ != 0 ? error_ : EBADF);
    return -1;
  }
  return ::openat(folder_, lastName_.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  mode);
}

}  // namespace kv
