#!/bin/sh
# The tamrik-bmp tool: exit codes, messages, what info prints and what
# convert writes.
# usage: tamrik_bmp_cli_test.sh TAMRIK_BMP SOURCE_DIR BMPSUITE_DIR VERSION
set -u
tool=$1
src=$2
suite=$3
version=$4
. "$src/tests/tools/cli_support.sh"
sig=$src/examples/signature.bmp

# byte_at FILE OFFSET COUNT: the bytes as decimal numbers.
bytes_at() {
    od -An -tu1 -j "$2" -N "$3" "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

expect 0 "--help" -- "$tool" --help
has stdout "usage: tamrik-bmp info"
expect 0 "--version" -- "$tool" --version
grep -qx "tamrik-bmp $version" "$work/stdout" || fail "--version text"

mkdir "$work/a" "$work/b"
cp "$sig" "$work/a/same.bmp"
cp "$sig" "$work/b/same.bmp"
for args in "" "frobnicate" "info" "convert $sig" "convert $sig a b" "convert --depth 2 $sig o.bmp" \
    "convert --depth x $sig o.bmp" "convert $sig o.bmp --depth" "convert --rescale X 10 $sig o.bmp" \
    "convert --rescale P 0 $sig o.bmp" "convert $sig o.bmp --rescale P" "info --grey $sig" \
    "convert --frobnicate $sig o.bmp" "convert --all $sig o.bmp" "info --json" "convert --json $sig o.bmp" \
    "convert $sig $work/o.png" "convert $sig $work/o" "convert $sig $work/o.bmp.txt" \
    "convert --keep-alpha --depth 24 $sig $work/o.bmp" "convert --out-dir" "convert --out-dir $work" \
    "convert --out-dir $work -" "convert --out-dir $work $work/a/same.bmp $work/b/same.bmp" \
    "convert -j 2 $sig" "convert -j x --out-dir $work $sig" "convert -j -1 --out-dir $work $sig"; do
    # shellcheck disable=SC2086
    expect 2 "usage error: '$args'" -- "$tool" $args
    has stderr "usage: tamrik-bmp"
done
for name in o.png o o.bmp same.bmp; do
    [ -e "$work/$name" ] && fail "a usage error wrote $name"
done

# info: status, header fields, what the reader gives.
expect 0 "info of a good file" -- "$tool" info "$sig"
has stdout "signature.bmp: ok"
has stdout "bfType 0x4D42  bfSize 8222  bfOffBits 62"
has stdout "biWidth 240  biHeight 255  biPlanes 1  biBitCount 1"
has stdout "image 240 x 255, 1 bits"
[ -s "$work/stderr" ] && fail "info of a good file wrote to stderr"

expect 1 "info of a missing file" -- "$tool" info "$work/none.bmp"
has stderr "tamrik-bmp: $work/none.bmp: cannot open the file: "
[ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "message is not one line"
grep -q bfType "$work/stdout" && fail "headers shown for a file that does not open"
# A folder named as a file: Windows refuses to open it, POSIX systems open
# it and refuse the read.
expect 1 "info of a folder" -- "$tool" info "$work/a"
has stderr "tamrik-bmp: $work/a: cannot open the file: "

expect 1 "info of a file that is not a BMP" -- "$tool" info "$src/examples/signature.pts"
has stderr "not a BMP file"

head -c 1000 "$sig" >"$work/cut.bmp"
expect 1 "info of a file cut short" -- "$tool" info "$work/cut.bmp"
has stderr "cut.bmp: file ends early"
has stdout "image 240 x 255, 1 bits"

# The same bytes from a file, from standard input and through a pipe: the
# same status, headers and image. Each is read once.
for source in file - /dev/stdin; do
    case $source in
        file) expect 0 "info from a file" -- "$tool" info "$sig" ;;
        -) expect 0 "info of -" -- sh -c '"$1" info - <"$2"' sh "$tool" "$sig" ;;
        *) expect 0 "info of $source, a pipe" -- sh -c 'cat "$2" | "$1" info "$3"' sh "$tool" "$sig" "$source" ;;
    esac
    has stdout ": ok"
    has stdout "bfType 0x4D42  bfSize 8222  bfOffBits 62"
    has stdout "biWidth 240  biHeight 255  biPlanes 1  biBitCount 1"
    has stdout "image 240 x 255, 1 bits"
done

# A stream is read as far as its header lets a decode use it: no further
# than the headers when it announces too many pixels. The 64 MiB behind
# them must not all be taken (dd reports a whole copy only if they are).
printf 'BM\000\000\000\000\000\000\000\000\066\000\000\000\050\000\000\000\240\206\001\000\240\206\001\000\001\000\030\000' >"$work/huge.bmp"
expect 1 "info of a long stream with too many pixels" -- \
    sh -c '{ cat "$2"; dd if=/dev/zero bs=65536 count=1024 2>"$3"; } | "$1" info -' sh "$tool" "$work/huge.bmp" "$work/dd.txt"
