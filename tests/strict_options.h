#pragma once

// read_bmp under the strict rules of BmpImage::read_file, for the tests of
// that reader (the default options read every variant).

#include "tamrik/bmp_io.h"

namespace tamrik_test {

inline tamrik::ReadOptions strict_options(int threads = 1) {
    tamrik::ReadOptions options;
    options.formats = tamrik::Formats::strict;
    options.threads = threads;
    return options;
}

}  // namespace tamrik_test
