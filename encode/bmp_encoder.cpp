/*
 * Turns an image into the bytes of a BMP file and passes them to a sink in file order. Sizing and
 * allocation come first and leave the layout, stride and buffers in members; emitting then reads
 * these, so it has to follow a successful preparation. The prologue is encoded into the first
 * block, and the rows follow either from one thread, packed mostly in place, or from several
 * threads that fill tiles in a shared slot buffer. Both ways go through the same row packing and
 * the same block writer.
 */
#include "encode/bmp_encoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "encode/file_blocks.h"
#include "encode/indexing/color_indexer.h"
#include "encode/opaque_alpha.h"
#include "encode/row_packers.h"
#include "format/byte_order.h"
#include "format/header_codec.h"
#include "format/row_tile.h"
#include "image/bit_depths.h"
#include "support/tile_pipeline.h"
#include "tamrik/resolution.h"
#include "tamrik/threads.h"

namespace tamrik::detail {
namespace {

// A resolution of 0 counts as unset and takes the default; other values, negative ones included,
// are stored as they are.
std::int32_t stored_resolution(std::int32_t pels_per_meter) {
    return pels_per_meter == 0 ? default_pels_per_meter : pels_per_meter;
}

}  // namespace

Status BmpEncoder::prepare(const BmpImage& image, const WriteOptions& options) {
    // Just the address is kept, so the image must stay alive and unchanged until emit has
    // returned.
    image_ = &image;
    info_bytes_ = written_info_header_size(image.bit_depth(), options.keep_alpha);
    opaque_alpha_ = info_bytes_ == v5_info_header_size && !image.has_alpha();
    if (!compute_layout(image.width(), image.height(), image.bit_depth(), layout_, info_bytes_)) {
        return Status::too_large;
    }
    // Rows lie in a tile as in the file, so that a tile is copied in one piece.
    stride_ = layout_.row_bytes;
    // A file smaller than a full block gets a block of exactly its own size, which fills up, and
    // is flushed, with the last byte.
    block_bytes_ = std::min<std::size_t>(FileBlocks::block_bytes, layout_.file_bytes);
    block_ = allocate_array<std::uint8_t>(block_bytes_);
    if (!block_) return Status::out_of_memory;
    const int threads = thread_count(options.threads);
    // A false result is no error: the code below sets up the single-thread state and replaces
    // rows_.
    if (threads > 1 && prepare_threads(threads)) return Status::ok;
    threads_ = 1;
    slots_ = 1;
    // One thread packs rows straight into the block; this buffer takes a row
    // that the block's end would cut.
    rows_ = allocate_array<std::uint8_t>(stride_);
    return rows_ ? Status::ok : Status::out_of_memory;
}

// Without the memory for the threads' buffers the image is written on one
// thread.
bool BmpEncoder::prepare_threads(int threads) {
    const TilePlan plan = plan_tiles(threads, stride_, image_->height(), layout_.image_bytes);
    if (plan.threads < 2) return false;
    const std::size_t tile_bytes = static_cast<std::size_t>(plan.rows) * stride_;
    // Tested by division because the product in the allocation below could itself wrap around and
    // yield a buffer that is too small.
    if (tile_bytes > std::numeric_limits<std::size_t>::max() / plan.slots) return false;
    rows_ = allocate_array<std::uint8_t>(plan.slots * tile_bytes);
    if (!rows_) return false;
    // Set after the last possible failure, so that a false return leaves no half-made threaded
    // state behind.
    tile_rows_ = plan.rows;
    threads_ = plan.threads;
    slots_ = plan.slots;
    return true;
}

// Image rows count from the top but the file starts at the bottom, so tile 0 takes the highest row
// numbers and is the one that may be short. With 10 rows in tiles of 4, tile 0 is rows 8 to 9,
// tile 1 rows 4 to 7 and tile 2 rows 0 to 3.
RowTile BmpEncoder::file_tile(std::int32_t n, std::uint8_t* buffer) const {
    const std::int32_t first = (tile_count() - 1 - n) * tile_rows_;
    return RowTile{buffer, stride_, first, std::min(tile_rows_, image_->height() - first)};
}

void BmpEncoder::pack_rows(ColorIndexer& indexer, const RowTile& tile) const {
    pack_tile(*image_, indexer, tile);
    // Buffers are reused, so pad bytes left unset could carry earlier pixels into the file. A
    // 24-bit row 3 pixels wide has 9 data bytes and 3 of padding.
    const std::size_t pad = layout_.row_bytes - layout_.row_data_bytes;
    for (std::int32_t k = 0; k < tile.count; ++k) {
        std::uint8_t* row = tile.buffer + static_cast<std::size_t>(k) * tile.stride;
        if (pad > 0) std::memset(row + layout_.row_data_bytes, 0, pad);
        if (opaque_alpha_) make_opaque(row, static_cast<std::size_t>(image_->width()));
    }
}

// Each thread packs with an indexer of its own, since an indexer fills in
// its cells as pixels arrive.
class BmpEncoder::ThreadedRows {
public:
    ThreadedRows(const BmpEncoder& encoder, FileBlocks& out) : encoder_(encoder), out_(out) {}

