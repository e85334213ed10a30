/*
 * Wraps the stb file reader and writer, turning their results into a bool.
 */
#include <stb_image.h>
#include <stb_image_write.h>

#include "peers.h"

namespace bench {

bool stb_available() { return true; }

bool stb_write_bmp(const std::string& path, const Interleaved& image) {
    return stbi_write_bmp(path.c_str(), image.width, image.height, image.channels, image.bytes.data()) != 0;
}

bool stb_read(const std::string& path) {
    int w = 0, h = 0, n = 0;
    // The final 0 keeps the file's own channel count, so no conversion is done.
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &n, 0);
    stbi_image_free(pixels);
    return pixels != nullptr;
}

}  // namespace bench
