#!/usr/bin/env python3
"""scripts/check-units.py on a project of two units: one that compiles only
after the other in a batch fails the check, and the manifest spares only
units whose input is unchanged; on units that reach a project file or a
header no package owns through the system's headers; and its key, which two
machines of one release share.

usage: check_units_check.py CHECK_UNITS_SCRIPT"""
import importlib.util
import json
import os
import subprocess
import sys
import tempfile

script = sys.argv[1]
failures = []


def expect(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


with tempfile.TemporaryDirectory() as root:
    src, build = os.path.join(root, "src"), os.path.join(root, "src", "build")
    os.makedirs(build)
    manifest = os.path.join(root, "units.sums")

    def write(name, text):
        with open(os.path.join(src, name), "w") as f:
            f.write(text)

    # b.cpp uses std::vector without including it: after a.cpp in a batch it
    # compiles, alone it does not.
    # The compiler, through a stand-in that tells the release it is of.
    cxx = os.path.join(root, "cxx")
    with open(cxx, "w") as f:
        f.write('#!/bin/sh\nif [ "$1" = --version ]; then echo "cxx (Test) $(cat %s)"; else exec c++ "$@"; fi\n'
                % os.path.join(root, "version"))
    os.chmod(cxx, 0o755)
    with open(os.path.join(root, "version"), "w") as f:
        f.write("12.2.0")
    write("a.cpp", "#include <vector>\nint a() { return int(std::vector<int>(3).size()); }\n")
    write("b.h", "int b();\n")
    write("b.cpp", '#include "b.h"\nint b() { return int(std::vector<int>(2).size()); }\n')
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump([{"directory": build, "file": os.path.join(src, u),
                    "command": f"{cxx} -std=c++20 -I{src} -o {u}.o -c {os.path.join(src, u)}"}
                   for u in ("a.cpp", "b.cpp")], f)

    def run():
        p = subprocess.run([sys.executable, script, build, "--manifest", manifest, "--update", "--jobs", "2",
                            "--source", src], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return p.returncode, p.stdout

    status, said = run()
    expect("a unit missing an include fails the check and is named",
           status == 1 and "b.cpp does not compile on its own" in said and "a.cpp does not" not in said)
    expect("a failed check writes no manifest", not os.path.exists(manifest))

    write("b.cpp", '#include "b.h"\n#include <vector>\nint b() { return int(std::vector<int>(2).size()); }\n')
    status, said = run()
    lines = open(manifest).read().splitlines()
    expect("once it includes what it uses, both compile and the manifest lists both under its toolchain",
           status == 0 and "compiling 2" in said and len(lines) == 3 and lines[0].startswith("# toolchain: compiler "))

    status, said = run()
    expect("units whose input is unchanged are not compiled again", status == 0 and "compiling 0" in said)

    write("b.h", "int b();\nint c();\n")
    status, said = run()
    expect("a change in a header a unit includes compiles that unit again and says which",
           status == 0 and "compiling 1" in said and "1 units changed since the manifest (0 new): b.cpp" in said)

    # The compiler of another release: every key moves, and the run says why.
    with open(os.path.join(root, "version"), "w") as f:
        f.write("13.1.0")
    status, said = run()
    expect("keys written with another compiler's release are all compiled again, saying why",
           status == 0 and "compiling 2" in said and "2 keys changed: the toolchain differs" in said
           and "compiler cxx 12 -> cxx 13" in said)

# Headers reached through the system's: a project file that a system header's
# include finds first (the project's folder comes before the system's) and a
# header no package owns.
with tempfile.TemporaryDirectory() as root:
    src, build, own = os.path.join(root, "src"), os.path.join(root, "src", "build"), os.path.join(root, "own")
    os.makedirs(build)
    os.makedirs(own)
    manifest = os.path.join(root, "units.sums")

    def write(name, text):
        with open(name if os.path.isabs(name) else os.path.join(src, name), "w") as f:
            f.write(text)

    # features.h reached through the C++ library (v) and the C library (t);
    # n reaches no system header, o one that no package owns.
    units_ = {"v.cpp": "#include <vector>\nint v() { return 0; }\n",
              "t.cpp": "#include <sys/types.h>\nint t() { return 0; }\n",
              "n.cpp": "int n() { return 0; }\n",
              "o.cpp": "#include <ownerless.h>\nint o() { return O; }\n"}
    for u, text in units_.items():
        write(u, text)
    ownerless = os.path.join(own, "ownerless.h")
    write(ownerless, "#define O 1\n")
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump([{"directory": build, "file": os.path.join(src, u),
                    "command": f"c++ -std=c++20 -I{src} -isystem {own} -o {u}.o -c {os.path.join(src, u)}"}
                   for u in units_], f)

    def run():
        p = subprocess.run([sys.executable, script, build, "--manifest", manifest, "--update", "--jobs", "2",
                            "--source", src], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return p.returncode, p.stdout

    status, said = run()
    expect("the units compile and are listed", status == 0 and "compiling 4" in said)
    write("features.h", '#error "a project file named like a system header"\n')
    status, said = run()
    expect("a project file that system headers include changes the key of every unit reaching it, and only theirs",
           status == 1 and "compiling 2" in said and "v.cpp does not compile" in said
           and "t.cpp does not compile" in said)
    os.remove(os.path.join(src, "features.h"))
    status, said = run()
    expect("without it the keys are the manifest's again", status == 0 and "compiling 0" in said)
    write(ownerless, "#define O 2\n")
    status, said = run()
    expect("a header no package owns enters the key by its digest, and the run names it as the reason",
           status == 0 and "compiling 1" in said and "no package owns differ from the manifest's" in said
           and ownerless in said and "units changed" not in said)

# The key itself.
spec = importlib.util.spec_from_file_location("check_units", script)
units = importlib.util.module_from_spec(spec)
spec.loader.exec_module(units)
here = {"gcc-12": "12.2.0-14", "g++-12": "12.2.0-14", "libc6-dev": "2.36-9+deb12u10",
        "libcurl4-openssl-dev": "7.88.1-10+deb12u14", "openjdk-17-jdk-headless": "17.0.15+6-1~deb12u1",
        "qt6-base-dev": "6.4.2+dfsg-21.1"}
there = {"gcc-12": "12.2.0-14+deb12u1", "g++-12": "12.2.0-14+deb12u1", "libc6-dev": "2.36-9+deb12u13",
         "libcurl4-openssl-dev": "7.88.1-10+deb12u15", "openjdk-17-jdk-headless": "17.0.17+10-1~deb12u1",
         "qt6-base-dev": "1:6.4.2+dfsg-21.2"}
closure = [("@SOURCE@/a.cpp", "d1"), ("@SOURCE@/a.h", "d2")]


def key(packages, compiler="g++ (Debian 12.2.0-14) 12.2.0", command="c++ -O2 -c a.cpp", files=closure):
    chain = units.toolchain(units.compiler_major(compiler), packages)
    return units.unit_key(chain, command, files, ["moc_a.cpp"])


expect("machines whose packages differ only by point versions share the key", key(here) == key(there))
expect("another build of the same compiler release shares the key",
       key(here) == key(there, compiler="g++ (Debian 12.2.0-14+deb12u1) 12.2.0"))
for why, other in (("a header of the closure changed", key(here, files=[closure[0], ("@SOURCE@/a.h", "d3")])),
                   ("the compile command changed", key(here, command="c++ -O2 -DX -c a.cpp")),
                   ("the compiler's major version changed", key(here, compiler="g++ (Debian 13.2.0-4) 13.2.0")),
                   ("a library's series changed", key(dict(here, **{"qt6-base-dev": "6.5.0-1"}))),
                   ("a unit reaches another library", key(dict(here, **{"libsodium-dev": "1.0.18-1"})))):
    expect(f"the key moves when {why}", other != key(here))

sys.exit(1 if failures else 0)
