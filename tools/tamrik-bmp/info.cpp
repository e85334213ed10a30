// tamrik-bmp info: what the reader makes of each file, and its headers as
// they stand, both from the same bytes, read once.

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "tamrik/bmp.h"  // IWYU pragma: keep (the public interface whole)

namespace tamrik_cli {
namespace {

struct Field {
    const char* name;
    long long value;
    bool hex = false;  // in the text
};

std::vector<Field> file_fields(const tamrik::BmpFileHeader& h) {
    return {{"bfType", h.bfType, true},
            {"bfSize", h.bfSize},
            {"bfReserved1", h.bfReserved1},
            {"bfReserved2", h.bfReserved2},
            {"bfOffBits", h.bfOffBits}};
}

// The info header's fields under the names of its own kind.
std::vector<Field> info_fields(const tamrik::BmpInfoHeader& h, tamrik::InfoHeaderKind kind) {
    switch (kind) {
        case tamrik::InfoHeaderKind::os2_v1:
            return {{"bcSize", h.biSize},
                    {"bcWidth", h.biWidth},
                    {"bcHeight", h.biHeight},
                    {"bcPlanes", h.biPlanes},
                    {"bcBitCount", h.biBitCount}};
        case tamrik::InfoHeaderKind::os2_v2:
            return {{"cbFix", h.biSize},
                    {"cx", h.biWidth},
                    {"cy", h.biHeight},
                    {"cPlanes", h.biPlanes},
                    {"cBitCount", h.biBitCount},
                    {"ulCompression", h.biCompression},
                    {"cbImage", h.biSizeImage},
                    {"cxResolution", h.biXPelsPerMeter},
                    {"cyResolution", h.biYPelsPerMeter},
                    {"cclrUsed", h.biClrUsed},
                    {"cclrImportant", h.biClrImportant}};
        default:
            return {{"biSize", h.biSize},
                    {"biWidth", h.biWidth},
                    {"biHeight", h.biHeight},
                    {"biPlanes", h.biPlanes},
                    {"biBitCount", h.biBitCount},
                    {"biCompression", h.biCompression},
                    {"biSizeImage", h.biSizeImage},
                    {"biXPelsPerMeter", h.biXPelsPerMeter},
                    {"biYPelsPerMeter", h.biYPelsPerMeter},
                    {"biClrUsed", h.biClrUsed},
                    {"biClrImportant", h.biClrImportant}};
    }
}

const char* kind_name(tamrik::InfoHeaderKind kind) {
    switch (kind) {
        case tamrik::InfoHeaderKind::windows: return "Windows";
        case tamrik::InfoHeaderKind::os2_v1: return "OS/2 1.x";
        case tamrik::InfoHeaderKind::os2_v2: return "OS/2 2.x";
        case tamrik::InfoHeaderKind::unknown: break;
    }
    return "unknown";
}

// What one file came to.
struct FileReport {
    std::string name;
    std::string reason;  // the status's text with the reader's detail, or why the bytes could not be had
    bool read = false;   // the bytes were read
    bool ok = false;
    tamrik::BmpFileHeader file;
    tamrik::BmpInfoHeader info;
    tamrik::InfoHeaderKind kind = tamrik::InfoHeaderKind::unknown;
    bool has_image = false;
    std::int32_t width = 0, height = 0, bit_depth = 0;
    bool has_alpha = false;
};

FileReport inspect(const std::string& name, const tamrik::ReadOptions& options) {
    FileReport report;
    report.name = name;
    const InputBytes in = read_input(name, options);
    if (!in.failure.empty()) {
        report.reason = in.failure;
        return report;
    }
    report.read = true;
    const std::uint8_t* data = in.bytes.data();
    report.file = tamrik::file_header_of(data, in.bytes.size());
    report.info = tamrik::info_header_of(data, in.bytes.size());
    report.kind = tamrik::info_header_kind(report.info.biSize);
    tamrik::BmpImage image;
    tamrik::ReadInfo read;
    const tamrik::Status status = tamrik::read_bmp(image, data, in.bytes.size(), options, &read);
    report.reason = read_reason(status, read);
    report.ok = status == tamrik::Status::ok;
    report.has_image = tamrik::has_image(status);
    report.width = image.width();
    report.height = image.height();
    report.bit_depth = image.bit_depth();
    report.has_alpha = image.has_alpha();
    return report;
}

void print_fields(const std::vector<Field>& fields, std::size_t from, std::size_t to) {
    if (from >= fields.size()) return;
    std::string line = " ";
    for (std::size_t k = from; k < to && k < fields.size(); ++k) {
        char value[32];
        std::snprintf(value, sizeof value, fields[k].hex ? "0x%04llX" : "%lld", fields[k].value);
        line += std::string(" ") + fields[k].name + " " + value + " ";
    }
    line.pop_back();
    std::puts(line.c_str());
}

void print_text(const FileReport& r) {
    std::printf("%s: %s\n", r.name.c_str(), r.reason.c_str());
    if (!r.read) return;
    const std::vector<Field> file = file_fields(r.file);
    print_fields({file[0], file[1], file[4]}, 0, 3);
    const std::vector<Field> info = info_fields(r.info, r.kind);
    if (r.kind != tamrik::InfoHeaderKind::windows) std::printf("  %s info header\n", kind_name(r.kind));
    print_fields(info, 0, 6);
    print_fields(info, 6, info.size());
    if (r.has_image)
        std::printf("  image %ld x %ld, %ld bits%s\n", static_cast<long>(r.width), static_cast<long>(r.height),
                    static_cast<long>(r.bit_depth), r.has_alpha ? ", with alpha" : "");
}

std::string json_fields(const std::vector<Field>& fields) {
    std::string out;
    for (const Field& f : fields)
        out += (out.empty() ? "" : ", ") + json_string(f.name) + ": " + std::to_string(f.value);
    return out;
}

// One line, one object.
void print_json(const FileReport& r) {
    std::string out = "{\"file\": " + json_string(r.name) + ", \"ok\": " + (r.ok ? "true" : "false") +
                      ", \"reason\": " + json_string(r.reason);
    if (r.read) {
        out += ", \"file_header\": {" + json_fields(file_fields(r.file)) + "}";
        out += ", \"info_header\": {\"kind\": " + json_string(kind_name(r.kind)) + ", " +
               json_fields(info_fields(r.info, r.kind)) + "}";
    }
    if (r.has_image) {
        out += ", \"image\": {\"width\": " + std::to_string(r.width) + ", \"height\": " + std::to_string(r.height) +
               ", \"bit_depth\": " + std::to_string(r.bit_depth) +
               ", \"has_alpha\": " + (r.has_alpha ? "true" : "false") + "}";
    }
    std::puts((out + "}").c_str());
}

}  // namespace

int info(const InfoRequest& request) {
    const tamrik::ReadOptions options = read_options(request.strict);
    int result = exit_ok;
    for (const std::string& name : request.files) {
        const FileReport report = inspect(name, options);
        if (request.json)
            print_json(report);
        else
            print_text(report);
        if (!report.ok) result = failure(name, report.reason);
    }
    std::fflush(stdout);
    return result;
}

}  // namespace tamrik_cli
