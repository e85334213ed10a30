// Every prefix of every file of the corpus's g/ and q/ folders, from memory,
// through the full decoder with and without allow_truncated. The prefixes
// that end in the headers and colour table, and every 31st after them, are
// held against the plain model of tests/reference_read (all of them
// would take minutes).

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "corpus.h"
#include "reference_read.h"
#include "tamrik/bmp_io.h"
#include "test_files.h"

namespace {

using tamrik_test::corpus_dir;

TEST(FullDecoderPrefixes, OfCorpusFilesMatchTheModel) {
    if (!std::filesystem::is_directory(corpus_dir)) TAMRIK_WITHOUT_CORPUS("BMP corpus not found at " << corpus_dir);
    for (const char* folder : {"g", "q"}) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus_dir + "/" + folder)) {
            const tamrik_test::Bytes file = tamrik_test::read_bytes(entry.path().string());
            SCOPED_TRACE(entry.path().filename().string());
            for (const bool allow_truncated : {false, true}) {
                tamrik::ReadOptions options;
                options.formats = tamrik::Formats::all;
                options.allow_truncated = allow_truncated;
                for (std::size_t length = 0; length <= file.size(); ++length) {
                    tamrik::BmpImage image;
                    tamrik::ReadInfo info;
                    const tamrik::Status status = tamrik::read_bmp(image, file.data(), length, options, &info);
                    if (length > 1100 && length % 31 != 0 && length != file.size()) continue;
                    const tamrik_test::ReferenceRead e = tamrik_test::reference_read(file.data(), length, options);
                    const std::string difference =
                        tamrik_test::read_difference(e, tamrik::BmpImage(), status, image, &info);
                    ASSERT_EQ(difference, "")
                        << "prefix of " << length << " bytes, allow_truncated " << allow_truncated;
                }
            }
        }
    }
}

}  // namespace
