"""Files written by Pillow and ImageMagick read as the library reads them,
and as Pillow reads them."""

import shutil
import subprocess

import numpy as np
import pytest

import tamrik_bmp
from support import PEERS_REQUIRED, check_read, need_peer, picture

# ImageMagick's BMP writers: run-length 8 bits, OS/2 1.x, 1 bit, 16-bit 5-6-5
# bit fields, 32 bits with alpha (BITMAPV5), grey.
MAGICK = {
    "rle8.bmp": ["-type", "Palette", "BMP3:{}"],
    "os2.bmp": ["BMP2:{}"],
    "mono.bmp": ["-monochrome", "BMP3:{}"],
    "565.bmp": ["-define", "bmp:subtype=RGB565", "BMP:{}"],
    "alpha.bmp": ["-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel", "BMP:{}"],
    "grey.bmp": ["-type", "Grayscale", "BMP3:{}"],
}
PILLOW = {"1": "pillow-1.bmp", "L": "pillow-l.bmp", "P": "pillow-p.bmp", "RGB": "pillow-rgb.bmp",
          "RGBA": "pillow-rgba.bmp"}


@pytest.fixture(scope="module")
def written(tmp_path_factory):
    Image = need_peer("PIL.Image")
    folder = tmp_path_factory.mktemp("interop")
    rgba = picture(23, 37, 4)
    for mode, name in PILLOW.items():
        Image.fromarray(rgba).convert(mode).save(folder / name)
    files = [folder / n for n in PILLOW.values()]
    convert = shutil.which("convert")
    if convert is None or b"ImageMagick" not in subprocess.run([convert, "-version"], capture_output=True).stdout:
        if PEERS_REQUIRED:
            pytest.fail("ImageMagick's convert is missing")
    else:
        for name, options in MAGICK.items():
            target = options[-1].format(folder / name)
            subprocess.run([convert, "-size", "37x23", "gradient:red-blue", *options[:-1], target], check=True)
            files.append(folder / name)
    return files


def test_peers_files_read_as_the_library_and_pillow_read_them(written, oracle):
    Image = need_peer("PIL.Image")
    for mode in (None, "rgba", "gray"):
        for path, expected in zip(written, oracle.decode(written, mode=mode)):
            assert expected.has_image, path.name
            check_read(path, expected, mode=mode)
    for path in written:
        with Image.open(path) as image:
            assert np.array_equal(tamrik_bmp.read(path, mode="rgba"), np.asarray(image.convert("RGBA"))), path.name
