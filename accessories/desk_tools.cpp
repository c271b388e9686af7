#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "accessories/desk_tools.h"
#include "console/safe_file.h"
#include "widgets/text_viewer.h"
#include "console/console.h"
#include "console/data_file.h"
#include "console/errors.h"
#include "console/screen.h"
#include "console/window.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "shop/installation.h"
#include "shop/shop_config.h"

namespace kv {

namespace {

// The copy window's text area: file lines on rows 5-9, the count on row 10
// (the rows the success window leaves in sight), 24 columns from column 3.
constexpr int kFirstListRow = 5;
constexpr int kListRows = 5;
constexpr int kCountRow = 10;
constexpr int kListColumn = 3;
constexpr int kListWidth = 24;
// The shop directory's entry that stands for drive A:.
constexpr const char* kDriveEntry = "A:";

struct CopyFailure {
  int errnoValue;
  const char* reason;
};

// Why a copy into A: failed, in a word a user knows.
constexpr CopyFailure kCopyFailures[] = {
    {ENOSPC, "Disk full"}, {EDQUOT, "Disk full"}, {EFBIG, "Disk full"},
    {EROFS, "Read-only"},  {EACCES, "No access"}, {EPERM, "No access"},
};

const char* failureReason(int errnoValue) {
  for (const CopyFailure& failure : kCopyFailures)
    if (failure.errnoValue == errnoValue)
      return failure.reason;
  return "Disk error";
}


bool endsWithDat(const std::string& name) {
  return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".dat") == 0;
}

// The regular files of the shop directory named *.dat in any case, sorted.
std::vector<std::string> dataFileNames() {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  if (dir == nullptr)
    return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    struct stat st;
    if (endsWithDat(name) && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    int order = strcasecmp(a.c_str(), b.c_str());
    return order != 0 ? order < 0 : a < b;
  });
  return names;
}

// The shop directory's drive A: entry when a disk stands there: a folder,
// or a link to a folder on another file system than the shop directory's
// (a link to a folder of the shop's own file system is a mount point with
// no disk mounted on it). An entry that is another user's is not used:
// `refusal` says so.
bool driveFolder(std::string& folder, std::string& refusal) {
  ShopEntry entry(kDriveEntry);
  if (!entry.refusal().empty()) {
    refusal = entry.refusal();
    logShopRefusal(refusal);
    return false;
  }
  folder = entry.name();
  struct stat shop;
  if (!entry.found() || !S_ISDIR(entry.status().st_mode))
    return false;
  if (!entry.isLink())
    return true;
  return ::stat(".", &shop) == 0 && entry.status().st_dev != shop.st_dev;
}

// The entry of `folder` matching `name` without regard to case, else `name`.
std::string entryInFolder(const std::string& folder, const std::string& name) {
  std::string found = name;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr)
    return found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) != 0)
      continue;
    found = entry->d_name;
    if (found == name)
      break;
  }
  closedir(dir);
  return found;
}

// The bytes copied at once.
constexpr std::size_t kCopyPieceBytes = 1 << 20;

// Copies what is left of `from` to `to`, `length` bytes at most, in pieces,
// through the kernel where it can (copy_file_range), else through one
// buffer; false with errno set.
bool copyContents(int from, int to, std::size_t length) {
  bool kernelCopy = true;
  std::vector<char> buffer;
  while (length > 0) {
    std::size_t piece = std::min(kCopyPieceBytes, length);
    if (kernelCopy) {
      ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, piece, 0);
      if (n > 0) {
        length -= static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0)
        return true;
      if (errno == EINTR)
        continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
          errno != EPERM)
        return false;
      kernelCopy = false;  // the file systems cannot: the plain way
      buffer.resize(kCopyPieceBytes);
    }
    ssize_t n = ::read(from, buffer.data(), piece);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    length -= static_cast<std::size_t>(n);
    for (std::size_t done = 0; done < static_cast<std::size_t>(n);) {
      ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n) - done);
      if (w < 0 && errno == EINTR)
        continue;
      if (w <= 0) {
        if (w == 0)
          errno = ENOSPC;
        return false;
      }
      done += static_cast<std::size_t>(w);
    }
  }
  return true;
}

