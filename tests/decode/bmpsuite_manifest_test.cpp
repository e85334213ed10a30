// Every file of the public BMP corpus against tests/bmpsuite.manifest: the
// full decoder's status, size and RGBA hash with the default options, and
// the strict reader's status.
// The manifest is read at run time, so every build compares pixels.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "corpus.h"
#include "decode_digest.h"
#include "strict_options.h"
#include "tamrik/bmp_io.h"

namespace {

// One manifest line without its file name. Statuses stay as the words status_word gives, so a
// mismatch prints readable text and not a number.
struct Expected {
    std::string full;
    int width = 0;
    int height = 0;
    std::string hash;
    std::string strict;
};

std::map<std::string, Expected> load_manifest() {
    std::map<std::string, Expected> entries;
    // A manifest that cannot be opened gives no lines, so the map comes back empty; the test
    // asserts on that before it looks at the corpus files.
    std::ifstream in(TAMRIK_MANIFEST_PATH);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        Expected e;
        // The order is the one bmpsuite_dump prints. Fields are split at white space, so a name
        // must hold no space, and the detail that ends the line is left unread.
        fields >> name >> e.full >> e.width >> e.height >> e.hash >> e.strict;
        entries[name] = e;
    }
    return entries;
}

using tamrik_test::corpus_dir;

TEST(BmpsuiteManifest, EveryFileDecodesAsRecorded) {
    if (!std::filesystem::is_directory(corpus_dir)) TAMRIK_WITHOUT_CORPUS("BMP corpus not found at " << corpus_dir);
    const std::map<std::string, Expected> manifest = load_manifest();
    ASSERT_FALSE(manifest.empty()) << "no manifest at " << TAMRIK_MANIFEST_PATH;
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus_dir)) {
        if (entry.path().extension() != ".bmp") continue;
        // The generic form has forward slashes on every platform, so a key such as g/pal1.bmp
        // matches on Windows too.
        const std::string name = std::filesystem::relative(entry.path(), corpus_dir).generic_string();
        SCOPED_TRACE(name);
        const auto found = manifest.find(name);
        // An assertion, since the next lines dereference found; the first unlisted file ends the
        // test.
        ASSERT_NE(found, manifest.end()) << "not in the manifest";
        ++seen;
        const Expected& e = found->second;
        const std::string path = entry.path().string();

        // The default options read with the full decoder.
        tamrik::BmpImage image;
        const tamrik::ReadOptions options;
        EXPECT_EQ(tamrik_test::status_word(tamrik::read_bmp(image, path.c_str(), options)), e.full);
        // Size and hash are compared for refused files too, so the manifest also fixes what a
        // failed read leaves in the image.
        EXPECT_EQ(image.width(), e.width);
        EXPECT_EQ(image.height(), e.height);
        EXPECT_EQ(tamrik_test::fnv1a_hex(tamrik_test::rgba_bytes(image)), e.hash);

        // Memory gives what the file gives.
        std::ifstream file(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        tamrik::BmpImage from_memory;
        EXPECT_EQ(tamrik_test::status_word(tamrik::read_bmp(from_memory, bytes.data(), bytes.size(), options)), e.full);
        EXPECT_EQ(tamrik_test::fnv1a_hex(tamrik_test::rgba_bytes(from_memory)), e.hash);

        tamrik::BmpImage strict;
        EXPECT_EQ(tamrik_test::status_word(tamrik::read_bmp(strict, path.c_str(), tamrik_test::strict_options())),
                  e.strict);
    }
    // Each file found has its own name in the map, so equal counts mean that every entry was met.
    EXPECT_EQ(seen, manifest.size()) << "the manifest lists files the corpus lacks";
}

}  // namespace
