#include <cstdio>
#include <cstring>
#include <mutex>

#include "commands.h"

namespace tamrik_cli {

int failure(const std::string& what, const std::string& reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "tamrik-bmp: %s: %s\n", what.c_str(), reason.c_str());
    return exit_failed;
}

std::string read_reason(tamrik::Status status, const tamrik::ReadInfo& read) {
    std::string text = tamrik::describe(status);
    if (read.detail != nullptr && *read.detail != '\0') text += std::string(" (") + read.detail + ")";
    return text;
}

std::string system_error_text(int error) {
    // strerror may share one buffer among threads; conversions run several.
    static std::mutex serial;
    const std::lock_guard<std::mutex> hold(serial);
    return std::strerror(error);
}

}  // namespace tamrik_cli