// Copies one file byte for byte into `folder` through a temporary file that
// is renamed into place (only its complete lines when asked); the reason
// when it failed (a file that is another user's: why it is not used), else "".
std::string copyIntoFolder(const std::string& name, const std::string& folder, bool completeLines) {
  int from;
  try {
    from = openDataFile(name, O_RDONLY);
  } catch (const RefusedEntry& refused) {
    return refused.error;
  } catch (const FatalError&) {
    return "Read error";
  }
  std::size_t length = completeLines ? lengthToLastLineEnd(from) : static_cast<std::size_t>(-1);
  std::string target = folder + "/" + entryInFolder(folder, name);
  std::string temporary;
  int to = createTemporaryFile(target, temporary);
  if (to < 0) {
    int error = errno;
    ::close(from);
    return failureReason(error);
  }
  bool copied = copyContents(from, to, length);
  int error = errno;
  ::close(from);
  if (copied && ::fsync(to) != 0) {
    copied = false;
    error = errno;
  }
  if (::close(to) != 0 && copied) {
    copied = false;
    error = errno;
  }
  if (copied && ::rename(temporary.c_str(), target.c_str()) != 0) {
    copied = false;
    error = errno;
  }
  if (copied)
    return {};
  ::unlink(temporary.c_str());
  return failureReason(error);
}

// A line of the copy window, cut or padded to its 24 columns.
std::string listLine(std::string text) {
  text.resize(kListWidth, ' ');
  return text;
}

// Adds a line to the copy window's list, which scrolls once its rows are full.
void listCopyLine(std::vector<std::string>& lines, const std::string& text) {
  lines.push_back(text);
  std::size_t first = lines.size() > kListRows ? lines.size() - kListRows : 0;
  for (int i = 0; i < kListRows; ++i) {
    std::size_t index = first + static_cast<std::size_t>(i);
    putTextAt(kFirstListRow + i, kListColumn, listLine(index < lines.size() ? lines[index] : ""),
              false);
  }
  serviceWait();
}

// Copies the data files to drive A:, listing them in the copy window.
BackupResult copyDataFiles() {
  std::vector<std::string> lines;
  BackupProgress progress;
  progress.copying = [&](const std::string& name) { listCopyLine(lines, name); };
  progress.notCopied = [&](const std::string&, const std::string& reason) {
    listCopyLine(lines, reason + " - not copied");
  };
  BackupResult result = copyDataFilesToDriveA(progress);
  if (!result.driveReady)
    listCopyLine(lines, result.refusal.empty() ? "Drive A: not ready" : "Drive A: not used");
  putTextAt(kCountRow, kListColumn,
            listLine("   " + std::to_string(result.copied) + " file(s) copied"), false);
  return result;
}

// The rows of the failure window's list at most (more are summed up), and
// the columns of its lines.
constexpr std::size_t kFailureRows = 10;
constexpr std::size_t kFailureWidth = 40;

// The window that follows a backup that did not copy every file: what was
// copied and what was not, right of the copy window.
void showBackupFailure(const BackupResult& result) {
  std::vector<std::string> lines;
  if (!result.driveReady) {
    lines = {result.refusal.empty() ? "Drive A: not ready" : result.refusal, "No file was copied."};
  } else {
    int total = result.copied + static_cast<int>(result.notCopied.size());
    lines.push_back(std::to_string(result.copied) + " of " + std::to_string(total) +
                    " file(s) copied. Not copied:");
    for (std::size_t k = 0; k < result.notCopied.size(); ++k) {
      if (k + 1 == kFailureRows && result.notCopied.size() > kFailureRows) {
        lines.push_back("  and " + std::to_string(result.notCopied.size() - k) + " more");
        break;
      }
      lines.push_back("  " + result.notCopied[k]);
    }
  }
  lines.push_back("");
  lines.push_back("Press Any Key To Continue..");
  drawWindow(" POS Data Backup Failed", 3, 32, 44, static_cast<int>(lines.size()) + 3, 15, 4);
  setColor(15, 4);
  for (std::size_t k = 0; k < lines.size(); ++k)
    putTextAt(6 + static_cast<int>(k), 34, lines[k].substr(0, kFailureWidth), false);
}

// The columns of the no-help box's lines.
constexpr std::size_t kNoHelpWidth = 60;

