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
compiler and system headers. The script keys each unit by a hash of them and
keeps the keys of units that compiled alone in a manifest that is committed
with the code; a unit whose key is listed is not compiled again, so a run
compiles only what a change could have broken. The include scan reads every
#include line of the project's files whatever the conditions around it (a
superset of what the preprocessor takes, so a key changes whenever the
unit's input may have). It follows the system headers' includes too, in the
compiler's search order (the command's folders before the system's, ""
beside the including file first, #include_next after the folder the
including file was found in), so that a project file that a system header
finds first (a features.h at the project's root) is part of the key of
every unit that reaches it.

The compiler and the system headers enter a key as release series, not as
builds: the compiler's major version and, for the Debian packages that hold
the headers the unit's files include (and those every unit reaches through
the compiler and the C, C++ and Qt libraries), the first two numbers of the
upstream version. A stable release's point updates (a security fix, a new
Debian revision) move neither, so every machine of one release shares the
manifest; a new series of a library checks again the units that include it,
a new compiler every unit. A system header that no package holds (under
/usr/local/include, say) enters the key of every unit that may read it by its
path and digest. The manifest's first line names the series (and those
headers) it was written with, so that a run says why it compiles what it
compiles.

usage: check-units.py BUILD_DIR --manifest FILE [--update] [--jobs N] [--source DIR] [--dry-run]
BUILD_DIR is a configured release folder with the tests and benchmarks.
Exits 1 and names each unit that does not compile alone, with the compiler's
words. --update rewrites the manifest when every unit compiles alone.
--dry-run says how many units are unchanged and why the others are not, and
compiles nothing.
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

INCLUDE = re.compile(r'^\s*#\s*include(_next)?\s*([<"])([^>"]+)[>"]', re.M)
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
    """Resolves #include lines as the compiler would and walks the files a
    unit may read; a file outside the source and build folders is a system
    header. System headers are walked too, in the compiler's search order,
    so that a project file that a system header's include finds first (the
    project's folders come before the system's) is part of the unit's
    input."""

    def __init__(self, source, build):
        self.source = source + os.sep
        self.build = build + os.sep
        self.texts = {}
        self.digests = {}
        self.lines = {}
        self.found = {}
        self.files = {}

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

    def includes(self, path):
        if path not in self.lines:
            self.lines[path] = INCLUDE.findall(self.text(path))
        return self.lines[path]

    def is_file(self, path):
        if path not in self.files:
            self.files[path] = os.path.isfile(path)
        return self.files[path]

    def resolve(self, kind, name, here, chain, start, after):
        """The file an #include names and the place in the chain (the quote
        folders, then the others; -1 beside the including file) where it was
        found. start: where a <> include begins in the chain; after: for an
        #include_next, the place of the including file."""
        nxt = after is not None
        ask = (kind, name, here if kind == '"' and not nxt else None, chain, start, after)
        if ask not in self.found:
            places = [(-1, here)] if kind == '"' and not nxt else []
            first = after + 1 if nxt and after >= 0 else (0 if kind == '"' else start)
            places += [(i, chain[i]) for i in range(first, len(chain))]
            self.found[ask] = (None, None)
            for i, d in places:
                p = os.path.join(d, name)
                if self.is_file(p):
                    self.found[ask] = (os.path.realpath(p), i)
                    break
        return self.found[ask]

    def is_project(self, path):
        return path.startswith(self.source) and not path.startswith(self.build)

    def closure(self, unit, quote, search):
        """The project files the unit may read (those a system header includes
        among them), the names of the generated (or missing) files the
        project's files include, the system headers the project's files
        include and every system header the unit may read."""
        project, generated, system, reached = set(), set(), set(), set()
        chain = tuple(quote) + tuple(search)
        seen = set()
        todo = [(os.path.realpath(unit), -1)]
        while todo:
            node = todo.pop()
            if node in seen:
                continue
            seen.add(node)
            path, at = node
            own = self.is_project(path)
            (project if own else reached).add(path)
            for nxt, kind, name in self.includes(path):
                found, where = self.resolve(kind, name, os.path.dirname(path), chain, len(quote),
                                            at if nxt else None)
                if found is not None and (self.is_project(found) or not found.startswith(self.build)):
                    if own and not self.is_project(found):
                        system.add(found)
                    todo.append((found, where))
                elif own:
                    # moc's outputs, made only once the build asks for them:
                    # named as written, so that a key does not depend on
                    # whether they were made yet. What a system header names
                    # and no folder holds is for another platform.
                    generated.add(name)
        return project, generated, system, reached


