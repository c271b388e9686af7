// Copying the shop's files for a backup and back for a restore: every byte
// as it stands, holes as holes, the mode kept where the file system can,
// each copy flushed and its size checked before it counts.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shop/shop_files.h"

namespace kv {

// The data files every shop has: a backup without one of them is not whole.
inline constexpr const char* kShopDataFiles[] = {kCustomerFileName, kSalesFileName,
                                                 kInvoiceFileName, kMessageFileName};

// The list of the files' modes in a dated backup folder ("0644 custfile.dat"
// a line), for a disk that keeps none (FAT).
inline constexpr const char* kModeListName = "file-modes.txt";

// Whether a file may be copied: it is the user's (or root's). The one owner
// check of the backup and the restore.
bool ownedByUser(const struct stat& file);

// Copies the regular file `source` into a new temporary file beside
// `target` (same folder), with `mode` where the file system keeps modes,
// flushed to disk and its size checked. Returns the reason it failed in a
// word a user knows ("Not found", "Link leads nowhere", "Not a regular
// file", "Another user's", "Disk full", ...) and removes what it made, or
// nullptr, setting `temporary` (renamed into place by the caller) and
// `sourceMode` (the source's permission bits). `mode` < 0: the source's.
const char* copyToTemporary(const std::string& source,
                            const std::string& target,
                            int mode,
                            std::string& temporary,
                            mode_t& sourceMode);

// Writes `contents` into a new temporary file beside `target`, with `mode`
// where the file system keeps modes, flushed and its size checked; the
// reason when it failed (nothing left), else nullptr, `temporary` set.
const char* writeToTemporary(const std::string& target,
                             std::string_view contents,
                             mode_t mode,
                             std::string& temporary);

// Copies `source` to `target` through a temporary file renamed into place;
// the reason when it failed, else nullptr (see copyToTemporary).
const char* copyFileTo(const std::string& source,
                       const std::string& target,
                       int mode,
                       mode_t& sourceMode);

// Writes `contents` to `target` through a temporary file renamed into place;
// the reason when it failed, else nullptr (see writeToTemporary).
const char* writeFileTo(const std::string& target, std::string_view contents, mode_t mode);

// Why a file operation failed, in a word a user knows ("Disk full").
const char* copyFailureReason(int errnoValue);

// Flushes a folder's entries to disk; false when it cannot.
bool flushFolder(const std::string& folder);

// The names of a folder's entries, sorted without regard to case.
std::vector<std::string> folderEntries(const std::string& folder);

// True when `name` is one of the shop's files that a dated backup holds:
// a *.dat file, posdata.cfg, printers.cfg, or a device command lptN/comN
// (any case).
bool isBackedUpShopFile(const std::string& name);

// A mode list's text, and its reading: names and modes; false when a line
// does not read as "OOOO NAME" with NAME one of the shop's files.
std::string modeListText(const std::map<std::string, mode_t>& modes);
bool readModeList(const std::string& text, std::map<std::string, mode_t>& modes);

// ---- dated backups -------------------------------------------------------

// A folder name of a dated backup: "2027-01-03", or "2027-01-03-2" for the
// second of that day; the date and the number of the day (1 for none).
bool isDatedFolderName(const std::string& name, std::string& date, int& number);

// The name for a new dated backup in `drive` on `date` (yyyy-mm-dd): the
// date, else the date and the number after the day's last one.
std::string newDatedFolderName(const std::string& drive, const std::string& date);

// The dated backup folders of `drive` (folders, not links) other than
// `newest`, beyond the `keep` - 1 most recent: the ones to remove, oldest first.
std::vector<std::string> datedFoldersBeyond(const std::string& drive,
                                            const std::string& newest,
                                            int keep);

}  // namespace kv
