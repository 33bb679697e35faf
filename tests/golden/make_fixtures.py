#!/usr/bin/env python3
"""Writes the end-to-end fixtures: for each case an input/ tree (copied into
an empty working directory), and expected/ with the exact standard output,
the exit status and the final bytes of every file the run writes.

The expected bytes are composed here from the documented layout, not taken
from the program. Boards carry @DATE@ and @TIME@ where the update row's
date and time go, and reports @ADDR:site@ where the call-site address goes:
fixtures that fail at the same site of the program must show the same
address, fixtures that fail at different sites different ones.

Run it from anywhere: python3 tests/golden/make_fixtures.py
"""
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
CRLF = b"\r\n"
ESC = b"\x1b"

MESSAGES = {
    52: "Bad file name or number", 53: "File not found", 54: "Bad file mode",
    62: "Input past end of file",
    64: "Bad file name", 68: "Device unavailable", 75: "Path/File access error",
    76: "Path not found", 14: "Out of string space", 6: "Overflow",
}


def item(n):
    return b" " + str(n).encode() + b" "


def console_line(text):
    # The console byte rule: CR or LF inside an item becomes CR LF.
    out = b""
    for b in text:
        out += b"\r\n" if b in (13, 10) else bytes([b])
    return out + CRLF


BANNER = b"".join(console_line(t) for t in [
    b"Brinmoss.EXE ver 2.0", b"by Dobrecht, 1-13-91", b" ",
    b"Generates Scoreboard for Tarnhold.", b" ", b"Reading in Config File"])


def use_ansi_lines(value):
    # "Use ANSI: " joined to the value; the value moves to its own line when
    # it does not fit behind the label in 80 columns.
    if 10 + len(value) <= 80:
        return console_line(b"Use ANSI: " + value)
    return b"Use ANSI: " + CRLF + console_line(value)


def report(code, site):
    return (CRLF + MESSAGES[code].encode() + b" in module BRINMOSS at address @ADDR:" +
            site.encode() + b"@" + CRLF)


def ansi_board(records):
    red, blue, green, yellow = (ESC + b"[31m", ESC + b"[34m", ESC + b"[32m", ESC + b"[33m")
    rows = [ESC + b"[0;1m", b"", red + b"Tarnhold Scoreboard",
            red + b"Updated: @DATE@ at @TIME@", b"", green + b"Scoreboard Generator by Dobrecht", b""]
    for k, (score, name) in enumerate(records, 1):
        rows.append(yellow + b"#" + item(k) + blue + name + yellow + b" with a score of " + blue + score)
    rows += [b"", green + b"Press <ENTER> to continue." + b" " * 12 + b"\x01"]
    return CRLF.join(rows) + CRLF


def plain_board(records):
    rows = [b"", b"Tarnhold Scoreboard", b"Updated: @DATE@ at @TIME@", b"",
            b"Scoreboard Generator by Dobrecht", b""]
    for k, (score, name) in enumerate(records, 1):
        rows.append(b"#" + item(k) + name + b" with a score of " + score)
    rows += [b"", b"Press <ENTER> to continue.  \x01"]
    return CRLF.join(rows) + CRLF


def roster_bytes(records, tail=b""):
    return b"".join(score + CRLF + name + CRLF for score, name in records) + tail


def config(roster=b"roster.txt", ansi=b"scores.ans", plain=b"scores.txt", use=b"Yes", end=CRLF):
    return roster + CRLF + ansi + CRLF + plain + CRLF + use + end


def full_run(records, use=b"Yes", read=None):
    # `read`: how many records the roster held, when the boards show fewer.
    read = len(records) if read is None else read
    out = BANNER + use_ansi_lines(use) + console_line(b" ") + console_line(b"Reading in Players")
    out += b"".join(console_line(b"Processing User #:" + item(k)) for k in range(1, read + 1))
    out += console_line(b" ") + console_line(b"Deleting Old ANSI Scoreboard")
    out += b"".join(console_line(b"Writing ANSI User #:" + item(k)) for k in range(1, len(records) + 1))
    out += console_line(b" ") + console_line(b"Deleting ASCII Old Scoreboard")
    out += b"".join(console_line(b"Writing ASCII User #:" + item(k)) for k in range(1, len(records) + 1))
    out += console_line(b" ") + console_line(b"That's All Folks!")
    return out