def series(version):
    """The release series of a Debian version: the first two numbers of its
    upstream part ("1:7.88.1-10+deb12u14" -> "7.88"), or the first where
    there is one alone ("12.2.0" -> "12.2", "17.0.15+6-1" -> "17.0")."""
    upstream = version.split(":", 1)[-1]
    if "-" in upstream:
        upstream = upstream.rsplit("-", 1)[0]
    m = re.match(r"(\d+)(?:\.(\d+))?", upstream)
    if not m:
        return upstream
    return m.group(1) + ("." + m.group(2) if m.group(2) is not None else "")


def compiler_major(version_text):
    """The compiler's name and major version from its --version text's first
    line ("g++ (Debian 12.2.0-14) 12.2.0" -> "g++ 12")."""
    first = version_text.splitlines()[0] if version_text else ""
    name = first.split()[0] if first.split() else "c++"
    numbers = re.findall(r"(\d+)\.\d+(?:\.\d+)?", first)
    return f"{name} {numbers[-1] if numbers else '?'}"


def toolchain(compiler, packages):
    """What of the compiler and the given packages ({name: Debian version})
    enters a key: the compiler's major version and each package's series."""
    return {"compiler": compiler, **{name: series(v) for name, v in packages.items()}}


def unit_key(chain, command, closure, generated):
    """A unit's key: the toolchain's entries (see toolchain), its compile
    command, the (path, digest) of each project file it may include and the
    names of the generated files it includes."""
    h = hashlib.sha256()
    for name in sorted(chain):
        h.update(f"toolchain {name} {chain[name]}\n".encode())
    h.update(command.encode() + b"\n")
    for path, digest in sorted(closure):
        h.update(f"{path} {digest}\n".encode())
    for n in sorted(generated):
        h.update(f"generated {n}\n".encode())
    return h.hexdigest()


def package_owners(paths):
    """The Debian packages holding each given file ({path: {package}})."""
    owners = {}
    paths = sorted(paths)
    for i in range(0, len(paths), 200):
        p = subprocess.run(["dpkg", "-S"] + paths[i:i + 200], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True)
        for line in p.stdout.splitlines():
            if ": " not in line:
                continue
            names, path = line.split(": ", 1)
            for owner in names.split(", "):
                owners.setdefault(path.strip(), set()).add(owner.split(":")[0])
    return owners


def package_versions(names):
    p = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Version}\n"] + sorted(names), stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, text=True)
    return dict(line.split(" ", 1) for line in p.stdout.splitlines() if " " in line)


TOOLCHAIN_LINE = "# toolchain: "


def read_manifest(path):
    """The manifest's (key, unit) pairs and the toolchain it names."""
    known, chain = set(), None
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if line.startswith(TOOLCHAIN_LINE):
                    chain = dict(item.split(" ", 1) for item in line[len(TOOLCHAIN_LINE):].strip().split("; ")
                                 if " " in item)
                    continue
                parts = line.split()
                if len(parts) == 2:
                    known.add((parts[0], parts[1]))
    return known, chain


def differences(old, new, names):
    """The entries of names whose series differ between two toolchains."""
    return [f"{n} {old.get(n, 'none')} -> {new.get(n, 'none')}" for n in sorted(names) if old.get(n) != new.get(n)]


