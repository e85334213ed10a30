#!/bin/sh
# The DLL as objdump -p shows it: one export, VEC2BMP, at ordinal 1, and
# imports from the system's own DLLs only (the C++ and GCC run times are
# linked in, so the DLL loads without them).
# usage: check_dll_tables.sh OBJDUMP DLL
set -eu
. "$(dirname "$0")/expect.sh"
dump=$("$1" -p "$2")
section() {  # the lines after the heading $1 up to the next empty line
    printf '%s\n' "$dump" | awk -v heading="$1" '
        index($0, heading) == 1 { inside = 1; next }
        inside && NF == 0 { exit }
        inside { sub(/^[ \t]+/, ""); print }'
}

expect "ordinal base" "$(printf '%s\n' "$dump" | awk '$1 == "Ordinal" && $2 == "Base" && NF == 3 { print $3 }')" 1
expect "export address table" "$(section 'Export Address Table -- Ordinal Base' | sed 's/ [0-9a-f]* Export RVA$//')" \
    "[   0] +base[   1]"
expect "exported names" "$(section '[Ordinal/Name Pointer] Table')" "[   0] VEC2BMP"
expect "imported DLLs" "$(printf '%s\n' "$dump" | awk '/^\tDLL Name: / { print tolower($3) }' | sort | tr '\n' ' ')" \
    "kernel32.dll msvcrt.dll "
[ "$failures" -eq 0 ]
