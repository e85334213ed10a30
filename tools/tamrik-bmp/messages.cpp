#include <cstdio>
#include <cstring>

#include "commands.h"

namespace tamrik_cli {

int usage_error(const std::string& message) {
    std::fprintf(stderr, "tamrik-bmp: %s\nTry 'tamrik-bmp --help' for more information.\n", message.c_str());
    return exit_usage;
}

int failure(const std::string& what, const std::string& reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "tamrik-bmp: %s: %s\n", what.c_str(), reason.c_str());
    return exit_failed;
}

std::string read_reason(tamrik::Status status, const tamrik::ReadInfo& read) {
    std::string text = tamrik::describe(status);
    if (read.detail == nullptr || *read.detail == '\0') return text;
    // The strict reader's refusal of what the full decoder reads names the
    // library's option; here it is the absence of --strict.
    std::string detail = read.detail;
    const char* library_advice = "read with Formats::all";
    const std::size_t advice = detail.find(library_advice);
    if (advice != std::string::npos) detail.replace(advice, std::strlen(library_advice), "drop --strict");
    return text + " (" + detail + ")";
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
