#!/bin/sh
# The ARM Windows DLL as llvm-readobj shows it: the machine, one export,
# VEC2BMP, at ordinal 1 of a table based at 1, imports from the system DLLs
# only (msvcrt.dll and KERNEL32.dll, or those given), and the version
# resource's fixed part and strings.
# usage: check_dll_readobj.sh READOBJ DLL MACHINE VERSION [DLLS]   (MACHINE e.g.
#        0xAA64, VERSION the project's, e.g. 1.0.0.1, DLLS e.g. "COREDLL.dll")
set -eu
readobj=$1 dll=$2 machine=$3 version=$4 system_dlls=${5:-msvcrt.dll KERNEL32.dll}
. "$(dirname "$0")/expect.sh"

expect "machine" "$("$readobj" --file-headers "$dll" | sed -n 's/^ *Machine: .*(\(0x[0-9A-F]*\))$/\1/p')" "$machine"

expect "exports" "$("$readobj" --coff-exports "$dll" | awk '$1 == "Ordinal:" || $1 == "Name:" { printf "%s ", $2 }')" \
    "1 VEC2BMP "
# The ordinal base is the export directory's fifth 32-bit field; its file
# offset follows from the section that holds the directory.
export_rva=$("$readobj" --file-headers "$dll" | awk '$1 == "ExportTableRVA:" { print $2 }')
export_offset=$("$readobj" --sections "$dll" |
    awk '$1 == "VirtualSize:" { size = $2 } $1 == "VirtualAddress:" { address = $2 }
         $1 == "PointerToRawData:" { print size, address, $2 }' |
    while read -r size address raw; do
        if [ $((export_rva)) -ge $((address)) ] && [ $((export_rva)) -lt $((address + size)) ]; then
            echo $((raw + export_rva - address))
        fi
    done)
base=none
[ -n "$export_offset" ] && base=$(od -An -tu4 -j "$((export_offset + 16))" -N4 "$dll" | tr -d ' ')
expect "ordinal base" "$base" 1

expect "imported DLLs" "$("$readobj" --coff-imports "$dll" | awk '$1 == "Name:" { printf "%s ", $2 }')" \
    "$system_dlls "

# The version resource's bytes, as one lower-case hex string.
resource=$("$readobj" --coff-resources "$dll" | sed -n 's/^ *[0-9A-F]*: \([0-9A-F ]*\) *|.*/\1/p' | tr -d ' \n' |
    tr 'A-F' 'a-f')
utf16() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n' | sed 's/../&00/g'; }
contains() {  # the hex words given, one after another
    pattern=$(printf '%s' "$@")
    case "$resource" in *"$pattern"*) echo yes ;; *) echo no ;; esac
}
# Signature, structure version, then file and product version as
# little-endian pairs of 32-bit words: (major, minor), (patch, tweak).
le32() { printf '%08x' "$1" | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/'; }
IFS=. read -r major minor patch tweak <<VERSION
$version
VERSION
version_words="$(le32 $((major << 16 | minor)))$(le32 $((patch << 16 | tweak)))"
expect "fixed file info $version" "$(contains bd04effe 00000100 "$version_words" "$version_words")" yes
version_text=$(printf '%s' "$version" | sed 's/\./, /g')
# Each string is its key, NUL, padding to 4 bytes, then its text and NUL.
while IFS='=' read -r key text; do
    pair="$(utf16 "$key")0000\(0000\)\{0,1\}$(utf16 "$text")0000"
    found=$(printf '%s\n' "$resource" | grep -c "$pair" || true)
    expect "string $key = \"$text\"" "$found" 1
done <<STRINGS
FileDescription=TamrikBMPVector DLL
FileVersion=$version_text
InternalName=TamrikBMPVector
OriginalFilename=TamrikBMPVector.DLL
ProductName=TamrikBMPVector Dynamic Link Library
ProductVersion=$version_text
OLESelfRegister=
STRINGS
[ "$failures" -eq 0 ]
