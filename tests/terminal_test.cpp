// The terminal side: the code page 437 glyphs, the key decoder, and the
// program itself started in a real terminal (tmux).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "tests/waiting.h"

namespace kv {
namespace {

// ---- code page 437 ----------------------------------------------------------

struct GlyphCase {
  int code;
  char32_t glyph;
};

// The table takes codes from each range that could go wrong on its own: control codes, which have
// pictures here, plain ASCII, accented letters, box drawing, and both ends of the byte range.
TEST(Cp437Test, EveryKindOfCodeShowsItsGlyph) {
  const GlyphCase cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'},
      {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'},
      {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'},
      {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xFE, U'\u25A0'},
      {0xFF, U'\u00A0'},
  };
  for (const GlyphCase& c : cases) {
    EXPECT_EQ(cp437Glyph(static_cast<unsigned char>(c.code)), c.glyph) << "code " << c.code;
  }
}

TEST(Cp437Test, EveryPrintableCodeIsTypedBackAsItself) {
  for (int code = 0x20; code <= 0xFF; ++code) {
    // 0x7F is left out because it does not come back as itself: it is drawn as U+2302, while a
    // typed 127 counts as Backspace and gives 8. Codes below 0x20 are outside the loop because
    // their pictures cannot be typed.
    if (code == 0x7F)
      continue;
    char32_t glyph = cp437Glyph(static_cast<unsigned char>(code));
    EXPECT_EQ(cp437FromUnicode(glyph), code) << "code " << code;
  }
}

TEST(Cp437Test, TypedControlCharactersAndMissingCharacters) {
  // Each pair is the typed character and the code expected for it, where -1 means that it has no
  // code. Zero gives -1 too, so it can never pass for a typed key.
  const std::pair<char32_t, int> cases[] = {
      {3, 3},          {9, 9},          {13, 13},        {27, 27},
      {8, 8},          {127, 8},                          // Backspace either way
      {U'\u20AC', -1},                                    // euro sign
      {U'\u4E2D', -1}, {U'\u263A', -1}, {U'\u266A', -1},  // glyphs of control codes are not typed
                                                          // as them
      {0, -1},
  };
  for (const auto& [typed, code] : cases) {
    // The cast is needed because C++20 streams refuse to print a char32_t.
    EXPECT_EQ(cp437FromUnicode(typed), code) << "U+" << std::hex << static_cast<int>(typed);
  }
}

TEST(Cp437Test, TextBecomesUtf8GlyphForGlyph) {
  // The space after \xBB also ends that escape; with the A directly behind it, the compiler would
  // read A as one more hex digit. Code 1 must come out as its picture, not as a raw control byte.
  EXPECT_EQ(cp437ToUtf8("\xC9\xCD\xBB A\x01\xFF"), "\u2554\u2550\u2557 A\u263A\u00A0");
}

// ---- key codes --------------------------------------------------------------

// Key codes as a terminal backend might have found them; the Ctrl keys get
// codes that are only known at run time.
TerminalKeyCodes sampleCodes() {
  // Keys that are not set here, such as F2, stand for keys this terminal lacks.
  TerminalKeyCodes codes;
  codes[TerminalKey::Up] = 259;
  codes[TerminalKey::Down] = 258;
  codes[TerminalKey::Left] = 260;
  codes[TerminalKey::Right] = 261;
  codes[TerminalKey::Home] = 262;
  codes[TerminalKey::End] = 360;
  codes[TerminalKey::Insert] = 331;
  codes[TerminalKey::Delete] = 330;
  codes[TerminalKey::PageUp] = 339;
  codes[TerminalKey::PageDown] = 338;
  codes[TerminalKey::BackTab] = 353;
  codes[TerminalKey::Backspace] = 263;
  codes[TerminalKey::KeypadEnter] = 343;
  codes[TerminalKey::F1] = 265;
  codes[TerminalKey::F3] = 267;
  codes[TerminalKey::F7] = 271;
  codes[TerminalKey::F10] = 274;
  codes[TerminalKey::CtrlLeft] = 555;
  codes[TerminalKey::CtrlRight] = 570;
  codes[TerminalKey::CtrlHome] = 544;
  // CtrlEnd: this terminal has none (-1).
  return codes;
}

// A key without a character has 0 in the first byte and its scan code in the second, so ext(72) is
// Key{0, 72}, the Up arrow. chr() fills the bytes the other way round.
constexpr Key ext(int scanCode) {
  return Key{0, static_cast<unsigned char>(scanCode)};
}
constexpr Key chr(int code) {
  return Key{static_cast<unsigned char>(code), 0};
}

TEST(KeyDecoderTest, TerminalKeyCodesBecomePcKeys) {
  const TerminalKeyCodes codes = sampleCodes();
  const std::pair<int, Key> cases[] = {
      {259, ext(72)},  {258, ext(80)},  {260, ext(75)},  {261, ext(77)}, {262, ext(71)},
      {360, ext(79)},  {331, ext(82)},  {330, ext(83)},  {339, ext(73)}, {338, ext(81)},
      {353, ext(15)},  {265, ext(59)},  {267, ext(61)},  {271, ext(65)}, {274, ext(68)},
      {555, ext(115)}, {570, ext(116)}, {544, ext(119)}, {263, chr(8)},  {343, chr(13)},
  };
  for (const auto& [code, key] : cases) {
    auto decoded = pcKeyForCode(code, codes);
    // This has to be an ASSERT: the next line dereferences the optional, which is undefined when
    // it is empty.
    ASSERT_TRUE(decoded.has_value()) << "code " << code;
    EXPECT_EQ(*decoded, key) << "code " << code;
  }
}

TEST(KeyDecoderTest, CodesTheTerminalDoesNotHaveGiveNoKey) {
  const TerminalKeyCodes codes = sampleCodes();
  EXPECT_FALSE(pcKeyForCode(999, codes).has_value());
  // A plain search for -1 would find the entry of the missing key and report a key press, so the
  // lookup has to keep -1 apart from real codes.
  EXPECT_FALSE(pcKeyForCode(-1, codes).has_value());  // CtrlEnd is -1 here
}

TEST(KeyDecoderTest, AltWithEveryLetterGivesItsScanCode) {
  // Scan codes run on along a keyboard row, so the first one is enough. C is at index 2 of the row
  // that starts at 44, which gives 46.
  const std::pair<const char*, int> rows[] = {
      {"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
  for (const auto& [letters, first] : rows) {
    for (int i = 0; letters[i] != '\0'; ++i) {
      EXPECT_EQ(altKeyFor(static_cast<char32_t>(letters[i])), ext(first + i)) << letters[i];
      // Adding 32 turns an ASCII capital into its small letter (Q is 81, q is 113); Shift or Caps
      // Lock must not change the Alt key.
      EXPECT_EQ(altKeyFor(static_cast<char32_t>(letters[i] + 32)), ext(first + i)) << letters[i];
    }
  }
  // The digits run from 1 to 0 as on the keyboard, so 0 comes last, nine after 1.
  EXPECT_EQ(altKeyFor(U'1'), ext(120));
  EXPECT_EQ(altKeyFor(U'0'), ext(129));
  EXPECT_FALSE(altKeyFor(U'\u00E9').has_value());
}

// ---- the decoder over sequences of events ------------------------------------

TerminalEvent ch(char32_t c) {
  return TerminalEvent::character(c);
}
TerminalEvent code(int c) {
  return TerminalEvent::keyCode(c);
}
// Stands for a read that found nothing waiting. It is what settles an open Esc: without it the
// decoder cannot tell a lone Esc from the start of a sequence.
TerminalEvent none() {
  return TerminalEvent::nothingQueued();
}

// One run of the decoder: the events are fed in order and the keys are those of the whole run,
// whichever event released them.
struct SequenceCase {
  const char* what;
  std::vector<TerminalEvent> events;
  std::vector<DecodedKey> keys;
};

std::vector<DecodedKey> keysOf(std::initializer_list<Key> keys) {
  std::vector<DecodedKey> out;
  for (Key k : keys)
    out.push_back(DecodedKey{k});
  return out;
}

TEST(KeyDecoderTest, EventSequencesGiveTheirKeys) {
  // A refused character is reported with an empty key and the flag set, whereas an unknown key
  // code yields nothing at all.
  const DecodedKey refused{Key{}, true};
  // The cases around Esc turn on when the input pauses. Esc [ and then nothing is Alt+[, scan code
  // 26; once a 2 has followed, the same pause means a broken-off sequence, which is dropped
  // without a key. A complete but unknown sequence is swallowed up to its final letter, so that 9
  // or Z never reach the program as typing.
  const std::vector<SequenceCase> cases = {
      {"lone Esc", {ch(27), none()}, keysOf({chr(27)})},
      {"Esc twice", {ch(27), ch(27), none()}, keysOf({chr(27), chr(27)})},
      {"Alt+C", {ch(27), ch('c'), ch('x')}, keysOf({ext(46), chr('x')})},
      {"Alt+R", {ch(27), ch('R')}, keysOf({ext(19)})},
      {"Alt+Enter is no Esc", {ch(27), ch(13)}, keysOf({ext(28)})},
      {"Alt with a key without Alt code", {ch(27), ch(U'\u00E9')}, keysOf({chr(0x82)})},
      {"Alt with an arrow", {ch(27), code(259)}, keysOf({ext(72)})},
      {"unknown sequence dropped whole",
       {ch(27), ch('['), ch('1'), ch(';'), ch('9'), ch('Z'), ch('a')},
       keysOf({chr('a')})},
      {"broken-off sequence", {ch(27), ch('['), ch('2'), none(), ch('b')}, keysOf({chr('b')})},
      {"Alt+[", {ch(27), ch('['), none()}, keysOf({ext(26)})},
      {"Alt+O", {ch(27), ch('O'), none()}, keysOf({ext(24)})},
      {"application keypad 1 is End", {ch(27), ch('O'), ch('q')}, keysOf({ext(79)})},
      {"application keypad Enter", {ch(27), ch('O'), ch('M')}, keysOf({chr(13)})},
      {"numeric keypad Enter under tmux (a line feed)", {ch(10)}, keysOf({chr(13)})},
      {"nothing queued with nothing pending", {none()}, {}},
      {"typed accented letter", {ch(U'\u00FC')}, keysOf({chr(0x81)})},
      {"Backspace byte 127", {ch(127)}, keysOf({chr(8)})},
      {"Ctrl+C", {ch(3)}, keysOf({chr(3)})},
      {"character code page 437 lacks", {ch(U'\u20AC'), ch('z')}, {refused, DecodedKey{chr('z')}}},
      {"unknown key code", {code(999), code(271)}, keysOf({ext(65)})},
  };
  for (const SequenceCase& c : cases) {
    // A new decoder for each case keeps an unfinished sequence from spilling into the next one.
    KeyDecoder decoder(sampleCodes());
    std::vector<DecodedKey> keys;
    for (const TerminalEvent& e : c.events) {
      // One event may release no key or several, so the results are collected over the whole run.
      for (const DecodedKey& k : decoder.feed(e))
        keys.push_back(k);
    }
    EXPECT_EQ(keys, c.keys) << c.what;
    // Each case ends with its input settled; a decoder still waiting here would hold back the
    // user's next key.
    EXPECT_FALSE(decoder.awaitingMore()) << c.what;
  }
}

// The terminal's answer whether it keeps left and right margins comes among
// the keys: it gives no key, the keys around it are kept, and the answer is
// kept for the backend once. Other sequences ending in y give no answer.
TEST(KeyDecoderTest, AModeReportGivesNoKeyButIsKept) {
  auto feedText = [](KeyDecoder& decoder, const std::string& text) {
    std::vector<DecodedKey> keys;
    for (char c : text)
      for (const DecodedKey& k : decoder.feed(ch(static_cast<unsigned char>(c))))
        keys.push_back(k);
    return keys;
  };
  KeyDecoder decoder(sampleCodes());
  // The report is ESC [ ? 69 ; 2 $ y: mode 69, state 2. The a before it and the b after it must
  // come through in order.
  EXPECT_EQ(feedText(decoder, "a\033[?69;2$yb"), keysOf({chr('a'), chr('b')}));
  auto report = decoder.takeModeReport();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->mode, 69);
  EXPECT_EQ(report->state, 2);
  EXPECT_FALSE(decoder.takeModeReport().has_value());
  // Each string breaks the form in one place: no question mark, no dollar sign, no state, one
  // number too many. The decoder is the same throughout, so a report left over from one string
  // would show up in the next.
  for (const char* other : {"\033[69;2$y", "\033[?69;2y", "\033[?69$y", "\033[?69;2;1$y"}) {
    // other + 1 skips the Esc byte, which would otherwise be sent to the terminal with the failure
    // message.
    EXPECT_TRUE(feedText(decoder, other).empty()) << other + 1;
    EXPECT_FALSE(decoder.takeModeReport().has_value()) << other + 1;
  }
}

TEST(KeyDecoderTest, EscWaitsForWhatFollows) {
  KeyDecoder decoder(sampleCodes());
  EXPECT_TRUE(decoder.feed(ch(27)).empty());
  EXPECT_TRUE(decoder.awaitingMore());
  EXPECT_EQ(decoder.feed(none()), keysOf({chr(27)}));
  EXPECT_FALSE(decoder.awaitingMore());
}

// ---- the program in a real terminal ---------------------------------------------

// Runs a shell command and returns what it wrote.
std::string outputOf(const std::string& command) {
  // Stays empty when the command cannot be started. The exit status is dropped, so callers judge
  // by the text alone.
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
      out.append(buffer.data(), n);
    }
    ::pclose(pipe);
  }
  return out;
}

std::string shellQuoted(const std::string& text) {
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : text)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A tmux server of its own and an empty shop directory, both removed at the end.
class TmuxSession {
 public:
  TmuxSession() {
    // The process number gives test programs running at the same time a server each.
    socket_ = "kvtest-" + std::to_string(::getpid());
    std::string pattern = (std::filesystem::temp_directory_path() / "kvterminal-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself. When it fails, directory_ stays empty,
    // which the test checks before it starts anything.
    if (::mkdtemp(pattern.data()) != nullptr)
      directory_ = pattern;
  }
  ~TmuxSession() {
    // The path must be asked for before kill-server, since afterwards no server is left to answer.
    // It comes back with a line feed, which has to go before it can name a file.
    std::string socketPath = tmux("display-message -p '#{socket_path}'");
    tmux("kill-server");
    if (!socketPath.empty() && socketPath.back() == '\n')
      socketPath.pop_back();
    // The overloads taking an error code do not throw on a failed removal, which in a destructor
    // would end the test program.
    std::error_code ignored;
    if (!socketPath.empty())
      std::filesystem::remove(socketPath, ignored);
    if (!directory_.empty())
      std::filesystem::remove_all(directory_, ignored);
  }
  std::string tmux(const std::string& arguments) const {
    // -f /dev/null keeps the user's own tmux configuration from changing the outcome.
    return outputOf("tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>/dev/null");
  }
  const std::string& directory() const { return directory_; }

 private:
  std::string socket_;
  std::string directory_;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // An empty line inside the text is kept, but a final line feed adds none: "a\n\nb\n" gives a, an
  // empty line and b.
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

TEST(RealTerminalTest, NotConfiguredMessageStaysOnTheTerminalAfterTheProgramEnds) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tmux is not installed";
  const std::string binary = KV_BINARY_DIR "/kassavander";
  ASSERT_TRUE(testing::programToRun(binary));
  TmuxSession session;
  ASSERT_FALSE(session.directory().empty());
  // The sleep keeps the pane open after the program has ended; tmux would close it with its last
  // command and there would be nothing to capture.
  std::string command = shellQuoted(binary) + "; echo kv-exit=$?; sleep 60";
  // The command is quoted again as a whole, so that the outer shell hands it to tmux as one
  // argument. The escaped semicolon reaches tmux as its own separator between two commands.
  session.tmux("new-session -d -x 80 -y 25 -c " + shellQuoted(session.directory()) + " " +
               shellQuoted(command) + " \\; set-option -g escape-time 0");

  std::string screen;
  // The result is not checked here: after a timeout the checks below fail and show the last
  // screen.
  testing::waitUntil([&] {
    screen = session.tmux("capture-pane -p");
    return screen.find("kv-exit=") != std::string::npos;
  });
  std::vector<std::string> lines = linesOf(screen);
  // Guards the indexing below: the message is on the fifth row and the exit line comes after it.
  ASSERT_GE(lines.size(), 6u) << screen;
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(lines[static_cast<std::size_t>(row)], "") << screen;
  const std::string message = " POS System Is Not Configured, Type TILLCONF To Configure...";
  // Nine spaces and the one that opens the message put its first letter in column 11.
  EXPECT_EQ(lines[4], std::string(9, ' ') + message) << screen;
  EXPECT_NE(screen.find("kv-exit=0\n"), std::string::npos) << screen;  // a normal end
}

}  // namespace
}  // namespace kv
