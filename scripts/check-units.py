#!/usr/bin/env python3
"""Checks that every unit compiles on its own, as the release configuration
compiles it.

The test configuration compiles units in unity batches, where a unit may use
a name that only an earlier unit of its batch included; the release
configuration (`make run`, `make bench`) compiles each unit on its own and
fails on it. This script compiles each unit alone with its release command,
as far as the compiler's syntax and semantic checks go (no code is made).

A unit's result depends only on its compile command, the text of the unit and
of every project file it may include, the moc outputs it includes and the
compiler and system headers. The script keys each unit by a hash of all of
them and keeps the keys of units that compiled alone in a manifest that is
committed with the code; a unit whose key is listed is not compiled again, so
a run compiles only what a change could have broken. The include scan reads
every #include line of the project's files whatever the conditions around it
(a superset of what the preprocessor takes, so a key changes whenever the
unit's input may have), and the system headers enter through the versions of
the packages that hold them.

usage: check-units.py BUILD_DIR --manifest FILE [--update] [--jobs N] [--source DIR]
BUILD_DIR is a configured release folder with the tests and benchmarks.
Exits 1 and names each unit that does not compile alone, with the compiler's
words. --update rewrites the manifest when every unit compiles alone.
"""
import argparse
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
# Packages whose headers every unit reaches through the compiler and the C
# and C++ libraries, whatever it includes directly.
BASE_PACKAGES = ["gcc-12", "g++-12", "cpp-12", "libgcc-12-dev", "libstdc++-12-dev", "libc6-dev", "linux-libc-dev",
                 "qt6-base-dev", "qt6-base-dev-tools"]


def arguments(entry):
    return shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])


def split_command(args, unit):
    """The compiler's arguments without the output, the unit and any
    launcher (ccache), and the include folders in search order."""
    while args and os.path.basename(args[0]) in ("ccache", "sccache"):
        args = args[1:]
    kept, quote, angle, system = [], [], [], []
    i = 0
    while i < len(args):
        a = args[i]
        if a in ("-o", "-MF", "-MT", "-MQ"):
            i += 2
            continue
        if a in ("-c", "-MD", "-MMD") or a == unit:
            i += 1
            continue
        for flag, into in (("-iquote", quote), ("-isystem", system), ("-I", angle)):
            if a == flag and i + 1 < len(args):
                into.append(args[i + 1])
                kept += [a, args[i + 1]]
                i += 2
                break
            if a.startswith(flag) and len(a) > len(flag):
                into.append(a[len(flag):])
                kept.append(a)
                i += 1
                break
        else:
            kept.append(a)
            i += 1
    return kept, quote, angle + system


