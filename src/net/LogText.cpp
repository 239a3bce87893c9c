/*
 * Copies the text byte by byte, writing control bytes as \xNN with upper-case digits, so a line
 * feed comes out as the four characters \x0A.
 */
#include "net/LogText.h"

std::string EscapeLogText(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out.push_back(c);
            continue;
        }
        out += "\\x";
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}