    void make_tiles(TilePipeline& pipeline) {
        const BmpImage& image = *encoder_.image_;
        const std::uint64_t pixels =
            static_cast<std::uint64_t>(image.width()) * static_cast<std::uint64_t>(image.height());
        // The indexer weighs the pixel count against the cost of building its cells, so it is told
        // this thread's share: 8 million pixels on 4 threads count as 2 million.
        ColorIndexer indexer(image, pixels / static_cast<std::uint64_t>(encoder_.threads_));
        std::int32_t n = 0;
        std::size_t slot = 0;
        while (pipeline.next(n, slot)) {
            encoder_.pack_rows(indexer, encoder_.file_tile(n, slot_buffer(slot)));
            pipeline.made(n, slot);
        }
    }

    // Appends to the blocks without a lock, so tiles must arrive here one at a time and in
    // ascending n.
    bool hand_over(std::int32_t n, std::size_t slot) {
        const RowTile tile = encoder_.file_tile(n, slot_buffer(slot));
        return out_.put(tile.buffer, static_cast<std::size_t>(tile.count) * tile.stride);
    }

private:
    // Slots are all of full tile size, even for a short tile: with 4 rows of 12 bytes, slot 2
    // starts at byte 96.
    std::uint8_t* slot_buffer(std::size_t slot) const {
        return encoder_.rows_.get() + slot * static_cast<std::size_t>(encoder_.tile_rows_) * encoder_.stride_;
    }

