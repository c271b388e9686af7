#include "console/window.h"

#include <string>

#include "console/console.h"

namespace kv {

namespace {

// Border and shadow characters (code page 437).
constexpr char kTopLeft = '\xC9';
constexpr char kTopRight = '\xBB';
constexpr char kBottomLeft = '\xC8';
constexpr char kBottomRight = '\xBC';
constexpr char kHorizontal = '\xCD';
constexpr char kVertical = '\xBA';
constexpr char kShadowBottom = '\xDF';
constexpr char kShadowSide = '\xDB';

// A run of n copies of c (none when n is not positive).
std::string run(int n, char c) {
  return std::string(static_cast<std::size_t>(n > 0 ? n : 0), c);
}

// A border row: first, width - 2 fill characters, last.
std::string borderRow(int width, char first, char fill, char last) {
  return first + run(width - 2, fill) + last;
}

// The solid shadow below and to the right of the window, in 0 on 0.
void drawShadow(int top, int left, int width, int height) {
  setColor(0, 0);
  putTextAt(top + height + 1, left + 1, run(width, kShadowBottom));
  for (int row = top + 1; row <= top + height; ++row)
    putTextAt(row, left + width, std::string(1, kShadowSide));
  for (int row = top + 1; row <= top + height + 1; ++row)
    putTextAt(row, left + width + 1, std::string(1, kShadowSide));
}

}  // namespace

void drawWindow(std::string_view title,
                int top,
                int left,
                int width,
                int height,
                int borderColour,
                int background) {
  setColor(0, background);
  for (int row = top; row <= top + height; ++row)
    putTextAt(row, left, run(width, ' '));
  setColor(borderColour, background);
  putTextAt(top, left, borderRow(width, kTopLeft, kHorizontal, kTopRight));
  for (int row = top + 1; row <= top + height - 1; ++row)
    putTextAt(row, left, borderRow(width, kVertical, ' ', kVertical));
  putTextAt(top + height, left, borderRow(width, kBottomLeft, kHorizontal, kBottomRight));
  drawShadow(top, left, width, height);
  setColor(borderColour, background);
  putTextAt(top + 2, left + 1, run(width - 2, kHorizontal));
  setColor(0, background);
  putTextAt(top + 1, left + 1, title);
}

}  // namespace kv
