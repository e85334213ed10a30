#!/bin/sh
# The README's quick start: two commands, and the lines after it run the
# programs and the Python host with no path the README does not give. They
# run in a scratch folder that holds only what the first command leaves
# (build/release/bin/ and build/release/signature.bmp) and examples/; every
# picture they write must be the bundled one.
# usage: readme_commands_test.sh SOURCE_DIR BUILD_DIR
# BUILD_DIR is build/release after the first command, or another build of
# the same layout, whose bin/ stands in for build/release/bin/.
set -u
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
. "$src/tests/tools/cli_support.sh"

# The sh blocks of the quick start section, as files of their lines.
awk -v out="$work/block" '
    /^## / { in_section = ($0 == "## Quick start") }
    in_section && /^```sh$/ { n++; file = out n; printf "" >file; next }
    /^```$/ { file = ""; next }
    file != "" { print >>file }
' "$src/README.md"
if [ ! -f "$work/block1" ] || [ ! -f "$work/block2" ]; then
    fail "README.md: the quick start has not two sh blocks"
    exit 1
fi
commands=$(grep -cv '^[[:space:]]*\(#.*\)\{0,1\}$' "$work/block1")
[ "$commands" -eq 2 ] || fail "README.md: the quick start has $commands commands, not two"
grep -q '^cmake --workflow --preset example' "$work/block1" || fail "README.md: the quick start does not begin with the example preset"

root=$work/root
mkdir -p "$root/build/release"
ln -s "$src/examples" "$root/examples"
ln -s "$build/bin" "$root/build/release/bin"
if [ -f "$build/signature.bmp" ]; then
    cp "$build/signature.bmp" "$root/build/release/signature.bmp"
else
    cp "$src/examples/signature.bmp" "$root/build/release/signature.bmp"
fi
while IFS= read -r line; do
    case $line in '' | '#'*) continue ;; esac
    expect 0 "README: $line" -- sh -c "cd '$root' && $line"
    grep -q "warning\|error" "$work/stderr" && fail "README: $line: $(cat "$work/stderr")"
done <"$work/block2"
for program in tamrik-bmp vec2bmp vec2bmp.py; do
    grep -q "$program" "$work/block2" || fail "README: no line runs $program"
done
for picture in "$root/build/release"/*.bmp; do
    cmp -s "$picture" "$src/examples/signature.bmp" || fail "README: $(basename "$picture") is not the bundled picture"
done
[ "$(ls "$root/build/release" | wc -l)" -gt 2 ] || fail "README: the lines wrote no picture"

[ "$failures" -eq 0 ]
