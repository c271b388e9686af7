// The program's command line: what each line is taken for, and what the
// real program does with it before it touches the terminal or the shop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "shop/installation.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using Action = CommandLine::Action;
namespace fs = std::filesystem;

struct LineCase {
  std::vector<std::string> arguments;
  Action action;
  std::string directory;  // for run: the shop directory; for refuse: a part of the message
};

TEST(CommandLineTest, EachLineIsTakenForWhatItAsks) {
  // The rows fix an order of precedence. A bad option wins over --help, --help wins over
  // --version, and both win over surplus names, as in "a b --version". After "--" a word is a name
  // even if it starts with a dash. A single name containing a slash is taken for a directory even
  // when it is missing, while a bare unknown word is refused as a command.
  const LineCase cases[] = {
      {{}, Action::run, ""},
      {{"shop"}, Action::run, "shop"},
      {{"-"}, Action::run, "-"},
      {{"--", "-odd"}, Action::run, "-odd"},
      {{"--help"}, Action::help, ""},
      {{"-h"}, Action::help, ""},
      {{"--version"}, Action::version, ""},
      {{"-V"}, Action::version, ""},
      {{"--version", "--help"}, Action::help, ""},
      {{"-Vh"}, Action::help, ""},
      {{"a", "b", "--version"}, Action::version, ""},
      {{"--bogus"}, Action::refuse, "unrecognized option '--bogus'"},
      {{"--help=yes"}, Action::refuse, "unrecognized option '--help=yes'"},
      {{"--help", "--bogus"}, Action::refuse, "'--bogus'"},
      {{"-x"}, Action::refuse, "invalid option -- 'x'"},
      {{"-hx"}, Action::refuse, "invalid option -- 'x'"},
      {{"a", "b"}, Action::refuse, "'a' is not a command; see kassavander --help"},
      {{"shop", "b"}, Action::refuse, "'shop' is not a command"},
      {{"frobnicate"}, Action::refuse, "'frobnicate' is not a command"},
      {{"./a", "b"}, Action::refuse, "one shop directory at most, got './a' and 'b'"},
      {{"./missing"}, Action::run, "./missing"},
      {{"--", "a", "--help"}, Action::refuse, "'a' is not a command"},
      {{""}, Action::refuse, "empty name"},
  };
  for (const LineCase& c : cases) {
    std::string shown = ::testing::PrintToString(c.arguments);
    // "shop", "-" and "-odd" stand for directories of the current one.
    CommandLine line = parseCommandLine(c.arguments, [](const std::string& name) {
      return name == "shop" || name == "-" || name == "-odd";
    });
    EXPECT_EQ(line.action, c.action) << shown;
    if (c.action == Action::refuse) {
      // Here the directory field holds the expected part of the message, so it is searched for and
      // not compared whole.
      EXPECT_NE(line.refusal.find(c.directory), std::string::npos) << shown << line.refusal;
      // rfind with position 0 can match only at the very start, which makes it a prefix test.
      EXPECT_EQ(line.refusal.rfind("kassavander: ", 0), 0u) << shown;
      EXPECT_NE(line.refusal.find("kassavander --help"), std::string::npos) << shown;
      EXPECT_EQ(line.refusal.find('\n'), std::string::npos) << shown;
    } else {
      EXPECT_EQ(line.shopDirectory, c.directory) << shown;
    }
  }
}

TEST(CommandLineTest, UsageNamesTheShopTheDevicesAndTheHelpText) {
  std::string usage = usageText("/opt/kv/share/kassavander/manual.doc");
  EXPECT_EQ(usage.rfind("Usage: kassavander [OPTION]... [SHOPDIR]\n", 0), 0u);
  for (const char* part : {"posdata.cfg", "lpt1", "com1", "A:", "--help", "--version",
                           "/opt/kv/share/kassavander/manual.doc"})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  std::istringstream lines(usage);
  // Every line has to fit an 80-column terminal. The text is pure output, so its size in bytes is
  // used as its width.
  for (std::string text; std::getline(lines, text);)
    EXPECT_LE(text.size(), 80u) << text;
}

// The real program, run with arguments from a configured shop directory.
class ProgramCommandLineTest : public testing::ShopTest {
 protected:
  using Run = testing::ProgramOutcome;
  // Runs kassavander; its outputs go outside the shop directory.
  static Run kassavander(const std::string& arguments) {
    return testing::runKassavander(arguments);
  }
  // Every entry of the shop directory with its size and time of change.
  static std::map<std::string, std::string> snapshot() {
    // The map is sorted by name, so two snapshots compare equal whatever order the directory is
    // read in. Only the top level is listed.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(".")) {
      // lstat describes a symbolic link itself, not its target. The time is kept to the nanosecond
      // so that rewriting a file with the same size still shows up.
      struct stat st {};
      ::lstat(entry.path().c_str(), &st);
      entries[entry.path().filename().string()] = std::to_string(st.st_size) + "@" +
                                                  std::to_string(st.st_mtim.tv_sec) + "." +
                                                  std::to_string(st.st_mtim.tv_nsec);
    }
    return entries;
  }
};

