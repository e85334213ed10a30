#!/usr/bin/env python3
"""Holds the lists of the docs against the project's own:

- docs/install.md's table of build options against the option(), cache
  set() and find_program() calls of the project's CMake files (but the
  toolchain files and the Python package's), with their defaults;
- docs/robustness.md's table of CTest labels against the LABELS the CMake
  files give, and against `ctest --print-labels` of the build at hand;
- the headers that docs/api.md, docs/layout.md and docs/install.md say
  <tamrik/bmp.h> gathers or leaves out against include/tamrik/ and the
  includes that bmp.h reaches;
- the workflow presets that README.md and docs/platforms.md say CI leaves
  out against CMakePresets.json and the presets .ci/run runs.

usage: check_docs.py SOURCE_DIR CTEST BUILD_DIR
"""

import json
import pathlib
import re
import subprocess
import sys

failures = []


def fail(text):
    failures.append(text)


def code_names(text, suffix=""):
    """The `name`s of a piece of Markdown, in order."""
    return re.findall(r"`(?:tamrik/)?([A-Za-z0-9_]+" + re.escape(suffix) + r")`", text)


def table_rows(markdown, first_header):
    """The rows of the Markdown table whose header's first cell is
    first_header, as lists of cells."""
    rows, inside = [], False
    for line in markdown.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if not inside:
            inside = line.startswith("|") and cells[0] == first_header
            continue
        if not line.startswith("|"):
            break
        if not set(cells[0]) <= set("-: "):
            rows.append(cells)
    return rows


def cmake_files(src):
    """The project's own CMake files, but the toolchains' and the Python
    package's (a project of its own that takes the library in)."""
    files = [src / "CMakeLists.txt"]
    for folder in ("cmake", "tests", "fuzz", "bench", "module"):
        files += sorted((src / folder).rglob("*.cmake")) + sorted((src / folder).rglob("CMakeLists.txt"))
    return [f for f in files if "toolchains" not in f.parts]


def strip_comments(text):
    return re.sub(r"#[^\n]*", "", text)


def check_options(src):
    declared = {}  # name -> (default as written, file)
    for path in cmake_files(src):
        text = strip_comments(path.read_text())
        where = path.relative_to(src)
        for name, default in re.findall(r"\boption\(\s*(\w+)\s+\"[^\"]*\"\s*([^)\s]*)", text):
            declared[name] = (default or "OFF", where)
        for name, value in re.findall(r"\bset\(\s*(\w+)\s+((?:\"[^\"]*\"|[^\s()]+))\s+CACHE\b", text):
            declared[name] = (value, where)
        for name in re.findall(r"\bfind_program\(\s*(\w+)", text):
            declared[name] = ("", where)
        if "BUILD_SHARED_LIBS" in text:
            declared.setdefault("BUILD_SHARED_LIBS", ("OFF", where))
    # GoogleTest's own settings, made for its build.
    declared = {name: value for name, value in declared.items() if name.startswith("TAMRIK_") or name == "BUILD_SHARED_LIBS"}

    rows = table_rows((src / "docs/install.md").read_text(), "cache variable")
    documented = {}
    for cells in rows:
        names = code_names(cells[0])
        if len(names) != 1 or len(cells) < 3:
            fail(f"docs/install.md: the options table's row {cells} names no one variable")
            continue
        documented[names[0]] = cells[1]
    for name, (default, where) in sorted(declared.items()):
        if name not in documented:
            fail(f"docs/install.md: the options table lacks {name} ({where})")
            continue
        doc_default = documented[name]
        if default in ("ON", "OFF") and doc_default != f"`{default}`":
            fail(f"docs/install.md: {name} defaults to {default} ({where}), the table says {doc_default}")
        if default == "${PROJECT_IS_TOP_LEVEL}" and "top-level" not in doc_default:
            fail(f"docs/install.md: {name} defaults to ON at top level only ({where}), the table says {doc_default}")
        if default == '""' and doc_default != "empty":
            fail(f"docs/install.md: {name} defaults to empty ({where}), the table says {doc_default}")
    for name in sorted(set(documented) - set(declared)):
        fail(f"docs/install.md: the options table names {name}, which no CMake file declares")


