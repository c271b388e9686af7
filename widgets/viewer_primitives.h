// Small routines the text viewer rests on: line blocks written straight
// into the screen, attribute splitting, in-place string operations and a
// fixed-width field editor.
#pragma once

#include <span>
#include <string>

namespace kv {

// ---- screen -------------------------------------------------------------

// From the cursor position down, row k shows characters firstColumn to
// firstColumn+width-1 of lines[k], padded with spaces; all `width` cells of
// each row are written (attribute 255 keeps the cells' attributes). The
// cursor does not move.
void showLineBlock(std::span<const std::string> lines, int firstColumn, int width, int attribute);

// Splits an attribute: foreground 0-15 (16-31 with the blink bit) and background 0-7.
void splitAttribute(int attribute, int& foreground, int& background);

// ---- strings ----------------------------------------------------------

// Occurrences of pattern in text, left to right without overlap; "?" in
// the pattern matches any character; 0 when either is empty.
int countOccurrences(const std::string& text, const std::string& pattern);
// Clears bit 7 of every character.
void clearHighBits(std::string& text);
// Replaces every character below 32 by fill's first character (a space
// when fill is empty).
void blankControls(std::string& text, const std::string& fill);
// Rotates entries 0 to n up by one: entry 1 becomes entry 0, ..., the old
// entry 0 becomes entry n. Nothing for n below 1. Strings are exchanged,
// never copied.
void dropFirstString(std::span<std::string> entries, int n);
// Rotates entries 0 to n down by one, then exchanges newString with entry 0:
// entry 0 holds the new string and newString the old entry n. Nothing for
// n below 1.
void insertFirstString(std::span<std::string> entries, std::string& newString, int n);

// ---- the field editor ---------------------------------------------------

// Edits `text` in a field as wide as the text at (row, column). exitCode 1
// resumes the previous call's field with its cursor, 2 resumes it with the
// cursor at `column`; any other value starts afresh. On return exitCode
// says how the edit ended (Enter 13, Esc 27, a typed character's code on
// the last cell, 8, -75, -77, minus other scan codes), length is the
// number of characters up to the last non-blank one and text holds the
// field. The field is left in exitAttribute.
void editField(std::string& text,
               int& length,
               int& exitCode,
               bool numbersOnly,
               bool upperCase,
               int exitAttribute,
               int editAttribute,
               int row,
               int column);

// Forgets the field of the previous call, for a fresh program.
void resetFieldEditor();

}  // namespace kv
