#pragma once

// The established libraries measured beside ours, each only where it was
// found at configure time.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Interleaved 8-bit pixels as the peers take them: channels per pixel in
// the peer's own order.
struct Interleaved {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> bytes;
};

bool stb_available();
bool stb_write_bmp(const std::string& path, const Interleaved& image);  // RGB or RGBA
bool stb_read(const std::string& path);

bool opencv_available();
bool opencv_write_bmp(const std::string& path, const Interleaved& image);  // BGR or BGRA
bool opencv_read(const std::string& path);
// cv::cvtColor BGRA to RGBA into out, which has the same size.
void opencv_bgra_to_rgba(const Interleaved& in, Interleaved& out);
// cv::resize with INTER_LINEAR on that many threads.
bool opencv_resize(const Interleaved& image, int width, int height, int threads);

}  // namespace bench
