#pragma once

// The binding's one encode: every file written from pixels, to a path or to
// memory, goes through encode().

#include <cstddef>
#include <cstdint>

#include "tamrik/bmp.h"

namespace tamrik_python {

// height rows of width pixels in format, row j at data + j x stride.
struct PixelRows {
    const std::uint8_t* data = nullptr;
    std::size_t stride = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    tamrik::PixelFormat format = tamrik::PixelFormat::rgb8;
};

struct EncodeOptions {
    std::int32_t depth = 24;  // 1, 4, 8, 16, 24 or 32
    // At 1, 4 and 8 bits, the even grey table instead of the standard colours.
    bool grey_table = false;
    // Dots per inch; 0 leaves the resolution unset (written as 96).
    std::int32_t dpi_x = 0;
    std::int32_t dpi_y = 0;
    tamrik::WriteOptions write;
};

// A file written into one block of memory of its size, which allocate
// gives (or refuses with null) once the size field of the file header has
// arrived: the bytes are copied once, from the writer into the block.
class FileBlock {
public:
    using Allocate = std::uint8_t* (*)(void* owner, std::size_t size);
    FileBlock(Allocate allocate, void* owner) : allocate_(allocate), owner_(owner) {}

    // The writer's sink, with the FileBlock as its context.
    static bool take(void* context, const std::uint8_t* data, std::size_t size);

    // The whole file arrived, as long as its header said.
    bool complete() const { return block_ != nullptr && filled_ == size_; }
    bool allocation_failed() const { return allocation_failed_; }
    std::uint8_t* data() const { return block_; }
    std::size_t size() const { return size_; }

private:
    bool put(const std::uint8_t* data, std::size_t size);

    Allocate allocate_;
    void* owner_;
    std::uint8_t head_[6] = {};  // the signature and the size field
    std::size_t head_filled_ = 0;
    std::uint8_t* block_ = nullptr;
    std::size_t size_ = 0;
    std::size_t filled_ = 0;
    bool allocation_failed_ = false;
};

// Writes the file to path, or without a path into block. Needs no
// interpreter lock. info, for a path, gives the cause of cannot_open and
// write_failed.
tamrik::Status encode(const PixelRows& pixels, const EncodeOptions& options, const char* path, FileBlock* block,
                      tamrik::WriteInfo* info);

}  // namespace tamrik_python