def until_players(use=b"Yes"):
    return BANNER + use_ansi_lines(use) + console_line(b" ") + console_line(b"Reading in Players")


def progress(label, count):
    return b"".join(console_line(label + item(k)) for k in range(1, count + 1))


CASES = {}


def case(name, inputs, stdout, status=0, files=None, dirs=(), env=None, args=()):
    CASES[name] = dict(inputs=inputs, stdout=stdout, status=status, files=files or {}, dirs=dirs,
                       env=env or {}, args=args)


def ok_case(name, records, roster=None, use=b"Yes", cfg=None, extra_inputs=None,
            files=None):
    inputs = {"Brinmoss.CFG": cfg or config(use=use),
              "roster.txt": roster if roster is not None else roster_bytes(records)}
    inputs.update(extra_inputs or {})
    out_files = files or {"scores.ans": ansi_board(records), "scores.txt": plain_board(records)}
    case(name, inputs, full_run(records, use), 0, out_files)


PLAYERS = [(b"1500", b"Alice"), (b"900", b"Bob"), (b"2200", b"Carol the Bold")]
ok_case("three-players-unordered", PLAYERS)
ok_case("empty-roster", [])
ok_case("one-record-of-empty-lines", [(b"", b"")])
# Record 11 is numbered like the first ten; forty records cross the
# 512-byte blocks of the roster and of both boards.
ok_case("eleven-players", [(str(50 * k).encode(), b"Knight %02d" % k) for k in range(1, 12)])
ok_case("forty-players", [(str(k * 37 % 10007).encode(), b"Adventurer #%d" % k)
                          for k in range(1, 41)])
ok_case("name-of-500-bytes", [(b"42", b"N" * 250 + b" " + b"m" * 249)])
ok_case("escapes-and-control-bytes-in-names",
        [(b"\x1b[1m900", b"\x1b[35mMagenta\x1b[0m"), (b"7\tseven", b"Bell\x07Tab\tDel\x7f\xe9"),
         (b"1", b"Line\nfeed\x01")])
ok_case("last-lines-without-line-end", PLAYERS[:2],
        roster=roster_bytes(PLAYERS[:2])[:-2], cfg=config(end=b""))
ok_case("roster-ends-with-ctrl-z", PLAYERS[:2], roster=roster_bytes(PLAYERS[:2], b"\x1a\r\n9\r\n"))
ok_case("extra-config-lines-are-ignored", PLAYERS[:1],
        cfg=config() + b"fifth line\r\n\x00junk")
# The ANSI setting that no longer fits behind its label on 80 columns.
ok_case("use-ansi-of-71-bytes", PLAYERS[:1], use=b"b" * 71)
ok_case("boards-over-longer-old-files", PLAYERS[:1],
        extra_inputs={"scores.ans": b"old colour board " * 300, "scores.txt": b"old plain " * 900})
case("both-boards-one-file", {"Brinmoss.CFG": config(plain=b"scores.ans"),
                              "roster.txt": roster_bytes(PLAYERS)},
     full_run(PLAYERS), 0, {"scores.ans": plain_board(PLAYERS)})
case("boards-in-a-subdirectory-with-backslashes",
     {"Brinmoss.CFG": config(roster=b"data\\roster.txt", ansi=b"out\\b.ans", plain=b"out/b.txt"),
      "data/roster.txt": roster_bytes(PLAYERS)},
     full_run(PLAYERS), 0, {"out/b.ans": ansi_board(PLAYERS), "out/b.txt": plain_board(PLAYERS)},
     dirs=("out",))
