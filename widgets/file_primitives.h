// The file primitives of the viewer and the reports: files reached through
// numbered handles, read line by line, with a program-wide file error code
// instead of stopping the program. None of them ever throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// ---- the file error code ----------------------------------------------

// The code left by the last file primitive (0: it succeeded).
int lastFileError();
// Stores a code (the viewer sets 14 itself when a line grows too long).
void setFileError(int code);
// True when the code is not 0.
bool fileErrorPending();

// Codes the viewer relies on.
inline constexpr int kLineLongerThanBuffer = 83;
inline constexpr int kNothingLeftToRead = 62;
inline constexpr int kOutOfStringStorage = 14;

// ---- handles ----------------------------------------------------------

// Handles 0 to 4 are the standard devices; files get handles from 5 on.
inline constexpr int kFirstFileHandle = 5;
// At most this many files are open at once (handles 5 to 19).
inline constexpr int kMaxOpenFiles = 15;
// Longest file name the primitives accept.
inline constexpr int kMaxFileNameLength = 78;

// Opens an existing file of the shop directory (any case) for reading and
// writing; `handle` receives its handle, or -1 when it fails.
void openFileHandle(const std::string& fileName, int& handle);
// Opens an existing file outside the shop directory (an installed file) by
// its path, for reading only; `handle` receives its handle, or -1.
void openReadOnlyFileHandle(const std::string& path, int& handle);
// Closes a handle; handles 0 to 4 are refused with code 52.
void closeFileHandle(int handle);
// True when no byte is left at the handle's position (or reading fails);
// the position does not move.
bool atEndOfFile(int handle);
// Reads one line, or a piece of it as long as `buffer`, from the handle's
// position: code 83 when the piece filled the buffer and the line goes on,
// 62 when nothing was left. The line's carriage return and the byte after
// it are skipped; a final end-of-file mark (26) is dropped.
std::string readLinePiece(int handle, const std::string& buffer);
// The same piece, `pieceSize` bytes at most, appended to `line`: a line is
// joined from its pieces without a string made for each.
void appendLinePiece(int handle, std::size_t pieceSize, std::string& line);
// The same piece as it stands in the file's read-ahead block, without a
// copy; it holds until the next primitive on that handle.
std::string_view viewLinePiece(int handle, std::size_t pieceSize);
// Moves the handle's position to `offset` bytes from the start of the file.
void seekFile(int handle, std::int64_t offset);

// Deletes a file of the shop directory (any case).
void deleteFile(const std::string& fileName);

// ---- error mapping ----------------------------------------------------

// The file error code for an error number of the file system's table.
int fileErrorCodeForNumber(int number);
// The file error code for a device error number.
int fileErrorCodeForDeviceError(int deviceError);
// The file error code for a failing system call's errno; `writing` tells a
// change to the disk (delete) from a read or an open.
int fileErrorCodeForErrno(int errnoValue, bool writing = false);

// Closes every open handle and clears the code, for a fresh program.
void resetFilePrimitives();

}  // namespace kv
