#include <cstring>
#include <string>

#include "tamrik/status.h"

namespace tamrik {
namespace {

// strerror_r comes in two forms: the GNU one returns the text, the POSIX one
// fills the buffer and returns 0.
[[maybe_unused]] const char* text_of(const char* gnu, const char*) { return gnu; }
[[maybe_unused]] const char* text_of(int posix, const char* buffer) { return posix == 0 ? buffer : ""; }

}  // namespace

std::string system_error_text(int error) {
    if (error == 0) return "";
    char buffer[256] = "";
#ifdef _WIN32
    return strerror_s(buffer, sizeof buffer, error) == 0 ? buffer : "";
#else
    return text_of(strerror_r(error, buffer, sizeof buffer), buffer);
#endif
}

}  // namespace tamrik
