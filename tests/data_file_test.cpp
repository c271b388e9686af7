// The data-file form: writing and reading comma-separated lines, and the
// safe replacing and appending of the shop's files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/data_file.h"
#include "numbers/errors.h"
#include "files/safe_file.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;
using testing::fatalErrorOf;

// Texts are quoted even when empty, numbers stay bare. A whole double is written without a point,
// a fraction below one without its leading zero (-0.5 becomes -.5), and a large value with a D
// exponent (1.5e16 becomes 1.5D+16).
TEST(WriteFormLine, QuotedTextsBareNumbersAndCrLf) {
  EXPECT_EQ(writeFormLine({std::string("C001"), std::string("Smith, John"), 1234.5, 0.0, -0.5,
                           1.5e16, std::string("")}),
            "\"C001\",\"Smith, John\",1234.5,0,-.5,1.5D+16,\"\"\r\n");
  EXPECT_EQ(writeFormLine({1001.0}), "1001\r\n");
}

TEST(DataReader, WrittenLinesReadBackToTheSameValues) {
  std::string contents =
      writeFormLine({std::string(" A1 "), std::string("01-31-1991"), 2.675, 0.0, 1.0 / 3}) +
      writeFormLine({std::string("B"), std::string(""), -1e-20, 1.5e16, 7.0});
  DataReader reader("salefile.dat", contents);
  EXPECT_EQ(reader.readText(), " A1 ");
  EXPECT_EQ(reader.readText(), "01-31-1991");
  EXPECT_EQ(reader.readDouble(), 2.675);
  EXPECT_EQ(reader.readDouble(), 0.0);
  // One third has no exact decimal. It is written with 15 digits, so the double read back differs
  // from 1.0 / 3 in its last bits; the comparison is made on the number's text instead.
  EXPECT_EQ(numberText(reader.readDouble()), ".333333333333333");
  EXPECT_EQ(reader.readText(), "B");
  EXPECT_EQ(reader.readText(), "");
  EXPECT_EQ(reader.readDouble(), -1e-20);
  EXPECT_EQ(reader.readDouble(), 1.5e16);
  // 7.0 was written as a bare 7, so the integer reader can take it from the same line as the
  // doubles before it.
  EXPECT_EQ(reader.readInteger(), 7);
  EXPECT_TRUE(reader.atEnd());
}

// The register's lines are read straight from the buffer, the closing
// quotes found eight bytes at a time: texts of every length up to 20, so
// that a quote falls at every place of a word and in the bytes after the
// last whole one, read back as written, line after line.
TEST(DataReader, RegisterLinesWithTextsOfEveryLengthReadBack) {
  std::string contents;
  // The two texts share 20 characters, so as n grows the first runs from empty to 20 while the
  // second shrinks to empty. The quotes between them move one byte each round. The added 0.25 is
  // exact in binary, which lets the amounts be compared with EXPECT_EQ.
  for (std::size_t n = 0; n <= 20; ++n)
    contents += writeFormLine(
        {std::string(n, 'C'), std::string(20 - n, 'D'), static_cast<double>(n) + 0.25, 0.0, -1.5});
  DataReader reader("salefile.dat", contents);
  for (std::size_t n = 0; n <= 20; ++n) {
    SCOPED_TRACE(n);
    std::string code, date;
    double amounts[3] = {};
    ASSERT_TRUE(reader.readRegisterFormLine(code, date, amounts));
    EXPECT_EQ(code, std::string(n, 'C'));
    EXPECT_EQ(date, std::string(20 - n, 'D'));
    EXPECT_EQ(amounts[0], static_cast<double>(n) + 0.25);
    EXPECT_EQ(amounts[1], 0.0);
    EXPECT_EQ(amounts[2], -1.5);
  }
  EXPECT_TRUE(reader.atEnd());
}

