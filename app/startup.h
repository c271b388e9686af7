// The shop's configuration, the invoice message, and the start-up sequence.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"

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
// The main menu's full-screen copy.
extern ScreenBuffer menuScreenBuffer;

inline constexpr const char* kConfigFileName = "posdata.cfg";
inline constexpr const char* kMessageFileName = "POSMSG.DAT";
inline constexpr const char* kHelpFileName = "manual.doc";

// Reads posdata.cfg into ShopConfig.
void readConfiguration();
// Reads POSMSG.DAT into invoiceMessage.
void readInvoiceMessage();
// The start-up sequence; false when the shop is not configured (the
// message is on the screen and the program ends normally).
bool runStartup();
// The date as mm-dd-yyyy.
std::string dateText(int month, int day, int year);

// Resets the start-up state.
void resetStartup();

}  // namespace kv
