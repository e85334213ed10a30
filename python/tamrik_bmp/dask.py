"""BMP files on a Dask cluster: a lazy array over many files, and conversions
that survive bad files.

    >>> from dask.distributed import Client
    >>> import tamrik_bmp.dask
    >>> stack = tamrik_bmp.dask.imread("scans/*.bmp")      # N x H x W x C, one chunk a file
    >>> stack.mean(axis=(1, 2)).compute()
    >>> records = tamrik_bmp.dask.convert(paths, "out/", depth=8).compute()
    >>> [r for r in records if r[1] != "ok"]                 # (path, status, reason)

The tasks are functions of this module, so process workers import
tamrik_bmp to run them; the package must be installed where they run.
"""

from __future__ import annotations

import errno
import glob
import os
from typing import Any, Iterable, List, Optional, Tuple, Union

import dask.array as da
import dask.bag as db
import numpy as np
from dask.base import tokenize

import tamrik_bmp

__all__ = ["imread", "convert", "read_chunk", "convert_one"]

Paths = Union[str, "os.PathLike[str]", Iterable[Union[str, "os.PathLike[str]"]]]


def _paths(paths: Paths) -> List[str]:
    if isinstance(paths, (str, os.PathLike)):
        found = sorted(glob.glob(os.fspath(paths)))
        if not found:
            raise FileNotFoundError(errno.ENOENT, "no file matches the pattern", os.fspath(paths))
        return found
    return [os.fspath(p) for p in paths]


def read_chunk(path: str, mode: str, options: dict) -> np.ndarray:
    """One file as a chunk of imread's array: 1 x H x W (x C)."""
    return tamrik_bmp.read(path, mode=mode, **options)[None]


def imread(pattern: Paths, *, mode: Optional[str] = None, **read_options: Any) -> da.Array:
    """A lazy array of the files a glob pattern names (in sorted order) or a
    sequence of paths (in its order): N x H x W x C (N x H x W for mode
    "gray"), one chunk a file.

    The shape comes from the files' headers (read_info), which are read
    now; the pixels are decoded where the chunks are computed. mode None
    takes the first file's ("rgba" where its headers give alpha, else
    "rgb") for every file. Files of another width or height are refused
    here, with ValueError naming the first of them; read_options go to
    tamrik_bmp.read.
    """
    paths = _paths(pattern)
    if not paths:
        raise ValueError("imread: no files")
    infos = [tamrik_bmp.read_info(p) for p in paths]
    first = infos[0]
    if mode is None:
        mode = first.mode
    for path, info in zip(paths, infos):
        if (info.width, info.height) != (first.width, first.height):
            raise ValueError(f"imread: {path} is {info.width} x {info.height}, where {paths[0]} is "
                             f"{first.width} x {first.height}; the files of one array must be of one size")
    image_shape = (first.height, first.width)
    if mode != "gray":
        image_shape += (4 if mode in ("rgba", "bgra") else 3,)
    name = "tamrik-bmp-imread-" + tokenize(paths, mode, read_options)
    zeros = (0,) * len(image_shape)
    graph = {(name, k) + zeros: (read_chunk, path, mode, read_options) for k, path in enumerate(paths)}
    chunks = ((1,) * len(paths),) + tuple((n,) for n in image_shape)
    return da.Array(graph, name, chunks, dtype=np.uint8)


def _output_name(path: str, out_dir: str) -> str:
    name = os.path.basename(path)
    if not name.lower().endswith((".bmp", ".dib")):
        name += ".bmp"
    return os.path.join(out_dir, name)


def convert_one(path: str, out_dir: str, read_options: dict, write_options: dict) -> Tuple[str, str, str]:
    """Reads one file and writes it into out_dir under its own name (".bmp"
    added where it ends otherwise): (path, "ok", "") or (path, status,
    reason) for a file that could not be read or written."""
    try:
        pixels = tamrik_bmp.read(path, **read_options)
        tamrik_bmp.write(_output_name(path, out_dir), pixels, **write_options)
    except tamrik_bmp.BmpError as error:
        return path, error.status, error.reason
    except OSError as error:
        return path, getattr(error, "status", "cannot_open"), error.strerror or str(error)
    except MemoryError:
        return path, "out_of_memory", ""
    return path, "ok", ""


def convert(paths: Paths, out_dir: Union[str, "os.PathLike[str]"], *, read_options: Optional[dict] = None,
            npartitions: Optional[int] = None, **write_options: Any) -> db.Bag:
    """A bag of one record (path, status, reason) per file, each read and
    written (atomically, unless replace="direct") into out_dir under its own
    name with tamrik_bmp.write(**write_options); status "ok" with reason ""
    for a file written, else the cause ("bad_header", "pixel data shorter
    than the header announces"; "cannot_open", "Permission denied"), so that
    one bad file among millions costs its record and nothing else. paths:
    a glob pattern or a sequence of paths; out_dir must exist.
    """
    files = _paths(paths)
    out_dir = os.fspath(out_dir)
    bag = db.from_sequence(files, npartitions=npartitions or min(len(files), 128) or 1)
    return bag.map(convert_one, out_dir, read_options or {}, write_options)
