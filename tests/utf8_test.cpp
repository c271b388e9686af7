/*
 * Feeds one table of byte strings to decodeUtf8 twice, refusing and then replacing, so both modes
 * must agree on what is malformed. A well-formed row gives the same text both ways; a malformed
 * one gives nullopt or one replacement for each rejected byte. A last test pins the replacement
 * used when the caller passes none.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/utf8.h"

namespace kv {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  // An empty input is well formed, so its row expects an empty string here, which is not the same
  // as nullopt.
  std::optional<std::u32string> refused;  // what refuse gives
  std::u32string replaced;                // what replace gives, '?' for the replacement
};

TEST(Utf8Test, DecodesOrRefusesOrReplaces) {
  // Decoding resumes at the byte after a rejected one: in E2 C3 A9 only E2 becomes '?', and C3 A9
  // still decodes to U+00E9.
  const Utf8Case cases[] = {
      {"empty", "", U"", U""},
      {"ascii", "A b", U"A b", U"A b"},
      {"two bytes", "\xC3\xA9", U"\u00E9", U"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", U"\u20AC", U"\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600", U"\U0001F600"},
      {"last character", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", U"\U0010FFFF"},
      {"past the last", "\xF4\x90\x80\x80", std::nullopt, U"????"},
      {"lead F5", "\xF5\x80\x80\x80", std::nullopt, U"????"},
      {"overlong slash", "\xC0\xAF", std::nullopt, U"??"},
      {"overlong A in C1", "\xC1\x81", std::nullopt, U"??"},
      {"overlong three bytes", "\xE0\x80\xAF", std::nullopt, U"???"},
      {"overlong four bytes", "\xF0\x80\x80\xAF", std::nullopt, U"????"},
      {"first surrogate", "\xED\xA0\x80", std::nullopt, U"???"},
      {"last surrogate", "\xED\xBF\xBF", std::nullopt, U"???"},
      {"after the surrogates", "\xEE\x80\x80", U"\uE000", U"\uE000"},
      {"lone continuation", "a\x80z", std::nullopt, U"a?z"},
      {"truncated at the end", "ab\xE2\x82", std::nullopt, U"ab??"},
      {"truncated before ascii", "\xC3z", std::nullopt, U"?z"},
      {"lead after lead", "\xE2\xC3\xA9", std::nullopt, U"?\u00E9"},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeUtf8(c.bytes, BadUtf8::refuse), c.refused);
    EXPECT_EQ(decodeUtf8(c.bytes, BadUtf8::replace, U'?'), c.replaced);
  }
}

TEST(Utf8Test, ReplacesWithTheReplacementCharacterUnlessToldOtherwise) {
  EXPECT_EQ(decodeUtf8("x\xFFy", BadUtf8::replace), U"x\uFFFDy");
}

}  // namespace
}  // namespace kv
