// The shop directory (the current directory): names matched without regard
// to case, as the shop's files come from a file system that ignored case,
// and the one rule for every entry the program opens, follows or creates
// there: it, and every link on its way, is the user's or root's.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <string>

namespace kv {

// An entry of the shop directory, matched without regard to case, opened
// once without following any name (O_PATH | O_NOFOLLOW) and walked one
// component at a time: the entry and every link on its way must belong to
// the user who runs the program or to root, and so must what it leads to;
// otherwise it is refused ("lpt1 belongs to nobody: not used"). Two entries
// that match the name in different case are both refused. What the walk
// ends at stays open (O_PATH), so that what is used afterwards is what was
// checked, never the name again.
//
// For an entry that is run (a spool or drawer command) the walk also notes
// the stricter rule of commands: every folder on the way the user's or
// root's and, like the file, not writable by group or others (a folder with
// the sticky bit counts as safe).
class ShopEntry {
 public:
  ShopEntry() = default;
  // Looks `name` (a bare name) up in the shop directory and walks it.
  explicit ShopEntry(const std::string& name);
  ~ShopEntry();
  ShopEntry(ShopEntry&& other) noexcept;
  ShopEntry& operator=(ShopEntry&& other) noexcept;
  ShopEntry(const ShopEntry&) = delete;
  ShopEntry& operator=(const ShopEntry&) = delete;

  // The entry as the shop directory spells it (the name asked for when none exists).
  const std::string& name() const { return name_; }
  // Why it must not be used at all, in one line; "" when it may.
  const std::string& refusal() const { return refusal_; }
  // Why it must not be run, in one line; "" when it may (when refusal() is "" too).
  const std::string& commandRefusal() const { return commandRefusal_; }
  // The walk ended at something (descriptor() and status() are valid).
  bool found() const { return fd_ >= 0; }
  // Why the walk ended at nothing (an errno: ENOENT for a missing entry or
  // a link that leads nowhere); 0 when found or refused.
  int error() const { return error_; }
  // Missing, at the end of its walk, in a folder that exists: create() may make it.
  bool creatable() const {
    return !found() && refusal_.empty() && error_ == ENOENT && folder_ >= 0;
  }
  // What the walk ended at (followed through its links).
  const struct stat& status() const { return status_; }
  // Whether the entry itself is a link, and the text of that link.
  bool isLink() const { return isLink_; }
  const std::string& linkText() const { return linkText_; }
  // The O_PATH descriptor of what the walk ended at; -1 when none.
  int descriptor() const { return fd_; }
  // Opens what was checked (O_CLOEXEC and O_NOFOLLOW added): the object
  // found, never another one put in its place meanwhile (ESTALE then).
  // -1 with errno set.
  int open(int flags) const;
  // Creates the missing entry where the walk ended (O_CREAT | O_EXCL |
  // O_NOFOLLOW | O_CLOEXEC added); -1 with errno set (EEXIST when something
  // came there meanwhile).
  int create(int flags, mode_t mode) const;
  // Makes the missing entry a folder where the walk ended; -1 with errno set.
  int createFolder(mode_t mode) const;
  // Whether the user may reach what the walk ended at with `mode` (W_OK,
  // X_OK; for a missing entry, whether its folder takes a new file).
  bool accessible(int mode) const;
  // The path of what the walk ended at, as the links spelled it ("lpt1",
  // "/dev/usb/lp0", "../spool/lpt1"): for reports, never to open.
  const std::string& path() const { return path_; }

 private:
  void walk();
  void close();

  std::string name_;
  std::string refusal_;
  std::string commandRefusal_;
  int error_ = 0;
  int fd_ = -1;
  int folder_ = -1;       // O_PATH descriptor of the folder the walk ended in
  std::string lastName_;  // the name looked up there
  struct stat status_ {};
  bool isLink_ = false;
  std::string linkText_;
  std::string path_;
};

// Writes a refusal to the system log.
void logRefusal(const std::string& line);

// The name of the user `uid` (its number when the user database has none).
std::string userNameOf(uid_t uid);

}  // namespace kv
