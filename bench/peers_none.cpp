// Stand-ins for peers that were not found at configure time.

#include "peers.h"

namespace bench {

#ifndef BENCH_HAVE_STB
bool stb_available() { return false; }
bool stb_write_bmp(const std::string&, const Interleaved&) { return false; }
bool stb_read(const std::string&) { return false; }
#endif

#ifndef BENCH_HAVE_OPENCV
bool opencv_available() { return false; }
bool opencv_write_bmp(const std::string&, const Interleaved&) { return false; }
bool opencv_read(const std::string&) { return false; }
bool opencv_resize(const Interleaved&, int, int, int) { return false; }
void opencv_bgra_to_rgba(const Interleaved&, Interleaved&) {}
#endif

}  // namespace bench
