#pragma once

#include <cstddef>
#include <cstdint>

#include "encode/file_blocks.h"
#include "encode/indexing/color_indexer.h"
#include "format/bmp_layout.h"
#include "format/row_tile.h"
#include "support/allocation.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {

// The one encoder behind every form of write: it sizes the file and takes
// its row buffers first, so that a refusal touches no file, and then hands
// the bytes to a sink in file order (headers with the colour table or masks,
// then the rows, bottom row first) in blocks of FileBlocks.
class BmpEncoder {
public:
    // ok, too_large (beyond the header's 32-bit size fields) or out_of_memory.
    Status prepare(const BmpImage& image, const WriteOptions& options);
    std::uint32_t file_bytes() const { return layout_.file_bytes; }
    // Once prepare gave ok. False as soon as the sink returns false.
    bool emit(WriteSink sink, void* context);

private:
    class ThreadedRows;

    bool prepare_threads(int threads);
    std::size_t encode_prologue(std::uint8_t* out) const;
    std::int32_t tile_count() const { return (image_->height() + tile_rows_ - 1) / tile_rows_; }
    // Tile n of the file, counted from the first stored, in buffer.
    RowTile file_tile(std::int32_t n, std::uint8_t* buffer) const;
    bool emit_rows(FileBlocks& out) const;
    // pack_tile, then the pad bytes zeroed and the alpha of an image without
    // one made opaque when the header declares alpha.
    void pack_rows(ColorIndexer& indexer, const RowTile& tile) const;

    const BmpImage* image_ = nullptr;
    BmpLayout layout_{};
    std::uint32_t info_bytes_ = info_header_size;
    bool opaque_alpha_ = false;
    RawArray<std::uint8_t> block_;
    std::size_t block_bytes_ = 0;
    // One row, or with threads slots_ tiles (which also serve for one row).
    RawArray<std::uint8_t> rows_;
    std::size_t stride_ = 0;
    std::int32_t tile_rows_ = 0;
    // More than one: the tiles are packed on that many threads.
    std::int32_t threads_ = 1;
    std::size_t slots_ = 1;
};

// A sink over an open std::FILE*.
bool stream_sink(void* stream, const std::uint8_t* data, std::size_t size);

}  // namespace tamrik::detail
