// The backup that tells the truth, dated backups that keep history, the
// restore, report text for reading and the command line's unknown command,
// each through the real program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "accessories/desk_tools.h"
#include "app/output_encoding.h"
#include "files/data_file.h"
#include "files/safe_file.h"
#include "records/journal.h"
#include "shop/shop_lock.h"
#include "tests/test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// What a finished command leaves behind; a status of -1 means that it did not exit normally, for
// instance because a signal ended it.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Reads a file whole and removes it, so the next run cannot pick up the output of this one. A file
// that is missing gives an empty text.
std::string takeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  fs::remove(path);
  return text;
}

// Runs a shell command line from the shop directory; its outputs are kept
// outside the shop directory.
ProgramRun run(const std::string& commandLine) {
  // The outputs stand beside the shop directory, under its path with ".out-1" and ".out-2" added,
  // so they do not turn up when a test lists or backs up the shop.
  std::string outputs = fs::current_path().string() + ".out";
  // The parentheses put the redirections around the whole command line, so a pipeline's errors are
  // caught from each of its parts. Input from /dev/null means that a command which reads the
  // keyboard finds the end at once.
  std::string command =
      "(" + commandLine + ") </dev/null >'" + outputs + "-1' 2>'" + outputs + "-2'";
  ProgramRun result;
  int status = std::system(command.c_str());
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = takeFile(outputs + "-1");
  result.err = takeFile(outputs + "-2");
  return result;
}

// Runs kassavander with the arguments (never for longer than a minute).
ProgramRun kassavander(const std::string& arguments) {
  // A run that timeout has to stop gives status 124, so it fails a check on the status instead of
  // hanging the tests.
  return run("timeout 60 " KV_BINARY_DIR "/kassavander " + arguments);
}

// The names directly in the folder, as a sorted set: comparisons do not depend on the order in
// which the file system lists them.
std::set<std::string> entriesOf(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The permission bits alone, without the file type. A link is followed, and a path that cannot be
// examined gives 0 because the structure starts zeroed.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

const std::string kSales = writeFormLine({"A1", "03-15-1993", 20.0, 1.2, 21.2}) +
                           writeFormLine({"B2", "03-20-1993", 1234.5, 0.0, 1234.5});

// Each test begins with a small working shop and a directory named "A:" inside it, which takes the
// place of the backup disk. The customer's name holds the byte 0x82, which is not valid UTF-8
// there, so a copy that treated the data as UTF-8 text would show.
class BackupRestoreTest : public testing::ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    testing::writeStandardConfiguration();
    writeFile("custfile.dat", "\"A1\",\"Ren\x82\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
    writeFile("salefile.dat", kSales);
    writeFile("invfile.dat", "1002\r\n");
    fs::create_directory("A:");
  }
};

// ---- the backup tells the truth -------------------------------------------------

