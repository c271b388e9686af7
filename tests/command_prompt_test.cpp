// The command prompt: the user's login shell from the password database, run
// as it is, or none; inside it the environment is as the user had it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "accessories/desk_tools.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "platform/shell_launch.h"
#include "tests/test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Sets (or unsets) an environment variable for the scope's lifetime.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    set(value);
  }
  ~ScopedSetting() { set(old_); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

// Runs the launch as the prompt would, with `script` as what the user types
// (from a pipe, without a terminal); what the shell wrote to its output.
std::string runLaunch(const ShellLaunch& launch, const std::string& script) {
  int input[2], output[2];
  if (::pipe(input) != 0 || ::pipe(output) != 0)
    return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::setsid();  // no terminal to take over
    ::dup2(input[0], 0);
    ::dup2(output[1], 1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    for (int fd : {input[0], input[1], output[0], output[1], null})
      ::close(fd);
    execShell(launch);
  }
  ::close(input[0]);
  ::close(output[1]);
  [[maybe_unused]] ssize_t written = ::write(input[1], script.data(), script.size());
  ::close(input[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(output[0]);
  ::waitpid(child, nullptr, 0);
  return text;
}

class CommandPromptTest : public testing::ShopTest {};

// A login shell that gives no prompt gives the bell, and the menu's screen
// stays; never /bin/sh instead. One that does is run as it is.
TEST_F(CommandPromptTest, TheLoginShellIsRunAsItIsOrNotAtAll) {
  writeFile("not-executable", "#!/bin/sh\n");
  ::chmod("not-executable", 0644);
  struct Case {
    std::string shell;
    bool prompt;
  };
  const Case cases[] = {
      {"/usr/bin/rbash", true},
      {"/bin/sh", true},
      {"/bin/true", false},
      {"/bin/false", false},
      {"/usr/sbin/nologin", false},
      {"/nonexistent/shell", false},
      {shopDirectory + "/not-executable", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell);
    if (c.prompt && ::access(c.shell.c_str(), X_OK) != 0)
      continue;  // a machine without that shell
    machine.loginShell = c.shell;
    machine.commandInterpreterRuns = 0;
    machine.bellCount = 0;
    machine.lastShellLaunch = {};
    clearScreen();
    putTextAt(5, 5, "the menu");
    runDosPrompt();
    EXPECT_EQ(machine.commandInterpreterRuns, c.prompt ? 1 : 0);
    EXPECT_EQ(machine.bellCount, c.prompt ? 0 : 1);
    EXPECT_EQ(machine.lastShellLaunch.program, c.prompt ? c.shell : "");
    if (c.prompt) {
      EXPECT_EQ(rowText(1, 20, 61), " Type EXIT at prompt to return to program.");
    } else {
      EXPECT_EQ(rowText(5, 5, 12), "the menu");
    }
  }
}

// Inside the shell ENV is as the user had it (unset or the user's own file,
// which is read), nothing points into the prompt's folder, EXIT leaves the
// shells that can be taught it, and rbash stays restricted.
TEST_F(CommandPromptTest, InsideTheShellTheEnvironmentIsTheUsers) {
  fs::create_directory("home");
  writeFile("home/own-env", "MARK=read\n");
  std::string ownEnv = shopDirectory + "/home/own-env";
  struct Case {
    std::string shell;
    std::optional<std::string> env;
    std::string expected;  // the first line the shell writes
    bool restricted;
  };
  const Case cases[] = {
      {"/bin/sh", std::nullopt, "ENV=[unset] MARK=[]", false},
      {"/bin/sh", ownEnv, "ENV=[" + ownEnv + "] MARK=[read]", false},
      {"/bin/sh", "", "ENV=[] MARK=[]", false},
      {"/bin/bash", std::nullopt, "ENV=[unset] MARK=[]", false},
      {"/bin/bash", ownEnv, "ENV=[" + ownEnv + "] MARK=[]", false},
      {"/usr/bin/rbash", std::nullopt, "ENV=[unset] MARK=[]", true},
  };
  const std::string typed =
      "printf 'ENV=[%s] MARK=[%s]\\n' \"${ENV-unset}\" \"${MARK-}\"\n"
      "case $- in *r*) echo restricted;; esac\n"
      "env | grep kassavander-shell >/dev/null && echo into-the-folder\n"
      "EXIT\n"
      "echo not-left\n";
  ScopedSetting home("HOME", shopDirectory + "/home");
  ScopedSetting runtime("XDG_RUNTIME_DIR", std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell + (c.env ? " ENV=" + *c.env : " without ENV"));
    if (::access(c.shell.c_str(), X_OK) != 0)
      continue;
    ScopedSetting env("ENV", c.env);
    fs::path folder = makeShellFolder();
    ASSERT_FALSE(folder.empty());
    ShellLaunch launch = prepareShell(c.shell, folder);
    EXPECT_EQ(launch.program, c.shell);
    std::string output = runLaunch(launch, typed);
    fs::remove_all(folder);
    EXPECT_EQ(output, c.expected + "\n" + (c.restricted ? "restricted\n" : ""));
  }
}

// The prompt's folder is private: under $XDG_RUNTIME_DIR when that is the
// user's own private folder, else a new 0700 folder in the temporary folder.
TEST_F(CommandPromptTest, ThePromptsFolderIsPrivate) {
  fs::create_directory("runtime");
  ::chmod("runtime", 0700);
  fs::create_directory("open");
  ::chmod("open", 0755);
  fs::create_directory_symlink("runtime", "link");
  struct Case {
    std::optional<std::string> runtime;
    bool under;
  };
  const Case cases[] = {
      {shopDirectory + "/runtime", true},
      {shopDirectory + "/open", false},
      {shopDirectory + "/link", false},
      {"runtime", false},
      {std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runtime.value_or("unset"));
    ScopedSetting runtime("XDG_RUNTIME_DIR", c.runtime);
    fs::path folder = makeShellFolder();
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.parent_path() == fs::path(shopDirectory + "/runtime"), c.under) << folder;
    EXPECT_EQ(folder.parent_path(), c.under ? fs::path(shopDirectory + "/runtime")
                                            : fs::temp_directory_path());
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace kv