def manifest_commit(manifest, source):
    p = subprocess.run(["git", "-C", source, "log", "-1", "--format=%h", "--", os.path.abspath(manifest)],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return p.stdout.strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--update", action="store_true")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--source", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the source folder (default: the one holding this script)")
    parser.add_argument("--dry-run", action="store_true", help="say what would be compiled; compile nothing")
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
    system_headers = set()  # every system header a unit may read
    for e in units:
        unit = os.path.realpath(e["file"])
        args = arguments(e)
        kept, quote, search = split_command(args, e["file"])
        compiler = kept[0]
        if compiler not in defaults:
            defaults[compiler] = default_include_dirs(compiler)
        search = [os.path.realpath(os.path.join(e["directory"], d)) for d in search] + defaults[compiler]
        quote = [os.path.realpath(os.path.join(e["directory"], d)) for d in quote]
        project, generated, system, reached = scanner.closure(unit, quote, search)
        system_headers |= reached
        output = args[args.index("-o") + 1] if "-o" in args else ""
        target = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
        plans.append((e, unit, kept, project, generated, system, reached, target.group(1) if target else None))

    owners = package_owners(system_headers)
    # The series of the packages holding the headers the project's files
    # include; a header no package holds enters by its path and digest.
    direct = set().union(*(p[5] for p in plans))
    versions = package_versions(set(BASE_PACKAGES) | {o for path in direct for o in owners.get(path, ())})
    compiler = compiler_major(subprocess.run([next(iter(defaults)), "--version"], stdout=subprocess.PIPE,
                                             text=True).stdout)
    machine = toolchain(compiler, versions)
    ownerless = {path for path in system_headers if path not in owners}
    machine.update((path, scanner.digests[path][:16]) for path in ownerless)

    def relative(path):
        for root, mark in ((build, "@BUILD@"), (source, "@SOURCE@")):
            path = path.replace(root, mark)
        return path

    keyed = []
    for e, unit, kept, project, generated, system, reached, target in plans:
        names = {"compiler"} | {n for n in BASE_PACKAGES if n in versions}
        names |= {o for path in system for o in owners.get(path, ())}
        names |= reached & ownerless
        chain = {n: machine[n] for n in names if n in machine}
        key = unit_key(chain, relative(" ".join(kept)), [(relative(p), scanner.digests[p]) for p in project],
                       generated)
        keyed.append((key, os.path.relpath(unit, source), e, target, names))

    # A unit built by two targets (with two commands) has a key for each.
    known, written = read_manifest(opts.manifest)
    listed = {rel for _, rel in known}
    todo = [k for k in keyed if (k[0], k[1]) not in known]
    print(f"check-units: {len(keyed) - len(todo)} of {len(keyed)} units unchanged since they compiled alone; "
          f"compiling {len(todo)}", flush=True)
    if todo:
        # Why: a toolchain series the manifest was not written with, or the
        # units' own input.
        if written is None:
            print(f"check-units: {len(todo)} keys changed: the manifest names no toolchain", flush=True)
        else:
            changed = differences(written, machine, set(written) | set(machine))
            moved = [k for k in todo if differences(written, machine, k[4])]
            if moved:
                tools = [c for c in changed if not c.startswith("/")]
                headers = [c for c in changed if c.startswith("/")]
                why = [f"the toolchain differs from the manifest's ({', '.join(tools)})"] if tools else []
                if headers:
                    why.append("system headers no package owns differ from the manifest's, by path and digest ("
                               + ", ".join(headers[:12]) + (", ..." if len(headers) > 12 else "") + ")")
                print(f"check-units: {len(moved)} keys changed: {'; '.join(why)}", flush=True)
            rest = [k for k in todo if k not in moved]
            if rest:
                new = [k for k in rest if k[1] not in listed]
                commit = manifest_commit(opts.manifest, source)
                since = f" since the manifest of {commit}" if commit else " since the manifest"
                names = ", ".join(k[1] for k in rest[:12]) + (", ..." if len(rest) > 12 else "")
                print(f"check-units: {len(rest)} units changed{since} ({len(new)} new): {names}", flush=True)

    if opts.dry_run:
        return 0
    failed = []
    start = time.monotonic()
    if todo:
        # The moc outputs the units include, made as the build makes them.
        targets = sorted({t + "_autogen" for _, _, _, t, _ in todo if t})
        if targets:
            subprocess.run(["cmake", "--build", build, "-j", str(opts.jobs), "--target"] + targets,
                           stdout=subprocess.DEVNULL, check=False)

        def check(item):
            e = item[2]
            kept, _, _ = split_command(arguments(e), e["file"])
            p = subprocess.run(kept + ["-fsyntax-only", e["file"]], cwd=e["directory"], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
            return item, p.returncode, p.stdout

        with ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
            for (key, rel, _, _, _), status, said in pool.map(check, todo):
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
        used = set()
        for k in keyed:
            used |= k[4]
        head = TOOLCHAIN_LINE + "; ".join(f"{n} {machine[n]}" for n in sorted(used) if n in machine) + "\n"
        current = sorted({(rel, key) for key, rel, _, _, _ in keyed})
        text = head + "".join(f"{key} {rel}\n" for rel, key in current)
        old = open(opts.manifest).read() if os.path.exists(opts.manifest) else ""
        if text != old:
            tmp = opts.manifest + ".tmp"
            with open(tmp, "w") as f:
                f.write(text)
            os.replace(tmp, opts.manifest)
    return 0


if __name__ == "__main__":
    sys.exit(main())
