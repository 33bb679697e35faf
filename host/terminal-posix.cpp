#include "host/terminal-posix.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace brinmoss::terminal {

namespace {

// The kept settings. The signal handler reads them, so they live in fixed
// storage and are changed only with the two signals blocked.
struct Kept {
  volatile sig_atomic_t used = 0;
  int fd = -1;
  termios saved{};
};
Kept kept[8];

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// Blocks SIGTERM and SIGHUP while it lives.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals) sigaddset(&set, signal);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

int setNow(int fd, const termios& settings) {
  int result;
  do {
    result = tcsetattr(fd, TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  return result;
}

Kept* keptFor(int fd) {
  for (Kept& slot : kept) {
    if (slot.used && slot.fd == fd) return &slot;
  }
  return nullptr;
}

// Keeps `saved` for `fd` unless settings are kept already: the first
// switch holds what the terminal had before the run.
bool keep(int fd, const termios& saved) {
  if (keptFor(fd) != nullptr) return true;
  for (Kept& slot : kept) {
    if (!slot.used) {
      slot.fd = fd;
      slot.saved = saved;
      slot.used = 1;
      return true;
    }
  }
  return false;
}

void restoreAndEnd(int signal) {
  for (const Kept& slot : kept) {
    if (slot.used) tcsetattr(slot.fd, TCSANOW, &slot.saved);
  }
  // SA_RESETHAND put the default action back, and SA_NODEFER lets the
  // signal through at once: the process ends as the signal would end it.
  raise(signal);
}

}  // namespace

bool switchTo(int fd, const termios& settings) {
  termios current;
  if (tcgetattr(fd, &current) != 0) return true;  // not a terminal
  SignalsBlocked blocked;
  if (!keep(fd, current)) return false;
  if (setNow(fd, settings) != 0) {
    restore(fd);
    return false;
  }
  return true;
}

bool switchTo(int fd, Mode mode) {
  termios settings;
  if (tcgetattr(fd, &settings) != 0) return true;  // not a terminal
  if (mode == Mode::Raw) {
    settings.c_iflag &= ~static_cast<tcflag_t>(
        IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &=
        ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  } else {
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  }
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return switchTo(fd, settings);
}

void restore(int fd) {
  SignalsBlocked blocked;
  if (Kept* slot = keptFor(fd)) {
    setNow(fd, slot->saved);
    slot->used = 0;
  }
}

void restoreAll() {
  for (const Kept& slot : kept) {
    if (slot.used) restore(slot.fd);
  }
}

void restoreOnTermination() {
  for (const int signal : kSignals) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = restoreAndEnd;
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace brinmoss::terminal
