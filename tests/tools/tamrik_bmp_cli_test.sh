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
# A usage error is the error and where the help is, as GNU tools give them:
# two lines, not the whole help.
for args in "" "frobnicate" "info" "convert $sig" "convert $sig a b" "convert --depth 2 $sig o.bmp" \
    "convert --depth x $sig o.bmp" "convert $sig o.bmp --depth" "convert --rescale X 10 $sig o.bmp" \
    "convert --rescale P 0 $sig o.bmp" "convert $sig o.bmp --rescale P" "info --grey $sig" \
    "convert --frobnicate $sig o.bmp" "convert --all $sig o.bmp" "info --json" "convert --json $sig o.bmp" \
    "convert $sig $work/o.png" "convert $sig $work/o" "convert $sig $work/o.bmp.txt" \
    "convert --keep-alpha --depth 24 $sig $work/o.bmp" "convert --out-dir" "convert --out-dir $work" \
    "convert --out-dir $work -" "convert --out-dir $work $work/a/same.bmp $work/b/same.bmp" \
    "convert -j 2 $sig" "convert -j x --out-dir $work $sig" "convert -j -1 --out-dir $work $sig" \
    "convert --depth=2 $sig o.bmp" "convert --depth= $sig o.bmp" "convert --strict=yes $sig o.bmp" \
    "convert -jx --out-dir $work $sig" "convert --jobs=-1 --out-dir $work $sig" "info -sx $sig" \
    "info --json --brief $sig" "convert --mkdir $sig o.bmp" "info --pixel-limit $sig" \
    "info --pixel-limit -1 $sig" "info --pixel-limit x $sig" "info --pixel-limit=1e9 $sig" \
    "convert --out-dir $work/missing $sig" "convert --out-dir=$work/missing $sig $work/colour.bmp" \
    "convert --out-dir $sig $sig"; do
    # shellcheck disable=SC2086
    expect 2 "usage error: '$args'" -- "$tool" $args
    [ "$(wc -l <"$work/stderr")" -eq 2 ] || fail "'$args': not two lines"
    [ "$(sed -n 2p "$work/stderr")" = "Try 'tamrik-bmp --help' for more information." ] || fail "'$args': no pointer to --help"
    grep -q "^tamrik-bmp: ." "$work/stderr" || fail "'$args': no error"
    grep -q "usage:" "$work/stderr" && fail "'$args': the whole help"
done
for name in o.png o o.bmp same.bmp missing; do
    [ -e "$work/$name" ] && fail "a usage error wrote $name"
done
expect 0 "--help after a command" -- "$tool" convert --help
has stdout "--pixel-limit N"

# info: status, header fields, what the reader gives.
expect 0 "info of a good file" -- "$tool" info "$sig"
has stdout "signature.bmp: ok"
has stdout "bfType 0x4D42  bfSize 8222  bfOffBits 62"
has stdout "biWidth 240  biHeight 255  biPlanes 1  biBitCount 1"
has stdout "image 240 x 255, 1 bit"
grep -q "1 bits" "$work/stdout" && fail "info says 1 bits"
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
has stdout "image 240 x 255, 1 bit"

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
    has stdout "image 240 x 255, 1 bit"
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
has stdout "image 120 x 127, 1 bit"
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

# In text mode a failure's reason is printed once, on standard error; the
# report on standard output says "failed". The same for every kind of
# failure, one line each on stderr.
printf 'BM' >"$work/bm.bmp"
while read -r mode; do
    # shellcheck disable=SC2086
    expect 1 "info $mode of failing files" -- "$tool" info $mode "$work/none.bmp" "$work/cut.bmp" \
        "$src/examples/signature.pts" "$work/bm.bmp"
    [ "$(wc -l <"$work/stderr")" -eq 4 ] || fail "info $mode: not one line on stderr a failure"
    for reason in "cannot open the file" "file ends early" "not a BMP file" "bad header"; do
        [ "$(grep -c "$reason" "$work/stderr")" -eq 1 ] || fail "info $mode: '$reason' not once on stderr"
        grep -q "$reason" "$work/stdout" && fail "info $mode: '$reason' on stdout too"
    done
    [ "$(grep -c 'failed$' "$work/stdout")" -eq 4 ] || fail "info $mode: not 'failed' for each file"