// The box shown when there is no help text anywhere: where it was looked
// for (the installed path over as many lines as it needs); returns after a key.
void showNoHelpText() {
  std::vector<std::string> lines = {"There is no help text. It was looked for as",
                                    "  manual.doc in the shop directory"};
  if (!installedHelpPath.empty()) {
    lines.push_back("  and as");
    for (std::size_t k = 0; k < installedHelpPath.size(); k += kNoHelpWidth - 4)
      lines.push_back("    " + installedHelpPath.substr(k, kNoHelpWidth - 4));
  }
  lines.push_back("");
  lines.push_back("Press Any Key To Continue..");
  if (lines.size() > 17)
    lines.erase(lines.begin() + 13, lines.end() - 2);  // a path too long for the screen is cut
  int height = static_cast<int>(lines.size()) + 3;
  drawWindow(" No Help Text", 5, 8, static_cast<int>(kNoHelpWidth) + 4, height, 15, 4);
  setColor(15, 4);
  for (std::size_t k = 0; k < lines.size(); ++k)
    putTextAt(8 + static_cast<int>(k), 11, lines[k], false);
  waitKey();
}

}  // namespace

BackupResult copyDataFilesToDriveA(const BackupProgress& progress) {
  BackupResult result;
  std::string folder;
  result.driveReady = driveFolder(folder, result.refusal);
  if (!result.driveReady)
    return result;
  // What a backup killed midway left in A: goes first.
  removeStaleTemporaryFiles(folder);
  for (const std::string& name : dataFileNames()) {
    std::string shown = asciiUpperCased(name);
    if (progress.copying)
      progress.copying(shown);
    bool completeLines =
        progress.salesFileCompleteLines && strcasecmp(name.c_str(), kSalesFileName) == 0;
    if (std::string reason = copyIntoFolder(name, folder, completeLines); !reason.empty()) {
      if (progress.notCopied)
        progress.notCopied(shown, reason);
      result.notCopied.push_back(shown + "  " + reason);
    } else {
      ++result.copied;
    }
  }
  return result;
}

void showHelp() {
  clearScreen();
  paintShade(1, 3);
  int attribute = makeAttribute(14, 1);
  moveCursor(3, 3);
  // The shop's help text is shown only when it is the user's.
  if (ShopEntry help(kHelpFileName); !help.refusal().empty()) {
    logShopRefusal(help.refusal());
    showMessageBox("  Help Text Not Shown", {help.refusal()});
    return;
  }
  bool shopHelp = fileExists(kHelpFileName);
  struct stat installed;
  bool installedHelp = !installedHelpPath.empty() &&
                       ::stat(installedHelpPath.c_str(), &installed) == 0 &&
                       S_ISREG(installed.st_mode);
  if (!shopHelp && !installedHelp)
    showNoHelpText();
  else if (shopHelp)
    viewTextFile(kHelpFileName, 74, 19, attribute);
  else
    viewInstalledTextFile(kHelpFileName, installedHelpPath, 74, 19, attribute);
}

void runDosPrompt() {
  clearScreen();
  setColor(1, 15);
  moveCursor(1, 1);
  putText(std::string(80, '\xB0'));
  putTextAt(1, 20, " Type EXIT at prompt to return to program.");
  setColor(0, 0);
  serviceWait();  // the banner is on the terminal when the interpreter takes it
  platform().runCommandInterpreter();
}

void backupDataFiles() {
  drawWindow("    Backup POS Data Files ", 10, 19, 31, 6, 15, 6);
  setColor(15, 6);
  putTextAt(13, 25, "Place Blank Disk In");
  putTextAt(14, 24, "Drive A: And Press Any");
  putTextAt(15, 25, "Key To Begin Backup");
  if (waitKey() == "\x1b")
    return;
  drawWindow(" Copying Data Files To A:", 2, 1, 28, 9, 15, 4);
  moveCursor(5, 3);
  setColor(15, 4);
  BackupResult result = copyDataFiles();
  if (!result.driveReady || !result.notCopied.empty()) {
    showBackupFailure(result);
  } else {
    drawWindow(" POS Data Backup Successfull", 3, 11, 31, 4, 1, 7);
    setColor(1, 7);
    putTextAt(6, 13, "Press Any Key To Continue..");
  }
  waitKey();
}

}  // namespace kv
