// Terminal settings that the run changes (a terminal or serial port
// switched to raw transfer, the keyboard device, standard input during the
// pause), each put back exactly as it was: when its handle closes, when
// the host ends, before the process ends by a signal and while it is
// stopped.
#ifndef BRINMOSS_HOST_TERMINAL_POSIX_H_
#define BRINMOSS_HOST_TERMINAL_POSIX_H_

#include <termios.h>

#include <string>

namespace brinmoss::terminal {

// How a terminal is switched.
enum class Mode {
  // Untranslated transfer: no output processing, no input translation, no
  // canonical editing, no echo, no signals from keys; one byte at a time.
  Raw,
  // Only the echo off: lines and signal keys as before.
  Quiet,
};

// Makes `settings` raw: the one definition of Mode::Raw (the system's
// cfmakeraw: eight bits, no parity, nothing translated, one byte at a
// time).
void makeRaw(termios& settings);

// Switches `fd` to `mode` when it is a terminal, keeping its settings to
// put back. False when it is a terminal that refused the switch; true for
// anything that is not a terminal (there is nothing to switch).
bool switchTo(int fd, Mode mode);
// As switchTo, applying `settings` (made from the current ones by the
// caller) instead of a mode.
bool switchTo(int fd, const termios& settings);
// The settings `fd` had before the run switched it, put back at once.
// Nothing for a descriptor the run did not switch.
void restore(int fd);
// As restore, once the output already written has left the device: a
// serial port keeps its speed and framing until its last byte is sent.
// Output still queued after `timeoutMs` milliseconds (a line held by flow
// control) is discarded and the settings go back at once.
void restoreDrained(int fd, int timeoutMs);
void restoreAll();

// From now on every signal whose default action ends the process (other
// than SIGINT and SIGQUIT, which the run ignores, and SIGPIPE and SIGXFSZ,
// which the host ignores) puts every kept setting back before it ends the
// process as it would have. SIGTSTP, SIGTTIN and SIGTTOU put them back
// before the process stops (from the background, where the settings are
// the foreground job's, they stop it without touching them); SIGCONT switches
// them to the run's settings again when the process is in its terminal's
// foreground. A signal that was ignored when the process started stays ignored,
// and one that already has a handler keeps it. Done once, the first time
// a terminal is switched; later calls do nothing.
void restoreOnSignals();

// From now on an ending signal that restoreOnSignals takes removes the
// file at `path` first (installing the handlers if need be), until
// keepOnSignal. One file at a time.
void removeOnSignal(const std::string& path);
void keepOnSignal();

// Whether the process may use `fd` as its own: a terminal that is not the
// process's controlling terminal, or one whose foreground the process is
// in.
bool inForeground(int fd);

}  // namespace brinmoss::terminal

#endif  // BRINMOSS_HOST_TERMINAL_POSIX_H_
