#!/usr/bin/env python3
"""Mutation testing: one-line changes to the program's core, each built and
run against the whole test suite. A mutant that the suite does not fail has
survived: a behaviour that no test pins, or a change that alters nothing (an
equivalent mutant).

Usage:
  tools/mutate.py [--seed N] [--count 40] [--rev COMMIT] [--list]

The core is textio/, board/ and app/run_sequence.cpp. The
mutations are: a comparison, logical or arithmetic operator swapped; an
integer constant moved by one; true and false swapped; a negation dropped;
a statement that calls something deleted. The same seed picks the same
mutants. Mutants that do not compile are set aside and another is drawn.
The work is done in a copy of the tree (or of COMMIT) under build/mutate/,
so the working tree is never touched.
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "mutate")
CORE_DIRS = ["textio", "board"]
CORE_FILES = ["app/run_sequence.cpp"]

OPERATORS = [
    ("==", "!="), ("!=", "=="), (" < ", " <= "), (" <= ", " < "), (" > ", " >= "),
    (" >= ", " > "), ("&&", "||"), ("||", "&&"), (" + ", " - "), (" - ", " + "),
    ("++", "--"), ("--", "++"),
]
NUMBER = re.compile(r"(?<![\w.'])(\d+)(u|U|z)?(?![\w.'])")
# The suite of the test preset: the full 30-second waits are left out.
SUITE = []
CALL_STATEMENT = re.compile(r"^\s*[A-Za-z_][\w:.>\-]*(\([^;]*\))?\s*(\(|\.|->)[^;]*;\s*$")


def core_files(root=ROOT):
    files = list(CORE_FILES)
    for folder in CORE_DIRS:
        for name in sorted(os.listdir(os.path.join(root, folder))):
            if name.endswith(".cpp") and not name.endswith("_test.cpp"):
                files.append(folder + "/" + name)
    return files


def code_spans(line):
    """The parts of a line outside string and character literals and comments."""
    spans, start, i, quote = [], 0, 0, None
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                i += 2
                continue
            if c == quote:
                quote, start = None, i + 1
        elif c in "\"'":
            spans.append((start, i))
            quote = c
        elif line.startswith("//", i):
            spans.append((start, i))
            return spans
        i += 1
    if not quote:
        spans.append((start, len(line)))
    return spans


def in_code(spans, at, length):
    return any(a <= at and at + length <= b for a, b in spans)


def candidates(path, root=ROOT):
    with open(os.path.join(root, path)) as f:
        lines = f.read().split("\n")
    found = []
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if (not stripped or stripped.startswith(("//", "#", "static_assert", "namespace"))
                or stripped in ("{", "}", "};")):
            continue
        spans = code_spans(line)

        def add(at, old, new, what):
            found.append((path, number, line[:at] + new + line[at + len(old):], what))


        for old, new in OPERATORS:
            at = line.find(old)
            while at >= 0:
                # "->" and the "<"/">" of templates and includes are not operators.
                if in_code(spans, at, len(old)) and not (old.strip() == "-" and
                                                         line[at:at + 2] == "->"):
                    add(at, old, new, "%s -> %s" % (old.strip(), new.strip()))
                at = line.find(old, at + 1)
        for match in NUMBER.finditer(line):
            if not in_code(spans, match.start(), len(match.group(0))):
                continue
            value = int(match.group(1))
            for moved in {value + 1, value - 1} - {-1}:
                add(match.start(1), match.group(1), str(moved), "%d -> %d" % (value, moved))
        for old, new in (("true", "false"), ("false", "true")):
            for match in re.finditer(r"\b%s\b" % old, line):
                if in_code(spans, match.start(), len(old)):
                    add(match.start(), old, new, "%s -> %s" % (old, new))
        for match in re.finditer(r"!(?!=)", line):
            if in_code(spans, match.start(), 1):
                add(match.start(), "!", "", "! dropped")
        if (CALL_STATEMENT.match(line) and not stripped.startswith(("return", "const ", "auto "))
                and "=" not in stripped.replace("==", "").replace("!=", "")):
            indent = line[:len(line) - len(line.lstrip())]
            found.append((path, number, indent + ";", "deleted: " + stripped))
    return found


def run(command, cwd, timeout=None):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=timeout).returncode


def prepare(rev, build_it=True):
    """A copy of the tree (or of `rev`) in build/mutate/src, configured once,
    built once."""
    source = os.path.join(WORK, "src")
    shutil.rmtree(source, ignore_errors=True)
    os.makedirs(source)
    if rev:
        archive = subprocess.run(["git", "archive", rev], cwd=ROOT, stdout=subprocess.PIPE,
                                 check=True).stdout
        subprocess.run(["tar", "-x", "-C", source], input=archive, check=True)
    else:
        files = subprocess.run(["git", "ls-files", "-co", "--exclude-standard"], cwd=ROOT,
                               stdout=subprocess.PIPE, text=True,
                               check=True).stdout.split("\n")
        for name in files:
            if name and os.path.isfile(os.path.join(ROOT, name)):
                os.makedirs(os.path.dirname(os.path.join(source, name)), exist_ok=True)
                shutil.copy2(os.path.join(ROOT, name), os.path.join(source, name))
    build = os.path.join(WORK, "build")
    if not build_it:
        return source, build
    # A fresh build: the copied sources may be older than objects that an
    # interrupted run built from a mutant.
    shutil.rmtree(build, ignore_errors=True)
    if run(["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Debug",
            "-DBRINMOSS_TESTS=ON"], ROOT) != 0:
        sys.exit("configure failed")
    if run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2)], ROOT) != 0:
        sys.exit("the unmutated tree does not build")
    if run(["ctest", "--test-dir", build, "-j", str(os.cpu_count() or 2)] + SUITE, ROOT) != 0:
        sys.exit("the unmutated tree fails its tests")
    return source, build


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=40)
    parser.add_argument("--rev", help="mutate this commit instead of the working tree")
    parser.add_argument("--list", action="store_true", help="list the mutants, run nothing")
    args = parser.parse_args()

    source, build = prepare(args.rev, build_it=not args.list)
    pool = [c for path in core_files(source) for c in candidates(path, source)]
    random.Random(args.seed).shuffle(pool)
    if args.list:
        for path, number, mutated, what in pool[:args.count]:
            print("%s:%d  %s\n    %s" % (path, number, what, mutated.strip()))
        return 0
    jobs = str(os.cpu_count() or 2)
    killed, survived, stillborn = [], [], 0
    for path, number, mutated, what in pool:
        if len(killed) + len(survived) == args.count:
            break
        target = os.path.join(source, path)
        with open(target) as f:
            original = f.read()
        lines = original.split("\n")
        lines[number - 1] = mutated
        with open(target, "w") as f:
            f.write("\n".join(lines))
        try:
            if run(["cmake", "--build", build, "-j", jobs], ROOT) != 0:
                stillborn += 1
                continue
            try:
                failed = run(["ctest", "--test-dir", build, "-j", jobs, "--stop-on-failure",
                              "--timeout", "120"] + SUITE, ROOT, timeout=900) != 0
            except subprocess.TimeoutExpired:
                failed = True
            entry = "%s:%d  %s\n    %s" % (path, number, what, mutated.strip())
            (killed if failed else survived).append(entry)
            print("%-8s %s" % ("killed" if failed else "SURVIVED", entry.split("\n")[0]),
                  flush=True)
        finally:
            with open(target, "w") as f:
                f.write(original)
    # Leave the copy built as it was.
    run(["cmake", "--build", build, "-j", jobs], ROOT)
    total = len(killed) + len(survived)
    print("\nseed %d: %d mutants, %d killed, %d survived (%d did not compile)"
          % (args.seed, total, len(killed), len(survived), stillborn))
    for entry in survived:
        print("survived: " + entry)
    return 0


if __name__ == "__main__":
    sys.exit(main())
