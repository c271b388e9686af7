/*
 * Gives each shop test a world of its own and takes it away again: a temporary directory made
 * current, the test's machine installed as the platform, and the program's state reset. The file
 * helpers use names relative to that directory, so they depend on the set-up having run. Screen
 * text can be read from the program's own screen or from what the machine was last shown. The
 * locale helpers change the whole process, building a missing locale in a shared folder first.
 */
#include "tests/test_support.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/program.h"
#include "screen/console.h"

namespace kv::testing {

void ShopTest::SetUp() {
  char cwd[4096];
  previousDirectory_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  std::string pattern = (std::filesystem::temp_directory_path() / "kvshop-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  ASSERT_NE(made, nullptr);
  shopDirectory = made;
  ASSERT_EQ(chdir(shopDirectory.c_str()), 0);
  // The reset comes last, when the directory and the platform are those of the test.
  setPlatform(&machine);
  resetProgram();
}

void ShopTest::TearDown() {
  // The platform pointer is cleared first so that it cannot outlive the machine it points to; the
  // directory is left before it is deleted.
  setPlatform(nullptr);
  [[maybe_unused]] int rc = chdir(previousDirectory_.c_str());
  std::error_code ec;
  std::filesystem::remove_all(shopDirectory, ec);
}

// A missing file reads as empty; exists() tells the two apart.
std::string ShopTest::readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void ShopTest::writeFile(const std::string& name, const std::string& contents) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << contents;
}

bool ShopTest::exists(const std::string& name) {
  return std::filesystem::exists(name);
}

std::string ShopTest::rowText(int row, int first, int last) {
  return screenTextAt(row, first, last - first + 1);
}

std::string ShopTest::presentedRowText(int row, int first, int last) const {
  std::string text;
  // Rows and columns count from 1 on an 80-column screen, so row 2, column 1 is cell 80. The low
  // byte of a cell is its character.
  for (int column = first; column <= last; ++column)
    text.push_back(static_cast<char>(machine.presented[(row - 1) * 80 + (column - 1)] & 0xFF));
  return text;
}

int ShopTest::attributeAt(int row, int column) {
  return screenAttributeAt(row, column);
}

std::vector<std::string> ShopTest::printedLines() {
  std::vector<std::string> lines;
  std::string printed = readFile("lpt1");
  // A last line without CR LF still counts: "A\r\nB" gives A and B, and the position then passes
  // the end.
  for (std::size_t at = 0; at < printed.size();) {
    std::size_t end = printed.find("\r\n", at);
    if (end == std::string::npos)
      end = printed.size();
    lines.push_back(printed.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string localeFolder(const std::string& name) {
  if (name == "C" || name.starts_with("C."))
    return "/usr/lib/locale";
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / ("kv-locales-" + std::to_string(getuid()));
  fs::path made = folder / name;
  std::error_code ec;
  if (fs::exists(made / "LC_NUMERIC", ec))
    return folder.string();
  // Made beside it under a name of this process, then renamed into place, so
  // that tests running at once never see half a locale.
  fs::create_directories(folder, ec);
  fs::path scratch = folder / (".making-" + std::to_string(getpid()));
  fs::remove_all(scratch, ec);
  // "de_DE.ISO-8859-1" splits into source de_DE and charset ISO-8859-1; a name without a dot gets
  // UTF-8.
  std::string::size_type dot = name.find('.');
  std::string source = name.substr(0, dot);
  std::string charset = dot == std::string::npos ? "UTF-8" : name.substr(dot + 1);
  std::string command =
      "localedef -i " + source + " -f " + charset + " " + scratch.string() + " >/dev/null 2>&1";
  // localedef can return a failure for mere warnings although it wrote the locale, so the files
  // decide as well.
  if (std::system(command.c_str()) == 0 || fs::exists(scratch / "LC_NUMERIC", ec))
    fs::rename(scratch, made, ec);
  fs::remove_all(scratch, ec);
  // If another process put the locale in place first, the rename fails, but its result serves just
  // as well.
  return fs::exists(made / "LC_NUMERIC", ec) ? folder.string() : std::string();
}

ProcessLocale::ProcessLocale(const std::string& name) {
  std::string folder = localeFolder(name);
  if (folder.empty())
    return;
  ::setenv("LOCPATH", folder.c_str(), 1);
  // LOCPATH must be set by now, because setlocale looks there for the files.
  active_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
}

ProcessLocale::~ProcessLocale() {
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
}

std::string fileLine(std::initializer_list<std::string> values) {
  std::string line;
  // An empty first value already adds two quotes, so the comma test still works for the second.
  for (const std::string& value : values)
    line += (line.empty() ? "\"" : ",\"") + value + "\"";
  return line + "\r\n";
}

void writeStandardConfiguration(const std::string& taxRate, const std::string& drawer) {
  std::ofstream cfg("posdata.cfg", std::ios::binary | std::ios::trunc);
  cfg << "Corner Computer Shop\r\n12 Main Street\r\nSpringfield\r\nIL\r\n62701\r\n"
         "(217) 555-0100\r\n1000\r\n"
      << drawer << "\r\n1\r\n1\r\n"
      << taxRate << "\r\n";
  std::ofstream msg("POSMSG.DAT", std::ios::binary | std::ios::trunc);
  msg << "Thank you for shopping with us\r\n";
}

}  // namespace kv::testing
