// The shop directory's printer entries: whether each kind accepts data now.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "console/errors.h"
#include "platform/devices.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

class DevicesTest : public ShopTest {};

TEST_F(DevicesTest, PrinterEntryKinds) {
  struct Case {
    const char* what;
    std::function<void()> make;
    bool ready;
  };
  const Case cases[] = {
      {"a plain spool file", [] { writeFile("lpt1", "earlier lines\r\n"); }, true},
      {"a missing entry", [] {}, true},
      {"a directory", [] { ASSERT_EQ(mkdir("lpt1", 0755), 0); }, false},
      {"a named pipe with no reader", [] { ASSERT_EQ(mkfifo("lpt1", 0644), 0); }, false},
      {"a link to a terminal-like device without printer status",
       [] { ASSERT_EQ(symlink("/dev/null", "lpt1"), 0); }, true},
      {"a link to a printer device that is not there",
       [] { ASSERT_EQ(symlink("/dev/usb/lp-unplugged", "lpt1"), 0); }, false},
      {"a link to a spool file not yet written", [] { ASSERT_EQ(symlink("spool.txt", "lpt1"), 0); },
       true},
      {"a link to a directory",
       [] {
         ASSERT_EQ(mkdir("spool", 0755), 0);
         ASSERT_EQ(symlink("spool", "lpt1"), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("lpt1");
    std::filesystem::remove_all("spool");
    c.make();
    EXPECT_EQ(printerPathReady("lpt1"), c.ready);
  }
  EXPECT_FALSE(exists("spool.txt"));  // the test itself creates nothing
}

TEST_F(DevicesTest, TheTestLeavesFilesUnchanged) {
  writeFile("lpt1", "earlier lines\r\n");
  EXPECT_TRUE(printerPathReady("lpt1"));
  EXPECT_EQ(readFile("lpt1"), "earlier lines\r\n");
  EXPECT_TRUE(printerPathReady("lpt2"));
  EXPECT_FALSE(exists("lpt2"));
}

TEST_F(DevicesTest, NamedPipeIsReadyWhileASpoolerReadsIt) {
  ASSERT_EQ(mkfifo("lpt1", 0644), 0);
  int reader = ::open("lpt1", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(printerPathReady("lpt1"));
  char byte;
  EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing was written into the pipe
  ::close(reader);
  EXPECT_FALSE(printerPathReady("lpt1"));
}

TEST_F(DevicesTest, UnwritableEntriesAreNotReady) {
  if (geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind the superuser";
  writeFile("lpt1", "");
  ASSERT_EQ(chmod("lpt1", 0444), 0);
  EXPECT_FALSE(printerPathReady("lpt1"));
  ASSERT_EQ(mkdir("locked", 0555), 0);
  EXPECT_FALSE(printerPathReady("locked/lpt1"));
  chmod("locked", 0755);
}

TEST_F(DevicesTest, PrintingToAPipeWithoutReaderFailsAtOnce) {
  ASSERT_EQ(mkfifo("lpt1", 0644), 0);
  EXPECT_THROW(writeToPrinterPath("lpt1", "line\r\n"), FatalError);
}

TEST_F(DevicesTest, ADanglingPrinterLinkIsNotCreated) {
  std::string target = shopDirectory + "/unplugged/lp0";
  ASSERT_EQ(symlink(target.c_str(), "lpt1"), 0);
  EXPECT_THROW(writeToPrinterPath("lpt1", "x"), FatalError);
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace kv
