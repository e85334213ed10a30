#!/usr/bin/python3
"""Regenerates tests/decode/bmpsuite.manifest from the library's own decodes and
checks each decode against Pillow's and ImageMagick's.

usage: tools/make_bmpsuite_manifest.py BMPSUITE_DUMP CORPUS_DIR [MANIFEST]

BMPSUITE_DUMP is the test tool of the same name (build/dev/bin/). Each
manifest line: NAME FULL_STATUS WIDTH HEIGHT RGBA_FNV1A STRICT_STATUS,
then after '#' which peers decode the file to the same RGBA bytes and the
decoder's reason for a refusal. 'rgb' marks a peer that agrees on colour
everywhere and differs only where this decoder leaves pixels unset (alpha 0).
"""

import os
import subprocess
import sys
import tempfile

from PIL import Image


def pillow_rgba(path):
    try:
        with Image.open(path) as im:
            return im.size, im.convert("RGBA").tobytes()
    except Exception:  # Pillow refuses: any of its errors
        return None


def magick_rgba(path):
    try:
        size = subprocess.run(["identify", "-format", "%w %h\n", path], capture_output=True, check=True, timeout=60)
        w, h = map(int, size.stdout.split(b"\n")[0].split())
        out = subprocess.run(["convert", path + "[0]", "-depth", "8", "rgba:-"], capture_output=True, check=True,
                             timeout=60)
        if len(out.stdout) != 4 * w * h:
            return None
        return (w, h), out.stdout
    except Exception:
        return None


def agreement(ours, size, peer):
    if peer is None or peer[0] != size:
        return None
    theirs = peer[1]
    if theirs == ours:
        return "same"
    # Equal colours, and alpha differing only where we leave pixels unset.
    for k in range(0, len(ours), 4):
        if ours[k:k + 3] != theirs[k:k + 3]:
            return None
        if ours[k + 3] != theirs[k + 3] and ours[k + 3] != 0:
            return None
    return "rgb"


def main():
    dump, corpus = sys.argv[1], sys.argv[2]
    manifest = sys.argv[3] if len(sys.argv) > 3 else os.path.join(os.path.dirname(__file__), "..", "tests",
                                                                   "decode", "bmpsuite.manifest")
    names = sorted(os.path.relpath(os.path.join(d, f), corpus).replace(os.sep, "/")
                   for d, _, files in os.walk(corpus) for f in files if f.endswith(".bmp"))
    lines = subprocess.run([dump, corpus] + names, capture_output=True, check=True, text=True).stdout.splitlines()
    out = ["# The full decoder (Formats::all) and the strict reader on every file of the BMP corpus.",
           "# Regenerate with tools/make_bmpsuite_manifest.py; see there for the columns.",
           "# NAME FULL_STATUS WIDTH HEIGHT RGBA_FNV1A STRICT_STATUS # PEERS; REASON"]
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        for line in lines:
            name, full, w, h, digest, strict, detail = line.split(" ", 6)
            path = os.path.join(corpus, name)
            peers = []
            if full in ("ok", "truncated"):
                raw = os.path.join(tmp, "rgba")
                subprocess.run([dump, "--rgba", path, raw], check=True)
                with open(raw, "rb") as f:
                    ours = f.read()
                size = (int(w), int(h))
                for peer_name, peer in (("pillow", pillow_rgba(path)), ("magick", magick_rgba(path))):
                    a = agreement(ours, size, peer)
                    if a == "same":
                        peers.append(peer_name)
                    elif a == "rgb":
                        peers.append(peer_name + "-rgb")
                if name.startswith("g/") and "pillow" not in peers:
                    problems.append(f"{name}: not equal to Pillow ({' '.join(peers) or 'no peer'})")
                if name.startswith("q/") and not peers:
                    problems.append(f"{name}: equal to no peer")
            elif name.startswith("g/"):
                problems.append(f"{name}: refused ({full}, {detail})")
            else:
                if pillow_rgba(path) is not None:
                    peers.append("pillow-reads")
                if magick_rgba(path) is not None:
                    peers.append("magick-reads")
            note = " ".join(peers) or "-"
            reason = detail if detail != "-" else ""
            out.append(f"{name} {full} {w} {h} {digest} {strict} # {note}" + (f"; {reason}" if reason else ""))
    with open(manifest, "w") as f:
        f.write("\n".join(out) + "\n")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
