#include "host/posix/terminal-posix.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>

namespace brinmoss::terminal {

namespace {

// The kept settings. The signal handlers read them, so they live in fixed
// storage and are changed only with the handled signals blocked.
struct Kept {
  volatile sig_atomic_t used = 0;
  int fd = -1;
  termios saved{};  // before the run switched it
  termios run{};    // what the run switched it to
};
Kept kept[8];

// The signals whose default action ends the process and that the handler
// takes, besides the real-time ones. SIGINT and SIGQUIT are the break
// keys, ignored during a run; SIGPIPE and SIGXFSZ are ignored by the host.
// The ones that dump core are here too: the settings go back first, the
// core follows.
constexpr int kEnding[] = {
    SIGTERM,   SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
    SIGXCPU,   SIGSYS, SIGTRAP, SIGABRT, SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// Filled once by restoreOnSignals: every signal taken over, and those of
// them blocked while the kept settings change. SIGTTIN and SIGTTOU are not
// blocked: a blocked SIGTTOU would let a run in the background change the
// foreground job's settings instead of stopping.
sigset_t handled;
sigset_t guarded;

// Blocks the guarded signals while it lives.
class SignalsBlocked {
 public:
  SignalsBlocked() { sigprocmask(SIG_BLOCK, &guarded, &old_); }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

int set(int fd, int when, const termios& settings) {
  int result;
  do {
    result = tcsetattr(fd, when, &settings);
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
// switch holds what the terminal had before the run. The run's settings
// are the latest switch.
bool keep(int fd, const termios& saved, const termios& run) {
  if (Kept* slot = keptFor(fd)) {
    slot->run = run;
    return true;
  }
  for (Kept& slot : kept) {
    if (!slot.used) {
      slot.fd = fd;
      slot.saved = saved;
      slot.run = run;
      slot.used = 1;
      return true;
    }
  }
  return false;
}

// From a handler: every kept terminal to `before` or the run's settings.
// One terminal can be kept twice (standard input, and a board on it that
// was switched later, which saved the run's settings): the first kept is
// put back last, the run's settings are applied in the order kept.
void setAllFromHandler(bool before) {
  constexpr int kSlots = static_cast<int>(sizeof kept / sizeof kept[0]);
  for (int k = 0; k < kSlots; ++k) {
    const Kept& slot = kept[before ? kSlots - 1 - k : k];
    // From the background the settings belong to the foreground job (and
    // setting them would stop the process).
    if (slot.used && inForeground(slot.fd))
      tcsetattr(slot.fd, TCSANOW, before ? &slot.saved : &slot.run);
  }
}

// A file the run is making, removed by an ending signal: an empty name
// when there is none.
char removedOnSignal[PATH_MAX + 1] = "";

void restoreAndEnd(int signal) {
  setAllFromHandler(true);
  if (removedOnSignal[0] != '\0') unlink(removedOnSignal);
  // SA_RESETHAND put the default action back, and SA_NODEFER lets the
  // signal through at once: the process ends as the signal would end it.
  raise(signal);
}

void setRun(int) {
  const int error = errno;
  setAllFromHandler(false);
  errno = error;
}

// Called with every signal blocked: a signal that comes while its old
// action is being put back stays pending until then, and meets that one.
void install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  // Setting a terminal from a handler never stops the process.
  sigaddset(&action.sa_mask, SIGTTOU);
  struct sigaction old {};
  sigaction(signal, &action, &old);
  // Ignored from the start (nohup), or taken by a runtime in the process:
  // it keeps what it had.
  if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)
    sigaction(signal, &old, nullptr);
}

// Puts the settings back, stops as SIGTSTP would have, and once continued
// switches to the run's settings again (the SIGCONT handler does it too,
// for a stop by SIGSTOP; in an orphaned process group the stop does not
// happen and the run goes on at once).
void stopRestored(int signal) {
  const int error = errno;
  setAllFromHandler(true);
  struct sigaction ours {};
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  raise(signal);  // pending: the handler blocks it
  sigset_t old;
  sigprocmask(SIG_UNBLOCK, &only, &old);  // stops here
  sigprocmask(SIG_SETMASK, &old, nullptr);
  sigaction(signal, &ours, nullptr);
  setAllFromHandler(false);
  errno = error;
}

// Waits for the output queued on `fd` to leave, up to `timeoutMs`; true
// once nothing is queued (or the queue cannot be asked for).
bool outputLeft(int fd, int timeoutMs) {
#ifdef TIOCOUTQ
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL +
                              (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= timeoutMs) return false;
    const timespec step{0, 10 * 1000 * 1000};
    nanosleep(&step, nullptr);
  }
#else
  (void)fd;
  (void)timeoutMs;
  return true;
#endif
}

}  // namespace

bool inForeground(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground < 0 || foreground == getpgrp();
}

bool switchTo(int fd, const termios& settings) {
  termios current;
  if (tcgetattr(fd, &current) != 0) return true;  // not a terminal
  restoreOnSignals();
  SignalsBlocked blocked;
  if (!keep(fd, current, settings)) return false;
  if (set(fd, TCSANOW, settings) != 0) {
    restore(fd);
    return false;
  }
  return true;
}

void makeRaw(termios& settings) {
  cfmakeraw(&settings);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
}

bool switchTo(int fd, Mode mode) {
  termios settings;
  if (tcgetattr(fd, &settings) != 0) return true;  // not a terminal
  if (mode == Mode::Raw) {
    makeRaw(settings);
  } else {
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  }
  return switchTo(fd, settings);
}

void restore(int fd) {
  SignalsBlocked blocked;
  if (Kept* slot = keptFor(fd)) {
    set(fd, TCSANOW, slot->saved);
    slot->used = 0;
  }
}

void restoreDrained(int fd, int timeoutMs) {
  termios saved;
  {
    SignalsBlocked blocked;
    const Kept* slot = keptFor(fd);
    if (slot == nullptr) return;
    saved = slot->saved;
  }
  // The wait is not blocked: a signal during it still puts the settings
  // back and ends the process.
  if (outputLeft(fd, timeoutMs)) {
    // What the queue handed to the device still leaves at the run's
    // settings; the driver bounds that last wait.
    if (set(fd, TCSADRAIN, saved) == 0) {
      SignalsBlocked blocked;
      if (Kept* slot = keptFor(fd)) slot->used = 0;
      return;
    }
  } else {
    tcflush(fd, TCOFLUSH);
  }
  restore(fd);
}

void restoreAll() {
  // The first kept last, as setAllFromHandler does.
  for (auto slot = std::rbegin(kept); slot != std::rend(kept); ++slot) {
    if (slot->used) restore(slot->fd);
  }
}

void removeOnSignal(const std::string& path) {
  restoreOnSignals();
  const SignalsBlocked blocked;
  if (path.size() > PATH_MAX) return;
  std::memcpy(removedOnSignal, path.c_str(), path.size() + 1);
}

void keepOnSignal() {
  const SignalsBlocked blocked;
  removedOnSignal[0] = '\0';
}

void restoreOnSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  sigemptyset(&handled);
  for (const int signal : kEnding) sigaddset(&handled, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    sigaddset(&handled, signal);
  sigaddset(&handled, SIGTSTP);
  sigaddset(&handled, SIGTTIN);
  sigaddset(&handled, SIGTTOU);
  sigaddset(&handled, SIGCONT);
  guarded = handled;
  sigdelset(&guarded, SIGTTIN);
  sigdelset(&guarded, SIGTTOU);
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&handled, signal) != 1) continue;
    if (signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU) {
      install(signal, stopRestored, SA_RESTART);
    } else if (signal == SIGCONT) {
      install(signal, setRun, SA_RESTART);
    } else {
      install(signal, restoreAndEnd,
              static_cast<int>(SA_RESETHAND | SA_NODEFER));
    }
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace brinmoss::terminal
