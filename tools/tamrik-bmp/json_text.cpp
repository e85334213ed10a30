#include <cstdio>

#include "commands.h"

namespace tamrik_cli {

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;  // bytes of 0x80 and above pass as they are: UTF-8 names stay UTF-8
        }
    }
    return out + "\"";
}

}  // namespace tamrik_cli
