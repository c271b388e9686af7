// Shared fixture: a fresh program on the headless platform, in a temporary
// shop directory that is the current directory while the test runs.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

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

// A data-file line of quoted texts, as the customer file holds them.
std::string fileLine(std::initializer_list<std::string> values);

// Writes a standard posdata.cfg and POSMSG.DAT into the current directory.
void writeStandardConfiguration(const std::string& taxRate = "0.06",
                                const std::string& drawer = "N");

}  // namespace kv::testing
