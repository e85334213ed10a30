#!/bin/sh
# A host in another language converts point files through the Linux module:
# examples/python/vec2bmp.py (ctypes) or examples/csharp/Vec2Bmp.cs (mono).
# Each picture must be the bytes of the CLI's, under the very name given,
# and no file may appear under another name (a host that passed 32-bit
# wchar_t would leave one named after a path's first letter).
# usage: host_test.sh python|csharp PYTHON_OR_NOTHING VEC2BMP MODULE SOURCE_DIR
# Exit status: 0 passed, 1 failed, 77 the language's tools are missing.
set -u
kind=$1 python=$2 cli=$3 module=$4 src=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/out" "$work/cli"

case $kind in
python)
    [ -x "$python" ] || { echo "skipped: no Python found when configuring"; exit 77; }
    host() { "$python" "$src/examples/python/vec2bmp.py" --module "$module" "$1" "$2"; } ;;
csharp)
    if ! command -v mcs >/dev/null || ! command -v mono >/dev/null; then
        echo "skipped: mono not found (Debian: mono-mcs, mono-runtime)"
        exit 77
    fi
    mcs -nologo -out:"$work/Vec2Bmp.exe" "$src/examples/csharp/Vec2Bmp.cs" || { echo "FAIL: mcs"; exit 1; }
    # The runtime finds libTamrikBMPVector.so on the loader's path.
    host() { LD_LIBRARY_PATH="$(dirname "$module")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" mono "$work/Vec2Bmp.exe" "$1" "$2"; } ;;
*)
    echo "unknown host $kind"
    exit 1 ;;
esac

printf '' >"$work/in/empty.pts"
printf '\001\002\012\024' >"$work/in/header only.pts"
printf '\000\000\000\000\000\000\377\377\310\005\170\177' >"$work/in/pen é 中 😀.pts"
cp "$src/examples/signature.pts" "$work/in/Подпись.pts"

failures=0
count=0
for points in "$work/in"/*.pts; do
    name=$(basename "$points" .pts)
    count=$((count + 1))
    "$cli" "$points" "$work/cli/$name.bmp" || { echo "FAIL: the CLI on $name"; failures=$((failures + 1)); continue; }
    if ! host "$points" "$work/out/$name.bmp"; then
        echo "FAIL: $kind host on $name: exit status $?"
        failures=$((failures + 1))
    elif ! cmp -s "$work/out/$name.bmp" "$work/cli/$name.bmp"; then
        echo "FAIL: $kind host on $name: the picture differs from the CLI's"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
done
# The Python host warns, as the C host does, where the module draws a white
# canvas because the point file does not open; a readable one gives no
# warning.
if [ "$kind" = python ]; then
    mkdir "$work/folder.pts"
    for points in "$work/missing.pts" "$work/folder.pts" "$work/in/Подпись.pts"; do
        name=$(basename "$points" .pts)
        count=$((count + 1))
        "$cli" "$points" "$work/cli/$name.bmp" 2>"$work/cli-warning"
        if ! host "$points" "$work/out/$name.bmp" 2>"$work/warning"; then
            echo "FAIL: $kind host on $name: exit status $?"
            failures=$((failures + 1))
        elif ! cmp -s "$work/out/$name.bmp" "$work/cli/$name.bmp"; then
            echo "FAIL: $kind host on $name: the picture differs from the CLI's"
            failures=$((failures + 1))
        elif [ -s "$work/cli-warning" ] && ! grep -q "warning: .*$name.*: the picture is white" "$work/warning"; then
            echo "FAIL: $kind host on $name: no warning where the C host warns: $(cat "$work/warning")"
            failures=$((failures + 1))
        elif [ ! -s "$work/cli-warning" ] && [ -s "$work/warning" ]; then
            echo "FAIL: $kind host on $name: a warning where the C host gives none: $(cat "$work/warning")"
            failures=$((failures + 1))
        else
            echo "ok: $name, warned as the C host"
        fi
    done
fi

expected=$(cd "$work/cli" && ls)
got=$(cd "$work/out" && ls)
[ "$got" = "$expected" ] || { echo "FAIL: files written: $got; expected: $expected"; failures=$((failures + 1)); }
echo "$kind host: $count point files, $failures failures"
[ "$failures" -eq 0 ]