TEST_F(BackupRestoreTest, ADataFileThatIsNotThereOrNotAFileIsNamedAndFailsTheBackup) {
  // Each case spoils salefile.dat in another way. The backup must still copy the other three
  // files, list all four names, count three and exit with 1.
  struct Case {
    const char* what;
    void (*make)();
    const char* said;
  } cases[] = {
      {"missing", [] { fs::remove("salefile.dat"); }, "SALEFILE.DAT: Not found - not copied"},
      {"a link to an unmounted disk",
       [] {
         fs::remove("salefile.dat");
         fs::create_symlink("/media/nobody/DATA/salefile.dat", "salefile.dat");
       },
       "SALEFILE.DAT: Link leads nowhere - not copied"},
      {"a pipe",
       [] {
         fs::remove("salefile.dat");
         ::mkfifo("salefile.dat", 0600);
       },
       "SALEFILE.DAT: Not a regular file - not copied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    ProgramRun backup = kassavander("backup");
    EXPECT_EQ(backup.status, 1);
    EXPECT_EQ(backup.err, std::string("kassavander: ") + c.said + "\n");
    EXPECT_EQ(backup.out,
              "CUSTFILE.DAT\nINVFILE.DAT\nPOSMSG.DAT\nSALEFILE.DAT\n3 file(s) copied\n");
    // symlink_status looks at the entry itself. A plain exists would follow a copied dangling link
    // and report that nothing is there.
    EXPECT_FALSE(fs::exists(fs::symlink_status("A:/salefile.dat")));
    // The link or pipe has to go before the file is written again: opening a pipe for writing
    // waits for a reader, and a dangling link would send the data to its target.
    fs::remove("salefile.dat");
    writeFile("salefile.dat", kSales);
  }
}

// Every byte as it stands: lone CRs, an unterminated last line, an
// end-of-file mark; holes stay holes; the mode is kept.
TEST_F(BackupRestoreTest, EachFileIsCopiedByteForByteWithItsHolesAndMode) {
  const std::string loneCr =
      "\"A1\",\"03-15-1993\",20,1.2,21.2\r\"B2\",\"03-15-1993\",20,1.2,21.2\r";
  writeFile("salefile.dat", loneCr);
  writeFile("custfile.dat", std::string("\"A1\"\r\n\x1a\xff tail"));
  ::chmod("custfile.dat", 0600);
  // Five bytes at the start and three at 8 MiB leave a hole between them, in a file of 8388611
  // bytes.
  int fd = ::open("sparse.dat", O_WRONLY | O_CREAT | O_TRUNC, 0640);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "start", 5, 0), 5);
  ASSERT_EQ(::pwrite(fd, "end", 3, 8 << 20), 3);
  ::close(fd);
  ProgramRun backup = kassavander("backup");
  ASSERT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(readFile("A:/salefile.dat"), loneCr);
  EXPECT_EQ(readFile("A:/custfile.dat"), readFile("custfile.dat"));
  EXPECT_EQ(readFile("A:/sparse.dat"), readFile("sparse.dat"));
  EXPECT_EQ(modeOf("A:/custfile.dat"), 0600u);
  EXPECT_EQ(modeOf("A:/sparse.dat"), 0640u);
  struct stat source, copy;
  ASSERT_EQ(::stat("sparse.dat", &source), 0);
  ASSERT_EQ(::stat("A:/sparse.dat", &copy), 0);
  // st_blocks counts units of 512 bytes. A filled hole would take about 16384 of them, so an
  // allowance of 64 (32 KiB) absorbs differences in allocation and still reveals it.
  if (source.st_blocks * 512 < source.st_size) {  // the file system keeps holes
    EXPECT_LE(copy.st_blocks, source.st_blocks + 64) << "the hole was filled";
  }
}

TEST_F(BackupRestoreTest, AnotherUsersDataFileIsSkippedAndNamed) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to make a second user";
  // The process number keeps test runs at the same time from choosing the same account name, and
  // the remainder keeps that name to 11 characters at most.
  std::string user = "kvtebk" + std::to_string(::getpid() % 100000);
  ASSERT_EQ(std::system(("useradd -M -N -s /usr/sbin/nologin " + user).c_str()), 0);
  // The destructor removes the account even when a failed ASSERT leaves the test early.
  struct Cleanup {
    std::string user;
    ~Cleanup() {
      if (std::system(("userdel " + user + " 2>/dev/null").c_str()) != 0)
        std::fprintf(stderr, "userdel %s failed\n", user.c_str());
    }
  } cleanup{user};
  passwd* other = ::getpwnam(user.c_str());
  ASSERT_NE(other, nullptr);
  writeFile("notes.dat", "planted");
  ASSERT_EQ(::chown("notes.dat", other->pw_uid, other->pw_gid), 0);
  ProgramRun backup = kassavander("backup");
  EXPECT_EQ(backup.status, 1);
  EXPECT_EQ(backup.err,
            "kassavander: NOTES.DAT: notes.dat belongs to " + user + ": not used - not copied\n");
  EXPECT_FALSE(fs::exists("A:/notes.dat"));
  // One file that is refused does not keep the others from being copied.
  EXPECT_EQ(readFile("A:/salefile.dat"), kSales);
}

