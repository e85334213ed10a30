#!/bin/sh
# The vec2bmp host program: exit codes, messages and its conversion.
# usage: cli_test.sh VEC2BMP SOURCE_DIR VERSION
set -u
cli=$1
src=$2
version=$3
. "$src/tests/tools/cli_support.sh"

expect 0 "--help" -- "$cli" --help
grep -q "usage: vec2bmp" "$work/stdout" || { echo "FAIL: --help text"; failures=$((failures + 1)); }
expect 0 "--version" -- "$cli" --version
grep -qx "vec2bmp $version" "$work/stdout" || { echo "FAIL: --version text"; failures=$((failures + 1)); }

expect 2 "no arguments" -- "$cli"
expect 2 "one argument" -- "$cli" a.pts
expect 2 "three arguments" -- "$cli" a b c
expect 2 "unknown option" -- "$cli" --frobnicate a b
expect 2 "--module without a path" -- "$cli" a b --module
expect 2 "file name that is not UTF-8" -- "$cli" "$(printf 'bad\377')" "$work/x.bmp"

expect 1 "missing module" -- "$cli" --module "$work/none.so" "$src/examples/signature.pts" "$work/a.bmp"
[ "$(wc -l <"$work/stderr")" -eq 1 ] || { echo "FAIL: message is not one line"; failures=$((failures + 1)); }
expect 1 "library without VEC2BMP" -- "$cli" --module libm.so.6 "$src/examples/signature.pts" "$work/a.bmp"
# The module writes no picture for these outputs; the program must say so.
expect 1 "output in a missing folder" -- "$cli" "$src/examples/signature.pts" "$work/no/such/out.bmp"
mkdir "$work/folder"
expect 1 "a folder as the output" -- "$cli" "$src/examples/signature.pts" "$work/folder"
# A full device of the test's own, where device nodes can be made.
if mknod "$work/full" c 1 7 2>/dev/null && [ -w "$work/full" ]; then
    expect 1 "a full device as the output" -- "$cli" "$src/examples/signature.pts" "$work/full"
fi
grep -q "no picture was written" "$work/stderr" || { echo "FAIL: no message for an output not written"; failures=$((failures + 1)); }

expect 0 "conversion" -- "$cli" "$src/examples/signature.pts" "$work/out.bmp"
cmp -s "$work/out.bmp" "$src/examples/signature.bmp" || { echo "FAIL: output differs"; failures=$((failures + 1)); }
grep -q warning "$work/stderr" && { echo "FAIL: a warning for a readable point file"; failures=$((failures + 1)); }
expect 0 "missing point file writes the white canvas" -- "$cli" "$work/none.pts" "$work/white.bmp"
[ "$(wc -c <"$work/white.bmp")" -eq 8222 ] || { echo "FAIL: white canvas size"; failures=$((failures + 1)); }
grep -q "warning: cannot open $work/none.pts" "$work/stderr" || { echo "FAIL: no warning for a missing point file"; failures=$((failures + 1)); }
expect 0 "a folder as the point file writes the white canvas" -- "$cli" "$work/folder" "$work/white2.bmp"
grep -q "warning: $work/folder is a folder" "$work/stderr" || { echo "FAIL: no warning for a folder as the point file"; failures=$((failures + 1)); }
expect 0 "options after the files and --" -- "$cli" -- "$src/examples/signature.pts" "$work/o2.bmp"

[ "$failures" -eq 0 ]
