// Random bytes through the data-file reader and both mask languages: every
// input gives a result or a fatal error, never a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "console/data_file.h"
#include "console/errors.h"
#include "console/format.h"
#include "library/number_format.h"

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

  std::size_t pick(std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(engine_);
  }

 private:
  std::mt19937 engine_;
};

TEST(FormatFuzz, DataReaderSurvivesAnyContents) {
  RandomTexts random(1991);
  for (int round = 0; round < 100000; ++round) {
    DataReader reader("fuzz.dat", random.text("\",\r\n \x1a"
                                              "0123456789.-+DdEe",
                                              60));
    try {
      for (int reads = 0; !reader.atEnd(); ++reads) {
        ASSERT_LT(reads, 100) << "the reader does not advance";
        switch (random.pick(3)) {
          case 0:
            reader.readText();
            break;
          case 1:
            reader.readDouble();
            break;
          default:
            reader.readInteger();
            break;
        }
      }
    } catch (const FatalError& e) {
      EXPECT_EQ(e.concerning, "fuzz.dat");
    }
  }
}

TEST(FormatFuzz, FormatUsingSurvivesAnyMask) {
  RandomTexts random(1992);
  for (int round = 0; round < 100000; ++round) {
    std::string mask = random.text("#$.,\\ *%+-^&!_", 30);
    std::vector<FormatValue> values;
    for (std::size_t n = random.pick(5); n > 0; --n) {
      if (random.pick(4) == 0) {
        values.emplace_back(random.text("abc ", 20));
      } else {
        values.emplace_back(random.number());
      }
    }
    try {
      formatUsing(mask, values);
    } catch (const FatalError&) {
    }
  }
}

TEST(FormatFuzz, MaskFormatKeepsTheMasksWidthForAnyInput) {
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

TEST(FormatFuzz, NumberTextsReadBackToThemselves) {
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