// The menu's backup says so too: its closing window names the file.
TEST_F(BackupRestoreTest, TheMenusBackupNamesADataFileThatIsMissing) {
  fs::remove("invfile.dat");
  // This backup runs in the test's own process, so the keys have to be supplied before the call,
  // and the window is read from the screen after it.
  machine.type("xx");
  backupDataFiles();
  // rowText takes a row and its first and last columns, both included: 33 to 55 are the 23
  // characters of this title, leading space and all.
  EXPECT_EQ(rowText(4, 33, 55), " POS Data Backup Failed");
  EXPECT_EQ(rowText(6, 34, 67), "3 of 4 file(s) copied. Not copied:");
  EXPECT_EQ(rowText(7, 34, 57), "  INVFILE.DAT  Not found");
}

// ---- dated backups and the restore -------------------------------------------------

// The dated folders of A:, sorted.
std::vector<std::string> datedFolders() {
  std::vector<std::string> folders;
  // Hyphens at positions 4 and 7 pass both "2026-12-20" and "2026-12-20-3", while "notes" is too
  // short. Only the name is examined, so a link with a dated name is listed too.
  for (const std::string& name : entriesOf("A:"))
    if (name.size() >= 10 && name[4] == '-' && name[7] == '-')
      folders.push_back(name);
  return folders;
}

// Checks together what --keep removes, what it must leave alone and which files a dated backup
// holds. Beside the data files these are the printer script, both configuration files and a list
// of the file modes.
TEST_F(BackupRestoreTest, DatedBackupsKeepTheNewestAndCarryTheShopsSetUp) {
  writeFile("lpt1", "#!/bin/sh\nexec cat >/dev/null\n");
  ::chmod("lpt1", 0755);
  fs::create_symlink("/dev/null", "com1");  // a device: not a file to copy
  writeFile("printers.cfg", "1 text 80\r\n");
  // An older day's backup goes; what is not a dated folder of the disk stays.
  fs::create_directory("A:/2026-12-20");
  writeFile("A:/2026-12-20/salefile.dat", "old");
  fs::create_directory("A:/notes");
  // The link has a dated name and would be the oldest, but it is not a folder of the disk. Neither
  // the link nor the directory it points to may be removed.
  fs::create_directory_symlink(shopDirectory + "/unprinted", "A:/2026-12-01");
  fs::create_directory("unprinted");
  // Four the same day: the names sort as they were made, also after the first is gone.
  for (int k = 1; k <= 4; ++k) {
    // Each round writes another invoice number, which later shows which backup a folder holds: the
    // third round writes 1003, and folder "-3" must contain it.
    writeFile("invfile.dat", std::to_string(1000 + k) + "\r\n");
    ProgramRun backup = kassavander("backup --dated --keep=2");
    ASSERT_EQ(backup.status, 0) << backup.err;
  }
  std::vector<std::string> folders = datedFolders();
  // The two backups kept and the link make three; the folder 2026-12-20 must be gone.
  ASSERT_EQ(folders.size(), 3u) << ::testing::PrintToString(folders);
  // The link is expected to sort first, so index 1 is the older of the two backups kept. Its first
  // ten characters are the date.
  std::string date = folders[1].substr(0, 10);
  EXPECT_EQ(folders, (std::vector<std::string>{"2026-12-01", date + "-3", date + "-4"}));
  EXPECT_TRUE(fs::is_directory("A:/notes"));
  EXPECT_TRUE(fs::is_directory("unprinted"));
  std::string older = "A:/" + folders[1];
  // Comparing the whole set also proves what is absent: com1 must not appear here.
  EXPECT_EQ(entriesOf(older),
            (std::set<std::string>{"custfile.dat", "file-modes.txt", "invfile.dat", "lpt1",
                                   "POSMSG.DAT", "posdata.cfg", "printers.cfg", "salefile.dat"}));
  EXPECT_EQ(readFile(older + "/invfile.dat"), "1003\r\n");
  EXPECT_EQ(readFile(older + "/lpt1"), readFile("lpt1"));
  std::string modes = readFile(older + "/file-modes.txt");
  // The list has a line for each file, with the octal mode, a space and the name. The mode of
  // salefile.dat is not compared, as the test never sets it.
  EXPECT_NE(modes.find("0755 lpt1\n"), std::string::npos) << modes;
  EXPECT_NE(modes.find(" salefile.dat\n"), std::string::npos) << modes;
}

