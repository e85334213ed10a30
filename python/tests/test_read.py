"""read(): every source form, out=, the options and their refusals."""

import mmap
import os
from pathlib import Path

import numpy as np
import pytest

import tamrik_bmp
from support import check_read, picture

# A file of each way through the reader: stored rows, run-length data,
# a refusal, and data cut short (read with allow_truncated).
FILES = ("g/rgb24.bmp", "g/pal8rle.bmp", "q/rgba32abf.bmp", "q/rgb24jpeg.bmp", "b/shortfile.bmp")


class BytesPath:
    """An os.PathLike that gives its name as bytes."""

    def __init__(self, path):
        self.path = os.fsencode(path)

    def __fspath__(self):
        return self.path


def forms(path: Path, keep):
    """(name, source) of every form of the same file."""
    data = path.read_bytes()
    with open(path, "rb") as f:
        mapped = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    keep.append(mapped)
    return [("str", str(path)), ("Path", path), ("bytes PathLike", BytesPath(path)), ("bytes", data),
            ("bytearray", bytearray(data)), ("memoryview", memoryview(data)),
            ("memoryview at an offset", memoryview(b"xyz" + data)[3:]), ("numpy", np.frombuffer(data, np.uint8)),
            ("numpy of words", np.frombuffer(data + bytes(-len(data) % 4), np.uint32)), ("mmap", mapped)]


@pytest.mark.parametrize("name", FILES)
def test_every_source_form_reads_alike(name, corpus, oracle):
    keep = []
    for reader, options in (("all", {}), ("truncated", {"allow_truncated": True})):
        expected = oracle.decode([corpus / name], reader=reader)[0]
        for form, source in forms(corpus / name, keep):
            padded = form == "numpy of words" and expected.has_image
            if padded:
                continue  # the pad bytes are data past the file's end
            check_read(source, expected, **options)
            if not expected.has_image:
                with pytest.raises(tamrik_bmp.BmpError) as refused:
                    tamrik_bmp.read(source, **options)
                assert refused.value.filename == (source if form in ("str", "Path", "bytes PathLike") else None)
    for mapped in keep:
        mapped.close()


def test_bytes_are_the_file_not_its_name(tmp_path):
    name = bytes(tmp_path / "x.bmp")
    (tmp_path / "x.bmp").write_bytes(tamrik_bmp.encode(picture(2, 3, 3)))
    with pytest.raises(tamrik_bmp.BmpError) as refused:
        tamrik_bmp.read(name)
    assert refused.value.status == "not_bmp"


@pytest.mark.parametrize("source, error", [
    (123, TypeError), (None, TypeError), ("a\0b.bmp", ValueError),
    (np.zeros(100, np.uint8)[::2], ValueError), (memoryview(bytes(100))[::2], BufferError),
])
def test_unusable_sources(source, error):
    with pytest.raises(error):
        tamrik_bmp.read(source)


def test_missing_and_unreadable_files_raise_oserror_as_open_does(tmp_path):
    missing = tmp_path / "missing.bmp"
    for call in (tamrik_bmp.read, tamrik_bmp.read_info):
        with pytest.raises(FileNotFoundError) as raised:
            call(missing)
        assert raised.value.errno == 2 and raised.value.filename == missing
        with pytest.raises(IsADirectoryError):
            call(tmp_path)


@pytest.mark.parametrize("mode, channels", [("rgb", 3), ("rgba", 4), ("bgr", 3), ("bgra", 4), ("gray", 1)])
def test_out_takes_the_pixels(mode, channels, corpus, oracle):
    expected = oracle.decode([corpus / "g/rgb32bf.bmp"], mode=mode)[0].pixels
    h, w = expected.shape[:2]
    # Rows further apart than a row, with columns on either side.
    wide = np.zeros((h, w + 5, channels), np.uint8)
    out = wide[:, 2:w + 2] if channels > 1 else wide[:, 2:w + 2, 0]
    assert tamrik_bmp.read(corpus / "g/rgb32bf.bmp", mode=mode, out=out) is out
    assert np.array_equal(out, expected)
    assert not wide[:, :2].any() and not wide[:, w + 2:].any()


@pytest.mark.parametrize("shape, mode", [((64, 127, 4), "rgba"), ((64, 127, 3), "rgb"), ((64, 127), "gray"),
                                         ((64, 127, 1), "gray")])
