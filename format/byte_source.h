#pragma once

#include <cstdint>
#include <cstdio>

namespace tamrik::detail {

// Where a reader's bytes come from: an open stream or a block of memory.
// Both give the same bytes and the same short reads for the same file, so a
// decode from memory equals a decode from the file.
class ByteSource {
public:
    static ByteSource stream(std::FILE* stream) noexcept;
    static ByteSource memory(const std::uint8_t* data, std::size_t size) noexcept;

    // Up to count bytes into buffer; fewer only where the data ends. Once a
    // read came up short, every later read delivers nothing.
    std::size_t read(void* buffer, std::size_t count) noexcept;
    // Passes over count bytes as if reading and discarding them, without
    // allocating, however large the count.
    void skip(std::uint64_t count) noexcept;
    // Bytes between the position and the end, where that is known (memory,
    // a regular file); known() tells.
    bool known() const noexcept { return size_known_; }
    std::uint64_t remaining() const noexcept;
    // A read came up short: the data ended before what was asked.
    bool ended() const noexcept { return ended_; }

    // A place to come back to, for a source of known size: a second pass
    // over the same bytes.
    struct Mark {
        std::uint64_t position;
        bool ended;
    };
    Mark mark() const noexcept { return Mark{position_, ended_}; }
    // False when the stream cannot seek back; it then counts as ended.
    bool rewind(const Mark& mark) noexcept;

private:
    ByteSource() = default;

    std::FILE* file_ = nullptr;
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;      // memory: its size; a regular file: its size at the start
    std::uint64_t position_ = 0;  // bytes delivered or skipped since the start
    bool size_known_ = false;
    bool ended_ = false;
};

}  // namespace tamrik::detail
