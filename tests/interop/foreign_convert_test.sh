#!/bin/sh
# The interop suite with a convert on PATH that is not ImageMagick's: that
# part is skipped with a line, the rest runs, and no work folder is left
# behind, also when a check fails.
# usage: foreign_convert_test.sh PYTHON INTEROP_PY INTEROP_TOOL VEC2BMP POINT_FILE
set -u
python=$1 suite=$2 tool=$3 cli=$4 points=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/tmp"
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

cat >"$work/bin/convert" <<'SCRIPT'
#!/bin/sh
echo "GraphicsMagick 1.3.40 2023-01-14 Q16 http://www.GraphicsMagick.org/"
exit 0
SCRIPT
chmod +x "$work/bin/convert"

run_suite() {
    env -u TAMRIK_INTEROP_REQUIRE_ALL TMPDIR="$work/tmp" PATH="$work/bin:$PATH" \
        "$python" "$suite" vec2bmp --tool "$tool" --points "$points" "$@" >"$work/out" 2>&1
}

run_suite --vec2bmp "$cli"
status=$?
cat "$work/out"
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || fail "exit $status with a foreign convert (0 or 77 expected)"
grep -q "^skipped: ImageMagick: the convert on PATH is not ImageMagick's (GraphicsMagick" "$work/out" ||
    fail "no skip line for the foreign convert"
grep -q Traceback "$work/out" && fail "a traceback"
[ -z "$(ls -A "$work/tmp")" ] || fail "a work folder is left behind after a pass: $(ls "$work/tmp")"

# A check that fails (the host program fails every conversion).
run_suite --vec2bmp /bin/false
status=$?
[ "$status" -eq 1 ] || fail "exit $status for a failing check (1 expected)"
[ -z "$(ls -A "$work/tmp")" ] || fail "a work folder is left behind after a failure: $(ls "$work/tmp")"

[ "$failures" -eq 0 ] && echo "ok: a foreign convert is skipped, work folders are removed"
