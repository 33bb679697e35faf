#!/usr/bin/env python3
"""Runs a command with Unix links in wine's prefix, as a sysop's tree on a
Linux disk can have them.

A new folder in wine's drive C holds "dangling", a Unix symbolic link to
nothing, and the folders BBS\\DOORS\\TARNHOLD; a free drive letter of the
prefix (dosdevices) is made another name for its BBS folder. The command
gets the folder's Windows path in BRINMOSS_TEST_LINKS_FOLDER and the
letter in BRINMOSS_TEST_ALIAS_DRIVE; both are removed afterwards. Exits 77
(skipped) where there is no wine prefix.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    prefix = os.environ.get("WINEPREFIX")
    devices = os.path.join(prefix or "", "dosdevices")
    drive = os.path.join(prefix or "", "drive_c")
    if not prefix or not os.path.isdir(devices) or not os.path.isdir(drive):
        print("no wine prefix (WINEPREFIX) with dosdevices and a drive C")
        return 77
    folder = tempfile.mkdtemp(prefix="bm-links-", dir=drive)
    alias = None
    try:
        os.symlink(os.path.join(folder, "nowhere"),
                   os.path.join(folder, "dangling"))
        os.makedirs(os.path.join(folder, "BBS", "DOORS", "TARNHOLD"))
        env = dict(os.environ, BRINMOSS_TEST_LINKS_FOLDER="C:\\" +
                   os.path.basename(folder))
        for letter in "yxwvutsrqp":
            link = os.path.join(devices, letter + ":")
            if not os.path.lexists(link):
                os.symlink(os.path.join(folder, "BBS"), link)
                alias = link
                env["BRINMOSS_TEST_ALIAS_DRIVE"] = letter.upper()
                break
        return subprocess.run(sys.argv[1:], env=env, timeout=120).returncode
    finally:
        if alias is not None:
            os.remove(alias)
        shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(main())
