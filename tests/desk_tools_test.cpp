// Help, the command prompt and the backup of the data files to drive A:.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "accessories/desk_tools.h"
#include "app/main_menu.h"
#include "app/startup.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "platform/headless_platform.h"
#include "shop/installation.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;
namespace fs = std::filesystem;

class DeskToolsTest : public ShopTest {
 protected:
  // The names in a folder.
  static std::set<std::string> entriesOf(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  }
  // The backup's closing window, over the copy window.
  static void expectSuccessWindow() {
    EXPECT_EQ(rowText(4, 12, 39), " POS Data Backup Successfull");
    EXPECT_EQ(rowText(6, 13, 39), "Press Any Key To Continue..");
    EXPECT_EQ(attributeAt(6, 13), makeAttribute(1, 7));
    EXPECT_EQ(rowText(3, 2, 10), " Copying ");  // the copy window's title, left of it
  }
  // The window that follows a backup that did not copy every file, line by line.
  static void expectFailureWindow(const std::vector<std::string>& lines) {
    EXPECT_EQ(rowText(4, 33, 55), " POS Data Backup Failed");
    for (std::size_t k = 0; k < lines.size(); ++k)
      EXPECT_EQ(rowText(6 + static_cast<int>(k), 34, 33 + static_cast<int>(lines[k].size())),
                lines[k]);
    EXPECT_EQ(attributeAt(6, 34), makeAttribute(15, 4));
    EXPECT_NE(rowText(4, 12, 39), " POS Data Backup Successfull");
  }
  // A new folder on another file system than the shop directory's (a
  // removable disk stands on one), or "" when there is none.
  std::string folderOnAnotherFileSystem() {
    struct stat shop, other;
    if (stat(".", &shop) != 0 || stat("/dev/shm", &other) != 0 || shop.st_dev == other.st_dev)
      return "";
    char pattern[] = "/dev/shm/kvdisk-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      return "";
    otherFolder_ = pattern;
    return otherFolder_;
  }
  // The shop's data files that a test does not write itself.
  static void writeOtherDataFiles() {
    for (const char* name : {"custfile.dat", "salefile.dat", "invfile.dat", "POSMSG.DAT"})
      if (!exists(name))
        writeFile(name, "");
  }
  void TearDown() override {
    if (!otherFolder_.empty())
      fs::remove_all(otherFolder_);
    ShopTest::TearDown();
  }

 private:
  std::string otherFolder_;
};

TEST_F(DeskToolsTest, HelpShowsTheViewerOverTheShadeAndLeavesOnEsc) {
  writeFile("manual.doc", "Kassavander help\r\nPress Esc to leave.\r\n");
  setColor(7, 0);
  machine.idlePollLimit = 50;
  EXPECT_THROW(showHelp(), ScriptExhausted);  // the viewer is waiting for a key
  EXPECT_EQ(screenCharAt(3, 3), 0xC9);        // its frame's corners: rows 3-23, columns 3-78
  EXPECT_EQ(screenCharAt(3, 78), 0xBB);
  EXPECT_EQ(screenCharAt(23, 3), 0xC8);
  EXPECT_EQ(attributeAt(3, 3), makeAttribute(14, 1));
  EXPECT_EQ(rowText(2, 1, 80), std::string(80, '\xB0'));
  EXPECT_EQ(screenCharAt(23, 79), 0xB0);

  machine.type("\x1b");
  showHelp();
  EXPECT_TRUE(machine.scriptEmpty());
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(rowText(row), std::string(80, '\xB0')) << row;
    EXPECT_EQ(attributeAt(row, 40), makeAttribute(1, 3));
  }
  EXPECT_EQ(rowText(24), std::string(80, ' '));
  EXPECT_EQ(attributeAt(24, 1), makeAttribute(1, 3));
}

// The installed help text, outside the shop directory, while a test runs.
struct InstalledHelp {
  explicit InstalledHelp(const std::string& path) { installedHelpPath = path; }
  ~InstalledHelp() { installedHelpPath.clear(); }
};

