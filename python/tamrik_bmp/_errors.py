"""The package's exception and warning classes (kept apart from the
extension, which receives them when the package is imported)."""

import os


class BmpError(ValueError):
    """A file the library does not read, or an array it does not write.

    ``status`` is the library's status as one word (``"not_bmp"``,
    ``"bad_header"``, ``"unsupported"``, ``"too_many_pixels"``,
    ``"too_large"``, ...), ``reason`` the reader's cause where it names one
    (``"RLE data ends before its end of bitmap"``, ``"top-down rows"``; ``""``
    where it names none) and ``filename`` the file as the caller named it
    (``None`` for bytes in memory).
    """

    def __init__(self, status: str, reason: str = "", filename=None):
        super().__init__(status, reason, filename)
        self.status = status
        self.reason = reason
        self.filename = filename

    def __str__(self) -> str:
        from . import _core

        text = _core.describe(self.status) or self.status
        if self.reason:
            text += ": " + self.reason
        if self.filename is not None:
            text = f"{os.fsdecode(self.filename)}: {text}"
        return text


class TruncatedWarning(UserWarning):
    """A file whose data ends early, read as far as it goes
    (``read(..., allow_truncated=True)``); the pixels it does not supply have
    alpha 0."""


# Pickled and shown as tamrik_bmp.BmpError, which is where users find them.
BmpError.__module__ = "tamrik_bmp"
TruncatedWarning.__module__ = "tamrik_bmp"
