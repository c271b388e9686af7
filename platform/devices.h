// The shop's devices as entries of the shop directory: lpt1, lpt2, ... (a
// printer device, a named pipe or a plain spool file) and com1, com2, ...
// (the cash drawer's serial port; /dev/ttyS<n-1> when the entry is missing).
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kv {

// Whether the printer at `path` accepts data now, without blocking.
bool printerPathReady(const std::string& path);
// Appends bytes to the printer at `path`; throws FatalError.
void writeToPrinterPath(const std::string& path, std::string_view bytes);
// The device path for the serial port "COM" + portText.
std::string serialPortPath(const std::string& portText);

// The device half of a platform: printers and serial port in the shop directory.
class ShopDevices : public Platform {
 public:
  bool printerReady(int number) override;
  void printBytes(std::string_view bytes) override;
  void sendToSerialPort(const std::string& portText, std::string_view bytes) override;
};

}  // namespace kv
