// `kassavander restore FOLDER [SHOPDIR]`: a backup copied back into a shop
// in which no till runs.
#pragma once

#include <optional>
#include <string>

namespace kv {

// What the check of a folder's journal (journal.dat) found: whether it
// verifies (its seals and its agreement with the folder's salefile.dat; a
// folder without a journal verifies), why not, and the last invoice number
// it holds, when it holds one.
struct BackupJournalCheck {
  bool ok = true;
  std::string problem;
  std::optional<int> lastInvoice;
};

// Checks the journal of a folder: a backup's, or the shop directory's (".").
BackupJournalCheck verifyJournalOf(const std::string& folder);

// Restores the backup in `backupFolder` (as given on the command line) into
// the shop directory `shopDirectory` (empty: the current one), under the
// shop's lock: every file checked first, then each put in place by a safe
// replace with its mode, the file it replaces kept as NAME.before-restore.
// Returns the exit status: 0 restored, 1 refused or failed (said on
// standard error; nothing restored when a check fails).
int runRestoreCommand(const std::string& backupFolder, const std::string& shopDirectory);

}  // namespace kv
