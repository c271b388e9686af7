#include "app/startup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "console/console.h"
#include "console/data_file.h"
#include "console/errors.h"
#include "customers/customer_file.h"
#include "platform/shop_directory.h"
#include "register/sales_file.h"

namespace kv {

namespace {

// The descriptor holding the shop directory's lock (the configuration file).
int lockDescriptor = -1;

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

bool runStartup() {
  resetStartup();
  resetCustomers();
  if (!fileExists(kConfigFileName)) {
    showNotConfigured();
    return false;
  }
  lockShopDirectory();
  // The shop directory's lock is held, so no other program here is writing one.
  removeStaleTemporaryFiles(".");
  readConfiguration();
  readInvoiceMessage();
  if (!fileExists(kCustomerFileName)) {
    replaceFile(kCustomerFileName, "");
    createSalesFiles(ShopConfig.firstInvoiceNumber);
  }
  loadCustomers();
  writeCustomerListing();
  setShopLines();
  setStartDate();
  paintDesk();
  return true;
}

void resetStartup() {
  resetShop();
  if (lockDescriptor >= 0) {
    ::close(lockDescriptor);
    lockDescriptor = -1;
  }
}

}  // namespace kv
