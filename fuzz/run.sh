#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build for a fixed time each, JOBS at
# a time, and prints executions, coverage and corpus size per target.
# usage: fuzz/run.sh BUILD_DIR SECONDS [JOBS] [HARNESS...]
#   BUILD_DIR  a build of the fuzz preset (cmake --workflow --preset fuzz)
#   SECONDS    time per target (libFuzzer's -max_total_time)
#   JOBS       targets run at once (default 1)
#   HARNESS    some of the names in fuzz/targets.txt (default all)
# Extra libFuzzer options go in FUZZ_FLAGS, e.g. FUZZ_FLAGS=-fork=4 for four
# processes per target. The targets' scratch files go in TMPDIR: /dev/shm
# speeds up the ones that write files (read, vec2bmp).
# Each target starts from the generated seeds, the committed corpus
# tests/fuzz_corpus/<harness>/ and the saved crash inputs. The growing corpus
# of each target stays in BUILD_DIR/fuzz-corpus/<harness>, so later runs
# continue from it. A crash leaves its input in
# BUILD_DIR/fuzz-artifacts/<harness>/ and makes the script fail; keep it
# under tests/fuzz_crashes/<harness>/ once the fault is fixed.
set -euo pipefail

if [ $# -lt 2 ]; then
    sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
jobs=${3:-1}
shift $(($# < 3 ? $# : 3))
harnesses=("$@")
src=$(cd "$(dirname "$0")/.." && pwd)
[ ${#harnesses[@]} -gt 0 ] || mapfile -t harnesses < <(grep -E '^[a-z0-9_]+$' "$src/fuzz/targets.txt")
bmpsuite=${TAMRIK_BMPSUITE_DIR:-$src/../shared/bmpsuite}

# Runs for other targets may go on beside this one: only this run's logs
# are replaced, and the seeds are written again in place.
mkdir -p "$build/fuzz-logs"
for h in "${harnesses[@]}"; do rm -f "$build/fuzz-logs/$h.log"; done
"$build/bin/fuzz_seeds" "$build/fuzz-seeds"
started=$build/fuzz-logs/.started-$$
touch "$started"

run_one() {
    local h=$1
    local corpus=$build/fuzz-corpus/$h artifacts=$build/fuzz-artifacts/$h
    mkdir -p "$corpus" "$artifacts"
    local seeds=("$build/fuzz-seeds/$h")
    # The full decoder starts from the strict reader's seeds.
    [ "$h" = decode ] && seeds=("$build/fuzz-seeds/read")
    local options=()
    case $h in
        read | inspect | decode)
            [ -d "$bmpsuite" ] && seeds+=("$bmpsuite")
            options+=(-dict="$src/fuzz/bmp.dict")
            ;;
        vec2bmp) seeds+=("$src/examples") ;;
    esac
    [ -d "$src/tests/fuzz_crashes/$h" ] && seeds+=("$src/tests/fuzz_crashes/$h")
    [ -d "$src/tests/fuzz_corpus/$h" ] && seeds+=("$src/tests/fuzz_corpus/$h")
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/bin/fuzz_$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" ${FUZZ_FLAGS:-} "${options[@]}" "$corpus" "${seeds[@]}" \
        >"$build/fuzz-logs/$h.log" 2>&1
}
export -f run_one
export build seconds src bmpsuite

status=0
printf '%s\n' "${harnesses[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {} || { echo "fuzz_{}: FAILED, see '"$build"'/fuzz-logs/{}.log"; exit 1; }' ||
    status=1

printf '%-8s %12s %8s %8s %8s %8s\n' target executions exec/s cov ft corpus
for h in "${harnesses[@]}"; do
    log=$build/fuzz-logs/$h.log
    # One process ends with its stat:: lines; -fork mode only with progress
    # lines "#executions: cov: ... time: Ns".
    last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    if [ -z "$execs" ]; then
        execs=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$last")
        time=$(sed -n 's/.* time: \([0-9]*\)s.*/\1/p' <<<"$last")
        [ -n "$execs" ] && [ -n "$time" ] && [ "$time" -gt 0 ] && rate=$((execs / time))
    fi
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    corp=$(sed -n 's/.* corp: \([0-9/a-zA-Z]*\).*/\1/p' <<<"$last")
    printf '%-8s %12s %8s %8s %8s %8s\n' "$h" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}"
done
if [ $status -ne 0 ]; then
    echo "crash inputs:"
    find "$build/fuzz-artifacts" -type f -newer "$started" -print
fi
rm -f "$started"
exit $status
