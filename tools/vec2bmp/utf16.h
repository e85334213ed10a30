#pragma once

#include <string>

// UTF-8 to UTF-16; false for a byte sequence that is not UTF-8.
bool utf8_to_utf16(const std::string& in, std::u16string& out);
