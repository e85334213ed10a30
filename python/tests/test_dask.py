"""tamrik_bmp.dask on a real cluster: two worker processes on 127.0.0.1."""

import os

import numpy as np
import pytest

import tamrik_bmp
from support import need_peer, picture


@pytest.fixture(scope="module")
def client():
    distributed = need_peer("distributed")
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                       dashboard_address=None)
    client = distributed.Client(cluster)
    yield client
    client.close()
    cluster.close()


@pytest.fixture(scope="module")
def tdask():
    return need_peer("tamrik_bmp.dask")


@pytest.fixture
def folder(tmp_path):
    """Five pictures of one size, each at its own depth."""
    for k, depth in enumerate((1, 8, 16, 24, 32)):
        tamrik_bmp.write(tmp_path / f"{k}.bmp", picture(30, 41, 3, seed=k), depth=depth)
    return tmp_path


def test_the_workers_are_processes_of_their_own(client):
    pids = client.run(os.getpid)
    assert len(pids) == 2 and os.getpid() not in pids.values()


def test_imread_is_lazy_with_one_chunk_a_file(client, tdask, folder):
    # Headers accepted, data cut short: read_info takes it, its chunk's read refuses it.
    data = (folder / "4.bmp").read_bytes()
    (folder / "5.bmp").write_bytes(data[:len(data) // 2])
    stack = tdask.imread(str(folder / "*.bmp"))
    assert stack.shape == (6, 30, 41, 3) and stack.dtype == np.uint8
    assert stack.chunks == ((1,) * 6, (30,), (41,), (3,))
    expected = np.stack([tamrik_bmp.read(folder / f"{k}.bmp") for k in range(5)])
    assert np.array_equal(client.compute(stack[:5]).result(), expected)
    assert np.array_equal(stack[:5].mean(axis=(1, 2, 3)).compute(), expected.mean(axis=(1, 2, 3)))
    with pytest.raises(tamrik_bmp.BmpError) as refused:
        client.compute(stack[5]).result()
    assert refused.value.reason == "pixel data shorter than the header announces"
    grey = tdask.imread([folder / "0.bmp", folder / "1.bmp"], mode="gray")
    assert grey.shape == (2, 30, 41)
    assert np.array_equal(grey.compute(), np.stack([tamrik_bmp.read(folder / f"{k}.bmp", mode="gray")
                                                    for k in range(2)]))


def test_imread_refuses_files_of_another_size(tdask, folder):
    tamrik_bmp.write(folder / "9.bmp", picture(31, 41, 3))
    with pytest.raises(ValueError, match="9.bmp is 41 x 31"):
        tdask.imread(str(folder / "*.bmp"))
    with pytest.raises(FileNotFoundError):
        tdask.imread(str(folder / "*.png"))


def test_convert_survives_a_bad_file(client, tdask, folder, tmp_path_factory):
    (folder / "3.bmp").write_bytes(b"BM" + bytes(40))  # planted: a header cut short
    (folder / "notes.txt").write_text("not a picture")
    out = tmp_path_factory.mktemp("converted")
    paths = sorted(str(p) for p in folder.iterdir())
    records = sorted(client.compute(tdask.convert(paths, out, depth=8)).result())
    assert records == sorted([(str(folder / f"{k}.bmp"), "ok", "") for k in (0, 1, 2, 4)] +
                             [(str(folder / "3.bmp"), "bad_header", "unknown info header size"),
                              (str(folder / "notes.txt"), "not_bmp", "")])
    assert sorted(os.listdir(out)) == ["0.bmp", "1.bmp", "2.bmp", "4.bmp"]
    for k in (0, 1, 2, 4):
        source = tamrik_bmp.read(folder / f"{k}.bmp")
        assert (out / f"{k}.bmp").read_bytes() == tamrik_bmp.encode(source, depth=8)
    # A folder that does not exist: every write fails, with its cause.
    failed = tdask.convert(str(folder / "[0-2].bmp"), out / "missing").compute()
    assert [(status, reason) for _, status, reason in failed] == [("cannot_open", "No such file or directory (the folder does not exist)")] * 3
