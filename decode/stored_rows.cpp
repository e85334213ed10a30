/*
 * Reads uncompressed rows in file order, a tile at a time, and passes each tile to a conversion
 * callback. read_stored_rows fixes the buffer layout first, then tries the threaded path and falls
 * back to a loop over one reused tile when that path is not planned or cannot start. Both paths
 * read through read_tile, so a row cut short is treated alike in each. StoredRows maps file rows
 * to buffers and image rows for both paths.
 */
#include "decode/stored_rows.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "support/tile_pipeline.h"
#include "tamrik/threads.h"

namespace tamrik::detail {

bool StoredRows::lay_out(std::uint64_t slot_bytes, std::int32_t height, bool top_down) {
    // Rows are handed on with 32-bit lengths, so a longer row counts as
    // memory that cannot be had.
    if (slot_bytes == 0 || slot_bytes > 0x7FFFFFFF) return false;
    stride_ = static_cast<std::size_t>(slot_bytes) + row_slack;
    rows_ = rows_per_tile(stride_, height);
    height_ = height;
    top_down_ = top_down;
    return true;
}

// Needs lay_out first, which sets the two factors of the size.
bool StoredRows::allocate() {
    bytes_ = allocate_array<std::uint8_t>(static_cast<std::size_t>(rows_) * stride_);
    return bytes_ != nullptr;
}

// The unpackers want the tile's bottom image row in the first slot.
std::uint8_t* StoredRows::slot_in(std::uint8_t* base, std::int32_t start, std::int32_t count, std::int32_t f) const {
    // With start 8 and count 4, top-down file row 8 takes slot 3 and row 11 slot 0; bottom-up, row
    // 8 takes slot 0.
    const std::int32_t k = top_down_ ? start + count - 1 - f : f - start;
    return base + static_cast<std::size_t>(k) * stride_;
}

RowTile StoredRows::tile_in(std::uint8_t* base, std::int32_t start, std::int32_t count, std::int32_t done) const {
    // A top-down tile fills from its last slot backwards, so a partly read one begins part-way in:
    // with count 4 and done 2, slots 3 and 2 are filled and the tile starts at slot 2.
    if (top_down_) return RowTile{slot_in(base, start, count, start + done - 1), stride_, start, done};
    return RowTile{slot_in(base, start, count, start), stride_, height_ - start - done, done};
}

void fill_unread_rows(BmpImage& image, bool top_down, std::int32_t first, Pixel pixel) {
    const std::int32_t count = image.height() - first;
    if (count <= 0) return;
    // The missing rows are one contiguous block in either order: stored bottom-up they are the top
    // rows of the image, so a single fill covers them.
    const std::int32_t top = top_down ? first : 0;
    std::fill_n(image.row(top), static_cast<std::size_t>(count) * static_cast<std::size_t>(image.width()), pixel);
}

namespace {

// The rows of one tile that were read, and whether the file cut one short.
struct TileRead {
    std::int32_t rows;
    bool cut;
    std::size_t cut_bytes;
};

// File rows start .. start + count - 1 into the tile of buffers at base.
TileRead read_tile(ByteSource& source, const RowRule& rule, const StoredRows& layout, std::uint8_t* base,
                   std::int32_t start, std::int32_t count) {
    for (std::int32_t d = 0; d < count; ++d) {
        std::uint8_t* row = layout.slot_in(base, start, count, start + d);
        const std::size_t got = source.read(row, rule.stored);
        // Without keep_cut_row, a row lacking only bytes past `counted` is accepted: with stored
        // 12 and counted 9, 10 bytes pass and 8 are a cut. With keep_cut_row, anything under 12 is
        // a cut.
        if (got == rule.stored || (got >= rule.counted && !rule.keep_cut_row)) continue;
        if (!rule.keep_cut_row) return TileRead{d, true, got};
        std::memset(row + got, 0, rule.stored - got);
        return TileRead{d + 1, true, got};
    }
    return TileRead{count, false, 0};
}

// The tiles read on the caller's thread in file order into plan.slots
// tiles of plan.rows rows, and converted on plan.threads threads.
class ThreadedRead {
public:
    ThreadedRead(ByteSource& source, const RowRule& rule, const StoredRows& layout, const TilePlan& plan,
                 ConvertTile convert, void* context)
        : source_(source), rule_(rule), layout_(layout), plan_(plan), convert_(convert), context_(context) {
        // Assumes every row arrives; fill replaces this only when a row is cut short.
        result_.rows = layout.height();
    }