// Takes two dated backups with changes between them and restores the older one, so that files
// taken from the newer backup or left from the shop would be noticed. Then it restores again to
// see what becomes of the files set aside the first time.
TEST_F(BackupRestoreTest, ARestoreGivesTheOlderBackupsFilesByteForByteAndKeepsTheOldOnes) {
  writeFile("lpt1", "#!/bin/sh\nexec cat >/dev/null\n");
  ::chmod("lpt1", 0755);
  ::chmod("custfile.dat", 0600);
  ASSERT_EQ(kassavander("backup --dated").status, 0);
  std::string backedUpSales = readFile("salefile.dat");
  // The day goes on: a sale, a new customer, a damaged lpt1.
  writeFile("salefile.dat", kSales + writeFormLine({"C3", "03-21-1993", 5.0, 0.3, 5.3}));
  writeFile("invfile.dat", "1003\r\n");
  writeFile("custfile.dat", "damaged");
  ::chmod("lpt1", 0644);
  ASSERT_EQ(kassavander("backup --dated").status, 0);
  // The names are sorted, so the first is the older backup; at() throws if there is none.
  std::string older = "A:/" + datedFolders().at(0);
  // A journal begun since: it goes aside with the sales it holds, as a set.
  writeFile("journal.dat", "entries after the backups");

  // Refused while a till runs in the shop, which is left as it was.
  ASSERT_TRUE(takeShopLock());
  // The test process holds the lock as a running till would. The program opens the lock file
  // itself, so its own attempt to lock it is turned down.
  ProgramRun refused = kassavander("restore " + older);
  // Given back at once, since the restores below need the shop free.
  releaseShopLock();
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("quit it first"), std::string::npos) << refused.err;
  EXPECT_EQ(readFile("custfile.dat"), "damaged");
  EXPECT_FALSE(exists("custfile.dat.before-restore"));

  // Into the shop from elsewhere: every file of the older backup, with its mode.
  fs::path shop = fs::current_path();
  // The backup and the shop are both passed as absolute paths, because relative ones would now be
  // taken from the parent directory.
  fs::current_path(shop.parent_path());
  ProgramRun restore = kassavander("restore " + (shop / older).string() + " " + shop.string());
  // Back in the shop before the ASSERT, which leaves the test when it fails, and because the
  // checks below use relative names.
  fs::current_path(shop);
  ASSERT_EQ(restore.status, 0) << restore.err;
  for (const std::string& name : entriesOf(older)) {
    if (name != "file-modes.txt") {
      EXPECT_EQ(readFile(name), readFile(older + "/" + name)) << name;
    }
  }
  EXPECT_EQ(readFile("salefile.dat"), backedUpSales);
  EXPECT_EQ(readFile("invfile.dat"), "1002\r\n");
  EXPECT_EQ(modeOf("custfile.dat"), 0600u);
  // The script was set to 0644 after the older backup, so 0755 must have come from that backup.
  EXPECT_EQ(modeOf("lpt1"), 0755u);
  // What it replaced stands beside, and a second restore replaces those.
  EXPECT_EQ(readFile("custfile.dat.before-restore"), "damaged");
  EXPECT_EQ(readFile("invfile.dat.before-restore"), "1003\r\n");
  // The older backup has no journal, so the shop's must not stay beside sales it does not belong
  // to.
  EXPECT_FALSE(exists("journal.dat"));
  EXPECT_EQ(readFile("journal.dat.before-restore"), "entries after the backups");
  writeFile("custfile.dat", "damaged again");
  ASSERT_EQ(kassavander("restore " + older).status, 0);
  // The file set aside now comes from the second restore; the text "damaged" from the first is
  // gone.
  EXPECT_EQ(readFile("custfile.dat.before-restore"), "damaged again");
  EXPECT_EQ(readFile("custfile.dat"), readFile(older + "/custfile.dat"));
}

