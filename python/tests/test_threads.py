"""Threads: reads and writes on a ThreadPoolExecutor give what one thread
gives, and the interpreter lock is free while a file is decoded or encoded."""

import subprocess
import sys
import textwrap
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import tamrik_bmp
from support import CORPUS_NAMES, picture


def readable(corpus):
    names = []
    for name in CORPUS_NAMES:
        try:
            tamrik_bmp.read(corpus / name)
            names.append(name)
        except tamrik_bmp.BmpError:
            pass
    return names


def test_thread_pool_reads_and_writes_as_one_thread(corpus, tmp_path):
    names = readable(corpus) * 4
    large = tmp_path / "large.bmp"
    tamrik_bmp.write(large, picture(1024, 1536, 3))
    sources = [corpus / n for n in names] + [large] * 8 + [(corpus / n).read_bytes() for n in names[:20]]
    alone = [tamrik_bmp.read(s) for s in sources]
    pictures = [picture(40 + k, 60, (1, 3, 4)[k % 3], seed=k) for k in range(48)]
    encoded = [tamrik_bmp.encode(p, depth=(1, 4, 8, 16, 24, 32)[k % 6]) for k, p in enumerate(pictures)]
    with ThreadPoolExecutor(8) as pool:
        together = list(pool.map(tamrik_bmp.read, sources))
        encoded_together = list(pool.map(lambda k: tamrik_bmp.encode(pictures[k], depth=(1, 4, 8, 16, 24, 32)[k % 6]),
                                         range(len(pictures))))
        rescaled = list(pool.map(lambda a: tamrik_bmp.rescale(a, "P", 150), alone[:30]))
    assert all(np.array_equal(a, b) for a, b in zip(alone, together))
    assert encoded == encoded_together
    assert all(np.array_equal(tamrik_bmp.rescale(a, "P", 150), r) for a, r in zip(alone[:30], rescaled))


@pytest.mark.parametrize("threads", [0, 2, 4, -1])
def test_threads_option_gives_the_same_pixels(threads, tmp_path):
    array = picture(1500, 1300, 3)
    for depth in (8, 24):
        data = tamrik_bmp.encode(array, depth=depth)
        assert tamrik_bmp.encode(array, depth=depth, threads=threads) == data
        assert np.array_equal(tamrik_bmp.read(data, threads=threads), tamrik_bmp.read(data))
    assert np.array_equal(tamrik_bmp.rescale(array, "P", 66, threads=threads), tamrik_bmp.rescale(array, "P", 66))


# A read of a FIFO waits in the library until the other end writes into it,
# and a write until the other end reads: with the interpreter lock held, the
# main thread could never do either. Run in a child, so that a lock held is
# a timeout rather than a test run that never ends.
FIFO_CHILD = textwrap.dedent("""
    import os, sys, threading, numpy, tamrik_bmp
    fifo, data = sys.argv[1], tamrik_bmp.encode(numpy.full((300, 200, 3), 7, numpy.uint8))
    os.mkfifo(fifo)
    out = {}
    if sys.argv[2] == "read":
        reader = threading.Thread(target=lambda: out.update(pixels=tamrik_bmp.read(fifo)))
        reader.start()
        with open(fifo, "wb") as f:
            f.write(data)
        reader.join()
        sys.exit(0 if (out["pixels"] == 7).all() else 1)
    writer = threading.Thread(target=lambda: tamrik_bmp.write(fifo, numpy.full((300, 200, 3), 7, numpy.uint8)))
    writer.start()
    with open(fifo, "rb") as f:
        got = f.read()
    writer.join()
    sys.exit(0 if got == data else 1)
""")


@pytest.mark.parametrize("direction", ["read", "write"])
def test_the_interpreter_lock_is_free_during_file_io(direction, tmp_path):
    child = subprocess.run([sys.executable, "-c", FIFO_CHILD, str(tmp_path / "fifo"), direction], timeout=60)
    assert child.returncode == 0
