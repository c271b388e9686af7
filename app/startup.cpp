#include "app/startup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "console/console.h"
#include "console/data_file.h"
#include "console/errors.h"
#include "customers/customer_file.h"
#include "platform/shop_directory.h"
#include "register/sales_file.h"

namespace kv {

ShopConfigRecord ShopConfig;
std::string invoiceMessage;
std::string shopLine1;
std::string shopLine2;
std::string shopLine3;
std::string startDate;
ScreenBuffer menuScreenBuffer{};

namespace {

// The descriptor holding the shop directory's lock (the configuration file).
int lockDescriptor = -1;

// Names a configuration value in a fatal error about it.
template <typename Read>
auto readValue(Read read, int number, const char* name) {
  try {
    return read();
  } catch (const FatalError& e) {
    if (e.error == "Input past end of file")
      throw;
    throw FatalError(e.error,
                     e.concerning + " (value " + std::to_string(number) + ", " + name + ")");
  }
}

// Refuses a second program on the same shop directory: an exclusive lock on
// the configuration file, released by the system when the program ends.
void lockShopDirectory() {
  if (lockDescriptor >= 0)
    return;
  std::string name = shopFileName(kConfigFileName);
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    failWithErrno(errno, kConfigFileName);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    fail("Kassavander is already running in this shop directory");
  }
  lockDescriptor = fd;
}

// Removes the temporary files that a program killed while replacing a data
// file left behind (".NAME.tmp-PID" of a process that no longer runs). The
// shop directory's lock is held, so no other program here is writing one.
void removeStaleTemporaryFiles() {
  DIR* dir = ::opendir(".");
  if (dir == nullptr)
    return;
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    std::size_t mark = name.rfind(".tmp-");
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark == 0)
      continue;
    std::string digits = name.substr(mark + 5);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    pid_t pid = static_cast<pid_t>(std::stol(digits));
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
      stale.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : stale)
    ::unlink(name.c_str());
}

// The not-configured message; the program then ends normally.
void showNotConfigured() {
  clearScreen();
  moveCursor(5, 10);
  setColor(15, 0);
  putText(" POS System Is Not Configured, Type TILLCONF To Configure...");
}

// Paints the patterned desk: rows 1-23 shaded black on blue, row 24 blank.
void paintDesk() {
  clearScreen();
  paintShade(0, 9);
}

}  // namespace

std::string dateText(int month, int day, int year) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month % 100, day % 100, year % 10000);
  return text;
}

void readConfiguration() {
  DataReader reader(kConfigFileName, readWholeFile(kConfigFileName));
  ShopConfigRecord& c = ShopConfig;
  c.shopName = reader.readText();
  c.shopAddress = reader.readText();
  c.shopCity = reader.readText();
  c.shopState = reader.readText();
  c.shopZip = reader.readText();
  c.shopPhone = reader.readText();
  c.firstInvoiceNumber = readValue([&] { return reader.readInteger(); }, 7, "first invoice number");
  c.cashDrawer = reader.readText();
  c.drawerPort = reader.readText();
  c.printerPort = readValue([&] { return reader.readInteger(); }, 10, "printer port");
  c.taxRate = readValue([&] { return reader.readDouble(); }, 11, "tax rate");
}

void readInvoiceMessage() {
  DataReader reader(kMessageFileName, readWholeFile(kMessageFileName));
  invoiceMessage = reader.readText();
}

bool runStartup() {
  resetStartup();
  resetCustomers();
  if (!fileExists(kConfigFileName)) {
    showNotConfigured();
    return false;
  }
  lockShopDirectory();
  removeStaleTemporaryFiles();
  readConfiguration();
  readInvoiceMessage();
  if (!fileExists(kCustomerFileName)) {
    replaceFile(kCustomerFileName, "");
    createSalesFiles(ShopConfig.firstInvoiceNumber);
  }
  loadCustomers();
  writeCustomerListing();
  const ShopConfigRecord& c = ShopConfig;
  shopLine1 = c.shopName;
  shopLine2 = c.shopAddress + ", " + c.shopCity + " " + c.shopState + "  " + c.shopZip;
  shopLine3 = c.shopPhone;
  DateTime now = platform().now();
  startDate = dateText(now.month, now.day, now.year);
  paintDesk();
  return true;
}

void resetStartup() {
  ShopConfig = ShopConfigRecord{};
  invoiceMessage.clear();
  shopLine1.clear();
  shopLine2.clear();
  shopLine3.clear();
  startDate.clear();
  menuScreenBuffer.fill(0);
  if (lockDescriptor >= 0) {
    ::close(lockDescriptor);
    lockDescriptor = -1;
  }
}

}  // namespace kv
