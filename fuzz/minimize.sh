#!/usr/bin/env bash
# Replaces the committed corpus of each target, tests/fuzz_corpus/<harness>/,
# with the smallest set of inputs that keeps the coverage of it and of the
# corpus a long run grew in BUILD_DIR/fuzz-corpus/<harness>/ (libFuzzer's
# -merge=1 into a fresh folder). The generated seeds and the public corpus
# are replayed on their own and are not copied in.
# usage: fuzz/minimize.sh BUILD_DIR [HARNESS...]
set -euo pipefail

if [ $# -lt 1 ]; then
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" && pwd)
shift
harnesses=("$@")
src=$(cd "$(dirname "$0")/.." && pwd)
[ ${#harnesses[@]} -gt 0 ] || mapfile -t harnesses < <(grep -E '^[a-z0-9_]+$' "$src/fuzz/targets.txt")
mkdir -p "$build/fuzz-logs"

for h in "${harnesses[@]}"; do
    committed=$src/tests/fuzz_corpus/$h
    inputs=()
    for folder in "$build/fuzz-corpus/$h" "$committed"; do
        [ -d "$folder" ] && inputs+=("$folder")
    done
    [ ${#inputs[@]} -gt 0 ] || { echo "fuzz_$h: no corpus to minimize"; continue; }
    fresh=$(mktemp -d)
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
        "$build/bin/fuzz_$h" -merge=1 -timeout=10 -rss_limit_mb=2048 "$fresh" "${inputs[@]}" \
        >"$build/fuzz-logs/$h.merge.log" 2>&1
    rm -rf "$committed"
    mkdir -p "$committed"
    find "$fresh" -type f -exec mv {} "$committed"/ \;
    rm -rf "$fresh"
    printf '%-8s %5d inputs %8s\n' "$h" "$(find "$committed" -type f | wc -l)" "$(du -sh --apparent-size "$committed" | cut -f1)"
done