TEST_F(DeskToolsTest, HelpShowsTheShopsOwnTextElseTheInstalledOne) {
  std::string installed = shopDirectory + ".manual.doc";
  std::ofstream(installed, std::ios::binary) << "Installed help\r\n";
  InstalledHelp guard(installed);
  struct {
    const char* shopFile;
    std::string firstLine;
  } cases[] = {{nullptr, "Installed help"}, {"MANUAL.DOC", "The shop's own help"}};
  for (const auto& c : cases) {
    if (c.shopFile != nullptr)
      writeFile(c.shopFile, c.firstLine + "\r\n");
    machine.idlePollLimit = 50;
    EXPECT_THROW(showHelp(), ScriptExhausted);  // the viewer is waiting for a key
    EXPECT_NE(rowText(3).find("[ MANUAL.DOC ]"), std::string::npos) << c.firstLine;
    EXPECT_EQ(rowText(4, 4, 3 + static_cast<int>(c.firstLine.size())), c.firstLine);
  }
  fs::remove(installed);
}

TEST_F(DeskToolsTest, HelpWithNoHelpTextAnywhereSaysWhereItLooked) {
  // No installed text known, or one that is not where it was installed.
  const std::string missing = shopDirectory + ".nowhere/manual.doc";
  for (const std::string& installed : {std::string(), missing}) {
    InstalledHelp guard(installed);
    machine.idlePollLimit = 50;
    EXPECT_THROW(showHelp(), ScriptExhausted) << installed;  // the box waits for a key
    EXPECT_NE(rowText(6).find(" No Help Text"), std::string::npos) << rowText(6);
    EXPECT_EQ(rowText(8, 11, 53), "There is no help text. It was looked for as");
    EXPECT_EQ(rowText(9, 11, 44), "  manual.doc in the shop directory");
    std::string box;
    for (int row = 10; row <= 20; ++row)
      box += rowText(row, 15, 70);
    EXPECT_EQ(box.find(missing.substr(0, 56)) != std::string::npos, !installed.empty()) << box;
    machine.type("x");
    showHelp();
    EXPECT_TRUE(machine.scriptEmpty());
  }
}

TEST_F(DeskToolsTest, PromptShowsTheBannerRowThenRunsTheInterpreter) {
  setColor(7, 1);
  putTextAt(5, 5, "menu text");
  runDosPrompt();
  std::string banner = " Type EXIT at prompt to return to program.";
  std::string row1 =
      std::string(19, '\xB0') + banner + std::string(80 - 19 - banner.size(), '\xB0');
  EXPECT_EQ(rowText(1), row1);
  EXPECT_EQ(attributeAt(1, 1), makeAttribute(1, 15));
  EXPECT_EQ(attributeAt(1, 20), makeAttribute(1, 15));
  EXPECT_EQ(rowText(5), std::string(80, ' '));  // cleared in the colour of the call
  EXPECT_EQ(attributeAt(5, 5), makeAttribute(7, 1));
  EXPECT_EQ(machine.commandInterpreterRuns, 1);
  EXPECT_EQ(currentForeground(), 0);
  EXPECT_EQ(currentBackground(), 0);
  EXPECT_EQ(cursorRow(), 2);
  EXPECT_EQ(cursorColumn(), 1);
  // The terminal showed the banner when the interpreter took it over.
  EXPECT_EQ(machine.presented[19] & 0xFF, ' ');
  EXPECT_EQ(machine.presented[20] & 0xFF, 'T');
}

TEST_F(DeskToolsTest, BackupEscCopiesNothing) {
  fs::create_directory("A:");
  writeFile("custfile.dat", "\"A1\"\r\n");
  machine.type("\x1b");
  backupDataFiles();
  EXPECT_EQ(rowText(11, 20, 45), "    Backup POS Data Files ");
  EXPECT_EQ(rowText(13, 25, 43), "Place Blank Disk In");
  EXPECT_EQ(rowText(14, 24, 45), "Drive A: And Press Any");
  EXPECT_EQ(rowText(15, 25, 43), "Key To Begin Backup");
  EXPECT_EQ(attributeAt(13, 25), makeAttribute(15, 6));
  EXPECT_TRUE(entriesOf("A:").empty());
  EXPECT_EQ(machine.commandInterpreterRuns, 0);
  EXPECT_NE(rowText(3, 2, 26), " Copying Data Files To A:");
}

