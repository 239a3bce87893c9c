/*
 * Turns "host:port" text into an address and back. ParseNetAddress splits at the last colon, has
 * ReadPortText and ReadDottedQuad check the halves, and writes its result only when both pass;
 * failures go through Refuse, which words the message.
 */
#include "net/NetAddress.h"

#include <string>

#include "platform/Text.h"

namespace {

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// Exactly four decimal numbers of at most 255 with a point between each two.
bool ReadDottedQuad(std::u16string_view host, uint32_t& ip) {
    ip = 0;
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= host.size() || host[i] != u'.') return false;
            ++i;
        }
        // Taking at most four digits keeps the value small while still letting 1234 be read and
        // refused as above 255.
        const std::size_t start = i;
        uint32_t value = 0;
        while (i < host.size() && IsDigit(host[i]) && i - start < 4) value = value * 10 + static_cast<uint32_t>(host[i++] - u'0');
        if (i == start || value > 255) return false;
        ip = (ip << 8) | value;
    }
    return i == host.size();
}

// Returns false in each case so that callers can return its result directly. The view is copied
// because the format needs a terminated string.
bool Refuse(CTString* message, plat::WideFormat<const char16_t*> format, std::u16string_view text) {
    if (message) message->Format(format, std::u16string(text).c_str());
    return false;
}

}  // namespace

bool ReadPortText(std::u16string_view digits, uint16_t& port) {
    // Digits alone: a sign, a space or anything after them is no port ("7777garbage" is not 7777).
    if (digits.empty() || digits.size() > 5) return false;
    // Five digits reach 99999 at most, so the sum cannot overflow before the range check.
    uint32_t value = 0;
    for (const WCHAR c : digits) {
        if (!IsDigit(c)) return false;
        value = value * 10 + static_cast<uint32_t>(c - u'0');
    }
    if (value < 1 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

bool ParseNetAddress(const WCHAR* text, NetAddress* out, CTString* message) {
    if (!text || !out) {
        if (message) *message = u"There is no address to read.";
        return false;
    }
    const std::u16string_view whole(text);
    const std::size_t colon = whole.rfind(u':');
    if (colon == std::u16string_view::npos)
        return Refuse(message, u"\"%s\" has no colon before the port, as in 192.168.1.5:7777.", whole);
    uint16_t port = 0;
    if (!ReadPortText(whole.substr(colon + 1), port))
        return Refuse(message, u"The port in \"%s\" must be a number from 1 to 65535.", whole);
    const std::u16string_view host = whole.substr(0, colon);
    uint32_t ip = kLoopbackIp;
    if (!host.empty() && host != u"localhost") {
        if (host.size() >= 64) return Refuse(message, u"The host in \"%s\" is too long.", whole);
        if (!ReadDottedQuad(host, ip))
            return Refuse(message,
                          u"The host in \"%s\" must be four numbers from 0 to 255 with points between them.", whole);
    }
    out->ip = ip;
    out->port = port;
    return true;
}

CTString FormatNetAddress(const NetAddress& address) {
    CTString text;
    text.Format(u"%u.%u.%u.%u:%u", (address.ip >> 24) & 0xFFu, (address.ip >> 16) & 0xFFu, (address.ip >> 8) & 0xFFu,
                address.ip & 0xFFu, static_cast<unsigned>(address.port));
    return text;
}

std::string Narrow(const NetAddress& address) { return plat::Utf16ToUtf8(FormatNetAddress(address).View()); }
