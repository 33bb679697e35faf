/* The floor of every call: each system call of one completed run of
 * brinmoss after the process's start-up, in the run's order and with its
 * byte counts (planned by bench/call_plan.py from the run under strace),
 * and nothing computed: what the run's reads and writes, the name lookups'
 * stat calls, the locks, the signal settings, the zone file and the checks
 * of the standard streams cost by themselves. Linked statically, as the
 * shipped build is.
 *
 * Build: cc -O2 -static -DPLAN='"plan.h"' -I DIR bench/call_floor.c */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

enum {
  READ,      /* a read of n bytes from fd a (a read that got n) */
  WRITE,     /* a write of n bytes to fd a */
  OPEN,      /* path a opened with flags b */
  CLOSE,     /* fd a closed */
  FSTAT,     /* what fd a is */
  STAT,      /* what is at path a, links followed */
  LSTAT,     /* what is at path a */
  LSEEK,     /* fd a moved by b from c */
  UNLINK,    /* path a removed */
  RENAME,    /* path a put in place of path b */
  FLOCK,     /* fd a locked as b */
  FGETXATTR, /* the size of fd a's extended attribute named path b */
  GETDENTS,  /* the entries of the folder open on fd a */
  GETPID,    /* the process's number */
  FCNTL,     /* the flags of fd a */
  IOCTL,     /* the terminal request b on fd a */
  GETCWD,    /* the working directory */
  GETEUID,   /* the effective user */
  GETEGID,   /* the effective group */
  SIGACTION, /* signal a given disposition b */
  SIGMASK    /* the signal mask: all blocked (SIG_BLOCK) or put back */
};
/* The dispositions that SIGACTION gives. */
enum { DEFAULT, IGNORED, HANDLER };

struct call {
  int op;
  long a;
  long b;
  long c;
};
#include PLAN /* kPaths and kPlan */

static char bytes[65536];

static void handler(int signal) { (void)signal; }

int main(void) {
  struct stat info;
  struct termios terminal;
  sigset_t all, before;
  sigfillset(&all);
  sigemptyset(&before);
  for (unsigned i = 0; i < sizeof kPlan / sizeof *kPlan; ++i) {
    const struct call c = kPlan[i];
    switch (c.op) {
      case READ:
        if (read((int)c.a, bytes, c.b > 0 ? (size_t)c.b : 512) < 0) return 1;
        break;
      case WRITE:
        if (write((int)c.a, bytes, (size_t)c.b) < 0) return 1;
        break;
      case OPEN:
        open(kPaths[c.a], (int)c.b, 0644);
        break;
      case CLOSE:
        close((int)c.a);
        break;
      case FSTAT:
        fstat((int)c.a, &info);
        break;
      case STAT:
        stat(kPaths[c.a], &info);
        break;
      case LSTAT:
        lstat(kPaths[c.a], &info);
        break;
      case LSEEK:
        lseek((int)c.a, c.b, (int)c.c);
        break;
      case UNLINK:
        unlink(kPaths[c.a]);
        break;
      case RENAME:
        if (rename(kPaths[c.a], kPaths[c.b]) != 0) return 1;
        break;
      case FLOCK:
        flock((int)c.a, (int)c.b);
        break;
      case FGETXATTR:
        fgetxattr((int)c.a, kPaths[c.b], NULL, 0);
        break;
      case GETDENTS:
        syscall(SYS_getdents64, (int)c.a, bytes, sizeof bytes);
        break;
      case GETPID:
        getpid();
        break;
      case FCNTL:
        fcntl((int)c.a, F_GETFD);
        break;
      case IOCTL:
        ioctl((int)c.a, (unsigned long)c.b, &terminal);
        break;
      case GETCWD:
        getcwd(bytes, sizeof bytes);
        break;
      case GETEUID:
        geteuid();
        break;
      case GETEGID:
        getegid();
        break;
      case SIGACTION: {
        struct sigaction action = {0};
        action.sa_handler = c.b == HANDLER   ? handler
                            : c.b == IGNORED ? SIG_IGN
                                             : SIG_DFL;
        sigaction((int)c.a, &action, NULL);
        break;
      }
      case SIGMASK:
        if (c.a == SIG_BLOCK) {
          sigprocmask(SIG_BLOCK, &all, &before);
        } else {
          sigprocmask(SIG_SETMASK, &before, NULL);
        }
        break;
    }
  }
  return 0;
}
