#!/usr/bin/python3
"""Interoperability of the BMP library with independent implementations.

Four checks, each a subcommand:

  writer   files written by the library are decoded by Pillow, ImageMagick
           and OpenCV into exactly the pixels the library meant to store,
           and Pillow's encoder, given those pixels, writes the same bytes;
           32-bit files written with keep_alpha are decoded by Pillow,
           ImageMagick and our full decoder with the image's alpha: 255
           for a picture drawn after set_size, every value of an RGBA
           import;
  readers  files written by Pillow and ImageMagick are read by the library
           into the pixels that their own decoder makes of them;
  corpus   every file of the BMP corpus (g/ and q/) that the library reads
           has the pixels that Pillow decodes from it, and every file
           without alpha is exported (export_pixels, rgba8) with alpha 255
           after a read by the full decoder;
  vec2bmp  the picture that VEC2BMP writes is opened by all three decoders
           and shows the black squares of its points.

Where the library's reader follows a rule of its own, the other side's
decode is first put through that rule (see expected_by_our_rules), and the
files that the model of the reader's rules (tests/reference_read, through
interop_tool's rule command) refuses are checked to be refused. A missing tool
skips its part with a one-line message; with TAMRIK_INTEROP_REQUIRE_ALL=1
(the CI) a missing tool is a failure, and with TAMRIK_REQUIRE_CORPUS=1 a
missing corpus. Exit status: 0 passed, 1 failed, 77 nothing compared (every
tool missing).

The reader's rules applied: 16-bit channels are read as their value reduced
to five bits (the mask shifted down to 31 or less) times 8, so 5-6-5 green
loses its lowest bit; the fourth byte of a 32-bit pixel is its alpha; at 16
and 24 bits alpha is 0; at 1, 4 and 8 bits a pixel is its whole colour-table
entry; compressed files (biCompression other than 0, and 3 at 16 bits only)
and top-down files are refused; an info header shorter than 40 bytes is read
as 40 bytes.
"""

import argparse
import concurrent.futures
import functools
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77
DEPTHS = (1, 4, 8, 16, 24, 32)
REQUIRE_ALL = os.environ.get("TAMRIK_INTEROP_REQUIRE_ALL") == "1"
REQUIRE_CORPUS = os.environ.get("TAMRIK_REQUIRE_CORPUS") == "1"


class Decoded:
    """An image as a decoder delivered it: RGBA bytes, top row first."""

    def __init__(self, width, height, rgba, has_alpha):
        self.width, self.height, self.rgba, self.has_alpha = width, height, rgba, has_alpha


class Report:
    def __init__(self):
        self.failures = []
        self.missing = []
        self.compared = 0

    def fail(self, message):
        self.failures.append(message)
        if len(self.failures) <= 20:
            print("FAIL: " + message)
        elif len(self.failures) == 21:
            print("FAIL: ... (the count of all differences follows at the end)")

    def skip_tool(self, tool, why):
        self.missing.append(tool)
        print(f"skipped: {tool}: {why}")

    @staticmethod
    def skip_data(what, why):
        print(f"skipped: {what}: {why}")


# ---------------------------------------------------------------- PAM dumps

def parse_pam(data):
    end = data.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    words = data[:end].decode("ascii").split()
    if words[0] != "P7":
        raise ValueError("not a PAM file")
    fields = dict(zip(words[1::2], words[2::2]))
    width, height = int(fields["WIDTH"]), int(fields["HEIGHT"])
    depth, maxval = int(fields["DEPTH"]), int(fields["MAXVAL"])
    if maxval != 255:
        raise ValueError(f"MAXVAL {maxval}")
    samples = data[end:end + width * height * depth]
    if len(samples) != width * height * depth:
        raise ValueError("short PAM file")
    count = width * height
    rgba = bytearray(4 * count)
    if depth in (1, 2):  # grey, grey and alpha
        for plane in range(3):
            rgba[plane::4] = samples[0::depth]
    elif depth in (3, 4):
        for plane in range(3):
            rgba[plane::4] = samples[plane::depth]
    else:
        raise ValueError(f"DEPTH {depth}")
    has_alpha = depth in (2, 4)
    rgba[3::4] = samples[depth - 1::depth] if has_alpha else b"\xff" * count
    return Decoded(width, height, bytes(rgba), has_alpha)


def read_pam(path):
    with open(path, "rb") as f:
        return parse_pam(f.read())


# ----------------------------------------------------------------- decoders

def pillow_available():
    try:
        import PIL.Image  # noqa: F401
        return True, ""
    except ImportError as e:
        return False, f"Pillow not importable ({e}); Debian: python3-pil"


def decode_pillow(paths):
    from PIL import Image
    results = {}
    for path in paths:
        try:
            with Image.open(path) as image:
                image.load()
                has_alpha = "A" in image.mode
                rgba = image.convert("RGBA").tobytes()
                results[path] = Decoded(image.width, image.height, rgba, has_alpha)
        except Exception as e:  # Pillow's refusals come as several kinds
            results[path] = f"refused: {e}"
    return results


@functools.lru_cache(maxsize=None)
def magick_available():
    """Another program may go by the name convert (GraphicsMagick's, or
    Windows' file-system converter): only one whose -version names
    ImageMagick counts."""
    if shutil.which("convert") is None:
        return False, "ImageMagick's convert not found; Debian: imagemagick"
    try:
        run = subprocess.run(["convert", "-version"], capture_output=True, timeout=60)
        version = run.stdout.decode(errors="replace")
    except (OSError, subprocess.SubprocessError) as e:
        return False, f"convert -version does not run ({e}); Debian: imagemagick"
    if run.returncode != 0 or "ImageMagick" not in version:
        first = version.splitlines()[0] if version.strip() else f"exit status {run.returncode}"
        return False, f"the convert on PATH is not ImageMagick's ({first.strip()}); Debian: imagemagick"
    return True, ""


def decode_magick_one(path):
    run = subprocess.run(["convert", path, "-depth", "8", "pam:-"], capture_output=True)
    if run.returncode != 0:
        return f"refused: {run.stderr.decode(errors='replace').strip()}"
    try:
        return parse_pam(run.stdout)
    except (ValueError, KeyError) as e:
        return f"refused: unreadable output ({e})"


