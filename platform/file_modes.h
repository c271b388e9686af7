// The modes of the files the program makes: what the shop's own files show.
#pragma once

#include <sys/types.h>

#include <string>

namespace kv {

// The mode of a file that the program (or tillconf) makes in the shop
// directory: the read and write bits of the configuration file, posdata.cfg
// (the owner's always among them), 0600 when there is none. A shop kept
// private keeps its new files private; one shared with a group on purpose
// (posdata.cfg 0660) shares them too.
mode_t shopFileMode();

// Gives a file just made mode 0600 the shop's file mode, before anything is
// in it (it stays 0600 when that cannot be done: narrower, never wider).
void giveShopFileMode(int fd);

// Opens `path` with `flags`. When O_CREAT is among them and no entry of that
// name is there, the file is made anew (O_EXCL) with mode 0600, then given
// `mode` before anything is in it, so that it is at no moment readable by
// more than it ends up; an existing file is opened as it is, and a link that
// leads to no file yet makes the file where it leads, mode 0600. -1 with
// errno set on failure.
int openCreatingWithMode(const std::string& path, int flags, mode_t mode);

}  // namespace kv
