// The file primitives: line pieces through a fixed buffer, handles, and the
// file error code that takes the place of stopping the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "widgets/file_primitives.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

// Each test leaves small files in the directory, runs the primitives on them and reads the outcome
// from lastFileError(), since failures come back as a code rather than an exception. The code has
// to be read straight after the call it belongs to, because the next primitive clears it.
class FilePrimitivesTest : public ShopTest {
 protected:
  // Opens a file that must open.
  int openOrFail(const std::string& name) {
    // Starts at an invalid handle, so an open that never sets it fails the range check below. The
    // checks are EXPECT because gtest's ASSERT macros can't be used in a function that returns a
    // value.
    int handle = -1;
    openFileHandle(name, handle);
    EXPECT_EQ(lastFileError(), 0) << name;
    EXPECT_GE(handle, kFirstFileHandle);
    return handle;
  }
};

// The outcome of one read. Code 0 means the line's end was reached, 83 that the buffer filled up
// first, and 62 that nothing was left to read.
struct Piece {
  std::string text;
  int code;
};

// The list may stop before the file does, as only the listed reads are made; a closing {"", 62} is
// there where the end itself is under test.
struct PieceCase {
  const char* what;
  std::string contents;
  std::vector<Piece> pieces;  // read one after the other through an 82-byte buffer
};

// 82 + 82 + 36 = 200 bytes, with a letter for each expected piece, so a byte lost or repeated at a
// boundary shows. It must stay above kPieceCases, which copies it during initialization in order
// of definition.
const std::string kLong200 = std::string(82, 'a') + std::string(82, 'b') + std::string(36, 'c');

// A line of exactly 82 bytes takes two reads: the first fills the buffer and gives 83, the second
// finds just the line end and gives an empty piece with 0. The end-of-file mark is dropped without
// ending the file, so "end" is still read after "text". Reading again at the end repeats 62.
const PieceCase kPieceCases[] = {
    {"200-byte line in three pieces",
     kLong200 + "\r\nnext\r\n",
     {{std::string(82, 'a'), 83},
      {std::string(82, 'b'), 83},
      {std::string(36, 'c'), 0},
      {"next", 0},
      {"", 62}}},
    {"line of exactly 82 bytes",
     std::string(82, 'x') + "\r\nnext\r\n",
     {{std::string(82, 'x'), 83}, {"", 0}, {"next", 0}}},
    {"last line without a carriage return",
     "first\r\nlast",
     {{"first", 0}, {"last", 0}, {"", 62}, {"", 62}}},
    {"end-of-file mark dropped", "text\x1a\r\nend\x1a", {{"text", 0}, {"end", 0}, {"", 62}}},
    {"empty lines", "\r\n\r\nz", {{"", 0}, {"", 0}, {"z", 0}}},
    {"empty file", "", {{"", 62}}},
};

TEST_F(FilePrimitivesTest, LinesComeBackInPiecesOfTheBufferLength) {
  // Just the length matters here: it caps the piece, and the text comes back as the return value.
  const std::string buffer(82, ' ');
  for (const PieceCase& c : kPieceCases) {
    writeFile("lines.txt", c.contents);
    int handle = openOrFail("lines.txt");
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(readLinePiece(handle, buffer), c.pieces[i].text) << c.what << ", piece " << i;
      EXPECT_EQ(lastFileError(), c.pieces[i].code) << c.what << ", piece " << i;
    }
    closeFileHandle(handle);
    EXPECT_EQ(lastFileError(), 0);
  }
}

TEST_F(FilePrimitivesTest, AnEmptyBufferReadsNothing) {
  writeFile("lines.txt", "abc\r\n");
  int handle = openOrFail("lines.txt");
  EXPECT_EQ(readLinePiece(handle, ""), "");
  EXPECT_EQ(lastFileError(), 83);
  // The refused read consumed nothing, so the whole line is still there.
  EXPECT_EQ(readLinePiece(handle, std::string(10, ' ')), "abc");
  closeFileHandle(handle);
  EXPECT_EQ(readLinePiece(handle, ""), "");  // the empty buffer is refused before the handle
  EXPECT_EQ(lastFileError(), 83);
}

TEST_F(FilePrimitivesTest, SeekAndEndOfFileTestLeaveThePositionWhereItWas) {
  writeFile("lines.txt", "one\r\ntwo\r\n");
  int handle = openOrFail("lines.txt");
  const std::string buffer(82, ' ');
  // "one\r\n" takes up bytes 0 to 4, so offset 5 is the start of "two".
  seekFile(handle, 5);
  EXPECT_FALSE(atEndOfFile(handle));
  EXPECT_EQ(readLinePiece(handle, buffer), "two");
  // Reading "two" also consumed its line end, which leaves nothing behind it.
  EXPECT_TRUE(atEndOfFile(handle));
  EXPECT_EQ(lastFileError(), 0);
  seekFile(handle, 0);
  EXPECT_EQ(readLinePiece(handle, buffer), "one");
  seekFile(handle, 1000);  // past the end: nothing to read, not an error
  EXPECT_EQ(lastFileError(), 0);
  EXPECT_TRUE(atEndOfFile(handle));
  EXPECT_EQ(readLinePiece(handle, buffer), "");
  EXPECT_EQ(lastFileError(), 62);
  closeFileHandle(handle);
}