def default_include_dirs(compiler):
    p = subprocess.run([compiler, "-xc++", "-std=c++20", "-E", "-v", "-"], input="", stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    dirs, inside = [], False
    for line in p.stderr.splitlines():
        if line.startswith("#include <...> search starts here"):
            inside = True
        elif line.startswith("End of search list"):
            break
        elif inside:
            dirs.append(os.path.realpath(line.strip()))
    return dirs


class Scanner:
    """Resolves #include lines as the compiler would and walks the project's
    files; a file outside the source and build folders is a system header."""

    def __init__(self, source, build):
        self.source = source + os.sep
        self.build = build + os.sep
        self.texts = {}
        self.digests = {}

    def text(self, path):
        if path not in self.texts:
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                data = b""
            self.texts[path] = data.decode("utf-8", "replace")
            self.digests[path] = hashlib.sha256(data).hexdigest()
        return self.texts[path]

    def resolve(self, kind, name, here, quote, search):
        dirs = ([here] + quote if kind == '"' else []) + search
        for d in dirs:
            p = os.path.join(d, name)
            if os.path.isfile(p):
                return os.path.realpath(p)
        return None

    def closure(self, unit, quote, search):
        """The project files the unit may include, the names of the generated
        (or missing) files and the system headers they include."""
        project, generated, system = set(), set(), set()
        todo = [os.path.realpath(unit)]
        while todo:
            path = todo.pop()
            if path in project:
                continue
            project.add(path)
            for kind, name in INCLUDE.findall(self.text(path)):
                found = self.resolve(kind, name, os.path.dirname(path), quote, search)
                if found is not None and found.startswith(self.source) and not found.startswith(self.build):
                    todo.append(found)
                elif found is None or found.startswith(self.build):
                    # moc's outputs, made only once the build asks for them:
                    # named as written, so that a key does not depend on
                    # whether they were made yet.
                    generated.add(name)
                else:
                    system.add(found)
        return project, generated, system


def package_versions(paths):
    """The Debian packages that hold the given files and the base packages,
    with their versions: the system headers' fingerprint."""
    owners = set(BASE_PACKAGES)
    paths = sorted(paths)
    for i in range(0, len(paths), 200):
        p = subprocess.run(["dpkg", "-S"] + paths[i:i + 200], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True)
        for line in p.stdout.splitlines():
            if ": " in line:
                for owner in line.split(": ")[0].split(", "):
                    owners.add(owner.split(":")[0])
    p = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Version}\n"] + sorted(owners), stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, text=True)
    return p.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--update", action="store_true")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--source", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the source folder (default: the one holding this script)")
    opts = parser.parse_args()
    build = os.path.realpath(opts.build)
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    source = os.path.realpath(opts.source)
    # Generated units (moc's collections) compile alike in every configuration.
    units = [e for e in entries if not os.path.realpath(e["file"]).startswith(build + os.sep)]
    if not units:
        print("check-units: no units listed in", build, file=sys.stderr)
        return 1

    scanner = Scanner(source, build)
    defaults = {}
    plans = []
    system_headers = set()
    for e in units:
        unit = os.path.realpath(e["file"])
        args = arguments(e)
        kept, quote, search = split_command(args, e["file"])
        compiler = kept[0]
        if compiler not in defaults:
            defaults[compiler] = default_include_dirs(compiler)
        search = [os.path.realpath(os.path.join(e["directory"], d)) for d in search] + defaults[compiler]
        quote = [os.path.realpath(os.path.join(e["directory"], d)) for d in quote]
        project, generated, system = scanner.closure(unit, quote, search)
        system_headers |= system
        output = args[args.index("-o") + 1] if "-o" in args else ""
        target = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
        plans.append((e, unit, kept, project, generated, target.group(1) if target else None))
    fingerprint = package_versions(system_headers) + subprocess.run(
        [defaults and next(iter(defaults)) or "c++", "--version"], stdout=subprocess.PIPE, text=True).stdout

    def relative(path):
        for root, mark in ((build, "@BUILD@"), (source, "@SOURCE@")):
            path = path.replace(root, mark)
        return path

    keyed = []
    for e, unit, kept, project, generated, target in plans:
        h = hashlib.sha256()
        h.update(fingerprint.encode())
        h.update(relative(" ".join(kept)).encode() + b"\n")
        for p in sorted(project):
            h.update(f"{relative(p)} {scanner.digests[p]}\n".encode())
        for n in sorted(generated):
            h.update(f"generated {n}\n".encode())
        keyed.append((h.hexdigest(), os.path.relpath(unit, source), e, target))

    # A unit built by two targets (with two commands) has a key for each.
    known = set()
    if os.path.exists(opts.manifest):
        with open(opts.manifest) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 2:
                    known.add((parts[0], parts[1]))
    todo = [k for k in keyed if (k[0], k[1]) not in known]
    print(f"check-units: {len(keyed) - len(todo)} of {len(keyed)} units unchanged since they compiled alone; "
          f"compiling {len(todo)}", flush=True)

    failed = []
    start = time.monotonic()
    if todo:
        # The moc outputs the units include, made as the build makes them.
        targets = sorted({t + "_autogen" for _, _, _, t in todo if t})
        if targets:
            subprocess.run(["cmake", "--build", build, "-j", str(opts.jobs), "--target"] + targets,
                           stdout=subprocess.DEVNULL, check=False)

        def check(item):
            key, rel, e, _ = item
            kept, _, _ = split_command(arguments(e), e["file"])
            p = subprocess.run(kept + ["-fsyntax-only", e["file"]], cwd=e["directory"], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
            return item, p.returncode, p.stdout

        with ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
            for (key, rel, _, _), status, said in pool.map(check, todo):
                if status != 0:
                    failed.append(rel)
                    print(f"check-units: {rel} does not compile on its own:\n{said}", flush=True)
                else:
                    known.add((key, rel))
    print(f"check-units: {len(keyed) - len(failed)} of {len(keyed)} units compile on their own "
          f"({time.monotonic() - start:.0f} s compiling, {opts.jobs} jobs)")
    if failed:
        return 1
    if opts.update:
        current = sorted({(rel, key) for key, rel, _, _ in keyed}, key=lambda k: k)
        text = "".join(f"{key} {rel}\n" for rel, key in current)
        old = open(opts.manifest).read() if os.path.exists(opts.manifest) else ""
        if text != old:
            tmp = opts.manifest + ".tmp"
            with open(tmp, "w") as f:
                f.write(text)
            os.replace(tmp, opts.manifest)
    return 0


if __name__ == "__main__":
    sys.exit(main())
