// The shop's devices as entries of the shop directory: lpt1, lpt2, ... (a
// printer device, a named pipe, a plain spool file or a spool command run once
// per print job) and com1, com2, ... (the cash drawer's serial port, or a
// drawer command run once per opening; /dev/ttyS<n-1> when the entry is
// missing). Every entry, and every link on its way, is used only when it is
// the user's or root's, and what the walk of it found is what is opened or
// run. A command runs only when it is the owner's (owned by the user or root,
// writable by nobody else, nor its folders, and no shell or interpreter); a
// drawer entry that is no command must be a serial port or a pipe. Nothing here blocks: every
// write waits at most the time it is given, and every failure is an outcome
// with its cause in words, never an end of the program.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/shop_directory.h"

namespace kv {

// Ends at once (KILL) the process groups of the spool and drawer commands
// that run now, so that nothing of a job the program did not finish prints
// after it has gone. Safe in a signal handler.
void endRunningCommandsNow();

// The device half of a platform: printers and serial port in the shop directory.
class ShopDevices : public Platform {
 public:
  ShopDevices() = default;
  ~ShopDevices() override;
  // A moved platform hands over its open job and kept entry; the one it
  // replaces gives its own up first.
  ShopDevices(ShopDevices&& other) noexcept;
  ShopDevices& operator=(ShopDevices&& other) noexcept;

  bool printerReady(int number) override;
  void beginPrintJob(int number, const std::string& retryCopy = {}) override;
  DeviceOutcome writePrintJob(std::string_view bytes, int waitMs) override;
  DeviceOutcome endPrintJob(int waitMs) override;
  void abandonPrintJob() override;
  DeviceOutcome writeSerialPort(const std::string& portText,
                                std::string_view bytes,
                                int waitMs) override;
  void logMessage(const std::string& line) override;
  // The turn is a lock of the open file description (F_OFD_SETLK) on byte N of the
  // shop's kassavander.lock (created mode 0600 when missing, never through a link),
  // so that it holds between processes and between two jobs of one process alike,
  // and goes with the process. A lock file that cannot be opened or locked for
  // another reason than a holder gives the turn all the same (printing is not
  // stopped by it).
  bool takePrinterTurn(int number) override;
  void releasePrinterTurn() override;

 protected:
  // Ends the program as a hang-up does when the terminal has gone, its print
  // job kept (a terminal backend checks at every device step); nothing here.
  virtual void checkTerminal() {}

 private:
  // The current print job.
  struct Job {
    bool open = false;
    int number = 1;
    std::string entry;         // lptN as the shop directory spells it
    std::string device;        // it as a fault names it ("lpt1 -> /dev/usb/lp0")
    ShopEntry checked;         // the named pipe found by the walk at the job's start
    int fd = -1;               // the entry opened, or the spool command's standard input
    bool spooled = false;      // lptN is a spool command
    bool pipe = false;         // lptN is a named pipe
    pid_t command = -1;        // the spool command's current run
    pid_t group = -1;          // its process group
    int errorFd = -1;          // the run's standard error
    std::string errors;        // the last bytes the command wrote there
    std::string copyPath;      // the retry copy the program keeps of the job
    int copyFd = -1;           // opened for reading when the job is given again
    std::string heldCopy;      // the copy in memory for a job without a file
    std::size_t offered = 0;   // bytes of the job offered so far (all in the copy)
    std::size_t sent = 0;      // bytes of the copy the current run or reader was given
    bool inputClosed = false;  // the spool command's input has ended
    std::size_t unread = 0;    // bytes the pipe's reader had not read at the last look
  };

  // The drawer command's current run (one opening).
  struct DrawerRun {
    pid_t command = -1;
    int errorFd = -1;
    std::string errors;
    std::string entry;   // comN as the shop directory spells it
    std::string device;  // it as a fault names it
  };

  DeviceOutcome startDrawerRun(const ShopEntry& entry, std::string_view bytes, int waitMs);
  DeviceOutcome awaitDrawerRun(int waitMs);
  void stopDrawerRun();
  DeviceOutcome openEntry();
  DeviceOutcome startSpoolRun();
  DeviceOutcome reopenPipe();
  DeviceOutcome feedFromCopy(int waitMs, std::string_view fresh = {});
  DeviceOutcome awaitSpoolRun(int waitMs);
  DeviceOutcome awaitPipeDrained(int waitMs);
  void stopSpoolRun();
  void endCommandGroup();
  void collectErrors();
  std::string lastErrorLine() const;
  DeviceOutcome jobFault(const std::string& cause);
  void closeHeld();

  Job job_;
  DrawerRun drawer_;
  int turnFd_ = -1;     // the lock file, open while a printer's turn is held
  int turnNumber_ = 0;  // the printer whose turn is held
  int heldNumber_ = 0;  // the printer whose pipe or device the last ready test kept open
  int heldFd_ = -1;
  std::string chunk_;  // a piece of the retry copy on its way to a run or reader
};

}  // namespace kv
