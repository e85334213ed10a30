#!/usr/bin/python3
"""The README's picture, examples/signature.png, has the pixels of
examples/signature.bmp. It is made with ImageMagick:

  convert signature.bmp -strip -define png:exclude-chunks=date,time signature.png

usage: example_picture.py BMP PNG. Exit status: 0 the same, 1 they differ
(or Pillow is missing in CI), 77 Pillow missing."""

import os
import sys

SKIP = 77


def main():
    bmp, png = sys.argv[1:3]
    try:
        from PIL import Image
    except ImportError as e:
        print(f"skipped: Pillow not importable ({e}); Debian: python3-pil")
        return 1 if os.environ.get("TAMRIK_INTEROP_REQUIRE_ALL") == "1" else SKIP
    with Image.open(bmp) as b, Image.open(png) as p:
        if p.format != "PNG":
            print(f"FAIL: {png} is {p.format}, not PNG")
            return 1
        if b.size != p.size:
            print(f"FAIL: {png} is {p.size[0]} x {p.size[1]}, {bmp} {b.size[0]} x {b.size[1]}")
            return 1
        ours, theirs = b.convert("RGB").tobytes(), p.convert("RGB").tobytes()
    if ours != theirs:
        k = next(n for n in range(len(ours)) if ours[n] != theirs[n]) // 3
        print(f"FAIL: pixel ({k % b.size[0]}, {k // b.size[0]}) differs; remake the PNG with the command in this script")
        return 1
    print(f"ok: {os.path.basename(png)} has the {b.size[0]} x {b.size[1]} pixels of {os.path.basename(bmp)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
