#!/usr/bin/env python3
"""Checks the program's include graph: no include climbs a layer
(app -> board -> textio -> host, a layer's subfolders in it), no two
modules depend on each other, directly or through others, counting the
includes of .cpp files too, and no part of the program includes the tests'
own code (tests/: the test hosts and test support).

A module is a header and the sources that implement it: channel.h,
channel.cpp, channel_input.cpp and channel_output.cpp are one module.
Tests beside the code they test (*_test.cpp) are held to the layers too,
through the test support they include (tests/ headers, followed to every
include they make), but not to the module graph. Exits 1 and names the
problem when one is found.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAYERS = ["host", "textio", "board", "app"]
INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def module_of(path):
    folder, name = os.path.split(path)
    stem = os.path.splitext(name)[0]
    if "_" in stem and os.path.exists(os.path.join(ROOT, folder, stem.split("_")[0] + ".h")):
        stem = stem.split("_")[0]
    return folder + "/" + stem


def includes_of(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return INCLUDE.findall(f.read())


def through_tests(target, seen):
    """The includes that the test support header `target` makes, and those
    of the test support it includes in turn."""
    found = []
    if target in seen or not os.path.exists(os.path.join(ROOT, target)):
        return found
    seen.add(target)
    for inner in includes_of(target):
        found.append(inner)
        if inner.split("/")[0] == "tests":
            found += through_tests(inner, seen)
    return found


def main():
    graph = {}
    problems = []
    for layer in LAYERS:
        paths = []
        for folder, _, names in os.walk(os.path.join(ROOT, layer)):
            relative = os.path.relpath(folder, ROOT)
            paths += [relative + "/" + n for n in names if n.endswith((".h", ".cpp"))]
        for path in sorted(paths):
            test = path.endswith("_test.cpp")
            module = module_of(path)
            if not test:
                graph.setdefault(module, set())
            direct = includes_of(path)
            reached = list(direct)
            if test:
                seen = set()
                for target in direct:
                    if target.split("/")[0] == "tests":
                        reached += through_tests(target, seen)
            for target in reached:
                folder = target.split("/")[0]
                if folder == "tests" and not test:
                    problems.append("%s includes %s: the tests' own code" % (path, target))
                if folder not in LAYERS:
                    continue
                if LAYERS.index(folder) > LAYERS.index(layer):
                    problems.append("%s includes %s: a layer above its own" % (path, target))
                other = module_of(target)
                if other != module and not test:
                    graph[module].add(other)

    # A cycle is a path that comes back to a module it has passed.
    state = {}

    def visit(module, path):
        state[module] = "open"
        for other in sorted(graph.get(module, ())):
            if state.get(other) == "open":
                cycle = path[path.index(other):] + [other]
                problems.append("dependency cycle: " + " -> ".join(cycle))
            elif other not in state:
                visit(other, path + [other])
        state[module] = "done"

    for module in sorted(graph):
        if module not in state:
            visit(module, [module])
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("includes: %d modules, no cycle, no include climbs a layer" % len(graph))
    return 0


if __name__ == "__main__":
    sys.exit(main())
