// The safe replace's options: a mode given, and an entry replaced without
// following its link (as tillconf replaces a shop command).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/safe_file.h"
#include "tests/test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::ShopTest;

// Needs no setup of its own, but the tests rely on starting in an empty directory, because
// entries() must list just what they made.
class SafeReplaceTest : public ShopTest {};

mode_t modeOf(const std::string& name) {
  struct stat st;
  EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
  // The mask drops the file type bits and keeps the permissions: 0100750 becomes 0750. With lstat
  // a link would show its own mode, not its target's.
  return st.st_mode & 07777;
}

std::vector<std::string> entries() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("."))
    names.push_back(entry.path().filename().string());
  // A directory is read in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SafeReplaceTest, AGivenModeHoldsForANewFileAndOverTheOldOnesMode) {
  replaceFile("lpt2", "new\n", {.mode = 0750});
  EXPECT_EQ(modeOf("lpt2"), 0750u);
  writeFile("lpt3", "old\n");
  ::chmod("lpt3", 0600);
  // The old file has mode 0600, so 0755 can only come from the option.
  replaceFile("lpt3", "new\n", {.mode = 0755});
  EXPECT_EQ(modeOf("lpt3"), 0755u);
  EXPECT_EQ(readFile("lpt3"), "new\n");
  // A temporary file left behind by the replace would show up here as an extra name.
  EXPECT_EQ(entries(), (std::vector<std::string>{"lpt2", "lpt3"}));
}

TEST_F(SafeReplaceTest, WithoutFollowingALinkTheEntryItselfIsReplaced) {
  fs::create_directory("other");
  writeFile("other/target", "theirs\n");
  fs::create_symlink("other/target", "lpt2");
  fs::create_symlink("other/missing", "lpt3");  // a link that leads nowhere
  replaceFile("lpt2", "ours\n", {.mode = 0700, .followLink = false});
  replaceFile("lpt3", "ours too\n", {.mode = 0700, .followLink = false});
  for (const char* name : {"lpt2", "lpt3"}) {
    EXPECT_FALSE(fs::is_symlink(name)) << name;
    EXPECT_EQ(modeOf(name), 0700u) << name;
  }
  EXPECT_EQ(readFile("lpt2"), "ours\n");
  EXPECT_EQ(readFile("lpt3"), "ours too\n");
  EXPECT_EQ(readFile("other/target"), "theirs\n");
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(fs::exists("other/missing"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"lpt2", "lpt3", "other"}));
}

}  // namespace
}  // namespace kv
