#include "app/restore.h"

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "accessories/backup_files.h"
#include "files/data_file.h"
#include "numbers/errors.h"
#include "files/safe_file.h"
#include "platform/cp437.h"
#include "records/sales_file.h"
#include "records/journal.h"
#include "shop/shop_files.h"
#include "shop/shop_lock.h"

namespace kv {

namespace {

// What a file replaced by the restore is kept as: NAME + this.
constexpr const char* kKeptSuffix = ".before-restore";

// The files restored together or not at all: what one holds the others
// must agree with.
constexpr const char* kFileSet[] = {kJournalFileName, kSalesFileName, kInvoiceFileName};
// The files a backup must hold to be restored.
constexpr const char* kNeededFiles[] = {kCustomerFileName, kSalesFileName, kInvoiceFileName};

// A line on standard error, from code page 437 text.
void complain(const std::string& text) {
  std::fprintf(stderr, "kassavander restore: %s\n", cp437ToUtf8(text).c_str());
}

// A line on standard output.
void tell(const std::string& text) {
  std::fprintf(stdout, "%s\n", cp437ToUtf8(text).c_str());
}

bool sameName(const std::string& a, const char* b) {
  return sameIgnoringAsciiCase(a, b);
}

bool isDeviceEntry(const std::string& name) {
  return name.size() > 3 &&
         (sameIgnoringAsciiCase(std::string_view(name).substr(0, 3), "lpt") ||
          sameIgnoringAsciiCase(std::string_view(name).substr(0, 3), "com"));
}

// One file of the restore: its name in the backup, where it goes, with which
// mode, and (for the invoice-number file whose number is raised) the bytes
// written in place of the backup's.
struct RestoredFile {
  std::string name;
  std::string source;
  std::string target;
  mode_t mode = 0644;
  bool replacesContents = false;
  std::string contents;
  std::string temporary;
};

// What the restore does: the files it puts in place, and the shop's files of
// the set that the backup lacks, which are moved aside.
struct RestorePlan {
  std::vector<RestoredFile> files;
  std::vector<std::string> setAside;
  std::vector<std::string> leftAlone;  // device entries that are not plain files
};

// The names of the backup's files: those its mode list names (with their
// modes), else the shop's files that stand in it; false when said why not.
bool backupNames(const std::string& folder,
                 std::vector<std::string>& names,
                 std::map<std::string, mode_t>& modes,
                 bool& listed) {
  std::string list = folder + "/" + kModeListName;
  struct stat st;
  listed = ::lstat(list.c_str(), &st) == 0;
  if (listed) {
    std::string text;
    try {
      text = readWholeFile(list);
    } catch (const FatalError& error) {
      complain(list + ": " + error.error + "; nothing was restored");
      return false;
    }
    if (!readModeList(text, modes)) {
      complain(list + " does not read as a list of the shop's files; nothing was restored");
      return false;
    }
    for (const auto& entry : modes)
      names.push_back(entry.first);
  } else {
    for (const std::string& name : folderEntries(folder))
      if (isBackedUpShopFile(name) && ::stat((folder + "/" + name).c_str(), &st) == 0 &&
          S_ISREG(st.st_mode))
        names.push_back(name);
  }
  std::set<std::string> seen;
  for (const std::string& name : names) {
    std::string key = name;
    for (char& c : key)
      c = asciiLower(c);
    if (!seen.insert(key).second) {
      complain("the backup holds two files named " + name +
               " in different case; nothing was "
               "restored");
      return false;
    }
  }
  return true;
}

// The entry of `folder` named `file` without regard to case, or empty.
std::string folderEntryNamed(const std::string& folder, const char* file) {
  std::string found;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir))
      if (sameName(entry->d_name, file)) {
        found = entry->d_name;
        break;
      }
    ::closedir(dir);
  }
  return found;
}

// The bytes of the file at `path` (none when it cannot be read).
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The backup's name for one of the shop's files, or empty.
std::string nameIn(const std::vector<std::string>& names, const char* file) {
  for (const std::string& name : names)
    if (sameName(name, file))
      return name;
  return {};
}

