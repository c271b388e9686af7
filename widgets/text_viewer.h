// The text-file viewer: a framed, scrolling, searchable window on a text file.
#pragma once

#include <string>

namespace kv {

// Shows the file in a window whose frame's top-left corner is the cursor
// position; returns on Esc (screen restored) or at once when the file
// cannot be opened (window left on the screen, reason in the file error code).
void viewTextFile(const std::string& fileName, int width, int height, int attribute);
// The same for a file outside the shop directory (an installed one), opened
// by its path for reading only; the frame shows `fileName`.
void viewInstalledTextFile(const std::string& fileName,
                           const std::string& path,
                           int width,
                           int height,
                           int attribute);

// Forgets the search state kept from one viewing to the next.
void resetTextViewer();

}  // namespace kv