case("names-match-without-regard-to-case",
     {"Brinmoss.CFG": config(roster=b"ROSTER.TXT", ansi=b"OUT\\Scores.ANS", plain=b"Out/new.TXT"),
      "roster.txt": roster_bytes(PLAYERS[:1]), "out/scores.ans": b"old"},
     full_run(PLAYERS[:1]), 0,
     {"out/scores.ans": ansi_board(PLAYERS[:1]), "out/new.TXT": plain_board(PLAYERS[:1])})

# A configuration brought over from a DOS machine unchanged: drive letters,
# backslashes, upper-case names of lower-case files, NUL as a board.
case("dos-configuration",
     {"Brinmoss.CFG": config(roster=b"C:\\BBS\\DOORS\\TARNHOLD\\PLAYERS.DAT",
                             ansi=b"c:\\bbs\\display\\SCORES.ANS", plain=b"NUL"),
      "srv/bbs/doors/tarnhold/players.dat": roster_bytes(PLAYERS),
      "srv/bbs/Display/scores.ans": b"yesterday"},
     full_run(PLAYERS), 0, {"srv/bbs/Display/scores.ans": ansi_board(PLAYERS)},
     env={"BRINMOSS_DRIVE_C": "@WORK@/srv"})
case("plain-board-on-nul", {"Brinmoss.CFG": config(plain=b"nul.txt"),
                            "roster.txt": roster_bytes(PLAYERS[:2])},
     full_run(PLAYERS[:2]), 0, {"scores.ans": ansi_board(PLAYERS[:2])})
case("drive-without-mapping", {"Brinmoss.CFG": config(roster=b"D:\\ROSTER.TXT")},
     until_players() + report(68, "roster-open"), 68)
case("roster-is-a-printer", {"Brinmoss.CFG": config(roster=b"LPT1:")},
     until_players() + report(54, "roster-open"), 54)

# Failures.
case("missing-config", {"roster.txt": roster_bytes(PLAYERS)},
     BANNER + report(53, "config-open"), 53)
case("config-of-three-lines", {"Brinmoss.CFG": b"a\r\nb\r\nc\r\n"},
     BANNER + report(62, "config-line-4"), 62)
case("config-with-lf-line-ends", {"Brinmoss.CFG": b"roster.txt\nscores.ans\nscores.txt\nYes\n"},
     BANNER + report(62, "config-line-2"), 62)
case("roster-missing-a-name",
     {"Brinmoss.CFG": config(), "roster.txt": roster_bytes(PLAYERS[:2]) + b"77\r\n",
      "scores.ans": b"old ansi", "scores.txt": b"old plain"},
     until_players() + progress(b"Processing User #:", 3) + report(62, "roster-name"), 62)
case("roster-ends-with-an-empty-line",
     {"Brinmoss.CFG": config(), "roster.txt": roster_bytes(PLAYERS[:2]) + CRLF},
     until_players() + progress(b"Processing User #:", 3) + report(62, "roster-name"), 62)
case("roster-with-lf-line-ends",
     {"Brinmoss.CFG": config(), "roster.txt": b"10\nA\n20\nB\n"},
     until_players() + progress(b"Processing User #:", 1) + report(62, "roster-name"), 62)
case("missing-roster", {"Brinmoss.CFG": config()}, until_players() + report(53, "roster-open"), 53)
case("empty-roster-path", {"Brinmoss.CFG": config(roster=b"")},
     until_players() + report(52, "roster-open"), 52)
case("roster-in-missing-directory", {"Brinmoss.CFG": config(roster=b"nodir\\roster.txt")},
     until_players() + report(76, "roster-open"), 76)

BEFORE_ANSI = (until_players() + progress(b"Processing User #:", 2) + console_line(b" ")
               + console_line(b"Deleting Old ANSI Scoreboard"))
BEFORE_PLAIN = (BEFORE_ANSI + progress(b"Writing ANSI User #:", 2) + console_line(b" ")
                + console_line(b"Deleting ASCII Old Scoreboard"))
