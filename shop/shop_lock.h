// The shop directory's lock: one program at a time on a shop directory,
// Kassavander or tillconf. The lock is held on the directory itself, which
// no save renames or replaces, and it goes with the process that holds it.
#pragma once

namespace kv {

// Takes the lock on the shop directory (the current directory); false when
// another process holds it. Taking it again while held is harmless. A
// directory that cannot be opened or locked is fatal.
bool takeShopLock();

// Gives the lock back (nothing when it is not held).
void releaseShopLock();

}  // namespace kv
