/*
 * Replaces the transfer library's error texts with sentences for the player. A number in brackets
 * at the end of the message marks it as the library's and selects the sentence; a message without
 * one passes through unchanged. NetworkFailureWords adds logging and leaves the wording to
 * NetworkFailureWordsOnly.
 */
#include "foundation/NetworkWords.h"

#include <string_view>

#include "platform/LogText.h"
#include "platform/Diagnostics.h"

namespace {

// The transfer library's texts end with its code in brackets: " (6)". Returns the code, else -1.
int32_t LibraryCode(std::u16string_view text) {
    if (text.size() < 4 || text.back() != u')') return -1;
    const size_t open = text.rfind(u" (");
    // At least one digit must stand between the brackets: " (6)" passes, "a ()" does not.
    if (open == std::u16string_view::npos || open + 3 > text.size() - 1) return -1;
    int32_t code = 0;
    for (size_t i = open + 2; i + 1 < text.size(); ++i) {
        const char16_t c = text[i];
        // Testing code before it grows limits it to five digits, so it cannot overflow.
        if (c < u'0' || c > u'9' || code > 9999) return -1;
        code = code * 10 + (c - u'0');
    }
    return code;
}

}  // namespace

CTString NetworkFailureWordsOnly(const CTString& message) {
    const int32_t code = LibraryCode(message.View());
    if (code < 0) return message;
    switch (code) {
        case 1:
        case 3: return CTString(u"The server's address is not one the game can use");
        case 18:
        case 52:
        case 55:
        case 56: return CTString(u"The connection to the server broke off");
        case 27: return CTString(u"This machine ran out of memory");
        case 28: return CTString(u"The server did not answer in time");
        case 35:
        case 51:
        case 53:
        case 54:
        case 58:
        case 59:
        case 60:
        case 77:
        case 80:
        case 83:
        case 90:
        case 91: return CTString(u"The server's identity could not be checked");
        case 8: return CTString(u"The server sent an answer the game cannot read");
        case 42: return CTString(u"Cancelled");
        // Codes not listed end here, 6 among them.
        default: return CTString(u"The server could not be reached");
    }
}

CTString NetworkFailureWords(const CTString& message) {
    if (LibraryCode(message.View()) < 0) return message;
    // Screens ask again on every rebuild: the same failure goes to the log once.
    static CTString lastLogged;
    // Only the latest message is remembered, so A, B, A is logged three times.
    if (!(message == lastLogged)) {
        lastLogged = message;
        plat::LogLine(u"network step failed: " + plat::EscapeLogText(message.View()));
    }
    return NetworkFailureWordsOnly(message);
}
