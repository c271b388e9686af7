// A second account on the machine for a test (made with useradd, removed at
// the end), and commands run as it with setpriv. Only root can make one: a
// test that needs it is skipped otherwise.
#pragma once

#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cerrno>
#include <string>
#include <utility>

namespace kv::testing {

class OtherUser {
 public:
  // Makes account `name` (no home, no login); ready() tells whether it is there.
  explicit OtherUser(std::string name) : name_(std::move(name)) {
    if (::geteuid() != 0 || std::system("command -v useradd setpriv >/dev/null 2>&1") != 0)
      return;
    shell("userdel " + name_ + " >/dev/null 2>&1");  // left by a killed run
    if (shell("useradd -M -N -s /usr/sbin/nologin " + name_ + " >/dev/null 2>&1") != 0)
      return;
    if (const passwd* entry = ::getpwnam(name_.c_str())) {
      uid_ = entry->pw_uid;
      gid_ = entry->pw_gid;
      made_ = true;
    }
  }
  ~OtherUser() {
    if (made_)
      shell("userdel " + name_ + " >/dev/null 2>&1");
  }
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;

  bool ready() const { return made_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }

  // Runs a shell command as the user in the current directory; its exit status.
  int run(const std::string& command) const {
    pid_t child = start(command);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
  // Starts a shell command as the user, in a process group of its own (its id
  // is the process's); stop it with stop().
  pid_t start(const std::string& command) const {
    std::string uid = "--reuid=" + std::to_string(uid_);
    std::string gid = "--regid=" + std::to_string(gid_);
    pid_t child = ::fork();
    if (child == 0) {
      ::setpgid(0, 0);
      ::execlp("setpriv", "setpriv", uid.c_str(), gid.c_str(), "--clear-groups", "sh", "-c",
               command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setpgid(child, child);
    return child;
  }
  static void stop(pid_t group) {
    ::kill(-group, SIGKILL);
    while (::waitpid(group, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

 private:
  static int shell(const std::string& command) { return std::system(command.c_str()); }
  std::string name_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool made_ = false;
};

}  // namespace kv::testing

// Skips the test when no second account can be made.
#define KV_NEED_OTHER_USER(user)                                                        \
  if (!(user).ready())                                                                  \
  GTEST_SKIP() << "needs root, useradd and setpriv to act as a second user ("           \
               << (user).name() << ")"
