// tamrik-bmp: inspects and converts BMP files through the library's public
// interface.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "commands.h"
#include "tamrik/version.h"

namespace {

const char* usage_text =
    "usage: tamrik-bmp info [--strict] [--json] FILE...\n"
    "       tamrik-bmp convert [OPTIONS] INPUT OUTPUT\n"
    "       tamrik-bmp convert [OPTIONS] --out-dir DIR [-j N] INPUT...\n"
    "       tamrik-bmp --help | --version\n"
    "A FILE, INPUT or OUTPUT of - is standard input or output.\n"
    "info     reads each FILE once and prints the reader's status and reason, the\n"
    "         file's header fields (an OS/2 header's under their own names) and\n"
    "         the size and depth the reader gives.\n"
    "  --json              one JSON object a file, one a line, instead\n"
    "convert  reads INPUT and writes it as a BMP file to OUTPUT. A new OUTPUT,\n"
    "         or a regular file of one name, is written beside it and renamed\n"
    "         over it (a symbolic link: over the file it leads to), so a failed\n"
    "         write leaves OUTPUT as it was and keeps its mode and owner; a\n"
    "         device, FIFO or file with several names is written in place.\n"
    "  --depth N           write at N bits: 1, 4, 8, 16, 24 or 32 (default: the\n"
    "                      input's); 1, 4 and 8 take the standard colours\n"
    "  --rescale MODE SIZE resize bilinearly: P percent, W width, H height,\n"
    "                      F fit the longer side to SIZE\n"
    "  --grey, --gray      every pixel becomes its luma (opaque); at 1, 4 and\n"
    "                      8 bits the colour table becomes an even grey ramp\n"
    "  --keep-alpha        32 bits with a header that declares the alpha channel\n"
    "                      (the input's alpha, or opaque); implies --depth 32\n"
    "  --out-dir DIR       one output for each INPUT in DIR, under its file name\n"
    "                      (.bmp added unless it ends in .bmp or .dib)\n"
    "  -j N                convert N inputs at a time (0: one per processor)\n"
    "  --force             write an OUTPUT whose name does not end in .bmp or .dib\n"
    "  --strict            read by the strict rules (uncompressed bottom-up files\n"
    "                      of 1, 4, 8, 16, 24 and 32 bits; info too); by default\n"
    "                      every BMP variant the library decodes is read\n"
    "Exit status: 0 when every file was read (and written), 1 when one could\n"
    "not be (the reason on stderr), 2 on a usage error.\n";

// A whole decimal number from min to max.
bool parse_number(const char* text, std::int32_t min, std::int32_t max, std::int32_t& value) {
    if (*text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || n < min || n > max) return false;
    value = static_cast<std::int32_t>(n);
    return true;
}

// More inputs at a time than this gain nothing on any machine.
constexpr std::int32_t max_jobs = 1024;

bool is_valid_depth(std::int32_t d) { return d == 1 || d == 4 || d == 8 || d == 16 || d == 24 || d == 32; }

int run(const std::vector<std::string>& args) {
    using namespace tamrik_cli;
    if (args.empty()) return usage_error("no command given");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        std::fputs(usage_text, stdout);
        return exit_ok;
    }
    if (command == "--version") {
        std::printf("tamrik-bmp %s\n", tamrik::version());
        return exit_ok;
    }
    if (command != "info" && command != "convert") return usage_error("unknown command " + command);
    const bool converting = command == "convert";

    ConvertRequest request;
    bool json = false;
    std::vector<std::string> files;
    bool options_done = false;
    for (std::size_t k = 1; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(usage_text, stdout);
            return exit_ok;
        } else if (arg == "--strict") {
            request.strict = true;
        } else if (!converting && arg == "--json") {
            json = true;
        } else if (converting && (arg == "--grey" || arg == "--gray")) {
            request.grey = true;
        } else if (converting && arg == "--keep-alpha") {
            request.keep_alpha = true;
        } else if (converting && arg == "--force") {
            request.force = true;
        } else if (converting && arg == "--depth") {
            if (++k == args.size()) return usage_error("--depth needs a bit depth");
            if (!parse_number(args[k].c_str(), 1, 32, request.depth) || !is_valid_depth(request.depth))
                return usage_error("--depth takes 1, 4, 8, 16, 24 or 32, not " + args[k]);
        } else if (converting && arg == "--rescale") {
            if (k + 2 >= args.size()) return usage_error("--rescale needs a mode and a size");
            const std::string& mode = args[++k];
            if (mode.size() != 1 || std::strchr("PWHFpwhf", mode[0]) == nullptr)
                return usage_error("--rescale mode is P, W, H or F, not " + mode);
            request.rescale_mode = mode[0];
            if (!parse_number(args[++k].c_str(), 1, std::numeric_limits<std::int32_t>::max(), request.rescale_size))
                return usage_error("--rescale size is a whole number from 1, not " + args[k]);
        } else if (converting && arg == "--out-dir") {
            if (++k == args.size() || args[k].empty()) return usage_error("--out-dir needs a folder");
            request.out_dir = args[k];
        } else if (converting && arg == "-j") {
            std::int32_t jobs = 0;
            if (++k == args.size() || !parse_number(args[k].c_str(), 0, max_jobs, jobs))
                return usage_error("-j takes a number of inputs at a time from 0 to " + std::to_string(max_jobs));
            request.jobs = jobs;
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    if (!converting) {
        if (files.empty()) return usage_error("info needs at least one file");
        return info(InfoRequest{files, request.strict, json});
    }
    if (request.keep_alpha) {
        if (request.depth != 0 && request.depth != 32)
            return usage_error("--keep-alpha writes 32 bits, not --depth " + std::to_string(request.depth));
        request.depth = 32;
    }
    if (request.out_dir.empty()) {
        if (files.size() != 2) return usage_error("convert needs an input and an output file, or --out-dir");
        request.inputs = {files[0]};
        request.output = files[1];
    } else {
        if (files.empty()) return usage_error("convert --out-dir needs at least one input");
        request.inputs = files;
    }
    return convert(request);
}

}  // namespace

namespace tamrik_cli {

int usage_error(const std::string& message) {
    std::fprintf(stderr, "tamrik-bmp: %s\n%s", message.c_str(), usage_text);
    return exit_usage;
}

}  // namespace tamrik_cli

int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
