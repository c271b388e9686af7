/* The start-up benchmark's peer: a bare C program that starts curses as
   the program does (raw keys, no echo, the keypad, the same 128 colour
   pairs), draws one full 80 x 25 screen of light shades in changing colours
   with the title screen's "[ Press Any Key" on row 22, refreshes once and
   waits for a key. */
#include <locale.h>
#include <ncursesw/curses.h>
#include <wchar.h>

int main(void) {
  static const wchar_t kMarker[] = L"[ Press Any Key";
  setlocale(LC_ALL, "");
  if (newterm(NULL, stdout, stdin) == NULL)
    return 1;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  start_color();
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 8; ++bg)
      init_pair((short)(1 + fg * 8 + bg), (short)fg, (short)bg);
  cchar_t row[80];
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      int marker = r == 21 && c >= 32 && c < 47;
      wchar_t text[2] = {marker ? kMarker[c - 32] : L'\u2591', L'\0'};
      short pair = (short)(marker ? 1 + 15 * 8 + 1 : 1 + (r % 16) * 8 + (c / 10) % 8);
      setcchar(&row[c], text, A_NORMAL, pair, NULL);
    }
    mvadd_wchnstr(r, 0, row, 80);
  }
  refresh();
  getch();
  endwin();
  return 0;
}
