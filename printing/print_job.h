// The copy of a print job kept on disk as the job is made: a file under
// unprinted/ in the shop directory, named by the printout's kind
// ("unprinted/invoice-1001.prn"), holding exactly the bytes the printer is
// given. A spool command or a pipe's reader that must be given the job again
// reads it from there; it is removed once the job has printed and stays for
// printing later when the job is given up.
#pragma once

#include <string>
#include <string_view>

namespace kv {

class PrintoutCopy {
 public:
  PrintoutCopy() = default;
  ~PrintoutCopy();
  PrintoutCopy(const PrintoutCopy&) = delete;
  PrintoutCopy& operator=(const PrintoutCopy&) = delete;

  // Makes the file for a printout of `kind` ("invoice-1001", "report"); an
  // earlier printout of that name is never overwritten (the new one becomes
  // "report-2.prn"). The folder is made mode 0700, a copy has the shop's
  // file mode. "" or the cause of the failure, in words. A folder that is
  // another user's is not used: "" with no file open, and refusal() says why.
  std::string begin(const std::string& kind);
  // Why the last begin() keeps no copy ("unprinted belongs to bob: not
  // used"); "" when it does or failed.
  const std::string& refusal() const { return refusal_; }
  // Appends bytes; "" or the cause of the failure (nothing of them kept then).
  std::string append(std::string_view bytes);
  // The file's name in the shop directory ("unprinted/invoice-1001.prn"); "" when none.
  const std::string& path() const { return path_; }
  bool open() const { return fd_ >= 0; }
  // The job printed: the file is removed.
  void discard();
  // The job was given up: the file is closed and stays.
  void keep();

 private:
  int fd_ = -1;
  std::string path_;
  std::string refusal_;
  std::size_t size_ = 0;
};

}  // namespace kv
