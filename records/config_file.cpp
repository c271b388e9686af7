/*
 * Moves the shop's settings between a file and memory, with a value's position alone telling what
 * it is. One reader fills the global ShopConfig directly and lets errors out, while the other
 * gathers texts and turns errors into a shorter result. The writer builds the whole text before
 * replacing the file, so callers must pass values in the readers' order.
 */
#include "records/config_file.h"

#include "files/data_file.h"
#include "files/safe_file.h"
#include "numbers/errors.h"
#include "shop/shop_files.h"

namespace kv {

namespace {

// Names a configuration value in a fatal error about it.
template <typename Read>
auto readValue(Read read, int number, const char* name) {
  try {
    return read();
  } catch (const FatalError& e) {
    // Running out of file passes unchanged; another error at value 7 gains " (value 7, first
    // invoice number)".
    if (e.error == "Input past end of file")
      throw;
    throw FatalError(e.error,
                     e.concerning + " (value " + std::to_string(number) + ", " + name + ")");
  }
}

}  // namespace

void readConfiguration() {
  DataReader reader(kConfigFileName);
  ShopConfigRecord& c = ShopConfig;
  // Fields are set as they are read, so an error midway leaves the earlier ones changed.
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

ConfigurationTexts readConfigurationTexts() {
  ConfigurationTexts read;
  std::string contents;
  try {
    contents = readWholeFile(kConfigFileName);
  } catch (const FatalError& e) {
    read.unreadable = e.error;
    return read;
  }
  DataReader reader(kConfigFileName, contents);
  for (int i = 0; i < kConfigValueCount; ++i) {
    try {
      read.values.push_back(reader.readText());
    } catch (const FatalError&) {
      // Stopping here keeps values[i] the file's value i + 1.
      break;
    }
  }
  return read;
}

std::string configurationFileText(const std::vector<ConfigurationValue>& values) {
  std::string file;
  for (const ConfigurationValue& value : values) {
    // A number's text goes out unchecked and unquoted.
    if (value.number)
      file += value.text + "\r\n";
    else
      file += writeFormLine({value.text});
  }
  return file;
}

void writeConfiguration(const std::vector<ConfigurationValue>& values) {
  replaceFile(kConfigFileName, configurationFileText(values));
}

}  // namespace kv