def check_labels(src, ctest, build):
    given = {}
    for path in cmake_files(src):
        text = strip_comments(path.read_text())
        for quoted, bare in re.findall(r"\bLABELS\s+(?:\"([^\"]*)\"|([^\s)]+))", text):
            for label in (quoted or bare).split(";"):
                given.setdefault(label, path.relative_to(src))
    documented = set()
    for cells in table_rows((src / "docs/robustness.md").read_text(), "label"):
        documented.update(code_names(cells[0]))
    for label in sorted(set(given) - documented):
        fail(f"docs/robustness.md: the labels table lacks {label} ({given[label]})")
    for label in sorted(documented - set(given)):
        fail(f"docs/robustness.md: the labels table names {label}, which no test has")

    listed = subprocess.run([ctest, "--print-labels"], cwd=build, capture_output=True, text=True, check=True).stdout
    built = set()
    if "All Labels:" in listed:
        built = {line.strip() for line in listed.split("All Labels:", 1)[1].splitlines() if line.strip()}
    if not built:
        fail(f"ctest --print-labels in {build} lists no label")
    for label in sorted(built - documented):
        fail(f"docs/robustness.md: the labels table lacks {label}, a label of this build's tests")


def header_closure(include, name, seen):
    if name in seen:
        return
    seen.add(name)
    path = include / name
    if not path.exists():
        path = include / (name + ".in")
    for included in re.findall(r'#include\s+"tamrik/([A-Za-z0-9_]+\.h)"', path.read_text()):
        header_closure(include, included, seen)


def check_headers(src):
    include = src / "include/tamrik"
    public = {p.name[: -len(".in")] if p.name.endswith(".in") else p.name for p in include.iterdir()}
    gathered = set()
    header_closure(include, "bmp.h", gathered)
    gathered.discard("bmp.h")
    left_out = public - gathered - {"bmp.h"}

    # Each page's sentence, and for each of its groups the list it gives.
    sentences = [
        ("docs/api.md", r"`#include <tamrik/bmp\.h>` gathers(.*?); it leaves out(.*?),\s+which",
         [("gathers", gathered), ("leaves out", left_out)]),
        ("docs/layout.md", r"`bmp\.h` gathers them, except (.*?);", [("leaves out", left_out)]),
        ("docs/install.md", r"the public headers it gathers;(.*?)which it leaves out", [("leaves out", left_out)]),
    ]
    for page, pattern, groups in sentences:
        found = re.search(pattern, (src / page).read_text(), re.S)
        if found is None:
            fail(f"{page}: no word of the headers <tamrik/bmp.h> gathers and leaves out")
            continue
        for number, (what, expected) in enumerate(groups, 1):
            named = set(code_names(found.group(number), ".h"))
            if named != expected:
                fail(f"{page}: the headers bmp.h {what}: {sorted(named)}; missing {sorted(expected - named)}, "
                     f"not so {sorted(named - expected)}")


def check_ci_presets(src):
    presets = json.loads((src / "CMakePresets.json").read_text())
    workflows = {p["name"] for p in presets["workflowPresets"]}
    run = set(re.findall(r"--workflow --preset (\S+)", (src / ".ci/run").read_text()))
    for unknown in sorted(run - workflows):
        fail(f".ci/run runs the workflow preset {unknown}, which CMakePresets.json lacks")
    left = workflows - run
    for page in ("README.md", "docs/platforms.md"):
        found = re.search(r"every workflow preset but((?:\s*(?:,|and)?\s*`[a-z0-9-]+`)+)", (src / page).read_text())
        if found is None:
            fail(f"{page}: no word of the workflow presets CI leaves out")
        elif set(code_names(found.group(1))) != left:
            fail(f"{page}: CI leaves out {sorted(code_names(found.group(1)))}, .ci/run leaves out {sorted(left)}")


def main():
    src, ctest, build = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    check_options(src)
    check_labels(src, ctest, build)
    check_headers(src)
    check_ci_presets(src)
    for text in failures:
        print("FAIL:", text)
    print(f"docs: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
