// tamrik-bmp convert: read, optionally rescale and turn grey, write at a
// bit depth; several inputs at a time with -j.

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "commands.h"
#include "tamrik/bmp.h"  // IWYU pragma: keep (the public interface whole)

namespace tamrik_cli {
namespace {

// Every pixel becomes its luma, the grey of the gray8 pixel format; the
// picture becomes opaque.
tamrik::Status make_pixels_grey(tamrik::BmpImage& image) {
    const std::size_t width = static_cast<std::size_t>(image.width());
    const std::unique_ptr<std::uint8_t[]> grey(new (std::nothrow)
                                                   std::uint8_t[width * static_cast<std::size_t>(image.height())]);
    if (!grey) return tamrik::Status::out_of_memory;
    const tamrik::Status status = tamrik::export_pixels(image, tamrik::PixelFormat::gray8, grey.get(), width);
    if (status != tamrik::Status::ok) return status;
    return tamrik::import_pixels(image, tamrik::PixelFormat::gray8, grey.get(), image.width(), image.height(), width);
}

// Standard output for "-". A file is replaced atomically where the library
// replaces (a missing or regular file of the caller's) and written in place
// where it does not (a device, a FIFO, /dev/stdout).
tamrik::Status write_output(const tamrik::BmpImage& image, const std::string& output, bool keep_alpha,
                            tamrik::WriteInfo& info) {
    tamrik::WriteOptions options;
    options.keep_alpha = keep_alpha;
    if (output == standard_stream_name) {
        use_binary_mode(stdout);
        return tamrik::write_bmp(image, stdout, options, &info);
    }
    options.replace = tamrik::Replace::atomic;
    return tamrik::write_bmp(image, output.c_str(), options, &info);
}

int convert_one(const ConvertRequest& request, const ConvertJob& job) {
    const tamrik::ReadOptions options = read_options(request.strict, request.pixel_limit);
    const InputBytes in = read_input(job.input, options);
    if (!in.failure.empty()) return failure(job.input, in.failure);
    tamrik::BmpImage image;
    tamrik::ReadInfo read;
    const tamrik::Status status = tamrik::read_bmp(image, in.bytes, options, &read);
    if (status != tamrik::Status::ok) return failure(job.input, read_reason(status, read));

    // Rescaling leaves 24 bits; the input's own colour table comes back when
    // the output keeps the input's depth. The fourth byte of an entry is
    // reserved and written as 0.
    const std::int32_t input_depth = image.bit_depth();
    std::array<tamrik::Pixel, 256> input_table;
    for (std::int32_t n = 0; n < 256; ++n) {
        input_table[static_cast<std::size_t>(n)] = image.get_color(n);
        input_table[static_cast<std::size_t>(n)].alpha = 0;
    }
    const std::int32_t depth = request.depth != 0 ? request.depth : input_depth;

    if (request.rescale_mode != 0 && !tamrik::rescale(image, request.rescale_mode, request.rescale_size))
        return failure(job.input, "cannot rescale to that size");
    if (request.grey) {
        const tamrik::Status grey = make_pixels_grey(image);
        if (grey != tamrik::Status::ok) return failure(job.input, tamrik::describe(grey));
    }
    if (image.bit_depth() != depth) image.set_bit_depth(depth);
    if (depth == input_depth)
        for (std::int32_t n = 0; n < 256; ++n) image.set_color(n, input_table[static_cast<std::size_t>(n)]);
    if (request.grey) tamrik::make_grayscale_palette(image);

    tamrik::WriteInfo written_info;
    const tamrik::Status written = write_output(image, job.output, request.keep_alpha, written_info);
    if (written != tamrik::Status::ok && job.output == standard_stream_name)
        return standard_output_failure(write_reason(written, written_info));
    if (written != tamrik::Status::ok) return failure(job.output, write_reason(written, written_info));
    return exit_ok;
}

}  // namespace

int convert(const ConvertRequest& request) {
    std::string error;
    const std::vector<ConvertJob> jobs = plan_outputs(request, error);
    if (!error.empty()) return usage_error(error);
    const int out_dir = prepare_out_dir(request);
    if (out_dir != exit_ok) return out_dir;

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&]() {
        for (std::size_t k = next++; k < jobs.size(); k = next++)
            if (convert_one(request, jobs[k]) != exit_ok) failed = true;
    };
    const std::size_t threads =
        std::min<std::size_t>(jobs.size(), static_cast<std::size_t>(tamrik::thread_count(request.jobs)));
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads running take the remaining inputs
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    return failed ? exit_failed : exit_ok;
}

}  // namespace tamrik_cli
