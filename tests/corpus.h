#pragma once

// The public BMP corpus (g/, q/, b/) that the corpus tests read, at the
// folder the build names (TAMRIK_BMPSUITE_DIR). Without it those tests skip;
// with TAMRIK_REQUIRE_CORPUS=1 in the environment (the CI) they fail.

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace tamrik_test {

inline const std::string corpus_dir = TAMRIK_BMPSUITE_DIR;

inline bool corpus_required() {
    const char* value = std::getenv("TAMRIK_REQUIRE_CORPUS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace tamrik_test

// Ends the test for want of the corpus: skipped, or failed when required.
#define TAMRIK_WITHOUT_CORPUS(what)                                            \
    do {                                                                       \
        if (::tamrik_test::corpus_required()) FAIL() << what << " (required)"; \
        GTEST_SKIP() << what;                                                  \
    } while (0)
