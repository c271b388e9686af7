// The export's cells: none that a spreadsheet would run, amounts as charged
// (so that the columns add up to the printed report), the decimal comma and
// the byte-order mark, read back by Python's csv module.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/batch_commands.h"
#include "files/data_file.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::runKassavander;

// Each test writes customer and sales files into a fresh shop directory, runs the program as a
// separate process and judges the text it prints. The export goes through pythonRows, which hands
// it to Python's csv reader, so quoting and encoding are judged by an independent parser and not
// by string comparison. The last test goes further and sums two columns in whole cents to compare
// them with the printed report.
class ExportCellsTest : public testing::ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    // The skip returns from SetUp at once, so the shop files below are not written and the test
    // body does not run.
    if (std::system("command -v python3 >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "python3 is not installed";
    testing::writeStandardConfiguration();
    writeFile("invfile.dat", "1005\r\n");
  }

  // The rows of a CSV file as Python's csv module reads them (UTF-8, a
  // byte-order mark taken off), each row's cells joined by '|'.
  std::vector<std::string> pythonRows(const std::string& csv, char delimiter) {
    // The bar that joins the cells is not escaped: a bar inside a cell looks like a cell border in
    // the returned row, so expected rows must be written with that in mind.
    writeFile("export.csv", csv);
    std::string script =
        "import csv,sys\n"
        "with open('export.csv', newline='', encoding='utf-8-sig') as f:\n"
        "    for row in csv.reader(f, delimiter=sys.argv[1]):\n"
        "        sys.stdout.write('|'.join(row) + '\\n')\n";
    writeFile("read.py", script);
    testing::ProgramOutcome run;
    std::string outputs = shopDirectory + ".py";
    // The quotes around the delimiter keep the shell from taking ';' as the end of the command.
    // Python's error text goes into the same file as the rows, so a failed run shows its traceback
    // in the message below.
    int status = std::system(("python3 read.py '" + std::string(1, delimiter) + "' >" + outputs +
                              " 2>&1")
                                 .c_str());
    std::string out = testing::takeOutsideFile(outputs);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> rows;
    // Only text closed by a newline becomes a row; the script ends each row with one.
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
      rows.push_back(out.substr(at, end - at));
    return rows;
  }
};

TEST_F(ExportCellsTest, NoTextCellRunsAndAmountsStayNumbers) {
  // The five control characters in Bob's name must come out as five spaces, and the leading tab as
  // a space behind an apostrophe.
  writeFile("custfile.dat",
            testing::fileLine({"=E1", "=1+1", "", "", "", "", "", "", ""}) +
                testing::fileLine({"@SUM(A1)", "-2+3", "", "", "", "", "", "", ""}) +
                testing::fileLine({"+Q", "Bob\x07\x10\x14\x01\x1dV1", "", "", "", "", "", "", ""}) +
                testing::fileLine({"TX", "\tcmd", "", "", "", "", "", "", ""}));
  // The -5.555 stands against the name "-2+3": both begin with a minus, but only the text may get
  // an apostrophe.
  writeFile("salefile.dat", writeFormLine({"=E1", "03-15-1993", 10.0, 0.6, 10.6}) +
                                writeFormLine({"@SUM(A1)", "03-15-1993", -5.555, 0.0, -5.555}) +
                                writeFormLine({"+Q", "03-16-1993", 1.0, 0.0, 1.0}) +
                                writeFormLine({"TX", "=cmd|' /C calc'!A0", 2.0, 0.0, 2.0}));
  testing::ProgramOutcome run = runKassavander("export");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(pythonRows(run.out, ','), (std::vector<std::string>{
                                          "code|name|date|total_sales|taxes|total|invoice",
                                          "'=E1|'=1+1|1993-03-15|10.00|0.60|10.60|",
                                          "'@SUM(A1)|'-2+3|1993-03-15|-5.56|0.00|-5.56|",
                                          "'+Q|Bob     V1|1993-03-16|1.00|0.00|1.00|",
                                          "TX|' cmd|'=cmd|' /C calc'!A0|2.00|0.00|2.00|",
                                      }))
      << run.out;
}

