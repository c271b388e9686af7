// The journal's commands without the screen: `kassavander reprint NUMBER`,
// `kassavander verify` and `kassavander report Z`. Each runs while the till
// may run in the same shop: the journal is read up to its last complete entry.
#pragma once

#include <string>
#include <vector>

#include "app/batch_commands.h"

namespace kv {

class BatchPlatform;

// Whether the arguments name one of the journal's commands (`report` with
// the report Z among them).
bool namesJournalCommand(const std::vector<std::string>& arguments);

// Reads the arguments of a journal command.
BatchCommandLine parseJournalCommand(const std::vector<std::string>& arguments);

// The text `kassavander COMMAND --help` prints for a journal command.
std::string journalUsageText(BatchCommand::Kind kind);

// Runs a journal command in the shop directory; returns the exit status.
int runJournalCommand(const BatchCommand& command, BatchPlatform& machine);

// The day's close (report Z) of the sale date `date` (mm-dd-yyyy) from the
// journal: its bytes as printed, `width` columns wide (a receipt's bytes
// framed for the receipt printer when `receipt`).
std::string dayCloseReport(const std::string& date, int width, bool receipt);

}  // namespace kv
