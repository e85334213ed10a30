#include "tamrik/rescale.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "ops/rescale_bands.h"
#include "ops/rescale_path.h"
#include "support/threads.h"
#include "tamrik/bmp_lowlevel.h"
#include "tamrik/threads.h"
#include "tamrik/warnings.h"

namespace tamrik {
namespace {

// floor(value) as a new side: below 1 it becomes 1, beyond the 32-bit range
// it is refused.
bool side_from(double value, std::int32_t& side) {
    const double floored = std::floor(value);
    if (floored < 1.0) {
        side = 1;
        return true;
    }
    if (floored >= 2147483648.0) return false;
    side = static_cast<std::int32_t>(floored);
    return true;
}

// The 64-bit product equals the 32-bit one whenever that does not overflow.
bool percent_side(std::int32_t old_side, std::int32_t size, std::int32_t& side) {
    const std::int64_t product = static_cast<std::int64_t>(old_side) * size;
    return side_from(static_cast<double>(product) * 0.01, side);
}

// The side that keeps the aspect ratio when the other side becomes size.
bool scaled_side(std::int32_t size, std::int32_t old_given, std::int32_t old_other, std::int32_t& side) {
    const double ratio = static_cast<double>(size) / static_cast<double>(old_given);
    return side_from(ratio * static_cast<double>(old_other), side);
}

bool new_size(char mode, std::int32_t ow, std::int32_t oh, std::int32_t size, std::int32_t& nw, std::int32_t& nh) {
    if (mode == 'F') mode = ow > oh ? 'W' : 'H';
    switch (mode) {
        case 'P': return percent_side(ow, size, nw) && percent_side(oh, size, nh);
        case 'W': nw = size < 1 ? 1 : size; return scaled_side(size, ow, oh, nh);
        case 'H': nh = size < 1 ? 1 : size; return scaled_side(size, oh, ow, nw);
        default: return false;
    }
}

using detail::Band;
using detail::RowPlanes;
using detail::Sample;
using detail::sample_at;

using detail::channel;
using detail::to_double;

// Between two pixels with weight t on the second and rest = 1 - t on the
// first; alpha 0.
Pixel blend_two(Pixel p0, Pixel p1, double t, double rest) {
    Pixel out{0, 0, 0, 0};
    out.red = channel(to_double(p1.red) * t + to_double(p0.red) * rest);
    out.green = channel(to_double(p1.green) * t + to_double(p0.green) * rest);
    out.blue = channel(to_double(p1.blue) * t + to_double(p0.blue) * rest);
    return out;
}

std::atomic<detail::RescalePath> forced_path{detail::RescalePath::best};

// Either a kernel that reads source rows as they stand, or one that fills
// from rows expanded into planes.
struct Kernels {
    detail::RowKernel from_rows;
    detail::ExpandRow expand;
    detail::FillInterior fill;
};

Kernels chosen_kernels() {
    const Kernels planes{{nullptr, 0}, detail::expand_row, detail::fill_interior_pairs};
    const Kernels avx512{detail::fill_from_rows_avx512(), nullptr, nullptr};
    const Kernels avx2{detail::fill_from_rows_avx2(), nullptr, nullptr};
    switch (forced_path.load(std::memory_order_relaxed)) {
        case detail::RescalePath::avx512: return avx512;
        case detail::RescalePath::avx2: return avx2;
        case detail::RescalePath::pairs: return planes;
        case detail::RescalePath::scalar: return {{nullptr, 0}, detail::expand_row, detail::fill_interior_scalar};
        case detail::RescalePath::best: break;
    }
    return avx512.from_rows.fill ? avx512 : avx2.from_rows.fill ? avx2 : planes;
}

// The interior and the last column of target rows j0 .. j1 - 1, row by
// row, the way both images keep their pixels; with planes, in bands of
// target columns, each source row in use expanded once per band
// (neighbouring target rows mostly share theirs, so the two latest are
// kept). Every read goes to the source, so neither the order nor the split
// into row ranges changes a result.
class RowFiller {
public:
    RowFiller(const BmpImage& source, BmpImage& target, const Kernels& kernels)
        : source_(source), target_(target), kernels_(kernels) {}

    bool allocate() {
        if (target_.width() < 2) return true;
        if (!plan_.make(source_.width(), target_.width(), kernels_.from_rows.group_columns)) return false;
        return kernels_.from_rows.fill || (slots_[0].allocate() && slots_[1].allocate());
    }

    void fill(std::int32_t j0, std::int32_t j1) {
        const std::int32_t nw = target_.width();
        if (nw < 2) {
            for (std::int32_t j = j0; j < j1; ++j) last_column(j, sample_at(j, source_.height(), target_.height()));
        } else if (kernels_.from_rows.fill) {
            const Band band(plan_, 0, nw - 1);
            for (std::int32_t j = j0; j < j1; ++j) {
                const Sample y = sample_at(j, source_.height(), target_.height());
                kernels_.from_rows.fill(target_.row(j), band, source_.row(y.whole), source_.row(y.next), y);
                last_column(j, y);
            }
        } else {
            for (std::int32_t i0 = 0; i0 < nw - 1; i0 += detail::band_columns) {
                fill_band(Band(plan_, i0, std::min(nw - 1, i0 + detail::band_columns)), j0, j1);
            }
        }
    }

private:
    // Between source rows of the last source column.
    void last_column(std::int32_t j, const Sample& y) {
        const std::int32_t last = source_.width() - 1;
        target_.row(j)[target_.width() - 1] =
            blend_two(source_.row(y.whole)[last], source_.row(y.next)[last], y.fraction, y.rest);
    }

