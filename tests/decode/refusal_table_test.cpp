// The refusal table of decode/refusals.h through both readers: a small file
// for every header kind, compression and depth of each row, read by the
// strict reader and the full decoder, each giving the verdict of its column.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/refusals.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"
#include "test_bytes.h"

namespace {

namespace layout = tamrik::detail::layout;
using tamrik::Status;
using tamrik_test::Bytes;

// One value of each key class.
std::uint32_t header_size_of(std::uint8_t kind) {
    switch (kind) {
        case layout::os2_v1: return 12;
        case layout::os2_v2_short: return 24;  // long enough for its compression field
        case layout::os2_v2_long: return 64;
        default: return 40;
    }
}
std::uint32_t compression_value(std::uint16_t compression) {
    const std::uint32_t values[] = {0, 1, 2, 3, 4, 5, 6, 11, 7};
    for (int k = 0; k < 9; ++k)
        if (compression == 1u << k) return values[k];
    return 0;
}
std::uint16_t depth_value(std::uint16_t depth) {
    const std::uint16_t values[] = {1, 2, 4, 8, 16, 24, 32, 64, 3};
    for (int k = 0; k < 9; ++k)
        if (depth == 1u << k) return values[k];
    return 0;
}

// A 2 by 2 file of the header kind, compression and depth, with what a
// read of the layout needs: masks after a 40-byte header with bit fields
// (valid ones at 16 and 32 bits), a colour table, RLE data that ends. It is
// longer than the 54 bytes that the strict reader takes as its header.
Bytes file_of(std::uint32_t header_size, std::uint32_t compression, std::uint16_t bits) {
    Bytes info;
    tamrik_test::put32(info, header_size);
    if (header_size == 12) {
        tamrik_test::put16(info, 2);
        tamrik_test::put16(info, 2);
        tamrik_test::put16(info, 1);
        tamrik_test::put16(info, bits);
    } else {
        tamrik_test::put32(info, 2);
        tamrik_test::put32(info, 2);
        tamrik_test::put16(info, 1);
        tamrik_test::put16(info, bits);
        tamrik_test::put32(info, compression);
        info.resize(header_size, 0);
    }
    if (header_size == 40 && (compression == 3 || compression == 6)) {
        const std::vector<std::uint32_t> masks = bits == 32
                                                     ? std::vector<std::uint32_t>{0xFF0000, 0xFF00, 0xFF, 0xFF000000}
                                                     : std::vector<std::uint32_t>{0x7C00, 0x3E0, 0x1F, 0};
        for (std::size_t c = 0; c < (compression == 6 ? 4u : 3u); ++c) tamrik_test::put32(info, masks[c]);
    }
    if (bits <= 8) info.resize(info.size() + ((header_size == 12 ? 3u : 4u) << bits), 0x40);
    Bytes data(64, 0);
    if (compression == 1 || compression == 2) {
        const std::uint8_t rle[] = {2, 1, 0, 0, 2, 1, 0, 1};  // two runs of two, end of line, end of bitmap
        std::copy(std::begin(rle), std::end(rle), data.begin());
    }
    Bytes file;
    tamrik_test::put16(file, 0x4D42);
    tamrik_test::put32(file, static_cast<std::uint32_t>(14 + info.size() + data.size()));
    tamrik_test::put32(file, 0);
    tamrik_test::put32(file, static_cast<std::uint32_t>(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// The key a reader judges: the strict reader takes the fields where a
// 40-byte header has them, the full decoder those of the header's kind.
struct Key {
    std::uint32_t header_size, compression, bits;
};
Key strict_key(const Bytes& file) {
    return {tamrik_test::le32(file, 14), tamrik_test::le32(file, 30), tamrik_test::le16(file, 28)};
}
Key full_key(const Bytes& file) {
    const std::uint32_t size = tamrik_test::le32(file, 14);
    if (size == 12) return {size, 0, tamrik_test::le16(file, 24)};
    return {size, size >= 20 ? tamrik_test::le32(file, 30) : 0, tamrik_test::le16(file, 28)};
}

// Whether the rule decides the key in the reader's column.
bool decides(const layout::Rule& rule, layout::Reader reader, const Key& key) {
    return (rule.kinds & layout::kind_of(key.header_size)) != 0 &&
           (rule.compressions & layout::compression_of(key.compression)) != 0 &&
           (rule.depths & layout::depth_of(key.bits)) != 0 &&
           (reader == layout::Reader::strict ? rule.strict : rule.full) != nullptr;
}

void expect_verdict(const Bytes& file, tamrik::Formats formats, const Key& key, const std::string& what) {
    const layout::Reader reader = formats == tamrik::Formats::strict ? layout::Reader::strict : layout::Reader::full;
    const tamrik::detail::Refusal verdict = layout::verdict(reader, key.header_size, key.compression, key.bits);
    tamrik::ReadOptions options;
    options.formats = formats;
    options.allow_truncated = true;
    tamrik::BmpImage image;
    tamrik::ReadInfo info;
    const Status status = tamrik::read_bmp(image, file, options, &info);
    if (verdict.status == Status::ok) {
        EXPECT_TRUE(tamrik::has_image(status))
            << what << ": " << tamrik::describe(status) << " (" << info.detail << ")";
        return;
    }
    EXPECT_EQ(status, verdict.status) << what;
    EXPECT_STREQ(info.detail, reader == layout::Reader::strict ? verdict.strict_detail : verdict.detail) << what;
    EXPECT_EQ(image.width(), 1) << what;
    EXPECT_EQ(image.bit_depth(), 1) << what;
}

TEST(RefusalTable, BothReadersGiveTheVerdictsOfTheirColumns) {
    const layout::Rules rules = layout::rules();
    int row = 0;
    for (const layout::Rule* rule = rules.begin; rule != rules.end; ++rule, ++row) {
        bool deciding = false;  // the row decides some file for one reader at least
        for (std::uint16_t kind = 1; kind <= layout::os2_v2_long; kind <<= 1) {
            if ((rule->kinds & kind) == 0) continue;
            for (std::uint16_t c = 1; c <= layout::unknown; c <<= 1) {
                if ((rule->compressions & c) == 0) continue;
                for (std::uint16_t d = 1; d <= layout::other_depth; d <<= 1) {
                    if ((rule->depths & d) == 0) continue;
                    const Bytes file =
                        file_of(header_size_of(static_cast<std::uint8_t>(kind)), compression_value(c), depth_value(d));
                    const std::string what = "row " + std::to_string(row) + ", header " +
                                             std::to_string(header_size_of(static_cast<std::uint8_t>(kind))) +
                                             ", compression " + std::to_string(compression_value(c)) + ", " +
                                             std::to_string(depth_value(d)) + " bits";
                    const Key strict = strict_key(file), full = full_key(file);
                    expect_verdict(file, tamrik::Formats::strict, strict, what + " (strict)");
                    expect_verdict(file, tamrik::Formats::all, full, what + " (full)");
                    for (const auto& [reader, key] :
                         {std::pair{layout::Reader::strict, strict}, std::pair{layout::Reader::full, full}}) {
                        const layout::Rule* first = rules.begin;
                        while (first != rules.end && !decides(*first, reader, key)) ++first;
                        deciding = deciding || first == rule;
                    }
                }
            }
        }
        EXPECT_TRUE(deciding) << "row " << row << " decides no file: the rows above it take all of its layouts";
    }
}

}  // namespace
