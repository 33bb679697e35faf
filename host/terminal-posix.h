// Terminal settings that the run changes (a terminal or serial port
// switched to raw transfer, the keyboard device, standard input during the
// pause), each put back exactly as it was: when its handle closes, when
// the host ends, and before the process ends by SIGTERM or SIGHUP.
#ifndef BRINMOSS_HOST_TERMINAL_POSIX_H_
#define BRINMOSS_HOST_TERMINAL_POSIX_H_

#include <termios.h>

namespace brinmoss::terminal {

// How a terminal is switched.
enum class Mode {
  // Untranslated transfer: no output processing, no input translation, no
  // canonical editing, no echo, no signals from keys; one byte at a time.
  Raw,
  // One key at a time without echo; keys still raise signals.
  Keys,
};

// Switches `fd` to `mode` when it is a terminal, keeping its settings to
// put back. False when it is a terminal that refused the switch; true for
// anything that is not a terminal (there is nothing to switch).
bool switchTo(int fd, Mode mode);
// As switchTo, applying `settings` (made from the current ones by the
// caller) instead of a mode.
bool switchTo(int fd, const termios& settings);
// The settings `fd` had before the run switched it, put back. Nothing for
// a descriptor the run did not switch.
void restore(int fd);
void restoreAll();

// From now on SIGTERM and SIGHUP put every kept setting back before they
// end the process as they would have. A signal that was ignored when the
// process started stays ignored.
void restoreOnTermination();

}  // namespace brinmoss::terminal

#endif  // BRINMOSS_HOST_TERMINAL_POSIX_H_
