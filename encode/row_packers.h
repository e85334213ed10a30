#pragma once

#include "encode/indexing/color_indexer.h"
#include "format/row_tile.h"
#include "tamrik/bmp_image.h"

namespace tamrik::detail {

// Packs a tile at the image's bit depth: only data bytes are written, and
// whatever follows them in each buffer (the pad) is left as it was. At 1, 4
// and 8 bits the pixels' indices come from indexer, which must serve the
// image's colour table.
void pack_tile(const BmpImage& image, ColorIndexer& indexer, const RowTile& tile);

}  // namespace tamrik::detail
