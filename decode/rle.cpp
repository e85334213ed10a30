// RLE8 and RLE4: runs of one index (RLE4: two alternating indices), and
// escapes after a 0 byte: 0 end of line, 1 end of bitmap, 2 delta (right,
// down), 3..255 an absolute run of that many indices padded to 2 bytes.
// Runs are cut at the row's end, as Pillow does; a delta or an end of line
// that passes the last row ends the image. Rows are decoded into stored
// rows of indices and unpacked a tile at a time; pixels left out are set
// afterwards from a per-row record of what was covered.

#include <algorithm>
#include <cstring>

#include "decode/full_decoder_parts.h"
#include "decode/row_unpackers.h"
#include "format/bmp_layout.h"

namespace tamrik::detail {
namespace {

// The source's bytes through a buffer of its own, one at a time.
class Input {
public:
    explicit Input(ByteSource& source) : source_(source) {}
    bool get(std::uint8_t& byte) {
        if (position_ == end_ && !fill()) return false;
        byte = buffer_[position_++];
        return true;
    }
    // Up to count bytes; fewer only where the data ends.
    std::size_t get(std::uint8_t* out, std::size_t count) {
        std::size_t got = 0;
        while (got < count && (position_ < end_ || fill())) {
            const std::size_t n = std::min(count - got, end_ - position_);
            std::memcpy(out + got, buffer_ + position_, n);
            position_ += n;
            got += n;
        }
        return got;
    }

private:
    bool fill() {
        position_ = 0;
        end_ = source_.read(buffer_, sizeof buffer_);
        return end_ > 0;
    }
    ByteSource& source_;
    std::uint8_t buffer_[std::size_t{16} << 10];
    std::size_t position_ = 0;
    std::size_t end_ = 0;
};

enum RowState : std::uint8_t { untouched, covered, partly_covered };

class RleDecoder {
public:
    RleDecoder(BmpImage& image, const ParsedHeader& h, Pixel unset)
        : image_(image),
          width_(image.width()),
          height_(image.height()),
          rle4_(h.compression() == bi_rle4),
          unset_(unset),
          top_down_(h.top_down) {}

    bool allocate() {
        if (!rows_.allocate(row_stride(width_, rle4_ ? 4 : 8), height_, top_down_)) return false;
        const std::size_t n = static_cast<std::size_t>(rows_.tile_rows());
        cover_ = allocate_array<std::uint8_t>(n * static_cast<std::size_t>(width_));
        state_ = allocate_array<std::uint8_t>(n);
        if (cover_ == nullptr || state_ == nullptr) return false;
        begin_tile(0);
        enter_row(0, 0);
        return true;
    }

    Status decode(Input& in) {
        for (;;) {
            std::uint8_t count = 0;
            std::uint8_t value = 0;
            if (!in.get(count) || !in.get(value)) return finish(Status::truncated);
            if (count > 0) {
                run(count, value);
                continue;
            }
            if (value == 0) {  // end of line
                if (!move_to(y_ + 1, 0)) return finish(Status::ok);
            } else if (value == 1) {  // end of bitmap
                return finish(Status::ok);
            } else if (value == 2) {  // delta
                std::uint8_t d[2];
                if (in.get(d, 2) < 2) return finish(Status::truncated);
                const std::int32_t x = std::min(x_ + d[0], width_);
                if (d[1] == 0) {
                    gap(y_, x_, x);
                    x_ = x;
                } else if (!move_to(y_ + d[1], x)) {
                    return finish(Status::ok);
                }
            } else {
                const std::size_t bytes = rle4_ ? (value + 1u) / 2 : value;
                std::uint8_t data[256];
                const std::size_t padded = (bytes + 1) & ~std::size_t{1};
                const std::size_t got = in.get(data, padded);
                absolute(data, std::min<std::size_t>(value, rle4_ ? 2 * got : got));
                if (got < padded) return finish(Status::truncated);
            }
        }
    }

    bool gaps() const { return gaps_; }

private:
    std::uint8_t* row() const { return rows_.slot(start_, count_, y_); }

    void begin_tile(std::int32_t start) {
        start_ = start;
        count_ = std::min(rows_.tile_rows(), height_ - start);
        // Indices left out read as entry 0 until the gap pass sets them.
        for (std::int32_t f = start; f < start + count_; ++f)
            std::memset(rows_.slot(start_, count_, f), 0, rows_.stride());
        std::memset(state_.get(), untouched, static_cast<std::size_t>(count_));
    }

