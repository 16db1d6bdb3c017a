#!/usr/bin/env python3
"""Adds up what the GoogleTest entries of a test run left in their results
folder (see run-gtest.py), against the entries their registration expects
(see cmake/SuiteTests.cmake and cmake/Halvern.cmake), and prints how many cases ran, passed, failed
and skipped, naming each failed and skipped case.

The run fails when an entry failed, when an expected entry left no result
(its runner never started) or a result no entry expects is there, and, with
--must-run PATTERN (repeatable), unless some case of an entry whose name
matches PATTERN ran and no case matching it skipped: where the machine was
set up for those cases (a display server, a Java runtime), a skip means the
set-up is broken.

Usage: test-summary.py <results folder> --entries <folder of expected entries> [--must-run PATTERN]...
"""
import argparse
import json
import os
import re
import sys
import urllib.parse


def load_expected(folder):
    """({(program, entry): cases}, [problems]) from the programs the
    registration lists and each one's <program>.entries file."""
    expected, problems = {}, []
    try:
        with open(os.path.join(folder, 'programs'), encoding='utf-8') as f:
            programs = [line.strip() for line in f if line.strip()]
    except OSError:
        return expected, ['no list of the registered programs in %s' % folder]
    for program in programs:
        try:
            with open(os.path.join(folder, program + '.entries'), encoding='utf-8') as f:
                for line in f:
                    if line.strip():
                        entry, cases = line.rstrip('\n').split('\t')
                        expected[(program, entry)] = int(cases)
        except OSError:
            problems.append('%s registered no entries (it was not built)' % program)
    return expected, problems


def load_results(folder):
    """[(path, result)] of every result file under folder."""
    results = []
    for top, _, files in os.walk(folder):
        for name in sorted(files):
            if name.endswith('.json'):
                path = os.path.join(top, name)
                with open(path, encoding='utf-8') as f:
                    try:
                        results.append((path, json.load(f)))
                    except ValueError:
                        results.append((path, None))
    return sorted(results, key=lambda r: r[0])


def summarise(results_folder, entries_folder, must_run):
    """(lines to print, whether the run holds)."""
    expected, problems = load_expected(entries_folder)
    details = []
    found = {}
    for path, r in load_results(results_folder):
        # <program>/<entry, quoted>.json, as run-gtest.py names it, and what
        # the file says agrees.
        where = os.path.relpath(path, results_folder).split(os.sep)
        key = (where[0], urllib.parse.unquote(where[1][:-len('.json')])) if len(where) == 2 else None
        if key not in expected or not isinstance(r, dict) or (r.get('program'), r.get('entry')) != key:
            problems.append('a result no registered entry expects: %s' % os.path.relpath(path, results_folder))
            continue
        found[key] = r
    for key in sorted(set(expected) - set(found)):
        problems.append('%s %s left no result (its runner never ran)' % key)
    entries = [found[k] for k in sorted(found)]
    passed = sum(r['passed'] for r in entries)
    failed = sum(r['failed'] for r in entries)
    skipped = sum(r['skipped'] for r in entries)
    not_run = sum(expected.values()) - passed - failed - skipped
    for r in entries:
        if r['verdict'] == 'failed':
            details.append('  failed entry: %s %s: %s' % (r['program'], r['entry'], r['message']))
        details += ['  failed: %s %s' % (r['program'], c) for c in r['failed_cases']]
        details += ['  skipped: %s %s' % (r['program'], c) for c in r['skipped_cases']]
    for pattern in must_run:
        rx = re.compile(pattern)
        ran = sum(r['passed'] + r['failed'] for r in entries if rx.search(r['entry']))
        if ran == 0:
            problems.append('set-up broken: no case of an entry matching "%s" ran' % pattern)
        problems += ['set-up broken: %s %s skipped, but it must run here' % (r['program'], c)
                     for r in entries for c in r['skipped_cases'] if rx.search(c)]
    head = ('GoogleTest cases: %d run: %d passed, %d failed, %d skipped; %d not run; in %d entries of %d expected'
            % (passed + failed + skipped, passed, failed, skipped, not_run, len(entries), len(expected)))
    holds = not problems and all(r['verdict'] != 'failed' for r in entries) and not_run == 0
    return [head] + details + ['  ' + p for p in problems], holds


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument('results')
    parser.add_argument('--entries', required=True)
    parser.add_argument('--must-run', action='append', default=[])
    args = parser.parse_args(argv[1:])
    lines, holds = summarise(args.results, args.entries, args.must_run)
    print('\n'.join(lines))
    return 0 if holds else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
