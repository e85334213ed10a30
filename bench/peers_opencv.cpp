/*
 * Wraps OpenCV calls around matrix headers that share the caller's bytes, so no pixels are copied
 * on the way in. OpenCV's thread count is global, so the resize puts it back to one afterwards.
 */
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "peers.h"

namespace bench {
namespace {

cv::Mat as_mat(const Interleaved& image) {
    return cv::Mat(image.height, image.width, CV_8UC(image.channels), const_cast<std::uint8_t*>(image.bytes.data()));
}

}  // namespace

bool opencv_available() {
    cv::setNumThreads(1);
    return true;
}

bool opencv_write_bmp(const std::string& path, const Interleaved& image) { return cv::imwrite(path, as_mat(image)); }

bool opencv_read(const std::string& path) { return !cv::imread(path, cv::IMREAD_UNCHANGED).empty(); }

void opencv_bgra_to_rgba(const Interleaved& in, Interleaved& out) {
    // cvtColor reallocates a destination of another size or type, so out must already match in's
    // size with four channels.
    cv::Mat to = as_mat(out);
    cv::cvtColor(as_mat(in), to, cv::COLOR_BGRA2RGBA);
}

bool opencv_resize(const Interleaved& image, int width, int height, int threads) {
    cv::setNumThreads(threads);
    cv::Mat out;
    cv::resize(as_mat(image), out, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    cv::setNumThreads(1);
    return !out.empty();
}

}  // namespace bench
