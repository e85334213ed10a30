#!/usr/bin/python3
"""The Python package against Pillow, OpenCV and imageio: reads and writes of
4096 x 4096 files and of 1,000 small files on one core, medians of
interleaved rounds; the binding's cost over the C++ call; 1, 2 and 4
threads on the small files.

usage: bench/python/bench_python.py [--rounds N] [--core C] [--cores A-B] [--dir DIR]

Needs tamrik_bmp installed (README) and Pillow, OpenCV and imageio v3 in
the same Python. The one-core rows run pinned to --core (default: the
last processor) with OpenCV on one thread; the thread rows on --cores
(default: the last four). Files are made in --dir (default:
build/bench-python), outside the timing. For steady figures on a shared
machine, drop the page cache and compact memory first (as root: sync;
echo 3 > /proc/sys/vm/drop_caches; echo 1 > /proc/sys/vm/compact_memory):
large reads ask for huge pages, which fragmented memory delays.
"""

import argparse
import io
import os
import random
import statistics
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import cv2
import imageio.v3 as iio
import numpy as np
from PIL import Image

import tamrik_bmp

SIDE = 4096
SMALL = 1000
SMALL_SIDE = 256  # the 1,000 files
TINY_SIDE = 64  # the binding's cost a call, and threads on tiny files


