#include "app/startup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "console/console.h"
#include "console/data_file.h"
#include "console/errors.h"
#include "customers/customer_file.h"
#include "platform/shop_directory.h"
#include "register/sales_file.h"
#include "shop/shop_lock.h"

namespace kv {

namespace {

// Refuses a second program on the same shop directory: the shop directory's
// lock, shared with tillconf, released by the system when the program ends.
void lockShopDirectory() {
  if (!takeShopLock())
    fail("Kassavander (or tillconf) is already running in this shop directory");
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
  setShopLines();
  setStartDate();
  paintDesk();
  return true;
}

void resetStartup() {
  resetShop();
  releaseShopLock();
}

}  // namespace kv
