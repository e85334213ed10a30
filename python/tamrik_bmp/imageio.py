"""An imageio v3 plugin, "tamrik_bmp": ``imageio.v3.imread(path,
plugin="tamrik_bmp")``, and after register() the first choice for ``.bmp``
and ``.dib`` files.

    >>> import imageio.v3 as iio
    >>> import tamrik_bmp.imageio
    >>> tamrik_bmp.imageio.register()
    >>> iio.imread("scan.bmp", mode="gray")
    >>> iio.imwrite("out.bmp", pixels, depth=8)

read() takes read()'s keywords of tamrik_bmp (mode, formats, pixel_limit,
allow_truncated, threads), write() those of tamrik_bmp.write (depth,
keep_alpha, dpi, threads).
"""

from __future__ import annotations

from typing import Any, Dict, Iterator, Optional

import numpy as np
from imageio.core.request import URI_BYTES, URI_FILENAME, InitializationError, IOMode, Request
from imageio.core.v3_plugin_api import ImageProperties, PluginV3

import tamrik_bmp

__all__ = ["register", "TamrikBmpPlugin"]

PLUGIN_NAME = "tamrik_bmp"
_EXTENSIONS = (".bmp", ".dib")


class TamrikBmpPlugin(PluginV3):
    """Reads and writes single BMP images through tamrik_bmp."""

    def __init__(self, request: Request) -> None:
        super().__init__(request)
        self._source = None
        if request.mode.io_mode == IOMode.read:
            self._source = request.get_local_filename() if request._uri_type == URI_FILENAME else \
                request.get_file().read()
            try:
                self._info = tamrik_bmp.read_info(self._source)
            except tamrik_bmp.BmpError as error:
                raise InitializationError(f"tamrik_bmp can not read {request.raw_uri!r}: {error}") from error
        elif (request.extension or request.format_hint) not in _EXTENSIONS + (None,):
            raise InitializationError(f"tamrik_bmp writes BMP files, not {request.extension}")

    def read(self, *, index: Optional[int] = None, **options: Any) -> np.ndarray:
        if index not in (None, 0, ...):
            raise IndexError("a BMP file holds one image")
        pixels = tamrik_bmp.read(self._source, **options)
        return pixels[None] if index is ... else pixels

    def iter(self, **options: Any) -> Iterator[np.ndarray]:
        yield self.read(**options)

    def write(self, ndimage: Any, *, is_batch: bool = False, **options: Any) -> Optional[bytes]:
        array = np.asarray(ndimage)
        if is_batch:
            if array.shape[0] != 1:
                raise ValueError("a BMP file holds one image")
            array = array[0]
        if self.request._uri_type == URI_BYTES:
            return tamrik_bmp.encode(array, **options)
        if self.request._uri_type == URI_FILENAME:
            tamrik_bmp.write(self.request.get_local_filename(), array, **options)
        else:
            self.request.get_file().write(tamrik_bmp.encode(array, **options))
        return None

    def properties(self, index: Optional[int] = None, **options: Any) -> ImageProperties:
        shape = self._info.shape
        mode = options.get("mode")
        if mode is not None:
            shape = shape[:2] if mode == "gray" else shape[:2] + (3 if mode in ("rgb", "bgr") else 4,)
        if index is ...:
            return ImageProperties(shape=(1,) + shape, dtype=np.dtype(np.uint8), n_images=1, is_batch=True)
        return ImageProperties(shape=shape, dtype=np.dtype(np.uint8))

    def metadata(self, index: Optional[int] = None, exclude_applied: bool = True, **options: Any) -> Dict[str, Any]:
        info = self._info
        return {"dpi": info.dpi, "bit_depth": info.bit_depth, "compression": info.compression,
                "header_kind": info.header_kind, "top_down": info.top_down, "has_alpha": info.has_alpha,
                "file_header": dict(info.file_header), "info_header": dict(info.info_header)}


def register() -> None:
    """Make "tamrik_bmp" a known imageio plugin and the first one tried for .bmp and .dib files."""
    from imageio.config import PluginConfig, extension_list, known_extensions, known_plugins
    from imageio.config.extensions import FileExtension

    known_plugins[PLUGIN_NAME] = PluginConfig(name=PLUGIN_NAME, class_name="TamrikBmpPlugin",
                                              module_name="tamrik_bmp.imageio")
    for extension in _EXTENSIONS:
        if extension not in known_extensions:
            entry = FileExtension(name="Windows Bitmap", extension=extension, priority=[])
            known_extensions[extension] = [entry]
            extension_list.append(entry)
        for entry in known_extensions[extension]:
            if PLUGIN_NAME in entry.priority:
                entry.priority.remove(PLUGIN_NAME)
            entry.priority.insert(0, PLUGIN_NAME)
