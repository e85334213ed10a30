#pragma once

#include <cstddef>

#include "tamrik/export.h"

namespace tamrik {

// The process-wide warnings switch: on from the start. While it is on, the
// library composes its warning texts and hands each to the warning handler;
// while it is off, nothing is composed.
TAMRIK_API void enable_warnings();
TAMRIK_API void disable_warnings();
TAMRIK_API bool warnings_enabled();

// Receives each composed warning text, a null-terminated line ending in a
// newline. The default handler writes it to standard error.
using WarningHandler = void (*)(const char* text);
// Receives the whole text and its length in bytes, a null byte inside it
// included (a mode letter of '\0' is part of the rescale warning).
using WarningTextHandler = void (*)(const char* text, std::size_t length);

// Installs handler for the whole process and returns the one it replaces
// (nullptr when that was a text handler); nullptr puts the default handler
// back. A plain handler sees a text up to its first null byte.
TAMRIK_API WarningHandler set_warning_handler(WarningHandler handler);
// The same for a text handler; returns the text handler it replaces
// (nullptr when that was a plain handler or the default).
TAMRIK_API WarningTextHandler set_warning_text_handler(WarningTextHandler handler);

}  // namespace tamrik
