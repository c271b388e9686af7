// The shop directory's lock: held on kassavander.lock, which only the user
// can open, so that nobody else can stop the till.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/startup.h"
#include "numbers/errors.h"
#include "shop/shop_lock.h"
#include "tests/second_user.h"
#include "tests/test_support.h"
#include "tests/waiting.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

class ShopLockTest : public testing::ShopTest {
 protected:
  // The start-up's fatal error, or "" when it started.
  static std::string startupError() {
    try {
      runStartup();
    } catch (const FatalError& e) {
      return e.what();
    }
    return {};
  }
  static mode_t modeOf(const std::string& name) {
    struct stat st {};
    ::lstat(name.c_str(), &st);
    return st.st_mode & 07777;
  }
};

TEST_F(ShopLockTest, TheLockIsAPrivateFileOfTheShop) {
  testing::writeStandardConfiguration();
  ::umask(0);  // the user's umask gives it no wider mode
  ASSERT_TRUE(runStartup());
  ::umask(022);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kShopLockFileName)));
  EXPECT_EQ(modeOf(kShopLockFileName), 0600u);
  ASSERT_GE(shopLockDescriptor(), 0);
  // The descriptor is the file's, for the printers' byte locks.
  struct stat held {}, file{};
  ASSERT_EQ(::fstat(shopLockDescriptor(), &held), 0);
  ASSERT_EQ(::stat(kShopLockFileName, &file), 0);
  EXPECT_EQ(held.st_ino, file.st_ino);
  EXPECT_EQ(::fcntl(shopLockDescriptor(), F_GETFL) & O_ACCMODE, O_RDWR);
}

TEST_F(ShopLockTest, AnOwnLockFileOthersCouldOpenIsMadePrivate) {
  testing::writeStandardConfiguration();
  writeFile(kShopLockFileName, "");
  ::chmod(kShopLockFileName, 0666);
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(modeOf(kShopLockFileName), 0600u);
}

// Anybody who can read a directory can lock it: such a lock no longer stops the till.
TEST_F(ShopLockTest, AnotherUsersLockOnTheDirectoryDoesNotStopTheTill) {
  testing::OtherUser other("kvtblockdir");
  KV_NEED_OTHER_USER(other);
  testing::writeStandardConfiguration();
  ::chmod(".", 0755);
  pid_t holder = other.start("exec flock -x " + shopDirectory + " sleep 600");
  int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  bool held = testing::waitUntil([&] {
    if (::flock(directory, LOCK_EX | LOCK_NB) != 0)
      return true;
    ::flock(directory, LOCK_UN);  // not yet: the other user's flock is to have it
    return false;
  });
  ::close(directory);
  std::string error = held ? startupError() : "the other user's lock was never taken";
  testing::OtherUser::stop(holder);
  EXPECT_EQ(error, "");
}

// A lock file that another user made, or that is not a plain file of the
// user's, is refused with a message naming it; nothing is written through it.
TEST_F(ShopLockTest, ALockFileThatIsNotTheUsersIsRefused) {
  testing::OtherUser other("kvtblockfile");
  KV_NEED_OTHER_USER(other);
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string message;
  };
  const Case cases[] = {
      {"another user's file", [&] { other.run("touch kassavander.lock"); },
       "kassavander.lock belongs to " + other.name()},
      {"another user's link to the owner's file",
       [&] { other.run("ln -s victim kassavander.lock"); }, "kassavander.lock is a link"},
      {"a link that leads nowhere", [&] { fs::create_symlink("nowhere", kShopLockFileName); },
       "kassavander.lock is a link"},
      {"a folder", [&] { fs::create_directory(kShopLockFileName); },
       "kassavander.lock is not a plain file"},
      {"a second name of the owner's file", [&] { fs::create_hard_link("victim", kShopLockFileName); },
       "kassavander.lock has another name too"},
  };
  ::chmod(".", 01777);
  testing::writeStandardConfiguration();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetStartup();
    writeFile("victim", "precious");
    ::chmod("victim", 0640);
    c.make();
    std::string error = startupError();
    EXPECT_EQ(error.substr(0, c.message.size()), c.message);
    EXPECT_NE(error.find("Remove it"), std::string::npos) << error;
    EXPECT_EQ(readFile("victim"), "precious");
    EXPECT_EQ(modeOf("victim"), 0640u);
    EXPECT_FALSE(exists("custfile.dat"));
    fs::remove_all(kShopLockFileName);
    fs::remove("victim");
  }
}

}  // namespace
}  // namespace kv
