#pragma once

namespace tamrik::detail {

// The ways the interior of a rescale is computed, all giving the same bytes:
// eight target columns per step in AVX-512 lanes and four in AVX2 lanes,
// both straight from the source rows (x86-64, where the processor has it);
// two per step in 128-bit lanes (GCC and Clang) and one at a time, both from
// source rows expanded into planes.
enum class RescalePath { best, avx512, avx2, pairs, scalar };

// For tests: the path later rescale calls take (best: the fastest this
// machine has). False, with nothing changed, where the build or the
// processor lacks it.
bool force_rescale_path(RescalePath path);

}  // namespace tamrik::detail
