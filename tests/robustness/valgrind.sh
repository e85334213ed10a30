#!/bin/sh
# Uninitialised reads and leaks: the corpus, the prefix cases and the saved
# fuzz inputs (with the generated seeds) under valgrind's memcheck, in a
# build without sanitizers. CI runs it once, on the dev build.
# usage: tests/robustness/valgrind.sh BUILD_DIR
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT

memcheck() {
    echo "== valgrind: $*"
    valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite -q "$@"
}

memcheck "$build/bin/unit_tests" --gtest_filter='ReadBmp.*:SafeFread.*' --gtest_brief=1
memcheck "$build/bin/robustness_tests" --gtest_filter='Prefixes.*' --gtest_brief=1
"$build/bin/fuzz_seeds" "$seeds"
for harness in $(grep -E '^[a-z0-9_]+$' "$src/fuzz/targets.txt"); do
    extra=
    case $harness in read | decode) extra="--corpus ${TAMRIK_BMPSUITE_DIR:-$src/../shared/bmpsuite}" ;; esac
    memcheck "$build/bin/fuzz_replay_$harness" "$src/tests/fuzz_crashes/$harness" "$src/tests/fuzz_corpus/$harness" \
        "$seeds/$harness" $extra
done
echo "valgrind: no errors"
