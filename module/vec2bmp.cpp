// The module's only export. Nothing may escape into the host: the
// conversion allocates without throwing, and the handler below is the last
// guard where the build has exceptions at all (ARM Windows has none).

#include "tamrik/vec2bmp.h"

#include "module/point_plot.h"

#if defined(_WIN32)
#define VEC2BMP_EXPORT
#else
#define VEC2BMP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VEC2BMP_EXPORT int32_t VEC2BMP_CALL VEC2BMP(const vec2bmp_char* point_path, const vec2bmp_char* bmp_path) {
#if defined(__cpp_exceptions)
    try {
        tamrik::detail::convert_point_file(point_path, bmp_path);
    } catch (...) {
    }
#else
    tamrik::detail::convert_point_file(point_path, bmp_path);
#endif
    return 999;
}
