#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tamrik/bmp_io.h"

namespace tamrik::detail {

// The file's bytes gathered into blocks that each cover the same stretch of
// the file, handed to a sink whole: rows are packed straight into the block
// where they fit and copied in where they do not. A file system takes a
// large write that begins on a boundary of its size in large pages of its
// cache, which costs markedly less than the same bytes at odd offsets.
class FileBlocks {
public:
    // The size of a block for a large file; a smaller file is one block.
    static constexpr std::size_t block_bytes = std::size_t{1} << 20;

    FileBlocks(std::uint8_t* block, std::size_t size, WriteSink sink, void* context)
        : block_(block), size_(size), sink_(sink), context_(context) {}

    // Where the next bytes of the file go, and how many fit there.
    std::uint8_t* space() const { return block_ + used_; }
    std::size_t room() const { return size_ - used_; }

    // n bytes were written at space(); n ≤ room(). False once the sink
    // stopped, and then nothing more may be given.
    bool advance(std::size_t n) {
        used_ += n;
        return used_ < size_ || flush();
    }
    bool put(const std::uint8_t* data, std::size_t n) {
        while (n > 0) {
            const std::size_t take = n < room() ? n : room();
            std::memcpy(space(), data, take);
            data += take;
            n -= take;
            if (!advance(take)) return false;
        }
        return true;
    }
    // Hands over the last, partial block.
    bool finish() { return used_ == 0 || flush(); }

private:
    bool flush() {
        const std::size_t n = used_;
        used_ = 0;
        return sink_(context_, block_, n);
    }

    std::uint8_t* block_;
    std::size_t size_;
    std::size_t used_ = 0;
    WriteSink sink_;
    void* context_;
};

}  // namespace tamrik::detail
