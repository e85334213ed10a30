#!/bin/sh
# Release builds are stripped and reproducible: two copies of the sources, in
# folders of different names and lengths, each build the module of every
# preset given; each pair must be the same bytes, without a symbol table.
# Only the module is built. llvm-nm reads every target's format.
# usage: check_reproducible.sh SOURCE_DIR SCRATCH_DIR PRESET...
set -eu
src=$(cd "$1" && pwd) scratch=$2
shift 2
rm -rf "$scratch"
copies="$scratch/a $scratch/second-copy/b"  # no spaces: the list is split on them
for copy in $copies; do
    mkdir -p "$copy"
    tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
done

module_of() { find "$1/build/$2/bin" -maxdepth 1 -name '*TamrikBMPVector.*' -type f; }

failures=0
for preset in "$@"; do
    for copy in $copies; do
        (cd "$copy" && cmake --preset "$preset" -DTAMRIK_BUILD_TESTS=OFF >/dev/null &&
            cmake --build "build/$preset" --target TamrikBMPVector >/dev/null)
    done
    first=$(module_of "$scratch/a" "$preset") second=$(module_of "$scratch/second-copy/b" "$preset")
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
