/*
 * Turns the game's UTF-16 request arguments into one UTF-8 plat::http::Request and hands it to
 * plat::http::Perform, which does the transfer. HttpGet is a thin call into HttpRequest, so both
 * take the same path and report failure the same way. The user agent is state shared by the whole
 * process: requests and SetProductUserAgent both first make sure the running build's agent has
 * been set once.
 */
#include "online/HttpRequest.h"

#include <mutex>

#include "foundation/BuildVersion.h"
#include "online/ReleaseInfo.h"
#include "platform/Http.h"
#include "platform/Text.h"

namespace {

// Once, before the first request or the first agent set: the running build's.
void NameTheRunningBuild() {
    static std::once_flag once;
    std::call_once(once, [] {
        plat::http::SetUserAgent(plat::Utf16ToUtf8(ProductUserAgent(ToVersionNumber(BuildVersion())).View()));
    });
}

}  // namespace

bool HttpRequest(const WCHAR* method, const CTString& url, const void* body, uint64_t bodyLength,
                 const WCHAR* contentType, const HttpHeaders* extraHeaders, std::string* answer, plat::fs::File* file,
                 uint64_t byteCap, uint32_t timeoutMs, std::atomic<uint64_t>* progress,
                 const std::atomic<uint8_t>* cancel, uint32_t* status, bool acceptAnyStatus, CTString& error,
                 const StallFloor* stall) {
    NameTheRunningBuild();
    const std::string methodText = plat::Utf16ToUtf8(method != nullptr ? method : u"GET");
    const std::string urlText = plat::Utf16ToUtf8(url.View());
    // Must outlive Perform: request.contentType is given a pointer into this string, not the
    // caller's UTF-16 text.
    const std::string typeText = contentType != nullptr ? plat::Utf16ToUtf8(contentType) : std::string();
    plat::http::Request request;
    request.method = methodText;
    request.url = urlText;
    // Converted text cannot tell a null buffer from an empty string, so the difference travels as
    // its own flag.
    request.urlIsNull = url.GetBuffer() == nullptr;
    request.body = body;
    // A null body goes out with length 0, whatever bodyLength says.
    request.bodyLength = body != nullptr ? bodyLength : 0;
    request.contentType = contentType != nullptr ? typeText.c_str() : nullptr;
    if (extraHeaders != nullptr) request.extraHeaders = *extraHeaders;
    request.answer = answer;
    request.file = file;
    request.byteCap = byteCap;
    request.timeoutMs = timeoutMs;
    request.progress = progress;
    request.cancel = cancel;
    request.status = status;
    request.acceptAnyStatus = acceptAnyStatus;
    if (stall != nullptr) {
        request.stallMs = stall->windowMs;
        request.stallBytes = stall->leastBytes;
        request.expectedBytes = stall->expectedBytes;
    }
    std::string reason;
    if (plat::http::Perform(request, reason)) return true;
    // error is written on this path only; after a success it still holds what the caller had in
    // it.
    error = CTString(plat::Utf8ToUtf16(reason));
    return false;
}

bool HttpGet(const CTString& url, std::string* answer, plat::fs::File* file, uint64_t byteCap, uint32_t timeoutMs,
             std::atomic<uint64_t>* progress, const std::atomic<uint8_t>* cancel, uint32_t* status,
             CTString& error) {
    return HttpRequest(u"GET", url, nullptr, 0, nullptr, nullptr, answer, file, byteCap, timeoutMs, progress, cancel,
                       status, false, error);
}

std::string UrlEscaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            escaped += c;
            continue;
        }
        // Where char is signed, a byte above 0x7F is negative, and shifting it would index before
        // kHex. As unsigned, 0xC3 gives 12 and 3, so "%C3".
        const auto byte = static_cast<unsigned char>(c);
        escaped += '%';
        escaped += kHex[byte >> 4];
        escaped += kHex[byte & 0xF];
    }
    return escaped;
}

bool IsLoopbackHost(const CTString& host) { return plat::http::IsLoopbackHost(plat::Utf16ToUtf8(host.View())); }

CTString ProductUserAgent(const VersionNumber& version) {
    CTString agent;
    agent.Format(u"FYQ/%s", VersionText(version).c_str());
    return agent;
}

void SetProductUserAgent(const CTString& agent) {
    // Uses up the once flag first; otherwise the first request after this would put the running
    // build's agent over the one set here.
    NameTheRunningBuild();
    plat::http::SetUserAgent(plat::Utf16ToUtf8(agent.View()));
}
