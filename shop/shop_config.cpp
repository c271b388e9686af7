/*
 * Holds the shop's configuration and the texts derived from it as globals. setShopLines composes
 * the headings from ShopConfig, so that record has to be filled first; a later change to it does
 * not reach the headings until setShopLines runs again.
 */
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

std::string dateText(int month, int day, int year) {
  char text[16];
  // The remainders bound the digits of each part: 3, 5, 1993 gives "03-05-1993", ten characters in
  // a buffer of 16.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month % 100, day % 100, year % 10000);
  return text;
}

std::string todaysDate() {
  DateTime now = platform().now();
  return dateText(now.month, now.day, now.year);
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
  startDate = todaysDate();
}

void resetShop() {
  ShopConfig = ShopConfigRecord{};
  invoiceMessage.clear();
  shopLine1.clear();
  shopLine2.clear();
  shopLine3.clear();
  startDate.clear();
  // These settings are defined with the printers' code, but go back to their defaults along with
  // the rest.
  printerSettings = PrinterSettings{};
}

}  // namespace kv
