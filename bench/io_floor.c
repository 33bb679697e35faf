/* The I/O floor for the benchmark: the system calls of one completed run
 * of brinmoss and nothing else. The plan of one run (which file is opened
 * when, each 512-byte read, each console line's write, each block of a
 * board) is made beforehand by bench/run from the run's own output and
 * compiled in, so this program computes nothing: it writes bytes of a
 * constant content in the counts of the plan. Linked statically, as the
 * shipped build is.
 *
 * Left out, as they are not the run's reading and writing, so the floor
 * is that of the I/O alone: the start-up of the process beyond what every
 * static program makes (the zone file's open, fstat, read and close; the
 * getcwd and stat calls of the name lookups; the sigaction calls that
 * ignore SIGPIPE, SIGXFSZ, SIGINT and SIGQUIT and put the last two back),
 * the isatty ioctl of each standard stream, the fcntl checks of the
 * standard streams, the flock of each board, the sigprocmask pairs
 * around each close, where a terminal's settings would be put back, and
 * the handlers that remove a board's new file on a signal. At
 * 2,000 records they are a few dozen of some 6,650 calls; bench/call_floor.c
 * makes them all, in the run's order, to show what they cost.
 *
 * Build: cc -O2 -static -DPLAN='"plan.h"' -I DIR bench/io_floor.c */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

enum {
  CONSOLE,    /* one console line of n bytes */
  OPEN_READ,  /* opens path n for reading */
  OPEN_WRITE, /* opens path n for writing, made when missing */
  QUERY,      /* what the open file is */
  STAT,       /* what is at path n, links followed */
  LSTAT,      /* whether path n is a link */
  UNLINK,     /* the leftover new file n removed (there is none) */
  CREATE_NEW, /* the new file n made beside the open board */
  READ,       /* one read of at most 512 bytes */
  BLOCK,      /* one write of n bytes to the open file */
  TO_END,     /* to the end, before the close */
  RENAME,     /* the new file n put in place of its board (n - 2) */
  CLOSE       /* the new file's close goes back to its board */
};

struct step {
  unsigned char op;
  unsigned short n;
};

#include PLAN /* kPaths and kPlan */

static char bytes[4096];

int main(void) {
  static char block[512];
  struct stat info;
  int fd = -1;
  int board = -1;
  for (unsigned i = 0; i < sizeof kPlan / sizeof *kPlan; ++i) {
    const struct step s = kPlan[i];
    switch (s.op) {
      case CONSOLE:
        if (write(1, bytes, s.n) < 0) return 1;
        break;
      case OPEN_READ:
        fd = open(kPaths[s.n], O_RDONLY);
        break;
      case OPEN_WRITE:
        fd = open(kPaths[s.n], O_WRONLY | O_CREAT, 0666);
        break;
      case QUERY:
        if (fstat(fd, &info) != 0) return 1;
        break;
      case STAT:
        if (stat(kPaths[s.n], &info) != 0) return 1;
        break;
      case LSTAT:
        if (lstat(kPaths[s.n], &info) != 0) return 1;
        break;
      case UNLINK:
        unlink(kPaths[s.n]);
        break;
      case CREATE_NEW:
        board = fd;
        fd = open(kPaths[s.n], O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return 1;
        break;
      case RENAME:
        if (rename(kPaths[s.n], kPaths[s.n - 2]) != 0) return 1;
        break;
      case READ:
        if (read(fd, block, sizeof block) < 0) return 1;
        break;
      case BLOCK:
        if (write(fd, bytes, s.n) < 0) return 1;
        break;
      case TO_END:
        if (lseek(fd, 0, SEEK_END) < 0) return 1;
        break;
      case CLOSE:
        close(fd);
        fd = board;
        board = -1;
        break;
    }
  }
  return 0;
}