    void fill_band(const Band& band, std::int32_t j0, std::int32_t j1) {
        slots_[0].row = slots_[1].row = -1;
        // Row r, keeping row keep loaded.
        auto planes = [&](std::int32_t r, std::int32_t keep) -> const RowPlanes& {
            for (const RowPlanes& slot : slots_) {
                if (slot.row == r) return slot;
            }
            RowPlanes& free = slots_[0].row == keep ? slots_[1] : slots_[0];
            kernels_.expand(free, source_.row(r), band);
            free.row = r;
            return free;
        };
        const bool last_band = band.end == target_.width() - 1;
        for (std::int32_t j = j0; j < j1; ++j) {
            const Sample y = sample_at(j, source_.height(), target_.height());
            const RowPlanes& upper = planes(y.whole, y.next);
            const RowPlanes& lower = planes(y.next, y.whole);
            kernels_.fill(target_.row(j), band, upper, lower, y);
            if (last_band) last_column(j, y);
        }
    }

    const BmpImage& source_;
    BmpImage& target_;
    const Kernels& kernels_;
    detail::ColumnPlan plan_;
    RowPlanes slots_[2];
};

constexpr std::int64_t min_pixels_per_thread = std::int64_t{1} << 14;
// Rows are handed out in runs, about this many for each thread, so that a
// thread that got slower memory or started late takes fewer.
constexpr std::int32_t runs_per_thread = 32;

// All rows but the last, shared among threads in runs of rows; the caller's
// thread works too. Runs that no thread takes (none could be started, or
// get its memory) are left to those that can; false when none can.
bool fill_rows(const BmpImage& source, BmpImage& target, int threads) {
    const Kernels kernels = chosen_kernels();
    const std::int32_t rows = target.height() - 1;
    if (rows < 1) return true;
    // A thread pays for itself only over enough pixels.
    const std::int64_t pixels = static_cast<std::int64_t>(rows) * target.width();
    const std::int64_t most = std::min<std::int64_t>(rows, 1 + pixels / min_pixels_per_thread);
    const auto parts = static_cast<std::int32_t>(std::max<std::int64_t>(1, std::min<std::int64_t>(threads, most)));
    const std::int64_t run =
        parts == 1 ? rows : std::max<std::int64_t>(1, rows / (std::int64_t{parts} * runs_per_thread));
    std::atomic<std::int64_t> next{0};
    auto work = [&] {
        RowFiller filler(source, target, kernels);
        if (!filler.allocate()) return;
        for (std::int64_t j = next.fetch_add(run); j < rows; j = next.fetch_add(run)) {
            filler.fill(static_cast<std::int32_t>(j), static_cast<std::int32_t>(std::min<std::int64_t>(rows, j + run)));
        }
    };
    detail::WorkerGroup workers;
    std::int32_t started = 1;
    while (started < parts && workers.start(work)) ++started;
    work();
    workers.join();
    // A thread without its memory takes no run, so every run taken is filled.
    return next.load(std::memory_order_relaxed) >= rows;
}

bool interpolate(const BmpImage& source, BmpImage& target, int threads) {
    const std::int32_t ow = source.width();
    const std::int32_t oh = source.height();
    const std::int32_t nw = target.width();
    const std::int32_t nh = target.height();
    if (!fill_rows(source, target, threads)) return false;
    // The last row: between source columns of the last source row.
    const Pixel* last = source.row(oh - 1);
    Pixel* out = target.row(nh - 1);
    for (std::int32_t i = 0; i < nw - 1; ++i) {
        const Sample x = sample_at(i, ow, nw);
        out[i] = blend_two(last[x.whole], last[x.next], x.fraction, x.rest);
    }
    target.at(nw - 1, nh - 1) = source.at(ow - 1, oh - 1);
    return true;
}

void warn_unknown_mode(char mode) {
    if (!warnings_enabled()) return;
    char text[1024];
    // The length comes from the composition: a mode of '\0' is a null byte
    // inside the text.
    const int length = std::snprintf(text, sizeof text, "Quorbel Error: Unknown rescale mode %c requested\n", mode);
    if (length > 0) deliver_warning(text, static_cast<std::size_t>(length));
}

}  // namespace

bool rescale(BmpImage& image, char mode, std::int32_t size) { return rescale(image, mode, size, RescaleOptions{}); }

bool rescale(BmpImage& image, char mode, std::int32_t size, const RescaleOptions& options) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(mode)));
    // An unset resolution field takes the default before the mode is looked
    // at, so a refused call stores it too.
    image.horizontal_dpi();
    image.vertical_dpi();
    if (upper != 'P' && upper != 'W' && upper != 'H' && upper != 'F') {
        warn_unknown_mode(mode);
        return false;
    }
    std::int32_t nw = 0;
    std::int32_t nh = 0;
    if (!new_size(upper, image.width(), image.height(), size, nw, nh)) return false;

    // Built aside from the untouched input and swapped in, so a failure
    // leaves the input as it was.
    BmpImage resized;
    if (!resized.set_size_for_overwrite(nw, nh)) return false;
    if (!interpolate(image, resized, thread_count(options.threads))) return false;
    resized.set_pels_per_meter(image.x_pels_per_meter(), image.y_pels_per_meter());
    image.swap(resized);
    return true;
}

namespace detail {

bool force_rescale_path(RescalePath path) {
#if !defined(__GNUC__)
    if (path == RescalePath::pairs) return false;
#endif
    if (path == RescalePath::avx2 && !fill_from_rows_avx2().fill) return false;
    if (path == RescalePath::avx512 && !fill_from_rows_avx512().fill) return false;
    forced_path.store(path, std::memory_order_relaxed);
    return true;
}

}  // namespace detail
}  // namespace tamrik
