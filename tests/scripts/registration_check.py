#!/usr/bin/env python3
"""Runs CTest in the registration probe's test folder and checks its verdict
on every entry: a skip is no pass, a process that ends early or crashes
fails its entry, and a disabled case stays disabled.

Usage: registration_check.py <ctest> <probe test folder>
"""
import re
import subprocess
import sys

EXPECTED = {
    'ProbeEach.Skips': 'skipped',
    'ProbeEach.ExitsEarlyWithZero': 'failed',
    'ProbeEach.Passes': 'passed',
    'ProbeAllSkip': 'skipped',
    'ProbeMixed': 'skipped',
    'ProbeEarlyExit': 'failed',
    'ProbeCrash': 'failed',
    'ProbePasses': 'passed',
    'DISABLED_ProbeDisabled': 'disabled',
}

LINE = re.compile(r'Test +#\d+: (\S+) \.*\s*(\*\*\*)?(Passed|Failed|Skipped|Not Run \(Disabled\)|Exception|Timeout)')


def verdicts(output):
    found = {}
    for m in LINE.finditer(output):
        word = m.group(3)
        found[m.group(1)] = {'Passed': 'passed', 'Skipped': 'skipped',
                             'Not Run (Disabled)': 'disabled'}.get(word, 'failed')
    return found


def main(ctest, folder):
    run = subprocess.run([ctest, '--test-dir', folder, '-j', '4'], capture_output=True, text=True)
    found = verdicts(run.stdout)
    wrong = ['%s: expected %s, CTest says %s' % (name, want, found.get(name, 'nothing'))
             for name, want in EXPECTED.items() if found.get(name) != want]
    extra = sorted(set(found) - set(EXPECTED))
    if extra:
        wrong.append('entries not expected: ' + ', '.join(extra))
    if wrong:
        print(run.stdout)
        print('\n'.join(wrong))
        return 1
    print('CTest verdicts as expected for %d entries' % len(EXPECTED))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