// Spoils one file of a sound backup at a time: a word for an amount, a customer record with too
// few fields, an invoice number that is no number, and a missing file. Each must stop the restore
// before the shop changes.
TEST_F(BackupRestoreTest, ABackupWhoseFilesDoNotReadIsNotRestored) {
  struct Case {
    const char* file;
    const char* contents;  // nullptr: the file is missing
  } cases[] = {
      {"salefile.dat", "\"A1\",\"03-15-1993\",oops,1,2\r\n"},
      {"custfile.dat", "\"A1\",\"only two\"\r\n"},
      {"invfile.dat", "not a number\r\n"},
      {"invfile.dat", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.contents ? "" : " missing"));
    // The backup is built afresh from the shop's good files in every round, so the file spoiled in
    // the round before cannot cause the refusal.
    fs::remove_all("A:/backup");
    fs::create_directory("A:/backup");
    for (const char* name : {"custfile.dat", "salefile.dat", "invfile.dat"})
      fs::copy_file(name, std::string("A:/backup/") + name);
    fs::remove(std::string("A:/backup/") + c.file);
    if (c.contents)
      writeFile(std::string("A:/backup/") + c.file, c.contents);
    std::string sales = readFile("salefile.dat");
    ProgramRun restore = kassavander("restore A:/backup");
    EXPECT_EQ(restore.status, 1);
    EXPECT_NE(restore.err.find(c.file), std::string::npos) << restore.err;
    EXPECT_NE(restore.err.find("nothing was restored"), std::string::npos) << restore.err;
    EXPECT_EQ(readFile("salefile.dat"), sales);
    // No file set aside means that the check came before the first replacement.
    EXPECT_FALSE(exists("salefile.dat.before-restore"));
  }
}

// A backup's journal is checked like the shop's: a journal whose seal does not
// hold keeps the whole set out, and one that holds brings the invoice number
// up to its last invoice.
TEST_F(BackupRestoreTest, ABackupsJournalMustVerifyAndLiftsTheInvoiceNumber) {
  // The sale is entered with the program's own functions, so the journal entry has a genuine seal.
  // Its invoice number, 1005, is ahead of the 1002 in invfile.dat.
  JournalSale sale;
  sale.invoiceNumber = 1005;
  sale.date = "03-21-1993";
  sale.time = "10:00:00";
  sale.enteredCode = "A1";
  sale.totalSales = 5;
  sale.total = 5;
  sale.printedJob = "INVOICE 1005\r\n";
  writeSaleEntry(sale);
  // The same sale goes into the sales file, so that the journal and the sales in the backup agree.
  appendToFile("salefile.dat", salesRecordLine(sale));
  fs::create_directory("A:/backup");
  for (const char* name : {"custfile.dat", "salefile.dat", "invfile.dat", "journal.dat"})
    fs::copy_file(name, std::string("A:/backup/") + name);
  std::string journal = readFile("journal.dat");
  // The shop goes back to its state before the sale. The journal and the number found after the
  // restore can then come only from the backup.
  fs::remove("journal.dat");
  writeFile("salefile.dat", kSales);

  std::string tampered = journal;
  // Turns 1005 into 7005: one character differs and the length stays the same, so the seal has to
  // reveal it.
  tampered[tampered.find("1005")] = '7';
  writeFile("A:/backup/journal.dat", tampered);
  ProgramRun refused = kassavander("restore A:/backup");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("journal does not verify"), std::string::npos) << refused.err;
  EXPECT_EQ(readFile("salefile.dat"), kSales);

  writeFile("A:/backup/journal.dat", journal);
  ProgramRun restored = kassavander("restore A:/backup");
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(readFile("journal.dat"), journal);
  // The backup's own invfile.dat says 1002, so 1005 shows that the restore took the number from
  // the journal.
  EXPECT_EQ(readFile("invfile.dat").substr(0, 4), "1005");
  // The restored files must also pass the program's own check as a set.
  EXPECT_EQ(kassavander("verify").status, 0);
}

// ---- report text for reading; the unknown command ----------------------------------