// Reads a backup's data file through; the reason it does not read, else empty.
std::string readingProblem(const std::string& path, const char* file, std::int16_t& invoice) {
  try {
    if (sameName(file, kCustomerFileName)) {
      DataReader reader(path);
      while (!reader.atEnd())
        for (int field = 0; field < 9; ++field)
          reader.readText();
    } else if (sameName(file, kSalesFileName)) {
      // A fragment after the last line end is set aside at the next start.
      DataReader reader(path, DataReader::kDefaultBlockBytes, ReadExtent::completeLines);
      SalesRecord record;
      while (!reader.atEnd())
        readSalesRecord(reader, record);
    } else {
      DataReader reader(path);
      invoice = reader.readInteger();
    }
  } catch (const FatalError& error) {
    return error.error;
  }
  return {};
}

// Checks the backup's files and fixes where each goes; false when said why not.
bool planRestore(const std::string& folder, RestorePlan& plan) {
  std::vector<std::string> names;
  std::map<std::string, mode_t> modes;
  bool listed = false;
  if (!backupNames(folder, names, modes, listed))
    return false;
  std::int16_t backupInvoice = 0;
  for (const char* needed : kNeededFiles) {
    std::string name = nameIn(names, needed);
    if (name.empty()) {
      complain("the backup in " + folder + " holds no " + needed + "; nothing was restored");
      return false;
    }
    std::string problem = readingProblem(folder + "/" + name, needed, backupInvoice);
    if (!problem.empty()) {
      complain("the backup's " + name + " does not read (" + problem + "); nothing was restored");
      return false;
    }
  }
  BackupJournalCheck backupJournal;
  if (!nameIn(names, kJournalFileName).empty()) {
    backupJournal = verifyJournalOf(folder);
    if (!backupJournal.ok) {
      complain("the backup's journal does not verify (" + backupJournal.problem +
               "); nothing was restored");
      return false;
    }
  }
  // The invoice number never goes below the last one the journals hold.
  int invoice = backupInvoice;
  BackupJournalCheck shopJournal = verifyJournalOf(".");
  for (const BackupJournalCheck& journal : {backupJournal, shopJournal})
    if (journal.lastInvoice && *journal.lastInvoice > invoice)
      invoice = *journal.lastInvoice;

  for (const std::string& name : names) {
    RestoredFile file;
    file.name = name;
    file.source = folder + "/" + name;
    std::string entry = shopFileName(name);
    struct stat link, target;
    bool present = ::lstat(entry.c_str(), &link) == 0;
    bool reaches = present && ::stat(entry.c_str(), &target) == 0;
    if (isDeviceEntry(name) && present && !S_ISREG(link.st_mode)) {
      plan.leftAlone.push_back(entry);  // the shop's printer or drawer as it is set up now
      continue;
    }
    if (present && S_ISLNK(link.st_mode) && !reaches) {
      complain(entry +
               " is a link that leads nowhere (is its disk mounted?); nothing was "
               "restored");
      return false;
    }
    if (reaches && !S_ISREG(target.st_mode)) {
      complain(entry + " is not a regular file; nothing was restored");
      return false;
    }
    // A data file that is a link keeps its link: its target is replaced.
    file.target = replacedFilePath(entry);
    if (listed)
      file.mode = modes[name];
    else if (reaches)
      file.mode = target.st_mode & 0777;
    else if (::stat(file.source.c_str(), &target) == 0)
      file.mode = target.st_mode & 0666;
    if (sameName(name, kInvoiceFileName) && invoice != backupInvoice) {
      DataReader reader(file.source);
      reader.readInteger();
      file.replacesContents = true;
      file.contents = writeFormLine({static_cast<double>(invoice)}) + reader.textAfterMark();
      tell(name + ": the last invoice number is set to " + std::to_string(invoice) +
           ", the journal's last (the backup's was " + std::to_string(backupInvoice) + ")");
    }
    plan.files.push_back(std::move(file));
  }
  for (const char* member : kFileSet) {
    if (!nameIn(names, member).empty())
      continue;
    std::string entry = shopFileName(member);
    struct stat st;
    if (::lstat(entry.c_str(), &st) == 0)
      plan.setAside.push_back(replacedFilePath(entry));
  }
  return true;
}

// Removes the temporary files made so far.
void removeTemporaries(RestorePlan& plan) {
  for (RestoredFile& file : plan.files)
    if (!file.temporary.empty()) {
      ::unlink(file.temporary.c_str());
      file.temporary.clear();
    }
}

// Keeps `path` as path.before-restore (a link to it where the file system
// has links, else the file moved there); false with errno set.
bool keepBeside(const std::string& path, bool moveIt) {
  std::string kept = path + kKeptSuffix;
  if (::unlink(kept.c_str()) != 0 && errno != ENOENT)
    return false;
  if (!moveIt && ::link(path.c_str(), kept.c_str()) == 0)
    return true;
  return ::rename(path.c_str(), kept.c_str()) == 0;
}

