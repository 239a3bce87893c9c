// The one routine through which every online part talks to the server.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TString.h"
#include "foundation/VersionNumber.h"
#include "platform/Files.h"
#include "platform/Http.h"

// A request's extra header lines, in the order they are sent.
using HttpHeaders = std::vector<plat::http::Header>;

// The slowest an answer's body may come once its head is in: nothing for windowMs since the last
// byte, or fewer than leastBytes in a stretch of windowMs, and the request ends as stalled, in
// words that say so. With the body's size known (expectedBytes, 0 when not), a body sent without a
// length is whole when that many came, and one too slow to come whole in the time its size allows
// ends as soon as its rate says so.
struct StallFloor {
    uint32_t windowMs;
    uint64_t leastBytes;
    uint64_t expectedBytes = 0;
};

// One request; true when the whole answer arrived and was delivered. A url whose buffer is null
// is no address at all. The answer's bytes are appended to answer and written to file (either
// may be null); past byteCap bytes the request fails. status is 0, then the HTTP status. A header
// whose value holds a line break or another control character refuses the request unsent.
bool HttpRequest(const WCHAR* method, const CTString& url, const void* body, uint64_t bodyLength,
                 const WCHAR* contentType, const HttpHeaders* extraHeaders, std::string* answer, plat::fs::File* file,
                 uint64_t byteCap, uint32_t timeoutMs, std::atomic<uint64_t>* progress,
                 const std::atomic<uint8_t>* cancel, uint32_t* status, bool acceptAnyStatus, CTString& error,
                 const StallFloor* stall = nullptr);

// The GET form: no body, no content type, no extra headers, only 200 accepted.
bool HttpGet(const CTString& url, std::string* answer, plat::fs::File* file, uint64_t byteCap, uint32_t timeoutMs,
             std::atomic<uint64_t>* progress, const std::atomic<uint8_t>* cancel, uint32_t* status,
             CTString& error);

// Text made fit for a value in an address's query: every byte but a letter, a digit or one of
// - . _ ~ written as %XX, so that no text of a file or a server adds to the query.
std::string UrlEscaped(std::string_view text);

// "localhost" in any mix of case, or exactly "127.0.0.1", "[::1]" or "::1".
bool IsLoopbackHost(const CTString& host);

// The user agent of a build of that version: "FYQ/%d.%d.%d.%d".
CTString ProductUserAgent(const VersionNumber& version);
// The user agent every later request sends. Until it is set (the update check sets the version it
// asks with), every request names the running build.
void SetProductUserAgent(const CTString& agent);