def test_out_gives_the_mode_of_its_channels(shape, mode, corpus, oracle):
    out = np.empty(shape, np.uint8)
    tamrik_bmp.read(corpus / "g/rgb24.bmp", out=out)
    assert np.array_equal(out.reshape(oracle.decode([corpus / "g/rgb24.bmp"], mode=mode)[0].pixels.shape),
                          oracle.decode([corpus / "g/rgb24.bmp"], mode=mode)[0].pixels)


@pytest.mark.parametrize("out, mode", [
    (np.zeros((64, 126, 3), np.uint8), None),         # another size
    (np.zeros((64, 127, 3), np.uint8), "rgba"),       # another channel count
    (np.zeros((64, 127, 3), np.uint16), None),        # another item type
    (np.zeros((3, 64, 127), np.uint8).transpose(1, 2, 0), None),  # channels apart
    (np.zeros((64, 127, 3), np.uint8)[::-1], None),   # rows upward
    (np.zeros((64, 127, 2), np.uint8), None),
])
def test_out_of_another_layout_is_refused_untouched(out, mode, corpus):
    with pytest.raises(ValueError):
        tamrik_bmp.read(corpus / "g/rgb24.bmp", mode=mode, out=out)
    assert not out.any()


def test_out_over_the_source_is_refused(corpus):
    data = bytearray((corpus / "g/rgb24.bmp").read_bytes())
    whole = np.frombuffer(data, np.uint8)
    with pytest.raises(ValueError, match="share memory"):
        tamrik_bmp.read(whole, out=whole[100:100 + 64 * 127].reshape(64, 127, 1), mode="gray")
    assert bytes(data) == (corpus / "g/rgb24.bmp").read_bytes()


def test_out_read_only_and_out_of_a_refused_file(corpus):
    frozen = np.zeros((64, 127, 3), np.uint8)
    frozen.flags.writeable = False
    with pytest.raises(ValueError):
        tamrik_bmp.read(corpus / "g/rgb24.bmp", out=frozen)
    out = np.zeros((64, 127, 3), np.uint8)
    with pytest.raises(tamrik_bmp.BmpError):
        tamrik_bmp.read(corpus / "q/rgb24jpeg.bmp", out=out)
    assert not out.any()


def test_pixel_limit(corpus):
    path = corpus / "g/rgb24.bmp"
    with pytest.raises(tamrik_bmp.BmpError) as refused:
        tamrik_bmp.read(path, pixel_limit=127 * 64 - 1)
    assert refused.value.status == "too_many_pixels"
    assert tamrik_bmp.read(path, pixel_limit=127 * 64).shape == (64, 127, 3)
    with pytest.raises(tamrik_bmp.BmpError):
        tamrik_bmp.read(corpus / "b/reallybig.bmp")
    assert tamrik_bmp.read(path, pixel_limit=None).shape == (64, 127, 3)


@pytest.mark.parametrize("options, error", [
    ({"mode": "RGB"}, ValueError), ({"mode": 3}, ValueError), ({"formats": "any"}, ValueError),
    ({"pixel_limit": 0}, ValueError), ({"pixel_limit": -5}, ValueError), ({"pixel_limit": 2.5}, TypeError),
    ({"threads": "4"}, TypeError),
])
def test_options_refused(options, error, corpus):
    with pytest.raises(error):
        tamrik_bmp.read(corpus / "g/rgb24.bmp", **options)


def test_read_info(corpus):
    info = tamrik_bmp.read_info(corpus / "q/rgba32abf.bmp")
    assert (info.width, info.height, info.bit_depth, info.has_alpha, info.compression) == (127, 64, 32, True, 6)
    assert info.shape == tamrik_bmp.read(corpus / "q/rgba32abf.bmp").shape and info.mode == "rgba"
    top_down = tamrik_bmp.read_info((corpus / "g/pal8topdown.bmp").read_bytes())
    assert top_down.top_down and top_down.height == 64 and top_down.info_header["biHeight"] == -64
    os2 = tamrik_bmp.read_info(corpus / "g/pal8os2.bmp")
    assert (os2.header_kind, os2.header_size, os2.width) == ("os2_v1", 12, 127)
    assert tamrik_bmp.read_info(corpus / "g/pal8nonsquare.bmp").pels_per_meter == (2835, 1417)
    # Any size is described; headers the reader refuses are refused.
    assert tamrik_bmp.read_info(corpus / "b/reallybig.bmp").width == 3000000
    for name, status in (("b/badbitcount.bmp", "bad_header"), ("q/rgb24jpeg.bmp", "unsupported"),
                         ("x/ba-bm.bmp", "not_bmp")):
        with pytest.raises(tamrik_bmp.BmpError) as refused:
            tamrik_bmp.read_info(corpus / name)
        assert refused.value.status == status
