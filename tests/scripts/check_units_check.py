#!/usr/bin/env python3
"""scripts/check-units.py on a project of two units: one that compiles only
after the other in a batch fails the check, and the manifest spares only
units whose input is unchanged.

usage: check_units_check.py CHECK_UNITS_SCRIPT"""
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
    write("a.cpp", "#include <vector>\nint a() { return int(std::vector<int>(3).size()); }\n")
    write("b.h", "int b();\n")
    write("b.cpp", '#include "b.h"\nint b() { return int(std::vector<int>(2).size()); }\n')
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump([{"directory": build, "file": os.path.join(src, u),
                    "command": f"c++ -std=c++20 -I{src} -o {u}.o -c {os.path.join(src, u)}"}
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
    expect("once it includes what it uses, both compile and the manifest lists both",
           status == 0 and "compiling 2" in said and len(open(manifest).read().splitlines()) == 2)

    status, said = run()
    expect("units whose input is unchanged are not compiled again", status == 0 and "compiling 0" in said)

    write("b.h", "int b();\nint c();\n")
    status, said = run()
    expect("a change in a header a unit includes compiles that unit again", status == 0 and "compiling 1" in said)

sys.exit(1 if failures else 0)