TEST_F(DeskToolsTest, BackupCopiesEveryDatFileByteForByte) {
  fs::path disk = folderOnAnotherFileSystem();
  if (disk.empty())
    GTEST_SKIP() << "no other file system to stand for the disk";
  fs::create_directory_symlink(disk, "a:");  // a link to the mounted disk, any case
  std::string binary("1,2\r\n\0\x1a\xff\xcd end", 14);
  writeFile("custfile.dat", binary);
  writeFile("POSMSG.DAT", "Thank you\r\n");
  writeFile("SaleFile.Dat", std::string(100000, 'x'));
  writeFile("invfile.dat", "1000\r\n");
  writeFile("notes.txt", "not data");
  writeFile("old.dat.bak", "not data");
  fs::create_directory("folder.dat");
  writeFile((disk / "CUSTFILE.DAT").string(), "old contents of the disk");
  machine.type(" x");
  backupDataFiles();
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(machine.commandInterpreterRuns, 0);
  EXPECT_EQ(entriesOf(disk.string()),
            (std::set<std::string>{"CUSTFILE.DAT", "invfile.dat", "POSMSG.DAT", "SaleFile.Dat"}));
  EXPECT_EQ(readFile((disk / "CUSTFILE.DAT").string()), binary);
  EXPECT_EQ(readFile((disk / "POSMSG.DAT").string()), "Thank you\r\n");
  EXPECT_EQ(readFile((disk / "SaleFile.Dat").string()), std::string(100000, 'x'));
  // The names as listed (the left part, beside the success window) and the count.
  EXPECT_EQ(rowText(5, 3, 10), "CUSTFILE");
  EXPECT_EQ(rowText(6, 3, 10), "INVFILE.");
  EXPECT_EQ(rowText(7, 3, 10), "POSMSG.D");
  EXPECT_EQ(rowText(8, 3, 10), "SALEFILE");
  EXPECT_EQ(rowText(10, 3, 26), "   4 file(s) copied     ");
  EXPECT_EQ(attributeAt(10, 3), makeAttribute(15, 4));
  expectSuccessWindow();
}