TEST_F(ExportCellsTest, DecimalCommaAndByteOrderMarkReadBackWithSemicolons) {
  // The bytes 0x82 and 0x81 must arrive as é and ü in UTF-8, and the semicolon in the name forces
  // quoting, since it is also the delimiter here.
  writeFile("custfile.dat", testing::fileLine({"A1", "Ren\x82 M\x81ller; Jr", "", "", "", "", "", "", ""}));
  // -0.125 is exact in binary, so the expected -0,13 shows a half rounded away from zero; rounding
  // to even would give -0,12.
  writeFile("salefile.dat", writeFormLine({"A1", "03-15-1993", 1234.5, 74.07, 1308.57}) +
                                writeFormLine({"A1", "03-16-1993", -0.125, 0.0, -0.125}));
  testing::ProgramOutcome run = runKassavander("export --decimal-comma --bom");
  ASSERT_EQ(run.status, 0) << run.err;
  // Checked on the raw output because utf-8-sig also accepts a file without the mark. The literal
  // is split since the "c" of "code" would otherwise be read as part of the hex escape.
  EXPECT_TRUE(run.out.starts_with("\xEF\xBB\xBF" "code;name;")) << run.out;
  EXPECT_EQ(pythonRows(run.out, ';'),
            (std::vector<std::string>{
                "code|name|date|total_sales|taxes|total|invoice",
                "A1|René Müller; Jr|1993-03-15|1234,50|74,07|1308,57|",
                "A1|René Müller; Jr|1993-03-16|-0,13|0,00|-0,13|",
            }))
      << run.out;
  testing::ProgramOutcome plain = runKassavander("export");
  EXPECT_TRUE(plain.out.starts_with("code,name,")) << "no mark unless asked";
}

// Whole cents of a written amount ("-5.56" is -556).
long long centsOf(const std::string& amount) {
  // Dropping the separators gives cents only if the amount has exactly two decimals: "1,234.57"
  // becomes 123457. Spaces are kept; stoll skips leading ones and stops at the first one after the
  // digits.
  std::string digits;
  for (char c : amount)
    if (c != '.' && c != ',' && c != '$')
      digits += c;
  return std::stoll(digits);
}

// The order of rounding and adding matters for these sales: rounded one by one, halves away from
// zero, they add up to 1277.84, while their unrounded sum 1277.815 would give 1277.82.
TEST_F(ExportCellsTest, TheCentsColumnsAddUpToTheReportsTotalsLine) {
  writeFile("custfile.dat", "");
  // Amounts whose cents round halfway, and taxes of many places, as the
  // register records them.
  const double sales[][2] = {{24.99, 1.811775}, {1.005, 0.072863}, {2.675, 0.193938},
                             {0.125, 0.009063}, {-5.555, 0},       {1234.565, 89.505963},
                             {0.015, 0.001088}, {19.995, 1.449638}};
  std::string file;
  for (const auto& [totalSales, taxes] : sales)
    file += writeFormLine({"A1", "03-15-1993", totalSales, taxes, totalSales + taxes});
  writeFile("salefile.dat", file);

  testing::ProgramOutcome exported = runKassavander("export");
  ASSERT_EQ(exported.status, 0) << exported.err;
  std::vector<std::string> rows = pythonRows(exported.out, ',');
  ASSERT_EQ(rows.size(), std::size(sales) + 1);
  // Whole cents in integers keep the sums exact, so they can be compared for equality.
  long long totalSalesCents = 0, taxesCents = 0;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    std::vector<std::string> cells;
    for (std::size_t at = 0;;) {
      std::size_t bar = rows[k].find('|', at);
      // For the last cell bar is npos, and substr cuts the oversized length at the end of the row.
      // The cell is stored before the break, so an empty invoice cell counts too.
      cells.push_back(rows[k].substr(at, bar - at));
      if (bar == std::string::npos)
        break;
      at = bar + 1;
    }
    totalSalesCents += centsOf(cells[3]);
    taxesCents += centsOf(cells[4]);
  }

  testing::ProgramOutcome report = runKassavander("report C");
  ASSERT_EQ(report.status, 0) << report.err;
  std::size_t line = report.out.find("Totals:");
  ASSERT_NE(line, std::string::npos);
  std::string totals = report.out.substr(line + 7, report.out.find('\r', line) - line - 7);
  // Finds the start of the second amount: skip the leading spaces, go to the space after the first
  // amount, then to the next non-space. In "  1277.84   93.04" these are positions 2, 9 and 12.
  std::size_t split = totals.find_first_not_of(' ', totals.find(' ', totals.find_first_not_of(' ')));
  EXPECT_EQ(totalSalesCents, centsOf(totals.substr(0, split))) << totals;
  EXPECT_EQ(taxesCents, centsOf(totals.substr(split))) << totals;
}

}  // namespace
}  // namespace kv
