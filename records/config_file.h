// posdata.cfg read and written: the program's reading into ShopConfig (a
// fault is fatal), tillconf's reading of its values as texts (a fault ends
// nothing) and the file tillconf writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shop/shop_config.h"

namespace kv {

// The number of values posdata.cfg holds.
inline constexpr int kConfigValueCount = 11;

// Reads posdata.cfg into ShopConfig.
void readConfiguration();

// posdata.cfg's values as texts, in file order.
struct ConfigurationTexts {
  // The error text when the file cannot be read at all (no values then).
  std::optional<std::string> unreadable;
  // The values read, each as a text; fewer than kConfigValueCount when the
  // file ends early.
  std::vector<std::string> values;
};
// Reads the values of posdata.cfg as texts, up to the first one missing.
ConfigurationTexts readConfigurationTexts();

// One value of the file written: a text (in double quotes) or a number (as it stands).
struct ConfigurationValue {
  std::string text;
  bool number = false;
};
// The configuration file: one value a line.
std::string configurationFileText(const std::vector<ConfigurationValue>& values);
// Writes posdata.cfg anew (safe replace) with the values, in file order.
void writeConfiguration(const std::vector<ConfigurationValue>& values);

}  // namespace kv
