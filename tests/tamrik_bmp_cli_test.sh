#!/bin/sh
# The tamrik-bmp tool: exit codes, messages, what info prints and what
# convert writes.
# usage: tamrik_bmp_cli_test.sh TAMRIK_BMP SOURCE_DIR BMPSUITE_DIR
set -u
tool=$1
src=$2
suite=$3
. "$src/tests/cli_support.sh"
sig=$src/examples/signature.bmp

# byte_at FILE OFFSET COUNT: the bytes as decimal numbers.
bytes_at() {
    od -An -tu1 -j "$2" -N "$3" "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

expect 0 "--help" -- "$tool" --help
has stdout "usage: tamrik-bmp info"
expect 0 "--version" -- "$tool" --version
grep -qx "tamrik-bmp 1.0.0.1" "$work/stdout" || fail "--version text"

for args in "" "frobnicate" "info" "convert $sig" "convert $sig a b" "convert --depth 2 $sig o.bmp" \
    "convert --depth x $sig o.bmp" "convert $sig o.bmp --depth" "convert --rescale X 10 $sig o.bmp" \
    "convert --rescale P 0 $sig o.bmp" "convert $sig o.bmp --rescale P" "info --grey $sig" \
    "convert --frobnicate $sig o.bmp"; do
    # shellcheck disable=SC2086
    expect 2 "usage error: '$args'" -- "$tool" $args
    has stderr "usage: tamrik-bmp"
done

# info: status, header fields, what the reader gives.
expect 0 "info of a good file" -- "$tool" info "$sig"
has stdout "signature.bmp: ok"
has stdout "bfType 0x4D42  bfSize 8222  bfOffBits 62"
has stdout "biWidth 240  biHeight 255  biPlanes 1  biBitCount 1"
has stdout "image 240 x 255, 1 bits"
[ -s "$work/stderr" ] && fail "info of a good file wrote to stderr"

expect 1 "info of a missing file" -- "$tool" info "$work/none.bmp"
has stderr "tamrik-bmp: $work/none.bmp: cannot open the file"
[ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "message is not one line"
grep -q bfType "$work/stdout" && fail "headers shown for a file that does not open"

expect 1 "info of a file that is not a BMP" -- "$tool" info "$src/examples/signature.pts"
has stderr "not a BMP file"

head -c 1000 "$sig" >"$work/cut.bmp"
expect 1 "info of a file cut short" -- "$tool" info "$work/cut.bmp"
has stderr "cut.bmp: file ends early"
has stdout "image 240 x 255, 1 bits"

if [ -f "$suite/g/pal8rle.bmp" ]; then
    expect 1 "info gives the reason for an unsupported file" -- "$tool" info "$suite/g/pal8rle.bmp"
    has stderr "unsupported format (RLE8 compression; read with Formats::all)"
    has stdout "biCompression 1"
    expect 0 "--all reads the RLE8 file" -- "$tool" info --all "$suite/g/pal8rle.bmp"
    has stdout "pal8rle.bmp: ok"
fi
if [ -f "$suite/q/rgb24jpeg.bmp" ]; then
    expect 1 "info of several files fails for the one that fails" -- "$tool" info "$sig" "$suite/q/rgb24jpeg.bmp" --all
    has stdout "signature.bmp: ok"
    has stderr "JPEG compression"
fi

# convert: the same picture back, other depths, rescale, grey.
expect 0 "convert at the input's depth" -- "$tool" convert "$sig" "$work/same.bmp"
cmp -s "$work/same.bmp" "$sig" || fail "the converted copy differs"

expect 0 "convert to 24 bits" -- "$tool" convert --depth 24 "$sig" "$work/24.bmp"
[ "$(wc -c <"$work/24.bmp")" -eq $((54 + 255 * 720)) ] || fail "24-bit file size"
expect 0 "the 24-bit file reads" -- "$tool" info "$work/24.bmp"
has stdout "image 240 x 255, 24 bits"

expect 0 "rescale keeps the input's depth" -- "$tool" convert "$sig" "$work/half.bmp" --rescale p 50
"$tool" info "$work/half.bmp" >"$work/stdout"
has stdout "image 120 x 127, 1 bits"
expect 0 "rescale to a width" -- "$tool" convert --rescale W 60 --depth 8 "$sig" "$work/w.bmp"
"$tool" info "$work/w.bmp" >"$work/stdout"
has stdout "image 60 x 63, 8 bits"

# A 2 x 1 picture at 24 bits: red, then blue; rows padded to 8 bytes.
printf 'BM\076\000\000\000\000\000\000\000\066\000\000\000\050\000\000\000\002\000\000\000\001\000\000\000\001\000\030\000\000\000\000\000\010\000\000\000\023\013\000\000\023\013\000\000\000\000\000\000\000\000\000\000\000\000\377\377\000\000\000\000' >"$work/colour.bmp"
expect 0 "grey at 24 bits" -- "$tool" convert --grey "$work/colour.bmp" "$work/grey24.bmp"
[ "$(bytes_at "$work/grey24.bmp" 54 6)" = "76 76 76 29 29 29" ] || fail "grey pixels: $(bytes_at "$work/grey24.bmp" 54 6)"
expect 0 "grey at 8 bits" -- "$tool" convert --grey --depth 8 "$work/colour.bmp" "$work/grey8.bmp"
[ "$(bytes_at "$work/grey8.bmp" $((54 + 4 * 200)) 4)" = "200 200 200 0" ] || fail "grey colour table"
[ "$(bytes_at "$work/grey8.bmp" 1078 2)" = "76 29" ] || fail "grey indices: $(bytes_at "$work/grey8.bmp" 1078 2)"

expect 0 "32 bits with the alpha header" -- "$tool" convert --depth 32 --keep-alpha "$sig" "$work/32.bmp"
"$tool" info "$work/32.bmp" >"$work/stdout" 2>/dev/null
has stdout "biSize 124"

expect 1 "convert of a missing input" -- "$tool" convert "$work/none.bmp" "$work/from-none.bmp"
has stderr "tamrik-bmp: $work/none.bmp: cannot open the file"
[ -e "$work/from-none.bmp" ] && fail "output written for a missing input"
expect 1 "convert of a file cut short" -- "$tool" convert "$work/cut.bmp" "$work/from-cut.bmp"
has stderr "file ends early"
expect 1 "output in a missing folder" -- "$tool" convert "$sig" "$work/no/such/out.bmp"
has stderr "tamrik-bmp: $work/no/such/out.bmp:"
expect 0 "options after the files and --" -- "$tool" convert "$sig" -- "$work/o2.bmp"

[ "$failures" -eq 0 ]
