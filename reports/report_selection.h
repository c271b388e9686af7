// The report generator's menu: the choice of report, the period, the
// customer code and the output, and the parameters it hands to the reports.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "files/data_file.h"

namespace kv {

// What a report covers.
struct ReportParametersRecord {
  // 1-12: that month of `year`; 0: the whole sales file.
  std::int16_t month = 0;
  // The last two digits of the year, as typed; asked only for a month above 0.
  std::int16_t year = 0;
  // 1-31: only that day of the month (a day's report from the command line);
  // 0: every day. The report screen never narrows to a day.
  std::int16_t day = 0;
  // Report A: the customer code as typed, in upper case.
  std::string customerCode;
  // Report A: the customer table slot whose code equals customerCode.
  int customerIndex = 0;
  // How much of the sales file the report reads: all of it (the till, the
  // only program that appends to it), or its complete lines (the work
  // without the screen, while the till may be appending a record).
  ReadExtent salesFileExtent = ReadExtent::wholeFile;
};

// The parameters of the report under way.
extern ReportParametersRecord ReportParameters;

// The report generator, for the menu key "R": one report per visit, or none
// (Esc, or a customer code that is not in the table).
void runReportSelection(std::span<const std::uint16_t> menuScreen);

// Forgets the last report's parameters, for a fresh program.
void resetReportSelection();

}  // namespace kv
