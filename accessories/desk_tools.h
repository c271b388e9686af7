// The main menu's help, command prompt and backup of the data files.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kv {

// The help text in the viewer over a light-shade background, until Esc.
void showHelp();
// The user's command interpreter under a banner row, until it ends.
void runDosPrompt();
// Copies every .dat file of the shop directory to the disk in drive A:
// (the shop directory's "A:" entry), after a key that is not Esc.
void backupDataFiles();

// What a backup did: whether drive A: was there, the files copied, and
// each file that was not with the reason ("SALEFILE.DAT  Disk full").
struct BackupResult {
  bool driveReady = false;
  std::string refusal;  // why the A: entry was not used (another user's), when so
  int copied = 0;
  std::vector<std::string> notCopied;
  // A dated backup: its folder ("A:/2027-01-03"), whether it was removed
  // again for a file not copied, and the older dated folders removed (or
  // not, with the reason).
  std::string datedFolder;
  bool incompleteRemoved = false;
  std::vector<std::string> removed;
  std::vector<std::string> notRemoved;
};

// What a backup tells as it goes: each file (upper-cased) as its copy
// starts, and the reason when it was not copied.
struct BackupProgress {
  std::function<void(const std::string& name)> copying;
  std::function<void(const std::string& name, const std::string& reason)> notCopied;
};

// Copies every .dat file of the shop directory (any case, sorted) into
// drive A: when a disk stands there, each byte for byte through a temporary
// file renamed into place; nothing when the drive is not ready. A data file
// of the shop that is missing or not a regular file, and another user's
// file, is not copied and is named.
BackupResult copyDataFilesToDriveA(const BackupProgress& progress);

// The same into a new folder of drive A: named by today's date
// ("2027-01-03", the second of the day "2027-01-03-2"), with posdata.cfg,
// printers.cfg, the device commands that are files and the list of their
// modes; once every file is copied and flushed, the dated folders beyond the
// `keep` newest are removed. A folder left incomplete is removed again.
BackupResult copyShopFilesToDatedFolder(int keep, const BackupProgress& progress);

}  // namespace kv
