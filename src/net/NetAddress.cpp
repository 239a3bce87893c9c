#include "net/NetAddress.h"

#include <string>

namespace {

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// Like atoi: optional spaces and sign, then digits up to the first other character; saturates
// instead of overflowing.
int64_t ReadLeadingNumber(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > 0xFFFFFFFFll) value = 0xFFFFFFFFll;
    }
    return negative ? -value : value;
}

// Exactly four decimal numbers of at most 255 with a point between each two.
bool ReadDottedQuad(std::u16string_view host, uint32_t& ip) {
    ip = 0;
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= host.size() || host[i] != u'.') return false;
            ++i;
        }
        const std::size_t start = i;
        uint32_t value = 0;
        while (i < host.size() && IsDigit(host[i]) && i - start < 4) value = value * 10 + static_cast<uint32_t>(host[i++] - u'0');
        if (i == start || value > 255) return false;
        ip = (ip << 8) | value;
    }
    return i == host.size();
}

bool Refuse(CTString* message, const char16_t* format, std::u16string_view text) {
    if (message) message->Format(format, std::u16string(text).c_str());
    return false;
}

}  // namespace

bool ParseNetAddress(const WCHAR* text, NetAddress* out, CTString* message) {
    if (!text || !out) {
        if (message) *message = u"There is no address to read.";
        return false;
    }
    const std::u16string_view whole(text);
    const std::size_t colon = whole.rfind(u':');
    if (colon == std::u16string_view::npos)
        return Refuse(message, u"\"%s\" has no colon before the port, as in 192.168.1.5:7777.", whole);
    const int64_t port = ReadLeadingNumber(whole.substr(colon + 1));
    if (port < 1 || port > 65535)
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
    out->port = static_cast<uint16_t>(port);
    return true;
}

CTString FormatNetAddress(const NetAddress& address) {
    CTString text;
    text.Format(u"%u.%u.%u.%u:%u", (address.ip >> 24) & 0xFFu, (address.ip >> 16) & 0xFFu, (address.ip >> 8) & 0xFFu,
                address.ip & 0xFFu, static_cast<unsigned>(address.port));
    return text;
}
