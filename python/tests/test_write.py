"""write() and encode(): every depth read back by Pillow and OpenCV, arrays of
any layout, the options, and writes that fail."""

import io
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
import pytest

import tamrik_bmp
from support import need_peer, picture

DEPTHS = (1, 4, 8, 16, 24, 32)
MODE_OF = {1: "gray", 3: "rgb", 4: "rgba"}


def expected_pixels(array, depth):
    """What a depth keeps of an array, where it is known without the standard colour tables."""
    channels = 1 if array.ndim == 2 else array.shape[2]
    if channels == 1:
        grey = array.astype(int)
        return {1: np.where(grey >= 128, 255, 0), 4: (grey + 8) // 17 * 17, 8: grey, 24: grey, 32: grey}.get(depth)
    if depth == 32 or (depth == 24 and channels == 3):
        return array
    return None


@pytest.mark.parametrize("channels", [1, 3, 4])
@pytest.mark.parametrize("depth", DEPTHS)
def test_every_depth_reads_back_alike_in_pillow_and_opencv(depth, channels):
    Image, cv2 = need_peer("PIL.Image"), need_peer("cv2")
    array = picture(37, 53, channels, seed=depth)
    data = tamrik_bmp.encode(array, depth=depth)
    assert tamrik_bmp.read_info(data).bit_depth == depth
    ours = tamrik_bmp.read(data, mode=MODE_OF[channels])
    expected = expected_pixels(array, depth)
    if expected is not None:
        assert np.array_equal(ours, expected)
    with Image.open(io.BytesIO(data)) as image:
        assert np.array_equal(np.asarray(image.convert("RGBA")), tamrik_bmp.read(data, mode="rgba"))
    theirs = cv2.imdecode(np.frombuffer(data, np.uint8), cv2.IMREAD_COLOR)
    bgr = tamrik_bmp.read(data, mode="bgr")
    # OpenCV widens the 5-6-5 channels of 16 bits by a shift, the library to the full range.
    shifts = np.array([3, 2, 3], np.uint8) if depth == 16 else np.zeros(3, np.uint8)
    assert np.array_equal(theirs, bgr >> shifts << shifts)
    if depth == 32 and channels == 4:
        assert np.array_equal(cv2.imdecode(np.frombuffer(data, np.uint8), cv2.IMREAD_UNCHANGED),
                              tamrik_bmp.read(data, mode="bgra"))


def layouts(array):
    """The same pixels in other memory layouts."""
    wide = np.zeros((array.shape[0] + 4, array.shape[1] + 6) + array.shape[2:], np.uint8)
    wide[2:-2, 3:-3] = array
    flipped = np.ascontiguousarray(array[::-1])
    yield "Fortran order", np.asfortranarray(array)
    yield "a crop", wide[2:-2, 3:-3]
    yield "rows upward", flipped[::-1]
    yield "every other column", np.repeat(array, 2, axis=1)[:, ::2]
    if array.ndim == 3:
        yield "channels reversed", np.ascontiguousarray(array[..., ::-1])[..., ::-1]
        yield "one colour broadcast", np.broadcast_to(array[:1, :1], array.shape)
    else:
        yield "H x W x 1", array[..., None]


@pytest.mark.parametrize("channels", [1, 3, 4])
def test_any_layout_encodes_as_the_contiguous_array(channels):
    array = picture(9, 11, channels)
    for name, view in layouts(array):
        same = np.ascontiguousarray(view).reshape(array.shape) if name != "one colour broadcast" else \
            np.ascontiguousarray(view)
        assert tamrik_bmp.encode(view, depth=24) == tamrik_bmp.encode(same, depth=24), name


def test_write_gives_the_bytes_of_encode_and_replaces(tmp_path):
    target = tmp_path / "out.bmp"
    first, second = picture(5, 7, 3), picture(5, 7, 3, seed=1)
    tamrik_bmp.write(target, first)
    assert target.read_bytes() == tamrik_bmp.encode(first)
    for replace in ("atomic", "direct"):
        tamrik_bmp.write(str(target), second, replace=replace, depth=8)
        assert target.read_bytes() == tamrik_bmp.encode(second, depth=8)
    assert os.listdir(tmp_path) == ["out.bmp"]


def test_alpha_resolution_and_defaults():
    rgba = picture(4, 6, 4)
    info = tamrik_bmp.read_info(tamrik_bmp.encode(rgba))
    assert (info.bit_depth, info.header_size, info.has_alpha) == (32, 124, True)
    plain = tamrik_bmp.encode(rgba, keep_alpha=False)
    assert tamrik_bmp.read_info(plain).header_size == 40 and tamrik_bmp.read(plain).shape == (4, 6, 3)
    opaque = tamrik_bmp.read(tamrik_bmp.encode(picture(4, 6, 3), keep_alpha=True))
    assert opaque.shape == (4, 6, 4) and (opaque[..., 3] == 255).all()
    assert tamrik_bmp.read_info(tamrik_bmp.encode(picture(4, 6, 1))).bit_depth == 8
    assert tamrik_bmp.read_info(tamrik_bmp.encode(rgba[..., :3])).bit_depth == 24
    # dots per inch are stored as pixels per metre and read back truncated, as the library does
    info = tamrik_bmp.read_info(tamrik_bmp.encode(rgba, dpi=(300, 150)))
    assert info.pels_per_meter == (11811, 5905) and info.dpi == (299, 149)
    assert tamrik_bmp.read_info(tamrik_bmp.encode(rgba, dpi=72.0)).pels_per_meter == (2834, 2834)
    assert tamrik_bmp.read_info(tamrik_bmp.encode(rgba)).pels_per_meter == (3780, 3780)


@pytest.mark.parametrize("array, options, error", [
    (picture(2, 2, 3), {"depth": 2}, ValueError),
    (picture(2, 2, 3), {"depth": "8"}, TypeError),
    (picture(2, 2, 3), {"keep_alpha": True, "depth": 24}, ValueError),
    (picture(2, 2, 3), {"dpi": 0}, ValueError),
    (picture(2, 2, 3), {"dpi": (1, 2, 3)}, ValueError),
    (picture(2, 2, 3).astype(np.float32), {}, ValueError),
    (np.zeros((2, 2, 2), np.uint8), {}, ValueError),
    (np.zeros((0, 2, 3), np.uint8), {}, ValueError),
    (np.zeros(5, np.uint8), {}, ValueError),
    ([[1, 2], [3, 4]], {}, TypeError),
])
def test_arrays_and_options_refused(array, options, error):
    with pytest.raises(error):
        tamrik_bmp.encode(array, **options)


def test_writes_that_fail_raise_oserror_and_leave_the_file(tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        tamrik_bmp.write(tmp_path / "missing" / "out.bmp", picture(2, 2, 3))
    assert raised.value.errno == 2 and raised.value.status == "cannot_open"
    with pytest.raises(IsADirectoryError):
        tamrik_bmp.write(tmp_path, picture(2, 2, 3))
    with pytest.raises(ValueError):
        tamrik_bmp.write(tmp_path / "x.bmp", picture(2, 2, 3), replace="in place")
    with pytest.raises(TypeError):
        tamrik_bmp.write(None, picture(2, 2, 3))


def test_a_file_the_caller_may_not_write_is_permission_error():
    # Run as a user without the right to write into the folder: root may write anywhere.
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o755)
        folder = Path(scratch) / "locked"
        folder.mkdir(mode=0o555)
        try:
            run_locked_write(folder)
        finally:
            os.chmod(folder, 0o755)


def run_locked_write(folder):
    code = ("import sys, numpy, tamrik_bmp\n"
            "try:\n"
            f"    tamrik_bmp.write({str(folder / 'out.bmp')!r}, numpy.zeros((2, 2, 3), numpy.uint8))\n"
            "except PermissionError as e:\n"
            "    sys.exit(0 if e.errno == 13 else 2)\n"
            "sys.exit(1)\n")
    user = {"user": 65534, "group": 65534, "extra_groups": []} if os.geteuid() == 0 else {}
    if user:
        import tamrik_bmp as package
        for p in [folder.parent, Path(package.__file__).parent]:
            for q in [p] + list(p.parents):
                if not os.stat(q).st_mode & 0o001:
                    pytest.skip(f"{q} is not open to other users")
    assert subprocess.run([sys.executable, "-c", code], **user).returncode == 0
    assert not any(folder.iterdir())
