#pragma once

namespace tamrik::detail {

// The ways the interior of a rescale is computed, all giving the same bytes:
// four target rows per step in AVX2 lanes (x86-64, where the processor has
// it), two per step in 128-bit lanes (GCC and Clang), and one at a time.
enum class RescalePath { best, avx2, pairs, scalar };

// For tests: the path later rescale calls take (best: the fastest this
// machine has). False, with nothing changed, where the build or the
// processor lacks it.
bool force_rescale_path(RescalePath path);

}  // namespace tamrik::detail
