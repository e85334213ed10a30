#pragma once

// The commands of tamrik-bmp. Each returns the program's exit status:
// 0 done, 1 a file could not be read or written (the reason on stderr),
// 2 a usage error.

#include <cstdint>
#include <string>
#include <vector>

#include "tamrik/bmp_io.h"

namespace tamrik_cli {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

// Reports a usage error with the usage text on stderr; returns exit_usage.
int usage_error(const std::string& message);
// Reports that something failed, "tamrik-bmp: what: reason", on stderr;
// returns exit_failed.
int failure(const std::string& what, const std::string& reason);
// The status's text, with the reader's detail in brackets where it gave one.
std::string read_reason(tamrik::Status status, const tamrik::ReadInfo& read);
// The status's text, then the system's error and the writer's detail in
// brackets, e.g. "cannot open the file: Permission denied (not writable)".
std::string write_reason(tamrik::Status status, const tamrik::WriteInfo& written);

struct ConvertRequest {
    std::string input, output;
    std::int32_t depth = 0;  // 0: the input's depth
    char rescale_mode = 0;   // 0: no rescale
    std::int32_t rescale_size = 0;
    bool grey = false;
    bool all_formats = false;
    bool keep_alpha = false;
};

int info(const std::vector<std::string>& files, bool all_formats);
int convert(const ConvertRequest& request);

}  // namespace tamrik_cli