def photo(height, width, channels, seed=1):
    """Smooth waves with grain, many distinct colours: the C++ benchmark's picture."""
    rng = np.random.default_rng(seed)
    y, x = np.ogrid[0:height, 0:width]
    layers = []
    for c in range(channels):
        wave = 127.5 + 100 * np.sin(x / (37.0 + 11 * c)) * np.cos(y / (53.0 + 7 * c))
        layers.append(np.clip(wave + rng.integers(-16, 17, (height, width)), 0, 255).astype(np.uint8))
    if channels == 4:
        layers[3] = (x * 255 // max(width - 1, 1) + np.zeros_like(y)).astype(np.uint8)
    return np.stack(layers, axis=-1)


def pillow_read(source, mode):
    with Image.open(source) as image:
        if image.mode != mode:
            image = image.convert(mode)
        return np.asarray(image)


def pillow_write(target, array):
    Image.fromarray(array).save(target, "BMP")


def timed(call, repeat):
    start = time.perf_counter()
    for _ in range(repeat):
        call()
    return (time.perf_counter() - start) / repeat


def run_rounds(rows, rounds):
    """rows: {(workload, implementation): (call, repeat)} -> medians in seconds, rounds interleaved.
    Before each write the files written before are settled on the device,
    outside the timing, so that no write waits on another's write-back."""
    samples = {key: [] for key in rows}
    keys = list(rows)
    rng = random.Random(32)
    for key in keys:  # warm every path once
        rows[key][0]()
    for _ in range(rounds):
        rng.shuffle(keys)
        for key in keys:
            call, repeat = rows[key]
            if key[0].startswith("write"):
                os.sync()
            samples[key].append(timed(call, repeat))
    return {key: statistics.median(values) for key, values in samples.items()}


def make_files(folder):
    folder.mkdir(parents=True, exist_ok=True)
    files = {}
    for depth, channels in ((8, 3), (24, 3), (32, 4)):
        path = folder / f"large{depth}.bmp"
        tamrik_bmp.write(path, photo(SIDE, SIDE, channels), depth=depth, replace="direct")
        files[depth] = path
    small, tiny = [], []
    for k in range(SMALL):
        small.append(folder / f"small{k:04}.bmp")
        tamrik_bmp.write(small[-1], photo(SMALL_SIDE, SMALL_SIDE, 3, seed=k), replace="direct")
        tiny.append(folder / f"tiny{k:04}.bmp")
        tamrik_bmp.write(tiny[-1], photo(TINY_SIDE, TINY_SIDE, 3, seed=k), replace="direct")
    return files, small, tiny


def read_all(reader, paths):
    def run():
        for p in paths:
            reader(p)
    return run


def one_core_rows(files, small, tiny, folder):
    rows = {}
    large = {d: p.read_bytes() for d, p in files.items()}
    for depth, mode in ((24, "RGB"), (32, "RGBA"), (8, "RGB")):
        path, data, w = files[depth], large[depth], f"read/{depth} 4096x4096"
        rows[(w, "ours")] = (lambda p=path: tamrik_bmp.read(p), 1)
        rows[(w, "ours from bytes")] = (lambda d=data: tamrik_bmp.read(d), 1)
        rows[(w, "C++ call from bytes")] = (lambda d=data: tamrik_bmp._core._decode_seconds(d, None, 1), 1)
        rows[(w, "pillow")] = (lambda p=path, m=mode: pillow_read(p, m), 1)
        rows[(w, "opencv imread")] = (lambda p=str(path): cv2.imread(p, cv2.IMREAD_UNCHANGED), 1)
        rows[(w, "opencv imdecode")] = (
            lambda d=data: cv2.imdecode(np.frombuffer(d, np.uint8), cv2.IMREAD_UNCHANGED), 1)
        rows[(w, "imageio")] = (lambda p=path: iio.imread(p), 1)
    w = f"read {SMALL} files {SMALL_SIDE}x{SMALL_SIDE}"
    rows[(w, "ours")] = (read_all(tamrik_bmp.read, small), 1)
    rows[(w, "pillow")] = (read_all(lambda p: pillow_read(p, "RGB"), small), 1)
    rows[(w, "opencv imread")] = (read_all(lambda p: cv2.imread(str(p), cv2.IMREAD_UNCHANGED), small), 1)
    rows[(w, "imageio")] = (read_all(iio.imread, small), 1)
    small_bytes = [p.read_bytes() for p in small]
    w = f"read {SMALL} files {SMALL_SIDE}x{SMALL_SIDE} from bytes"
    rows[(w, "ours")] = (read_all(tamrik_bmp.read, small_bytes), 1)
    rows[(w, "pillow")] = (read_all(lambda d: pillow_read(io.BytesIO(d), "RGB"), small_bytes), 1)
    rows[(w, "opencv imdecode")] = (
        read_all(lambda d: cv2.imdecode(np.frombuffer(d, np.uint8), cv2.IMREAD_UNCHANGED), small_bytes), 1)
    one = tiny[0].read_bytes()
    w = f"read one {TINY_SIDE}x{TINY_SIDE} file from bytes"
    rows[(w, "ours")] = (lambda: tamrik_bmp.read(one), 2000)
    rows[(w, "C++ call")] = (lambda: tamrik_bmp._core._decode_seconds(one, None, 1), 2000)
    rows[(w, "opencv imdecode")] = (lambda: cv2.imdecode(np.frombuffer(one, np.uint8), cv2.IMREAD_UNCHANGED), 2000)
    rows[(w, "pillow")] = (lambda: pillow_read(io.BytesIO(one), "RGB"), 2000)

    for depth, channels in ((24, 3), (32, 4), (8, 3)):
        array = photo(SIDE, SIDE, channels)
        bgr = np.ascontiguousarray(array[..., [2, 1, 0, 3][:channels]])
        target = str(folder / f"out{depth}.bmp")
        w = f"write/{depth} 4096x4096"
        rows[(w, "ours")] = (lambda a=array, d=depth: tamrik_bmp.write(target, a, depth=d, replace="direct"), 1)
        rows[(w, "ours to memory")] = (lambda a=array, d=depth: tamrik_bmp.encode(a, depth=d), 1)
        rows[(w, "C++ call to memory")] = (lambda a=array, d=depth: tamrik_bmp._core._encode_seconds(a, d, 1), 1)
        if depth == 8:
            continue  # the peers write palettes only from their own palette images
        rows[(w, "pillow")] = (lambda a=array: pillow_write(target, a), 1)
        rows[(w, "opencv imwrite")] = (lambda b=bgr: cv2.imwrite(target, b), 1)
        rows[(w, "opencv imencode")] = (lambda b=bgr: cv2.imencode(".bmp", b), 1)
        rows[(w, "imageio")] = (lambda a=array: iio.imwrite(target, a), 1)
    arrays = [photo(SMALL_SIDE, SMALL_SIDE, 3, seed=k) for k in range(SMALL)]
    targets = [str(folder / f"small-out{k:04}.bmp") for k in range(SMALL)]
    w = f"write {SMALL} files {SMALL_SIDE}x{SMALL_SIDE}"
    rows[(w, "ours")] = (lambda: [tamrik_bmp.write(t, a, replace="direct") for t, a in zip(targets, arrays)], 1)
    rows[(w, "pillow")] = (lambda: [pillow_write(t, a) for t, a in zip(targets, arrays)], 1)
    rows[(w, "opencv imwrite")] = (lambda: [cv2.imwrite(t, a) for t, a in zip(targets, arrays)], 1)
    rows[(w, "imageio")] = (lambda: [iio.imwrite(t, a) for t, a in zip(targets, arrays)], 1)
    return rows


def in_threads(reader, paths, threads):
    parts = [paths[k::threads] for k in range(threads)]

    def read_part(part):
        for p in part:
            reader(p)

    def run():
        with ThreadPoolExecutor(threads) as pool:
            list(pool.map(read_part, parts))
    return run


def thread_rows(small, tiny):
    rows = {}
    readers = {"ours": tamrik_bmp.read, "pillow": lambda p: pillow_read(p, "RGB"),
               "opencv imread": lambda p: cv2.imread(str(p), cv2.IMREAD_UNCHANGED)}
    for threads in (1, 2, 4):
        for name, reader in readers.items():
            rows[(f"read {SMALL} files {SMALL_SIDE}x{SMALL_SIDE}, {threads} threads", name)] = \
                (in_threads(reader, small, threads), 1)
            if name != "pillow":
                rows[(f"read {SMALL} files {TINY_SIDE}x{TINY_SIDE}, {threads} threads", name)] = \
                    (in_threads(reader, tiny, threads), 1)
    return rows


def seconds_of(row, value):
    return value * 1e3 if not row.startswith("read one") else value * 1e6


def print_table(medians, unit_note):
    print("| workload | implementation | median | / ours |")
    print("|---|---|---:|---:|")
    for (workload, impl), value in sorted(medians.items()):
        ours = medians.get((workload, "ours"))
        unit = "µs" if workload.startswith("read one") else "ms"
        print(f"| {workload} | {impl} | {seconds_of(workload, value):.3f} {unit} | "
              f"{value / ours:.2f} |" if ours else f"| {workload} | {impl} | {seconds_of(workload, value):.3f} {unit} | |")
    print(unit_note)


def main():
    global SMALL_SIDE
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=11)
    cpus = sorted(os.sched_getaffinity(0))
    parser.add_argument("--core", type=int, default=cpus[-1])
    parser.add_argument("--cores", default=f"{cpus[-4]}-{cpus[-1]}" if len(cpus) >= 4 else None)
    parser.add_argument("--small-side", type=int, default=SMALL_SIDE, help="the side of the 1,000 files")
    parser.add_argument("--dir", type=Path, default=Path(__file__).resolve().parents[2] / "build" / "bench-python")
    args = parser.parse_args()
    SMALL_SIDE = args.small_side
    print(f"load average before: {os.getloadavg()}", file=sys.stderr)
    files, small, tiny = make_files(args.dir)

    cv2.setNumThreads(1)
    os.sched_setaffinity(0, {args.core})
    medians = run_rounds(one_core_rows(files, small, tiny, args.dir), args.rounds)
    print(f"One core (processor {args.core}), medians of {args.rounds} interleaved rounds:\n")
    print_table(medians, "")

    low, high = map(int, args.cores.split("-"))
    os.sched_setaffinity(0, set(range(low, high + 1)))
    threads = run_rounds(thread_rows(small, tiny), args.rounds)
    print(f"\nThreads on processors {args.cores} (OpenCV's own threads: 1), medians of {args.rounds} rounds:\n")
    print_table(threads, "")

    print("\nTargets:\n")
    report = []
    for depth in (24, 32):
        w = f"read/{depth} 4096x4096"
        peers = {k[1]: v for k, v in medians.items() if k[0] == w and k[1] in
                 ("pillow", "opencv imread", "opencv imdecode", "imageio")}
        best = min(peers, key=peers.get)
        report.append((f"read {depth} to {'RGBA' if depth == 32 else 'RGB'} / fastest peer ({best}) <= 0.5",
                       medians[(w, "ours")] / peers[best], 0.5))
        cost = medians[(w, "ours from bytes")] / medians[(w, "C++ call from bytes")] - 1
        report.append((f"binding cost over the C++ call, read {depth} 4096x4096 from bytes <= 10 %", cost * 100, 10))
    for w in (f"read {SMALL} files {SMALL_SIDE}x{SMALL_SIDE}", f"read {SMALL} files {SMALL_SIDE}x{SMALL_SIDE} from bytes"):
        peers = {k[1]: v for k, v in medians.items() if k[0] == w and k[1] != "ours"}
        best = min(peers, key=peers.get)
        report.append((f"{w} / fastest peer ({best}) <= 0.5", medians[(w, "ours")] / peers[best], 0.5))
    w = f"read one {TINY_SIDE}x{TINY_SIDE} file from bytes"
    report.append((f"binding cost over the C++ call, one {TINY_SIDE}x{TINY_SIDE} read <= 5 µs",
                   (medians[(w, "ours")] - medians[(w, "C++ call")]) * 1e6, 5))
    w = "write/24 4096x4096"
    report.append(("binding cost over the C++ call, encode 24 4096x4096 to memory <= 10 %",
                   (medians[(w, "ours to memory")] / medians[(w, "C++ call to memory")] - 1) * 100, 10))
    for side in (SMALL_SIDE, TINY_SIDE):
        w = f"read {SMALL} files {side}x{side}, %d threads"
        speedup = threads[(w % 1, "ours")] / threads[(w % 4, "ours")]
        report.append((f"{SMALL} files {side}x{side}: 4 threads / 1 thread >= 3 (speed-up)", speedup, -3))
    print("| target | this run | met |")
    print("|---|---:|---|")
    for text, value, limit in report:
        met = value >= -limit if limit < 0 else value <= limit
        print(f"| {text} | {value:.2f} | {'met' if met else 'NOT met'} |")
    print(f"\nload average after: {os.getloadavg()}", file=sys.stderr)


if __name__ == "__main__":
    main()