// The version the build gives the project.
std::string projectVersion() {
  std::ifstream in(KV_SOURCE_DIR "/CMakeLists.txt");
  std::string text{std::istreambuf_iterator<char>(in), {}};
  std::smatch match;
  // An unreadable file gives an empty text and so also ends in "?", which makes the version
  // comparisons fail with a readable value instead of an exception.
  if (!std::regex_search(text, match, std::regex(R"(project\(kassavander VERSION ([0-9.]+))")))
    return "?";
  return match[1];
}

TEST_F(ProgramCommandLineTest, HelpAndVersionPrintToStandardOutput) {
  Run help = kassavander("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: kassavander", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("kassavander/manual.doc"), std::string::npos);
  EXPECT_EQ(help.err, "");
  Run version = kassavander("-V");
  EXPECT_EQ(version.status, 0);
  // Only the first line is compared, so further lines may follow the version.
  EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "kassavander " + projectVersion());
  EXPECT_EQ(version.err, "");
}

TEST_F(ProgramCommandLineTest, RefusedLinesExitTwoAndTouchNothing) {
  testing::writeStandardConfiguration();
  // Both names exist as directories, so "./a b" is refused for giving two of them and not because
  // one is missing.
  fs::create_directory("a");
  fs::create_directory("b");
  auto before = snapshot();
  for (const char* arguments : {"--bogus", "-x", "./a b", "--version=2"}) {
    Run run = kassavander(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_EQ(run.out, "") << arguments;
    // One line end means the refusal is a single line, matching the parser's message, which holds
    // none itself.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("try 'kassavander --help'"), std::string::npos) << run.err;
    EXPECT_EQ(snapshot(), before) << arguments;
  }
}

TEST_F(ProgramCommandLineTest, AShopDirectoryThatIsMissingIsNamed) {
  testing::writeStandardConfiguration();
  auto before = snapshot();
  // The names stand for a missing relative path, a plain file and a missing absolute path. Each
  // has a slash, so the parser lets it through and the failure comes on entering it, with status 1
  // instead of the 2 for a refused line.
  for (const char* missing : {"./no-such-shop", "./posdata.cfg", "/no/such/shop"}) {
    Run run = kassavander(missing);
    EXPECT_EQ(run.status, 1) << missing;
    // Only the start is compared, up to the colon; the reason after it differs between a missing
    // path and a file.
    EXPECT_EQ(
        run.err.rfind(
            std::string("kassavander: cannot enter the shop directory '") + missing + "': ", 0),
        0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(ProgramCommandLineTest, TillconfShowsItsVersionAndAlignedHelp) {
  // The name is a sibling of the shop directory, so the redirected output does not add a file to
  // the shop itself.
  std::string outputs = shopDirectory + ".out";
  auto tillconf = [&](const char* option) {
    std::string command = KV_BINARY_DIR "/tillconf " + std::string(option) + " >" + outputs;
    int status = std::system(command.c_str());
    // system returns a wait status, so the exit code may be read only once WIFEXITED holds.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << option;
    return testing::takeOutsideFile(outputs);
  };
  EXPECT_EQ(tillconf("--version"), "tillconf (Kassavander) " + projectVersion() + "\n");
  // Every description of the option table starts in one column.
  std::istringstream lines(tillconf("--help"));
  std::set<std::size_t> columns;
  int options = 0;
  for (std::string text; std::getline(lines, text);) {
    if (text.rfind("  --", 0) != 0)
      continue;
    ++options;
    // The search starts at the option, finds the blank after it and then the next non-blank. In "
    // --abc   Text" these are positions 7 and 10, so 10 is recorded. Aligned descriptions leave
    // one value in the set.
    columns.insert(text.find_first_not_of(' ', text.find(' ', 2)));
  }
  // The lower bound keeps the column check from passing on a handful of recognised lines.
  EXPECT_GE(options, 14);
  EXPECT_EQ(columns.size(), 1u);
  // No configuration was written in this test, so a file here would mean that asking for help or
  // the version had created one.
  EXPECT_FALSE(exists("posdata.cfg"));
}

TEST(InstallationTest, TheHelpTextBesideTheProgramComesFirst) {
  // The process number keeps runs at the same time out of each other's tree.
  fs::path root = fs::temp_directory_path() / ("kv-install-" + std::to_string(::getpid()));
  fs::create_directories(root / "usr/bin");
  fs::create_directories(root / "usr/share/kassavander");
  std::string program = (root / "usr/bin/kassavander").string();
  // No help text lies beside this made-up path, so the answer is the configured location, used
  // below as the fallback to compare with.
  std::string configured = installedHelpFileFor("/nowhere/bin/kassavander");
  EXPECT_EQ(installedHelpFileFor(program), configured);  // nothing beside it yet
  EXPECT_EQ(configured.front(), '/');
  EXPECT_TRUE(configured.ends_with("/kassavander/manual.doc")) << configured;
  std::ofstream(root / "usr/share/kassavander/manual.doc") << "help\r\n";
  std::string beside = installedHelpFileFor(program);
  // equivalent compares the files and not the spelling, so a path with ".." in it would pass.
  EXPECT_TRUE(fs::equivalent(beside, root / "usr/share/kassavander/manual.doc")) << beside;
  fs::remove_all(root);
}

}  // namespace
}  // namespace kv
