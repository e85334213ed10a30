/*
 * Keeps the read limit in one atomic whose relaxed loads and stores order no other memory.
 */
#include "tamrik/bmp_io.h"

#include <atomic>

namespace tamrik {
namespace {

std::atomic<std::uint64_t> pixel_limit{default_read_pixel_limit};

}  // namespace

std::uint64_t read_pixel_limit() { return pixel_limit.load(std::memory_order_relaxed); }

void set_read_pixel_limit(std::uint64_t pixels) { pixel_limit.store(pixels, std::memory_order_relaxed); }

}  // namespace tamrik
