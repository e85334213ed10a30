"""Read and write BMP files as numpy arrays.

Every common variant is read (OS/2 headers, top-down rows, RLE, bit fields,
2 bits), files are written at 1, 4, 8, 16, 24 or 32 bits, and the
interpreter lock is released while pixels are decoded, encoded or
rescaled, so that threads read files side by side. The work is done by the
tamrik_bmp C++ library; this package is its Python face.

    >>> import tamrik_bmp
    >>> pixels = tamrik_bmp.read("photo.bmp")         # H x W x 3 (or 4) uint8
    >>> tamrik_bmp.write("copy.bmp", pixels, depth=8)  # the standard 256 colours
"""

from __future__ import annotations

import numbers
import os
from dataclasses import dataclass
from typing import Any, Dict, Optional, Tuple, Union

import numpy as np

from ._errors import BmpError, TruncatedWarning
from . import _core

_core._register(BmpError, TruncatedWarning)

__all__ = ["read", "read_info", "write", "encode", "rescale", "Info", "BmpError", "TruncatedWarning",
           "DEFAULT_PIXEL_LIMIT"]

#: Pixels a header may announce before read() refuses the file
#: (too_many_pixels): 2^28, 1 GiB of pixels at four bytes.
DEFAULT_PIXEL_LIMIT: int = _core.DEFAULT_PIXEL_LIMIT

#: A file name (str, os.PathLike) or the file's bytes: any object with the
#: buffer protocol (bytes, bytearray, memoryview, a numpy array, an mmap).
Source = Any
Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
#: A uint8 array of H x W (grey), H x W x 3 (RGB) or H x W x 4 (RGBA): a
#: numpy array, or any object with the buffer protocol of that shape.
Pixels = Any


def read(source: Source, *, mode: Optional[str] = None, formats: str = "all",
         pixel_limit: Optional[int] = DEFAULT_PIXEL_LIMIT, allow_truncated: bool = False,
         out: Optional[np.ndarray] = None, threads: int = 1) -> np.ndarray:
    """Decode a BMP file into a uint8 numpy array, top row first.

    source: a file name (``str``, ``os.PathLike``) or the file's bytes
        (``bytes``, ``bytearray``, ``memoryview``, a numpy array, an ``mmap``:
        any contiguous buffer).
    mode: ``"rgb"``, ``"rgba"``, ``"bgr"``, ``"bgra"`` (H x W x 3 or 4) or
        ``"gray"`` (H x W, the ITU-R 601 luma); ``None`` gives ``"rgba"``
        where the image carries alpha and ``"rgb"`` elsewhere, or with
        ``out`` the mode of its channel count (1 or 2 dimensions: gray,
        3: rgb, 4: rgba).
    formats: ``"all"`` reads every variant; ``"strict"`` only bottom-up
        uncompressed files of 40-byte headers and longer (16-bit bit fields
        too), the rules of the C++ ``read_file``.
    pixel_limit: the most pixels a header may announce (``None``: no
        limit); larger images are refused before memory is taken.
    allow_truncated: read a file whose data ends early as far as it goes,
        with a ``TruncatedWarning``, instead of refusing it.
    out: a writable uint8 array of the image's shape to decode into (rows
        at any stride, each row's pixels next to each other); it is
        returned.
    threads: threads that unpack a large image's rows, the caller's among
        them; 0 takes one per processor.

    Raises BmpError (a ValueError) with .status and .reason for a file the
    reader refuses; FileNotFoundError, PermissionError, IsADirectoryError
    ... (OSError with the errno) for a file that does not open; MemoryError.
    """
    return _core.read(source, mode, formats, pixel_limit, allow_truncated, out, threads)


@dataclass(frozen=True)
class Info:
    """What a BMP file's headers say (read_info)."""

    width: int
    #: Rows, whatever the row order (the header's height is negative for top-down rows).
    height: int
    bit_depth: int
    #: The headers give an alpha channel (a bit-field alpha mask). A run-length
    #: file that skips pixels, or a file read cut short, also reads with alpha.
    has_alpha: bool
    top_down: bool
    #: biCompression: 0 none, 1 RLE8, 2 RLE4, 3 bit fields (Huffman 1D in an
    #: OS/2 2.x header), 4 RLE24 or JPEG, 5 PNG, 6 alpha bit fields.
    compression: int
    #: "windows" (40, 52, 56, 108, 124 bytes and longer), "os2_v1" (12) or "os2_v2".
    header_kind: str
    header_size: int
    #: Dots per inch, from the pixels per metre below.
    dpi: Tuple[int, int]
    pels_per_meter: Tuple[int, int]
    #: bfType, bfSize, bfReserved1, bfReserved2, bfOffBits.
    file_header: Dict[str, int]
    #: biSize ... biClrImportant; an OS/2 header's fields under these names.
    info_header: Dict[str, int]

    @property
    def mode(self) -> str:
        """The mode read() gives by default for what the headers say: "rgba" or "rgb"."""
        return "rgba" if self.has_alpha else "rgb"

    @property
    def shape(self) -> Tuple[int, ...]:
        """The shape of read(source, mode=self.mode)."""
        return (self.height, self.width, 4 if self.has_alpha else 3)


