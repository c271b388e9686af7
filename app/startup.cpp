#include "app/startup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "screen/console.h"
#include "files/data_file.h"
#include "numbers/errors.h"
#include "files/safe_file.h"
#include "screen/window.h"
#include "records/config_file.h"
#include "records/customer_file.h"
#include "platform/platform.h"
#include "platform/shop_directory.h"
#include "records/sales_file.h"
#include "records/journal.h"
#include "shop/shop_lock.h"
#include "shop/shop_printers.h"

namespace kv {

namespace {

// Refuses a second program on the same shop directory: the shop directory's
// lock, shared with tillconf, released by the system when the program ends.
void lockShopDirectory() {
  if (!takeShopLock())
    fail("Kassavander (or tillconf) is already running in this shop directory");
}

// The not-configured message; the program then ends normally.
void showNotConfigured() {
  clearScreen();
  moveCursor(5, 10);
  setColor(15, 0);
  putText(" POS System Is Not Configured, Type TILLCONF To Configure...");
}

// Removes the temporary files that a program killed while replacing a data
// file left behind: in the shop directory (whose lock is held, so no other
// program here is writing one) and beside the targets of data files that
// are links.
void removeAllStaleTemporaryFiles() {
  removeStaleTemporaryFiles(".");
  for (const char* name : {kCustomerFileName, kInvoiceFileName, kSalesFileName, kListingFileName}) {
    std::string target = replacedFilePath(name);
    std::size_t slash = target.rfind('/');
    if (slash != std::string::npos)
      removeStaleTemporaryFiles(slash == 0 ? "/" : target.substr(0, slash));
  }
}

// When the customer file holds lines that are kept but not loaded, a box
// says so before the title screen; a key goes on.
void showKeptLinesNotice() {
  int kept = keptCustomerLines();
  if (kept == 0)
    return;
  int beyond = static_cast<int>(customersBeyondCapacity.size());
  std::vector<std::string> lines = {
      std::string(kCustomerFileName) + " holds " + std::to_string(kept) +
          " line(s) that are not loaded:",
  };
  if (beyond > 0)
    lines.push_back("  " + std::to_string(beyond) + " customer(s) beyond the first " +
                    std::to_string(kCustomerCapacity));
  if (kept > beyond)
    lines.push_back("  " + std::to_string(kept - beyond) + " line(s) after character 26");
  lines.push_back("They are kept in the file as they are and are safe.");
  lines.push_back("");
  lines.push_back("Press Any Key To Continue..");
  int height = static_cast<int>(lines.size()) + 3;
  drawWindow(" Customer File", 7, 12, 57, height, 15, 4);
  setColor(15, 4);
  for (std::size_t k = 0; k < lines.size(); ++k)
    putTextAt(10 + static_cast<int>(k), 14, lines[k], false);
  waitKey();
}

// The date and time of now, as mm-dd-yyyy hh:mm:ss.
std::string dateAndTimeNow() {
  DateTime t = platform().now();
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d", t.month, t.day, t.year,
                t.hour, t.minute, t.second);
  return text;
}

// An unfinished last line of the sales file (a record torn by a power cut)
// is set aside before any sale can be appended after it, and logged; the
// bytes set aside, or empty.
std::string setAsideTornSalesRecord() {
  std::string fragment = setAsideTornSalesLine(dateAndTimeNow());
  if (!fragment.empty())
    logLine(std::string(kSalesFileName) + ": an unfinished last line (" +
            std::to_string(fragment.size()) + " bytes) was set aside in " + kTornSalesFileName);
  return fragment;
}

// The box that names the file an unfinished sales line was set aside in; a key goes on.
void showTornLineNotice(const std::string& fragment) {
  std::vector<std::string> lines = {
      std::string(kSalesFileName) + " ended in an unfinished line",
      "(" + std::to_string(fragment.size()) + " bytes, no whole sale), left by a power cut",
      std::string("or a crash. It is set aside in ") + kTornSalesFileName + ";",
      "every whole sale is kept.",
      "",
      "Press Any Key To Continue..",
  };
  int height = static_cast<int>(lines.size()) + 3;
  drawWindow(" Sales File", 7, 12, 57, height, 15, 4);
  setColor(15, 4);
  for (std::size_t k = 0; k < lines.size(); ++k)
    putTextAt(10 + static_cast<int>(k), 14, lines[k], false);
  waitKey();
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
  removeAllStaleTemporaryFiles();
  std::string tornLine = setAsideTornSalesRecord();
  readConfiguration();
  readInvoiceMessage();
  readPrinterSettings();
  // A sale the journal holds and a crash kept off the sales file is put on it.
  mendJournal();
  if (!fileExists(kCustomerFileName)) {
    replaceFile(kCustomerFileName, "");
    createSalesFiles(ShopConfig.firstInvoiceNumber);
  }
  loadCustomers();
  writeCustomerListing();
  setShopLines();
  setStartDate();
  paintDesk();
  if (keptCustomerLines() > 0) {
    showKeptLinesNotice();
    paintDesk();
  }
  if (!tornLine.empty()) {
    showTornLineNotice(tornLine);
    paintDesk();
  }
  return true;
}

void resetStartup() {
  resetShop();
  releaseShopLock();
}

}  // namespace kv