// With each number its decimal as written, where it is a plain one of at
// most 15 significant digits; an exponent or 16 digits give none.
TEST(DataReader, RegisterLinesGiveTheDecimalsTheirNumbersWrite) {
  // The digits are the number without its point and sign, and places counts those after the point:
  // 012.50 gives 1250 with 2 places, so a leading zero drops out but a trailing one stays; -.0070
  // gives 70 with 4 places. 1234567890.123456 has 10 + 6 = 16 digits, one too many.
  DataReader reader("salefile.dat",
                    "\"A\",\"01-02-1993\",012.50,1E2,-.0070\r\n"
                    "\"B\",\"01-02-1993\",1234567890.123456,0,7\n");
  std::string code, date;
  double amounts[3] = {};
  WrittenDecimal written[3];
  ASSERT_TRUE(reader.readRegisterFormLine(code, date, amounts, written));
  EXPECT_EQ(amounts[1], 100.0);
  EXPECT_EQ(written[0].digits, 1250u);
  EXPECT_EQ(written[0].places, 2);
  // A negative places is the sign that no decimal was given; digits has no meaning then, so it is
  // not checked.
  EXPECT_LT(written[1].places, 0);
  EXPECT_EQ(written[2].digits, 70u);
  EXPECT_EQ(written[2].places, 4);
  // The same array is passed again on purpose: entry 1 was left with negative places by 1E2 and
  // must now be set to 0 places for the plain 0, while entry 0 goes the other way.
  ASSERT_TRUE(reader.readRegisterFormLine(code, date, amounts, written));
  EXPECT_LT(written[0].places, 0);
  EXPECT_EQ(written[1].digits, 0u);
  EXPECT_EQ(written[1].places, 0);
  EXPECT_EQ(written[2].digits, 7u);
  EXPECT_EQ(written[2].places, 0);
  EXPECT_TRUE(reader.atEnd());
}

// One input and the texts it must yield, in reading order; after the last of them the reader must
// be at its end.
struct TextsCase {
  const char* contents;
  std::vector<std::string> values;
};