// The folder a path lies in.
std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Makes every new file beside its place, then puts each in place; 0 when
// every file was restored.
int carryOut(RestorePlan& plan, const std::string& folder) {
  for (RestoredFile& file : plan.files) {
    mode_t sourceMode;
    const char* reason =
        file.replacesContents
            ? writeToTemporary(file.target, file.contents, file.mode, file.temporary)
            : copyToTemporary(file.source, file.target, static_cast<int>(file.mode), file.temporary,
                              sourceMode);
    if (reason != nullptr) {
      removeTemporaries(plan);
      complain(file.name + ": " + reason + "; nothing was restored");
      return 1;
    }
  }
  std::set<std::string> folders = {"."};
  int restored = 0;
  for (RestoredFile& file : plan.files) {
    struct stat st;
    bool replaces = ::lstat(file.target.c_str(), &st) == 0;
    if ((replaces && !keepBeside(file.target, false)) ||
        ::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
      int error = errno;
      removeTemporaries(plan);
      complain(file.name + ": " + copyFailureReason(error) + "; " + std::to_string(restored) +
               " file(s) were restored before it, the rest not");
      return 1;
    }
    file.temporary.clear();
    folders.insert(folderOf(file.target));
    tell(file.target +
         (replaces ? "  (the old one kept as " + file.target + kKeptSuffix + ")" : std::string()));
    ++restored;
  }
  int status = 0;
  for (const std::string& path : plan.setAside) {
    if (keepBeside(path, true)) {
      tell(path + "  moved aside as " + path + kKeptSuffix + " (the backup has none)");
      folders.insert(folderOf(path));
    } else {
      complain(path + ": " + std::strerror(errno) + " - not moved aside");
      status = 1;
    }
  }
  for (const std::string& path : plan.leftAlone)
    tell(path + "  left as it is (not a plain file in the shop)");
  for (const std::string& path : folders)
    flushFolder(path);
  tell(std::to_string(restored) + " file(s) restored from " + folder);
  return status;
}

}  // namespace

BackupJournalCheck verifyJournalOf(const std::string& folder) {
  BackupJournalCheck result;
  std::string journalName = folderEntryNamed(folder, kJournalFileName);
  if (journalName.empty())
    return result;
  std::string journalText = bytesOf(folder + "/" + journalName);
  std::string salesName = folderEntryNamed(folder, kSalesFileName);
  std::string salesText = salesName.empty() ? std::string() : bytesOf(folder + "/" + salesName);
  JournalCheck check = checkJournalTexts(journalText, salesText);
  result.ok = check.holds;
  result.problem = check.problem;
  for (const JournalEntry& entry : readJournalText(journalText).entries)
    if (entry.kind == JournalEntry::Kind::sale)
      result.lastInvoice = entry.sale.invoiceNumber;
  return result;
}

int runRestoreCommand(const std::string& backupFolder, const std::string& shopDirectory) {
  char resolved[PATH_MAX];
  struct stat backup, shop;
  if (::realpath(backupFolder.c_str(), resolved) == nullptr || ::stat(resolved, &backup) != 0) {
    complain("cannot read the backup folder '" + backupFolder + "': " + std::strerror(errno));
    return 1;
  }
  if (!S_ISDIR(backup.st_mode)) {
    complain("'" + backupFolder + "' is not a folder");
    return 1;
  }
  if (!shopDirectory.empty() && ::chdir(shopDirectory.c_str()) != 0) {
    complain("cannot enter the shop directory '" + shopDirectory + "': " + std::strerror(errno));
    return 1;
  }
  if (::stat(".", &shop) == 0 && shop.st_dev == backup.st_dev && shop.st_ino == backup.st_ino) {
    complain("the backup folder is the shop directory itself");
    return 1;
  }
  ::signal(SIGPIPE, SIG_IGN);
  int status = 1;
  try {
    if (!takeShopLock()) {
      complain("Kassavander or tillconf runs in this shop; quit it first. Nothing was restored");
      return 1;
    }
    RestorePlan plan;
    if (planRestore(resolved, plan))
      status = carryOut(plan, resolved);
  } catch (const FatalError& error) {
    complain(error.what());
    status = 1;
  }
  releaseShopLock();
  std::fflush(stdout);
  return status;
}

}  // namespace kv
