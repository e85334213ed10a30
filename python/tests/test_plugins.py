"""The Pillow and imageio plugins, each through its host library."""

import io

import numpy as np
import pytest

import tamrik_bmp
from support import need_peer, picture


@pytest.fixture
def pillow():
    Image = need_peer("PIL.Image")
    plugin = need_peer("tamrik_bmp.pillow")
    plugin.register()
    yield Image
    plugin.unregister()


# Pillow's own reader refuses the first three; the last is run-length
# data with skipped pixels, read with alpha.
@pytest.mark.parametrize("name", ["g/rgb24.bmp", "g/pal8os2.bmp", "q/rgba32abf.bmp", "q/pal2.bmp",
                                  "q/rgb16-231.bmp", "q/pal8rletrns.bmp"])
def test_pillow_opens_bmp_files_with_tamrik_bmp(pillow, name, corpus):
    with pillow.open(corpus / name) as image:
        assert type(image).__module__ == "tamrik_bmp.pillow" and image.format == "BMP"
        expected = tamrik_bmp.read(corpus / name)
        assert image.size == (expected.shape[1], expected.shape[0])
        assert image.mode == ("RGBA" if expected.shape[2] == 4 else "RGB")
        assert np.array_equal(np.asarray(image), expected)
        assert image.info["dpi"] == tamrik_bmp.read_info(corpus / name).dpi
    with pillow.open(io.BytesIO((corpus / name).read_bytes())) as image:
        assert np.array_equal(np.asarray(image.convert("L")), np.asarray(pillow.fromarray(expected).convert("L")))


def test_pillow_refusals_and_unregister(pillow, corpus):
    with pytest.raises(tamrik_bmp.BmpError) as refused:
        pillow.open(corpus / "b/shortfile.bmp").load()
    assert refused.value.reason == "pixel data shorter than the header announces"
    with pytest.raises(pillow.UnidentifiedImageError):
        pillow.open(corpus / "b/badbitcount.bmp")
    plugin = need_peer("tamrik_bmp.pillow")
    plugin.unregister()
    with pillow.open(corpus / "g/rgb24.bmp") as image:
        assert type(image).__module__ == "PIL.BmpImagePlugin"
    plugin.register()


@pytest.fixture
def iio():
    need_peer("imageio")
    v3 = need_peer("imageio.v3")
    if not hasattr(v3, "imopen"):
        pytest.fail("imageio has no v3 API (2.16 or newer is needed)")
    need_peer("tamrik_bmp.imageio").register()
    return v3


def test_imageio_reads_and_writes_through_the_plugin(iio, corpus, tmp_path):
    path = corpus / "q/rgba32abf.bmp"
    expected = tamrik_bmp.read(path)
    assert np.array_equal(iio.imread(path, plugin="tamrik_bmp"), expected)
    assert np.array_equal(iio.imread(path.read_bytes(), plugin="tamrik_bmp", mode="gray"),
                          tamrik_bmp.read(path, mode="gray"))
    assert np.array_equal(iio.imread(path, index=..., plugin="tamrik_bmp"), expected[None])
    properties = iio.improps(path, plugin="tamrik_bmp")
    assert properties.shape == expected.shape and properties.dtype == np.uint8
    assert iio.immeta(path, plugin="tamrik_bmp")["compression"] == 6
    # After register() the plugin is the first choice for the extension.
    with iio.imopen(corpus / "g/pal8os2.bmp", "r") as opened:
        assert type(opened).__name__ == "TamrikBmpPlugin"
    array = picture(12, 17, 3)
    iio.imwrite(tmp_path / "out.bmp", array, plugin="tamrik_bmp", depth=8)
    assert (tmp_path / "out.bmp").read_bytes() == tamrik_bmp.encode(array, depth=8)
    assert iio.imwrite("<bytes>", array, extension=".bmp") == tamrik_bmp.encode(array)
    with pytest.raises(IOError):
        iio.imread(corpus / "q/rgb24jpeg.bmp", plugin="tamrik_bmp")
