# Sourced by the DLL checks: expect WHAT GOT EXPECTED prints one line and
# counts the failures in $failures.
failures=0
expect() {
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: got '$2', expected '$3'"
        failures=$((failures + 1))
    fi
}