has stderr "more pixels than the read limit"
has stdout "biWidth 100000  biHeight 100000"
grep -q "^1024+0 records out" "$work/dd.txt" && fail "info read the stream past what its header can use"

# Files of the corpus, where it is; without it these cases skip, or fail
# with TAMRIK_REQUIRE_CORPUS=1.
if [ ! -d "$suite" ] && [ "${TAMRIK_REQUIRE_CORPUS:-}" = 1 ]; then
    fail "BMP corpus not found at $suite (required)"
fi
if [ -f "$suite/g/pal8rle.bmp" ]; then
    expect 0 "info reads an RLE8 file" -- "$tool" info "$suite/g/pal8rle.bmp"
    has stdout "pal8rle.bmp: ok"
    has stdout "biCompression 1"
    expect 1 "--strict gives the strict reader's reason" -- "$tool" info --strict "$suite/g/pal8rle.bmp"
    has stderr "unsupported format (RLE8 compression"
fi
if [ -f "$suite/q/rgb24jpeg.bmp" ]; then
    expect 1 "info of several files fails for the one that fails" -- "$tool" info "$sig" "$suite/q/rgb24jpeg.bmp"
    has stdout "signature.bmp: ok"
    has stderr "JPEG compression"
fi
# OS/2 headers under their own field names.
while read -r name fields; do
    [ -f "$suite/$name" ] || continue
    expect 0 "info of $name" -- "$tool" info "$suite/$name"
    has stdout "$fields"
done <<TABLE
g/pal8os2.bmp bcSize 12  bcWidth 127  bcHeight 64  bcPlanes 1  bcBitCount 8
q/pal8os2v2-16.bmp cbFix 16  cx 127  cy 64  cPlanes 1  cBitCount 8
q/pal8os2v2.bmp cbFix 64  cx 127  cy 64  cPlanes 1  cBitCount 8  ulCompression 0
TABLE

# --json: one object a file and a line, failures included.
expect 1 "info --json" -- "$tool" info --json "$sig" "$work/none.bmp" "$work/cut.bmp"
[ "$(wc -l <"$work/stdout")" -eq 3 ] || fail "info --json: not one line a file"
if [ -x /usr/bin/python3 ]; then
    /usr/bin/python3 - "$work/stdout" "$sig" <<'PYTHON' || fail "info --json objects"
import json, sys
good, missing, cut = [json.loads(line) for line in open(sys.argv[1])]
assert good["file"] == sys.argv[2] and good["ok"] is True and good["reason"] == "ok", good
assert good["file_header"]["bfSize"] == 8222 and good["info_header"]["kind"] == "Windows", good
assert good["info_header"]["biWidth"] == 240 and good["info_header"]["biBitCount"] == 1, good
assert good["image"] == {"width": 240, "height": 255, "bit_depth": 1, "has_alpha": False}, good
assert missing["ok"] is False and missing["reason"].startswith("cannot open the file: "), missing
assert "file_header" not in missing and "image" not in missing, missing
assert cut["ok"] is False and cut["reason"].startswith("file ends early"), cut
assert cut["image"]["width"] == 240, cut
PYTHON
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
expect 0 "--gray is --grey" -- "$tool" convert --gray --depth 8 "$work/colour.bmp" "$work/gray8.bmp"
cmp -s "$work/gray8.bmp" "$work/grey8.bmp" || fail "--gray and --grey differ"

for depth in "--depth 32" ""; do
    # shellcheck disable=SC2086
    expect 0 "--keep-alpha $depth: 32 bits with the alpha header" -- "$tool" convert $depth --keep-alpha "$sig" "$work/32.bmp"
    "$tool" info "$work/32.bmp" >"$work/stdout" 2>/dev/null
    has stdout "biSize 124"
    has stdout "biBitCount 32  biCompression 3"
    # A picture without alpha of its own is written opaque.
    [ "$(bytes_at "$work/32.bmp" 138 8)" = "255 255 255 255 255 255 255 255" ] ||
        fail "--keep-alpha pixels: $(bytes_at "$work/32.bmp" 138 8)"
done

# Every variant is read by default: a 5-6-5 file keeps its pixel words
# (the strict rules drop green's lowest bit), an RLE8 file its pixels.
if [ -f "$suite/g/rgb16-565.bmp" ]; then
    tail -c +67 "$suite/g/rgb16-565.bmp" >"$work/565-words"
    for mode in default --strict; do
        options=
        [ "$mode" = --strict ] && options=--strict
        # shellcheck disable=SC2086
        expect 0 "convert ($mode) of a 5-6-5 file" -- "$tool" convert $options "$suite/g/rgb16-565.bmp" "$work/565.bmp"
        tail -c +67 "$work/565.bmp" | cmp -s - "$work/565-words"
        same=$?
        [ "$mode" = default ] && [ "$same" -ne 0 ] && fail "convert changed the 5-6-5 words"
        [ "$mode" = --strict ] && [ "$same" -eq 0 ] && fail "--strict kept green's lowest bit"
    done