TEST_F(BackupRestoreTest, ReportForReadingIsTheIconvOfThePrintersBytesWithLineFeeds) {
  // The text up to the first CR is replaced by one with accented letters, a fraction and block
  // graphics, so the report contains bytes above 127, which UTF-8 writes differently.
  std::string config = readFile("posdata.cfg");
  config.replace(0, config.find('\r'), "Caf\x82 M\x81ller \xAB\xB1\xDB\xFF");
  writeFile("posdata.cfg", config);
  ProgramRun printer = kassavander("report C");
  ASSERT_EQ(printer.status, 0) << printer.err;
  // Without a CR LF in the printer's output the comparison would prove nothing about line endings.
  ASSERT_NE(printer.out.find("\r\n"), std::string::npos);
  writeFile("../printer-bytes", printer.out);
  // The expected text is made independently of the program: iconv converts the codes and sed drops
  // the CR at the end of each line.
  ProgramRun converted = run("iconv -f CP437 -t UTF-8 ../printer-bytes | sed 's/\\r$//'");
  fs::remove("../printer-bytes");
  ASSERT_EQ(converted.status, 0) << converted.err;
  ProgramRun readable = kassavander("report C --encoding=utf-8");
  EXPECT_EQ(readable.status, 0) << readable.err;
  EXPECT_EQ(readable.out, converted.out);
  EXPECT_NE(readable.out.find("Café Müller ½"), std::string::npos) << readable.out;
  // Naming cp437 must give the same bytes as giving no encoding.
  EXPECT_EQ(kassavander("report C --encoding=cp437").out, printer.out);
  ProgramRun wrong = kassavander("report C --encoding=latin1");
  // Status 2 marks a command line that is wrong, unlike the 1 of a backup or restore that failed.
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("utf-8 or cp437"), std::string::npos) << wrong.err;
}

// Every code as iconv converts it, also when a CR LF is split between pieces.
TEST(ReadableTextTest, EveryCodeConvertsAsIconvDoesAndCrLfBecomesLf) {
  // CR is left out because its conversion depends on what follows it; the other 255 codes, zero
  // included, can be compared directly with iconv.
  std::string all;
  for (int code = 0; code < 256; ++code)
    if (code != '\r')
      all += static_cast<char>(code);
  std::string in = ::testing::TempDir() + "kv-cp437-all";
  std::ofstream(in, std::ios::binary) << all;
  std::string out;
  if (FILE* pipe = ::popen(("iconv -f CP437 -t UTF-8 " + in).c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
    // A failed iconv stops the test here, so its partial output is not taken for the expected
    // text.
    ASSERT_EQ(::pclose(pipe), 0);
  }
  fs::remove(in);
  ReadableText text;
  EXPECT_EQ(text.convert(all) + text.finish(), out);
  // The CR after "a" cannot be given out until the next piece shows the LF, and then it is
  // dropped. The one after "b" is followed by "c" and is kept. The last has no successor, so
  // finish has to deliver it.
  std::string pieces = text.convert("a\r");
  pieces += text.convert("\nb\r");
  pieces += text.convert("c\r");
  pieces += text.finish();
  EXPECT_EQ(pieces, "a\nb\rc\r");
}

TEST_F(BackupRestoreTest, AnUnknownCommandIsNamedAndAShopNamedLikeACommandStaysReachable) {
  fs::create_directory("shop");
  // The directory "shop" exists, yet its name followed by another word is still reported as an
  // unknown command, as is an unknown word before it.
  for (const char* line : {"frobnicate shop", "frobnicate", "shop extra"}) {
    ProgramRun unknown = kassavander(line);
    // Without a space find returns npos, and substr then takes the whole line.
    std::string word = std::string(line).substr(0, std::string(line).find(' '));
    EXPECT_EQ(unknown.status, 2) << line;
    EXPECT_EQ(unknown.err, "kassavander: '" + word + "' is not a command; see kassavander --help\n")
        << line;
    EXPECT_EQ(unknown.out, "") << line;
  }
  fs::create_directory("backup");
  // Written as a path, the name means the directory and not the command, so the complaint is about
  // the second argument.
  ProgramRun asDirectory = kassavander("./backup/ extra");
  EXPECT_EQ(asDirectory.status, 2);
  EXPECT_NE(asDirectory.err.find("one shop directory at most"), std::string::npos)
      << asDirectory.err;
  // The command itself, beside a directory of its name.
  EXPECT_EQ(kassavander("backup").status, 0);
}

}  // namespace
}  // namespace kv
