// The built program on the real host: signals during a run and at the prompt.
#include "tests/e2e/harness.h"

namespace brinmoss::e2e {
namespace {

TEST(Signals, InterruptAndQuitAreIgnoredDuringARun) {
  Workdir dir("signals");
  dir.write("Brinmoss.CFG", config("roster.fifo", "a.ans", "a.txt"));
  ASSERT_EQ(mkfifo((dir / "roster.fifo").c_str(), 0600), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = launch({.dir = dir.path(), .out = out[1]});
  close(out[1]);
  // The run has started (signals are ignored from its start) and waits at
  // the roster, which has no writer yet.
  const std::string before = readUntil(out[0], "Reading in Players\r\n");
  ASSERT_NE(before.find("Reading in Players"), std::string::npos);
  kill(child, SIGINT);
  kill(child, SIGQUIT);
  int fifo = -1;
  ASSERT_TRUE(eventually([&] {
    fifo = open((dir / "roster.fifo").c_str(), O_WRONLY | O_NONBLOCK);
    return fifo >= 0;
  })) << "the run never opened its roster";
  ASSERT_EQ(write(fifo, kRoster.data(), kRoster.size()),
            static_cast<ssize_t>(kRoster.size()));
  close(fifo);
  readUntil(out[0], "That's All Folks!");
  EXPECT_EQ(exitStatus(child), 0);
  close(out[0]);
  EXPECT_NE(dir.read("a.txt").find("# 2 Bob with a score of 20"),
            std::string::npos);
}

// Every signal that ends the process puts the terminal back first, at the
// pause and on a terminal roster, the ones that dump core included; one
// ignored when the run started stays ignored.
TEST(Signals, EveryEndingSignalPutsTheTerminalBack) {
  std::vector<int> signals = {SIGUSR1, SIGUSR2,  SIGALRM,   SIGPWR,  SIGVTALRM,
                              SIGPROF, SIGIO,    SIGSTKFLT, SIGXCPU, SIGSYS,
                              SIGTRAP, SIGABRT,  SIGSEGV,   SIGBUS,  SIGFPE,
                              SIGILL,  SIGRTMIN, SIGRTMAX};
  // No core file is left anywhere, and a sanitizer's runtime leaves the
  // fault signals to the program.
  const auto noCore = [] {
    const rlimit none{0, 0};
    for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char* old = std::getenv(variable);
      const std::string options =
          std::string(old != nullptr ? old : "") +
          ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
          "handle_abort=0";
      setenv(variable, options.c_str(), 1);
    }
    return setrlimit(RLIMIT_CORE, &none) == 0;
  };
  for (const bool atPause : {true, false}) {
    for (const int signal : signals) {
      Workdir dir("ending");
      Pty pty;
      BRINMOSS_NEED_PTY(pty);
      const termios before = pty.settings();
      pid_t child = -1;
      if (atPause) {  // no Brinmoss.CFG
        child = launch({.dir = dir.path(),
                        .in = pty.slave,
                        .out = pty.slave,
                        .prepare = noCore});
        readUntil(pty.master, "Hit any key to return to system");
      } else {
        dir.write("Brinmoss.CFG", config(pty.path, "a.ans", "a.txt"));
        child = launch({.dir = dir.path(), .prepare = noCore});
      }
      ASSERT_TRUE(eventually([&] { return !pty.canonical(); }))
          << "the terminal was not switched, signal " << signal;
      endBySignal(child, signal);
      EXPECT_TRUE(sameSettings(pty.settings(), before))
          << "signal " << signal << (atPause ? " at the pause" : " roster");
    }
  }
  // Ignored from the start: the pause goes on and takes its key.
  Workdir dir("ignored");
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  const pid_t child = launch(
      {.dir = dir.path(), .in = pty.slave, .out = pty.slave, .prepare = [] {
         return signal(SIGUSR1, SIG_IGN) != SIG_ERR;
       }});
  readUntil(pty.master, "Hit any key to return to system");
  ASSERT_TRUE(eventually([&] { return !pty.canonical(); }));
  kill(child, SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "SIGUSR1 ended the run";
  ASSERT_EQ(write(pty.master, "k", 1), 1);
  EXPECT_EQ(exitStatus(child), 53);
}

// A terminal roster while the run is stopped (SIGTSTP) is back at its own
// settings, and raw again once the run is continued (SIGCONT).
TEST(Signals, StopAndContinueWithATerminalRoster) {
  Workdir dir("stop-roster");
  Pty pty;
  BRINMOSS_NEED_PTY(pty);
  const termios before = pty.settings();
  dir.write("Brinmoss.CFG", config(pty.path, "a.ans", "a.txt"));
  // A process group of its own, whose parent is outside it: never orphaned,
  // so the stop happens.
  const pid_t child =
      launch({.dir = dir.path(), .prepare = [] { return setpgid(0, 0) == 0; }});
  ASSERT_TRUE(eventually([&] { return !pty.canonical(); }));
  const termios raw = pty.settings();
  const auto inState = [&](bool stopped) {
    return eventually([&] {
      int status = 0;
      const pid_t changed =
          waitpid(child, &status, (stopped ? WUNTRACED : WCONTINUED) | WNOHANG);
      return changed == child &&
             (stopped ? WIFSTOPPED(status) : WIFCONTINUED(status));
    });
  };
  kill(child, SIGTSTP);
  ASSERT_TRUE(inState(true)) << "the run did not stop";
  EXPECT_TRUE(sameSettings(pty.settings(), before)) << "raw while stopped";
  kill(child, SIGCONT);
  ASSERT_TRUE(inState(false));
  EXPECT_TRUE(eventually([&] { return sameSettings(pty.settings(), raw); }))
      << "not raw once continued";
  endBySignal(child, SIGTERM);
  EXPECT_TRUE(sameSettings(pty.settings(), before));
}

// SIGTSTP at the pause under a job-control shell, and SIGTTIN and SIGTTOU
// sent to it in the foreground, which stop it as SIGTSTP does: while the
// run is stopped the terminal is the shell's (cooked, echoing; under dash,
// which leaves a stopped job's settings alone, a raw terminal would keep
// the shell from reading fg), and after fg the pause reads one key raw
// again, without echo and without Enter; continued in the background (bg),
// where its read stops it with SIGTTIN, it leaves the terminal alone. dash
// leaves a stopped job's settings as they are; bash puts its own back (without
// line editing, so that its own are cooked too).
TEST(Signals, StopAtThePauseGivesTheTerminalBackAndContinuesRaw) {
  for (const char* needed : {"tmux", "dash", "bash"}) {
    if (!onPath(needed)) GTEST_SKIP() << needed << " is not installed";
  }
  const struct {
    const char* shell;
    const char* command;
  } shells[] = {{"dash", "dash -i"},
                {"bash", "bash --norc --noprofile --noediting -i"}};
  for (const auto& shell : shells) {
    for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
      SCOPED_TRACE(std::string(shell.shell) + ", " + strsignal(signal));
      Workdir dir(std::string("tstp-") + shell.shell);  // no Brinmoss.CFG
      Tmux tmux;
      tmux.run(std::string("new-session -d -s bm -x 100 -y 30 "
                           "'env ENV= HISTFILE= PS1=\"$ \" ") +
               shell.command + "'");
      const std::string tty =
          tmux.run("display-message -p -t bm '#{pane_tty}'");
      const int pane = open(tty.substr(0, tty.find('\n')).c_str(),
                            O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(pane, 0) << "no pane terminal: " << tty;
      const auto settings = [&] {
        termios now{};
        tcgetattr(pane, &now);
        return now;
      };
      const auto cooked = [&] {
        const termios now = settings();
        return (now.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
      };
      const auto raw = [&] {
        const termios now = settings();
        return (now.c_lflag & (ICANON | ECHO)) == 0 &&
               (now.c_oflag & OPOST) == 0;
      };
      ASSERT_TRUE(eventually([&] {
        return tmux.screen().find('$') != std::string::npos;
      })) << "the shell did not start";
      dir.write("go",
                std::string("echo $$ >pid\nexec ") + BRINMOSS_BINARY + "\n");
      tmux.type("cd " + dir.path().string() + " && sh go");
      tmux.enter();
      ASSERT_TRUE(eventually([&] {
        return tmux.screen().find("Hit any key to return to system") !=
                   std::string::npos &&
               raw();
      })) << tmux.screen();
      const pid_t pid = std::stoi(dir.read("pid"));
      kill(pid, signal);
      ASSERT_TRUE(eventually([&] { return processState(pid) == 'T'; }))
          << "the run did not stop";
      EXPECT_TRUE(eventually(cooked)) << "raw while stopped";
      // Continued in the background, the run leaves the terminal to the
      // shell.
      tmux.type("bg");
      tmux.enter();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_TRUE(cooked()) << "switched from the background";
      tmux.type("fg");
      tmux.enter();
      ASSERT_TRUE(eventually([&] { return processState(pid) != 'T' && raw(); }))
          << "not raw after fg: state " << processState(pid) << ", lflag "
          << std::hex << settings().c_lflag << ", oflag " << settings().c_oflag
          << std::dec << "\n"
          << tmux.screen();
      // One key, no Enter: the run ends, the key not echoed.
      tmux.type("q");
      ASSERT_TRUE(eventually([&] {
        return processState(pid) != 'S' && processState(pid) != 'R';
      })) << "the key did not end the pause: "
          << tmux.screen();
      tmux.type("echo status=$?");
      tmux.enter();
      EXPECT_TRUE(eventually([&] {
        return tmux.screen().find("status=53") != std::string::npos;
      })) << tmux.screen();
      EXPECT_EQ(tmux.screen().find("systemq"), std::string::npos)
          << "the key was echoed";
      close(pane);
    }
  }
}

}  // namespace
}  // namespace brinmoss::e2e
