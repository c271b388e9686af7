// Fatal errors: the error texts that end the program, and what they concern.
#pragma once

#include <stdexcept>
#include <string>

namespace kv {

// A fatal error of the program: main() reports it and exits non-zero.
// `error` is one of the console's error texts ("Input past end of file",
// "Disk full", "*Break*", ...); `concerning` names the file or device.
struct FatalError : std::runtime_error {
  FatalError(std::string errorText, std::string concerningWhat = {});
  std::string error;
  std::string concerning;
};

// An entry of the shop directory that is not used (another user's, or two
// entries of one name in different case): `error` is the refusal in one
// line ("salefile.dat belongs to nobody: not used"). Fatal unless the
// caller can go on without the entry (a box says it then).
struct RefusedEntry : FatalError {
  explicit RefusedEntry(const std::string& refusal) : FatalError(refusal) {}
};

// Throws a FatalError.
[[noreturn]] void fail(const std::string& errorText, const std::string& concerning = {});

// The console's error text for an operating-system error number (errno).
std::string errorTextForErrno(int errnoValue);

// Throws the FatalError for errno `errnoValue` concerning `what`.
[[noreturn]] void failWithErrno(int errnoValue, const std::string& what);

}  // namespace kv
