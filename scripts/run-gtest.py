#!/usr/bin/env python3
"""Runs the cases of one CTest entry of a GoogleTest program and tells CTest
what happened to them.

A GoogleTest program ends with status 0 when its cases pass or skip, and also
when a case ends the process early with status 0, before the later cases
ran. CTest sees only the status, so this runs the program with its JSON
report and decides from the report:
  - failed  when the program ended with another status or a signal, wrote no
            report (it ended early), reports a failure, or ran fewer cases
            than the entry lists;
  - skipped (exit 77, the entry's SKIP_RETURN_CODE) when every listed case
            ran and at least one of them skipped;
  - passed  when every listed case ran and passed.
Each entry also leaves a line of counts in the results folder, which
scripts/test-summary.py adds up after the run.

Usage: run-gtest.py <results folder> <entry name> <cases expected> <program> [arguments...]
"""
import json
import os
import re
import subprocess
import sys
import tempfile

SKIPPED = 77


def last_started_case(output):
    started = re.findall(r'^\[ RUN      \] (\S+)', output, re.M)
    return started[-1] if started else None


def verdict(status, report, expected):
    """(exit code, counts, message) for a finished run."""
    counts = {'passed': 0, 'skipped': 0, 'failed': 0, 'expected': expected}
    if status != 0:
        counts['failed'] = max(1, expected)
        if status < 0:
            return 1, counts, 'the program ended on signal %d' % -status
        return status, counts, 'the program ended with status %d' % status
    if report is None:
        counts['failed'] = max(1, expected)
        return 1, counts, 'the program ended with status 0 before its cases finished (no report)'
    skipped, failed = [], []
    for suite in report.get('testsuites', []):
        for case in suite.get('testsuite', []):
            name = '%s.%s' % (suite['name'], case['name'])
            if case.get('status') != 'RUN':
                continue  # a DISABLED_ case
            if case.get('failures'):
                failed.append(name)
            elif case.get('result') == 'SKIPPED':
                skipped.append(name)
            else:
                counts['passed'] += 1
    counts['skipped'] = len(skipped)
    counts['failed'] = len(failed)
    counts['skipped_cases'] = skipped
    ran = counts['passed'] + len(skipped) + len(failed)
    if failed:
        return 1, counts, 'failed: ' + ', '.join(failed)
    if ran != expected:
        counts['failed'] = max(1, expected - ran)
        return 1, counts, 'ran %d of the %d cases listed' % (ran, expected)
    if skipped:
        return SKIPPED, counts, 'skipped: ' + ', '.join(skipped)
    return 0, counts, None


def main(argv):
    if len(argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    results, entry, expected, command = argv[1], argv[2], int(argv[3]), argv[4:]
    with tempfile.TemporaryDirectory(prefix='hv-gtest-') as tmp:
        report_path = os.path.join(tmp, 'report.json')
        proc = subprocess.Popen(command + ['--gtest_output=json:' + report_path],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        chunks = []
        for chunk in iter(lambda: proc.stdout.read1(65536), b''):
            sys.stdout.buffer.write(chunk)
            sys.stdout.buffer.flush()
            chunks.append(chunk)
        status = proc.wait()
        report = None
        if os.path.exists(report_path):
            with open(report_path, encoding='utf-8', errors='replace') as f:
                try:
                    report = json.load(f)
                except ValueError:
                    report = None
    output = b''.join(chunks).decode('utf-8', 'replace')
    code, counts, message = verdict(status, report, expected)
    if message:
        running = last_started_case(output) if report is None else None
        print('[ verdict ] %s: %s%s' % (entry, message, ' (last case started: %s)' % running if running else ''))
    if results:
        os.makedirs(results, exist_ok=True)
        safe = re.sub(r'[^A-Za-z0-9_.-]', '_', entry)
        with open(os.path.join(results, safe + '.json'), 'w', encoding='utf-8') as f:
            json.dump(dict(counts, entry=entry, message=message or ''), f)
    return code


if __name__ == '__main__':
    sys.exit(main(sys.argv))
