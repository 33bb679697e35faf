// The POSIX host's console and keys: standard output, the screen, the
// pause for one key.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "host/posix/host-posix.h"
#include "host/posix/terminal-posix.h"

namespace brinmoss {

namespace {

// The rest of a console write whose first call returned `n`: written on
// until every byte is taken or the console refuses it.
[[gnu::noinline, gnu::cold]] void writeConsoleRest(std::string_view bytes,
                                                   ssize_t n) {
  for (;;) {
    if (n < 0 && errno == EINTR) {
      // Interrupted before a byte was taken: again.
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Left non-blocking by another program: the rest waits for room.
      roomWithin(STDOUT_FILENO, -1);
    } else if (n <= 0) {
      return;  // lost: the console never ends a run
    } else {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      if (bytes.empty()) return;
    }
    n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
  }
}

}  // namespace

// One write takes the bytes whole in the common case.
void PosixHost::writeConsole(std::string_view bytes) {
  if (bytes.empty()) return;
  const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
  if (static_cast<std::size_t>(n) == bytes.size()) [[likely]]
    return;
  writeConsoleRest(bytes, n);
}

bool PosixHost::stdinIsConsole() { return isatty(STDIN_FILENO) == 1; }

bool PosixHost::stdoutIsConsole() { return isatty(STDOUT_FILENO) == 1; }

void PosixHost::clearScreen() { writeConsole("\x1b[2J\x1b[H"); }

void PosixHost::shortPause() {
  const timespec pause{0, 50 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

void PosixHost::discardKeys() { tcflush(STDIN_FILENO, TCIFLUSH); }

void PosixHost::readKey() {
  // Raw: Ctrl-C is a key like any other, and nothing is echoed.
  terminal::switchTo(STDIN_FILENO, terminal::Mode::Raw);
  unsigned char key[16];
  // Another program sharing the terminal may have left it non-blocking:
  // the wait is poll's, and read only takes what is there.
  for (;;) {
    // Continued in the background, the run waits as any reader there does:
    // the read stops it (SIGTTIN) until it is brought to the foreground,
    // where the terminal is raw again and the read takes the key.
    if (!terminal::inForeground(STDIN_FILENO)) {
      if (::read(STDIN_FILENO, key, 1) >= 0 ||
          (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        break;
      }
      continue;
    }
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0) {
      if (errno == EINTR) continue;  // a stop and continue, for one
      break;
    }
    if ((ready.revents & POLLIN) == 0) break;  // hung up: nothing will come
    if (::read(STDIN_FILENO, key, 1) >= 0 ||
        (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      break;
    }
  }
  // A key that sends several bytes sends them together: what follows
  // within a moment belongs to it.
  for (;;) {
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0 || (ready.revents & POLLIN) == 0) break;
    if (::read(STDIN_FILENO, key, sizeof key) <= 0) break;
  }
  terminal::restore(STDIN_FILENO);
}

}  // namespace brinmoss
