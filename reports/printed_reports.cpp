#include "reports/printed_reports.h"

#include <string>
#include <string_view>

#include "screen/console.h"
#include "numbers/format.h"
#include "printing/printer_box.h"
#include "printing/printer_output.h"
#include "screen/screen.h"
#include "records/customer_file.h"
#include "platform/platform.h"
#include "reports/report_data.h"
#include "shop/shop_config.h"
#include "shop/shop_printers.h"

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
  const char* printoutKind;  // the name a copy of the printout is kept under
};

constexpr PrintedReport kCustomerReport{ReportKind::kSalesByCustomer,
                                        "INDIVIDUAL CUSTOMER SALES REPORT", true, true,
                                        "customer-report"};
constexpr PrintedReport kTaxableReport{ReportKind::kTaxableSales, "TOTAL TAXABLE SALES REPORT",
                                       false, true, "taxable-sales-report"};
constexpr PrintedReport kSalesTaxReport{ReportKind::kSalesTax, "SALES TAX REPORT", false, false,
                                        "sales-tax-report"};
constexpr PrintedReport kNonTaxableReport{ReportKind::kNonTaxableSales,
                                          "TOTAL NON TAXABLE SALES REPORT", false, true,
                                          "non-taxable-sales-report"};

// Prints one line.
void printLine(std::string_view text) {
  printer().putText(text);
}

// 4 blanks, then the text as an item of its own: a text too long for the
// rest of the line starts on the next one.
void printIndented(std::string_view text) {
  printer().putText("    ", false);
  printer().putText(text);
}

// 4 blanks and 70 characters c.
void printRule(char c) {
  printLine("    " + std::string(70, c));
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

// Heading lines 4 to 6: name, street, and city, state and zip, each text an
// item of its own.
void printAddress(const AddressLines& address) {
  LineOutput& out = printer();
  printIndented(address.name);
  printIndented(address.street);
  out.putText("    ", false);
  out.putText(address.city, false);
  out.putText(", ", false);
  out.putText(address.state, false);
  out.putText("  ", false);
  out.putText(address.zip);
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
    printLine(std::string(report.title) + std::string(5, ' ') + todaysDate());
  }
  printRule('-');
  printAddress(report.customerHeading ? customerAddress(parameters) : shopAddress());
  printRule('=');
  printColumnTitles(report);
  printRule('-');
}

// The report's line and totals masks, read once.
struct ReportMasks {
  ParsedMask line;
  ParsedMask totals;
};

const ReportMasks& masksFor(const PrintedReport& report) {
  static const ReportMasks full{ParsedMask(kLineMask), ParsedMask(kTotalsMask)};
  static const ReportMasks noTotalColumn{ParsedMask(kShortLineMask), ParsedMask(kShortTotalsMask)};
  return report.totalColumn ? full : noTotalColumn;
}

// One line per reported sale.
void printSaleLine(const PrintedReport& report, const ReportedSale& record) {
  if (report.totalColumn) {
    printer().putMaskLine(masksFor(report).line,
                          {std::string_view(record.saleDate), record.shownTotalSales,
                           record.shownTaxes, record.shownTotal});
  } else {
    printer().putMaskLine(masksFor(report).line, {std::string_view(record.saleDate),
                                                  record.shownTotalSales, record.shownTaxes});
  }
}

// Printed lines appended to a text, as the printer is given them.
class LinesInto : public LineOutput {
 public:
  explicit LinesInto(std::string& out) : LineOutput(80, true), out_(out) {}

 protected:
  void emit(std::string_view bytes) override { out_.append(bytes); }

 private:
  std::string& out_;
};

// Appends a sale's line as printSaleLine prints it at the start of a line
// (on a worker thread: a block of the report laid out ahead).
void appendSaleLine(const PrintedReport& report, const ReportedSale& record, std::string& out) {
  std::size_t at = out.size();
  if (report.totalColumn) {
    masksFor(report).line.appendTo(out, {std::string_view(record.saleDate), record.shownTotalSales,
                                         record.shownTaxes, record.shownTotal});
  } else {
    masksFor(report).line.appendTo(
        out, {std::string_view(record.saleDate), record.shownTotalSales, record.shownTaxes});
  }
  for (std::size_t k = at; k < out.size(); ++k)
    if (isControlCharacter(out[k]))
      out[k] = ' ';  // from a text of the shop's data
  if (out.size() - at > 80) {
    // Longer than a line: printed as a text item, broken at the line's end.
    std::string line = out.substr(at);
    out.resize(at);
    LinesInto(out).putText(line);
    return;
  }
  out += "\r\n";
}

// The totals section; report A ends with the shop's heading lines.
void printTotals(const PrintedReport& report, const ReportTotals& totals) {
  LineOutput& out = printer();
  out.lineEnd();
  printRule('-');
  std::string line;
  std::string_view label = "Totals: ";
  if (report.totalColumn) {
    masksFor(report).totals.appendTo(line, {label, totals.totalSales, totals.taxes, totals.total});
  } else {
    masksFor(report).totals.appendTo(line, {label, totals.totalSales, totals.taxes});
  }
  printLine(line);
  printRule('=');
  printLine(std::string(34, ' ') + "END OF REPORT");
  out.lineEnd();
  if (report.customerHeading) {
    printIndented(shopLine1);
    out.putText("    ", false);
    out.putText(shopLine2, false);
    out.putText("    ", false);
    out.putText(shopLine3);
  }
}

// The printer test (its error box once, then printing goes on), heading, lines, totals.
void printReport(const PrintedReport& report, const ReportParametersRecord& parameters) {
  int printerNumber = reportPrinterNumber(printerSettings, ShopConfig.printerPort);
  if (!printerReady(printerNumber))
    showPrinterError();
  printer().beginJob(printerNumber, report.printoutKind);
  printHeading(report, parameters);
  auto print = [&](const ReportedSale& record) { printSaleLine(report, record); };
  // Without the screen the sale lines are laid out on several cores.
  ReportTotals totals =
      platform().writesPrintJobsBehind()
          ? forEachReportedSaleInBlocks(
                parameters, report.kind,
                [&](const ReportedSale& record, std::string& out) {
                  appendSaleLine(report, record, out);
                },
                [](std::string_view bytes) { printer().putBytes(bytes); }, print)
          : forEachReportedSale(parameters, report.kind, print);
  bool shown = totalsCanBeShown(totals);
  // A total too large to show ends the printout after the sale lines.
  if (shown)
    printTotals(report, totals);
  printer().endJob();
  if (!shown)
    showTotalsTooLarge(report.title);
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
