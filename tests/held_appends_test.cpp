// The sales file and the journal kept open between appends: whatever is
// done to the entry between two appends, the second goes where an append
// through a fresh opening would go, or is refused as that one would be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/safe_file.h"
#include "numbers/errors.h"
#include "tests/test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::ShopTest;
using testing::fatalErrorOf;

// Each test appends once so that salefile.dat is held open, changes what that name leads to, then
// appends again and reads the files back. The changes cover renames, removals, links, rewrites in
// place and a change of working directory. File names are relative, so the current directory
// decides which shop an append reaches. The last test looks at the open descriptor itself.
class HeldAppendsTest : public ShopTest {};

const std::string kFirst = "\"A\",1\r\n";
const std::string kSecond = "\"B\",2\r\n";

// Writes a file in place (the same file, its contents replaced).
void rewriteInPlace(const std::string& name, const std::string& contents) {
  // Truncating keeps the inode, so a descriptor already open sees the new contents. The temporary
  // stream is flushed and closed when the statement ends.
  std::ofstream(name, std::ios::binary | std::ios::trunc) << contents;
}

TEST_F(HeldAppendsTest, TheNextAppendGoesWhereTheEntryNowLeads) {
  struct Case {
    const char* what;
    void (*change)();
    const char* file;      // the file the second record goes to
    // The start of the second record follows from this: its size less that of kSecond. For the
    // linked file, 5 bytes plus the added line end give 7.
    std::string expected;  // its contents afterwards
  };
  const Case cases[] = {
      {"renamed over by another file",
       [] {
         writeFile("new.dat", "\"N\",9\r\n");
         fs::rename("new.dat", "salefile.dat");
       },
       "salefile.dat", "\"N\",9\r\n" + kSecond},
      {"renamed away", [] { fs::rename("salefile.dat", "old.dat"); }, "salefile.dat", kSecond},
      {"removed", [] { fs::remove("salefile.dat"); }, "salefile.dat", kSecond},
      {"replaced by a link to another file of the shop",
       [] {
         writeFile("other.dat", "\"O\",3");
         fs::remove("salefile.dat");
         fs::create_symlink("other.dat", "salefile.dat");
       },
       "other.dat", "\"O\",3\r\n" + kSecond},
      {"rewritten in place, ended by an end-of-file mark",
       [] { rewriteInPlace("salefile.dat", "\"X\",7\r\n\x1a\r\n"); }, "salefile.dat",
       "\"X\",7\r\n" + kSecond},
      {"cut short in place, its last line without its line end",
       [] { rewriteInPlace("salefile.dat", "\"A\""); }, "salefile.dat", "\"A\"\r\n" + kSecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing a link leaves its target, so other.dat is removed by its own name; a missing file
    // is no error here.
    for (const char* name : {"salefile.dat", "old.dat", "other.dat"})
      fs::remove(name);
    appendToFile("salefile.dat", kFirst);
    c.change();
    // Asked before the second append, so it must already count a line end still to be added and
    // leave out an end-of-file mark: 7 in the marked case, not 10.
    std::uint64_t position = appendPosition("salefile.dat");
    appendToFile("salefile.dat", kSecond);
    EXPECT_EQ(readFile(c.file), c.expected);
    EXPECT_EQ(position, c.expected.size() - kSecond.size());
    if (exists("old.dat")) {
      EXPECT_EQ(readFile("old.dat"), kFirst);  // the file held is left alone
    }
  }
}

TEST_F(HeldAppendsTest, AnEntryThatWouldBeRefusedIsRefusedAfterAnAppend) {
  struct Case {
    const char* what;
    void (*change)();
    std::string refusal;
  };
  const Case cases[] = {
      {"a link to a device",
       [] { fs::create_symlink("/dev/null", "salefile.dat"); },
       "Not a regular file | salefile.dat"},
      {"a link that leads nowhere",
       [] { fs::create_symlink("disk/salefile.dat", "salefile.dat"); },
       "File not found | salefile.dat (a link to ./disk/salefile.dat)"},
      {"two spellings of the name",
       [] {
         writeFile("salefile.dat", kFirst);
         writeFile("SALEFILE.DAT", kFirst);
       },
       "SALEFILE.DAT and salefile.dat differ only in case: not used | "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"salefile.dat", "SALEFILE.DAT", "held.dat"})
      fs::remove(name);
    appendToFile("salefile.dat", kFirst);
    // The held file lives on under this name, so a record written through the old descriptor would
    // show up here.
    fs::rename("salefile.dat", "held.dat");
    c.change();
    std::string refusal = fatalErrorOf([] { appendToFile("salefile.dat", kSecond); });
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(readFile("held.dat"), kFirst);
    // The refusal must not create the directory the dangling link points into.
    EXPECT_FALSE(fs::exists("disk"));
  }
}

TEST_F(HeldAppendsTest, ShopsInOneProcessEachGetTheirOwnRecords) {
  fs::path first = fs::current_path();
  fs::create_directory("second");
  fs::path second = first / "second";
  appendToFile("salefile.dat", kFirst);
  ASSERT_EQ(chdir(second.c_str()), 0);
  // The same name now means a file not yet made; the first shop's position would be 7.
  EXPECT_EQ(appendPosition("salefile.dat"), 0u);
  appendToFile("salefile.dat", kSecond);
  ASSERT_EQ(chdir(first.c_str()), 0);
  appendToFile("salefile.dat", kFirst);
  EXPECT_EQ(readFile("salefile.dat"), kFirst + kFirst);
  EXPECT_EQ(readFile("second/salefile.dat"), kSecond);
}

TEST_F(HeldAppendsTest, AHeldFileIsNotHandedToProgramsRun) {
  appendToFile("salefile.dat", kFirst);
  fs::path held = fs::current_path() / "salefile.dat";
  int found = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // A descriptor whose link can't be read gives an empty path and is skipped.
    if (fs::read_symlink(entry.path(), ec) != held)
      continue;
    ++found;
    int fd = std::stoi(entry.path().filename().string());
    // This flag makes the system close the descriptor on exec.
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  // Without this count the loop would pass even if no descriptor were held.
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace kv