done <<TABLE

--brief
-s
TABLE

# Only the header fields that a file holds: a short file's others are not
# shown at the record's defaults (bfType 0x4D42, biXPelsPerMeter 3780).
# An OS/2 1.x header's fields after its size come all four or none.
printf '' >"$work/0.bmp"
printf 'B' >"$work/1.bmp"
head -c 20 "$sig" >"$work/20.bmp"
head -c 24 "$sig" >"$work/24b.bmp"
printf 'BM\032\000\000\000\000\000\000\000\032\000\000\000\014\000\000\000\360\000\377' >"$work/os2cut.bmp"
while read -r name shown absent; do
    expect 1 "info of $name shows the fields it holds" -- "$tool" info "$work/$name"
    for field in $(echo "$shown" | tr ',-' '  '); do has stdout "$field"; done
    for field in $(echo "$absent" | tr ',' ' '); do
        grep -q -- "$field" "$work/stdout" && fail "info of $name shows $field"
    done
done <<TABLE
0.bmp - bfType,biSize,info_header,biXPelsPerMeter,bcSize
1.bmp - bfType,biSize,info_header
bm.bmp bfType,0x4D42 bfSize,biSize,info_header
20.bmp bfSize,bfOffBits,biSize biWidth,biPlanes,biXPelsPerMeter
24b.bmp biSize,biWidth biHeight,biPlanes
os2cut.bmp bcSize,OS/2 bcWidth,bcHeight,bcPlanes
TABLE
expect 1 "info of an empty file: one line" -- "$tool" info "$work/0.bmp"
[ "$(cat "$work/stdout")" = "$work/0.bmp: failed" ] || fail "info of an empty file: $(cat "$work/stdout")"
if [ -x /usr/bin/python3 ]; then
    "$tool" info --json "$work/0.bmp" "$work/20.bmp" "$work/os2cut.bmp" >"$work/stdout" 2>/dev/null
    /usr/bin/python3 - "$work/stdout" <<'PYTHON' || fail "info --json of short files"
import json, sys
empty, twenty, os2 = [json.loads(line) for line in open(sys.argv[1])]
assert empty["file_header"] == {} and "info_header" not in empty, empty
assert twenty["file_header"] == {"bfType": 19778, "bfSize": 8222, "bfReserved1": 0, "bfReserved2": 0, "bfOffBits": 62}, twenty
assert twenty["info_header"] == {"kind": "Windows", "biSize": 40}, twenty
assert os2["info_header"] == {"kind": "OS/2 1.x", "bcSize": 12}, os2
PYTHON
fi

# --brief: one line a file, its name, size, depth, compression, header and
# status; several files, one after the other.
expect 1 "info --brief" -- "$tool" info --brief "$sig" "$work/grey8.bmp" "$work/32.bmp" "$work/cut.bmp" "$work/none.bmp"
[ "$(wc -l <"$work/stdout")" -eq 5 ] || fail "info --brief: not one line a file"
while read -r line; do
    has stdout "$line"
done <<TABLE
signature.bmp: 240 x 255, 1 bit, uncompressed, 40-byte Windows header, ok
grey8.bmp: 2 x 1, 8 bits, uncompressed, 40-byte Windows header, ok
32.bmp: 240 x 255, 32 bits, bit fields, 124-byte Windows header, ok
cut.bmp: 240 x 255, 1 bit, uncompressed, 40-byte Windows header, failed
none.bmp: failed
TABLE
if [ -f "$suite/g/pal8os2.bmp" ] && [ -f "$suite/g/pal8rle.bmp" ] && [ -f "$suite/q/pal8os2v2-16.bmp" ]; then
    expect 0 "info -s of OS/2 and RLE files" -- "$tool" info -s "$suite/g/pal8os2.bmp" "$suite/g/pal8rle.bmp" \
        "$suite/q/pal8os2v2-16.bmp"
    has stdout "pal8os2.bmp: 127 x 64, 8 bits, uncompressed, 12-byte OS/2 1.x header, ok"
    has stdout "pal8rle.bmp: 127 x 64, 8 bits, RLE8, 40-byte Windows header, ok"
    has stdout "pal8os2v2-16.bmp: 127 x 64, 8 bits, uncompressed, 16-byte OS/2 2.x header, ok"
