#!/usr/bin/env python3
"""Unused includes in the library, the module and the tools: include-what-you-use
over the files of a build's compile_commands.json below the given folders, and a
failure for every include it would remove (an include that must stay for another
platform says so with "// IWYU pragma: keep").

usage: check_includes.py BUILD_DIR SOURCE_DIR FOLDER...
"""

import json
import os
import re
import subprocess
import sys


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    build, source, folders = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3:]
    commands = json.load(open(os.path.join(build, "compile_commands.json")))
    pattern = re.compile(re.escape(source) + "/(" + "|".join(map(re.escape, folders)) + ")/")
    files = sorted({c["file"] for c in commands if pattern.match(c["file"])})
    out = subprocess.run(["iwyu_tool", "-j", str(os.cpu_count() or 2), "-p", build] + files +
                         ["--", "-Xiwyu", "--mapping_file=/usr/share/include-what-you-use/gcc.libc.imp",
                          "-Xiwyu", "--no_fwd_decls"], capture_output=True, text=True)
    text = out.stdout + out.stderr
    checked = set(re.findall(r"^(\S+) should remove these lines:", text, re.M))
    removals = {}
    for match in re.finditer(r"^(\S+) should remove these lines:\n(.*?)(?:\n\n|\Z)", text, re.M | re.S):
        lines = [l for l in match.group(2).splitlines() if l.startswith("- ")]
        if lines:
            removals.setdefault(match.group(1), set()).update(lines)
    if not checked:
        print(text)
        sys.exit("include-what-you-use checked no file")
    for name in sorted(removals):
        for line in sorted(removals[name]):
            print(f"{os.path.relpath(name, source)}: unused {line[2:]}")
    print(f"{len(files)} files, {len(checked)} sources and headers checked: "
          f"{sum(len(v) for v in removals.values())} unused includes")
    return 1 if removals else 0


if __name__ == "__main__":
    sys.exit(main())
