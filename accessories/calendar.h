// The monthly calendar: a small double-lined box with one month, today's
// date highlighted, drawn over whatever the screen shows and removed again.
#pragma once

namespace kv {

// The day number of the first of `month` in `year` (1 January 1993 is 34031).
int firstDayNumber(int month, int year);

// Draws the calendar of month/year in a 12 x 24 box with its upper left
// corner at (top, left), `day` highlighted (mode not 0, the screen under the
// box saved first), or puts the saved screen back (mode 0). The cursor is
// left where it was, hidden.
void showCalendar(int month,
                  int day,
                  int year,
                  int top,
                  int left,
                  int boxAttribute,
                  int textAttribute,
                  int mode);

// The main menu's calendar: this month over the menu until any key.
void openCalendar();

// Forgets a screen saved under the calendar (a fresh program).
void resetCalendar();

}  // namespace kv
