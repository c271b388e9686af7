#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "accessories/backup_files.h"
#include "accessories/desk_tools.h"
#include "screen/console.h"
#include "files/data_file.h"
#include "numbers/errors.h"
#include "files/safe_file.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "shop/installation.h"
#include "shop/shop_config.h"
#include "widgets/text_viewer.h"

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

bool endsWithDat(const std::string& name) {
  return name.size() >= 4 && sameIgnoringAsciiCase(std::string_view(name).substr(name.size() - 4), ".dat");
}

// True when `name` is one of the shop's data files that every backup holds.
bool isShopDataFile(const std::string& name) {
  for (const char* data : kShopDataFiles)
    if (sameIgnoringAsciiCase(name, data))
      return true;
  return false;
}

// The files of the shop directory a backup copies, sorted without regard to
// case: every *.dat entry that is a regular file (through its link), and the
// shop's data files whatever stands in their place (a missing one, a link
// that leads nowhere or a pipe is named as not copied); for a dated backup
// also posdata.cfg, printers.cfg and the device commands that are files.
std::vector<std::string> backupFileNames(bool dated) {
  std::vector<std::string> names;
  for (const std::string& name : folderEntries(".")) {
    struct stat st, entry;
    if (isShopDataFile(name)) {
      names.push_back(name);
    } else if (endsWithDat(name)) {
      if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        names.push_back(name);
    } else if (dated && isBackedUpShopFile(name)) {
      // The device commands that are files; a link to a device is not one.
      bool device = !sameIgnoringAsciiCase(name, "posdata.cfg") &&
                    !sameIgnoringAsciiCase(name, "printers.cfg");
      if ((device ? ::lstat(name.c_str(), &entry) : ::stat(name.c_str(), &entry)) == 0 &&
          S_ISREG(entry.st_mode))
        names.push_back(name);
    }
  }
  // Two spellings of one data file: the one the program uses counts.
  for (const char* data : kShopDataFiles) {
    std::string used = shopFileName(data);
    std::erase_if(names, [&](const std::string& name) {
      return sameIgnoringAsciiCase(name, data) && name != used;
    });
    if (std::find(names.begin(), names.end(), used) == names.end())
      names.push_back(used);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    int order = compareIgnoringAsciiCase(a, b);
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
  for (const std::string& entry : folderEntries(folder)) {
    if (!sameIgnoringAsciiCase(entry, name))
      continue;
    found = entry;
    if (found == name)
      break;
  }
  return found;
}

// Copies the shop's files into `folder`, telling each as it goes; the modes
// of the files copied go to `modes`.
void copyShopFiles(const std::vector<std::string>& names,
                   const std::string& folder,
                   const BackupProgress& progress,
                   BackupResult& result,
                   std::map<std::string, mode_t>& modes) {
  for (const std::string& name : names) {
    std::string shown = asciiUpperCased(name);
    if (progress.copying)
      progress.copying(shown);
    mode_t mode = 0;
    // An entry of another user's (or a link of theirs on its way) is not copied.
    std::string reason = ShopEntry(name).refusal();
    if (!reason.empty())
      logShopRefusal(reason);
    else if (const char* failed =
                 copyFileTo(name, folder + "/" + entryInFolder(folder, name), -1, mode))
      reason = failed;
    if (!reason.empty()) {
      if (progress.notCopied)
        progress.notCopied(shown, reason);
      result.notCopied.push_back(shown + "  " + reason);
    } else {
      modes[name] = mode;
      ++result.copied;
    }
  }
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
  std::map<std::string, mode_t> modes;
  copyShopFiles(backupFileNames(false), folder, progress, result, modes);
  flushFolder(folder);
  return result;
}

BackupResult copyShopFilesToDatedFolder(int keep, const BackupProgress& progress) {
  BackupResult result;
  std::string drive;
  result.driveReady = driveFolder(drive, result.refusal);
  if (!result.driveReady)
    return result;
  DateTime today = platform().now();
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", today.year, today.month, today.day);
  std::string name = newDatedFolderName(drive, date);
  while (::mkdir((drive + "/" + name).c_str(), 0777) != 0) {
    if (errno != EEXIST) {
      result.notCopied.push_back("A:/" + name + "  " + copyFailureReason(errno));
      return result;
    }
    name = newDatedFolderName(drive, date);  // made meanwhile by another backup
  }
  result.datedFolder = "A:/" + name;
  std::string folder = drive + "/" + name;
  std::map<std::string, mode_t> modes;
  copyShopFiles(backupFileNames(true), folder, progress, result, modes);
  if (result.notCopied.empty()) {
    if (const char* reason = writeFileTo(folder + "/" + kModeListName, modeListText(modes), 0644))
      result.notCopied.push_back(std::string(kModeListName) + "  " + reason);
  }
  if (result.notCopied.empty() && (!flushFolder(folder) || !flushFolder(drive)))
    result.notCopied.push_back(result.datedFolder + "  Disk error");
  if (!result.notCopied.empty()) {
    // Not a whole backup: it is not kept beside the whole ones.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    result.incompleteRemoved = true;
    return result;
  }
  for (const std::string& old : datedFoldersBeyond(drive, name, keep)) {
    std::error_code error;
    std::filesystem::remove_all(drive + "/" + old, error);
    if (error)
      result.notRemoved.push_back("A:/" + old + "  " + error.message());
    else
      result.removed.push_back("A:/" + old);
  }
  flushFolder(drive);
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
  // An account without a shell gets the bell; the menu stays as it is.
  if (!platform().commandInterpreterAvailable()) {
    soundBell();
    return;
  }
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
  static constexpr MessageLine kLines[] = {
      {13, 25, "Place Blank Disk In"},
      {14, 24, "Drive A: And Press Any"},
      {15, 25, "Key To Begin Backup"},
  };
  if (showMessageWindow({"    Backup POS Data Files ", 10, 19, 31, 6, 15, 6, 15, 6, kLines}) ==
      kEscapeKey)
    return;
  drawWindow(" Copying Data Files To A:", 2, 1, 28, 9, 15, 4);
  moveCursor(5, 3);
  setColor(15, 4);
  BackupResult result = copyDataFiles();
  if (!result.driveReady || !result.notCopied.empty()) {
    showBackupFailure(result);
  } else {
    static constexpr MessageLine kLines[] = {{6, 13, "Press Any Key To Continue.."}};
    drawMessageWindow({" POS Data Backup Successfull", 3, 11, 31, 4, 1, 7, 1, 7, kLines});
  }
  waitKey();
}

}  // namespace kv
