"""Every file of the BMP corpus reads as the C++ library reads it, in every
mode and by every reader, and as Pillow reads it where Pillow agrees."""

import numpy as np
import pytest

import tamrik_bmp
from support import CORPUS_NAMES, MODES, check_read, need_peer

# The corpus files that Pillow 9.4 reads otherwise than the library, and why.
PILLOW_DIFFERS = {
    # Pillow 9.4's run-length decoder takes delta codes and runs cut short or
    # broken otherwise, and paints the pixels a file skips opaque; the
    # library leaves them unset (the first colour of the table, alpha 0).
    "b/badrle.bmp": "RLE", "b/badrle4.bmp": "RLE", "b/badrle4bis.bmp": "RLE", "b/badrle4ter.bmp": "RLE",
    "b/badrlebis.bmp": "RLE", "b/badrleter.bmp": "RLE", "q/pal4rlecut.bmp": "RLE", "q/pal4rletrns.bmp": "RLE",
    "q/pal8rlecut.bmp": "RLE", "q/pal8rletrns.bmp": "RLE",
    # Pillow 9.4's RLE4 decoder; ImageMagick reads the file as the library does.
    "g/pal4rle.bmp": "RLE4",
    # Indices past the colour table: Pillow gives a grey of the index, the library black.
    "b/pal8badindex.bmp": "indices past the table",
    # Pillow drops the 1-bit alpha mask of a 16-bit file; the colours agree.
    "q/rgba16-5551.bmp": "16-bit alpha mask",
}


def test_corpus_present(corpus):
    assert {"g", "q", "b"} <= {name.split("/")[0] for name in CORPUS_NAMES}


@pytest.mark.parametrize("name", CORPUS_NAMES)
def test_reads_as_the_library(name, corpus, oracle):
    for reader, options in (("all", {}), ("strict", {"formats": "strict"}), ("truncated", {"allow_truncated": True})):
        for mode in MODES if reader == "all" else (None,):
            check_read(corpus / name, oracle.corpus(mode, reader)[name], mode=mode, **options)


@pytest.mark.parametrize("name", CORPUS_NAMES)
def test_pillow_agrees(name, corpus, oracle):
    Image = need_peer("PIL.Image")
    try:
        with Image.open(corpus / name) as image:
            theirs = np.asarray(image.convert("RGBA"))
    except Exception:  # Pillow refuses the file: any of its errors
        pytest.skip("Pillow does not read it")
    try:
        ours = tamrik_bmp.read(corpus / name, mode="rgba")
    except tamrik_bmp.BmpError as refused:
        pytest.fail(f"Pillow reads it, the library refuses it: {refused}")
    if name in PILLOW_DIFFERS:
        assert not np.array_equal(ours, theirs), f"Pillow now agrees ({PILLOW_DIFFERS[name]}): drop the entry"
        return
    assert np.array_equal(ours, theirs)