fi

# --json of a file name that is not UTF-8: each stray byte is U+FFFD, valid
# UTF-8 passes as it is, and every line parses.
odd_name=$(printf 'odd \377\300\355\240\200 é 中')
cp "$sig" "$work/$odd_name.bmp"
expect 0 "info --json of a name that is not UTF-8" -- "$tool" info --json "$work/$odd_name.bmp"
if [ -x /usr/bin/python3 ]; then
    /usr/bin/python3 - "$work/stdout" "$work" <<'PYTHON' || fail "info --json of a name that is not UTF-8"
import json, sys
line = open(sys.argv[1], "rb").read()
report = json.loads(line.decode("utf-8"))
assert report["file"] == sys.argv[2] + "/odd " + "\ufffd" * 5 + " é 中.bmp", report["file"]
PYTHON
fi

# The strict reader's refusal of what every-variant reading takes gives the
# program's own advice, not the library's option.
printf 'BM\076\000\000\000\000\000\000\000\066\000\000\000\050\000\000\000\002\000\000\000\377\377\377\377\001\000\030\000\000\000\000\000\010\000\000\000\023\013\000\000\023\013\000\000\000\000\000\000\000\000\000\000\000\000\377\377\000\000\000\000' >"$work/topdown.bmp"
for command in "info" "convert"; do
    out=
    [ "$command" = convert ] && out=$work/strict-out.bmp
    # shellcheck disable=SC2086
    expect 1 "$command --strict of a top-down file" -- "$tool" $command --strict "$work/topdown.bmp" $out
    has stderr "unsupported format (top-down rows; drop --strict)"
    grep -q "Formats::" "$work/stderr" && fail "$command --strict names the library's option"
done
expect 0 "the top-down file without --strict" -- "$tool" info "$work/topdown.bmp"

# --pixel-limit: the largest width x height a header may give; 0 and none
# for no limit. The signature has 240 x 255 = 61200 pixels; a header of
# 2^31-1 by 2^31-1 pixels is out of the memory of any machine.
printf 'BM\000\000\000\000\000\000\000\000\076\000\000\000\050\000\000\000\377\377\377\177\377\377\377\177\001\000\001\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\377\377\377\000' >"$work/giant.bmp"
while read -r status file limit reason; do
    expect "$status" "info --pixel-limit $limit of $file" -- "$tool" info --pixel-limit "$limit" "$work/$file"
    [ "$reason" = - ] || has stderr "$reason"
done <<TABLE
1 same.bmp 61199 more pixels than the read limit
0 same.bmp 61200 -
0 same.bmp none -
0 same.bmp 0 -
1 giant.bmp 268435456 more pixels than the read limit
1 giant.bmp none out of memory
1 giant.bmp 0 out of memory
TABLE
expect 1 "convert --pixel-limit" -- "$tool" convert --pixel-limit 100 "$sig" "$work/limited.bmp"
has stderr "more pixels than the read limit"
[ -e "$work/limited.bmp" ] && fail "convert wrote a picture beyond its pixel limit"

# Every option with a value takes it as the next argument, after an = (long
# names) or attached (short ones): the same output each way.
rm -rf "$work/forms"
mkdir "$work/forms"
n=0
while read -r spaced joined; do
    n=$((n + 1))
    spaced=$(echo "$spaced" | tr @ ' ')
    joined=$(echo "$joined" | tr @ ' ')
    for form in spaced joined; do
        eval "options=\$$form"
        mkdir "$work/forms/$form$n"
        # shellcheck disable=SC2086
        expect 0 "convert $options" -- "$tool" convert $options --out-dir "$work/forms/$form$n" "$sig" "$work/colour.bmp"
    done
    diff -r "$work/forms/spaced$n" "$work/forms/joined$n" >/dev/null || fail "'$spaced' and '$joined' differ"
done <<TABLE
--depth@8 --depth=8
--rescale@P@50 --rescale=P@50
-j@2 -j2
--jobs@2 --jobs=2
-j@0 --jobs=0
--pixel-limit@61200 --pixel-limit=61200
--depth@24@--rescale@W@7@--grey --depth=24@--rescale=W@7@--gray
TABLE
expect 0 "--out-dir=DIR" -- "$tool" convert --out-dir="$work/forms/spaced1" "$sig"
rm -rf "$work/forms"

