// Random bytes through the data-file reader and both mask languages: every
// input gives a result or one of the errors it may give, never a crash; the
// reader reads a file a block at a time as it reads the same bytes in memory,
// a mask read once lays values out as the mask read each time does, and a
// mask keeps its width.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "files/data_file.h"
#include "numbers/errors.h"
#include "numbers/format.h"
#include "numbers/number_format.h"
#include "tests/test_support.h"

namespace kv {
namespace {

// Random texts drawn mostly from the characters that mean something.
class RandomTexts {
 public:
  explicit RandomTexts(std::uint32_t seed) : engine_(seed) {}

  // A text of up to `maxLength` characters: special ones, or (one time in
  // `anyByteOneIn`) any byte.
  std::string text(std::string_view special, int maxLength, std::size_t anyByteOneIn = 4) {
    std::string out(pick(maxLength + 1), ' ');
    for (char& c : out)
      c = pick(anyByteOneIn) == 0 ? static_cast<char>(pick(256)) : special[pick(special.size())];
    return out;
  }

  // A mask of the library's mask language, now and then a broken one.
  std::string libraryMask() {
    static const char* const prefixes[] = {"", "", "+", "$$", "**", "**$", "+$$", "+**$"};
    return prefixes[pick(8)] + text("###,.", 20, 40);
  }

  // A number of any magnitude, now and then a non-finite one.
  double number() {
    switch (pick(8)) {
      case 0:
        return std::nan("");
      case 1:
        return pick(2) ? INFINITY : -INFINITY;
      case 2:
        return static_cast<double>(static_cast<int>(pick(200001)) - 100000) / 100;
      default: {
        double mantissa = std::uniform_real_distribution<double>(-10, 10)(engine_);
        return mantissa * std::pow(10.0, static_cast<int>(pick(640)) - 320);
      }
    }
  }

  // A text of up to `maxLength` of the given characters only.
  std::string only(std::string_view characters, int maxLength) {
    std::string out(pick(maxLength + 1), ' ');
    for (char& c : out)
      c = characters[pick(characters.size())];
    return out;
  }

  // A mask of literals, text fields and number fields, and for each field a
  // value, now and then one of the other kind, now and then one too few or
  // too many.
  struct MaskWithValues {
    std::string mask;
    std::vector<FormatValue> values;
    bool oneToOne = true;  // one value for each field, of the field's kind
  };
  MaskWithValues maskWithValues() {
    MaskWithValues made;
    made.mask = only("ab -:|", 4);
    for (std::size_t fields = pick(5); fields > 0; --fields) {
      bool textField = pick(3) == 0;
      if (textField)
        made.mask += "\\" + std::string(pick(6), ' ') + "\\";
      else
        made.mask += (pick(3) == 0 ? "$$" : "") + only("#", 8) + "#" + only(",", 1) +
                     (pick(2) ? "." + only("#", 7) : "");
      made.mask += only("ab -:|", 4) + "|";  // a literal ends each field
      if (pick(20) == 0) {
        textField = !textField;
        made.oneToOne = false;
      }
      if (textField)
        made.values.emplace_back(only("abcdefgh ", 12));
      else
        made.values.emplace_back(number());
    }
    if (pick(10) == 0) {
      made.values.emplace_back(number());
      made.oneToOne = false;
    } else if (pick(10) == 0 && !made.values.empty()) {
      made.values.pop_back();
      made.oneToOne = false;
    }
    return made;
  }

  std::size_t pick(std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(engine_);
  }

