/* The waiting benchmark's floor: a bare C program that does only what a
   waiting screen with a clock must do. It waits for a key in poll and, at
   every second, writes the clock's changed digit with the cursor moved there
   and back (as the program's clock does); a key ends it. */
#include <poll.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

int main(void) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (long second = 1;; ++second) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long waitMs = (long)(start.tv_sec + second - now.tv_sec) * 1000 +
                  (start.tv_nsec - now.tv_nsec) / 1000000;
    struct pollfd key = {0, POLLIN, 0};
    if (poll(&key, 1, waitMs > 0 ? (int)waitMs : 0) > 0)
      return 0;
    char digit[16];
    int n = snprintf(digit, sizeof digit, "\033[2;72H%ld\033[21H", second % 10);
    if (write(1, digit, (size_t)n) < 0)
      return 1;
  }
}
