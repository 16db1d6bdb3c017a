#!/usr/bin/env python3
"""Runs the cases of one CTest entry of a GoogleTest program and tells CTest
what happened to them.

A GoogleTest program ends with status 0 when its cases pass or skip, and also
when a case ends the process early with status 0, before the later cases
ran. CTest sees only the status, so this runs the program with its JSON
report and decides from the report and the program's output:
  - failed (1) when the program ended with another status or a signal, wrote
            no report (it ended early), reports a failed case or a failed
            suite set-up, or ran fewer cases than the entry lists; the
            program's own status is never passed on, so that a program
            ending with 77 is not taken for a skip;
  - skipped (77, the entry's SKIP_RETURN_CODE) when every listed case ran
            and at least one of them skipped;
  - passed (0) when every listed case ran and passed.

Each entry leaves its counts and the names of its failed and skipped cases
in <results folder>/<program>/<entry>.json, which scripts/test-summary.py
adds up after the run. The file is written when the program starts and
again at each case it starts, so that an entry ended from outside (killed
by its timeout) leaves the case it was in counted as failed.

Usage: run-gtest.py <results folder> <entry name> <cases expected> <program> [arguments...]
"""
import codecs
import contextlib
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

SKIPPED = 77

# A case's name holds neither a blank nor a comma; a parameterised case's
# end says ", where GetParam() = ..." after it.
CASE_LINE = re.compile(r'^\[ +(RUN|OK|FAILED|SKIPPED) +\] ([^\s,]+)', re.M)
SUITE_FAILED = re.compile(r'^\[  FAILED  \] (\S+): SetUpTestSuite or TearDownTestSuite$', re.M)


def result_path(results, program, entry):
    """One file per entry of each program: two programs may hold a suite of
    the same name, and an entry's name may hold any character of a case's."""
    return os.path.join(results, os.path.basename(program), urllib.parse.quote(entry, safe='') + '.json')


class Progress:
    """What the program's output told so far: the cases started and how
    each that ended ended."""

    def __init__(self):
        self.text = ''
        self.started = []
        self.ended = {}

    def feed(self, text):
        """Takes more output; true when a case started in it."""
        self.text += text
        lines_end = self.text.rfind('\n') + 1
        complete, self.text = self.text[:lines_end], self.text[lines_end:]
        began = False
        for m in CASE_LINE.finditer(complete):
            word, case = m.group(1), m.group(2)
            if word == 'RUN':
                self.started.append(case)
                began = True
            elif case not in self.ended:
                self.ended[case] = word
        return began

    def running(self):
        """The last case started that has not ended, or None."""
        for case in reversed(self.started):
            if case not in self.ended:
                return case
        return None


def counts_of(verdict, passed, failed, skipped, expected, program, entry, message, cut_off=False):
    return {
        'verdict': verdict,
        'program': os.path.basename(program),
        'entry': entry,
        'expected': expected,
        'passed': len(passed),
        'failed': len(failed),
        'skipped': len(skipped),
        'failed_cases': failed,
        'skipped_cases': skipped,
        'not_run': max(0, expected - len(passed) - len(failed) - len(skipped)),
        'message': message,
        'cut_off': cut_off,
    }


def observed(progress):
    """(passed, failed, skipped) as the output told, the case the program
    was in when it ended counted failed."""
    running = progress.running()
    of = lambda word: [c for c in progress.started if progress.ended.get(c) == word]
    return of('OK'), [c for c in progress.started if progress.ended.get(c) == 'FAILED' or c == running], of('SKIPPED')


def cut_off(progress, expected, program, entry):
    """The counts of an entry ended from outside before it finished."""
    passed, failed, skipped = observed(progress)
    running = progress.running()
    message = 'ended from outside before its cases finished (killed by its timeout?)'
    if running:
        message += '; the case it was in: ' + running
    return counts_of('failed', passed, failed, skipped, expected, program, entry, message, cut_off=True)


