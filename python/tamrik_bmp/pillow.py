"""A Pillow plugin: after register(), ``PIL.Image.open`` of a BMP file decodes
it with tamrik_bmp, which reads every variant (RLE, bit fields, OS/2 headers,
2 bits, top-down rows) and releases the interpreter lock while it decodes.

    >>> import tamrik_bmp.pillow
    >>> tamrik_bmp.pillow.register()
    >>> PIL.Image.open("scan.bmp").convert("L")

Images open as "RGB", or "RGBA" where the file carries alpha. Saving is left
to Pillow's own BMP writer; unregister() puts Pillow's reader back.
"""

from __future__ import annotations

from PIL import BmpImagePlugin, Image, ImageFile

import tamrik_bmp

__all__ = ["register", "unregister", "TamrikBmpImageFile"]

_DECODER = "tamrik_bmp"
# Enough of a file for its headers: the file header, the longest info
# header and the masks that may follow a 40-byte one.
_HEADER_BYTES = 14 + 124 + 16
_RLE8, _RLE4 = 1, 2


def _accept(prefix: bytes) -> bool:
    return prefix[:2] == b"BM"


class TamrikBmpImageFile(ImageFile.ImageFile):
    """A BMP file opened by tamrik_bmp."""

    format = "BMP"
    format_description = "Windows Bitmap (tamrik_bmp)"

    def _open(self) -> None:
        head = self.fp.read(_HEADER_BYTES)
        try:
            info = tamrik_bmp.read_info(head)
        except tamrik_bmp.BmpError as error:
            raise SyntaxError(str(error)) from error
        pixels = None
        mode = info.mode
        if info.header_kind == "windows" and info.compression in (_RLE8, _RLE4):
            # Whether a run-length file leaves pixels unset (alpha 0) shows
            # only in its data: it is decoded now.
            self.fp.seek(0)
            pixels = tamrik_bmp.read(self.fp.read())
            mode = "rgba" if pixels.shape[2] == 4 else "rgb"
        # Pillow 10.1 and later keep the mode behind a read-only property.
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = mode.upper()
        else:
            self.mode = mode.upper()
        self._size = (info.width, info.height)
        self.info["dpi"] = info.dpi
        self.tile = [(_DECODER, (0, 0) + self.size, 0, (mode, pixels))]


class _TamrikBmpDecoder(ImageFile.PyDecoder):
    _pulls_fd = True

    def decode(self, buffer):
        mode, pixels = self.args
        if pixels is None:
            pixels = tamrik_bmp.read(self.fd.read(), mode=mode)
        self.set_as_raw(pixels.tobytes(), mode.upper())
        return -1, 0


def register() -> None:
    """Make PIL.Image.open read BMP files with tamrik_bmp."""
    Image.register_open(TamrikBmpImageFile.format, TamrikBmpImageFile, _accept)
    Image.register_decoder(_DECODER, _TamrikBmpDecoder)


def unregister() -> None:
    """Give BMP files back to Pillow's own reader."""
    Image.register_open(BmpImagePlugin.BmpImageFile.format, BmpImagePlugin.BmpImageFile, BmpImagePlugin._accept)
