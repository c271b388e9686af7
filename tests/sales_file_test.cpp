// The sales file and the invoice-number file.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "numbers/errors.h"
#include "records/sales_file.h"
#include "reports/report_data.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

// The tests write the two files as exact bytes, run one routine and compare the bytes left behind.
// Sales records are then read back in two ways, field by field through DataReader and through
// forEachReportedSale, since both must accept what appendSalesRecord wrote.
class SalesFileTest : public ShopTest {};

// The file holds the last number given out, not the next one: 1000 is read, 1001 is returned and
// 1001 is written back.
TEST_F(SalesFileTest, InvoiceNumbersStartAfterTheStartValue) {
  createSalesFiles(1000);
  EXPECT_EQ(readFile("invfile.dat"), "1000\r\n");
  EXPECT_EQ(readFile("salefile.dat"), "");
  EXPECT_EQ(nextInvoiceNumber(), 1001);
  EXPECT_EQ(readFile("invfile.dat"), "1001\r\n");
}

// The "x" is no valid record, which shows that a file's presence alone decides and its contents
// are not judged.
TEST_F(SalesFileTest, ExistingFilesStayUnchanged) {
  writeFile("invfile.dat", "77\r\n");
  writeFile("salefile.dat", "x");
  createSalesFiles(1000);
  EXPECT_EQ(readFile("invfile.dat"), "77\r\n");
  EXPECT_EQ(readFile("salefile.dat"), "x");
}

// Text goes in quotes, so the comma in "B,2" does not split the field, and numbers drop a leading
// zero: 0.5 is written as .5.
TEST_F(SalesFileTest, RecordsAreAppendedInTheWriteForm) {
  appendSalesRecord("A100", "03-15-1993", 20, 1.2, 21.2);
  appendSalesRecord("B,2", "03-15-1993", 0.5, 0, 0.5);
  EXPECT_EQ(readFile("salefile.dat"),
            "\"A100\",\"03-15-1993\",20,1.2,21.2\r\n\"B,2\",\"03-15-1993\",.5,0,.5\r\n");
  DataReader reader("salefile.dat", readFile("salefile.dat"));
  // Read only to move past the A100 record.
  readSalesRecord(reader);
  SalesRecord second = readSalesRecord(reader);
  EXPECT_EQ(second.customerCode, "B,2");
  EXPECT_EQ(second.total, 0.5);
  EXPECT_TRUE(reader.atEnd());
}

// 19.99 * 0.0725 is written as 1.449275: the amount is not rounded to cents, and fifteen digits
// are few enough to hide the binary remainder of the product.
TEST_F(SalesFileTest, UnroundedAmountsKeepFifteenDigits) {
  appendSalesRecord("A", "01-01-1993", 19.99, 19.99 * 0.0725, 19.99 + 19.99 * 0.0725);
  EXPECT_EQ(readFile("salefile.dat"), "\"A\",\"01-01-1993\",19.99,1.449275,21.439275\r\n");
}

// A sales file ending in character 26 (as older programs wrote it): a new
// record follows the old ones, and the reports read both.
TEST_F(SalesFileTest, ASaleAfterAnEndMarkIsSeenByTheReports) {
  writeFile("salefile.dat", "\"A1\",\"01-01-2000\",5,0,5\r\n\x1a");
  appendSalesRecord("B2", "03-15-1993", 20, 1.2, 21.2);
  // The end mark is gone and the new record starts where it stood.
  EXPECT_EQ(readFile("salefile.dat"),
            "\"A1\",\"01-01-2000\",5,0,5\r\n\"B2\",\"03-15-1993\",20,1.2,21.2\r\n");
  std::vector<std::string> codes;
  ReportTotals totals =
      forEachReportedSale(ReportParametersRecord{}, ReportKind::kSalesTax,
                          [&](const ReportedSale& r) { codes.emplace_back(r.customerCode); });
  EXPECT_EQ(codes, (std::vector<std::string>{"A1", "B2"}));
  EXPECT_EQ(totals.total, 26.2);
}