 private:
  std::mt19937 engine_;
};

// Each test runs in a shop directory of its own (the reader reads files there).
class FormatFuzz : public testing::ShopTest {};

// What a reader gave for a sequence of reads: each value as text, then the
// error that ended the reads, if one did.
std::vector<std::string> readsOf(DataReader& reader, const std::vector<int>& kinds) {
  std::vector<std::string> got;
  try {
    for (std::size_t k = 0; !reader.atEnd(); ++k) {
      switch (kinds[k % kinds.size()]) {
        case 0:
          got.push_back("text " + reader.readText());
          break;
        case 1:
          got.push_back("number " + numberText(reader.readDouble()));
          break;
        default:
          got.push_back("integer " + numberText(reader.readInteger()));
          break;
      }
      if (got.size() > 200)
        return got;
    }
  } catch (const FatalError& e) {
    got.push_back("error " + e.error + " concerning " + e.concerning);
  }
  return got;
}

// Every read takes at least a byte or a separator; the only errors are the
// reader's own, naming the file; a file read in blocks of any size gives what
// the same bytes give in memory.
TEST_F(FormatFuzz, DataReaderSurvivesAnyContents) {
  RandomTexts random(1991);
  for (int round = 0; round < 100000; ++round) {
    std::string contents = random.text(
        "\",\r\n \x1a"
        "0123456789.-+DdEe",
        60);
    std::vector<int> kinds(1 + random.pick(6));
    for (int& kind : kinds)
      kind = static_cast<int>(random.pick(3));
    DataReader reader("fuzz.dat", contents);
    std::vector<std::string> got = readsOf(reader, kinds);
    ASSERT_LE(got.size(), contents.size() + 2) << "the reader does not advance: " << contents;
    if (!got.empty() && got.back().starts_with("error ")) {
      const std::string& error = got.back();
      EXPECT_TRUE(error == "error Type mismatch concerning fuzz.dat" ||
                  error == "error Overflow concerning fuzz.dat" ||
                  error == "error Input past end of file concerning fuzz.dat")
          << error << " reading " << contents;
    }
    if (round % 25 == 0) {
      writeFile("fuzz.dat", contents);
      std::size_t blockBytes = 1 + random.pick(8);
      DataReader inBlocks("fuzz.dat", blockBytes);
      ASSERT_EQ(readsOf(inBlocks, kinds), got) << contents << " in blocks of " << blockBytes;
    }
  }
}

// Any mask with any values: a text or one of the three errors a mask gives.
// A mask read once (ParsedMask, with amounts rounded ahead for any number of
// places) appends what formatUsing gives, or fails as it does.
TEST_F(FormatFuzz, FormatUsingSurvivesAnyMask) {
  RandomTexts random(1992);
  for (int round = 0; round < 100000; ++round) {
    std::string mask;
    std::vector<FormatValue> values;
    bool oneToOne = false;
    if (round % 2 == 0) {
      RandomTexts::MaskWithValues made = random.maskWithValues();
      mask = made.mask;
      values = made.values;
      oneToOne = made.oneToOne;
    } else {
      mask = random.text("#$.,\\ *%+-^&!_", 30);
      for (std::size_t n = random.pick(5); n > 0; --n) {
        if (random.pick(4) == 0) {
          values.emplace_back(random.text("abc ", 20));
        } else {
          values.emplace_back(random.number());
        }
      }
    }
    std::string expected, error;
    try {
      expected = formatUsing(mask, values);
    } catch (const FatalError& e) {
      error = e.error;
      EXPECT_TRUE(error == "Type mismatch" || error == "Illegal function call" ||
                  error == "Overflow")
          << error << " from " << mask;
    }
    std::vector<MaskValue> parsedValues;
    for (const FormatValue& value : values) {
      if (const auto* text = std::get_if<std::string>(&value)) {
        parsedValues.emplace_back(std::string_view(*text));
      } else if (double number = std::get<double>(value); random.pick(2) && std::isfinite(number)) {
        RoundedNumber rounded;
        roundForField(number, static_cast<int>(random.pick(8)), rounded);
        parsedValues.emplace_back(rounded);
      } else {
        parsedValues.emplace_back(number);
      }
    }
    std::string line = "before|";
    try {
      ParsedMask(mask).appendTo(line, parsedValues.data(), parsedValues.size());
      EXPECT_EQ(error, "") << mask;
      EXPECT_EQ(line, "before|" + expected) << mask;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.error, error) << mask;
    }
    // A mask of fields each followed by a literal, one value to a field and
    // each of the field's kind: the mask's width, or more where an amount
    // overflows its field ("%").
    if (oneToOne && error.empty()) {
      if (expected.find('%') == std::string::npos)
        EXPECT_EQ(expected.size(), mask.size()) << mask << " gave " << expected;
      else
        EXPECT_GT(expected.size(), mask.size()) << mask << " gave " << expected;
    }
  }
}

TEST_F(FormatFuzz, MaskFormatKeepsTheMasksWidthForAnyInput) {
  RandomTexts random(1993);
  for (int round = 0; round < 400000; ++round) {
    double value = random.number();
    std::string text = random.pick(2) || !std::isfinite(value)
                           ? random.text(" -0123456789.DE+", 30)
                           : (value < 0 ? "" : " ") + numberText(value);
    std::string mask = random.pick(4) == 0 ? random.text("+$*#,.", 24) : random.libraryMask();
    std::string result = maskFormat(text, mask);
    if (!result.empty()) {
      EXPECT_EQ(result.size(), mask.size()) << text << " / " << mask;
    }
  }
}

TEST_F(FormatFuzz, NumberTextsReadBackToThemselves) {
  RandomTexts random(1994);
  for (int round = 0; round < 200000; ++round) {
    double value = random.number();
    if (!std::isfinite(value))
      continue;
    std::string text = numberText(value);
    EXPECT_EQ(numberText(DataReader("x", text).readDouble()), text);
    EXPECT_FALSE(formatNumber(value, static_cast<int>(random.pick(4))).empty()) << text;
  }
}

}  // namespace
}  // namespace kv