_FILE_FIELDS = ("bfType", "bfSize", "bfReserved1", "bfReserved2", "bfOffBits")
_INFO_FIELDS = ("biSize", "biWidth", "biHeight", "biPlanes", "biBitCount", "biCompression", "biSizeImage",
                "biXPelsPerMeter", "biYPelsPerMeter", "biClrUsed", "biClrImportant")


def read_info(source: Source) -> Info:
    """The headers of a BMP file (the sources of read()), without decoding its pixels.

    Raises what read() raises for headers the reader refuses and for a file
    that does not open; an image of any size is described (read()'s
    pixel_limit is not applied).
    """
    file_fields, info_fields, kind, alpha_mask, dpi_x, dpi_y = _core.read_info(source)
    f = dict(zip(_FILE_FIELDS, file_fields))
    i = dict(zip(_INFO_FIELDS, info_fields))
    height = i["biHeight"]
    return Info(width=i["biWidth"], height=abs(height), bit_depth=i["biBitCount"], has_alpha=alpha_mask != 0,
                top_down=height < 0, compression=i["biCompression"], header_kind=kind, header_size=i["biSize"],
                dpi=(dpi_x, dpi_y), pels_per_meter=(i["biXPelsPerMeter"], i["biYPelsPerMeter"]), file_header=f,
                info_header=i)


def _dpi_pair(dpi: Any) -> Any:
    if dpi is None:
        return None
    if isinstance(dpi, numbers.Real):
        dpi = (dpi, dpi)
    try:
        x, y = dpi
    except (TypeError, ValueError):
        raise ValueError(f"dpi must be None, a number or a pair of numbers, not {dpi!r}") from None
    return tuple(int(round(v)) if isinstance(v, numbers.Real) and not isinstance(v, bool) else v for v in (x, y))


def write(path: Path, array: Pixels, *, depth: Optional[int] = None, keep_alpha: Optional[bool] = None,
          replace: str = "atomic", dpi: Any = None, threads: int = 1) -> None:
    """Write a uint8 array (H x W grey, H x W x 3 RGB or H x W x 4 RGBA; any
    strides) as a BMP file.

    depth: 1, 4, 8, 16, 24 or 32; by default 8 for grey (with an even grey
        colour table, so grey levels come back as written), 24 for RGB and
        32 for RGBA. At 1, 4 and 8 bits a colour array takes the nearest
        colours of the standard table, a grey one the nearest greys.
    keep_alpha: at 32 bits, a header with an alpha mask (BITMAPV5), which
        viewers show; by default for RGBA arrays at 32 bits. True implies
        depth 32.
    replace: ``"atomic"`` writes beside the file and renames it over, so
        a failed write leaves an existing file as it was; ``"direct"``
        writes into the file as it is opened.
    dpi: the resolution, one number or (horizontal, vertical); by default 96.
    threads: threads that pack a large image's rows; 0 takes one per processor.

    Raises OSError with the errno (PermissionError, FileNotFoundError for a
    missing folder, ...) when the file cannot be written, BmpError
    ("too_large") for an image whose file passes 4 GiB, ValueError for
    other arrays or options.
    """
    if path is None:
        raise TypeError("write() needs a path; encode() gives the file's bytes")
    _core.encode(array, path, depth, keep_alpha, replace, _dpi_pair(dpi), threads)


def encode(array: Pixels, *, depth: Optional[int] = None, keep_alpha: Optional[bool] = None, dpi: Any = None,
           threads: int = 1) -> bytes:
    """The bytes of the BMP file that write() would write (the same options, but replace)."""
    return _core.encode(array, None, depth, keep_alpha, "atomic", _dpi_pair(dpi), threads)


def rescale(array: Pixels, mode: str, size: int, *, threads: int = 1) -> np.ndarray:
    """Resize a uint8 array (H x W, H x W x 3 or 4) bilinearly by the library's rule.

    mode chooses the new size from the old W x H: ``"P"`` size percent of
    both sides, ``"W"`` a width of size (the height in proportion), ``"H"``
    a height of size, ``"F"`` the W rule for wide images and the H rule
    for the others; in either case. A side below 1 becomes 1. The result has
    the array's channels; it is opaque (alpha 255).
    """
    return _core.rescale(array, mode, size, threads)

