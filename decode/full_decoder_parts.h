#pragma once

// What the parts of the full decoder share: stored rows a tile at a time in
// the file's order, and the pixels a file leaves unset.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "format/byte_source.h"
#include "decode/header_parser.h"
#include "format/row_tile.h"
#include "format/tile_pipeline.h"
#include "support/allocation.h"
#include "tamrik/bmp_image.h"

namespace tamrik::detail {

// File row f (0 = the first stored) is image row height - 1 - f, or f when
// the rows are stored top-down. Tiles hold consecutive file rows.
class StoredRows {
public:
    // Slots of slot_bytes each (at least one stored row); false when memory
    // runs out or a row is too long to hand on.
    bool allocate(std::uint64_t slot_bytes, std::int32_t height, bool top_down);
    std::int32_t tile_rows() const { return rows_; }
    std::int32_t height() const { return height_; }
    std::size_t stride() const { return stride_; }
    // The buffer of file row f in the tile of file rows start ..
    // start + count - 1, held from base (by default the one tile allocated).
    std::uint8_t* slot(std::int32_t start, std::int32_t count, std::int32_t f) const {
        return slot_in(bytes_.get(), start, count, f);
    }
    std::uint8_t* slot_in(std::uint8_t* base, std::int32_t start, std::int32_t count, std::int32_t f) const;
    // The first `done` file rows of that tile as the unpackers take them.
    RowTile tile(std::int32_t start, std::int32_t count, std::int32_t done) const {
        return tile_in(bytes_.get(), start, count, done);
    }
    RowTile tile_in(std::uint8_t* base, std::int32_t start, std::int32_t count, std::int32_t done) const;
    std::int32_t image_row(std::int32_t f) const { return top_down_ ? f : height_ - 1 - f; }

private:
    RawArray<std::uint8_t> bytes_;
    std::size_t stride_ = 0;
    std::int32_t rows_ = 0;
    std::int32_t height_ = 0;
    bool top_down_ = false;
};

// Reads file rows of `stored` bytes each into the slots, a tile at a time,
// and hands each tile to convert(const RowTile&). Returns the rows read; it
// stops at the first row cut short, and a row counts when its pixel bytes
// arrived (its padding may be missing).
template <class Convert>
std::int32_t read_stored_rows(ByteSource& source, const StoredRows& rows, std::size_t stored, std::size_t pixel_bytes,
                              Convert convert) {
    for (std::int32_t start = 0; start < rows.height(); start += rows.tile_rows()) {
        const std::int32_t count = std::min(rows.tile_rows(), rows.height() - start);
        std::int32_t done = 0;
        while (done < count && source.read(rows.slot(start, count, start + done), stored) >= pixel_bytes) ++done;
        if (done > 0) convert(rows.tile(start, count, done));
        if (done < count) return start + done;
    }
    return rows.height();
}

// read_stored_rows with the tiles converted on plan.threads threads (two or
// more): the rows are read on the caller's thread in file order into
// plan.slots tiles of plan.rows rows, each laid out as rows lays out its one
// tile. -1, with nothing read, without the memory for the slots.
template <class Convert>
std::int32_t read_stored_rows_threaded(ByteSource& source, const StoredRows& rows, std::size_t stored,
                                       std::size_t pixel_bytes, const TilePlan& plan, Convert convert) {
    struct Work {
        ByteSource& source;
        const StoredRows& rows;
        std::size_t stored;
        std::size_t pixel_bytes;
        std::int32_t tile_rows;
        Convert& convert;
        RawArray<std::uint8_t> bytes;
        RawArray<std::int32_t> done;  // per slot: the rows of its tile that arrived
        std::int32_t whole;

        std::uint8_t* base(std::size_t slot) const {
            return bytes.get() + slot * static_cast<std::size_t>(tile_rows) * rows.stride();
        }
        std::int32_t start(std::int32_t n) const { return n * tile_rows; }
        std::int32_t count(std::int32_t n) const { return std::min(tile_rows, rows.height() - start(n)); }
        bool fill(std::int32_t n, std::size_t slot) {
            const std::int32_t first = start(n), c = count(n);
            std::int32_t d = 0;
            while (d < c && source.read(rows.slot_in(base(slot), first, c, first + d), stored) >= pixel_bytes) ++d;
            done[slot] = d;
            if (d == c) return true;
            whole = first + d;
            return false;
        }
        void make_tiles(TilePipeline& pipeline) {
            std::int32_t n = 0;
            std::size_t slot = 0;
            while (pipeline.next(n, slot)) {
                if (done[slot] > 0) convert(rows.tile_in(base(slot), start(n), count(n), done[slot]));
                pipeline.made(n, slot);
            }
        }
        bool hand_over(std::int32_t, std::size_t) { return true; }
    };
    const std::size_t tile_bytes = static_cast<std::size_t>(plan.rows) * rows.stride();
    if (tile_bytes > std::numeric_limits<std::size_t>::max() / plan.slots) return -1;
    Work work{source,
              rows,
              stored,
              pixel_bytes,
              plan.rows,
              convert,
              allocate_array<std::uint8_t>(plan.slots * tile_bytes),
              allocate_array<std::int32_t>(plan.slots),
              rows.height()};
    if (!work.bytes || !work.done) return -1;
    const std::int32_t tiles = (rows.height() + plan.rows - 1) / plan.rows;
    if (TilePipeline::run(tile_work<true>(work), tiles, plan.slots, plan.threads) == TilePipeline::Outcome::not_run) {
        return -1;
    }
    return work.whole;
}

// Sets the image rows of file rows first .. height - 1 to `pixel`.
void fill_unread_rows(BmpImage& image, bool top_down, std::int32_t first, Pixel pixel);

// RLE8 and RLE4 data into the image, whose size, depth and colour table are
// final. Pixels the data never sets become `unset`; `gaps` tells whether
// there were any. ok, or truncated when the data ended before its end code
// and before the last row; out_of_memory when the buffers cannot be had.
Status read_rle(BmpImage& image, const ParsedHeader& header, ByteSource& source, Pixel unset, bool& gaps);

// 16- and 32-bit pixels through masks.
struct BitFieldsFormat {
    std::uint32_t mask[4];
    std::uint32_t shift[4];
    std::uint64_t max[4];  // mask >> shift: the channel's largest value
    bool alpha;
};
// The masks of the header (or the default ones without bit fields); ok, or
// the refusal of masks the decoder cannot take.
Status bit_fields_format(const ParsedHeader& header, BitFieldsFormat& format, ReadInfo& info);
// Unpacks a tile of 16- or 32-bit rows.
void unpack_bit_fields_tile(BmpImage& image, const BitFieldsFormat& format, std::uint32_t depth, const RowTile& tile);

// 2-bit rows held at the start of each slot become 4-bit rows of the same
// indices in place (each slot holds a 4-bit row).
void widen_two_bit_tile(const RowTile& tile, std::int32_t width);

}  // namespace tamrik::detail
