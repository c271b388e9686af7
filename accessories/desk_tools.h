// The main menu's help, command prompt and backup of the data files.
#pragma once

namespace kv {

// The help text in the viewer over a light-shade background, until Esc.
void showHelp();
// The user's command interpreter under a banner row, until it ends.
void runDosPrompt();
// Copies every .dat file of the shop directory to the disk in drive A:
// (the shop directory's "A:" entry), after a key that is not Esc.
void backupDataFiles();

}  // namespace kv