def decode_magick(paths):
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        return dict(zip(paths, pool.map(decode_magick_one, paths)))


def opencv_available(checker):
    if not checker:
        return False, "OpenCV's image codecs were not found when the project was configured; Debian: libopencv-dev"
    return True, ""


def stb_available(codec):
    if not codec:
        return False, "stb was not found when the project was configured; Debian: libstb-dev"
    return True, ""


def decode_with_program(paths, checker, work, prefix="opencv"):
    """Decodes through a codec program (opencv_decode, stb_codec)."""
    if not paths:
        return {}
    outputs = [os.path.join(work, f"{prefix}-{k}.pam") for k in range(len(paths))]
    args = [a for pair in zip(paths, outputs) for a in pair]
    run = subprocess.run([checker] + args, capture_output=True, text=True)
    lines = run.stdout.splitlines()
    if run.returncode != 0 or len(lines) != len(paths):
        raise RuntimeError(f"{os.path.basename(checker)} failed: {run.stdout}{run.stderr}")
    results = {}
    for path, output, line in zip(paths, outputs, lines):
        results[path] = read_pam(output) if line.startswith("decoded") else line
    return results


def available_decoders(args, report, names):
    """(name, decode function) for each wanted decoder that is installed."""
    table = {
        "Pillow": (pillow_available, decode_pillow),
        "ImageMagick": (magick_available, decode_magick),
        "OpenCV": (lambda: opencv_available(args.opencv_decode),
                   lambda paths: decode_with_program(paths, args.opencv_decode, args.work)),
    }
    found = []
    for name in names:
        check, decode = table[name]
        ok, why = check()
        if ok:
            found.append((name, decode))
        else:
            report.skip_tool(name, why)
    return found


# ------------------------------------------------------------- our library

def run_tool(tool, commands):
    """Runs interop_tool on a list of commands; one result line each."""
    text = "".join("\t".join(str(w) for w in command) + "\n" for command in commands)
    run = subprocess.run([tool, "-"], input=text, capture_output=True, text=True)
    lines = run.stdout.splitlines()
    if run.returncode != 0 or len(lines) != len(commands):
        raise RuntimeError(f"interop_tool failed ({run.returncode}): {run.stdout[-2000:]}{run.stderr[-2000:]}")
    return lines


def read_with_library(tool, paths, work):
    outputs = [os.path.join(work, f"ours-{k}.pam") for k in range(len(paths))]
    lines = run_tool(tool, [("read", p, o) for p, o in zip(paths, outputs)])
    return {p: (read_pam(o) if line.startswith("read ") else line)
            for p, o, line in zip(paths, outputs, lines)}


# ------------------------------------------------------- the reader's rules

