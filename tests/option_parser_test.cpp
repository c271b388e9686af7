/*
 * Checks the command-line option parser against a small rule table. The helper feeds it a list of
 * words, while callbacks record accepted options and let one dashed word pass as an operand.
 * Options and operands, or the refusal alone, become one string that each case compares with its
 * expected text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/option_parser.h"

namespace kv {
namespace {

constexpr OptionRule kRules[] = {
    {"--month", OptionValue::required}, {"--printer", OptionValue::none},
    {"--help", OptionValue::ignored},   {"--version", OptionValue::wholeWord, 'V'},
    {"-q", OptionValue::none, 'q'},
};

// The options taken as "name=value" and the operands as "[word]", or the refusal.
std::string parsed(const std::vector<std::string>& words) {
  std::vector<std::string> operands;
  std::string taken;
  // An empty string from the first callback accepts the option; any other text is the refusal. The
  // second callback lets "-5" through as an operand although it starts with a dash.
  std::string why = parseOptions(
      words, kRules, operands,
      [&](const OptionRule& rule, const std::string& value) {
        if (value == "bad")
          return std::string("bad value");
        taken += std::string(rule.name) + "=" + value + " ";
        return std::string();
      },
      [](const std::string& word) { return word == "-5"; });
  if (!why.empty())
    return why;
  for (const std::string& operand : operands)
    taken += "[" + operand + "] ";
  return taken;
}

TEST(OptionParserTest, ReadsTheWordsAsTheTableSays) {
  struct Case {
    std::vector<std::string> words;
    std::string result;
  };
  // A required value is the next word whatever it looks like, so "--month" takes "--printer" as
  // its value; after "--" the same word is an operand.
  const Case cases[] = {
      {{"--month=3", "shop"}, "--month=3 [shop] "},
      {{"--month", "--printer"}, "--month=--printer "},
      {{"--month"}, "option '--month' needs a value"},
      {{"--printer=1"}, "option '--printer' takes no value"},
      {{"--help=yes"}, "--help= "},
      {{"--version"}, "--version= "},
      {{"--version=1"}, "unrecognized option '--version=1'"},
      {{"-qV"}, "-q= --version= "},
      {{"-qx"}, "invalid option -- 'x'"},
      {{"--", "--printer", "-"}, "[--printer] [-] "},
      {{"-", "-5", "x"}, "[-] [-5] [x] "},
      {{"--nothing=1"}, "unrecognized option '--nothing=1'"},
      {{"--month=bad", "--nothing"}, "bad value"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parsed(c.words), c.result) << c.words.front();
}

}  // namespace
}  // namespace kv