fi
if [ -f "$suite/g/pal8rle.bmp" ] && [ -f "$suite/g/pal8.bmp" ]; then
    expect 0 "convert of an RLE8 file" -- "$tool" convert --depth 24 "$suite/g/pal8rle.bmp" "$work/rle.bmp"
    expect 0 "convert of the same picture uncompressed" -- "$tool" convert --depth 24 "$suite/g/pal8.bmp" "$work/plain.bmp"
    cmp -s "$work/rle.bmp" "$work/plain.bmp" || fail "the RLE8 file's pixels differ from pal8.bmp's"
    expect 1 "--strict refuses the RLE8 file" -- "$tool" convert --strict "$suite/g/pal8rle.bmp" "$work/strict.bmp"
    [ -e "$work/strict.bmp" ] && fail "output written for a refused input"
fi

# - is standard input and output; another name with --force.
expect 0 "convert from standard input to standard output" -- \
    sh -c '"$1" convert - - <"$2" >"$3"' sh "$tool" "$sig" "$work/piped.bmp"
cmp -s "$work/piped.bmp" "$sig" || fail "convert - - changed the bytes"
expect 0 "--force writes another name" -- "$tool" convert --force "$sig" "$work/forced.out"
cmp -s "$work/forced.out" "$sig" || fail "--force changed the bytes"
for name in o.BMP o.dib o.Dib; do
    expect 0 "output name $name" -- "$tool" convert "$sig" "$work/$name"
done

# Several inputs into a folder, some at a time: each output is what a single
# conversion gives, under the input's name (.bmp added where the name does
# not say BMP).
cp "$work/colour.bmp" "$work/colour.picture"
mkdir "$work/out" "$work/one"
for jobs in 1 3 0; do
    rm -f "$work/out"/*
    expect 0 "convert -j $jobs --out-dir" -- "$tool" convert --depth 24 -j "$jobs" --out-dir "$work/out" \
        "$sig" "$work/colour.bmp" "$work/colour.picture" "$work/24.bmp"
    [ "$(ls "$work/out" | tr '\n' ' ')" = "24.bmp colour.bmp colour.picture.bmp signature.bmp " ] ||
        fail "-j $jobs outputs: $(ls "$work/out" | tr '\n' ' ')"
    for input in "$sig" "$work/colour.bmp" "$work/24.bmp"; do
        "$tool" convert --depth 24 "$input" "$work/one/single.bmp"
        cmp -s "$work/one/single.bmp" "$work/out/$(basename "$input")" || fail "-j $jobs: $(basename "$input") differs"
    done
done
expect 1 "one failing input of several" -- "$tool" convert -j 2 --out-dir "$work/out" "$sig" "$work/none.bmp" "$work/cut.bmp"
has stderr "none.bmp: cannot open the file: "
has stderr "cut.bmp: file ends early"
[ -e "$work/out/none.bmp" ] && fail "output written for a missing input"

expect 1 "convert of a missing input" -- "$tool" convert "$work/none.bmp" "$work/from-none.bmp"
has stderr "tamrik-bmp: $work/none.bmp: cannot open the file: "
[ -e "$work/from-none.bmp" ] && fail "output written for a missing input"
expect 1 "convert of a file cut short" -- "$tool" convert "$work/cut.bmp" "$work/from-cut.bmp"
has stderr "file ends early"
expect 1 "output in a missing folder" -- "$tool" convert "$sig" "$work/no/such/out.bmp"
has stderr "tamrik-bmp: $work/no/such/out.bmp:"
expect 0 "options after the files and --" -- "$tool" convert "$sig" -- "$work/o2.bmp"

# Where convert writes: what is not a regular file in place, through a
# symbolic link into the file it leads to.
"$tool" convert "$sig" /dev/stdout | cmp -s - "$sig" || fail "/dev/stdout into a pipe: a stream needs no .bmp name"
ln -s same.bmp "$work/link.bmp"
expect 0 "convert through a symbolic link" -- "$tool" convert --depth 24 "$sig" "$work/link.bmp"
[ -L "$work/link.bmp" ] || fail "the link was replaced by a file"
[ "$(wc -c <"$work/same.bmp")" -eq $((54 + 255 * 720)) ] || fail "the linked file was not written"
mkdir "$work/folder.bmp"
expect 1 "output onto a folder" -- "$tool" convert "$sig" "$work/folder.bmp"
has stderr "tamrik-bmp: $work/folder.bmp: cannot open the file: is a folder"
if mknod "$work/full" c 1 7 2>/dev/null && [ -w "$work/full" ]; then
    expect 1 "output onto a full device" -- "$tool" convert "$sig" "$work/full"
    has stderr "tamrik-bmp: $work/full: write failed: no space left on the device"
    [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "message is not one line"
fi

[ "$failures" -eq 0 ]
