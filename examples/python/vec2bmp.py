#!/usr/bin/env python3
"""Converts a point file to a BMP file through the TamrikBMPVector module,
called from Python with ctypes.

VEC2BMP takes null-terminated UTF-16 paths. ctypes' c_wchar_p is UTF-16 only
on Windows; on Linux wchar_t is 32 bits, so the module would read "p\\0" of
"p\\0\\0\\0a..." and write a file named p. This passes arrays of 16-bit units
instead, on every platform.

  python3 vec2bmp.py [--module PATH] POINT_FILE BMP_FILE

or, as a module: convert(point_path, bmp_path, module_path=None).
"""

import argparse
import ctypes
import os
import sys

if sys.platform == "win32":
    DEFAULT_MODULE = "TamrikBMPVector.dll"
else:
    DEFAULT_MODULE = "libTamrikBMPVector.so"


def utf16_path(path):
    """A path (str, bytes or os.PathLike) as a null-terminated array of
    UTF-16 units in the machine's byte order."""
    text = os.fsdecode(os.fspath(path))
    try:
        encoded = text.encode("utf-16-le" if sys.byteorder == "little" else "utf-16-be")
    except UnicodeEncodeError as e:  # a file name byte that is not UTF-8 (surrogateescape)
        raise ValueError(f"{text!r} has no UTF-16 form: {e}") from None
    units = len(encoded) // 2
    buffer = (ctypes.c_uint16 * (units + 1))()
    ctypes.memmove(buffer, encoded, len(encoded))
    return buffer


def load(module_path=None):
    """The module's VEC2BMP as a ctypes function."""
    if module_path is None:
        module_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), DEFAULT_MODULE)
        if not os.path.exists(module_path):
            module_path = DEFAULT_MODULE  # the loader's search path
    # __stdcall on 32-bit Windows; one convention elsewhere.
    library = (ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL)(module_path)
    function = library.VEC2BMP
    function.argtypes = (ctypes.POINTER(ctypes.c_uint16), ctypes.POINTER(ctypes.c_uint16))
    function.restype = ctypes.c_int32
    return function


def warn_if_unreadable(point_path):
    """The module draws a white canvas for a point file it cannot open: says
    so on stderr, as the C host does. The open does not wait for a FIFO's
    writer."""
    if os.path.isdir(point_path):
        print(f"vec2bmp.py: warning: {point_path} is a folder: the picture is white", file=sys.stderr)
        return
    try:
        os.close(os.open(point_path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0)))
    except OSError as e:
        print(f"vec2bmp.py: warning: cannot open {point_path} ({e.strerror}): the picture is white", file=sys.stderr)


def convert(point_path, bmp_path, module_path=None):
    """Calls VEC2BMP; returns its result, always 999. The module reports
    nothing else: check the file."""
    return load(module_path)(utf16_path(point_path), utf16_path(bmp_path))


def main():
    parser = argparse.ArgumentParser(description="Converts a point file to a 1-bit BMP file through VEC2BMP.")
    parser.add_argument("--module", help=f"the module to load (default: {DEFAULT_MODULE} next to this script, "
                                         "else the loader's search path)")
    parser.add_argument("point_file")
    parser.add_argument("bmp_file")
    args = parser.parse_args()
    try:
        function = load(args.module)
        point_path, bmp_path = utf16_path(args.point_file), utf16_path(args.bmp_file)
        warn_if_unreadable(args.point_file)
        result = function(point_path, bmp_path)
    except (OSError, AttributeError, ValueError) as e:
        print(f"vec2bmp.py: {e}", file=sys.stderr)
        return 1
    # Every picture of the module is a 240 by 255 1-bit file of 8222 bytes.
    if result != 999 or not os.path.isfile(args.bmp_file) or os.path.getsize(args.bmp_file) != 8222:
        print(f"vec2bmp.py: no picture was written at {args.bmp_file}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
