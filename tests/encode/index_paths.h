#pragma once

// Every colour-index path this build and processor have, for the indexer's
// tests.

#include "encode/indexing/index_path.h"

// Calls visit(path) with each index path this build and processor have in
// force (the fastest, best, is one of them), then leaves the fastest in
// force.
template <class Visit>
void for_each_index_path(Visit visit) {
    using tamrik::detail::IndexPath;
    for (const IndexPath path : {IndexPath::portable, IndexPath::sse2, IndexPath::avx2}) {
        if (tamrik::detail::force_index_path(path)) visit(path);
    }
    tamrik::detail::force_index_path(IndexPath::best);
}

inline const char* index_path_name(tamrik::detail::IndexPath path) {
    switch (path) {
        case tamrik::detail::IndexPath::portable: return "portable";
        case tamrik::detail::IndexPath::sse2: return "SSE2";
        case tamrik::detail::IndexPath::avx2: return "AVX2";
        case tamrik::detail::IndexPath::best: break;
    }
    return "best";
}
