#include "reports/printed_reports.h"

#include <string>

#include "console/console.h"
#include "console/format.h"
#include "console/screen.h"
#include "customers/customer_file.h"
#include "platform/platform.h"
#include "reports/report_data.h"
#include "shop/shop_config.h"

namespace kv {

namespace {

// Sale date, total sales, taxes, total.
constexpr const char* kLineMask =
    "       \\        \\   $$###,###.##       $$###.##     $$#,###,###.##";
// Sale date, total sales, taxes.
constexpr const char* kShortLineMask = "       \\        \\   $$###,###.##       $$###.## ";
// Label, total sales, taxes, total.
constexpr const char* kTotalsMask =
    "      \\          \\  $$###,###.##    $$##,###.##     $$#,###,###.##";
// Label, total sales, taxes.
constexpr const char* kShortTotalsMask = "      \\          \\  $$###,###.##    $$##,###.## ";

// One printed report: what it takes and how its heading and columns look.
struct PrintedReport {
  ReportKind kind;
  const char* title;
  bool customerHeading;  // the customer's name and address, no date, the shop's lines at the end
  bool totalColumn;      // the "INVOICE AMOUNT" column
};

constexpr PrintedReport kCustomerReport{ReportKind::kSalesByCustomer,
                                        "INDIVIDUAL CUSTOMER SALES REPORT", true, true};
constexpr PrintedReport kTaxableReport{ReportKind::kTaxableSales, "TOTAL TAXABLE SALES REPORT",
                                       false, true};
constexpr PrintedReport kSalesTaxReport{ReportKind::kSalesTax, "SALES TAX REPORT", false, false};
constexpr PrintedReport kNonTaxableReport{ReportKind::kNonTaxableSales,
                                          "TOTAL NON TAXABLE SALES REPORT", false, true};

// Prints one line.
void printLine(const std::string& text) {
  printer().putText(text);
}

// 4 blanks, then the text.
void printIndented(const std::string& text) {
  printLine("    " + text);
}

// 4 blanks and 70 characters c.
void printRule(char c) {
  printIndented(std::string(70, c));
}

// The name, street and city line of an address.
struct AddressLines {
  std::string name;
  std::string street;
  std::string city;
  std::string state;
  std::string zip;
};

// The report's customer, or an empty address for a slot the table does not hold.
AddressLines customerAddress(const ReportParametersRecord& parameters) {
  int slot = parameters.customerIndex;
  if (slot < 0 || slot >= static_cast<int>(CustomerTable.size()))
    return {};
  const Customer& c = CustomerTable[static_cast<std::size_t>(slot)];
  return {c.name, c.address, c.city, c.state, c.zip};
}

AddressLines shopAddress() {
  const ShopConfigRecord& c = ShopConfig;
  return {c.shopName, c.shopAddress, c.shopCity, c.shopState, c.shopZip};
}

// Heading lines 4 to 6: name, street, and city, state and zip.
void printAddress(const AddressLines& address) {
  printIndented(address.name);
  printIndented(address.street);
  printIndented(address.city + ", " + address.state + "  " + address.zip);
}

// Today's date as mm-dd-yyyy.
std::string systemDate() {
  DateTime now = platform().now();
  return dateText(now.month, now.day, now.year);
}

// Line 8: the column titles.
void printColumnTitles(const PrintedReport& report) {
  std::string titles = std::string(9, ' ') + "DATE" + std::string(10, ' ') + "TOTAL SALES" +
                       std::string(8, ' ') + "TAXES";
  if (report.totalColumn)
    titles += std::string(8, ' ') + "INVOICE AMOUNT";
  printLine(titles);
}

// The nine heading lines.
void printHeading(const PrintedReport& report, const ReportParametersRecord& parameters) {
  printer().lineEnd();
  if (report.customerHeading) {
    printLine(report.title);
  } else {
    printLine(std::string(report.title) + std::string(5, ' ') + systemDate());
  }
  printRule('-');
  printAddress(report.customerHeading ? customerAddress(parameters) : shopAddress());
  printRule('=');
  printColumnTitles(report);
  printRule('-');
}

// One line per reported sale.
void printSaleLine(const PrintedReport& report, const SalesRecord& record) {
  if (report.totalColumn) {
    printLine(
        formatUsing(kLineMask, {record.saleDate, record.totalSales, record.taxes, record.total}));
  } else {
    printLine(formatUsing(kShortLineMask, {record.saleDate, record.totalSales, record.taxes}));
  }
}

// The totals section; report A ends with the shop's heading lines.
void printTotals(const PrintedReport& report, const ReportTotals& totals) {
  printer().lineEnd();
  printRule('-');
  if (report.totalColumn) {
    printLine(
        formatUsing(kTotalsMask, {"Totals: ", totals.totalSales, totals.taxes, totals.total}));
  } else {
    printLine(formatUsing(kShortTotalsMask, {"Totals: ", totals.totalSales, totals.taxes}));
  }
  printRule('=');
  printLine(std::string(34, ' ') + "END OF REPORT");
  printer().lineEnd();
  if (report.customerHeading) {
    printIndented(shopLine1);
    printIndented(shopLine2 + "    " + shopLine3);
  }
}

// The printer test (its error box once, then printing goes on), heading, lines, totals.
void printReport(const PrintedReport& report, const ReportParametersRecord& parameters) {
  if (!printerReady(ShopConfig.printerPort))
    showPrinterError();
  printer().beginJob(ShopConfig.printerPort);
  printHeading(report, parameters);
  ReportTotals totals = forEachReportedSale(
      parameters, report.kind, [&](const SalesRecord& record) { printSaleLine(report, record); });
  printTotals(report, totals);
  printer().endJob();
}

}  // namespace

void customerReportToPrinter(const ReportParametersRecord& parameters) {
  printReport(kCustomerReport, parameters);
}

void taxableSalesReport(const ReportParametersRecord& parameters) {
  printReport(kTaxableReport, parameters);
}

void salesTaxReport(const ReportParametersRecord& parameters) {
  printReport(kSalesTaxReport, parameters);
}

void nonTaxableSalesReport(const ReportParametersRecord& parameters) {
  printReport(kNonTaxableReport, parameters);
}

}  // namespace kv