    void flush_tile() {
        unpack_tile(image_, rows_.tile(start_, count_, count_));
        for (std::int32_t k = 0; k < count_; ++k) {
            const std::int32_t r = rows_.image_row(start_ + k);
            const std::uint8_t* cover = cover_.get() + static_cast<std::size_t>(k) * static_cast<std::size_t>(width_);
            if (state_[k] == covered) continue;
            gaps_ = true;
            Pixel* pixels = image_.row(r);
            for (std::int32_t i = 0; i < width_; ++i) {
                if (state_[k] == untouched || cover[i] == 0) pixels[i] = unset_;
            }
        }
    }

    void enter_row(std::int32_t f, std::int32_t x) {
        y_ = f;
        x_ = x;
        state_[f - start_] = covered;
        gap(f, 0, x);
    }

    // Pixels x0 .. x1 - 1 of file row f stay unset.
    void gap(std::int32_t f, std::int32_t x0, std::int32_t x1) {
        if (x0 >= x1) return;
        const std::size_t k = static_cast<std::size_t>(f - start_);
        std::uint8_t* cover = cover_.get() + k * static_cast<std::size_t>(width_);
        if (state_[k] == covered) {
            std::memset(cover, 1, static_cast<std::size_t>(width_));
            state_[k] = partly_covered;
        }
        std::memset(cover + x0, 0, static_cast<std::size_t>(x1 - x0));
    }

    // To column x of file row f; false once f is past the last row.
    bool move_to(std::int32_t f, std::int32_t x) {
        gap(y_, x_, width_);
        while (f >= start_ + count_) {
            flush_tile();
            if (start_ + count_ >= height_) {
                start_ = height_;
                count_ = 0;
                return false;
            }
            begin_tile(start_ + count_);
        }
        enter_row(f, x);
        return true;
    }

    Status finish(Status status) {
        if (count_ > 0) {
            gap(y_, x_, width_);
            flush_tile();
        }
        if (start_ + count_ < height_) {
            gaps_ = true;
            fill_unread_rows(image_, top_down_, start_ + count_, unset_);
        }
        return status;
    }

    void set_index(std::uint8_t* r, std::int32_t x, unsigned v) {
        if (!rle4_) {
            r[x] = static_cast<std::uint8_t>(v);
            return;
        }
        std::uint8_t& b = r[x >> 1];
        b = (x & 1) != 0 ? static_cast<std::uint8_t>((b & 0xF0) | v) : static_cast<std::uint8_t>((b & 0x0F) | (v << 4));
    }

    void run(std::int32_t count, std::uint8_t value) {
        const std::int32_t n = std::min(count, width_ - x_);
        if (n <= 0) return;
        std::uint8_t* r = row();
        if (!rle4_) {
            std::memset(r + x_, value, static_cast<std::size_t>(n));
        } else {
            // The first pixel takes the high half, the next the low half.
            std::int32_t i = 0;
            std::uint8_t pattern = value;
            if ((x_ & 1) != 0) {
                set_index(r, x_, value >> 4);
                i = 1;
                pattern = static_cast<std::uint8_t>((value << 4) | (value >> 4));
            }
            const std::int32_t pairs = (n - i) / 2;
            std::memset(r + ((x_ + i) >> 1), pattern, static_cast<std::size_t>(pairs));
            i += 2 * pairs;
            if (i < n) set_index(r, x_ + i, pattern >> 4);
        }
        x_ += n;
    }

    void absolute(const std::uint8_t* data, std::size_t count) {
        const std::int32_t n = std::min(static_cast<std::int32_t>(count), width_ - x_);
        std::uint8_t* r = row();
        if (!rle4_) {
            if (n > 0) std::memcpy(r + x_, data, static_cast<std::size_t>(n));
        } else {
            for (std::int32_t i = 0; i < n; ++i) {
                const std::uint8_t b = data[i / 2];
                set_index(r, x_ + i, (i & 1) != 0 ? b & 0x0F : b >> 4);
            }
        }
        if (n > 0) x_ += n;
    }

    BmpImage& image_;
    const std::int32_t width_;
    const std::int32_t height_;
    const bool rle4_;
    const Pixel unset_;
    const bool top_down_;
    StoredRows rows_;
    RawArray<std::uint8_t> cover_;
    RawArray<std::uint8_t> state_;
    std::int32_t start_ = 0;
    std::int32_t count_ = 0;
    std::int32_t y_ = 0;
    std::int32_t x_ = 0;
    bool gaps_ = false;
};

}  // namespace

Status read_rle(BmpImage& image, const ParsedHeader& header, ByteSource& source, Pixel unset, bool& gaps) {
    RleDecoder decoder(image, header, unset);
    if (!decoder.allocate()) return Status::out_of_memory;
    Input in(source);
    const Status status = decoder.decode(in);
    gaps = decoder.gaps();
    return status;
}

}  // namespace tamrik::detail
