#!/usr/bin/env python3
"""The plan of bench/io_floor.c for one case: the system calls of a
completed run of brinmoss in DIR, in the run's order, with the run's byte
counts, made from the run's own console output and boards.

Usage: io_plan.py PROGRAM DIR > plan.h

The run reads Brinmoss.CFG and the roster in 512-byte blocks, a block when
a byte past the last one is needed; writes each console line at its line
end; and writes a board in 512-byte blocks, a block when a byte finds the
buffer full, the last one at the close. A board that exists (as after the
plan's own run) is written into a new file beside it that is renamed over
it at the close."""
import subprocess
import sys

BLOCK = 512
program, case = sys.argv[1], sys.argv[2]
console = subprocess.run([program], cwd=case, env={}, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, check=True).stdout


def lines_of(data):
    """The lines of `data`, each with its CR LF."""
    parts = data.split(b"\r\n")
    assert parts[-1] == b"", "every line ends with CR LF"
    return [p + b"\r\n" for p in parts[:-1]]


def read(name):
    with open(f"{case}/{name}", "rb") as f:
        return f.read()


config = read("Brinmoss.CFG")
paths = [b"Brinmoss.CFG"] + config.split(b"\r\n")[:3]
roster = read(paths[1].decode())
records = len(lines_of(roster)) // 2
screen = lines_of(console)
assert len(screen) == 15 + 3 * records, "the console lines of a run"

plan = []
shown = 0


def say(count):
    global shown
    for line in screen[shown:shown + count]:
        plan.append(("CONSOLE", len(line)))
    shown += count


class Input:
    """An input file read as the run reads it."""

    def __init__(self, index, size):
        plan.append(("OPEN_READ", index))
        plan.append(("QUERY", 0))
        self.size, self.fetched, self.ended = size, 0, False

    def need(self, offset):
        """Reads until the byte at `offset` is in, or the data ends."""
        while offset >= self.fetched and not self.ended:
            plan.append(("READ", 0))
            got = min(BLOCK, self.size - self.fetched)
            self.ended = got == 0
            self.fetched += got


def read_lines(file, data, first, count):
    """Reads `count` lines from byte `first`; returns the next offset."""
    for _ in range(count):
        end = data.index(b"\r\n", first) + 2
        file.need(end - 1)
        first = end
    return first


say(6)
cfg = Input(0, len(config))
read_lines(cfg, config, 0, 4)
plan.append(("CLOSE", 0))
say(3)
file = Input(1, len(roster))
at = 0
for _ in range(records):
    file.need(at)  # the end test
    say(1)
    at = read_lines(file, roster, at, 2)
file.need(at)  # the end test that ends the roster
for index, name in ((2, paths[2]), (3, paths[3])):
    say(2)
    if index == 2:
        plan.append(("CLOSE", 0))  # the roster
    plan.append(("OPEN_WRITE", index))
    plan.append(("QUERY", 0))
    # Still the file at its path, what it is, and its leftover removed.
    plan.append(("QUERY", 0))
    plan.append(("STAT", index))
    plan.append(("LSTAT", index))
    plan.append(("UNLINK", index + 2))
    plan.append(("CREATE_NEW", index + 2))
    plan.append(("QUERY", 0))
    rows = lines_of(read(name.decode()))
    header = len(rows) - records - 2
    buffered = 0

    def put(row):
        global buffered
        for _ in range(len(row)):
            if buffered == BLOCK:
                plan.append(("BLOCK", BLOCK))
                buffered = 0
            buffered += 1

    for row in rows[:header]:
        put(row)
    for row in rows[header:header + records]:
        say(1)
        put(row)
    for row in rows[header + records:]:
        put(row)
    if buffered:
        plan.append(("BLOCK", buffered))
    plan.append(("QUERY", 0))
    plan.append(("TO_END", 0))
    plan.append(("CLOSE", 0))  # the new file
    plan.append(("RENAME", index + 2))
    plan.append(("CLOSE", 0))  # the old board
say(2)
assert shown == len(screen)

paths += [p + b".brinmoss-new" for p in paths[2:4]]
print("static const char *const kPaths[] = {"
      + ", ".join('"%s"' % p.decode() for p in paths) + "};")
print("static const struct step kPlan[] = {")
for op, n in plan:
    print(f"    {{{op}, {n}}},")
print("};")