// No disk in drive A: the entry missing, not a folder, or a link to a folder
// of the shop's own file system (a mount point with nothing mounted on it).
TEST_F(DeskToolsTest, BackupWithoutADiskSaysSoAndNeverSuccess) {
  fs::create_directory("empty-mount-point");
  struct Case {
    const char* what;
    void (*make)();
  };
  const Case cases[] = {
      {"missing", [] {}},
      {"a plain file", [] { writeFile("A:", ""); }},
      {"a link to an empty mount point",
       [] { fs::create_directory_symlink("empty-mount-point", "A:"); }},
      {"a link that dangles", [] { fs::create_directory_symlink("/media/nobody/NODISK", "A:"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("A:");
    c.make();
    writeFile("custfile.dat", "\"A1\"\r\n");
    machine.type("x");
    EXPECT_THROW(backupDataFiles(), ScriptExhausted);  // the failure window waits for a key
    EXPECT_EQ(rowText(5, 3, 20), "Drive A: not ready");
    EXPECT_EQ(rowText(10, 3, 21), "   0 file(s) copied");
    expectFailureWindow(
        {"Drive A: not ready", "No file was copied.", "", "Press Any Key To Continue.."});
    machine.type(" ");
    waitKey();
    EXPECT_TRUE(fs::is_empty("empty-mount-point"));
  }
}

TEST_F(DeskToolsTest, BackupReportsAFileItCannotWriteAndCopiesTheRest) {
  fs::create_directory("A:");
  fs::create_directory("A:/custfile.dat");  // stands in the way of the copy
  writeFile("custfile.dat", "new");
  writeFile("invfile.dat", "1000\r\n");
  writeFile("salefile.dat", "");
  writeOtherDataFiles();
  machine.type("xx");
  backupDataFiles();
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(entriesOf("A:"), (std::set<std::string>{"custfile.dat", "invfile.dat", "POSMSG.DAT",
                                                    "salefile.dat"}));
  EXPECT_TRUE(fs::is_directory("A:/custfile.dat"));
  EXPECT_EQ(readFile("A:/invfile.dat"), "1000\r\n");
  EXPECT_EQ(rowText(5, 3, 10), "CUSTFILE");
  EXPECT_EQ(rowText(6, 3, 25), "Disk error - not copied");
  EXPECT_EQ(rowText(7, 3, 10), "INVFILE.");
  EXPECT_EQ(rowText(10, 3, 21), "   3 file(s) copied");
  expectFailureWindow({"3 of 4 file(s) copied. Not copied:", "  CUSTFILE.DAT  Disk error", "",
                       "Press Any Key To Continue.."});
}

// A backup killed midway left temporary files in A:; the next backup removes
// them, and nothing else: not a link, not a folder, not a live program's file.
TEST_F(DeskToolsTest, BackupRemovesItsOwnLeftoversInDriveA) {
  fs::create_directory("A:");
  pid_t dead = fork();
  if (dead == 0)
    _exit(0);
  waitpid(dead, nullptr, 0);
  std::string deadSuffix = ".tmp-" + std::to_string(dead);
  std::string live = ".custfile.dat.tmp-" + std::to_string(getpid()) + "-0123456789abcdef";
  writeFile("A:/.salefile.dat" + deadSuffix + "-0123456789abcdef", "torn");
  writeFile("A:/.invfile.dat" + deadSuffix, "torn");  // as earlier versions named them
  writeFile("A:/" + live, "being written");
  writeFile("A:/.notes" + deadSuffix + "-xyz", "not ours");
  fs::create_symlink("/etc/hostname", "A:/.link.dat" + deadSuffix + "-0123456789abcdef");
  fs::create_directory("A:/.dir.dat" + deadSuffix + "-0123456789abcdef");
  writeFile("custfile.dat", "\"A1\"\r\n");
  writeOtherDataFiles();
  machine.type("xx");
  backupDataFiles();
  EXPECT_EQ(entriesOf("A:"),
            (std::set<std::string>{"custfile.dat", "salefile.dat", "invfile.dat", "POSMSG.DAT",
                                   live, ".notes" + deadSuffix + "-xyz",
                                   ".link.dat" + deadSuffix + "-0123456789abcdef",
                                   ".dir.dat" + deadSuffix + "-0123456789abcdef"}));
  expectSuccessWindow();
}

// A file far larger than the piece the backup copies at once arrives whole.
TEST_F(DeskToolsTest, BackupCopiesALargeFileInPieces) {
  std::string large;
  for (int k = 0; large.size() < 3 * (1 << 20) + 12345; ++k)
    large += "\"C" + std::to_string(k) + "\",\"03-15-1993\"," + std::to_string(k) + ",0,1\r\n";
  writeFile("salefile.dat", large);
  writeOtherDataFiles();
  fs::create_directory("A:");
  std::string other = folderOnAnotherFileSystem();
  machine.type("xx");
  backupDataFiles();
  EXPECT_EQ(readFile("A:/salefile.dat"), large);
  if (!other.empty()) {  // across file systems too
    fs::remove_all("A:");
    fs::create_directory_symlink(other, "A:");
    machine.type("xx");
    backupDataFiles();
    EXPECT_EQ(readFile(other + "/salefile.dat"), large);
  }
  expectSuccessWindow();
}

TEST_F(DeskToolsTest, BackupListScrollsInsideTheCopyWindow) {
  fs::create_directory("A:");
  for (char c = 'a'; c <= 'g'; ++c)
    writeFile(std::string(1, c) + "file.dat", std::string(1, c));
  writeOtherDataFiles();
  machine.type("xx");
  backupDataFiles();
  EXPECT_EQ(entriesOf("A:").size(), 11u);
  EXPECT_EQ(rowText(9, 3, 26), "SALEFILE.DAT            ");
  EXPECT_EQ(rowText(10, 3, 26), "   11 file(s) copied    ");
  EXPECT_EQ(rowText(11, 1, 28), "\xC8" + std::string(26, '\xCD') + "\xBC");
}

TEST_F(DeskToolsTest, MenuRunsThePromptAndTheBackup) {
  testing::writeStandardConfiguration();
  ASSERT_TRUE(runStartup());
  fs::create_directory("A:");
  machine.type("p");
  machine.type("b\x1b");
  machine.type("bxx");
  machine.type("\x1b");
  runMainMenu();
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(machine.commandInterpreterRuns, 1);
  EXPECT_TRUE(exists("A:/custfile.dat"));
  EXPECT_EQ(readFile("A:/custfile.dat"), readFile("custfile.dat"));
}

}  // namespace
}  // namespace kv
