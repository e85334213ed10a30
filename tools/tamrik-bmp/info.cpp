// tamrik-bmp info: what the reader makes of each file, and its headers as
// they stand, both from the same bytes, read once.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "tamrik/bmp.h"  // IWYU pragma: keep (the public interface whole)

namespace tamrik_cli {
namespace {

// A header field as the file stores it: its width in bytes, in the order of
// the file, so that the fields a short file holds are a leading run.
struct Field {
    const char* name;
    long long value;
    unsigned bytes;
    // Only print_fields looks at it; json_fields writes decimal regardless, so a bfType of 0x4D42
    // is 19778 there. Left out of an initialiser it stays false.
    bool hex = false;  // in the text
};

std::vector<Field> file_fields(const tamrik::BmpFileHeader& h) {
    return {{"bfType", h.bfType, 2, true},
            {"bfSize", h.bfSize, 4},
            {"bfReserved1", h.bfReserved1, 2},
            {"bfReserved2", h.bfReserved2, 2},
            {"bfOffBits", h.bfOffBits, 4}};
}

// The info header's fields under the names of its own kind.
std::vector<Field> info_fields(const tamrik::BmpInfoHeader& h, tamrik::InfoHeaderKind kind) {
    switch (kind) {
        case tamrik::InfoHeaderKind::os2_v1:
            return {{"bcSize", h.biSize, 4},
                    {"bcWidth", h.biWidth, 2},
                    {"bcHeight", h.biHeight, 2},
                    {"bcPlanes", h.biPlanes, 2},
                    {"bcBitCount", h.biBitCount, 2}};
        case tamrik::InfoHeaderKind::os2_v2:
            return {{"cbFix", h.biSize, 4},
                    {"cx", h.biWidth, 4},
                    {"cy", h.biHeight, 4},
                    {"cPlanes", h.biPlanes, 2},
                    {"cBitCount", h.biBitCount, 2},
                    {"ulCompression", h.biCompression, 4},
                    {"cbImage", h.biSizeImage, 4},
                    {"cxResolution", h.biXPelsPerMeter, 4},
                    {"cyResolution", h.biYPelsPerMeter, 4},
                    {"cclrUsed", h.biClrUsed, 4},
                    {"cclrImportant", h.biClrImportant, 4}};
        default:
            return {{"biSize", h.biSize, 4},
                    {"biWidth", h.biWidth, 4},
                    {"biHeight", h.biHeight, 4},
                    {"biPlanes", h.biPlanes, 2},
                    {"biBitCount", h.biBitCount, 2},
                    {"biCompression", h.biCompression, 4},
                    {"biSizeImage", h.biSizeImage, 4},
                    {"biXPelsPerMeter", h.biXPelsPerMeter, 4},
                    {"biYPelsPerMeter", h.biYPelsPerMeter, 4},
                    {"biClrUsed", h.biClrUsed, 4},
                    {"biClrImportant", h.biClrImportant, 4}};
    }
}

// The leading fields that lie within the first `bytes` bytes.
std::vector<Field> held(std::vector<Field> fields, std::size_t bytes) {
    std::size_t end = 0, count = 0;
    while (count < fields.size() && (end += fields[count].bytes) <= bytes) ++count;
    fields.resize(count);
    return fields;
}

// With no default label, a compiler can warn when an enumerator is added and not handled; values
// that match no case reach the last return.
const char* kind_name(tamrik::InfoHeaderKind kind) {
    switch (kind) {
        case tamrik::InfoHeaderKind::windows: return "Windows";
        case tamrik::InfoHeaderKind::os2_v1: return "OS/2 1.x";
        case tamrik::InfoHeaderKind::os2_v2: return "OS/2 2.x";
        case tamrik::InfoHeaderKind::unknown: break;
    }
    return "unknown";
}

const char* bits(long long depth) { return depth == 1 ? "bit" : "bits"; }

// A compression number's name; OS/2 2.x headers give 3 and 4 their own.
std::string compression_name(std::uint32_t compression, tamrik::InfoHeaderKind kind) {
    const bool os2 = kind == tamrik::InfoHeaderKind::os2_v2;
    switch (compression) {
        case 0: return "uncompressed";
        case 1: return "RLE8";
        case 2: return "RLE4";
        case 3: return os2 ? "Huffman 1D" : "bit fields";
        case 4: return os2 ? "RLE24" : "JPEG";
        case 5: return "PNG";
        case 6: return "alpha bit fields";
        case 11: return "CMYK";
        case 12: return "CMYK RLE8";
        case 13: return "CMYK RLE4";
        default: return "compression " + std::to_string(compression);
    }
}

// What one file came to.
struct FileReport {
    std::string name;
    std::string reason;  // the status's text with the reader's detail, or why the bytes could not be had
    bool read = false;   // the bytes were read
    bool ok = false;
    // The header fields the bytes hold, under their kind's names.
    std::vector<Field> file, info;
    tamrik::InfoHeaderKind kind = tamrik::InfoHeaderKind::unknown;
    tamrik::BmpInfoHeader info_header;
    // Decided by tamrik::has_image and not by ok, so a status that is not ok but leaves an image
    // still gets its size printed.
    bool has_image = false;
    std::int32_t width = 0, height = 0, bit_depth = 0;
    bool has_alpha = false;
};

// The fields of both headers that the file holds: those within its bytes,
// the info header's within its own length; an OS/2 1.x header's all four
// after its size, or none.
void take_fields(FileReport& report, const std::uint8_t* data, std::size_t size) {
    report.file = held(file_fields(tamrik::file_header_of(data, size)), size);
    const tamrik::BmpInfoHeader info = tamrik::info_header_of(data, size);
    const std::size_t info_bytes = size > tamrik::file_header_size ? size - tamrik::file_header_size : 0;
    if (info_bytes < 4) return;
    report.info_header = info;
    report.kind = tamrik::info_header_kind(info.biSize);
    std::size_t length = std::min<std::size_t>(info_bytes, info.biSize);
    if (report.kind == tamrik::InfoHeaderKind::unknown) length = std::min<std::size_t>(info_bytes, 40);
    if (report.kind == tamrik::InfoHeaderKind::os2_v1 && length < 12) length = 4;
    report.info = held(info_fields(info, report.kind), length);
}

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
    take_fields(report, data, in.bytes.size());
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

// Prints entries from up to but not including to, cut at the end of the list. A start past the end
// prints nothing, not even an empty line.
void print_fields(const std::vector<Field>& fields, std::size_t from, std::size_t to) {
    if (from >= fields.size()) return;
    // Each field brings a space on both sides, so with this one the line is indented by two and
    // fields stand two apart: "  cx 5  cy 7". The last trailing space is popped below.
    std::string line = " ";
    for (std::size_t k = from; k < to && k < fields.size(); ++k) {
        // The longest value, the lowest long long, takes 20 characters and a terminator.
        char value[32];
        std::snprintf(value, sizeof value, fields[k].hex ? "0x%04llX" : "%lld", fields[k].value);
        line += std::string(" ") + fields[k].name + " " + value + " ";
    }
    line.pop_back();
    std::puts(line.c_str());
}

// The status is "ok" or "failed": a failure's reason goes to stderr alone.
void print_text(const FileReport& r) {
    std::printf("%s: %s\n", r.name.c_str(), r.ok ? "ok" : "failed");
    std::vector<Field> file;
    for (const Field& f : r.file)
        if (f.name != std::string("bfReserved1") && f.name != std::string("bfReserved2")) file.push_back(f);
    print_fields(file, 0, file.size());
    if (!r.info.empty() && r.kind != tamrik::InfoHeaderKind::windows)
        std::printf("  %s info header\n", kind_name(r.kind));
    print_fields(r.info, 0, 6);
    print_fields(r.info, 6, r.info.size());
    if (r.has_image)
        std::printf("  image %ld x %ld, %ld %s%s\n", static_cast<long>(r.width), static_cast<long>(r.height),
                    static_cast<long>(r.bit_depth), bits(r.bit_depth), r.has_alpha ? ", with alpha" : "");
}

// One line: name, size, depth and compression as the header gives them, the
// header's kind and length, ok or failed.
void print_brief(const FileReport& r) {
    std::string line = r.name + ":";
    std::string separator = " ";
    const auto add = [&](const std::string& part) {
        line += separator + part;
        separator = ", ";
    };
    const tamrik::BmpInfoHeader& h = r.info_header;
    const std::size_t n = r.info.size();
    // Held fields by position: size, width, height, planes, bit count, compression.
    if (n >= 3) {
        const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
        add(std::to_string(h.biWidth) + " x " + std::to_string(height));
    }
    if (n >= 5) add(std::to_string(h.biBitCount) + " " + bits(h.biBitCount));
    if (n >= 6) add(compression_name(h.biCompression, r.kind));
    // A header that ends before the compression field (OS/2's 12 and 16 bytes).
    if (n == 5 && h.biSize <= 16) add("uncompressed");
    if (n >= 1) {
        std::string kind = std::to_string(h.biSize) + "-byte ";
        kind +=
            r.kind == tamrik::InfoHeaderKind::unknown ? "unknown header" : std::string(kind_name(r.kind)) + " header";
        add(kind);
    }
    add(r.ok ? "ok" : "failed");
    std::puts(line.c_str());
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
    if (r.read) out += ", \"file_header\": {" + json_fields(r.file) + "}";
    if (!r.info.empty())
        out += ", \"info_header\": {\"kind\": " + json_string(kind_name(r.kind)) + ", " + json_fields(r.info) + "}";
    if (r.has_image) {
        out += ", \"image\": {\"width\": " + std::to_string(r.width) + ", \"height\": " + std::to_string(r.height) +
               ", \"bit_depth\": " + std::to_string(r.bit_depth) +
               ", \"has_alpha\": " + (r.has_alpha ? "true" : "false") + "}";
    }
    std::puts((out + "}").c_str());
}

}  // namespace

int info(const InfoRequest& request) {
    const tamrik::ReadOptions options = read_options(request.strict, request.pixel_limit);
    int result = exit_ok;
    for (const std::string& name : request.files) {
        const FileReport report = inspect(name, options);
        if (request.json)
            print_json(report);
        else if (request.brief)
            print_brief(report);
        else
            print_text(report);
        // Each report is out before the next file is read: a failed write
        // ends the command.
        const int output_error = flush_standard_output();
        if (output_error != 0)
            return standard_output_failure(std::string(tamrik::describe(tamrik::Status::write_failed)) + ": " +
                                           system_error_text(output_error));
        if (!report.ok) result = failure(name, report.reason);
    }
    return result;
}

}  // namespace tamrik_cli
