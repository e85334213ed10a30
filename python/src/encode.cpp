/*
 * Writes pixel rows as a BMP file, to a path or into one block of memory. For memory, the
 * library's writer calls FileBlock::take with piece after piece; take collects the first six
 * bytes, reads the file size from them, allocates once and copies the rest through put. encode
 * then asks the block whether all of the file arrived.
 */
#include "encode.h"

#include <algorithm>
#include <cstring>

namespace tamrik_python {

bool FileBlock::take(void* context, const std::uint8_t* data, std::size_t size) {
    auto& block = *static_cast<FileBlock*>(context);
    // The pieces may be cut anywhere: with 4 bytes and then 50, the first call keeps 4 and waits,
    // and the second completes the head with 2 and passes on 48.
    if (block.block_ == nullptr) {
        const std::size_t taken = std::min(sizeof block.head_ - block.head_filled_, size);
        std::memcpy(block.head_ + block.head_filled_, data, taken);
        block.head_filled_ += taken;
        data += taken;
        size -= taken;
        if (block.head_filled_ < sizeof block.head_) return true;
        // bfSize, little-endian after the two-byte signature.
        block.size_ = static_cast<std::size_t>(block.head_[2]) | static_cast<std::size_t>(block.head_[3]) << 8 |
                      static_cast<std::size_t>(block.head_[4]) << 16 | static_cast<std::size_t>(block.head_[5]) << 24;
        // A size below the head's six bytes would leave no room for the put of the head.
        if (block.size_ < sizeof block.head_) return false;
        block.block_ = block.allocate_(block.owner_, block.size_);
        if (block.block_ == nullptr) {
            block.allocation_failed_ = true;
            return false;
        }
        block.put(block.head_, sizeof block.head_);
    }
    return block.put(data, size);
}

bool FileBlock::put(const std::uint8_t* data, std::size_t size) {
    // filled_ never exceeds size_, so the subtraction cannot wrap, and a piece longer than the
    // space left is refused whole.
    if (size > size_ - filled_) return false;
    std::memcpy(block_ + filled_, data, size);
    filled_ += size;
    return true;
}

// Imports the pixels into an image and writes it. The encode straight from
// a caller's rows replaces the two steps here.
tamrik::Status encode(const PixelRows& pixels, const EncodeOptions& options, const char* path, FileBlock* block,
                      tamrik::WriteInfo* info) {
    tamrik::BmpImage image;
    if (!image.set_bit_depth(options.depth)) return tamrik::Status::invalid_argument;
    if (options.grey_table && options.depth <= 8) tamrik::make_grayscale_palette(image);
    // dpi_x decides for both directions.
    if (options.dpi_x > 0) image.set_dpi(options.dpi_x, options.dpi_y);
    const tamrik::Status imported =
        tamrik::import_pixels(image, pixels.format, pixels.data, pixels.width, pixels.height, pixels.stride);
    if (imported != tamrik::Status::ok) return imported;
    if (path != nullptr) return tamrik::write_bmp(image, path, options.write, info);
    const tamrik::Status written = tamrik::write_bmp(image, &FileBlock::take, block, options.write);
    // The sink can answer no more than false, so the block is asked first whether memory was the
    // cause.
    if (block->allocation_failed()) return tamrik::Status::out_of_memory;
    return written == tamrik::Status::ok && !block->complete() ? tamrik::Status::write_failed : written;
}

}  // namespace tamrik_python
