// The PC scan codes of the keys without a character, by name: what
// readKey gives as (0, scan code), for the key decoder and every screen.
#pragma once

namespace kv::scan {

constexpr unsigned char kAltR = 19;
constexpr unsigned char kAltC = 46;
constexpr unsigned char kBackTab = 15;
constexpr unsigned char kF1 = 59;  // F1-F10 are 59-68
constexpr unsigned char kF3 = 61;
constexpr unsigned char kF7 = 65;
constexpr unsigned char kF10 = 68;
constexpr unsigned char kF11 = 133;
constexpr unsigned char kF12 = 134;
constexpr unsigned char kShiftF1 = 84;  // Shift+F1-F10 are 84-93
constexpr unsigned char kCtrlF1 = 94;   // Ctrl+F1-F10 are 94-103
constexpr unsigned char kAltF1 = 104;   // Alt+F1-F10 are 104-113
constexpr unsigned char kHome = 71;
constexpr unsigned char kUp = 72;
constexpr unsigned char kPageUp = 73;
constexpr unsigned char kLeft = 75;
constexpr unsigned char kKeypadCentre = 76;
constexpr unsigned char kRight = 77;
constexpr unsigned char kEnd = 79;
constexpr unsigned char kDown = 80;
constexpr unsigned char kPageDown = 81;
constexpr unsigned char kInsert = 82;
constexpr unsigned char kDelete = 83;
constexpr unsigned char kCtrlLeft = 115;
constexpr unsigned char kCtrlRight = 116;
constexpr unsigned char kCtrlEnd = 117;
constexpr unsigned char kCtrlPageDown = 118;
constexpr unsigned char kCtrlHome = 119;
constexpr unsigned char kAltOne = 120;  // Alt+1-9, 0 are 120-129
constexpr unsigned char kCtrlPageUp = 132;
constexpr unsigned char kCtrlUp = 141;
constexpr unsigned char kCtrlDown = 145;
constexpr unsigned char kCtrlInsert = 146;
constexpr unsigned char kCtrlDelete = 147;

// F1-F12 alone and with Shift, Ctrl or Alt.
constexpr bool isFunctionKey(int code) {
  return (code >= kF1 && code <= kF10) || (code >= kShiftF1 && code <= kAltF1 + 9) ||
         (code >= kF11 && code <= 140);
}

}  // namespace kv::scan

// The keys that type a control character, by name: what readKey gives as
// their character.
namespace kv::keychar {

constexpr unsigned char kCtrlC = 3;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kTab = 9;
constexpr unsigned char kEnter = 13;
constexpr unsigned char kEscape = 27;

}  // namespace kv::keychar
