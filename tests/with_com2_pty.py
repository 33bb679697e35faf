#!/usr/bin/env python3
"""Runs a command with wine's COM2 on a pseudo-terminal that nobody reads.

The wine prefix's dosdevices/com2 link is pointed at a new pseudo-terminal
for the command's run and put back afterwards; the terminal's other end is
held open and never read, so that a port that takes nothing can be shown.
Exits 77 (skipped) where there is no wine prefix or no pseudo-terminal.
"""
import os
import pty
import subprocess
import sys


def main():
    prefix = os.environ.get("WINEPREFIX")
    if not prefix or not os.path.isdir(os.path.join(prefix, "dosdevices")):
        print("no wine prefix (WINEPREFIX) with dosdevices")
        return 77
    try:
        master, slave = pty.openpty()
    except OSError as error:
        print("no pseudo-terminal here:", error)
        return 77
    link = os.path.join(prefix, "dosdevices", "com2")
    old = os.readlink(link) if os.path.islink(link) else None
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(os.ttyname(slave), link)
    try:
        env = dict(os.environ, BRINMOSS_TEST_COM2_PTY="1")
        return subprocess.run(sys.argv[1:], env=env, timeout=120).returncode
    finally:
        os.remove(link)
        if old is not None:
            os.symlink(old, link)
        os.close(slave)
        os.close(master)


if __name__ == "__main__":
    sys.exit(main())
