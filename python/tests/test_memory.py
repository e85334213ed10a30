"""A large read takes the array's memory and little else, measured in a
child process by its resident high-water mark."""

import subprocess
import sys
import textwrap

import numpy as np
import pytest

import tamrik_bmp

CHILD = textwrap.dedent("""
    import sys, numpy, tamrik_bmp

    def status(field):
        with open("/proc/self/status") as f:
            return next(int(line.split()[1]) * 1024 for line in f if line.startswith(field + ":"))

    path, mode = sys.argv[1], sys.argv[2]
    tamrik_bmp.read(tamrik_bmp.encode(numpy.zeros((8, 8, 3), numpy.uint8)))
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # the high-water mark starts again from here
    before = status("VmRSS")
    pixels = tamrik_bmp.read(path, mode=mode)
    print(status("VmHWM") - before, pixels.nbytes)
""")

SIDE = 4096
# The reader's block of rows (at most 256 KiB of rows, read through a buffer
# of a few hundred kilobytes), with room for the allocator's own pages.
ROW_BLOCK = 4 << 20


@pytest.fixture(scope="module")
def large(tmp_path_factory):
    path = tmp_path_factory.mktemp("large") / "large.bmp"
    tamrik_bmp.write(path, (np.arange(SIDE * SIDE * 3) % 251).astype(np.uint8).reshape(SIDE, SIDE, 3))
    return path


def peak_and_array(path, mode):
    out = subprocess.run([sys.executable, "-c", CHILD, str(path), mode], capture_output=True, text=True, check=True)
    peak, array = map(int, out.stdout.split())
    return peak, array


@pytest.mark.parametrize("mode", ["rgb", "rgba"])
def test_a_large_read_takes_the_array_and_the_image_it_is_exported_from(large, mode):
    peak, array = peak_and_array(large, mode)
    image = SIDE * SIDE * 4
    assert array <= peak <= array + image + ROW_BLOCK


@pytest.mark.xfail(strict=True, reason="the pixels pass through an image until the library decodes straight into "
                                       "the caller's rows")
@pytest.mark.parametrize("mode", ["rgb", "rgba"])
def test_a_large_read_peaks_within_the_array_and_one_row_block(large, mode):
    peak, array = peak_and_array(large, mode)
    assert array <= peak <= array + ROW_BLOCK
