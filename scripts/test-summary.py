#!/usr/bin/env python3
"""Adds up the counts that the GoogleTest entries of a test run left in their
results folder (see run-gtest.py) and prints how many cases ran, passed,
skipped and failed, naming the skipped ones.

With --must-run PATTERN (repeatable), the run fails unless some case of an
entry whose name matches PATTERN ran, and no case matching it skipped: where
the machine was set up for those cases (a display server, a Java runtime), a
skip means the set-up is broken.

Usage: test-summary.py <results folder> [--must-run PATTERN]...
"""
import argparse
import json
import os
import re
import sys


def load(folder):
    entries = []
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            if name.endswith('.json'):
                with open(os.path.join(folder, name), encoding='utf-8') as f:
                    entries.append(json.load(f))
    return entries


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument('results')
    parser.add_argument('--must-run', action='append', default=[])
    args = parser.parse_args(argv[1:])
    entries = load(args.results)
    passed = sum(e['passed'] for e in entries)
    failed = sum(e['failed'] for e in entries)
    skipped = [c for e in entries for c in e.get('skipped_cases', [])]
    print('GoogleTest cases: %d run (%d passed, %d failed), %d skipped, in %d entries'
          % (passed + failed, passed, failed, len(skipped), len(entries)))
    for case in skipped:
        print('  skipped: %s' % case)
    broken = []
    for pattern in args.must_run:
        rx = re.compile(pattern)
        ran = sum(e['passed'] + e['failed'] for e in entries if rx.search(e['entry']))
        if ran == 0:
            broken.append('no case of an entry matching "%s" ran' % pattern)
        broken += ['%s skipped, but it must run here' % c for c in skipped if rx.search(c)]
    for line in broken:
        print('Set-up broken: ' + line)
    return 1 if broken else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