TEST_F(FilePrimitivesTest, LinesAcrossTheReadAheadBlockComeBackWhole) {
  std::string contents;
  // Nearly 32,000 bytes in lines of 8 to 11 bytes, so block boundaries fall at varying places
  // within a line.
  for (int i = 0; i < 3000; ++i)
    contents += "line " + std::to_string(i) + "\r\n";
  writeFile("big.txt", contents);
  int handle = openOrFail("big.txt");
  const std::string buffer(82, ' ');
  for (int i = 0; i < 3000; ++i)
    ASSERT_EQ(readLinePiece(handle, buffer), "line " + std::to_string(i));
  EXPECT_EQ(readLinePiece(handle, buffer), "");
  EXPECT_EQ(lastFileError(), 62);
  // A piece longer than the read-ahead block.
  seekFile(handle, 0);
  // The buffer has room for many lines, yet the piece still ends at the first carriage return.
  std::string piece = readLinePiece(handle, std::string(20000, ' '));
  EXPECT_EQ(piece, "line 0");
  closeFileHandle(handle);
}

TEST_F(FilePrimitivesTest, OpeningFailuresLeaveTheirCodeAndNoHandle) {
  mkdir("folder", 0755);
  writeFile("plain.txt", "x");
  // A pipe and devices are refused as a folder is, without blocking.
  ASSERT_EQ(mkfifo("pipe.doc", 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", "zero.doc"), 0);
  ASSERT_EQ(symlink("/dev/tty", "tty.doc"), 0);
  // The two long names pin the limit: 78 characters are looked up and not found (53), 79 are
  // refused as a name (64). A missing folder on the way, or a plain file used as one, gives 76
  // instead of 53. The explicit length 8 keeps the zero byte inside the last name.
  const std::pair<std::string, int> cases[] = {
      {"pipe.doc", 75},
      {"zero.doc", 75},
      {"tty.doc", 75},
      {"", 64},
      {std::string(79, 'n'), 64},
      {std::string(78, 'n'), 53},  // an acceptable name that does not exist
      {"missing.dat", 53},
      {"nowhere/missing.dat", 76},
      {"plain.txt/missing.dat", 76},
      {"folder", 75},
      {std::string("bad\0name", 8), 64},
  };
  for (const auto& [name, code] : cases) {
    // A value no failed open should leave, so the -1 below must have been written by the call.
    int handle = 99;
    openFileHandle(name, handle);
    EXPECT_EQ(handle, -1) << name;
    EXPECT_EQ(lastFileError(), code) << name;
    EXPECT_TRUE(fileErrorPending());
  }
}

TEST_F(FilePrimitivesTest, AReadOnlyFileCannotBeOpened) {
  if (geteuid() == 0)
    GTEST_SKIP() << "permissions do not stop root";
  writeFile("locked.dat", "x");
  // The file stays readable, so the refusal shows that opening asks for write access too.
  chmod("locked.dat", 0444);
  int handle = 0;
  openFileHandle("locked.dat", handle);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(lastFileError(), 75);
}

TEST_F(FilePrimitivesTest, NamesAreMatchedWithoutRegardToCase) {
  writeFile("Manual.Doc", "help\r\n");
  int handle = openOrFail("MANUAL.DOC");
  EXPECT_EQ(readLinePiece(handle, std::string(82, ' ')), "help");
  closeFileHandle(handle);
}

TEST_F(FilePrimitivesTest, HandlesRunOutAndComeBack) {
  writeFile("a.txt", "a");
  std::vector<int> handles;
  for (int i = 0; i < kMaxOpenFiles; ++i)
    handles.push_back(openOrFail("a.txt"));
  int extra = 0;
  openFileHandle("a.txt", extra);
  EXPECT_EQ(extra, -1);
  EXPECT_EQ(lastFileError(), 78);
  // This frees the one slot available, so the next open has to return the same number.
  closeFileHandle(handles.back());
  EXPECT_EQ(openOrFail("a.txt"), handles.back());
  resetFilePrimitives();  // closes them all
  EXPECT_EQ(openOrFail("a.txt"), kFirstFileHandle);
}

TEST_F(FilePrimitivesTest, BadHandlesAreRefusedWithCode52) {
  writeFile("a.txt", "abc");
  int handle = openOrFail("a.txt");
  // The low numbers are refused even though no test file was opened under them.
  for (int standard = 0; standard <= 4; ++standard) {
    closeFileHandle(standard);
    EXPECT_EQ(lastFileError(), 52) << standard;
  }
  seekFile(0, 0);
  EXPECT_EQ(lastFileError(), 52);
  closeFileHandle(handle);
  EXPECT_EQ(lastFileError(), 0);
  closeFileHandle(handle);  // already closed
  EXPECT_EQ(lastFileError(), 52);
  // A bad handle counts as being at the end, so a loop that reads until the end stops.
  EXPECT_TRUE(atEndOfFile(handle));
  EXPECT_EQ(lastFileError(), 52);
  EXPECT_EQ(readLinePiece(handle, "    "), "");
  EXPECT_EQ(lastFileError(), 52);
}

TEST_F(FilePrimitivesTest, EveryPrimitiveClearsTheCodeWhenItStarts) {
  writeFile("a.txt", "abc");
  // A leftover code that the successful open must wipe; openOrFail checks for 0.
  setFileError(14);
  EXPECT_TRUE(fileErrorPending());
  int handle = openOrFail("a.txt");
  setFileError(62);
  seekFile(handle, 0);
  EXPECT_EQ(lastFileError(), 0);
  EXPECT_FALSE(fileErrorPending());
  closeFileHandle(handle);
}

TEST_F(FilePrimitivesTest, DeleteRemovesAFileOfAnyCase) {
  writeFile("TEMPFILE.DAT", "x");
  mkdir("folder", 0755);
  // Set beforehand so that the 0 below proves that a successful delete clears an old code.
  setFileError(53);
  deleteFile("tempfile.dat");
  EXPECT_EQ(lastFileError(), 0);
  EXPECT_FALSE(exists("TEMPFILE.DAT"));
  // The first name fails with 53 because the delete above already removed the file. Names have the
  // same length limit as for opening, and a folder is refused, not removed.
  const std::pair<std::string, int> failures[] = {
      {"tempfile.dat", 53}, {"", 64}, {std::string(79, 'x'), 64}, {"folder", 75}};
  for (const auto& [name, code] : failures) {
    deleteFile(name);
    EXPECT_EQ(lastFileError(), code) << name;
  }
}

TEST(FilePrimitivesMapping, SystemErrorsMapToTheirCodes) {
  struct Row {
    int errnoValue;
    bool writing;
    int code;
  };
  // The writing flag matters for some errors: EROFS gives 75 or, when writing, 70, and EIO gives
  // 57 or 25. EOVERFLOW shows the general code 127.
  const Row rows[] = {
      {ENOENT, false, 53},  {ENOTDIR, false, 76},      {EMFILE, false, 78},
      {ENFILE, false, 78},  {EACCES, false, 75},       {EPERM, false, 75},
      {EROFS, false, 75},   {EISDIR, false, 75},       {EBADF, false, 52},
      {EXDEV, false, 74},   {ENAMETOOLONG, false, 64}, {EAGAIN, false, 85},
      {ETXTBSY, false, 86}, {EROFS, true, 70},         {ENOMEDIUM, false, 71},
      {ENXIO, false, 68},   {EMEDIUMTYPE, false, 72},  {EIO, false, 57},
      {EIO, true, 25},      {EOVERFLOW, false, 127},
  };
  for (const Row& row : rows)
    EXPECT_EQ(fileErrorCodeForErrno(row.errnoValue, row.writing), row.code)
        << "errno " << row.errnoValue << (row.writing ? " writing" : "");
}

TEST(FilePrimitivesMapping, ErrorNumbersAndDeviceErrorsMapByTheirTables) {
  // 0 stays 0, no error, while a negative number falls to 127 like several positive ones.
  const std::pair<int, int> numbers[] = {{0, 0},   {1, 127}, {7, 127},  {14, 127}, {15, 77},
                                         {16, 75}, {18, 53}, {20, 58},  {23, 62},  {27, 83},
                                         {29, 73}, {32, 87}, {33, 127}, {-1, 127}};
  for (auto [number, code] : numbers)
    EXPECT_EQ(fileErrorCodeForNumber(number), code) << number;
  // A separate numbering from the one above: here 0 is a real error, 70, and 1 gives 68 rather
  // than 127, so the two functions can't stand in for each other.
  const std::pair<int, int> devices[] = {{0, 70}, {1, 68}, {2, 71},  {3, 57},  {7, 72},
                                         {8, 57}, {9, 27}, {10, 25}, {12, 57}, {13, 127}};
  for (auto [device, code] : devices)
    EXPECT_EQ(fileErrorCodeForDeviceError(device), code) << device;
}

}  // namespace
}  // namespace kv