for name, ansi, code in [("ansi-board-in-missing-directory", b"gone/scores.ans", 76),
                         ("ansi-board-is-a-directory", b"adir", 75),
                         ("ansi-board-bad-name", b"score?.ans", 64),
                         ("ansi-board-empty-path", b"", 52),
                         ("ansi-board-is-pipe-device", b"PIPE:", 68)]:
    case(name, {"Brinmoss.CFG": config(ansi=ansi), "roster.txt": roster_bytes(PLAYERS[:2]),
                "scores.txt": b"previous plain board"},
         BEFORE_ANSI + report(code, "ansi-open"), code, dirs=("adir",))
case("plain-board-in-missing-directory",
     {"Brinmoss.CFG": config(plain=b"gone\\scores.txt"), "roster.txt": roster_bytes(PLAYERS[:2])},
     BEFORE_PLAIN + report(76, "plain-open"), 76, {"scores.ans": ansi_board(PLAYERS[:2])})

# Options that shape the boards. A second configuration of a door folder,
# run from outside it: the first three players ranked by score (equal
# scores in roster order, scores without a number last), the plain board
# without escape sequences.
DOOR = [(b"1200", b"Anna"), (b"N/A", b"Bert"), (b" 300", ESC + b"[35mOdda"),
        (b"300.0", b"Eve"), (b"007", b"Bond"), (b"123456789012345678901234567890", b"Big")]
TOP3 = [DOOR[5], DOOR[0], DOOR[2]]
case("options-a-second-board-of-a-door",
     {"door/Brinmoss.CFG": config(), "door/TOP3.CFG": config(ansi=b"TOP3.ANS", plain=b"TOP3.ASC"),
      "door/roster.txt": roster_bytes(DOOR)},
     full_run(TOP3, read=len(DOOR)), 0,
     {"door/TOP3.ANS": ansi_board(TOP3),
      "door/TOP3.ASC": plain_board([(s, n.replace(ESC + b"[35m", b"")) for s, n in TOP3])},
     args=("-C", "door", "--config=TOP3.CFG", "--top", "3", "--sort=score",
           "--plain-without-codes"))
# A missing --config file fails as a missing Brinmoss.CFG does, at the
# same site; a roster that fails a plain run fails with --top too.
case("options-missing-config-file", {"Brinmoss.CFG": config(), "roster.txt": roster_bytes(PLAYERS)},
     BANNER + report(53, "config-open"), 53, args=("--config", "TOP10.CFG"))
case("options-top-of-a-roster-missing-a-name",
     {"Brinmoss.CFG": config(), "roster.txt": roster_bytes(PLAYERS[:2]) + b"77\r\n",
      "scores.ans": b"old ansi", "scores.txt": b"old plain"},
     until_players() + progress(b"Processing User #:", 3) + report(62, "roster-name"), 62,
     args=("--top=1", "--sort=score"))


def write_tree(root, files):
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def main():
    # Every case directory goes first, so that a case no longer made here
    # does not stay behind.
    for entry in os.listdir(HERE):
        if os.path.isdir(os.path.join(HERE, entry)):
            shutil.rmtree(os.path.join(HERE, entry))
    for name, fixture in CASES.items():
        root = os.path.join(HERE, name)
        write_tree(os.path.join(root, "input"), fixture["inputs"])
        for d in fixture["dirs"]:
            os.makedirs(os.path.join(root, "input", d), exist_ok=True)
            with open(os.path.join(root, "input", d, ".keep"), "wb"):
                pass
        write_tree(os.path.join(root, "expected", "files"), fixture["files"])
        os.makedirs(os.path.join(root, "expected", "files"), exist_ok=True)
        with open(os.path.join(root, "expected", "stdout"), "wb") as f:
            f.write(fixture["stdout"])
        with open(os.path.join(root, "expected", "status"), "w") as f:
            f.write("%d\n" % fixture["status"])
        if fixture["args"]:
            with open(os.path.join(root, "args"), "w") as f:
                f.write("".join("%s\n" % a for a in fixture["args"]))
        if fixture["env"]:
            with open(os.path.join(root, "env"), "w") as f:
                f.write("".join("%s=%s\n" % kv for kv in fixture["env"].items()))


if __name__ == "__main__":
    main()
