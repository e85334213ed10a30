/*
 * Keeps the warning switch and handler in atomics shared by all threads; deliver_warning does not
 * consult the switch.
 */
#include "tamrik/warnings.h"

#include <atomic>
#include <cstdio>

namespace tamrik {
namespace {

void write_to_stderr(const char* text) { std::fputs(text, stderr); }

std::atomic<bool> switch_on{true};
std::atomic<WarningHandler> current_handler{write_to_stderr};

}  // namespace

void enable_warnings() { switch_on.store(true, std::memory_order_relaxed); }

void disable_warnings() { switch_on.store(false, std::memory_order_relaxed); }

bool warnings_enabled() { return switch_on.load(std::memory_order_relaxed); }

WarningHandler set_warning_handler(WarningHandler handler) {
    // Null selects write_to_stderr, so the stored handler is never null and deliver_warning can
    // call it unchecked.
    return current_handler.exchange(handler ? handler : write_to_stderr);
}

void deliver_warning(const char* text) { current_handler.load()(text); }

}  // namespace tamrik
