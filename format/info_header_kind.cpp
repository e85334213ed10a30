/*
 * Sorts an info header by its size field alone.
 */
#include "format/bmp_format.h"
#include "tamrik/bmp_headers.h"

namespace tamrik {

InfoHeaderKind info_header_kind(std::uint32_t size) noexcept {
    // Tested first because 40, the common Windows size, also lies within the OS/2 2.x range of 16
    // to 64.
    if (detail::is_windows_header_size(size)) return InfoHeaderKind::windows;
    if (size == detail::os2_v1_header_size) return InfoHeaderKind::os2_v1;
    if (size >= detail::os2_v2_least_header_size && size <= detail::os2_v2_largest_header_size) {
        return InfoHeaderKind::os2_v2;
    }
    return InfoHeaderKind::unknown;
}

}  // namespace tamrik