TEST(DataReader, SplitsValuesAtCommasAndLineEnds) {
  // Blanks around a bare text are dropped, those inside quotes kept, and whatever stands between a
  // closing quote and the next comma is skipped. An empty line or a comma right before a line end
  // gives an empty text, but a line end that closes the data gives no extra one. The literal with
  // \x1a is split in two because d, e and f are hex digits and would otherwise become part of the
  // escape.
  const TextsCase cases[] = {
      {"\"Smith, John\",next\r\n", {"Smith, John", "next"}},
      {"  abc   ,  def  \r\n", {"abc", "def"}},
      {"one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
      {"\"quoted\"  junk,after", {"quoted", "after"}},
      {"\"  keep  \"  \r\nx", {"  keep  ", "x"}},
      {"a,,b", {"a", "", "b"}},
      {"first\r\n\r\nthird\r\n", {"first", "", "third"}},
      {"a,\r\nb", {"a", "", "b"}},
      {"abc\x1a"
       "def,ghi",
       {"abc"}},
      {"\"no closing quote, to the end", {"no closing quote, to the end"}},
      {"\"line\r\nend inside\"", {"line\r\nend inside"}},
      {"Thank you, come again\r\n", {"Thank you", "come again"}},
      {"\"a\"\r\"b\"\n\"c\"\r", {"a", "b", "c"}},
      {"\"\",\"\"\r\n\"x\"", {"", "", "x"}},
  };
  for (const TextsCase& c : cases) {
    SCOPED_TRACE(c.contents);
    // Read as new texts, and into one string that held a value before.
    DataReader reader("test.dat", c.contents);
    DataReader into("test.dat", c.contents);
    std::string held = "held before";
    for (const std::string& value : c.values) {
      EXPECT_EQ(reader.readText(), value);
      // The string still holds the value of the round before, so the call has to replace it and
      // not add to it. In a,,b the second value must empty a string that holds "a".
      into.readText(held);
      EXPECT_EQ(held, value);
    }
    EXPECT_TRUE(reader.atEnd());
    EXPECT_TRUE(into.atEnd());
  }
}

TEST(DataReader, AtEndWhenOnlyBlanksLineEndsAndTheEndMarkRemain) {
  EXPECT_TRUE(DataReader("a.dat", "").atEnd());
  // What follows the mark is not data, so the word junk does not keep the reader from being at its
  // end.
  EXPECT_TRUE(DataReader("a.dat", " \r\n \r\n\x1a junk").atEnd());
  EXPECT_FALSE(DataReader("a.dat", "\r\n x").atEnd());
  // A tab is not one of the blanks skipped here; it counts as a value still to be read.
  EXPECT_FALSE(DataReader("a.dat", "\t").atEnd());
}

TEST(DataReader, NumbersTakeASignAPointAndADOrEExponent) {
  DataReader reader("posdata.cfg",
                    "1.5D+3, -2.5e-1,  .5  ,,+7,1d2,\" 42 \",3E,1E-400,0.06\r\n1000\r\n");
  // D and E, in either case, start an exponent, and one without digits counts as none (3E is 3).
  // The empty value between two commas reads as 0, quotes around a number are allowed, and 1E-400,
  // too small for a double, becomes 0 without an error.
  for (double expected : {1500.0, -0.25, 0.5, 0.0, 7.0, 100.0, 42.0, 3.0, 0.0, 0.06})
    EXPECT_EQ(reader.readDouble(), expected);
  EXPECT_EQ(reader.readInteger(), 1000);
}

TEST(DataReader, IntegersAreRoundedAndMustFitSixteenBits) {
  // Halves are rounded away from zero, 2.5 to 3 and -2.5 to -3, and the range is checked after
  // rounding: 32767.4 becomes 32767 and fits, while 32767.5 would become 32768 and overflows.
  DataReader reader("invfile.dat", "-32768,32767.4,2.5,-2.5,32767.5\r\n");
  EXPECT_EQ(reader.readInteger(), -32768);
  EXPECT_EQ(reader.readInteger(), 32767);
  EXPECT_EQ(reader.readInteger(), 3);
  EXPECT_EQ(reader.readInteger(), -3);
  EXPECT_EQ(fatalErrorOf([&] { reader.readInteger(); }), "Overflow | invfile.dat");
}

// The flag picks the reader under test, since some inputs fail only as integers: 40000 is a good
// double but does not fit 16 bits.
struct ErrorCase {
  const char* contents;
  bool integer;
  const char* error;
};

TEST(DataReader, BadValuesAndReadingPastTheEndAreFatalAndNameTheFile) {
  // A blank inside a number is a mismatch, so 1 2 is not joined to 12. Too large is fatal even for
  // a double (1E999), unlike too small, which reads as 0. Input with nothing but blanks and line
  // ends has no value at all, so reading it is past the end, not an empty value.
  const ErrorCase cases[] = {
      {"abc", false, "Type mismatch | custfile.dat"},
      {"12x", false, "Type mismatch | custfile.dat"},
      {"1 2", true, "Type mismatch | custfile.dat"},
      {"-", false, "Type mismatch | custfile.dat"},
      {"1E999", false, "Overflow | custfile.dat"},
      {"40000", true, "Overflow | custfile.dat"},
      {"-32769", true, "Overflow | custfile.dat"},
      {"", false, "Input past end of file | custfile.dat"},
      {" \r\n", true, "Input past end of file | custfile.dat"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.contents);
    DataReader reader("custfile.dat", c.contents);
    EXPECT_EQ(fatalErrorOf([&] { c.integer ? reader.readInteger() : reader.readDouble(); }),
              c.error);
  }
  DataReader reader("custfile.dat", "\"last\"\r\n");
  reader.readText();
  // The line end after "last" closes that value and does not start an empty one, so a second read
  // has nothing left.
  EXPECT_EQ(fatalErrorOf([&] { reader.readText(); }), "Input past end of file | custfile.dat");
}

// Adds to the shop fixture a listing of its directory and a way to make writes fail. The tests use
// bare file names and look for them in shopDirectory, so they rely on it being the working
// directory.
class DataFileTest : public ShopTest {
 protected:
  // The entries of the shop directory.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(shopDirectory))
      names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no set order; sorting lets the tests compare with
    // a fixed list. Capitals sort before small letters, so INVFILE.DAT comes before listfile.dat.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs `action` in a child process whose files may grow to `limit` bytes;
  // returns the error text the child failed with.
  template <typename Action>
  static std::string inChildWithFileLimit(rlim_t limit, Action action) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
      return "no pipe";
    // The limit is set in a child because a lowered hard limit cannot be raised again by an
    // ordinary process and would strike the tests that follow. The action runs on a copy of
    // memory, so only its changes to files and the text sent through the pipe reach the parent.
    pid_t child = fork();
    if (child == 0) {
      close(pipeEnds[0]);
      // Growing a file past the limit raises SIGXFSZ, which kills the process by default. With the
      // signal ignored the write call fails with an error instead, and the code under test gets to
      // handle it.
      signal(SIGXFSZ, SIG_IGN);
      rlimit rl{limit, limit};
      setrlimit(RLIMIT_FSIZE, &rl);
      std::string result = fatalErrorOf(action);
      // The size limit holds for files, not for pipes, so the report gets through even when the
      // limit is only a few bytes.
      ssize_t written = write(pipeEnds[1], result.data(), result.size());
      // Leaves without running exit handlers or flushing stdio buffers copied from the parent,
      // which could print test output twice. It also keeps the child from returning into gtest and
      // running the remaining tests.
      _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    // The parent must close its own copy of the write end before reading: read reports the end
    // only when no write end is open, so the loop below would otherwise wait forever.
    close(pipeEnds[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
      result.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    // Collects the ended child so that it does not stay behind as a zombie.
    waitpid(child, &status, 0);
    return result;
  }
};

TEST_F(DataFileTest, MissingFileIsNotFound) {
  EXPECT_EQ(fatalErrorOf([] { readWholeFile("POSMSG.DAT"); }), "File not found | POSMSG.DAT");
  EXPECT_FALSE(fileExists("POSMSG.DAT"));
  std::filesystem::create_directory("custfile.dat");
  // A directory of that name does not count as an existing file, yet reading it gives a different
  // error from a missing one, so the user learns that something is in the way.
  EXPECT_FALSE(fileExists("custfile.dat"));
  EXPECT_EQ(fatalErrorOf([] { readWholeFile("custfile.dat"); }),
            "Not a regular file | custfile.dat");
}

TEST_F(DataFileTest, NamesMatchWithoutRegardToCase) {
  writeFile("POSMSG.DAT", "Thank you\r\n");
  EXPECT_TRUE(fileExists("posmsg.dat"));
  EXPECT_EQ(readWholeFile("PosMsg.Dat"), "Thank you\r\n");
  EXPECT_EQ(shopFileName("posmsg.dat"), "POSMSG.DAT");
  // A name that matches no file comes back as given, so a new file gets the caller's spelling.
  EXPECT_EQ(shopFileName("new.dat"), "new.dat");
}

TEST_F(DataFileTest, ReplaceKeepsTheSpellingAndLeavesNoTemporaryFile) {
  writeFile("INVFILE.DAT", "1000\r\n");
  replaceFile("invfile.dat", "1001\r\n");
  EXPECT_EQ(readFile("INVFILE.DAT"), "1001\r\n");
  // No such file exists yet, so replacing also creates, and empty contents still give a file, one
  // of zero bytes.
  replaceFile("listfile.dat", "");
  EXPECT_EQ(entries(), (std::vector<std::string>{"INVFILE.DAT", "listfile.dat"}));
  EXPECT_EQ(readFile("listfile.dat"), "");
}

TEST_F(DataFileTest, AFailedReplaceLeavesTheOldFileWhole) {
  std::string old = writeFormLine({std::string("C001"), std::string("Old Customer")});
  writeFile("custfile.dat", old);
  // 100000 bytes cannot fit under the 4096 limit, so the write breaks off partway. The old file
  // survives because the new contents go to a temporary file first and take over the name only
  // once they are complete.
  std::string error =
      inChildWithFileLimit(4096, [] { replaceFile("custfile.dat", std::string(100000, 'x')); });
  EXPECT_EQ(error, "Disk full | custfile.dat");
  EXPECT_EQ(readFile("custfile.dat"), old);
  EXPECT_EQ(entries(), std::vector<std::string>{"custfile.dat"});
}

TEST_F(DataFileTest, AScratchFileTakesThePlaceOfTheOldOneOnlyWhenCommitted) {
  writeFile("tempfile.dat", "old\r\n");
  {
    ScratchFileReplacement work("TEMPFILE.DAT");  // any case: the existing file's name
    work.write("first piece\r\n");
    work.write(std::string(100000, 'y'));
    EXPECT_EQ(readFile("tempfile.dat"), "old\r\n");  // a reader still sees the old file
    work.write("\r\nlast piece\r\n");
    work.commit();
  }
  EXPECT_EQ(readFile("tempfile.dat"),
            "first piece\r\n" + std::string(100000, 'y') + "\r\nlast piece\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"tempfile.dat"});
  {
    // Leaving the scope without commit must drop the work: the old contents stay, and the listing
    // below shows that the temporary file is gone too.
    ScratchFileReplacement abandoned("tempfile.dat");
    abandoned.write("never committed");
  }
  EXPECT_EQ(readFile("tempfile.dat").substr(0, 11), "first piece");
  EXPECT_EQ(entries(), std::vector<std::string>{"tempfile.dat"});
}

TEST_F(DataFileTest, AScratchFileThatCannotBeWrittenIsFatalAndLeavesTheOldOne) {
  writeFile("tempfile.dat", "old\r\n");
  std::string error = inChildWithFileLimit(4096, [] {
    ScratchFileReplacement work("tempfile.dat");
    // Each piece fits under 4096 bytes alone, but the two make 6000. The error may come from a
    // write or from the commit, depending on when the bytes reach the file; the test accepts
    // either.
    work.write(std::string(3000, 'x'));
    work.write(std::string(3000, 'x'));
    work.commit();
  });
  EXPECT_EQ(error, "Disk full | tempfile.dat");
  EXPECT_EQ(readFile("tempfile.dat"), "old\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"tempfile.dat"});
}

TEST_F(DataFileTest, AppendAddsRecordsAndCreatesTheFile) {
  appendToFile("salefile.dat", "\"A\",1\r\n");
  // The second name differs only in case and must find the file the first call created, not start
  // another beside it.
  appendToFile("SALEFILE.DAT", "\"B\",2\r\n");
  EXPECT_EQ(readFile("salefile.dat"), "\"A\",1\r\n\"B\",2\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"salefile.dat"});
}

TEST_F(DataFileTest, AFailedAppendLeavesNoTornRecord) {
  writeFile("salefile.dat", "\"A\",1\r\n");
  // The file holds 7 bytes, so the limit of 16 leaves room for 9 of the record's 28. A write cut
  // short there would leave part of a record, which has to be taken back for the file to read as
  // before.
  std::string error = inChildWithFileLimit(
      16, [] { appendToFile("salefile.dat", "\"B\",\"01-02-1991\",100,6,106\r\n"); });
  EXPECT_EQ(error, "Disk full | salefile.dat");
  EXPECT_EQ(readFile("salefile.dat"), "\"A\",1\r\n");
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

namespace fs = std::filesystem;

class DataFileKindsTest : public DataFileTest {};

// A pipe, a device and a directory in place of a data file: every way of
// opening one is refused at once, naming the file, and nothing is opened
// that could block or act.
TEST_F(DataFileKindsTest, PipesDevicesAndDirectoriesAreNotRegularFiles) {
  struct Kind {
    const char* what;
    // A plain function pointer, so the lambdas below can capture nothing. Returning void is also
    // what allows ASSERT_EQ inside one of them.
    void (*make)();
  };
  const Kind kinds[] = {
      {"a named pipe", [] { ASSERT_EQ(mkfifo("custfile.dat", 0600), 0); }},
      {"a link to /dev/zero", [] { fs::create_symlink("/dev/zero", "custfile.dat"); }},
      {"a link to /dev/null", [] { fs::create_symlink("/dev/null", "custfile.dat"); }},
      {"a directory", [] { fs::create_directory("custfile.dat"); }},
  };
  const std::string refused = "Not a regular file | custfile.dat";
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    // Clears away the kind made in the round before. A link is removed itself and not followed, so
    // /dev/zero and /dev/null are not touched.
    fs::remove_all("custfile.dat");
    kind.make();
    // An ordinary open of a pipe for reading waits until someone opens it for writing. If the
    // check were lost, this test would hang rather than fail.
    EXPECT_EQ(fatalErrorOf([] { readWholeFile("custfile.dat"); }), refused);
    EXPECT_EQ(fatalErrorOf([] { DataReader reader("custfile.dat"); }), refused);
    EXPECT_EQ(fatalErrorOf([] { appendToFile("custfile.dat", "x\r\n"); }), refused);
    EXPECT_EQ(fatalErrorOf([] { replaceFile("custfile.dat", "x\r\n"); }), refused);
    EXPECT_EQ(entries(), std::vector<std::string>{"custfile.dat"});  // no temporary left
  }
}

TEST_F(DataFileKindsTest, NoLineMayPassOneMebibyte) {
  std::string longest(kMaxDataLineBytes, 'x');
  writeFile("custfile.dat", "\"A\"\r\n" + longest + "\r\n");
  // The 7 extra bytes are the first line's 5, two quotes, a letter, CR and LF, and the last line's
  // CR LF. The line end is not counted towards the bound, so a line of exactly kMaxDataLineBytes
  // passes.
  EXPECT_EQ(readWholeFile("custfile.dat").size(), kMaxDataLineBytes + 7);
  DataReader reader("custfile.dat");
  EXPECT_EQ(reader.readText(), "A");
  EXPECT_EQ(reader.readText(), longest);
  EXPECT_TRUE(reader.atEnd());

  // Past the bound by more than a block read ahead.
  writeFile("custfile.dat", "\"A\"\r\n" + longest + std::string(100000, 'x') + "\r\n");
  EXPECT_EQ(fatalErrorOf([] { readWholeFile("custfile.dat"); }), "Line too long | custfile.dat");
  // The reader takes the file in blocks, so the error may come while opening, in atEnd or in
  // readText; the loop covers them all.
  EXPECT_EQ(fatalErrorOf([] {
              DataReader reader("custfile.dat");
              while (!reader.atEnd())
                reader.readText();
            }),
            "Line too long | custfile.dat");
  // The bound also holds for what follows an end-of-file mark, which is kept text and not values.
  writeFile("custfile.dat", "\x1a" + longest + "x");
  EXPECT_EQ(fatalErrorOf([] { DataReader("custfile.dat").textAfterMark(); }),
            "Line too long | custfile.dat");
}

// Values read from the file a block at a time are the values read from its
// bytes in memory, across the blocks' edges.
TEST_F(DataFileKindsTest, ReadingInBlocksGivesTheSameValues) {
  std::string contents;
  // Names, texts and numbers of changing length keep the lines from lining up with the blocks, so
  // a block's edge can fall in different parts of a line. Multiples of 0.25 are exact, so the
  // doubles can be compared directly.
  for (int k = 0; k < 20000; ++k)
    contents += writeFormLine({"C" + std::to_string(k), std::string(k % 40, 'n'), k * 0.25});
  contents += "\x1a\"kept\"\r\n";
  writeFile("salefile.dat", contents);
  DataReader fromFile("salefile.dat");
  DataReader inMemory("salefile.dat", contents);
  int records = 0;
  std::string name;
  while (!inMemory.atEnd()) {
    // The two readers must stay in step: this catches the file's reader ending early, and the
    // check after the loop catches it going on too long. Texts are taken through both forms of
    // readText.
    ASSERT_FALSE(fromFile.atEnd());
    ASSERT_EQ(fromFile.readText(), inMemory.readText());
    fromFile.readText(name);
    ASSERT_EQ(name, inMemory.readText());
    ASSERT_EQ(fromFile.readDouble(), inMemory.readDouble());
    ++records;
  }
  EXPECT_TRUE(fromFile.atEnd());
  EXPECT_EQ(records, 20000);
  EXPECT_EQ(fromFile.textAfterMark(), "\x1a\"kept\"\r\n");
}

// Read up to its complete lines, a file ends at its last line feed, at any
// block size: what follows (a record being appended) is not read, not even
// as the text after an end-of-file mark.
TEST_F(DataFileKindsTest, TheCompleteLinesEndAtTheLastLineFeed) {
  struct Case {
    const char* contents;
    std::vector<std::string> values;
    const char* afterMark;
  };
  const Case cases[] = {
      {"\"A\",1\r\n\"B\",2\r\n\"C\",3", {"A", "1", "B", "2"}, ""},
      {"\"A\",1\r\n\"B\",2\r", {"A", "1", "B", "2"}, ""},  // a lone CR ends a line
      {"\"A\",1\n\"B\",2\n", {"A", "1", "B", "2"}, ""},
      {"\"A\",1\r\n\x1a\"B\",2", {"A", "1"}, ""},
      {"\"A\",1\r\n\x1a\"B\",2\r\n", {"A", "1"}, "\x1a\"B\",2\r\n"},
      {"\"A\",1", {}, ""},
  };
  for (const auto& [contents, values, afterMark] : cases) {
    writeFile("salefile.dat", contents);
    // Blocks of 1 and 4 bytes put edges inside values and between a CR and its LF; the largest
    // size takes each of these inputs whole.
    for (std::size_t blockBytes : {std::size_t{1}, std::size_t{4}, std::size_t{1} << 20}) {
      DataReader reader("salefile.dat", blockBytes, ReadExtent::completeLines);
      std::vector<std::string> read;
      while (!reader.atEnd())
        read.push_back(reader.readText());
      EXPECT_EQ(read, values) << contents << " in blocks of " << blockBytes;
      // Text after the mark is given only as far as its line is complete: "B",2 without a line end
      // gives nothing, with CR LF it comes back whole, the mark included.
      EXPECT_EQ(reader.textAfterMark(), afterMark) << contents;
    }
  }
}

TEST(DataReaderMark, TextAfterTheMarkIsKeptUnlessOnlyLineEndsFollowIt) {
  struct Case {
    const char* contents;
    const char* kept;
  };
  // Further marks and line ends after the first mark count as nothing, but a single blank is
  // enough for the text to be kept. What is kept begins with the mark itself, so it can be written
  // back as it stood.
  const Case cases[] = {
      {"1000\r\n", ""},
      {"1000\r\n\x1a", ""},
      {"1000\r\n\x1a\r\n\x1a\x1a", ""},
      {"1000\r\n\x1a\"B2\",\"Kept\"\r\n", "\x1a\"B2\",\"Kept\"\r\n"},
      {"1000\r\n\x1a ", "\x1a "},
  };
  for (const Case& c : cases) {
    DataReader reader("invfile.dat", c.contents);
    EXPECT_EQ(reader.readInteger(), 1000) << c.contents;
    EXPECT_EQ(reader.textAfterMark(), c.kept) << c.contents;
  }
}

// An end-of-file mark that ends the sales file is cut off before a record
// is appended, so the record is read after the old ones; text after a mark
// is never cut.
TEST_F(DataFileKindsTest, AppendCutsAnEndMarkThatEndsTheFile) {
  const std::string old = "\"A1\",\"01-01-2000\",5,0,5\r\n";
  const std::string added = "\"B2\",\"02-02-2000\",1,0,1\r\n";
  struct Case {
    std::string before;
    std::string after;
  };
  // A last line without its line end gets one before the new record, with or without a mark after
  // it; otherwise the two records would run together. With a note after the mark nothing is cut,
  // and the record goes behind the note.
  const Case cases[] = {
      {"", added},
      {old, old + added},
      {old + "\x1a", old + added},
      {old + "\x1a\r\n", old + added},
      {old + "\x1a\x1a\x1a", old + added},
      {"\"A1\",\"01-01-2000\",5,0,5\x1a", old + added},
      {"\"A1\",\"01-01-2000\",5,0,5", old + added},
      {old + "\x1a\"old note\"\r\n", old + "\x1a\"old note\"\r\n" + added},
  };
  for (const Case& c : cases) {
    writeFile("salefile.dat", c.before);
    appendToFile("salefile.dat", added);
    EXPECT_EQ(readFile("salefile.dat"), c.after) << c.before;
  }
}

// A data file kept as a link (the shop's data on another disk) stays a
// link: the new contents replace the link's target, beside it.
TEST_F(DataFileKindsTest, LinksStayLinksAndTheirTargetsGetTheNewContents) {
  fs::path other = fs::path(shopDirectory) / "other";
  fs::create_directories(other / "deeper");
  writeFile((other / "custfile.dat").string(), "old\r\n");
  writeFile((other / "deeper" / "invfile.dat").string(), "1000\r\n");
  writeFile((other / "salefile.dat").string(), "\"A\",1\r\n");
  fs::create_symlink(other / "custfile.dat", "custfile.dat");       // absolute
  fs::create_symlink("other/deeper/invlink", "invfile.dat");        // relative,
  // A relative target is resolved from the folder of the link that holds it. This one therefore
  // means other/deeper/invfile.dat; taken from the shop directory it would lead back to the first
  // link and go round in a circle.
  fs::create_symlink("invfile.dat", other / "deeper" / "invlink");  // through a second link
  fs::create_symlink(other / "salefile.dat", "salefile.dat");
  replaceFile("custfile.dat", "new\r\n");
  // The name in capitals must first be matched to the link invfile.dat, and then both links
  // followed to the file that gets the new contents.
  replaceFile("INVFILE.DAT", "1001\r\n");
  appendToFile("salefile.dat", "\"B\",2\r\n");
  for (const char* name : {"custfile.dat", "invfile.dat", "salefile.dat"})
    EXPECT_TRUE(fs::is_symlink(name)) << name;
  EXPECT_TRUE(fs::is_symlink(other / "deeper" / "invlink"));
  EXPECT_EQ(readFile((other / "custfile.dat").string()), "new\r\n");
  EXPECT_EQ(readFile((other / "deeper" / "invfile.dat").string()), "1001\r\n");
  EXPECT_EQ(readFile((other / "salefile.dat").string()), "\"A\",1\r\n\"B\",2\r\n");
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"custfile.dat", "invfile.dat", "other", "salefile.dat"}));
  std::vector<std::string> inOther;
  // Temporary files for a linked target are made beside the target, so the shop listing alone
  // would not show one left behind; the target's folders are searched as well.
  for (const auto& entry : fs::recursive_directory_iterator(other))
    inOther.push_back(entry.path().filename().string());
  std::sort(inOther.begin(), inOther.end());
  EXPECT_EQ(inOther, (std::vector<std::string>{"custfile.dat", "deeper", "invfile.dat", "invlink",
                                               "salefile.dat"}));
}

// A link planted where a temporary file could be expected is never
// followed: its target stays as it was.
TEST_F(DataFileKindsTest, ALinkToAMissingFileIsNeverWrittenThrough) {
  // The shop keeps its data on a disk that is not mounted: an empty folder.
  fs::create_directory("disk");
  fs::create_symlink("disk/custfile.dat", "custfile.dat");
  fs::create_symlink("disk/salefile.dat", "salefile.dat");
  // The message names both the link and where it leads, since the link itself is there and a bare
  // "not found" would puzzle the user.
  EXPECT_EQ(fatalErrorOf([] { replaceFile("custfile.dat", ""); }),
            "File not found | custfile.dat (a link to ./disk/custfile.dat)");
  EXPECT_EQ(fatalErrorOf([] { appendToFile("salefile.dat", "x"); }),
            "File not found | salefile.dat (a link to ./disk/salefile.dat)");
  // Neither call may create its target or leave a temporary file in the folder, where a disk
  // mounted later would hide it.
  EXPECT_TRUE(fs::is_empty("disk"));
}

TEST_F(DataFileKindsTest, APlantedLinkAtATemporaryNameIsNeverFollowed) {
  fs::path victim = fs::path(shopDirectory) / "victim";
  writeFile(victim.string(), "precious\r\n");
  writeFile("invfile.dat", "1000\r\n");
  // This is how a temporary name for invfile.dat begins, with the process id but without the
  // ending that real ones carry.
  std::string planted = ".invfile.dat.tmp-" + std::to_string(getpid());
  fs::create_symlink(victim, planted);
  replaceFile("invfile.dat", "1001\r\n");
  EXPECT_EQ(readFile(victim.string()), "precious\r\n");
  EXPECT_FALSE(fs::is_symlink("invfile.dat"));
  EXPECT_EQ(readFile("invfile.dat"), "1001\r\n");
  // The planted link must be left alone as well: neither replaced, nor renamed over the data file,
  // nor removed.
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_EQ(entries().size(), 3u);  // invfile.dat, the planted link, victim
}

TEST_F(DataFileKindsTest, TemporaryNamesCannotBeGuessedAndAreNeverReused) {
  std::string first, second;
  // The call creates the file, returns an open descriptor that the caller has to close, and puts
  // the chosen name into the string. The file keeps existing after the close.
  int a = createTemporaryFile("custfile.dat", first);
  int b = createTemporaryFile("custfile.dat", second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  close(a);
  close(b);
  EXPECT_NE(first, second);
  pid_t pid = 0;
  // The process id can be read back out of the name, which tells whose temporary file it is.
  EXPECT_TRUE(isTemporaryFileName(first, pid));
  EXPECT_EQ(pid, getpid());
  std::string prefix = ".custfile.dat.tmp-" + std::to_string(getpid()) + "-";
  EXPECT_EQ(first.substr(0, prefix.size()), prefix);
  // After the process id and a dash come 16 more characters; they make two names from the same
  // process for the same file differ.
  EXPECT_EQ(first.size(), prefix.size() + 16);
}

}  // namespace
}  // namespace kv
