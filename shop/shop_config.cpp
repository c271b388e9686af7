#include "shop/shop_config.h"

#include <cstdio>

#include "files/data_file.h"
#include "numbers/errors.h"
#include "platform/platform.h"
#include "shop/shop_printers.h"

namespace kv {

ShopConfigRecord ShopConfig;
std::string invoiceMessage;
std::string shopLine1;
std::string shopLine2;
std::string shopLine3;
std::string startDate;

namespace {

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

}  // namespace

std::string dateText(int month, int day, int year) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month % 100, day % 100, year % 10000);
  return text;
}

void readConfiguration() {
  DataReader reader(kConfigFileName);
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
  DataReader reader(kMessageFileName);
  invoiceMessage = reader.readText();
}

void setShopLines() {
  const ShopConfigRecord& c = ShopConfig;
  shopLine1 = c.shopName;
  shopLine2 = c.shopAddress + ", " + c.shopCity + " " + c.shopState + "  " + c.shopZip;
  shopLine3 = c.shopPhone;
}

void setStartDate() {
  DateTime now = platform().now();
  startDate = dateText(now.month, now.day, now.year);
}

void resetShop() {
  ShopConfig = ShopConfigRecord{};
  invoiceMessage.clear();
  shopLine1.clear();
  shopLine2.clear();
  shopLine3.clear();
  startDate.clear();
  printerSettings = PrinterSettings{};
}

}  // namespace kv
