// Shared fixture: a fresh program on the headless platform, in a temporary
// shop directory that is the current directory while the test runs.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "numbers/errors.h"
#include "platform/headless_platform.h"

namespace kv::testing {

class ShopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  // Files of the shop directory.
  static std::string readFile(const std::string& name);
  static void writeFile(const std::string& name, const std::string& contents);
  static bool exists(const std::string& name);

  // The characters of screen row `row`, columns first..last.
  static std::string rowText(int row, int first = 1, int last = 80);
  // The characters of row `row` as the platform was last shown them.
  std::string presentedRowText(int row, int first = 1, int last = 80) const;
  // Attribute of a cell.
  static int attributeAt(int row, int column);
  // The lines printed to lpt1, without their CR LF.
  static std::vector<std::string> printedLines();

 protected:
  HeadlessPlatform machine;
  std::string shopDirectory;

 private:
  std::string previousDirectory_;
};

// A locale of the system's locale sources (such as "de_DE.UTF-8", whose
// numbers take a decimal comma), made once with localedef into a scratch
// folder; the folder to name in LOCPATH, or empty when it cannot be made.
std::string localeFolder(const std::string& name);

// Runs the whole process in a locale (LC_ALL, as a program that takes the
// user's locale whole would) for the scope's lifetime; "C" afterwards.
class ProcessLocale {
 public:
  explicit ProcessLocale(const std::string& name);
  ~ProcessLocale();
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;
  // True when the locale is in force.
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

// A data-file line of quoted texts, as the customer file holds them.
std::string fileLine(std::initializer_list<std::string> values);

// Writes a standard posdata.cfg and POSMSG.DAT into the current directory.
void writeStandardConfiguration(const std::string& taxRate = "0.06",
                                const std::string& drawer = "N");

// The error text of the FatalError that `action` throws, with what it
// concerns ("Disk full | salefile.dat"); "no error" when it throws none.
template <typename Action>
std::string fatalErrorOf(Action action) {
  try {
    action();
  } catch (const FatalError& e) {
    return e.error + " | " + e.concerning;
  }
  return "no error";
}

}  // namespace kv::testing
