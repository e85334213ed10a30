#pragma once

namespace tamrik {

// The process-wide warnings switch: on from the start. While it is on, the
// library composes its warning texts and hands each to the warning handler;
// while it is off, nothing is composed.
void enable_warnings();
void disable_warnings();
bool warnings_enabled();

// Receives each composed warning text, a null-terminated line ending in a
// newline. The default handler writes it to standard error.
using WarningHandler = void (*)(const char* text);

// Installs handler for the whole process and returns the one it replaces;
// nullptr puts the default handler back.
WarningHandler set_warning_handler(WarningHandler handler);

// Hands text to the current handler. Callers check warnings_enabled() first.
void deliver_warning(const char* text);

}  // namespace tamrik