class Header:
    """The header fields that decide how the library's reader treats a file."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read(70)
        (self.off_bits,) = struct.unpack_from("<i", data, 10)
        (self.info_size, self.width, self.height, _planes, self.bit_count,
         self.compression) = struct.unpack_from("<IiiHHI", data, 14)
        # At 16 bits the reader takes the low half of the three 4-byte mask
        # fields at bytes 54 to 65, for bit fields; five bits a channel else.
        if self.compression == 3 and len(data) >= 66:
            self.masks = struct.unpack_from("<HxxHxxHxx", data, 54)
        else:
            self.masks = (0x7C00, 0x03E0, 0x001F)

    def describe(self):
        return (f"{self.bit_count} bits, {self.info_size}-byte info header, "
                f"biCompression {self.compression}")


def refusal_rules(tool, paths):
    """For each file, the reason by which the model of the reader's rules
    (tests/reference_read) refuses it, or None."""
    lines = run_tool(tool, [("rule", p) for p in paths])
    return {p: (line[len("refused: "):] if line.startswith("refused: ") else None) for p, line in zip(paths, lines)}


def five_bit_channel(mask):
    """Table from a decoder's 8-bit channel to the reader's value: the
    channel's bits under its mask, shifted right until the mask is five bits
    or fewer, times 8. None when the decoder's 8 bits cannot hold the raw
    value (a mask wider than 8 bits)."""
    bits = bin(mask).count("1")
    if bits > 8:
        return None
    low = (mask & -mask).bit_length() - 1 if mask else 0
    shift = 0
    while (mask >> shift) > 31:
        shift += 1
    table = bytearray(256)
    for c in range(256):
        raw = c >> (8 - bits) if bits else 0
        table[c] = (((raw << low) & mask) >> shift) * 8
    return bytes(table)


def expected_by_our_rules(h, theirs, source_alpha=None):
    """What the reader must deliver for a file that another decoder made
    `theirs` of: (rgba, whether alpha is compared), or (None, the reason
    the decode cannot be compared)."""
    rgba = bytearray(theirs.rgba)
    if h.bit_count == 16:
        # 16-bit channels are read as their value reduced to five bits (by
        # shifting the mask down) times 8: 5-6-5 green loses its lowest bit.
        for plane, mask in enumerate(h.masks):
            table = five_bit_channel(mask)
            if table is None:
                return None, f"mask {mask:#06x} is wider than a decoder's 8-bit channel"
            rgba[plane::4] = rgba[plane::4].translate(table)
    if h.bit_count in (16, 24):
        # No alpha is stored at 16 and 24 bits: the reader leaves it 0.
        rgba[3::4] = bytes(theirs.width * theirs.height)
        return bytes(rgba), True
    if h.bit_count == 32:
        # The fourth byte is the alpha. A decoder that drops it is compared
        # with the alpha that the writer was given, when that is known.
        if not theirs.has_alpha and source_alpha is not None:
            rgba[3::4] = source_alpha
        return bytes(rgba), theirs.has_alpha or source_alpha is not None
    # 1, 4 and 8 bits: the alpha is the colour-table entry's fourth byte,
    # which the decoders do not deliver.
    return bytes(rgba), False


def first_difference(width, expected, actual, planes, masks=(255, 255, 255, 255)):
    """None when the planes agree (each under its mask), else a description
    of the first pixel that differs."""
    tables = [bytes(c & m for c in range(256)) for m in masks]
    for plane in planes:
        a = expected[plane::4].translate(tables[plane])
        b = actual[plane::4].translate(tables[plane])
        if a != b:
            k = next(n for n in range(len(a)) if a[n] != b[n])
            return (f"pixel ({k % width}, {k // width}): expected RGBA {expected[4 * k:4 * k + 4].hex()}, "
                    f"got {actual[4 * k:4 * k + 4].hex()}")
    return None


# ----------------------------------------------------- writer -> decoders

# What each decoder makes of the fourth byte of our 32-bit pixels (biSize 40,
# biCompression 0): "kept" as alpha, exactly, or "ignored" (no alpha, or
# opaque). A decoder that behaves otherwise fails the check, so a writer
# that lost the fourth byte cannot pass for a decoder that ignores it.
FOURTH_BYTE = {
    "Pillow": {"varied alpha": "ignored", "every alpha 0": "ignored"},
    "ImageMagick": {"varied alpha": "kept", "every alpha 0": "ignored"},
    "OpenCV": {"varied alpha": "ignored", "every alpha 0": "ignored"},
}

def writer_cases():
    sizes = [(1, 1)] + [(w, 1 + w % 3) for w in range(1, 10)] + [(240, 255), (301, 263)]
    seed = 0
    for depth in DEPTHS:
        kinds = ("random", "flat", "table") if depth <= 8 else ("random", "flat")
        for width, height in sizes:
            for kind in kinds:
                seed += 1
                yield depth, width, height, f"{kind}:{seed}"


# Byte for byte: Pillow's encoder, given the pixels of one of our files,
# writes that file again. The bytes in which it departs by design: it
# writes biClrUsed and biClrImportant (bytes 46 to 53) as the length of its
# table where ours are 0 (the full table), and a fourth byte of 0xFF in the
# white entry of its 1-bit table (byte 61) where ours holds the entry's
# alpha, 0. At 4 and 16 bits Pillow writes no file of that depth.
PILLOW_OWN_BYTES = {1: set(range(46, 54)) | {61}, 8: set(range(46, 54)), 24: set(), 32: set()}


def check_pillow_encodes_the_same(cases, report):
    import io
    from PIL import Image
    compared = 0
    for name, depth, _content, bmp, pam in cases:
        if depth not in PILLOW_OWN_BYTES:
            continue
        if depth in (24, 32):
            pixels = read_pam(pam)
            image = Image.frombytes("RGBA", (pixels.width, pixels.height), pixels.rgba)
            image = image.convert("RGB") if depth == 24 else image
        else:
            with Image.open(bmp) as opened:  # its indices and colour table
                opened.load()
                image = opened.copy()
            if image.mode != {1: "1", 8: "P"}[depth]:
                continue  # Pillow writes a 1-bit file only for a black and white table
        out = io.BytesIO()
        image.save(out, "BMP")
        theirs = out.getvalue()
        with open(bmp, "rb") as f:
            ours = f.read()
        compared += 1
        if len(theirs) != len(ours):
            report.fail(f"Pillow re-encodes {name}.bmp in {len(theirs)} bytes, ours has {len(ours)}")
            continue
        differing = [] if ours == theirs else [
            k for k in range(len(ours)) if ours[k] != theirs[k] and k not in PILLOW_OWN_BYTES[depth]]
        if differing:
            k = differing[0]
            report.fail(f"Pillow re-encodes {name}.bmp with byte {k} {theirs[k]:#04x}, ours {ours[k]:#04x}")
    report.compared += compared
    print(f"our writer = Pillow's encoder: {compared} files of 1, 8, 24 and 32 bits compared byte for byte")


def check_writer(args, report):
    decoders = available_decoders(args, report, ("Pillow", "ImageMagick", "OpenCV"))
    if not decoders:
        return
    cases = []
    commands = []
    for depth, width, height, content in writer_cases():
        name = f"{depth}bit-{width}x{height}-{content.replace(':', '')}"
        bmp = os.path.join(args.work, name + ".bmp")
        pam = os.path.join(args.work, name + ".pam")
        cases.append((name, depth, content, bmp, pam))
        commands.append(("write", depth, width, height, content, bmp, pam))
    for line, case in zip(run_tool(args.tool, commands), cases):
        if line != "wrote":
            report.fail(f"{case[0]}: {line}")
            return
    # The 5-6-5 word is compared through the top 5, 6 and 5 bits of the
    # decoder's red, green and blue, whatever it fills the low bits with.
    masks16 = (0xF8, 0xFC, 0xF8, 0xFF)
    for tool, decode in decoders:
        decoded = decode([c[3] for c in cases])
        compared = 0
        fourth_byte = {}
        for (name, depth, content, _, _), theirs, ours in same_size_decodes(tool, report, decoded, cases):
            compared += 1
            diff = first_difference(ours.width, ours.rgba, theirs.rgba, (0, 1, 2),
                                    masks16 if depth == 16 else (255,) * 4)
            if diff:
                report.fail(f"{tool}: {name}.bmp: {diff}")
            if depth != 32:
                continue
            # Alpha: either kept exactly, or ignored (no alpha, or opaque).
            alpha = "varied alpha" if content.startswith("random") else "every alpha 0"
            if theirs.has_alpha and theirs.rgba[3::4] == ours.rgba[3::4]:
                fourth_byte.setdefault(alpha, set()).add("kept")
            elif not theirs.has_alpha or theirs.rgba[3::4] == b"\xff" * (ours.width * ours.height):
                fourth_byte.setdefault(alpha, set()).add("ignored")
            else:
                report.fail(f"{tool}: {name}.bmp: alpha neither kept nor ignored: "
                            f"{first_difference(ours.width, ours.rgba, theirs.rgba, (3,))}")
        for alpha, seen in sorted(fourth_byte.items()):
            if seen != {FOURTH_BYTE[tool][alpha]}:
                report.fail(f"{tool}: the fourth byte of 32-bit pixels with {alpha} was "
                            f"{' and '.join(sorted(seen))}; recorded: {FOURTH_BYTE[tool][alpha]}")
        summary = "; ".join(f"{'/'.join(sorted(v))} with {k}" for k, v in sorted(fourth_byte.items()))
        report.compared += compared
        print(f"our writer -> {tool}: {compared} files compared; fourth byte of 32-bit pixels: {summary}")
    if any(tool == "Pillow" for tool, _ in decoders):
        check_pillow_encodes_the_same(cases, report)
    check_alpha_writer(args, report, decoders)


def same_size_decodes(tool, report, decoded, cases):
    """(case, theirs, ours) for each case, name first and its .bmp and .pam
    last, whose file the tool decoded at our size; the others are failures."""
    for case in cases:
        name, bmp, pam = case[0], case[-2], case[-1]
        theirs = decoded[bmp]
        if isinstance(theirs, str):
            report.fail(f"{tool} cannot open our {name}.bmp: {theirs}")
            continue
        ours = read_pam(pam)
        if (theirs.width, theirs.height) != (ours.width, ours.height):
            report.fail(f"{tool}: {name}.bmp decodes as {theirs.width} x {theirs.height}")
            continue
        yield case, theirs, ours


# 32-bit files written with keep_alpha: the 124-byte header with an alpha
# mask. A picture drawn after set_size carries no alpha and is written
# opaque; RGBA pixels brought in by import_pixels keep every alpha value.
# These decoders must take the fourth byte as alpha, exactly, and so must
# our full decoder; the others must show the colours, and what they make
# of alpha is printed.
ALPHA_KEPT_BY = ("Pillow", "ImageMagick")


def check_alpha_writer(args, report, decoders):
    cases = []
    commands = []
    for k, (width, height) in enumerate([(1, 1), (2, 1), (3, 2), (5, 3), (9, 4), (240, 255), (301, 263)]):
        for command, kind in (("write-alpha", "random"), ("write-alpha", "flat"), ("import-alpha", "random")):
            content = f"{kind}:{500 + k}"
            name = f"{command}-{width}x{height}-{content.replace(':', '')}"
            bmp = os.path.join(args.work, name + ".bmp")
            pam = os.path.join(args.work, name + ".pam")
            cases.append((name, bmp, pam))
            commands.append((command, 32, width, height, content, bmp, pam))
    for line, case in zip(run_tool(args.tool, commands), cases):
        if line != "wrote":
            report.fail(f"{case[0]}: {line}")
            return
    opaque = sum(1 for name, _, pam in cases if set(read_pam(pam).rgba[3::4]) == {255})
    if opaque != sum(1 for name, _, _ in cases if name.startswith("write-alpha")):
        report.fail(f"of the alpha writer's files {opaque} are opaque: drawn pictures must be, imports not")
    outputs = [os.path.join(args.work, f"alpha-back-{k}.pam") for k in range(len(cases))]
    ours = run_tool(args.tool, [("readall", bmp, out) for (_, bmp, _), out in zip(cases, outputs)])
    for (name, _, pam), out, line in zip(cases, outputs, ours):
        if not line.startswith("read 32 ") or not line.endswith(" alpha"):
            report.fail(f"our full decoder reads {name}.bmp as: {line}")
        elif read_pam(out).rgba != read_pam(pam).rgba:
            report.fail(f"our full decoder: {name}.bmp: {first_difference(read_pam(pam).width, read_pam(pam).rgba, read_pam(out).rgba, (0, 1, 2, 3))}")
    report.compared += len(cases)
    print(f"our alpha writer -> our full decoder: {len(cases)} files compared, alpha included")
    for tool, decode in decoders:
        decoded = decode([c[1] for c in cases])
        compared = 0
        alpha_seen = set()
        for (name, _, _), theirs, ours in same_size_decodes(tool, report, decoded, cases):
            compared += 1
            diff = first_difference(ours.width, ours.rgba, theirs.rgba, (0, 1, 2))
            if diff:
                report.fail(f"{tool}: {name}.bmp: {diff}")
            kept = theirs.has_alpha and theirs.rgba[3::4] == ours.rgba[3::4]
            alpha_seen.add("kept" if kept else "not kept")
            if tool in ALPHA_KEPT_BY and not kept:
                report.fail(f"{tool}: {name}.bmp: alpha not kept"
                            + ("" if not theirs.has_alpha else
                               f": {first_difference(ours.width, ours.rgba, theirs.rgba, (3,))}"))
        report.compared += compared
        print(f"our alpha writer -> {tool}: {compared} files compared; alpha {' and '.join(sorted(alpha_seen))}")


# ----------------------------------------------------- encoders -> reader

PILLOW_SIZES = [(1, 1), (3, 2), (5, 5), (7, 3), (9, 4), (31, 7), (127, 9), (301, 23)]
MAGICK_SIZES = [(1, 1), (3, 2), (5, 3), (7, 5), (9, 4), (127, 9), (301, 23)]


def pillow_writes(work, rng):
    """Files written by Pillow at every depth it writes, with the alpha of
    the image it was given (32 bits) or None."""
    from PIL import Image
    files = []
    for width, height in PILLOW_SIZES:
        n = width * height
        row_bytes = (width + 7) // 8

        def palette(entries):
            image = Image.frombytes("P", (width, height), bytes(rng.randrange(entries) for _ in range(n)))
            image.putpalette([rng.randrange(256) for _ in range(3 * entries)])
            return image

        sources = [
            ("1-bit", Image.frombytes("1", (width, height), rng.randbytes(row_bytes * height))),
            ("8-bit grey", Image.frombytes("L", (width, height), rng.randbytes(n))),
            ("8-bit palette", palette(256)),
            ("8-bit palette of 5 entries", palette(5)),
            ("24-bit", Image.frombytes("RGB", (width, height), rng.randbytes(3 * n))),
            ("32-bit", Image.frombytes("RGBA", (width, height), rng.randbytes(4 * n))),
        ]
        for label, image in sources:
            path = os.path.join(work, f"pillow-{label.replace(' ', '-')}-{width}x{height}.bmp")
            image.save(path, "BMP")
            alpha = image.tobytes()[3::4] if image.mode == "RGBA" else None
            files.append((f"Pillow {label} {width}x{height}", path, alpha))
    return files


# (label, options, output format). Sources are random RGBA.
MAGICK_CASES = [
    ("BMP3 24-bit", ["-alpha", "off", "-type", "TrueColor", "-depth", "8"], "BMP3"),
    ("BMP3 32-bit", ["-define", "bmp3:alpha=true"], "BMP3"),
    ("BMP3 8-bit palette", ["-alpha", "off", "-colors", "200", "-type", "Palette", "-compress", "None"], "BMP3"),
    ("BMP3 8-bit palette -depth 4", ["-alpha", "off", "-depth", "4", "-type", "Palette", "-compress", "None"], "BMP3"),
    ("BMP3 8-bit grey palette",
     ["-alpha", "off", "-colorspace", "Gray", "-type", "Palette", "-compress", "None"], "BMP3"),
    ("BMP3 8-bit palette, default compression", ["-alpha", "off", "-colors", "200", "-type", "Palette"], "BMP3"),
    ("BMP3 4-bit palette", ["-alpha", "off", "-colors", "12", "-type", "Palette"], "BMP3"),
    ("BMP3 1-bit", ["-alpha", "off", "-type", "Bilevel"], "BMP3"),
    ("BMP3 16-bit RGB565", ["-alpha", "off", "-define", "bmp:subtype=RGB565"], "BMP3"),
    ("BMP 24-bit", ["-alpha", "off", "-type", "TrueColor"], "BMP"),
    ("BMP 24-bit grey", ["-alpha", "off", "-type", "Grayscale"], "BMP"),
    ("BMP 32-bit", ["-type", "TrueColorAlpha"], "BMP"),
    ("BMP 16-bit RGB565", ["-alpha", "off", "-define", "bmp:subtype=RGB565"], "BMP"),
    ("BMP 16-bit RGB555", ["-alpha", "off", "-define", "bmp:subtype=RGB555"], "BMP"),
    ("BMP 16-bit ARGB1555", ["-define", "bmp:subtype=ARGB1555"], "BMP"),
    ("BMP 16-bit ARGB4444", ["-define", "bmp:subtype=ARGB4444"], "BMP"),
    ("BMP 8-bit palette", ["-alpha", "off", "-colors", "200", "-type", "Palette", "-compress", "None"], "BMP"),
    ("BMP 8-bit palette RLE", ["-alpha", "off", "-colors", "200", "-type", "Palette", "-compress", "RLE"], "BMP"),
    ("BMP 4-bit palette", ["-alpha", "off", "-colors", "12", "-type", "Palette"], "BMP"),
    ("BMP 1-bit palette", ["-alpha", "off", "-colors", "2", "-type", "Palette"], "BMP"),
    ("BMP 1-bit", ["-alpha", "off", "-type", "Bilevel"], "BMP"),
]


def magick_writes(work, rng):
    jobs = []
    for width, height in MAGICK_SIZES:
        source = os.path.join(work, f"magick-source-{width}x{height}.rgba")
        with open(source, "wb") as f:
            f.write(rng.randbytes(4 * width * height))
        for label, options, fmt in MAGICK_CASES:
            path = os.path.join(work, f"magick-{label.replace(' ', '-').replace(',', '')}-{width}x{height}.bmp")
            command = ["convert", "-size", f"{width}x{height}", "-depth", "8", f"rgba:{source}",
                       *options, f"{fmt}:{path}"]
            jobs.append((f"ImageMagick {label} {width}x{height}", path, command))
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        runs = list(pool.map(lambda job: subprocess.run(job[2], capture_output=True, text=True), jobs))
    files = []
    for (label, path, command), run in zip(jobs, runs):
        if run.returncode != 0:
            raise RuntimeError(f"{' '.join(command)}: {run.stderr}")
        files.append((label, path, None))
    return files


def missing_masks(h):
    """ImageMagick's BMP3 encoder at 16 bits sets biCompression 3 but stores
    no masks after its 40-byte header: the pixel rows start at byte 54. The
    file contradicts itself (Pillow refuses it, ImageMagick decodes it as
    black), so no decode of it is a reference."""
    return h.compression == 3 and h.info_size == 40 and h.off_bits < 66


def compare_files(files, tool, decode, ours, report, what, library):
    """files: (label, path, source alpha). Their decode against our read.
    Returns the files that the other decoder refused."""
    decoded = decode([path for _, path, _ in files])
    rules = refusal_rules(library, [path for _, path, _ in files])
    compared = 0
    refused_by_rule = {}
    not_compared = {}
    refused_by_them = []
    depths = set()
    headers = set()
    for label, path, source_alpha in files:
        h = Header(path)
        mine, theirs = ours[path], decoded[path]
        rule = rules[path]
        if rule:
            if not isinstance(mine, str):
                report.fail(f"{label} ({h.describe()}): read, but the reader's rules refuse it ({rule})")
            refused_by_rule.setdefault(rule, []).append(label)
            continue
        if isinstance(mine, str):
            report.fail(f"{label} ({h.describe()}): our reader says {mine}")
            continue
        if missing_masks(h):
            not_compared.setdefault("biCompression 3 with no room for masks before bfOffBits (an encoder defect)",
                                    []).append(label)
            continue
        if h.info_size < 40:
            not_compared.setdefault("info headers shorter than 40 bytes are read as 40 bytes, with the colour "
                                    "table or masks from byte 54", []).append(label)
            continue
        if isinstance(theirs, str):
            not_compared.setdefault(f"{tool} {theirs.splitlines()[0]}", []).append(label)
            refused_by_them.append((label, path, source_alpha))
            continue
        if (mine.width, mine.height) != (theirs.width, theirs.height):
            report.fail(f"{label}: we read {mine.width} x {mine.height}, {tool} {theirs.width} x {theirs.height}")
            continue
        expected, with_alpha = expected_by_our_rules(h, theirs, source_alpha)
        if expected is None:
            not_compared.setdefault(with_alpha, []).append(label)
            continue
        compared += 1
        depths.add(h.bit_count)
        headers.add(h.info_size)
        diff = first_difference(mine.width, expected, mine.rgba, (0, 1, 2, 3) if with_alpha else (0, 1, 2))
        if diff:
            report.fail(f"{label} ({h.describe()}): {diff}")
    report.compared += compared
    print(f"{what}: {compared} files compared with {tool}'s decode (depths {', '.join(map(str, sorted(depths)))}; "
          f"info headers of {', '.join(map(str, sorted(headers)))} bytes)")
    for rule, labels in sorted(refused_by_rule.items()):
        print(f"  refused as required, {len(labels)} files: {rule} (e.g. {labels[0]})")
    for why, labels in sorted(not_compared.items()):
        print(f"  not compared, {len(labels)} files: {why}: {', '.join(labels)}")
    return refused_by_them


def check_readers(args, report):
    rng = random.Random(20240)
    writers = []
    ok, why = pillow_available()
    if ok:
        writers.append(("Pillow", pillow_writes(args.work, rng), decode_pillow))
    else:
        report.skip_tool("Pillow", why)
    ok, why = magick_available()
    if ok:
        writers.append(("ImageMagick", magick_writes(args.work, rng), decode_magick))
    else:
        report.skip_tool("ImageMagick", why)
    for tool, files, decode in writers:
        ours = read_with_library(args.tool, [path for _, path, _ in files], args.work)
        compare_files(files, tool, decode, ours, report, f"{tool}'s writer -> our reader", args.tool)


# ------------------------------------------------------------------ corpus

def check_corpus(args, report):
    if not os.path.isdir(args.corpus):
        if REQUIRE_CORPUS:
            report.fail(f"corpus: BMP corpus not found at {args.corpus} (required)")
        else:
            report.skip_data("corpus", f"BMP corpus not found at {args.corpus}")
        return
    decoders = available_decoders(args, report, ("Pillow",))
    if not decoders:
        return
    paths = sorted(os.path.join(args.corpus, d, name)
                   for d in ("g", "q") for name in os.listdir(os.path.join(args.corpus, d))
                   if name.endswith(".bmp"))
    ours = read_with_library(args.tool, paths, args.work)
    accepted = [(os.path.relpath(p, args.corpus), p, None) for p in paths if not isinstance(ours[p], str)]
    print(f"corpus: our reader accepts {len(accepted)} of {len(paths)} files in g/ and q/")
    left = compare_files(accepted, "Pillow", decoders[0][1], ours, report, "corpus", args.tool)
    # A second opinion on the files that Pillow does not decode.
    ok, why = magick_available()
    if left and ok:
        compare_files(left, "ImageMagick", decode_magick, ours, report, "corpus files Pillow refuses", args.tool)
    elif left:
        print(f"skipped: ImageMagick as the second opinion: {why}")
    check_corpus_exports_opaque(args, report, paths, decoders[0][1])


def check_corpus_exports_opaque(args, report, paths, decode):
    """Every corpus file that Pillow decodes without alpha is exported with
    alpha 255 after a read by the full decoder, except for the pixels an RLE
    file leaves unset (alpha 0 by the decoder's rule) and the files whose
    alpha Pillow drops where ImageMagick keeps it (16-bit alpha masks)."""
    outputs = [os.path.join(args.work, f"corpus-all-{k}.pam") for k in range(len(paths))]
    lines = run_tool(args.tool, [("readall", p, o) for p, o in zip(paths, outputs)])
    theirs_all = decode(paths)
    opaque, rle_gaps, magick_alpha = 0, [], []
    for path, output, line in zip(paths, outputs, lines):
        theirs = theirs_all[path]
        if not line.startswith("read ") or isinstance(theirs, str) or theirs.has_alpha:
            continue
        name = os.path.relpath(path, args.corpus)
        if line.endswith(" alpha"):
            if Header(path).compression in (1, 2):
                rle_gaps.append(name)
            elif magick_available()[0] and getattr(decode_magick_one(path), "has_alpha", False):
                magick_alpha.append(name)
            else:
                report.fail(f"{name}: carries alpha after the full decoder; Pillow and ImageMagick find none")
            continue
        opaque += 1
        if set(read_pam(output).rgba[3::4]) != {255}:
            report.fail(f"{name}: exported with alpha other than 255")
    report.compared += opaque
    print(f"corpus: {opaque} files without alpha exported with alpha 255 everywhere; "
          f"RLE files with unset pixels, alpha 0 there: {', '.join(rle_gaps) or 'none'}; "
          f"alpha that only ImageMagick keeps: {', '.join(magick_alpha) or 'none'}")


# ------------------------------------------------------ the full decoder

def codec_writes(work, checker, name):
    """Random pixels of 1, 3 and 4 channels saved by a codec program's
    --write (opencv_decode, stb_codec)."""
    files = []
    for width, height in MAGICK_SIZES:
        for channels in (1, 3, 4):
            path = os.path.join(work, f"{name}-{channels}ch-{width}x{height}.bmp")
            run = subprocess.run([checker, "--write", str(channels), str(width), str(height),
                                  str(width * 31 + height), path], capture_output=True, text=True)
            if run.returncode != 0:
                raise RuntimeError(f"{os.path.basename(checker)} --write: {run.stdout}{run.stderr}")
            files.append((f"{name} {channels} channels {width}x{height}", path, None))
    return files


def channel_tolerances(path, h):
    """Per red, green, blue, alpha: how far v x 255 / max and ImageMagick's
    v << (8 - bits) may lie apart for a channel of fewer than 8 bits."""
    if h.bit_count != 16:
        return (0, 0, 0, 0)
    masks = (0x7C00, 0x03E0, 0x001F, 0)
    with open(path, "rb") as f:
        data = f.read(70)
    if h.compression == 3 and h.info_size >= 56 and len(data) >= 70:
        masks = struct.unpack_from("<IIII", data, 54)
    elif h.compression == 3 and len(data) >= 66:
        masks = struct.unpack_from("<III", data, 54) + (0,)
    return tuple((1 << (8 - bin(m).count("1"))) - 1 if 0 < bin(m).count("1") < 8 else 0 for m in masks)


def read_beside(report, label, line, output, theirs, tool):
    """Our read of a file (interop_tool's line and PAM output) beside another
    decoder's: the image, or None once the reason they differ is reported."""
    if not line.startswith("read "):
        report.fail(f"{label}: the decoder says {line}")
        return None
    mine = read_pam(output)
    if (mine.width, mine.height) != (theirs.width, theirs.height):
        report.fail(f"{label}: {mine.width} x {mine.height} here, {theirs.width} x {theirs.height} in {tool}")
        return None
    return mine


def check_full_decoder(args, report):
    """Files that Pillow, ImageMagick, OpenCV and stb write, in every variant
    they write (RLE, V4/V5 headers, alpha, 16-bit masks), read with the
    default options: every one is read, equal to the writer's own decode. Channels narrower than 8 bits
    are scaled by v x 255 / max here and by bit replication in ImageMagick,
    so at 16 bits a channel may differ by less than one step of the channel.
    32-bit files without an alpha mask are opaque here, whatever their
    fourth byte, and every file the writer decodes without alpha is
    exported (export_pixels, rgba8) with alpha 255."""
    rng = random.Random(1212)
    writers = []
    for name, available, writes, decode in (
            ("Pillow", pillow_available, lambda: pillow_writes(args.work, rng), decode_pillow),
            ("ImageMagick", magick_available, lambda: magick_writes(args.work, rng), decode_magick),
            ("OpenCV", lambda: opencv_available(args.opencv_decode),
             lambda: codec_writes(args.work, args.opencv_decode, "OpenCV"),
             lambda paths: decode_with_program(paths, args.opencv_decode, args.work)),
            ("stb", lambda: stb_available(args.stb_codec), lambda: codec_writes(args.work, args.stb_codec, "stb"),
             lambda paths: decode_with_program(paths, args.stb_codec, args.work, "stb"))):
        ok, why = available()
        if ok:
            writers.append((name, writes(), decode))
        else:
            report.skip_tool(name, why)
    for tool, files, decode in writers:
        paths = [path for _, path, _ in files]
        outputs = [os.path.join(args.work, f"all-{k}.pam") for k in range(len(paths))]
        lines = run_tool(args.tool, [("readall", p, o) for p, o in zip(paths, outputs)])
        theirs_all = decode(paths)
        compared, skipped, kinds, opaque_files = 0, {}, set(), 0
        for (label, path, _), output, line in zip(files, outputs, lines):
            h = Header(path)
            theirs = theirs_all[path]
            if missing_masks(h):
                skipped.setdefault("biCompression 3 with no room for masks (an encoder defect)", []).append(label)
                continue
            if isinstance(theirs, str):
                skipped.setdefault(f"{tool} refuses its own file", []).append(label)
                continue
            mine = read_beside(report, f"{label} ({h.describe()})", line, output, theirs, tool)
            if mine is None:
                continue
            # What other libraries get from export_pixels: an image whose
            # file has no alpha is opaque (pixels an RLE file leaves unset
            # aside, which carry alpha 0 by the decoder's rule).
            if not theirs.has_alpha and line.endswith(" opaque") and set(mine.rgba[3::4]) != {255}:
                report.fail(f"{label} ({h.describe()}): exported with alpha other than 255")
            if not theirs.has_alpha and line.endswith(" alpha") and h.compression not in (1, 2):
                report.fail(f"{label} ({h.describe()}): carries alpha, {tool} finds none")
            opaque_files += not theirs.has_alpha
            planes = (0, 1, 2, 3) if theirs.has_alpha and not (h.bit_count == 32 and h.compression == 0) else (0, 1, 2)
            tolerance = channel_tolerances(path, h)
            for k in range(0, len(mine.rgba), 4):
                if any(abs(mine.rgba[k + p] - theirs.rgba[k + p]) > tolerance[p] for p in planes):
                    n = k // 4
                    report.fail(f"{label} ({h.describe()}): pixel ({n % mine.width}, {n // mine.width}) is "
                                f"{tuple(mine.rgba[k:k + 4])} here, {tuple(theirs.rgba[k:k + 4])} in {tool}")
                    break
            compared += 1
            kinds.add(h.describe())
        report.compared += compared
        print(f"{tool}'s writer -> default read: {compared} files equal to {tool}'s decode "
              f"({'; '.join(sorted(kinds))}); {opaque_files} opaque files exported with alpha 255")
        for why, labels in sorted(skipped.items()):
            print(f"  not compared, {len(labels)} files: {why}: {', '.join(labels[:4])}")
    check_rle_against_opencv(args, report)


# RLE8 streams with every escape: (label, width, height, RLE4, data). Each
# ends early in its own way, so that pixels are left unset: by an end of
# bitmap before the last row, by deltas over rows and columns, by end-of-line
# codes before a row's end. (OpenCV 4.6 refuses RLE4 files that end early,
# reading past their end-of-bitmap code, so it is no reference for them.)
RLE_STREAMS = [
    ("RLE8 runs, absolute runs and an early end of bitmap", 16, 12, False,
     bytes([4, 1, 0, 5, 2, 3, 1, 2, 3, 0, 3, 2, 0, 0, 16, 3, 0, 0, 2, 1, 0, 1])),
    ("RLE8 deltas over rows and columns", 40, 30, False,
     bytes([3, 1, 0, 2, 10, 4, 5, 2, 0, 2, 0, 9, 2, 3, 0, 0, 6, 1, 0, 2, 20, 13, 1, 2, 0, 1])),
    ("RLE8 end-of-line codes before each row's end", 9, 5, False,
     bytes([2, 1, 0, 0, 3, 2, 0, 0, 0, 0, 9, 3, 0, 0, 1, 1, 0, 1])),
    ("RLE8 a delta past the last row", 12, 6, False, bytes([12, 2, 0, 0, 3, 1, 0, 2, 4, 9])),
]


def rle_writes(work):
    """The streams of RLE_STREAMS as 8- or 4-bit files with a table of four
    colours."""
    files = []
    table = bytes([0x10, 0x20, 0x30, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0x40, 0x80, 0xC0, 0])
    for label, width, height, rle4, data in RLE_STREAMS:
        off_bits = 14 + 40 + len(table)
        header = struct.pack("<2sIHHI", b"BM", off_bits + len(data), 0, 0, off_bits)
        info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4 if rle4 else 8, 2 if rle4 else 1, len(data),
                           2835, 2835, 4, 0)
        path = os.path.join(work, f"rle-{len(files)}.bmp")
        with open(path, "wb") as f:
            f.write(header + info + table + data)
        files.append((label, path))
    return files


def check_rle_against_opencv(args, report):
    """Hand-built RLE files whose data leaves pixels unset, read with the
    default options: each pixel's colour as OpenCV decodes it (OpenCV gives
    unset pixels the colour of entry 0, as the decoder does; their alpha 0
    here has no counterpart in OpenCV's three channels)."""
    ok, why = opencv_available(args.opencv_decode)
    if not ok:
        report.skip_tool("OpenCV", why)
        return
    files = rle_writes(args.work)
    paths = [path for _, path in files]
    outputs = [os.path.join(args.work, f"rle-ours-{k}.pam") for k in range(len(paths))]
    lines = run_tool(args.tool, [("readall", p, o) for p, o in zip(paths, outputs)])
    theirs_all = decode_with_program(paths, args.opencv_decode, args.work)
    compared = 0
    for (label, path), output, line in zip(files, outputs, lines):
        theirs = theirs_all[path]
        if isinstance(theirs, str):
            report.fail(f"{label}: OpenCV says {theirs}")
            continue
        mine = read_beside(report, label, line, output, theirs, "OpenCV")
        if mine is None:
            continue
        diff = first_difference(mine.width, theirs.rgba, mine.rgba, (0, 1, 2))
        if diff:
            report.fail(f"{label}: {diff}")
            continue
        compared += 1
    report.compared += compared
    print(f"hand-built RLE -> default read: {compared} of {len(files)} files equal to OpenCV's decode")


# ----------------------------------------------------------------- VEC2BMP

def expected_canvas(point_file, width=240, height=255):
    """The picture of a point file: after 4 header bytes, every whole
    (x, y) byte pair blackens columns 2x-2 to 2x+1 and rows 2y-2 to 2y+1,
    each clamped onto the white canvas."""
    with open(point_file, "rb") as f:
        data = f.read()[4:]
    rgb = bytearray(b"\xff" * (4 * width * height))
    for n in range(0, len(data) - 1, 2):
        x, y = data[n], data[n + 1]
        for i in range(2 * x - 2, 2 * x + 2):
            for j in range(2 * y - 2, 2 * y + 2):
                k = 4 * (min(max(j, 0), height - 1) * width + min(max(i, 0), width - 1))
                rgb[k:k + 3] = b"\x00\x00\x00"
    return bytes(rgb), len(data) // 2


def check_vec2bmp(args, report):
    decoders = available_decoders(args, report, ("Pillow", "ImageMagick", "OpenCV"))
    if not decoders:
        return
    rng = random.Random(7)
    # Corners, edges and points beyond the canvas, then random ones.
    records = [(0, 0), (255, 255), (119, 127), (120, 0), (0, 127), (3, 200)]
    records += [(rng.randrange(256), rng.randrange(256)) for _ in range(40)]
    generated = os.path.join(args.work, "points.pts")
    with open(generated, "wb") as f:
        f.write(b"\x00\x00\x00\x00" + bytes(b for xy in records for b in xy))
    pictures = []
    for k, point_file in enumerate([generated] + args.points):
        bmp = os.path.join(args.work, f"vec2bmp-{k}.bmp")
        run = subprocess.run([args.vec2bmp, point_file, bmp], capture_output=True, text=True)
        if run.returncode != 0:
            report.fail(f"vec2bmp {point_file}: {run.stderr.strip()}")
            return
        pictures.append((os.path.basename(point_file), bmp) + expected_canvas(point_file))
    for tool, decode in decoders:
        decoded = decode([bmp for _, bmp, _, _ in pictures])
        for name, bmp, expected, points in pictures:
            theirs = decoded[bmp]
            if isinstance(theirs, str):
                report.fail(f"{tool} cannot open VEC2BMP's picture of {name}: {theirs}")
                continue
            if (theirs.width, theirs.height) != (240, 255):
                report.fail(f"{tool}: VEC2BMP's picture of {name} decodes as {theirs.width} x {theirs.height}")
                continue
            diff = first_difference(240, expected, theirs.rgba, (0, 1, 2))
            if diff:
                report.fail(f"{tool}: VEC2BMP's picture of {name}: {diff}")
            report.compared += 1
        print(f"VEC2BMP -> {tool}: {len(pictures)} files compared "
              f"({', '.join(f'{name}: {points} points' for name, _, _, points in pictures)})")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=("writer", "readers", "corpus", "vec2bmp", "decoder"))
    parser.add_argument("--tool", required=True, help="the interop_tool program")
    parser.add_argument("--opencv-decode", default="", help="the opencv_decode program, if built")
    parser.add_argument("--stb-codec", default="", help="the stb_codec program, if built")
    parser.add_argument("--corpus", default="", help="the BMP corpus folder")
    parser.add_argument("--vec2bmp", default="", help="the vec2bmp host program")
    parser.add_argument("--points", action="append", default=[], help="a point file for VEC2BMP (repeatable)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    report = Report()
    work = tempfile.mkdtemp(prefix=f"interop-{args.check}-")
    args.work = work
    try:
        {"writer": check_writer, "readers": check_readers,
         "corpus": check_corpus, "vec2bmp": check_vec2bmp, "decoder": check_full_decoder}[args.check](args, report)
    finally:
        if args.keep:
            print(f"files kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
            if report.failures:
                print("run with --keep to keep the files")
    if report.failures:
        print(f"{len(report.failures)} differences")
        return 1
    if report.missing and REQUIRE_ALL:
        print(f"missing in CI: {', '.join(report.missing)}")
        return 1
    if report.compared == 0:
        print("nothing compared (see the lines above)")
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())
