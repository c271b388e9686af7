// The program's entry: the terminal session, the program, and the report
// that ends it after a fatal error.
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/program.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/screen.h"
#include "platform/cp437.h"
#include "platform/terminal_platform.h"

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

// Ends the program after an error: the clock off, the terminal given back,
// the report on the ordinary screen.
int endWithReport(std::unique_ptr<kv::TerminalPlatform>& terminal,
                  const std::string& report,
                  int status) {
  kv::clockOff();
  try {
    leaveTerminal(terminal);
  } catch (...) {
    terminal.reset();
  }
  std::fprintf(stderr, "kassavander: %s\n", kv::cp437ToUtf8(report).c_str());
  return status;
}

}  // namespace

// The program takes no arguments; any given are ignored.
int main() {
  std::setlocale(LC_ALL, "");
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
