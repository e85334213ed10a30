"""python -m tamrik_bmp info."""

import subprocess
import sys


def test_info_describes_files_and_names_refusals(corpus):
    run = subprocess.run([sys.executable, "-m", "tamrik_bmp", "info", str(corpus / "g/pal8os2.bmp"),
                          str(corpus / "q/rgb24jpeg.bmp"), str(corpus / "missing.bmp")], capture_output=True, text=True)
    assert run.returncode == 1
    assert run.stdout == f"{corpus / 'g/pal8os2.bmp'}: 127 x 64, 8 bits, compression 0, 12-byte os2_v1 header, " \
                         "96 x 96 dpi\n"
    assert run.stderr.splitlines() == [f"{corpus / 'q/rgb24jpeg.bmp'}: unsupported format: JPEG compression",
                                       f"[Errno 2] No such file or directory: '{corpus / 'missing.bmp'}'"]
