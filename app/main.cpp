// The program's entry: the command line, the terminal session, the program,
// and the report that ends it after a fatal error.
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/batch_commands.h"
#include "app/command_line.h"
#include "app/program.h"
#include "screen/clock.h"
#include "screen/console.h"
#include "numbers/errors.h"
#include "screen/screen.h"
#include "platform/cp437.h"
#include "platform/terminal_platform.h"
#include "shop/installation.h"

namespace {

// Gives the terminal back, the text of the last screen left on it.
void leaveTerminal(std::unique_ptr<kv::TerminalPlatform>& terminal) {
  if (!terminal)
    return;
  terminal->present(kv::screenMemory(), kv::cursorState());
  terminal->close(true);
  kv::setPlatform(nullptr);
  terminal.reset();
}

// Sends the report to the system log too, with the shop directory, so that
// it is kept when whatever started the program closes its terminal.
void logReport(const std::string& report) {
  char directory[PATH_MAX];
  openlog("kassavander", LOG_PID, LOG_USER);
  if (getcwd(directory, sizeof directory) != nullptr)
    syslog(LOG_ERR, "%s (shop directory %s)", report.c_str(), directory);
  else
    syslog(LOG_ERR, "%s", report.c_str());
  closelog();
}

// Ends the program after an error: the clock off, the terminal given back,
// the report on the ordinary screen and in the system log.
int endWithReport(std::unique_ptr<kv::TerminalPlatform>& terminal,
                  const std::string& report,
                  int status) {
  kv::clockOff();
  try {
    leaveTerminal(terminal);
  } catch (...) {
    terminal.reset();
  }
  std::string text = kv::cp437ToUtf8(report);
  std::fprintf(stderr, "kassavander: %s\n", text.c_str());
  logReport(text);
  return status;
}

// Prints the text of --help or --version; fails when it cannot be written.
int printAndExit(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kassavander: write error: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (kv::namesBatchCommand(arguments)) {
    kv::BatchCommandLine command = kv::parseBatchCommand(arguments);
    if (!command.refusal.empty()) {
      std::fprintf(stderr, "%s\n", command.refusal.c_str());
      return kv::kUsageExitStatus;
    }
    if (command.command.help)
      return printAndExit(kv::batchUsageText(command.command.kind));
    return kv::runBatchCommand(command.command);
  }
  kv::CommandLine line = kv::parseCommandLine(arguments);
  switch (line.action) {
    case kv::CommandLine::Action::help:
      return printAndExit(kv::usageText(kv::installedHelpFile()));
    case kv::CommandLine::Action::version:
      return printAndExit(kv::versionText(kv::programVersion()));
    case kv::CommandLine::Action::refuse:
      std::fprintf(stderr, "%s\n", line.refusal.c_str());
      return kv::kUsageExitStatus;
    case kv::CommandLine::Action::run:
      break;
  }
  if (!line.shopDirectory.empty() && chdir(line.shopDirectory.c_str()) != 0) {
    std::fprintf(stderr, "kassavander: cannot enter the shop directory '%s': %s\n",
                 line.shopDirectory.c_str(), std::strerror(errno));
    return 1;
  }
  kv::installedHelpPath = kv::installedHelpFile();
  std::unique_ptr<kv::TerminalPlatform> terminal;
  try {
    terminal = std::make_unique<kv::TerminalPlatform>();
    kv::setPlatform(terminal.get());
    kv::runProgram();
    leaveTerminal(terminal);
    return 0;
  } catch (const kv::FatalError& error) {
    return endWithReport(terminal, error.what(), 1);
  } catch (const std::exception& error) {
    return endWithReport(terminal, error.what(), 2);
  } catch (...) {
    return endWithReport(terminal, "unexpected error", 2);
  }
}
