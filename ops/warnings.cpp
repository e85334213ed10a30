/*
 * Passes warning text to one replaceable handler, at first standard error, and keeps a separate
 * on/off switch. Each delivery goes through current_handler, which takes text and length; a
 * handler that takes text alone sits in plain_handler and is reached through call_plain_handler.
 * deliver_warning does not look at the switch, so a caller that wants it obeyed asks
 * warnings_enabled() first.
 */
#include "tamrik/warnings.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "tamrik/bmp_lowlevel.h"

namespace tamrik {
namespace {

void write_to_stderr(const char* text) { std::fputs(text, stderr); }
void write_text_to_stderr(const char* text, std::size_t length) { std::fwrite(text, 1, length, stderr); }

std::atomic<bool> switch_on{true};
// The handler that receives every text; a plain handler is reached through
// call_plain_handler.
std::atomic<WarningHandler> plain_handler{write_to_stderr};
std::atomic<WarningTextHandler> current_handler{write_text_to_stderr};

void call_plain_handler(const char* text, std::size_t) { plain_handler.load()(text); }

bool is_plain(WarningTextHandler handler) { return handler == call_plain_handler || handler == write_text_to_stderr; }

}  // namespace

void enable_warnings() { switch_on.store(true, std::memory_order_relaxed); }

void disable_warnings() { switch_on.store(false, std::memory_order_relaxed); }

bool warnings_enabled() { return switch_on.load(std::memory_order_relaxed); }

WarningHandler set_warning_handler(WarningHandler handler) {
    const WarningHandler before = plain_handler.exchange(handler ? handler : write_to_stderr);
    // Comes after the exchange of plain_handler, so a delivery that already sees
    // call_plain_handler here finds the new handler behind it.
    const WarningTextHandler replaced = current_handler.exchange(handler ? call_plain_handler : write_text_to_stderr);
    // Null means a text handler was replaced, which this return type cannot express.
    return is_plain(replaced) ? before : nullptr;
}

WarningTextHandler set_warning_text_handler(WarningTextHandler handler) {
    if (handler == nullptr) {
        plain_handler.store(write_to_stderr);
        handler = write_text_to_stderr;
    }
    const WarningTextHandler replaced = current_handler.exchange(handler);
    return is_plain(replaced) ? nullptr : replaced;
}

void deliver_warning(const char* text) { deliver_warning(text, std::strlen(text)); }

void deliver_warning(const char* text, std::size_t length) { current_handler.load()(text, length); }

}  // namespace tamrik
