#!/bin/sh
# Release builds are stripped and reproducible: the module of every preset
# given, built in the source tree's own build folder and again from a copy
# of the sources in a folder of another name and length, must be the same
# bytes, without a symbol table. Only the module is built (the source tree's
# build is brought up to date, or made, with the preset as it stands).
# llvm-nm reads every target's format.
# usage: check_reproducible.sh SOURCE_DIR SCRATCH_DIR PRESET...
set -eu
src=$(cd "$1" && pwd) scratch=$2
shift 2
rm -rf "$scratch"
copy=$scratch/second-copy/b
mkdir -p "$copy"
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -

module_of() { find "$1/build/$2/bin" -maxdepth 1 -name '*TamrikBMPVector.*' -type f; }

failures=0
for preset in "$@"; do
    for tree in "$src" "$copy"; do
        (cd "$tree" && cmake --preset "$preset" >/dev/null &&
            cmake --build "build/$preset" --target TamrikBMPVector >/dev/null)
    done
    first=$(module_of "$src" "$preset") second=$(module_of "$copy" "$preset")
    if [ -z "$first" ] || [ -z "$second" ] || ! cmp "$first" "$second"; then
        echo "FAIL: $preset: the two builds differ"
        failures=$((failures + 1))
    elif [ -n "$(llvm-nm "$first" 2>/dev/null)" ]; then
        echo "FAIL: $preset: $(basename "$first") has symbols"
        failures=$((failures + 1))
    else
        echo "ok: $preset: $(basename "$first"), $(wc -c <"$first") bytes, stripped, the same from both folders"
    fi
done
rm -rf "$scratch"
[ "$failures" -eq 0 ]
