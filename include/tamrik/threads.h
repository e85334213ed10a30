#pragma once

// How many threads the `threads` option of a call (ReadOptions,
// WriteOptions, RescaleOptions) stands for.

#include "tamrik/export.h"

namespace tamrik {

// The threads that share a call's work, the caller's among them: a positive
// count as it is, 0 one per processor the process may run on (on Linux
// those its affinity and cpuset allow), a negative count the caller's
// alone. A call whose work is small uses fewer.
TAMRIK_API int thread_count(int threads) noexcept;

}  // namespace tamrik
