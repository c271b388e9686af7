// The data-file form: writing and reading comma-separated lines, and the
// safe replacing and appending of the shop's files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/data_file.h"
#include "console/errors.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

// The error text of the FatalError that `action` throws, with what it concerns.
template <typename Action>
std::string fatalErrorOf(Action action) {
  try {
    action();
  } catch (const FatalError& e) {
    return e.error + " | " + e.concerning;
  }
  return "no error";
}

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
  EXPECT_EQ(numberText(reader.readDouble()), ".333333333333333");
  EXPECT_EQ(reader.readText(), "B");
  EXPECT_EQ(reader.readText(), "");
  EXPECT_EQ(reader.readDouble(), -1e-20);
  EXPECT_EQ(reader.readDouble(), 1.5e16);
  EXPECT_EQ(reader.readInteger(), 7);
  EXPECT_TRUE(reader.atEnd());
}

struct TextsCase {
  const char* contents;
  std::vector<std::string> values;
};

TEST(DataReader, SplitsValuesAtCommasAndLineEnds) {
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
  };
  for (const TextsCase& c : cases) {
    SCOPED_TRACE(c.contents);
    DataReader reader("test.dat", c.contents);
    for (const std::string& value : c.values)
      EXPECT_EQ(reader.readText(), value);
    EXPECT_TRUE(reader.atEnd());
  }
}

TEST(DataReader, AtEndWhenOnlyBlanksLineEndsAndTheEndMarkRemain) {
  EXPECT_TRUE(DataReader("a.dat", "").atEnd());
  EXPECT_TRUE(DataReader("a.dat", " \r\n \r\n\x1a junk").atEnd());
  EXPECT_FALSE(DataReader("a.dat", "\r\n x").atEnd());
  EXPECT_FALSE(DataReader("a.dat", "\t").atEnd());
}

TEST(DataReader, NumbersTakeASignAPointAndADOrEExponent) {
  DataReader reader("posdata.cfg",
                    "1.5D+3, -2.5e-1,  .5  ,,+7,1d2,\" 42 \",3E,1E-400,0.06\r\n1000\r\n");
  for (double expected : {1500.0, -0.25, 0.5, 0.0, 7.0, 100.0, 42.0, 3.0, 0.0, 0.06})
    EXPECT_EQ(reader.readDouble(), expected);
  EXPECT_EQ(reader.readInteger(), 1000);
}

TEST(DataReader, IntegersAreRoundedAndMustFitSixteenBits) {
  DataReader reader("invfile.dat", "-32768,32767.4,2.5,-2.5,32767.5\r\n");
  EXPECT_EQ(reader.readInteger(), -32768);
  EXPECT_EQ(reader.readInteger(), 32767);
  EXPECT_EQ(reader.readInteger(), 3);
  EXPECT_EQ(reader.readInteger(), -3);
  EXPECT_EQ(fatalErrorOf([&] { reader.readInteger(); }), "Overflow | invfile.dat");
}

struct ErrorCase {
  const char* contents;
  bool integer;
  const char* error;
};

TEST(DataReader, BadValuesAndReadingPastTheEndAreFatalAndNameTheFile) {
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
  EXPECT_EQ(fatalErrorOf([&] { reader.readText(); }), "Input past end of file | custfile.dat");
}

class DataFileTest : public ShopTest {
 protected:
  // The entries of the shop directory.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(shopDirectory))
      names.push_back(entry.path().filename().string());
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
    pid_t child = fork();
    if (child == 0) {
      close(pipeEnds[0]);
      signal(SIGXFSZ, SIG_IGN);
      rlimit rl{limit, limit};
      setrlimit(RLIMIT_FSIZE, &rl);
      std::string result = fatalErrorOf(action);
      ssize_t written = write(pipeEnds[1], result.data(), result.size());
      _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
      result.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
  }
};

TEST_F(DataFileTest, MissingFileIsNotFound) {
  EXPECT_EQ(fatalErrorOf([] { readWholeFile("POSMSG.DAT"); }), "File not found | POSMSG.DAT");
  EXPECT_FALSE(fileExists("POSMSG.DAT"));
  std::filesystem::create_directory("custfile.dat");
  EXPECT_FALSE(fileExists("custfile.dat"));
  EXPECT_EQ(fatalErrorOf([] { readWholeFile("custfile.dat"); }), "File not found | custfile.dat");
}

TEST_F(DataFileTest, NamesMatchWithoutRegardToCase) {
  writeFile("POSMSG.DAT", "Thank you\r\n");
  EXPECT_TRUE(fileExists("posmsg.dat"));
  EXPECT_EQ(readWholeFile("PosMsg.Dat"), "Thank you\r\n");
  EXPECT_EQ(shopFileName("posmsg.dat"), "POSMSG.DAT");
  EXPECT_EQ(shopFileName("new.dat"), "new.dat");
}

TEST_F(DataFileTest, ReplaceKeepsTheSpellingAndLeavesNoTemporaryFile) {
  writeFile("INVFILE.DAT", "1000\r\n");
  replaceFile("invfile.dat", "1001\r\n");
  EXPECT_EQ(readFile("INVFILE.DAT"), "1001\r\n");
  replaceFile("listfile.dat", "");
  EXPECT_EQ(entries(), (std::vector<std::string>{"INVFILE.DAT", "listfile.dat"}));
  EXPECT_EQ(readFile("listfile.dat"), "");
}

TEST_F(DataFileTest, AFailedReplaceLeavesTheOldFileWhole) {
  std::string old = writeFormLine({std::string("C001"), std::string("Old Customer")});
  writeFile("custfile.dat", old);
  std::string error =
      inChildWithFileLimit(4096, [] { replaceFile("custfile.dat", std::string(100000, 'x')); });
  EXPECT_EQ(error, "Disk full | custfile.dat");
  EXPECT_EQ(readFile("custfile.dat"), old);
  EXPECT_EQ(entries(), std::vector<std::string>{"custfile.dat"});
}

TEST_F(DataFileTest, AppendAddsRecordsAndCreatesTheFile) {
  appendToFile("salefile.dat", "\"A\",1\r\n");
  appendToFile("SALEFILE.DAT", "\"B\",2\r\n");
  EXPECT_EQ(readFile("salefile.dat"), "\"A\",1\r\n\"B\",2\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"salefile.dat"});
}

TEST_F(DataFileTest, AFailedAppendLeavesNoTornRecord) {
  writeFile("salefile.dat", "\"A\",1\r\n");
  std::string error = inChildWithFileLimit(
      16, [] { appendToFile("salefile.dat", "\"B\",\"01-02-1991\",100,6,106\r\n"); });
  EXPECT_EQ(error, "Disk full | salefile.dat");
  EXPECT_EQ(readFile("salefile.dat"), "\"A\",1\r\n");
}

}  // namespace
}  // namespace kv
