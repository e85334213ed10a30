/*
 * Resolves a thread request: 0 becomes the processor count, negatives 1.
 */
#include "tamrik/threads.h"

#include "support/threads.h"

namespace tamrik {

int thread_count(int threads) noexcept { return threads == 0 ? detail::processor_count() : threads < 1 ? 1 : threads; }

}  // namespace tamrik
