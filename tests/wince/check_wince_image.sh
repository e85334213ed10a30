#!/bin/sh
# What Windows CE needs of its DLL beyond check_dll_readobj.sh, as tools we
# did not write show it: llvm-readobj the subsystem and its version, a DLL
# with base relocations (32-bit addresses only), imports by name of
# COREDLL.dll's documented functions; the code ARM state for ARMv4T: the
# PE image's .text is the ELF image's byte for byte, whose build attributes
# (readelf) say ARMv4T without floating point, which holds no Thumb code
# ($t mapping symbols), and whose disassembly for ARMv4T (llvm-objdump)
# knows every instruction but the ARMv4 multiplies, which it shows as
# <unknown>, and returns with bx, so that Thumb callers work.
# usage: check_wince_image.sh READOBJ OBJDUMP OBJCOPY READELF DLL ELF IMPORTS_DEF SUBSYSTEM_VERSION
#        (OBJDUMP llvm-objdump, OBJCOPY and READELF the ELF toolchain's)
set -eu
readobj=$1 objdump=$2 objcopy=$3 readelf=$4 dll=$5 elf=$6 imports_def=$7 subsystem_version=$8
. "$(dirname "$0")/../windows/expect.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

headers=$("$readobj" --file-headers "$dll")
field() { printf '%s\n' "$headers" | awk -v name="$1:" '$1 == name { print $2; exit }'; }
expect "subsystem" "$(printf '%s\n' "$headers" | sed -n 's/^ *Subsystem: \(.*\)$/\1/p')" \
    "IMAGE_SUBSYSTEM_WINDOWS_CE_GUI (0x9)"
expect "subsystem version" "$(field MajorSubsystemVersion).$(field MinorSubsystemVersion)" "$subsystem_version"
expect "a DLL" "$(printf '%s\n' "$headers" | grep -c 'IMAGE_FILE_DLL (0x2000)' || true)" 1
expect "relocations kept" "$(printf '%s\n' "$headers" | grep -c 'IMAGE_FILE_RELOCS_STRIPPED' || true)" 0

# ABSOLUTE entries only pad a block.
relocations=$("$readobj" --coff-basereloc "$dll" | awk '$1 == "Type:" && $2 != "ABSOLUTE" { print $2 }' | sort -u |
    awk '{ printf "%s ", $1 }')
expect "base relocation types" "$relocations" "HIGHLOW "
expect "base relocations" "$("$readobj" --coff-basereloc "$dll" | grep -c 'Type: HIGHLOW' | awk '$1 > 0 { print "some" }')" \
    some

# Each imported name (the last word of a line of the .def file's EXPORTS).
documented=$(sed -n '/^EXPORTS/,$p' "$imports_def" | sed 's/;.*//' | awk 'NF > 0 && $1 != "EXPORTS" { print $NF }')
unknown=$("$readobj" --coff-imports "$dll" | sed -n 's/^ *Symbol: \(.*\) ([0-9]*)$/[\1]/p' | while read -r name; do
    case "$(printf '%s\n' "$documented" | sed 's/.*/[&]/')" in
        *"$name"*) ;;
        *) printf '%s ' "$name" ;;
    esac
done)
expect "imports by name, each in $(basename "$imports_def")" "$unknown" ""

# The PE image's .text and the ELF image's.
text=$("$readobj" --sections "$dll" | awk '$1 == "Name:" { name = $2 } name == ".text" && $1 == "VirtualSize:" { size = $2 }
    name == ".text" && $1 == "PointerToRawData:" { print $2, size; exit }')
set -- $text
dd if="$dll" of="$scratch/pe.text" bs=1 skip=$(($1)) count=$(($2)) 2>/dev/null
"$objcopy" -O binary --only-section=.text "$elf" "$scratch/elf.text"
expect ".text of the DLL is the ELF image's" "$(cmp -s "$scratch/pe.text" "$scratch/elf.text" && echo same)" same

attributes=$("$readelf" -A "$elf")
expect "built for" "$(printf '%s\n' "$attributes" | sed -n 's/^ *Tag_CPU_arch: //p')" v4T
expect "no floating-point or SIMD unit" "$(printf '%s\n' "$attributes" | grep -c 'Tag_FP_arch\|Tag_Advanced_SIMD_arch' || true)" 0
expect "Thumb code (\$t mapping symbols)" "$("$readelf" -s "$elf" | awk '$NF == "$t" || $NF ~ /^\$t\./' | wc -l | tr -d ' ')" 0

# Code words only: llvm-objdump shows literal pools ($d) as .word.
"$objdump" -d --triple=armv4t --section=.text "$elf" >"$scratch/disassembly"
instructions=$(grep -c '^ *[0-9a-f]*: \([0-9a-f][0-9a-f] \)\{4\} *	[a-z]' "$scratch/disassembly" || true)
echo "$instructions ARM instructions in .text"
# mul/mla and umull/umlal/smull/smlal: cccc 0000 00AS .... .... .... 1001 ....
# and cccc 0000 1UAS .... .... .... 1001 ....
awk '/<unknown>/ {
        word = $5 $4 $3 $2
        value = 0
        for (k = 1; k <= 8; k++) value = value * 16 + index("0123456789abcdef", substr(word, k, 1)) - 1
        nibble7 = int(value / 16) % 16
        bits27to22 = int(value / 4194304) % 64
        bits27to23 = int(value / 8388608) % 32
        if (nibble7 == 9 && (bits27to22 == 0 || bits27to23 == 1)) next
        print
     }' "$scratch/disassembly" >"$scratch/unknown"
expect "instructions that ARMv4T lacks" "$(wc -l <"$scratch/unknown" | tr -d ' ')" 0
head -5 "$scratch/unknown"
grep -E '	(pop[a-z]*	\{[^}]*pc\}|ldm[a-z]*	sp!?, \{[^}]*pc\}|mov[a-z]*	pc, lr)' "$scratch/disassembly" >"$scratch/returns" || true
expect "returns without bx" "$(wc -l <"$scratch/returns" | tr -d ' ')" 0
head -5 "$scratch/returns"
[ "$failures" -eq 0 ] && [ "$instructions" -gt 1000 ]
