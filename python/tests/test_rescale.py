"""rescale(): the library's sizes for each mode, its pixels for every
channel count and thread count, and its refusals."""

import numpy as np
import pytest

import tamrik_bmp
from support import picture


@pytest.mark.parametrize("shape, mode, size, new_shape", [
    ((40, 100), "P", 50, (20, 50)),
    ((40, 100), "p", 33, (13, 33)),
    ((40, 100), "W", 30, (12, 30)),
    ((40, 100), "H", 10, (10, 25)),
    ((40, 100), "F", 50, (20, 50)),   # wide: the W rule
    ((100, 40), "F", 50, (50, 20)),   # tall: the H rule
    ((40, 100), "P", 0, (1, 1)),      # sides below 1 become 1
])
def test_new_sizes(shape, mode, size, new_shape):
    for channels in (1, 3, 4):
        array = picture(*shape, channels)
        result = tamrik_bmp.rescale(array, mode, size)
        assert result.shape == new_shape + array.shape[2:] and result.dtype == np.uint8


def test_pixels_follow_the_library_for_every_channel_count():
    rgb = picture(31, 47, 3)
    resized = tamrik_bmp.rescale(rgb, "P", 170)
    assert np.array_equal(tamrik_bmp.rescale(rgb, "P", 100), rgb)
    # The library truncates each interpolated value: a flat picture may lose a unit.
    flat = tamrik_bmp.rescale(np.full((31, 47, 3), 93, np.uint8), "W", 80)
    assert flat.min() >= 92 and flat.max() == 93
    # The same pixels with alpha (opaque afterwards) and as grey.
    rgba = np.concatenate([rgb, np.zeros((31, 47, 1), np.uint8)], axis=2)
    with_alpha = tamrik_bmp.rescale(rgba, "P", 170)
    assert np.array_equal(with_alpha[..., :3], resized) and (with_alpha[..., 3] == 255).all()
    grey = picture(31, 47, 1)
    as_rgb = tamrik_bmp.rescale(np.repeat(grey[..., None], 3, axis=2), "P", 170)
    assert np.array_equal(tamrik_bmp.rescale(grey, "P", 170), as_rgb[..., 0])
    # Any layout, any thread count.
    assert np.array_equal(tamrik_bmp.rescale(np.asfortranarray(rgb), "P", 170), resized)
    assert np.array_equal(tamrik_bmp.rescale(rgb, "P", 170, threads=3), resized)


@pytest.mark.parametrize("mode, size, error", [("X", 50, ValueError), ("PW", 50, ValueError), (None, 50, ValueError),
                                               ("P", 2**31, ValueError), ("P", 1.5, TypeError),
                                               ("P", 2**31 - 1, ValueError)])
def test_refusals(mode, size, error):
    with pytest.raises(error):
        tamrik_bmp.rescale(picture(4, 4, 3), mode, size)
