"""What the tests share: the corpus, the library's own decode as the oracle,
and small helpers."""

from __future__ import annotations

import functools
import os
import shutil
import subprocess
import tempfile
import warnings
from dataclasses import dataclass
from pathlib import Path
from typing import List, Optional, Sequence

import numpy as np
import pytest

import tamrik_bmp

REPO = Path(__file__).resolve().parents[2]
CORPUS = Path(os.environ.get("TAMRIK_BMPSUITE_DIR") or REPO.parent / "shared" / "bmpsuite")
CORPUS_REQUIRED = os.environ.get("TAMRIK_REQUIRE_CORPUS") == "1"
# With TAMRIK_INTEROP_REQUIRE_ALL=1 (the CI) a missing peer fails its test.
PEERS_REQUIRED = os.environ.get("TAMRIK_INTEROP_REQUIRE_ALL") == "1"
CORPUS_NAMES: List[str] = sorted(p.relative_to(CORPUS).as_posix() for p in CORPUS.rglob("*.bmp")) \
    if CORPUS.is_dir() else []

MODES = (None, "rgb", "rgba", "bgr", "bgra", "gray")
# bmpsuite_dump's names of the modes.
_FORMATS = {None: "auto", "rgb": "rgb8", "rgba": "rgba8", "bgr": "bgr8", "bgra": "bgra8", "gray": "gray8"}
_CHANNELS = {"rgb8": 3, "rgba8": 4, "bgr8": 3, "bgra8": 4, "gray8": 1}


def need_peer(module_name: str):
    """The peer module, or the test skipped (failed where peers are required)."""
    try:
        return __import__(module_name, fromlist=["_"])
    except ImportError as error:
        if PEERS_REQUIRED:
            pytest.fail(f"{module_name} is missing: {error}")
        pytest.skip(f"{module_name} is missing")


@dataclass(frozen=True)
class Expected:
    """What read_bmp and export_pixels made of a file."""

    status: str
    width: int
    height: int
    has_alpha: bool
    format: str
    reason: str
    pixels: Optional[np.ndarray]

    @property
    def has_image(self) -> bool:
        return self.status in ("ok", "truncated")


class Oracle:
    """The C++ library's decode of files, through tests/bmpsuite_dump --export."""

    def __init__(self, tool: Path):
        self.tool = tool

    def decode(self, paths: Sequence[os.PathLike], mode: Optional[str] = None, reader: str = "all") -> List[Expected]:
        fmt = _FORMATS[mode]
        with tempfile.TemporaryDirectory() as out:
            lines = subprocess.run([str(self.tool), "--export", fmt, reader, out] + [os.fspath(p) for p in paths],
                                   check=True, capture_output=True, text=True).stdout.splitlines()
            assert len(lines) == len(paths)
            results = []
            for k, line in enumerate(lines):
                status, width, height, alpha, used, reason = line.split(" ", 5)
                w, h = int(width), int(height)
                pixels = None
                if status in ("ok", "truncated"):
                    c = _CHANNELS[used]
                    pixels = np.fromfile(os.path.join(out, f"{k}.raw"), np.uint8).reshape((h, w, c) if c > 1 else (h, w))
                results.append(Expected(status, w, h, alpha == "1", used, reason, pixels))
        return results

    @functools.lru_cache(maxsize=None)
    def corpus(self, mode: Optional[str], reader: str) -> dict:
        names = CORPUS_NAMES
        return dict(zip(names, self.decode([CORPUS / n for n in names], mode, reader)))


def build_oracle() -> Path:
    """bmpsuite_dump: where TAMRIK_BMPSUITE_DUMP names it, or built from
    this repository into build/python-oracle."""
    named = os.environ.get("TAMRIK_BMPSUITE_DUMP")
    if named:
        return Path(named)
    build = REPO / "build" / "python-oracle"
    cmake = shutil.which("cmake")
    if cmake is None:
        pytest.fail("cmake is needed to build tests/bmpsuite_dump (or set TAMRIK_BMPSUITE_DUMP)")
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    if not (build / "CMakeCache.txt").exists():
        subprocess.run([cmake, "-S", str(REPO), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release", *generator],
                       check=True, capture_output=True)
    subprocess.run([cmake, "--build", str(build), "--target", "bmpsuite_dump", "--parallel"], check=True,
                   capture_output=True)
    return build / "bin" / "bmpsuite_dump"


def check_read(source, expected: Expected, **options):
    """read(source, **options) gives the oracle's pixels, or its refusal."""
    if not expected.has_image:
        with pytest.raises(tamrik_bmp.BmpError) as refused:
            tamrik_bmp.read(source, **options)
        assert (refused.value.status, refused.value.reason) == (expected.status, expected.reason)
        return
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = tamrik_bmp.read(source, **options)
    assert got.dtype == np.uint8
    assert got.shape == expected.pixels.shape
    assert np.array_equal(got, expected.pixels)
    truncated = [w for w in caught if issubclass(w.category, tamrik_bmp.TruncatedWarning)]
    assert len(truncated) == (expected.status == "truncated")


def picture(height: int, width: int, channels: int, seed: int = 0) -> np.ndarray:
    """A picture of smooth colours with grain: many distinct values, some runs."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    layers = [(x * 255 // max(width - 1, 1)), (y * 255 // max(height - 1, 1)), ((x + y) * 7) % 256,
              rng.integers(0, 256, (height, width))]
    image = np.stack(layers[:max(channels, 1)], axis=-1).astype(np.uint8)
    return image[..., 0] if channels == 1 else image
