// The command line's options: one parser for every command, each command a
// table of the options it takes.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kv {

// What may follow an option's name.
enum class OptionValue {
  none,       // nothing: --name=VALUE is refused
  required,   // a value: --name=VALUE, or the next word
  ignored,    // nothing taken: whatever follows an '=' does not matter
  wholeWord,  // nothing: only the word itself is the option
};

struct OptionRule {
  const char* name;  // "--month", "-h"
  OptionValue value;
  char letter = 0;  // its one-letter form, which may stand with others (-hV)
};

// Reads `words` in order: "--" ends the options, a word that does not start
// with '-' (or is "-" alone, or one that `isOperand` takes) is an operand,
// any other an option of `rules`, given with its value to `onOption`. The
// first refusal (an option unknown, without its value or with one it does
// not take, or what `onOption` says) ends the reading and is returned;
// empty when every word was taken.
std::string parseOptions(
    std::span<const std::string> words,
    std::span<const OptionRule> rules,
    std::vector<std::string>& operands,
    const std::function<std::string(const OptionRule&, const std::string&)>& onOption,
    const std::function<bool(const std::string&)>& isOperand = {});

}  // namespace kv