# --out-dir into a missing folder: one usage error for all the inputs, or
# the folder made with --mkdir, with the folders above it.
expect 2 "--out-dir into a missing folder" -- "$tool" convert --out-dir "$work/made/deep" "$sig" "$work/colour.bmp" "$work/24.bmp"
[ "$(grep -c 'does not exist' "$work/stderr")" -eq 1 ] || fail "not one error for a missing --out-dir"
has stderr "give --mkdir"
[ -e "$work/made" ] && fail "a missing --out-dir was made without --mkdir"
expect 0 "--out-dir --mkdir" -- "$tool" convert --mkdir --out-dir "$work/made/deep" "$sig" "$work/colour.bmp"
cmp -s "$work/made/deep/signature.bmp" "$sig" || fail "--mkdir: the output differs"
expect 0 "--mkdir into a folder that is there" -- "$tool" convert --mkdir --out-dir "$work/made/deep" "$sig"
mkdir -p "$work/made"
: >"$work/made/file"
expect 1 "--mkdir under a file" -- "$tool" convert --mkdir --out-dir "$work/made/file/sub" "$sig"
[ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "--mkdir under a file: not one line"
has stderr "cannot make the folder"

# A folder that is there but takes no files (/proc) is named as such, not
# as a folder that does not exist.
if [ -d /proc/self ]; then
    expect 1 "output into /proc" -- "$tool" convert "$sig" /proc/x.bmp
    has stderr "tamrik-bmp: /proc/x.bmp: cannot open the file: the folder takes no new files"
fi

# A failed write of standard output is exit 1 with its cause, for every
# command, once: a full device of the test's own, and a closed stdout.
for args in "info $sig" "info --json $sig" "info -s $sig" "info $sig $work/cut.bmp" "--help" "--version" "convert $sig -"; do
    # shellcheck disable=SC2086
    expect 1 "'$args' with standard output closed" -- sh -c '"$0" "$@" >&-' "$tool" $args
    has stderr "tamrik-bmp: standard output: write failed: "
    [ "$(grep -c "standard output" "$work/stderr")" -eq 1 ] || fail "'$args': not one message for stdout"
    if [ -w "$work/full" ]; then
        # shellcheck disable=SC2086
        expect 1 "'$args' into a full device" -- sh -c 'out=$1; shift; "$0" "$@" >"$out"' "$tool" "$work/full" $args
        has stderr "tamrik-bmp: standard output: write failed: "
    fi
done
if [ -w "$work/full" ]; then
    expect 1 "convert - into a full device" -- sh -c '"$1" convert "$2" - >"$3"' sh "$tool" "$sig" "$work/full"
    has stderr "tamrik-bmp: standard output: write failed: no space left on the device"
    expect 1 "info into a full device" -- sh -c '"$1" info "$2" >"$3"' sh "$tool" "$sig" "$work/full"
    has stderr "tamrik-bmp: standard output: write failed: "
    [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "info into a full device: not one line"
fi

# Started without stderr, the program must not let a file it writes take
# the stream's place: a failing input's message would land in another's
# picture. Threads make it a race: three rounds.
rm -rf "$work/j"
mkdir "$work/j" "$work/j/out"
inputs=
for k in 1 2 3 4 5 6 7 8 9 10 11 12; do
    cp "$sig" "$work/j/in$k.bmp"
    inputs="$inputs $work/j/in$k.bmp $work/j/missing$k.bmp"
done
for round in 1 2 3; do
    rm -f "$work/j/out"/*
    # shellcheck disable=SC2086
    expect 1 "convert -j 4 with stderr closed, round $round" -- sh -c '"$0" "$@" 2>&-' "$tool" convert -j 4 --out-dir "$work/j/out" $inputs
    for k in 1 2 3 4 5 6 7 8 9 10 11 12; do
        cmp -s "$work/j/out/in$k.bmp" "$sig" || fail "with stderr closed, in$k.bmp was written wrong"
    done
done

[ "$failures" -eq 0 ]
