/*
 * Turns an error text or an errno number into the exception thrown for it; both ways of failing
 * throw the same type, so one handler catches either.
 */
#include "numbers/errors.h"

#include <cerrno>

namespace kv {

// The base is initialised first, so what() is built from both texts before the members move them
// away: "Disk full" and "a.dat" give "Disk full in a.dat".
FatalError::FatalError(std::string errorText, std::string concerningWhat)
    : std::runtime_error(concerningWhat.empty() ? errorText : errorText + " in " + concerningWhat),
      error(std::move(errorText)),
      concerning(std::move(concerningWhat)) {}

void fail(const std::string& errorText, const std::string& concerning) {
  throw FatalError(errorText, concerning);
}

std::string errorTextForErrno(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return "File not found";
    case ENOTDIR:
      return "Path not found";
    case EACCES:
    case EPERM:
    case EROFS:
      return "Permission denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Disk full";
    case ENAMETOOLONG:
    case EINVAL:
      return "Bad file name";
    case ETIMEDOUT:
    case EAGAIN:
      return "Device timeout";
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return "Disk not ready";
    case ENOMEM:
      return "Out of memory";
    case EIO:
      return "Device I/O error";
    // Any number not listed above, 0 included, still gets a text.
    default:
      return "Device fault";
  }
}

void failWithErrno(int errnoValue, const std::string& what) {
  throw FatalError(errorTextForErrno(errnoValue), what);
}

}  // namespace kv
