#pragma once

// The one reader of stored (uncompressed) rows: file rows a tile at a time in
// the file's order, each tile handed to a conversion, on several threads
// where the image is large enough. Each reader's rules for rows that the file
// cuts short are a RowRule.

#include <cstddef>
#include <cstdint>

#include "format/byte_source.h"
#include "format/row_tile.h"
#include "support/allocation.h"
#include "tamrik/bmp_image.h"

namespace tamrik::detail {

// File row f (0 = the first stored) is image row height - 1 - f, or f when
// the rows are stored top-down. Tiles hold consecutive file rows, tile_rows()
// of them from a multiple of tile_rows().
class StoredRows {
public:
    // Buffers of slot_bytes each (at least one stored row); false when a row
    // is too long to hand on.
    bool lay_out(std::uint64_t slot_bytes, std::int32_t height, bool top_down);
    // One tile of those buffers; false when memory runs out.
    bool allocate();
    bool allocate(std::uint64_t slot_bytes, std::int32_t height, bool top_down) {
        return lay_out(slot_bytes, height, top_down) && allocate();
    }
    std::int32_t tile_rows() const { return rows_; }
    std::int32_t height() const { return height_; }
    std::size_t stride() const { return stride_; }
    std::uint8_t* base() const { return bytes_.get(); }
    // The buffer of file row f in the tile of file rows start ..
    // start + count - 1, held from base (by default the one tile allocated).
    std::uint8_t* slot(std::int32_t start, std::int32_t count, std::int32_t f) const {
        return slot_in(base(), start, count, f);
    }
    std::uint8_t* slot_in(std::uint8_t* base, std::int32_t start, std::int32_t count, std::int32_t f) const;
    // The first `done` file rows of that tile as the unpackers take them.
    RowTile tile(std::int32_t start, std::int32_t count, std::int32_t done) const {
        return tile_in(base(), start, count, done);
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

// How a reader takes the stored rows of a file.
struct RowRule {
    std::size_t stored = 0;   // bytes of a stored row, padding included
    std::size_t counted = 0;  // bytes of a row that must arrive for it to count
    std::size_t slot = 0;     // bytes of each row's buffer: stored or more (a row widened in place)
    bool top_down = false;
    // The row that the file cuts short is handed on too, its missing bytes
    // zero, and then counts.
    bool keep_cut_row = false;
};

struct RowsRead {
    std::int32_t rows = 0;      // file rows handed on; -1: no memory for the buffers
    bool cut = false;           // a row was cut short: the last handed on, or the one after them
    std::size_t cut_bytes = 0;  // of that row, the bytes that arrived
};

using ConvertTile = void (*)(void* context, const RowTile& tile);

// Reads the rows of an image `height` rows high from the source's position
// and hands each tile, in the unpackers' form, to convert: on the caller's
// thread, or on up to `threads` threads (two or more, where the image is
// large enough; the rows are still read on the caller's thread in file
// order). Stops at the first row cut short.
RowsRead read_stored_rows(ByteSource& source, const RowRule& rule, std::int32_t height, int threads,
                          ConvertTile convert, void* context);

template <class Convert>
RowsRead read_stored_rows(ByteSource& source, const RowRule& rule, std::int32_t height, int threads, Convert& convert) {
    return read_stored_rows(
        source, rule, height, threads, [](void* c, const RowTile& tile) { (*static_cast<Convert*>(c))(tile); },
        &convert);
}

// Sets the image rows of file rows first .. height - 1 to `pixel`.
void fill_unread_rows(BmpImage& image, bool top_down, std::int32_t first, Pixel pixel);

}  // namespace tamrik::detail
