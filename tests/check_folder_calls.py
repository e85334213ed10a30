#!/usr/bin/env python3
"""Calls between the library's folders against the table of docs/layout.md.

usage: check_folder_calls.py NM LAYOUT_MD OBJECT_LIST

OBJECT_LIST names the built objects, one a line; each belongs to the folder
of its source (the first part of its path below the build's target folder,
e.g. decode/ for .../tamrik_bmp.dir/decode/rle.cpp.o). A symbol that one
folder's objects use (undefined in them) and another folder's define is a
call from the first into the second; the check fails for every such call
that the table "Which way calls go" of LAYOUT_MD does not allow.
"""

import re
import subprocess
import sys


def allowed_calls(layout_md):
    """{folder: set of folders it may call}, from the table under the heading
    "Which way calls go": | `folder/` | `other/`, `another/` |."""
    text = open(layout_md, encoding="utf-8").read()
    match = re.search(r"^## Which way calls go\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    if not match:
        sys.exit(f"{layout_md}: no section 'Which way calls go'")
    allowed = {}
    for line in match.group(1).splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not cells[0].startswith("`"):
            continue
        folder = cells[0].strip("`").rstrip("/")
        allowed[folder] = {c.strip().strip("`").rstrip("/") for c in cells[1].split(",") if c.strip().startswith("`")}
    if not allowed:
        sys.exit(f"{layout_md}: the table 'Which way calls go' has no rows")
    return allowed


def folder_of(path):
    match = re.search(r"\.dir/(?:(?:\.|__)/)*([^/]+)/", path.replace("\\", "/"))
    return match.group(1) if match else None


def symbols(nm, path):
    """(defined, undefined) global symbol names of one object."""
    out = subprocess.run([nm, "-P", "-g", path], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        (undefined if kind in "Uw" else defined).add(name)
    return defined, undefined


def demangled(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    return out.stdout.splitlines() if out.returncode == 0 and out.stdout else list(names)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    nm, layout_md, object_list = sys.argv[1:4]
    allowed = allowed_calls(layout_md)
    objects = [p for p in open(object_list).read().splitlines() if p.strip()]
    definers = {}  # symbol -> folders whose objects define it
    uses = []  # (folder, object, undefined symbols)
    for path in objects:
        folder = folder_of(path)
        if folder is None:
            sys.exit(f"{path}: no source folder in the path")
        if folder not in allowed:
            sys.exit(f"{path}: the folder {folder}/ has no row in the table of {layout_md}")
        defined, undefined = symbols(nm, path)
        for name in defined:
            definers.setdefault(name, set()).add(folder)
        uses.append((folder, path, undefined))
    faults = []
    for folder, path, undefined in uses:
        for name in sorted(undefined):
            owners = definers.get(name)
            if not owners or folder in owners or owners & allowed[folder]:
                continue
            faults.append((folder, sorted(owners), path, name))
    if faults:
        names = demangled([f[3] for f in faults])
        for (folder, owners, path, _), name in zip(faults, names):
            source = re.sub(r"^((\.|__)/)+", "", path.split(".dir/")[-1])
            print(f"{folder}/ calls into {', '.join(o + '/' for o in owners)}, which it may not: {name} "
                  f"(used by {source})")
        print(f"{len(faults)} calls against the table 'Which way calls go' of {layout_md}")
        return 1
    calls = sum(len(u) for _, _, u in uses)
    print(f"{len(objects)} objects in {len(allowed)} folders: every call goes the way the table allows "
          f"({calls} symbols used)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
