#pragma once

namespace tamrik::detail {

// The ways ColorIndexer::index_run indexes a run with a standard grid or a
// two-entry table, all giving the same indices: eight pixels per step in
// AVX2 lanes with their grid values gathered (x86-64, where the processor
// has it), in SSE2 lanes, and one pixel at a time without vector code.
enum class IndexPath { best, avx2, sse2, portable };

// For tests: the path that indexers made later take (best: the fastest
// this machine has). False, with nothing changed, where the build or the
// processor lacks it.
bool force_index_path(IndexPath path);

}  // namespace tamrik::detail
