// The shop's configuration, the invoice message and the values derived from
// them at start-up: read once, read-only afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "shop/shop_files.h"

namespace kv {

// The eleven values of posdata.cfg, in file order.
struct ShopConfigRecord {
  std::string shopName;
  std::string shopAddress;
  std::string shopCity;
  std::string shopState;
  std::string shopZip;
  std::string shopPhone;
  std::int16_t firstInvoiceNumber = 0;
  std::string cashDrawer;
  std::string drawerPort;
  std::int16_t printerPort = 1;
  double taxRate = 0;
};

extern ShopConfigRecord ShopConfig;
extern std::string invoiceMessage;
extern std::string shopLine1;
extern std::string shopLine2;
extern std::string shopLine3;
// The system date at start-up, mm-dd-yyyy.
extern std::string startDate;

// Reads POSMSG.DAT into invoiceMessage.
void readInvoiceMessage();
// Sets the three heading lines from ShopConfig.
void setShopLines();
// Sets startDate from the platform's date.
void setStartDate();
// The date as mm-dd-yyyy.
std::string dateText(int month, int day, int year);
// The platform's date today as mm-dd-yyyy.
std::string todaysDate();

// Resets the shop's state to that of a program that has not started.
void resetShop();

}  // namespace kv
