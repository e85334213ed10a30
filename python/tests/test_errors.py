"""Bad input of every kind: the library's refusal, as a BmpError with its
status and reason, or its pixels, and never a crash."""

import random
import struct

import pytest

import tamrik_bmp
from support import CORPUS_NAMES, REPO, check_read

FUZZ_INPUTS = sorted((REPO / "tests" / "fuzz_corpus" / "decode").iterdir())


def cut_and_flipped(corpus, out):
    """Every corpus file cut at the header's edges and at random lengths, and
    with bytes of its headers and data changed: (cut files, changed files)."""
    rng = random.Random(32)
    cut, changed_files = [], []
    for k, name in enumerate(CORPUS_NAMES):
        data = (corpus / name).read_bytes()
        lengths = {0, 1, 2, 6, 13, 14, 17, 18, 30, 53, 54, 70, 122, len(data) // 2, len(data) - 1}
        lengths |= {rng.randrange(len(data)) for _ in range(4)}
        for j, n in enumerate(sorted(n for n in lengths if n < len(data))):
            cut.append(out / f"{k}-cut-{j}.bmp")
            cut[-1].write_bytes(data[:n])
        for j in range(4):
            changed = bytearray(data)
            for _ in range(rng.choice((1, 3, 8))):
                at = rng.randrange(min(len(data), 160)) if rng.random() < 0.7 else rng.randrange(len(data))
                changed[at] = rng.randrange(256)
            changed_files.append(out / f"{k}-changed-{j}.bmp")
            changed_files[-1].write_bytes(changed)
    return cut, changed_files


@pytest.fixture(scope="module")
def hostile(corpus, tmp_path_factory):
    return cut_and_flipped(corpus, tmp_path_factory.mktemp("hostile"))


# Files cut short are what allow_truncated reads; the others, with headers
# of any size, would have it fill pictures of up to a gigabyte.
@pytest.mark.parametrize("reader, options, which", [
    ("all", {}, "all"), ("strict", {"formats": "strict"}, "all"), ("truncated", {"allow_truncated": True}, "cut")])
def test_hostile_files_read_as_the_library_reads_them(hostile, oracle, reader, options, which):
    cut, changed = hostile
    files = cut if which == "cut" else FUZZ_INPUTS + cut + changed
    for path, expected in zip(files, oracle.decode(files, reader=reader)):
        check_read(path, expected, **options)
        check_read(path.read_bytes(), expected, **options)


def header(width, height, depth=24, size=40, compression=0, data=b""):
    info = struct.pack("<IiiHHIIiiII", size, width, height, 1, depth, compression, 0, 2835, 2835, 0, 0)
    info += bytes(size - 40)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(data), 0, 0, 14 + len(info)) + info + data


def test_a_picture_too_large_for_memory_is_memory_error():
    giant = header(2**31 - 1, 2**31 - 1)
    with pytest.raises(tamrik_bmp.BmpError) as refused:
        tamrik_bmp.read(giant)
    assert refused.value.status == "too_many_pixels"
    with pytest.raises(MemoryError):
        tamrik_bmp.read(giant, pixel_limit=None, allow_truncated=True)


@pytest.mark.parametrize("data, status, reason", [
    (b"", "bad_header", "header cut short"),
    (b"PK\x03\x04", "not_bmp", ""),
    (b"BM", "bad_header", "header cut short"),
    (header(5, 5, size=100), "bad_header", "unknown info header size"),
    (header(5, 5, depth=7), "bad_header", "impossible bits per pixel"),
    (header(0, 5), "bad_header", "width below 1"),
    (header(5, 5), "bad_header", "pixel data shorter than the header announces"),
    (header(5, 5, compression=4), "unsupported", "JPEG compression"),
])
def test_small_hostile_headers(data, status, reason):
    with pytest.raises(tamrik_bmp.BmpError) as refused:
        tamrik_bmp.read(data)
    assert (refused.value.status, refused.value.reason, refused.value.filename) == (status, reason, None)
    assert isinstance(refused.value, ValueError)
