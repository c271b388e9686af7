// The text-file viewer. Only the window rows, the table of line starts and
// the line being read are held; any line is reached by one seek. The rest
// of the file is indexed in the background, one line before each key poll.
#include "widgets/text_viewer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/file_primitives.h"
#include "widgets/viewer_primitives.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "platform/ascii.h"
#include "platform/keys.h"

namespace kv {

namespace {

// Line numbers from this one on are never shown.
constexpr int kLineLimit = 16383;
// Entries of the line-start table (line numbers 0 to 16383).
constexpr int kLineTableEntries = 16384;
// Bytes of one piece read from the file.
constexpr std::size_t kPieceBytes = 82;
// Storage one joined line may take; a line needs 2048 bytes of it free
// before each piece is read, else the viewing ends with code 14.
constexpr std::size_t kLineStorageBytes = 1 << 20;
constexpr std::size_t kFreeStorageNeeded = 2048;


// The search box and the match highlight: black on white; shadows dark grey.
constexpr int kBoxAttribute = 112;
constexpr int kShadowAttribute = 8;
constexpr int kSearchFieldWidth = 37;

// Frame and scroll-bar characters.
constexpr char kMarker = '\x04';
constexpr char kTrack = '\xB1';
constexpr char kVertical = '\xBA';

// What the search keeps from one viewing to the next.
struct SearchState {
  std::string text;  // upper case, at most 37 characters
  int line = 1;
  int matchColumn = 0;  // 1-based column of the last match; 0: none on this line
  bool found = false;
  bool wrapped = false;
  int recordedNextLine = 0;  // nextLine of the last match shown; 0: none
  std::string lineText;      // the last line fetched, prepared and upper-cased
};

SearchState search;

// Thrown when one line would take more than its storage.
struct StorageExhausted {};

// One viewing.
struct Viewer {
  int top = 1, left = 1, width = 0, height = 0;
  int attribute = 0, scrollAttribute = 0;
  int handle = -1;
  std::string lineRead;  // a line of several pieces being measured, kept for its room
  std::vector<std::string> rows;
  std::vector<std::int64_t> lineStart;
  int knownStarts = 1;  // highest line whose start offset is known
  int nextLine = 1;
  int indexedUpTo = 1;
  bool fullyIndexed = false;
  int firstColumn = 1;
  int longestLine = 0;
  int verticalMarker = 0;
  int horizontalMarker = 0;
  int recordedFirstColumn = 0;  // 0: none yet
  bool keepAttributesOnce = false;
};

// Closes the viewer's file however the viewing ends.
struct FileCloser {
  int& handle;
  ~FileCloser() { close(); }
  void close() {
    if (handle >= 0)
      closeFileHandle(handle);
    handle = -1;
  }
};

// Writes text at (row, column) straight into the screen.
void printAt(int row, int column, const std::string& text, int attribute) {
  moveCursor(row, column);
  putTextAtCursor(text, attribute);
}

std::string trimmedBlanks(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}


// ---- lines --------------------------------------------------------------------

// Expands tabs to the next multiple of 8 columns; a line with a tab ends at its first NUL.
void expandTabs(std::string& line) {
  if (line.find('\t') == std::string::npos)
    return;
  std::size_t nul = line.find('\0');
  if (nul != std::string::npos)
    line.resize(nul);
  std::string expanded;
  for (char c : line) {
    if (c == '\t')
      expanded.append(8 - expanded.size() % 8, ' ');
    else
      expanded.push_back(c);
  }
  line.swap(expanded);
}

// A line as it is shown and searched.
std::string prepareLine(std::string line) {
  if (line.empty())
    return line;
  expandTabs(line);
  clearHighBits(line);
  blankControls(line, " ");
  return line;
}

// Appends the further pieces of the line being read while it goes on.
void readRestOfLine(Viewer& viewer, std::string& line) {
  while (lastFileError() == kLineLongerThanBuffer) {
    if (line.size() + kFreeStorageNeeded > kLineStorageBytes)
      throw StorageExhausted{};
    appendLinePiece(viewer.handle, kPieceBytes, line);
  }
}

// Reads one whole line at the file position, joining its pieces.
std::string readFileLine(Viewer& viewer) {
  static_assert(kFreeStorageNeeded <= kLineStorageBytes, "the first piece always fits");
  std::string line;
  appendLinePiece(viewer.handle, kPieceBytes, line);
  readRestOfLine(viewer, line);
  return line;
}

void setLineStart(Viewer& viewer, int line, std::int64_t offset) {
  if (line >= kLineTableEntries)
    return;
  viewer.lineStart[line] = offset;
  viewer.knownStarts = std::max(viewer.knownStarts, line);
}

// Reads line n from its start offset, as it is in the file.
std::string readLineNumbered(Viewer& viewer, int line) {
  seekFile(viewer.handle, viewer.lineStart[line]);
  return readFileLine(viewer);
}

// The length of a line as shown: only its tabs change it (a line with a
// tab also ends at its first NUL).
std::size_t shownLength(std::string_view raw) {
  if (raw.find('\t') == std::string_view::npos)
    return raw.size();
  raw = raw.substr(0, raw.find('\0'));
  std::size_t columns = 0;
  for (char c : raw)
    columns += c == '\t' ? 8 - columns % 8 : 1;
  return columns;
}

// Reads line n and prepares it; the next line's start becomes known.
std::string loadLine(Viewer& viewer, int line) {
  std::string raw = readLineNumbered(viewer, line);
  setLineStart(viewer, line + 1,
               viewer.lineStart[line] + static_cast<std::int64_t>(raw.size()) + 2);
  std::string prepared = prepareLine(std::move(raw));
  viewer.longestLine = std::max(viewer.longestLine, static_cast<int>(prepared.size()));
  return prepared;
}

// Whether the file has a line numbered n; the position is left at its start.
bool lineExists(Viewer& viewer, int line) {
  if (line < 1 || line > viewer.knownStarts)
    return false;
  seekFile(viewer.handle, viewer.lineStart[line]);
  return !atEndOfFile(viewer.handle);
}

// Indexes one more line; its prepared text, or "" when the end was met.
std::string indexingStep(Viewer& viewer) {
  if (viewer.indexedUpTo < kLineLimit && lineExists(viewer, viewer.indexedUpTo)) {
    std::string text = loadLine(viewer, viewer.indexedUpTo);
    ++viewer.indexedUpTo;
    return text;
  }
  viewer.fullyIndexed = true;
  return {};
}

// Line n's place and shown length, as loadLine takes them, without its
// text: a line of one piece is measured where it stands in the read-ahead
// block, a longer one joined in the viewer's own room. False when the file
// has no line n (nothing is left there, or it cannot be read).
bool measureLine(Viewer& viewer, int line) {
  if (line < 1 || line > viewer.knownStarts)
    return false;
  seekFile(viewer.handle, viewer.lineStart[line]);
  std::string_view raw = viewLinePiece(viewer.handle, kPieceBytes);
  int code = lastFileError();
  if (code == kLineLongerThanBuffer) {
    viewer.lineRead.assign(raw);
    readRestOfLine(viewer, viewer.lineRead);
    raw = viewer.lineRead;
  } else if (code != 0) {
    return false;
  }
  setLineStart(viewer, line + 1,
               viewer.lineStart[line] + static_cast<std::int64_t>(raw.size()) + 2);
  viewer.longestLine = std::max(viewer.longestLine, static_cast<int>(shownLength(raw)));
  return true;
}

// Indexes one more line for its place and shown length only, as while
// waiting for a key.
void measuringStep(Viewer& viewer) {
  if (viewer.indexedUpTo < kLineLimit && measureLine(viewer, viewer.indexedUpTo))
    ++viewer.indexedUpTo;
  else
    viewer.fullyIndexed = true;
}

// ---- frame and display ----------------------------------------------------------

// The top border with the title and the search hint where they fit.
std::string topLine(const std::string& name, int width) {
  std::string line = '\xC9' + std::string(width, '\xCD') + '\xBB';
  std::size_t length = line.size();
  if (name.size() + 6 < length)
    line.replace((length - name.size() - 4) / 2 - 1, name.size() + 4, "[ " + name + " ]");
  const std::string hint = "[F3-Search]";
  if (name.size() + 17 < length)
    line.replace(2, hint.size(), hint);
  return line;
}

// The scroll-bar attribute: the window attribute's colours exchanged.
int scrollBarAttribute(int attribute) {
  int foreground = 0, background = 0;
  splitAttribute(attribute, foreground, background);
  return makeAttribute(background, foreground);
}

// Draws the empty frame with its scroll bars.
void drawFrame(const Viewer& viewer, const std::string& name) {
  int top = viewer.top, left = viewer.left, w = viewer.width, h = viewer.height;
  int right = left + w + 1, bottom = top + h + 1;
  fillRect(top, left, bottom, right, viewer.attribute);
  printAt(top, left, topLine(name, w), viewer.attribute);
  for (int i = 1; i <= h; ++i) {
    printAt(top + i, left, std::string(1, kVertical), viewer.attribute);
    if (h <= 2) {
      printAt(top + i, right, std::string(1, kVertical), viewer.attribute);
      continue;
    }
    char bar = i == 1 ? '\x18' : i == h ? '\x19' : i == 2 ? kMarker : kTrack;
    printAt(top + i, right, std::string(1, bar), viewer.scrollAttribute);
  }
  std::string bottomLine = "\xC8\x1B\x04" + std::string(std::max(w - 3, 0), kTrack) + "\x1A\xBC";
  printAt(bottom, left, bottomLine, viewer.attribute);
  if (w >= 1)
    colourRect(bottom, left + 1, bottom, left + w, viewer.scrollAttribute);
}

// Shows the window rows; right after a match only their characters.
void display(Viewer& viewer) {
  moveCursor(viewer.top + 1, viewer.left + 1);
  int attribute = viewer.keepAttributesOnce ? kKeepAttribute : viewer.attribute;
  showLineBlock(viewer.rows, viewer.firstColumn, viewer.width, attribute);
  viewer.keepAttributesOnce = false;
}

// Moves the scroll markers to where the view now stands.
void updateMarkers(Viewer& viewer) {
  int w = viewer.width, h = viewer.height;
  int bottom = viewer.top + h + 1, right = viewer.left + w + 1;
  if (viewer.firstColumn != viewer.recordedFirstColumn) {
    if (viewer.longestLine > viewer.firstColumn && w > 2) {
      int p = ((w - 2) * viewer.firstColumn) / viewer.longestLine;
      printAt(bottom, viewer.left + 2 + viewer.horizontalMarker, std::string(1, kTrack),
              viewer.scrollAttribute);
      printAt(bottom, viewer.left + 2 + p, std::string(1, kMarker), viewer.scrollAttribute);
      viewer.horizontalMarker = p;
    }
    viewer.recordedFirstColumn = viewer.firstColumn;
  }
  if (viewer.nextLine > h && h > 2) {
    auto p = static_cast<int>((static_cast<std::int64_t>(viewer.nextLine - h) * (h - 2)) /
                              viewer.indexedUpTo);
    p = std::clamp(p, 0, h - 3);
    if (p != viewer.verticalMarker && viewer.fullyIndexed) {
      printAt(viewer.top + 2 + viewer.verticalMarker, right, std::string(1, kTrack),
              viewer.scrollAttribute);
      printAt(viewer.top + 2 + p, right, std::string(1, kMarker), viewer.scrollAttribute);
      viewer.verticalMarker = p;
    }
  }
}

// ---- moving the view ------------------------------------------------------------

// Reads the lines that exist from `first` on into rows 1 to h, stopping at the end.
void readRowsFrom(Viewer& viewer, int first) {
  for (int i = 0; i < viewer.height; ++i) {
    if (!lineExists(viewer, first + i))
      break;
    viewer.rows[i] = loadLine(viewer, first + i);
  }
}

// Reads h lines from nextLine on into the rows, counting nextLine on.
void readPageCounting(Viewer& viewer) {
  for (int i = 0; i < viewer.height; ++i) {
    viewer.rows[i] = loadLine(viewer, viewer.nextLine);
    ++viewer.nextLine;
  }
}

// Reads a page from nextLine on; past the end (or the line limit) the
// window shows the last h lines read instead.
void pageFromNextLine(Viewer& viewer) {
  for (int i = 0; i < viewer.height; ++i) {
    if (viewer.nextLine >= kLineLimit || !lineExists(viewer, viewer.nextLine))
      break;
    viewer.rows[i] = loadLine(viewer, viewer.nextLine);
    ++viewer.nextLine;
  }
  if (viewer.nextLine >= kLineLimit || !lineExists(viewer, viewer.nextLine)) {
    viewer.nextLine = std::max(viewer.nextLine - viewer.height, 1);
    readPageCounting(viewer);
  }
}

void lineDown(Viewer& viewer) {
  if (viewer.nextLine >= kLineLimit || !lineExists(viewer, viewer.nextLine))
    return;
  dropFirstString(viewer.rows, viewer.height - 1);
  viewer.indexedUpTo = std::max(viewer.indexedUpTo, viewer.nextLine);
  viewer.rows[viewer.height - 1] = loadLine(viewer, viewer.nextLine);
  ++viewer.nextLine;
}

void pageDown(Viewer& viewer) {
  if (lineExists(viewer, viewer.nextLine))
    pageFromNextLine(viewer);
}

void lineUp(Viewer& viewer) {
  if (viewer.nextLine - viewer.height <= 1)
    return;
  --viewer.nextLine;
  std::string line = loadLine(viewer, viewer.nextLine - viewer.height);
  if (viewer.height == 1)
    viewer.rows[0].swap(line);
  else
    insertFirstString(viewer.rows, line, viewer.height - 1);
}

void pageUp(Viewer& viewer) {
  viewer.nextLine = std::max(viewer.nextLine - viewer.height, viewer.height + 1);
  readRowsFrom(viewer, viewer.nextLine - viewer.height);
}

void goHome(Viewer& viewer) {
  viewer.nextLine = viewer.height + 1;
  readRowsFrom(viewer, 1);
  viewer.firstColumn = 1;
}

void goEnd(Viewer& viewer) {
  while (!viewer.fullyIndexed)
    measuringStep(viewer);
  viewer.nextLine = std::max(viewer.indexedUpTo - viewer.height, 1);
  readPageCounting(viewer);
}

// ---- search -----------------------------------------------------------------------

// Asks for the search text in the search box; the typed text (trailing
// blanks dropped) after Enter, or "" after Esc or an empty field.
std::string askSearchText() {
  std::vector<std::uint16_t> saved(6 * kScreenColumns);
  saveRegion(4, 1, 9, kScreenColumns, saved);
  fillRect(4, 10, 8, 70, kBoxAttribute);
  drawBox(4, 10, 8, 70, 2, kBoxAttribute);
  colourRect(5, 71, 8, 72, kShadowAttribute);
  colourRect(9, 12, 9, 72, kShadowAttribute);
  drawBox(5, 31, 7, 69, 1, kBoxAttribute);
  printAt(6, 11, " Enter Search Text: ", kBoxAttribute);
  std::string field = search.text;
  field.resize(kSearchFieldWidth, ' ');
  int length = 0, code = 0;
  do {
    code = code == 1 ? 1 : 0;
    editField(field, length, code, false, false, kBoxAttribute, kBoxAttribute, 6, 32);
  } while (code != keychar::kEnter && code != keychar::kEscape);
  restoreRegion(4, 1, 9, kScreenColumns, saved);
  if (code != keychar::kEnter)
    return {};
  std::size_t last = field.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : field.substr(0, last + 1);
}

// The text of line n for the search, prepared and upper-cased. It is
// upper-cased after the preparation, as it is shown: a letter stored with
// its high bit set (word processors mark the end of a word so) shows as a
// plain letter and is then found in either case like every other letter.
std::string searchableText(Viewer& viewer, int line) {
  // Paging can run ahead of the indexing; catch up to the line first.
  while (!viewer.fullyIndexed && viewer.indexedUpTo < line)
    measuringStep(viewer);
  std::string text;
  if (!viewer.fullyIndexed && line == viewer.indexedUpTo)
    text = indexingStep(viewer);
  else if (line < viewer.indexedUpTo)
    text = prepareLine(readLineNumbered(viewer, line));
  return asciiUpperCased(std::move(text));
}

// Looks for the next match from the search line on, wrapping once to
// line 1; false when the search passed its start line finding nothing.
bool findNextMatch(Viewer& viewer) {
  int startLine = search.line;
  int wraps = 0;
  for (;;) {
    if (search.matchColumn == 0)
      search.lineText = searchableText(viewer, search.line);
    std::size_t at =
        search.lineText.find(search.text, static_cast<std::size_t>(search.matchColumn));
    if (at != std::string::npos) {
      search.matchColumn = static_cast<int>(at) + 1;
      search.found = true;
      return true;
    }
    search.matchColumn = 0;
    ++search.line;
    if (search.line > viewer.indexedUpTo && viewer.fullyIndexed) {
      search.wrapped = true;
      search.line = 1;
      ++wraps;
    }
    if (search.wrapped && search.line > startLine && !search.found)
      return false;
    if (wraps > 1)
      return false;
  }
}

// Brings the match into the window and highlights it until the next key.
void showMatch(Viewer& viewer) {
  int h = viewer.height, w = viewer.width;
  int matchLine = search.line;
  if (matchLine < viewer.nextLine - h || matchLine > viewer.nextLine - 1) {
    viewer.nextLine = std::max(matchLine - 1, 1);
    pageFromNextLine(viewer);
  }
  int length = static_cast<int>(search.text.size());
  if (viewer.firstColumn >= search.matchColumn)
    viewer.firstColumn = 1;
  int column = search.matchColumn - viewer.firstColumn + 1;
  if (column > w - length) {
    viewer.firstColumn = std::max(search.matchColumn - w / 2, 1);
    column = search.matchColumn - viewer.firstColumn + 1;
  }
  display(viewer);
  int row = viewer.nextLine > h ? matchLine - (viewer.nextLine - h) + 1 : matchLine;
  int firstCell = viewer.left + column;
  int lastCell = std::min(firstCell + length - 1, viewer.left + w);
  if (row >= 1 && row <= h && firstCell <= lastCell)
    colourRect(viewer.top + row, firstCell, viewer.top + row, lastCell, kBoxAttribute);
  search.recordedNextLine = viewer.nextLine;
  viewer.keepAttributesOnce = true;
}

// The "Match not found!" box, until a key is pressed.
void showMatchNotFound() {
  std::vector<std::uint16_t> saved(4 * kScreenColumns);
  saveRegion(4, 1, 7, kScreenColumns, saved);
  fillRect(4, 30, 6, 49, kBoxAttribute);
  drawBox(4, 30, 6, 49, 2, kBoxAttribute);
  printAt(5, 32, "Match not found!", kBoxAttribute);
  colourRect(5, 50, 6, 51, kShadowAttribute);
  colourRect(7, 32, 7, 51, kShadowAttribute);
  waitKey();
  restoreRegion(4, 1, 7, kScreenColumns, saved);
}

// F3: asks for the text and finds its next occurrence.
void searchFile(Viewer& viewer) {
  std::string typed = askSearchText();
  if (typed.empty())
    return;
  if (typed != search.text || viewer.nextLine != search.recordedNextLine) {
    search.text = asciiUpperCased(typed);
    search.line = std::max(viewer.nextLine - viewer.height, 1);
    search.found = false;
    search.wrapped = false;
    search.matchColumn = 0;
  }
  if (findNextMatch(viewer))
    showMatch(viewer);
  else
    showMatchNotFound();
}

// ---- the viewing ------------------------------------------------------------------

// Fills the window with the first lines of the file.
void fillFirstPage(Viewer& viewer) {
  viewer.longestLine = 0;
  viewer.nextLine = 1;
  setLineStart(viewer, 1, 0);
  while (viewer.nextLine <= viewer.height && !fileErrorPending()) {
    viewer.rows[viewer.nextLine - 1] = loadLine(viewer, viewer.nextLine);
    ++viewer.nextLine;
  }
  viewer.indexedUpTo = viewer.nextLine;
}

// Waits for Esc or an extended key (its scan code; 0 for Esc), indexing
// one line before every key poll until the whole file is indexed; then the
// wait sleeps until a key comes or the clock is due.
int waitForViewerKey(Viewer& viewer) {
  for (;;) {
    if (!viewer.fullyIndexed)
      measuringStep(viewer);
    // The key as pollKey gives it, without a string made for every poll:
    // a character, or an extended key told by its scan code.
    std::optional<Key> key = viewer.fullyIndexed ? waitForKey() : pollForKey();
    if (!key)
      continue;
    if (key->character == keychar::kEscape)
      return 0;
    if (key->character == 0)
      return key->scanCode;
  }
}

void handleKey(Viewer& viewer, int scanCode) {
  switch (scanCode) {
    case scan::kDown:
      lineDown(viewer);
      break;
    case scan::kPageDown:
      pageDown(viewer);
      break;
    case scan::kUp:
      lineUp(viewer);
      break;
    case scan::kPageUp:
      pageUp(viewer);
      break;
    case scan::kLeft:
      if (viewer.firstColumn > 1)
        --viewer.firstColumn;
      break;
    case scan::kRight:
      if (viewer.longestLine >= viewer.firstColumn)
        ++viewer.firstColumn;
      break;
    case scan::kCtrlLeft:
      viewer.firstColumn = 1;
      break;
    case scan::kHome:
      goHome(viewer);
      break;
    case scan::kEnd:
      goEnd(viewer);
      break;
    case scan::kF3:
      searchFile(viewer);
      break;
    default:
      break;
  }
}

// The key loop, until Esc.
void runKeyLoop(Viewer& viewer) {
  for (;;) {
    display(viewer);
    int scanCode = waitForViewerKey(viewer);
    if (scanCode != 0)
      handleKey(viewer, scanCode);
    updateMarkers(viewer);
    if (scanCode == 0)
      return;
  }
}

// Shows the file: the shop's `fileName`, or the installed file at `path`.
void viewFile(const std::string& fileName,
              const std::string& path,
              int width,
              int height,
              int attribute) {
  Viewer viewer;
  viewer.top = cursorRow();
  viewer.left = cursorColumn();
  viewer.width = width;
  viewer.height = height;
  viewer.attribute = attribute;
  viewer.rows.resize(static_cast<std::size_t>(std::max(height, 0)));
  viewer.lineStart.assign(kLineTableEntries, 0);
  search.recordedNextLine = 0;
  hideCursor();
  viewer.scrollAttribute = scrollBarAttribute(attribute);
  int bottom = viewer.top + height + 1, right = viewer.left + width + 1;
  std::vector<std::uint16_t> saved(static_cast<std::size_t>((height + 2) * (width + 2)));
  saveRegion(viewer.top, viewer.left, bottom, right, saved);
  std::string name = trimmedBlanks(fileName);
  drawFrame(viewer, asciiUpperCased(name));

  if (path.empty())
    openFileHandle(name, viewer.handle);
  else
    openReadOnlyFileHandle(path, viewer.handle);
  if (viewer.handle < 0)
    return;
  FileCloser closer{viewer.handle};
  try {
    fillFirstPage(viewer);
    runKeyLoop(viewer);
  } catch (const StorageExhausted&) {
    closer.close();
    setFileError(kOutOfStringStorage);
    return;
  }
  restoreRegion(viewer.top, viewer.left, bottom, right, saved);
  closer.close();
}

}  // namespace

void viewTextFile(const std::string& fileName, int width, int height, int attribute) {
  viewFile(fileName, {}, width, height, attribute);
}

void viewInstalledTextFile(const std::string& fileName,
                           const std::string& path,
                           int width,
                           int height,
                           int attribute) {
  viewFile(fileName, path, width, height, attribute);
}

void resetTextViewer() {
  search = SearchState{};
  resetFieldEditor();
  resetFilePrimitives();
}

}  // namespace kv
