"""Functions, exceptions and headers pickle, and cross process pools intact."""

import multiprocessing
import pickle
from concurrent.futures import ProcessPoolExecutor

import numpy as np
import pytest

import tamrik_bmp
from support import need_peer

FUNCTIONS = {"": ["read", "read_info", "write", "encode", "rescale"],
             "dask": ["imread", "convert", "read_chunk", "convert_one"],
             "pillow": ["register", "unregister"], "imageio": ["register"]}


@pytest.mark.parametrize("module, name", [(m, n) for m, names in FUNCTIONS.items() for n in names])
def test_functions_pickle(module, name):
    function = getattr(need_peer("tamrik_bmp." + module) if module else tamrik_bmp, name)
    assert pickle.loads(pickle.dumps(function)) is function


def test_errors_and_headers_pickle(corpus):
    with pytest.raises(tamrik_bmp.BmpError) as refused:
        tamrik_bmp.read(corpus / "q/rgb24jpeg.bmp")
    again = pickle.loads(pickle.dumps(refused.value))
    assert type(again) is tamrik_bmp.BmpError
    assert (again.status, again.reason, again.filename, str(again)) == \
        ("unsupported", "JPEG compression", corpus / "q/rgb24jpeg.bmp", str(refused.value))
    warning = pickle.loads(pickle.dumps(tamrik_bmp.TruncatedWarning("cut")))
    assert type(warning) is tamrik_bmp.TruncatedWarning
    info = tamrik_bmp.read_info(corpus / "g/rgb24.bmp")
    assert pickle.loads(pickle.dumps(info)) == info


def test_process_pool_ships_reads_and_their_errors(corpus):
    with ProcessPoolExecutor(2, mp_context=multiprocessing.get_context("spawn")) as pool:
        pixels = pool.submit(tamrik_bmp.read, corpus / "g/pal8.bmp").result()
        refused = pool.submit(tamrik_bmp.read, corpus / "b/badbitcount.bmp").exception()
    assert np.array_equal(pixels, tamrik_bmp.read(corpus / "g/pal8.bmp"))
    assert type(refused) is tamrik_bmp.BmpError and refused.reason == "impossible bits per pixel"
