/*
 * Turns a content version into text and back; text that ParseEdition accepts comes out of ToText
 * unchanged, up to any zero byte.
 */
#include "content/Edition.h"

std::string Edition::ToText() const {
    if (!IsSet()) return std::string();
    return std::to_string(major) + "." + std::to_string(minor);
}

bool ParseEdition(std::string_view text, Edition& edition) {
    int32_t parts[2] = {0, 0};
    int digits = 0;
    bool sawPoint = false;
    for (const char c : text) {
        if (c == 0) break;
        if (c >= '0' && c <= '9') {
            int32_t& part = parts[sawPoint ? 1 : 0];
            if (digits == 1 && part == 0) return false;  // no leading zeros
            part = part * 10 + (c - '0');
            // Checked after each digit, so a long run of digits is refused before the part can
            // overflow.
            if (part > 9999) return false;
            ++digits;
        } else if (c == '.') {
            if (sawPoint || digits == 0) return false;
            sawPoint = true;
            digits = 0;
        } else {
            return false;
        }
    }
    // A trailing point leaves digits at 0, so "1." fails here, as does "0.5" for its major.
    if (!sawPoint || digits == 0 || parts[0] < 1) return false;
    edition.Set(parts[0], parts[1]);
    return true;
}