def verdict(status, report, output, expected, program, entry):
    """(exit code, counts) for a finished run."""
    passed, failed, skipped = [], [], []
    failed_suites = set(SUITE_FAILED.findall(output))
    for suite in (report or {}).get('testsuites', []):
        for case in suite.get('testsuite', []):
            name = '%s.%s' % (suite['name'], case['name'])
            if case.get('status') != 'RUN':
                continue  # a DISABLED_ case
            if case.get('failures'):
                failed.append(name)
            elif suite['name'] in failed_suites:
                # Its suite's set-up failed, so GoogleTest skipped it: no skip
                # of its own.
                failed.append(name)
            elif case.get('result') == 'SKIPPED':
                skipped.append(name)
            else:
                passed.append(name)
    reasons = []
    if status < 0:
        reasons.append('the program ended on signal %d' % -status)
    elif status != 0:
        reasons.append('the program ended with status %d' % status)
    if report is None:
        progress = Progress()
        progress.feed(output + '\n')
        running = progress.running()
        reasons.append('it wrote no report, so its cases did not finish%s'
                       % ('; the case it was in: ' + running if running else ''))
        passed, failed, skipped = observed(progress)
    for suite in sorted(failed_suites):
        reasons.append('the set-up or tear-down of suite %s failed' % suite)
    if failed:
        reasons.append('failed: ' + ', '.join(failed))
    ran = len(passed) + len(failed) + len(skipped)
    if ran != expected:
        reasons.append('ran %d of the %d cases listed' % (ran, expected))
    if reasons:
        return 1, counts_of('failed', passed, failed, skipped, expected, program, entry, '; '.join(reasons))
    if skipped:
        return SKIPPED, counts_of('skipped', passed, failed, skipped, expected, program, entry,
                                  'skipped: ' + ', '.join(skipped))
    return 0, counts_of('passed', passed, failed, skipped, expected, program, entry, '')


def write(path, counts):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + '.tmp'
    with open(temporary, 'w', encoding='utf-8') as f:
        json.dump(counts, f)
    os.replace(temporary, path)


def main(argv):
    if len(argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    results, entry, expected, command = argv[1], argv[2], int(argv[3]), argv[4:]
    program = command[0]
    path = result_path(results, program, entry) if results else None
    progress = Progress()
    if path:
        write(path, cut_off(progress, expected, program, entry))
    with contextlib.ExitStack() as scope:
        # GoogleTest's report goes beside the entry's result (a file no
        # summary reads), so that an entry ended from outside leaves nothing
        # behind elsewhere.
        if path:
            report_path = path[:-len('.json')] + '.report'
        else:
            report_path = os.path.join(scope.enter_context(tempfile.TemporaryDirectory(prefix='hv-gtest-')),
                                       'report.json')
        if os.path.exists(report_path):
            os.remove(report_path)
        proc = subprocess.Popen(command + ['--gtest_output=json:' + report_path],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        chunks = []
        decoder = codecs.getincrementaldecoder('utf-8')('replace')
        for chunk in iter(lambda: proc.stdout.read1(65536), b''):
            sys.stdout.buffer.write(chunk)
            sys.stdout.buffer.flush()
            chunks.append(chunk)
            if progress.feed(decoder.decode(chunk)) and path:
                write(path, cut_off(progress, expected, program, entry))
        status = proc.wait()
        report = None
        if os.path.exists(report_path):
            with open(report_path, encoding='utf-8', errors='replace') as f:
                try:
                    report = json.load(f)
                except ValueError:
                    report = None
            os.remove(report_path)
    output = b''.join(chunks).decode('utf-8', 'replace')
    code, counts = verdict(status, report, output, expected, program, entry)
    if counts['message']:
        print('[ verdict ] %s: %s' % (entry, counts['message']))
    if path:
        write(path, counts)
    return code


if __name__ == '__main__':
    sys.exit(main(sys.argv))
