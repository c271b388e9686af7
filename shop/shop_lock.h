// The shop directory's lock: one program at a time on a shop directory,
// Kassavander or tillconf. The lock is held on kassavander.lock, a file of
// the shop directory that the program makes mode 0600, so that nobody else
// can open it, let alone lock it (the directory itself anyone who can read
// it could lock). No save renames or replaces the file, and the lock goes
// with the process that holds it. The same file carries the printers' byte
// locks (byte N for printer N), which do not touch this whole-file lock.
#pragma once

namespace kv {

// The lock file's name in the shop directory (spelled exactly so).
inline constexpr const char* kShopLockFileName = "kassavander.lock";

// Opens the lock file, making it (mode 0600) when it is missing: a new
// descriptor, for reading and writing, closed on exec. An entry that is a
// link, not a plain file, another user's, or a file with other names too is
// refused: fatal, with a message that names it.
int openShopLockFile();

// Takes the lock (the current directory's lock file); false when another
// process holds it. Taking it again while held is harmless. A lock file that
// cannot be made, opened or locked is fatal.
bool takeShopLock();

// The lock file's descriptor while the lock is held, else -1.
int shopLockDescriptor();

// Gives the lock back (nothing when it is not held).
void releaseShopLock();

}  // namespace kv
