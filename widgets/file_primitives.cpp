#include "widgets/file_primitives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <vector>

#include "files/data_file.h"
#include "numbers/errors.h"

namespace kv {

namespace {

// ---- error tables -----------------------------------------------------------

// File error code for each error number of the file system's table (0 to 32);
// numbers from 33 on give 127.
constexpr std::array<std::int16_t, 33> kCodeForNumber = {
    0,   127, 53,  76,  78, 75, 52, 127, 127, 127, 127,  // 0-10
    127, 127, 127, 127, 77, 75, 74, 53,  64,  58,  61,   // 11-21
    67,  62,  80,  81,  82, 83, 84, 73,  85,  86,  87,   // 22-32
};

// File error code for each device error (0 to 12); from 13 on 127.
constexpr std::array<std::int16_t, 13> kCodeForDeviceError = {
    70, 68, 71, 57, 57, 57, 57, 72, 57, 27, 25, 57, 57,
};

// Error numbers the primitives raise themselves.
constexpr int kInvalidFunction = 1;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kNoHandleLeft = 4;
constexpr int kInvalidHandle = 6;
constexpr int kBadFileName = 19;
constexpr int kSeekError = 25;
constexpr int kEndOfFileReached = 23;
constexpr int kLineGoesOn = 27;

// When a row of the errno tables applies.
enum class Access { any, reading, writing };

// A failing system call's errno that is a device error, by device error number.
struct DeviceErrorRow {
  int errnoValue;
  int deviceError;
  Access access;
};
constexpr DeviceErrorRow kDeviceErrors[] = {
    {EROFS, 0, Access::writing},    // write-protected disk
    {ENXIO, 1, Access::any},        // bad unit
    {ENODEV, 1, Access::any},       //
    {ENOMEDIUM, 2, Access::any},    // drive not ready
    {EMEDIUMTYPE, 7, Access::any},  // media not recognised
    {EIO, 10, Access::writing},     // write fault
    {EIO, 11, Access::reading},     // read fault
};

// A failing system call's errno, by error number of the file system's table.
struct ErrorNumberRow {
  int errnoValue;
  int number;
};
constexpr ErrorNumberRow kErrorNumbers[] = {
    {EINVAL, 1},  {ENOENT, 2},   {ENOTDIR, 3}, {ELOOP, 3},         {EMFILE, 4},
    {ENFILE, 4},  {EACCES, 5},   {EPERM, 5},   {EROFS, 5},         {EISDIR, 5},
    {EBADF, 6},   {ENOMEM, 8},   {EXDEV, 17},  {ENAMETOOLONG, 19}, {ESPIPE, kSeekError},
    {EAGAIN, 30}, {EDEADLK, 30}, {ENOLCK, 30}, {ETXTBSY, 31},      {EBUSY, 31},
};

// ---- state --------------------------------------------------------------------

// Bytes read ahead from a file at once.
constexpr std::size_t kReadAheadBytes = 8192;

// One open file: its descriptor, the position of the handle, and a block
// of the file read ahead from `aheadStart` on.
struct OpenFile {
  int fd = -1;
  std::int64_t position = 0;
  std::vector<char> ahead;
  std::int64_t aheadStart = 0;
  bool aheadReachesEnd = false;  // the file ended inside the block
};

std::array<OpenFile, kMaxOpenFiles> openFiles;
std::int16_t fileErrorCode = 0;

// Leaves the code for an error number of the file system's table.
void failWithNumber(int number) {
  setFileError(fileErrorCodeForNumber(number));
}

// Leaves the code for a failing system call.
void failWithErrno(int errnoValue, bool writing = false) {
  setFileError(fileErrorCodeForErrno(errnoValue, writing));
}

// The open file behind a handle, or nullptr.
OpenFile* openFileFor(int handle) {
  int slot = handle - kFirstFileHandle;
  if (slot < 0 || slot >= kMaxOpenFiles || openFiles[slot].fd < 0)
    return nullptr;
  return &openFiles[slot];
}

// A name the primitives accept: 1 to 78 characters, no NUL.
bool acceptableName(const std::string& name) {
  return !name.empty() && name.size() <= static_cast<std::size_t>(kMaxFileNameLength) &&
         name.find('\0') == std::string::npos;
}

// The name as it is spelled in the shop directory; false (the code left)
// when the entry is not to be used (another user's, or two of one name).
bool spelledInDirectory(const std::string& name, std::string& spelled) {
  try {
    spelled = shopFileName(name);
    return true;
  } catch (const RefusedEntry&) {
    failWithNumber(kAccessDenied);
    return false;
  }
}

// Leaves the code for a failing open or delete of `spelled`: a missing
// folder on the way is "path not found", as opposed to a missing file.
void failOnName(const std::string& spelled, int errnoValue, bool writing = false) {
  std::size_t slash = spelled.rfind('/');
  if (errnoValue == ENOENT && slash != std::string::npos && slash > 0) {
    struct stat folder;
    if (stat(spelled.substr(0, slash).c_str(), &folder) != 0)
      return failWithNumber(kPathNotFound);
  }
  failWithErrno(errnoValue, writing);
}

// Reads up to count bytes at offset, retrying short reads; -1 on failure.
long readFully(int fd, char* out, std::size_t count, std::int64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return -1;
    if (got == 0)
      break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long>(done);
}

// Fills the read-ahead block from offset on, `count` bytes when that is more
// than a block; false (errno set) on failure.
bool readAhead(OpenFile& file, std::int64_t offset, std::size_t count = kReadAheadBytes) {
  std::size_t size = std::max(count, kReadAheadBytes);
  file.ahead.resize(size);
  long got = readFully(file.fd, file.ahead.data(), size, offset);
  if (got < 0) {
    file.ahead.clear();
    return false;
  }
  file.ahead.resize(static_cast<std::size_t>(got));
  file.aheadStart = offset;
  file.aheadReachesEnd = static_cast<std::size_t>(got) < size;
  return true;
}

// The bytes at the handle's position, up to count of them (fewer where the
// file ends), as they stand in the read-ahead block. The position does not
// move. False (errno set) on failure.
bool viewAtPosition(OpenFile& file, std::size_t count, std::string_view& bytes) {
  std::int64_t position = file.position;
  std::int64_t aheadEnd = file.aheadStart + static_cast<std::int64_t>(file.ahead.size());
  bool inside = position >= file.aheadStart && position <= aheadEnd;
  bool enough = position + static_cast<std::int64_t>(count) <= aheadEnd || file.aheadReachesEnd;
  if (!inside || !enough) {
    if (!readAhead(file, position, count))
      return false;
    aheadEnd = file.aheadStart + static_cast<std::int64_t>(file.ahead.size());
  }
  std::size_t available = static_cast<std::size_t>(aheadEnd - position);
  bytes = std::string_view(file.ahead.data() + (position - file.aheadStart),
                           std::min(count, available));
  return true;
}

// Closes the descriptor and frees the slot; the close's errno or 0.
int releaseFile(OpenFile& file) {
  int result = close(file.fd) == 0 ? 0 : errno;
  file = OpenFile{};
  return result;
}

}  // namespace

// ---- the file error code ------------------------------------------------------

int lastFileError() {
  return fileErrorCode;
}

void setFileError(int code) {
  fileErrorCode = static_cast<std::int16_t>(code);
}

bool fileErrorPending() {
  return fileErrorCode != 0;
}

// ---- error mapping --------------------------------------------------------------

int fileErrorCodeForNumber(int number) {
  if (number < 0 || number >= static_cast<int>(kCodeForNumber.size()))
    return 127;
  return kCodeForNumber[number];
}

int fileErrorCodeForDeviceError(int deviceError) {
  if (deviceError < 0 || deviceError >= static_cast<int>(kCodeForDeviceError.size()))
    return 127;
  return kCodeForDeviceError[deviceError];
}

int fileErrorCodeForErrno(int errnoValue, bool writing) {
  Access access = writing ? Access::writing : Access::reading;
  for (const DeviceErrorRow& row : kDeviceErrors) {
    if (row.errnoValue == errnoValue && (row.access == Access::any || row.access == access))
      return fileErrorCodeForDeviceError(row.deviceError);
  }
  for (const ErrorNumberRow& row : kErrorNumbers) {
    if (row.errnoValue == errnoValue)
      return fileErrorCodeForNumber(row.number);
  }
  return fileErrorCodeForNumber(kInvalidFunction);
}

// ---- handles --------------------------------------------------------------------

namespace {

// The first free handle's file, or nullptr (the code left).
OpenFile* freeHandle() {
  auto free = std::find_if(openFiles.begin(), openFiles.end(),
                           [](const OpenFile& file) { return file.fd < 0; });
  if (free == openFiles.end()) {
    failWithNumber(kNoHandleLeft);
    return nullptr;
  }
  return &*free;
}

// Puts an open regular file into a free handle.
void takeHandle(OpenFile* free, int fd, int& handle) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return failWithNumber(kAccessDenied);
  }
  *free = OpenFile{};
  free->fd = fd;
  handle = kFirstFileHandle + static_cast<int>(free - openFiles.data());
}

