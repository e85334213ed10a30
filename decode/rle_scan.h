#pragma once

// Where RLE8 or RLE4 data ends, found without decoding it and without
// memory: at its end-of-bitmap code, or where an end of line or a delta
// passes the last row. The data is fed in pieces, in order, so that a file,
// a block of memory and bytes still arriving are scanned alike. Every byte
// sequence decodes (runs are cut at the row's end), so data that ends
// before either point is the only kind that cannot be a whole file.

#include <cstddef>
#include <cstdint>

namespace tamrik::detail {

class RleScan {
public:
    RleScan(std::int32_t height, bool rle4) : rows_left_(height), rle4_(rle4) {}

    // Takes the next bytes of the data; returns how many it used: all of
    // them until the end is found, then none.
    std::size_t feed(const std::uint8_t* data, std::size_t size) {
        std::size_t k = 0;
        while (k < size && !complete_) {
            if (skip_ > 0) {
                const std::size_t n = skip_ < size - k ? skip_ : size - k;
                skip_ -= n;
                k += n;
                continue;
            }
            command_[held_++] = data[k++];
            if (held_ < 2) continue;
            if (command_[0] > 0) {  // a run
                held_ = 0;
            } else if (command_[1] == 0) {  // end of line
                held_ = 0;
                complete_ = --rows_left_ <= 0;
            } else if (command_[1] == 1) {  // end of bitmap
                complete_ = true;
            } else if (command_[1] == 2) {  // delta: right, down
                if (held_ < 4) continue;
                held_ = 0;
                rows_left_ -= command_[3];
                complete_ = rows_left_ <= 0;
            } else {  // an absolute run, padded to 2 bytes
                const std::size_t bytes = rle4_ ? (command_[1] + 1u) / 2 : command_[1];
                skip_ = (bytes + 1) & ~std::size_t{1};
                held_ = 0;
            }
        }
        return k;
    }

    // The data's end was found.
    bool complete() const { return complete_; }

private:
    std::int64_t rows_left_;  // rows from the current one to the last
    const bool rle4_;
    std::uint8_t command_[4] = {};
    std::size_t held_ = 0;  // bytes of the command taken so far
    std::size_t skip_ = 0;  // bytes of an absolute run still to pass over
    bool complete_ = false;
};

}  // namespace tamrik::detail
