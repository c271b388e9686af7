/*
 * Sorts command words into operands and options, looking each option up in the caller's rule table
 * and passing it on at once. Handling is strictly left to right and stops at the first refusal, so
 * operands already stored and options already handed to the callback stay in effect when an error
 * text comes back.
 */
#include "platform/option_parser.h"

#include <algorithm>

namespace kv {

namespace {

const OptionRule* ruleNamed(std::span<const OptionRule> rules,
                            const std::string& name,
                            bool wholeWord) {
  // The lookup is made in two passes, and a wholeWord rule is seen only by the one that compares
  // the entire word. Such an option written with "=x" therefore matches neither pass and ends as
  // unrecognized.
  for (const OptionRule& rule : rules)
    if (name == rule.name && (rule.value == OptionValue::wholeWord) == wholeWord)
      return &rule;
  return nullptr;
}

}  // namespace

std::string parseOptions(
    std::span<const std::string> words,
    std::span<const OptionRule> rules,
    std::vector<std::string>& operands,
    const std::function<std::string(const OptionRule&, const std::string&)>& onOption,
    const std::function<bool(const std::string&)>& isOperand) {
  bool lettersStandTogether =
      std::any_of(rules.begin(), rules.end(), [](const OptionRule& r) { return r.letter != 0; });
  bool optionsEnded = false;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string& word = words[k];
    if (optionsEnded || word.size() < 2 || word[0] != '-' || (isOperand && isOperand(word))) {
      operands.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (const OptionRule* rule = ruleNamed(rules, word, true)) {
      if (std::string why = onOption(*rule, {}); !why.empty())
        return why;
      continue;
    }
    // With "-hV" the callback runs for h, then for V. Once a table has a letter, single-dash words
    // not matched above never reach the name lookup below.
    if (lettersStandTogether && word[1] != '-') {
      for (char letter : word.substr(1)) {
        auto rule = std::find_if(rules.begin(), rules.end(),
                                 [&](const OptionRule& r) { return r.letter == letter; });
        if (rule == rules.end())
          return std::string("invalid option -- '") + letter + "'";
        if (std::string why = onOption(*rule, {}); !why.empty())
          return why;
      }
      continue;
    }
    std::size_t equals = word.find('=');
    std::string name = word.substr(0, equals);
    const OptionRule* rule = ruleNamed(rules, name, false);
    if (rule == nullptr)
      return "unrecognized option '" + word + "'";
    std::string value;
    // "--month=5" gives "5", "--month=" gives an empty value, and only the first '=' splits.
    if (rule->value == OptionValue::required && equals != std::string::npos) {
      value = word.substr(equals + 1);
    } else if (rule->value == OptionValue::required) {
      if (k + 1 == words.size())
        return "option '" + name + "' needs a value";
      // Advancing k consumes the next word unexamined, so even "--" or a word with a leading dash
      // becomes the value.
      value = words[++k];
    } else if (rule->value == OptionValue::none && equals != std::string::npos) {
      return "option '" + name + "' takes no value";
    }
    if (std::string why = onOption(*rule, value); !why.empty())
      return why;
  }
  return {};
}

}  // namespace kv
