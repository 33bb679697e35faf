#!/usr/bin/env python3
"""Runs a command with a folder in wine's drive C that holds a Unix
symbolic link to nothing, as a sysop's tree copied onto a Linux disk can.

The folder's Windows path is given to the command in
BRINMOSS_TEST_DANGLING_FOLDER; its link is named "dangling". The folder is
removed afterwards. Exits 77 (skipped) where there is no wine prefix.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    prefix = os.environ.get("WINEPREFIX")
    drive = os.path.join(prefix or "", "drive_c")
    if not prefix or not os.path.isdir(drive):
        print("no wine prefix (WINEPREFIX) with a drive C")
        return 77
    folder = tempfile.mkdtemp(prefix="bm-dangling-", dir=drive)
    try:
        os.symlink(os.path.join(folder, "nowhere"),
                   os.path.join(folder, "dangling"))
        env = dict(os.environ, BRINMOSS_TEST_DANGLING_FOLDER="C:\\" +
                   os.path.basename(folder))
        return subprocess.run(sys.argv[1:], env=env, timeout=120).returncode
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(main())
