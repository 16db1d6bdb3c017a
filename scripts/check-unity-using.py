#!/usr/bin/env python3
"""Fails when a unit compiled in a unity batch holds a using-directive at
namespace scope.

The test configuration compiles the units of a target in batches (see
cmake/UnitySkip.cmake); the release compiles them one by one. In a batch, a
directive at namespace scope of one unit stays in force in every unit after
it, and may change which overload or which name those units pick. The rule:

  In every .cpp file not listed in HV_UNITY_SKIP of cmake/UnitySkip.cmake,
  `using namespace` may stand only inside a block (a function or lambda
  body), never at namespace scope: not at file scope, not in an anonymous
  namespace (all anonymous namespaces of a batch are one), and not in a named
  namespace either (a later unit of the batch may open the same namespace).

Namespaces of literal operators (std::literals, std::chrono_literals and the
like) may stand anywhere: they add only operators of suffixed literals,
which no unit declares of its own.

Every .cpp under the source root is checked, also of programs not built by
the test configuration (benchmarks, tools), since any of them is batched
once built with HV_UNITY_BUILD; so are the units of targets named in
HV_UNITY_SKIP_TARGETS (that list names targets, not files: list such a unit
in HV_UNITY_SKIP). Headers are not units and are not checked.
Comments, string literals and preprocessor lines are skipped.

Usage: check-unity-using.py [source root]   (default: the folder above scripts/)
"""
import os
import re
import sys

UNITS = ('.cpp', '.cc', '.cxx')
LITERALS = re.compile(r'^(::)?std::(\w+_)?literals(::\w+_literals)?$|^(::)?std::chrono::literals$')
SKIP_LIST = re.compile(r'set\(\s*HV_UNITY_SKIP\s(.*?)\)', re.S)


def skipped_units(root):
    with open(os.path.join(root, 'cmake', 'UnitySkip.cmake'), encoding='utf-8') as f:
        text = f.read()
    m = SKIP_LIST.search(text)
    if not m:
        raise SystemExit('cmake/UnitySkip.cmake: no set(HV_UNITY_SKIP ...) found')
    body = '\n'.join(line.split('#', 1)[0] for line in m.group(1).splitlines())
    return set(body.split())


# Comments, string and character literals (raw strings too) and preprocessor
# lines, each replaced by spaces so that line numbers stay.
TOKEN = re.compile(r'''
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)")
  | (?P<string>"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')
  | (?P<pp>^[ \t]*\#(?:\\\n|[^\n])*)
''', re.S | re.M | re.X)


def blank(text):
    def keep_lines(m):
        s = m.group(0)
        if m.lastgroup == 'string' or m.lastgroup == 'raw':
            return '""' + ''.join(c if c == '\n' else ' ' for c in s[2:])
        return ''.join(c if c == '\n' else ' ' for c in s)
    return TOKEN.sub(keep_lines, text)


STEP = re.compile(r'[{};]|\busing\s+namespace\s+([\w:\s]+?)\s*;')
OPENS_NAMESPACE = re.compile(r'(\bnamespace(\s+[\w:]+)?|\bextern\s*"")\s*(\[\[[^\]]*\]\]\s*)?$')


def directives_at_namespace_scope(text):
    """(line, namespace) of each using-directive outside every block."""
    code = blank(text)
    scopes = []  # True for a namespace or linkage block, False for any other
    start = 0    # where the current statement or declaration began
    for m in STEP.finditer(code):
        if m.group(1) is not None:
            if all(scopes):
                name = ''.join(m.group(1).split())
                if not LITERALS.match(name):
                    yield code.count('\n', 0, m.start()) + 1, name
            start = m.end()
            continue
        c = m.group(0)
        if c == '{':
            scopes.append(bool(OPENS_NAMESPACE.search(code[start:m.start()].strip())))
        elif c == '}' and scopes:
            scopes.pop()
        start = m.end()


def problems(root):
    skip = skipped_units(root)
    for folder, dirs, names in os.walk(root):
        # build folders (in-tree or beside) and hidden ones
        dirs[:] = sorted(d for d in dirs if not d.startswith('.') and d != 'build'
                         and not os.path.exists(os.path.join(folder, d, 'CMakeCache.txt')))
        for name in sorted(names):
            if not name.endswith(UNITS):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, '/')
            if rel in skip:
                continue
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            for line, namespace in directives_at_namespace_scope(text):
                yield f'{rel}:{line}: using namespace {namespace} at namespace scope of a batched unit'


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = list(problems(root))
    for p in found:
        print(p)
    if found:
        print(f'{len(found)} using-directive(s) at namespace scope: qualify the names, use a namespace alias, '
              'or move the directive into the function that needs it')
        return 1
    print('no batched unit holds a using-directive at namespace scope')
    return 0


if __name__ == '__main__':
    sys.exit(main())
