#!/usr/bin/env python3
"""Runs CTest in the registration probe's test folder and checks its verdict
on every entry (a skip is no pass, a process that ends early, with 77, on a
signal or past its timeout fails its entry, a failed suite set-up fails it,
a disabled case stays disabled, two programs with one suite name keep two
entries), the result each entry leaves, and what the run's summary makes of
them: its counts, the cases it names, and that it fails on an entry that
left no result or a result no entry expects.

Usage: registration_check.py <ctest> <probe test folder> <test-summary.py>
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

PROBE, TWIN = 'registration_probe', 'registration_probe_twin'

# What CTest says of each entry (an entry name may be in two programs).
VERDICTS = {
    'ProbeEach.Skips': ['skipped'],
    'ProbeEach.ExitsEarlyWithZero': ['failed'],
    'ProbeEach.Passes': ['passed'],
    'ProbeEach.ExitsWith77': ['failed'],
    'ProbeEach.Hangs': ['timeout'],
    'ProbeAssert': ['failed'],
    'ProbeSuiteSetUp': ['failed'],
    'ProbeAllSkip': ['skipped'],
    'ProbeMixed': ['skipped'],
    'ProbeEarlyExit': ['failed'],
    'ProbeCrash': ['failed'],
    'ProbeCrashAfterOthers': ['failed'],
    'ProbePasses': ['passed'],
    'ProbeShared': ['passed', 'skipped'],
    'DISABLED_ProbeDisabled': ['disabled'],
}

# How each listed case ends, as the results count it.
CASES = {
    (PROBE, 'ProbeShared.Skips'): 'skipped',
    (TWIN, 'ProbeShared.Passes'): 'passed',
    (PROBE, 'ProbeEach.Skips'): 'skipped',
    (PROBE, 'ProbeEach.ExitsEarlyWithZero'): 'failed',
    (PROBE, 'ProbeEach.Passes'): 'passed',
    (PROBE, 'ProbeEach.ExitsWith77'): 'failed',
    (PROBE, 'ProbeEach.Hangs'): 'failed',
    (PROBE, 'ProbeAssert.Passes'): 'passed',
    (PROBE, 'ProbeAssert.FailsAnAssertion'): 'failed',
    # GoogleTest skips the cases of a suite whose set-up failed.
    (PROBE, 'ProbeSuiteSetUp.First'): 'failed',
    (PROBE, 'ProbeSuiteSetUp.Second'): 'failed',
    (PROBE, 'ProbeAllSkip.First'): 'skipped',
    (PROBE, 'ProbeAllSkip.Second'): 'skipped',
    (PROBE, 'ProbeMixed.Passes'): 'passed',
    (PROBE, 'ProbeMixed.Skips'): 'skipped',
    (PROBE, 'ProbeEarlyExit.ExitsWithZero'): 'failed',
    (PROBE, 'ProbeEarlyExit.NeverRuns'): 'not run',
    (PROBE, 'ProbeCrash.Passes'): 'passed',
    (PROBE, 'ProbeCrash.Aborts'): 'failed',
    (PROBE, 'ProbeCrashAfterOthers.Skips'): 'skipped',
    (PROBE, 'ProbeCrashAfterOthers.FailsAnAssertion'): 'failed',
    (PROBE, 'ProbeCrashAfterOthers.Aborts'): 'failed',
    (PROBE, 'ProbePasses.First'): 'passed',
    (PROBE, 'ProbePasses.Second'): 'passed',
}

LINE = re.compile(r'Test +#\d+: (\S+) \.*\s*(\*\*\*)?(Passed|Failed|Skipped|Not Run \(Disabled\)|Exception|Timeout)')
TOTAL = re.compile(r'tests passed, \d+ tests failed out of (\d+)')


def verdicts(output):
    found = {}
    for m in LINE.finditer(output):
        word = {'Passed': 'passed', 'Skipped': 'skipped', 'Timeout': 'timeout',
                'Not Run (Disabled)': 'disabled'}.get(m.group(3), 'failed')
        found.setdefault(m.group(1), []).append(word)
    return {name: sorted(words) for name, words in found.items()}


def result_of(folder, program, entry):
    path = os.path.join(folder, 'results', program, urllib.parse.quote(entry, safe='') + '.json')
    if not os.path.exists(path):
        return None
    with open(path, encoding='utf-8') as f:
        return json.load(f)


def summary(script, results, entries, *extra):
    run = subprocess.run([sys.executable, script, results, '--entries', entries] + list(extra),
                         capture_output=True, text=True)
    return run.returncode, run.stdout


def check_results(folder):
    wrong = []
    for program, entry, want in [(PROBE, 'ProbeShared', 'skipped'), (TWIN, 'ProbeShared', 'passed')]:
        r = result_of(folder, program, entry)
        if not r or r['verdict'] != want:
            wrong.append('%s %s: expected a result that says %s, found %s' % (program, entry, want, r))
    for entry, failed in [('ProbeAssert', ['ProbeAssert.FailsAnAssertion']),
                          ('ProbeEach.Hangs', ['ProbeEach.Hangs']),
                          ('ProbeEach.ExitsWith77', ['ProbeEach.ExitsWith77']),
                          ('ProbeSuiteSetUp', ['ProbeSuiteSetUp.First', 'ProbeSuiteSetUp.Second'])]:
        r = result_of(folder, PROBE, entry)
        if not r or r['failed_cases'] != failed:
            wrong.append('%s: expected failed cases %s, found %s' % (entry, failed, r))
    r = result_of(folder, PROBE, 'ProbeSuiteSetUp')
    if r and 'set-up or tear-down of suite ProbeSuiteSetUp' not in r['message']:
        wrong.append('ProbeSuiteSetUp: the failed set-up is not named: %s' % r['message'])
    return wrong


def check_summary(script, folder, ctest_total):
    wrong = []
    results, entries = os.path.join(folder, 'results'), os.path.join(folder, 'entries')
    code, out = summary(script, results, entries, '--must-run', 'ProbeAllSkip', '--must-run', 'NoSuchEntry')
    count = lambda outcome: sum(1 for o in CASES.values() if o == outcome)
    ran = count('passed') + count('failed') + count('skipped')
    head = ('GoogleTest cases: %d run: %d passed, %d failed, %d skipped; %d not run; in %d entries of %d expected'
            % (ran, count('passed'), count('failed'), count('skipped'), count('not run'), ctest_total, ctest_total))
    if code != 1:
        wrong.append('the summary of a run with failures ended with %d' % code)
    if out.splitlines()[:1] != [head]:
        wrong.append('the summary says "%s", expected "%s"' % (out.splitlines()[:1], head))
    named = ['  %s: %s %s' % (o, p, c) for (p, c), o in CASES.items() if o in ('failed', 'skipped')]
    named += ['  set-up broken: registration_probe ProbeAllSkip.First skipped, but it must run here',
              '  set-up broken: no case of an entry matching "NoSuchEntry" ran']
    wrong += ['the summary does not say "%s"' % n for n in named if n not in out.splitlines()]

    # A run of passing entries alone holds, and fails once one of them left
    # no result or a result no entry expects is there.
    with tempfile.TemporaryDirectory(prefix='hv-summary-') as tmp:
        r, e = os.path.join(tmp, 'results'), os.path.join(tmp, 'entries')
        os.makedirs(e)
        with open(os.path.join(e, 'programs'), 'w', encoding='utf-8') as f:
            f.write('%s\n%s\n' % (PROBE, TWIN))
        for program, entry in [(PROBE, 'ProbePasses'), (PROBE, 'ProbeEach.Passes'), (TWIN, 'ProbeShared')]:
            with open(os.path.join(e, program + '.entries'), 'a', encoding='utf-8') as f:
                f.write('%s\t%d\n' % (entry, 2 if entry == 'ProbePasses' else 1))
            source = os.path.join(results, program, urllib.parse.quote(entry, safe='') + '.json')
            if not os.path.exists(source):
                return wrong + ['%s %s left no result' % (program, entry)]
            os.makedirs(os.path.join(r, program), exist_ok=True)
            shutil.copy(source, os.path.join(r, program))
        code, out = summary(script, r, e)
        if code != 0:
            wrong.append('the summary of passing entries failed:\n' + out)
        os.remove(os.path.join(r, PROBE, 'ProbeEach.Passes.json'))
        code, out = summary(script, r, e)
        if code != 1 or 'registration_probe ProbeEach.Passes left no result' not in out:
            wrong.append('an expected entry without a result was not told (%d):\n%s' % (code, out))
        shutil.copy(os.path.join(results, PROBE, 'ProbeEach.Passes.json'), os.path.join(r, TWIN))
        shutil.copy(os.path.join(results, PROBE, 'ProbeMixed.json'), os.path.join(r, PROBE))
        code, out = summary(script, r, e)
        if code != 1 or out.count('a result no registered entry expects') != 2:
            wrong.append('results no entry expects were not told (%d):\n%s' % (code, out))
        # A program registered that left no list of its entries was not built.
        with open(os.path.join(e, 'programs'), 'a', encoding='utf-8') as f:
            f.write('registration_probe_unbuilt\n')
        code, out = summary(script, r, e)
        if code != 1 or 'registration_probe_unbuilt registered no entries (it was not built)' not in out:
            wrong.append('a registered program without entries was not told (%d):\n%s' % (code, out))
    return wrong


def main(ctest, folder, script):
    shutil.rmtree(os.path.join(folder, 'results'), ignore_errors=True)
    run = subprocess.run([ctest, '--test-dir', folder, '-j', '4'], capture_output=True, text=True)
    found = verdicts(run.stdout)
    wrong = ['%s: expected %s, CTest says %s' % (name, want, found.get(name, 'nothing'))
             for name, want in VERDICTS.items() if found.get(name) != want]
    extra = sorted(set(found) - set(VERDICTS))
    if extra:
        wrong.append('entries not expected: ' + ', '.join(extra))
    total = TOTAL.search(run.stdout)
    if not total:
        wrong.append('CTest gave no count of its entries')
    else:
        wrong += check_results(folder)
        wrong += check_summary(script, folder, int(total.group(1)))
    if wrong:
        print(run.stdout)
        print('\n'.join(wrong))
        return 1
    print('CTest verdicts, results and the summary as expected for %d entries' % len(VERDICTS))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