// Opens `path` with `flags` into a free handle.
void openHandle(const std::string& path, int flags, int& handle) {
  OpenFile* free = freeHandle();
  if (free == nullptr)
    return;
  // A pipe, a device or a directory is never opened (opening one may block
  // or act): it cannot be had, as a directory cannot.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return failWithNumber(kAccessDenied);
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return failOnName(path, errno);
  takeHandle(free, fd, handle);
}

}  // namespace

void openFileHandle(const std::string& fileName, int& handle) {
  setFileError(0);
  handle = -1;
  if (!acceptableName(fileName))
    return failWithNumber(kBadFileName);
  OpenFile* free = freeHandle();
  if (free == nullptr)
    return;
  // The file the walk of the shop directory's entry found, never another one;
  // an entry that is not to be used (another user's) cannot be had.
  ShopEntry entry;
  try {
    entry = checkedShopEntry(fileName);
  } catch (const RefusedEntry&) {
    return failWithNumber(kAccessDenied);
  }
  if (!entry.found()) {
    if (entry.error() == ENOENT && !entry.creatable() && !entry.isLink() &&
        fileName.find('/') != std::string::npos)
      return failWithNumber(kPathNotFound);
    return failWithErrno(entry.error() != 0 ? entry.error() : ENOENT);
  }
  if (!S_ISREG(entry.status().st_mode))
    return failWithNumber(kAccessDenied);
  int fd = entry.open(O_RDWR | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return failWithErrno(errno);
  takeHandle(free, fd, handle);
}

void openReadOnlyFileHandle(const std::string& path, int& handle) {
  setFileError(0);
  handle = -1;
  if (path.empty() || path.find('\0') != std::string::npos)
    return failWithNumber(kBadFileName);
  openHandle(path, O_RDONLY, handle);
}

void closeFileHandle(int handle) {
  setFileError(0);
  OpenFile* file = handle < kFirstFileHandle ? nullptr : openFileFor(handle);
  if (file == nullptr)
    return failWithNumber(kInvalidHandle);
  if (int error = releaseFile(*file))
    failWithErrno(error);
}

bool atEndOfFile(int handle) {
  setFileError(0);
  OpenFile* file = openFileFor(handle);
  if (file == nullptr) {
    failWithNumber(kInvalidHandle);
    return true;
  }
  std::string_view next;
  if (!viewAtPosition(*file, 1, next)) {
    failWithErrno(errno);
    return true;
  }
  return next.empty();
}

std::string_view viewLinePiece(int handle, std::size_t pieceSize) {
  setFileError(0);
  if (pieceSize == 0) {
    failWithNumber(kLineGoesOn);
    return {};
  }
  OpenFile* file = openFileFor(handle);
  if (file == nullptr) {
    failWithNumber(kInvalidHandle);
    return {};
  }
  std::string_view bytes;
  if (!viewAtPosition(*file, pieceSize, bytes)) {
    failWithErrno(errno);
    return {};
  }
  if (bytes.empty()) {
    failWithNumber(kEndOfFileReached);
    return {};
  }
  std::size_t carriageReturn = bytes.find('\r');
  if (carriageReturn != std::string_view::npos) {
    bytes = bytes.substr(0, carriageReturn);
    file->position += static_cast<std::int64_t>(carriageReturn) + 2;
  } else {
    file->position += static_cast<std::int64_t>(bytes.size());
    if (bytes.size() == pieceSize)
      failWithNumber(kLineGoesOn);
  }
  if (!bytes.empty() && bytes.back() == '\x1a')
    bytes.remove_suffix(1);
  return bytes;
}

void appendLinePiece(int handle, std::size_t pieceSize, std::string& line) {
  line.append(viewLinePiece(handle, pieceSize));
}

std::string readLinePiece(int handle, const std::string& buffer) {
  return std::string(viewLinePiece(handle, buffer.size()));
}

void seekFile(int handle, std::int64_t offset) {
  setFileError(0);
  OpenFile* file = handle == 0 ? nullptr : openFileFor(handle);
  if (file == nullptr)
    return failWithNumber(kInvalidHandle);
  if (offset < 0)
    return failWithNumber(kSeekError);
  file->position = offset;
}

void deleteFile(const std::string& fileName) {
  setFileError(0);
  if (!acceptableName(fileName))
    return failWithNumber(kBadFileName);
  std::string spelled;
  if (!spelledInDirectory(fileName, spelled))
    return;
  if (unlink(spelled.c_str()) != 0)
    failOnName(spelled, errno, true);
}

void resetFilePrimitives() {
  for (OpenFile& file : openFiles) {
    if (file.fd >= 0)
      releaseFile(file);
  }
  setFileError(0);
}

}  // namespace kv