    const BmpEncoder& encoder_;
    FileBlocks& out_;
};

// Headers, then the colour table or the masks: everything before the rows.
std::size_t BmpEncoder::encode_prologue(std::uint8_t* out) const {
    const BmpImage& image = *image_;
    BmpFileHeader file;
    file.bfSize = layout_.file_bytes;
    file.bfOffBits = layout_.off_bits;
    encode_file_header(file, out);

    const bool alpha_header = info_bytes_ == v5_info_header_size;
    BmpInfoHeader info;
    info.biSize = info_bytes_;
    info.biWidth = image.width();
    info.biHeight = image.height();
    info.biBitCount = static_cast<std::uint16_t>(image.bit_depth());
    info.biCompression = image.bit_depth() == 16 || alpha_header ? bi_bitfields : bi_rgb;
    info.biSizeImage = layout_.image_bytes;
    info.biXPelsPerMeter = stored_resolution(image.x_pels_per_meter());
    info.biYPelsPerMeter = stored_resolution(image.y_pels_per_meter());
    encode_info_header(info, out + file_header_size);

    std::uint8_t* tail = out + headers_size;
    if (alpha_header) {
        // Masks, colour space, the end points and gamma (unused with sRGB),
        // intent, then no profile (offset, size) and a reserved 0.
        std::uint8_t* const header = out + file_header_size;
        // The fields not set below rely on this fill for their 0.
        std::memset(tail, 0, v5_info_header_size - info_header_size);
        const std::uint32_t masks[4] = {red_mask_8888, green_mask_8888, blue_mask_8888, alpha_mask_8888};
        // These offsets count from the start of the info header, not from tail.
        for (int c = 0; c < 4; ++c) put_le32(header + channel_mask_offsets[c], masks[c]);
        put_le32(header + color_space_type_offset, lcs_srgb);
        put_le32(header + rendering_intent_offset, lcs_gm_images);
        return file_header_size + v5_info_header_size;
    }
    const std::int32_t entries = color_table_entries(image.bit_depth());
    for (std::int32_t n = 0; n < entries; ++n, tail += 4) {
        const Pixel c = image.get_color(n);
        tail[0] = c.blue;
        tail[1] = c.green;
        tail[2] = c.red;
        tail[3] = c.alpha;
    }
    if (image.bit_depth() == 16) {
        put_le32(tail, red_mask_565);
        put_le32(tail + 4, green_mask_565);
        put_le32(tail + 8, blue_mask_565);
    }
    // This is where the rows begin, so table_bytes has to include the 12 mask bytes at 16 bits: 54
    // + 12 = 66.
    return headers_size + layout_.table_bytes;
}

bool BmpEncoder::emit(WriteSink sink, void* context) {
    // The first block holds the prologue whole: it is the file's first
    // off_bits bytes, fewer than the file's and than a block's.
    FileBlocks out(block_.get(), block_bytes_, sink, context);
    if (!out.advance(encode_prologue(out.space()))) return false;
    // tile_count divides by tile_rows_, which stays 0 on the single-thread path, so it may be
    // called only in this branch.
    if (threads_ > 1) {
        ThreadedRows work(*this, out);
        const auto outcome = TilePipeline::run(tile_work<false>(work), tile_count(), slots_, threads_);
        // When the pipeline did not run, no row has been given out yet, and the single-thread loop
        // can carry on right after the prologue; rows_ is large enough for its one row.
        if (outcome != TilePipeline::Outcome::not_run) return outcome == TilePipeline::Outcome::done && out.finish();
    }
    return emit_rows(out) && out.finish();
}

// The rows in file order, bottom row first, as many at a time as the block
// has room for.
bool BmpEncoder::emit_rows(FileBlocks& out) const {
    const BmpImage& image = *image_;
    ColorIndexer indexer(image, static_cast<std::uint64_t>(image.width()) * static_cast<std::uint64_t>(image.height()));
    for (std::int32_t stored = 0; stored < image.height();) {
        const std::int32_t fit = static_cast<std::int32_t>(
            std::min<std::size_t>(out.room() / stride_, static_cast<std::size_t>(image.height() - stored)));
        // The rest of the block is shorter than a row, so put splits the row across the boundary.
        // With a 54-byte prologue and 3000-byte rows, 349 rows fit in the first 1048576-byte
        // block; row 350 leaves 1522 bytes there and 1478 in the next.
        if (fit == 0) {
            const RowTile row{rows_.get(), stride_, image.height() - stored - 1, 1};
            pack_rows(indexer, row);
            if (!out.put(row.buffer, stride_)) return false;
            ++stored;
            continue;
        }
        pack_rows(indexer, RowTile{out.space(), stride_, image.height() - stored - fit, fit});
        // A block filled exactly is flushed here, so the next pass finds an empty one.
        if (!out.advance(static_cast<std::size_t>(fit) * stride_)) return false;
        stored += fit;
    }
    return true;
}

// With an element size of 1 fwrite returns bytes, so a short write gives false and stops the
// encoder.
bool stream_sink(void* stream, const std::uint8_t* data, std::size_t size) {
    return std::fwrite(data, 1, size, static_cast<std::FILE*>(stream)) == size;
}

}  // namespace tamrik::detail
