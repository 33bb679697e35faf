#!/usr/bin/env python3
"""Checks that builds of one source report the same failure addresses.

Each argument is a build's golden-addresses directory, where every golden
fixture recorded the addresses it saw by site (first line: the build's
stamp, then "site address" lines). The records of the newest stamp in each
directory make that build's map from site to address; every build's map
must be the same. Exits 1 and names the first difference.
"""
import os
import sys


def addresses(directory):
    records = {}
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if name.endswith(".tmp"):
            continue
        with open(path) as f:
            lines = f.read().split("\n")
        records.setdefault(lines[0], []).append((os.path.getmtime(path), lines[1:]))
    if not records:
        sys.exit("%s holds no records" % directory)
    newest = max(records, key=lambda stamp: max(t for t, _ in records[stamp]))
    sites = {}
    for _, lines in records[newest]:
        for line in lines:
            if line:
                site, address = line.split()
                sites[site] = address
    return sites


def main():
    builds = [(d, addresses(d)) for d in sys.argv[1:]]
    first, expected = builds[0]
    for directory, sites in builds[1:]:
        if sites != expected:
            for site in sorted(set(sites) | set(expected)):
                if sites.get(site) != expected.get(site):
                    sys.exit("%s: %s in %s, %s in %s" % (site, expected.get(site), first,
                                                        sites.get(site), directory))
    print("failure addresses: %d sites, the same in %d builds" % (len(expected), len(builds)))


if __name__ == "__main__":
    main()
