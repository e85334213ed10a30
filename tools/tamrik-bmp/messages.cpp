#include <cstdio>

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

std::string write_reason(tamrik::Status status, const tamrik::WriteInfo& written) {
    // The detail names the cause where the library knows it; the system's
    // own words are given otherwise.
    std::string text = tamrik::describe(status);
    if (written.detail != nullptr && *written.detail != '\0') return text + ": " + written.detail;
    if (written.system_error != 0) text += ": " + tamrik::system_error_text(written.system_error);
    return text;
}

}  // namespace tamrik_cli
