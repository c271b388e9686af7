// The names of the shop's files in the shop directory. Every name is
// matched there without regard to case.
#pragma once

namespace kv {

inline constexpr const char* kConfigFileName = "posdata.cfg";
inline constexpr const char* kMessageFileName = "POSMSG.DAT";
inline constexpr const char* kHelpFileName = "manual.doc";
inline constexpr const char* kCustomerFileName = "custfile.dat";
inline constexpr const char* kListingFileName = "listfile.dat";
inline constexpr const char* kSalesFileName = "salefile.dat";
inline constexpr const char* kInvoiceFileName = "invfile.dat";
// The work file of the on-screen customer report.
inline constexpr const char* kReportWorkFileName = "tempfile.dat";

}  // namespace kv