// Whatever ends the last line (CR LF, LF, a lone CR as an old editor left
// it, or nothing), the new record stands on the next line with no empty
// line before it, and both reports' readings take the two records.
TEST_F(SalesFileTest, TheNewRecordFollowsTheLastLineWhateverEndsIt) {
  const std::string old = "\"A1\",\"01-01-2000\",5,0,5";
  const std::string added = "\"B2\",\"03-15-1993\",20,1.2,21.2\r\n";
  // Each pair is the end found and the end kept. Only a missing end is supplied, as CR LF; an
  // existing LF or lone CR is not rewritten, and an end mark after it is dropped.
  const std::pair<const char*, const char*> endings[] = {
      {"\r\n", "\r\n"}, {"\n", "\n"}, {"\r", "\r"}, {"", "\r\n"}, {"\r\x1a", "\r"}};
  for (const auto& [ending, kept] : endings) {
    writeFile("salefile.dat", old + ending);
    appendSalesRecord("B2", "03-15-1993", 20, 1.2, 21.2);
    // PrintToString shows the control characters of the ending as escapes, which would otherwise
    // be invisible in a failure message.
    EXPECT_EQ(readFile("salefile.dat"), old + kept + added) << ::testing::PrintToString(ending);
    std::vector<std::string> codes;
    ReportTotals totals =
        forEachReportedSale(ReportParametersRecord{}, ReportKind::kSalesTax,
                            [&](const ReportedSale& r) { codes.emplace_back(r.customerCode); });
    EXPECT_EQ(codes, (std::vector<std::string>{"A1", "B2"})) << ::testing::PrintToString(ending);
    EXPECT_EQ(totals.total, 26.2);
    DataReader reader("salefile.dat");
    EXPECT_EQ(readSalesRecord(reader).customerCode, "A1");
    EXPECT_EQ(readSalesRecord(reader).customerCode, "B2");
    EXPECT_TRUE(reader.atEnd()) << ::testing::PrintToString(ending);
  }
}

// No record can make the reports' memory grow without end.
TEST_F(SalesFileTest, ARecordPastTheLineBoundStopsTheReport) {
  // The quote before the 8,388,608 x's is never closed and no line end follows, so nothing in the
  // data itself would stop the reading.
  writeFile("salefile.dat", "\"A1\",\"01-01-2000\",5,0,5\r\n\"" + std::string(8 << 20, 'x'));
  std::string report;
  try {
    forEachReportedSale(ReportParametersRecord{}, ReportKind::kSalesTax,
                        [](const ReportedSale&) {});
  } catch (const FatalError& e) {
    // If nothing is thrown, report stays empty and the comparison below fails, so this checks both
    // that the reading stops and with which message.
    report = e.what();
  }
  EXPECT_EQ(report, "Line too long in salefile.dat");
}

// An end mark with nothing but a line end after it is dropped when the number is rewritten. Real
// text after the mark is kept, together with the mark, behind the new number.
TEST_F(SalesFileTest, TheInvoiceFileKeepsTextAfterAnEndMark) {
  const std::pair<const char*, const char*> cases[] = {
      {"1000\r\n\x1a", "1001\r\n"},
      {"1000\r\n\x1a\r\n", "1001\r\n"},
      {"1000\r\n\x1aLast reset 1999\r\n", "1001\r\n\x1aLast reset 1999\r\n"},
  };
  for (const auto& [before, after] : cases) {
    writeFile("invfile.dat", before);
    EXPECT_EQ(nextInvoiceNumber(), 1001);
    EXPECT_EQ(readFile("invfile.dat"), after);
  }
}

// 32767 is the largest signed 16-bit number. The error has to come before the write, so the file
// still holds 32767 and the next call fails in the same way.
TEST_F(SalesFileTest, TheLastInvoiceNumberIsNeverPassed) {
  writeFile("invfile.dat", "32767\r\n");
  EXPECT_THROW(nextInvoiceNumber(), FatalError);
  EXPECT_EQ(readFile("invfile.dat"), "32767\r\n");
}

// An empty file, a word and a number above 32767 are all refused without touching the file. The
// missing file comes last and must not be taken as a start from zero.
TEST_F(SalesFileTest, BrokenInvoiceFilesAreFatal) {
  for (const char* contents : {"", "abc\r\n", "99999\r\n"}) {
    writeFile("invfile.dat", contents);
    EXPECT_THROW(nextInvoiceNumber(), FatalError) << contents;
    EXPECT_EQ(readFile("invfile.dat"), contents);
  }
  std::remove("invfile.dat");
  EXPECT_THROW(nextInvoiceNumber(), FatalError);
}

}  // namespace
}  // namespace kv
