// The virtual console's sound and keyboard lamps: tones through the speaker
// and Num Lock, or the bell and the keypad mode on a terminal emulator.
#include "platform/terminal_platform.h"

#include <linux/kd.h>
#include <ncursesw/curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/terminal_internal.h"

namespace kv {

namespace {

constexpr int kTimerHertz = 1193180;

bool startTone(int hertz) {
  long divisor = hertz > 0 ? kTimerHertz / hertz : 0;
  return ioctl(STDIN_FILENO, KIOCSOUND, divisor) == 0;
}

void sleepMilliseconds(int ms) {
  if (ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

bool isVirtualConsole() {
  char type = 0;
  return ioctl(STDIN_FILENO, KDGKBTYPE, &type) == 0;
}

void TerminalPlatform::bell() {
  if (active_)
    beep();
}

void TerminalPlatform::playTones(const std::vector<Tone>& tones) {
  if (onVirtualConsole_ && !tones.empty() && startTone(tones.front().hertz)) {
    for (std::size_t i = 0; i < tones.size(); ++i) {
      if (i > 0)
        startTone(tones[i].hertz);
      sleepMilliseconds(tones[i].milliseconds);
    }
    startTone(0);
    return;
  }
  for (const Tone& tone : tones) {
    if (tone.hertz > 0)
      bell();  // a tone of 0 Hz is a rest
    sleepMilliseconds(tone.milliseconds);
  }
}

// On a virtual console the keyboard's Num Lock flag; elsewhere the keypad
// mode (numeric for on, application for off). Failures are ignored.
void TerminalPlatform::setNumLock(bool on) {
  numLock_ = on;
  if (onVirtualConsole_) {
    char flags = 0;
    if (ioctl(STDIN_FILENO, KDGKBLED, &flags) == 0) {
      int value = (static_cast<unsigned char>(flags) & ~K_NUMLOCK) | (on ? K_NUMLOCK : 0);
      ioctl(STDIN_FILENO, KDSKBLED, static_cast<unsigned long>(value));
    }
    return;
  }
  sendKeypadMode(on);
}

void TerminalPlatform::sendKeypadMode(bool numeric) {
  if (!active_)
    return;
  refresh();
  const char* sequence = numeric ? "\033>" : "\033=";
  ssize_t ignored = ::write(STDOUT_FILENO, sequence, 2);
  (void)ignored;
}

}  // namespace kv