    // False, having read nothing, without the memory for the slots.
    bool run() {
        const std::size_t tile_bytes = static_cast<std::size_t>(plan_.rows) * layout_.stride();
        // Tested by division, since the product with the slot count could itself wrap.
        if (tile_bytes > std::numeric_limits<std::size_t>::max() / plan_.slots) return false;
        bytes_ = allocate_array<std::uint8_t>(plan_.slots * tile_bytes);
        done_ = allocate_array<std::int32_t>(plan_.slots);
        if (!bytes_ || !done_) return false;
        // Rounds up, so 10 rows in tiles of 4 make 3 tiles, the last of 2 rows.
        const std::int32_t tiles = (layout_.height() + plan_.rows - 1) / plan_.rows;
        return TilePipeline::run(tile_work<true>(*this), tiles, plan_.slots, plan_.threads) !=
               TilePipeline::Outcome::not_run;
    }
    const RowsRead& result() const { return result_; }

    bool fill(std::int32_t n, std::size_t slot) {
        const TileRead read = read_tile(source_, rule_, layout_, base(slot), start(n), count(n));
        // Stored before the cut is examined, so that make_tiles knows how many rows ahead of the
        // cut to convert.
        done_[slot] = read.rows;
        if (!read.cut) return true;
        result_ = RowsRead{start(n) + read.rows, true, read.cut_bytes};
        return false;
    }
    void make_tiles(TilePipeline& pipeline) {
        std::int32_t n = 0;
        std::size_t slot = 0;
        while (pipeline.next(n, slot)) {
            // Conversions of different tiles may overlap in time and share one context. A tile
            // with no rows must be skipped: top-down, tile_in would point one slot past its end.
            if (done_[slot] > 0) convert_(context_, layout_.tile_in(base(slot), start(n), count(n), done_[slot]));
            pipeline.made(n, slot);
        }
    }
    // make_tiles has already passed the tile to the callback, so nothing remains to be done here.
    bool hand_over(std::int32_t, std::size_t) { return true; }

private:
    std::uint8_t* base(std::size_t slot) const {
        return bytes_.get() + slot * static_cast<std::size_t>(plan_.rows) * layout_.stride();
    }
    std::int32_t start(std::int32_t n) const { return n * plan_.rows; }
    std::int32_t count(std::int32_t n) const { return std::min(plan_.rows, layout_.height() - start(n)); }

    ByteSource& source_;
    const RowRule& rule_;
    // Used for its geometry only: the buffers are bytes_, and tiles have plan_.rows rows, not
    // layout_.tile_rows().
    const StoredRows& layout_;
    const TilePlan plan_;
    const ConvertTile convert_;
    void* const context_;
    RawArray<std::uint8_t> bytes_;
    RawArray<std::int32_t> done_;  // per slot: the rows of its tile that were read
    RowsRead result_;
};

RowsRead read_in_order(ByteSource& source, const RowRule& rule, const StoredRows& layout, ConvertTile convert,
                       void* context) {
    // The same buffers are refilled on each pass, so convert must be done with a tile's bytes when
    // it returns.
    for (std::int32_t start = 0; start < layout.height(); start += layout.tile_rows()) {
        const std::int32_t count = std::min(layout.tile_rows(), layout.height() - start);
        const TileRead read = read_tile(source, rule, layout, layout.base(), start, count);
        if (read.rows > 0) convert(context, layout.tile(start, count, read.rows));
        if (read.cut) return RowsRead{start + read.rows, true, read.cut_bytes};
    }
    return RowsRead{layout.height(), false, 0};
}

}  // namespace

RowsRead read_stored_rows(ByteSource& source, const RowRule& rule, std::int32_t height, int threads,
                          ConvertTile convert, void* context) {
    StoredRows layout;
    if (!layout.lay_out(rule.slot, height, rule.top_down)) return RowsRead{-1, false, 0};
    const TilePlan plan = plan_tiles(thread_count(threads), layout.stride(), height,
                                     static_cast<std::uint64_t>(rule.stored) * static_cast<std::uint64_t>(height));
    if (plan.threads >= 2) {
        ThreadedRead work(source, rule, layout, plan, convert, context);
        // A false return leaves the source where it was, so the loop below can still start from
        // the first row.
        if (work.run()) return work.result();
    }
    if (!layout.allocate()) return RowsRead{-1, false, 0};
    return read_in_order(source, rule, layout, convert, context);
}

}  // namespace tamrik::detail
