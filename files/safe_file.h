// Saving the shop's files safely: whole replacements, appended records, temporary files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// How replaceFile treats the entry it replaces.
struct ReplaceOptions {
  // The new file's mode; without it the old one's (a file made anew the
  // shop's file mode).
  std::optional<mode_t> mode;
  // Whether a link keeps its link (its target is replaced) or is itself
  // replaced by the new file, whatever it points at.
  bool followLink = true;
};
// Replaces a file safely: temporary file in the same directory (a name the
// start-up's clean-up knows), flushed, renamed over the old one, and the
// directory flushed. A file that is a link keeps its link: the new
// contents are written beside the link's target and renamed over it. The
// new file has its mode from the moment it is made. Failures are fatal and
// leave the old file.
void replaceFile(const std::string& name, std::string_view contents,
                 const ReplaceOptions& options = {});
// A scratch file (the work file of a report on the screen) made anew piece
// by piece: the pieces go to a temporary file beside it as they come, and
// commit() renames that over the old entry, so a reader never sees half of
// it. An entry of that name that is a link is replaced, never followed, and
// the new file has the shop's file mode from the start. Nothing is flushed
// to disk: the file is deleted after use, and a crash leaves only a
// temporary file that the start-up removes. Failures are fatal and leave the
// old entry; a replacement never committed is removed.
class ScratchFileReplacement {
 public:
  explicit ScratchFileReplacement(std::string name);
  ~ScratchFileReplacement();
  ScratchFileReplacement(const ScratchFileReplacement&) = delete;
  ScratchFileReplacement& operator=(const ScratchFileReplacement&) = delete;
  // Writes the next piece of the new contents.
  void write(std::string_view bytes);
  // Puts the new contents in the old file's place.
  void commit();

 private:
  void open();
  [[noreturn]] void failWith(int error);
  std::string name_;
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
};
// The file that a save of `name` replaces: the shop directory's entry, or
// the target of the link it is (followed to its end).
std::string replacedFilePath(const std::string& name);
// Appends bytes with one write and flushes them; creates the file if
// missing. An end-of-file mark that ends the file (only line ends after
// it) is cut off first, so that the bytes are read after the old ones. A
// write that fails (a full disk, a file-size limit) is taken back off. A
// few files appended to are kept open for the next append, which uses the
// descriptor while the entry is still the file opened (see safe_file.cpp).
void appendToFile(const std::string& name, std::string_view contents);
// Whether an append waits for its bytes to be on the disk (a sync), or only
// starts them on their way there (a short record whose loss at a power cut
// loses nothing else: the file's next synced append, or the system's
// write-back a moment later, puts it on the disk).
enum class AppendFlush { synced, started };
// The same with the bytes made from the file's last bytes as it stands (up
// to `tailBytes` of it, empty for a new file), read through the one opening
// of the file: `contents` gives nothing to append nothing (false is then
// returned, the file as it was).
bool appendToFile(const std::string& name,
                  std::size_t tailBytes,
                  const std::function<std::optional<std::string>(std::string_view tail)>& contents,
                  AppendFlush flush = AppendFlush::synced);
// Flushes the files kept open between appends to the disk (at the program's
// end: a short record only started on its way is on the disk then).
void flushHeldFiles();
// The byte offset at which appendToFile would put the first byte of its
// contents now (after an end-of-file mark cut off, or a line end added);
// 0 for a file that does not exist.
std::uint64_t appendPosition(const std::string& name);

// ---- temporary files ---------------------------------------------------

// Creates a new temporary file beside `path` (in its directory), named
// ".NAME.tmp-PID-RANDOM" with a random part nobody can guess; an existing
// name, a link included, is never opened. It is made mode 0600 and given
// `mode` before anything is written, so it is never wider than it ends up.
// Returns the descriptor (write only) and sets `temporary`; -1 with errno
// set on failure.
int createTemporaryFile(const std::string& path, std::string& temporary, mode_t mode = 0600);
// True when `name` is a temporary file name of this program; sets `pid` to
// the process that made it.
bool isTemporaryFileName(const std::string& name, pid_t& pid);
// Removes the temporary files in `folder` that a program killed while
// writing left behind: regular files of this user, named as this program
// names them, whose process no longer runs.
void removeStaleTemporaryFiles(const std::string& folder);

}  // namespace kv
