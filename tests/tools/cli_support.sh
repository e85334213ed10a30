# Shared by the command-line tests (sourced): a scratch folder in $work, a
# failure count in $failures, and the checks below.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

# expect STATUS DESCRIPTION -- COMMAND...: the exit status, with standard
# output and error kept in $work/stdout and $work/stderr.
expect() {
    want=$1
    what=$2
    shift 3
    "$@" >"$work/stdout" 2>"$work/stderr"
    got=$?
    if [ "$got" -ne "$want" ]; then
        fail "$what: exit $got, expected $want"
        cat "$work/stderr"
    else
        echo "ok: $what"
    fi
}

# has FILE TEXT: $work/FILE holds the line or phrase.
has() {
    grep -qF -- "$2" "$work/$1" || { fail "$1 lacks '$2'"; cat "$work/$1"; }
}
