#!/usr/bin/env python3
"""The plan of bench/call_floor.c for one case: every system call of a
completed run of brinmoss in DIR after the process's own start-up, in the
run's order, with the run's byte counts, taken from strace.

Usage: call_plan.py PROGRAM DIR [USER] > plan.h

With USER (strace started as root), the run is the account USER's.

Every call the run makes is there (the reads and writes, the name lookups'
stat calls, the locks, the signal settings, the zone file, the user and
group asked, the checks of the standard streams): what the run would cost
if it computed nothing at all. Left out are the calls of
the start-up that every static program makes (memory, thread and stack
set-up), and the exit."""
import os
import re
import subprocess
import sys
import tempfile

program, case = sys.argv[1], sys.argv[2]
user = ["-u", sys.argv[3]] if len(sys.argv) > 3 else []

START_UP = {"execve", "brk", "arch_prctl", "set_tid_address",
            "set_robust_list", "rseq", "prlimit64", "mprotect", "getrandom",
            "readlink", "mmap", "munmap", "exit_group"}

with tempfile.TemporaryDirectory() as scratch:
    log = os.path.join(scratch, "calls")
    subprocess.run(["strace", "-qq", "-o", log, *user, program], cwd=case, env={},
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   check=True)
    with open(log) as f:
        lines = f.read().splitlines()

paths = []


def path(text):
    """The index of a path in kPaths."""
    if text not in paths:
        paths.append(text)
    return paths.index(text)


CALL = re.compile(r"^(\w+)\((.*)\)\s+= (-?\d+|\?)")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
plan = []
for line in lines:
    m = CALL.match(line)
    if not m:
        raise SystemExit(f"call_plan.py: cannot read: {line}")
    name, args, result = m.group(1), m.group(2), m.group(3)
    if name in START_UP:
        continue
    first = args.split(",")[0]
    strings = STRING.findall(args)
    if name in ("read", "write"):
        plan.append((name.upper(), int(first), int(result), 0))
    elif name == "openat":
        flags = args.split(", ")[2]
        plan.append(("OPEN", path(strings[0]), flags.replace("|", " | "), 0))
    elif name == "close":
        plan.append(("CLOSE", int(first), 0, 0))
    elif name == "newfstatat":
        if first == "AT_FDCWD":
            op = "LSTAT" if "AT_SYMLINK_NOFOLLOW" in args else "STAT"
            plan.append((op, path(strings[0]), 0, 0))
        else:
            plan.append(("FSTAT", int(first), 0, 0))
    elif name == "lseek":
        parts = args.split(", ")
        plan.append(("LSEEK", int(first), int(parts[1]), parts[2]))
    elif name == "unlink":
        plan.append(("UNLINK", path(strings[0]), 0, 0))
    elif name == "rename":
        plan.append(("RENAME", path(strings[0]), path(strings[1]), 0))
    elif name == "flock":
        plan.append(("FLOCK", int(first),
                     args.split(", ")[1].replace("|", " | "), 0))
    elif name == "fgetxattr":
        plan.append(("FGETXATTR", int(first), path(strings[0]), 0))
    elif name == "getdents64":
        plan.append(("GETDENTS", int(first), 0, 0))
    elif name == "getpid":
        plan.append(("GETPID", 0, 0, 0))
    elif name == "fcntl":
        plan.append(("FCNTL", int(first), 0, 0))
    elif name == "ioctl":
        plan.append(("IOCTL", int(first), args.split(", ")[1], 0))
    elif name == "getcwd":
        plan.append(("GETCWD", 0, 0, 0))
    elif name == "geteuid":
        plan.append(("GETEUID", 0, 0, 0))
    elif name == "getegid":
        plan.append(("GETEGID", 0, 0, 0))
    elif name == "rt_sigaction":
        # SIGRT_n is the kernel's real-time signal 32 + n.
        signal = first
        if signal.startswith("SIGRT_"):
            signal = str(32 + int(signal[6:]))
        given = args.split("}")[0]
        disposition = ("IGNORED" if "SIG_IGN" in given else
                       "DEFAULT" if "SIG_DFL" in given else "HANDLER")
        plan.append(("SIGACTION", signal, disposition, 0))
    elif name == "rt_sigprocmask":
        plan.append(("SIGMASK", first, 0, 0))
    else:
        raise SystemExit(f"call_plan.py: no replay for {name}: {line}")

print("static const char *const kPaths[] = {"
      + ", ".join('"%s"' % p for p in paths) + "};")
print("static const struct call kPlan[] = {")
for op, a, b, c in plan:
    print(f"    {{{op}, {a}, {b}, {c}}},")
print("};")
