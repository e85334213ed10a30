// Where convert writes: the OUTPUT of one input, or one file for each
// input in --out-dir, each under a name that says BMP unless --force.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "commands.h"

namespace tamrik_cli {
namespace {

bool ends_with_ignoring_case(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

// BMP is the only format written: the names its files go by.
bool names_a_bmp_file(const std::string& name) {
    return ends_with_ignoring_case(name, ".bmp") || ends_with_ignoring_case(name, ".dib");
}

// A device, FIFO or socket (such as /dev/stdout) is written as a stream:
// its name says nothing about the format.
bool names_a_stream(const std::string& name) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

}  // namespace

std::vector<ConvertJob> plan_outputs(const ConvertRequest& request, std::string& error) {
    std::vector<ConvertJob> jobs;
    if (request.out_dir.empty()) {
        if (request.output != standard_stream_name && !request.force && !names_a_bmp_file(request.output) &&
            !names_a_stream(request.output)) {
            error = "the output " + request.output + " does not end in .bmp or .dib (give --force to write it)";
            return {};
        }
        jobs.push_back({request.inputs.at(0), request.output});
        return jobs;
    }
    std::set<std::string> taken;
    for (const std::string& input : request.inputs) {
        const std::string name = std::filesystem::path(input).filename().string();
        if (input == standard_stream_name || name.empty()) {
            error = "--out-dir needs inputs with file names, not " + input;
            return {};
        }
        const std::string output =
            (std::filesystem::path(request.out_dir) / (names_a_bmp_file(name) ? name : name + ".bmp")).string();
        if (!taken.insert(output).second) {
            error = "two inputs would both be written to " + output;
            return {};
        }
        jobs.push_back({input, output});
    }
    return jobs;
}

int prepare_out_dir(const ConvertRequest& request) {
    if (request.out_dir.empty()) return exit_ok;
    std::error_code error;
    const std::filesystem::path folder(request.out_dir);
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (std::filesystem::is_directory(status)) return exit_ok;
    if (std::filesystem::exists(status)) return usage_error("--out-dir " + request.out_dir + " is not a folder");
    if (!request.mkdir) {
        // A failure of the look itself is the folder's own, as a write names it.
        if (error && error != std::errc::no_such_file_or_directory)
            return failure(request.out_dir, "cannot use the folder: " + error.message());
        return usage_error("--out-dir " + request.out_dir + " does not exist (give --mkdir to make it)");
    }
    std::filesystem::create_directories(folder, error);
    if (error) return failure(request.out_dir, "cannot make the folder: " + error.message());
    return exit_ok;
}

}  // namespace tamrik_cli
