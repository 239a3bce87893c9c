// One HTTP(S) request over libcurl, under the game's rules: HTTPS only, except to this
// machine; TLS 1.2 or later; redirects only to HTTPS; a byte cap, a receive time-out, a deadline
// for the whole request, a progress counter and a cancel flag; nothing added to the head that the
// caller did not ask for.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

namespace plat::http {

// One header line of a request's head, sent as "name: value".
struct Header {
    std::string name;
    std::string value;
};

// A header name as the protocol allows one: letters, digits and ! # $ % & ' * + - . ^ _ ` | ~.
bool IsHeaderName(std::string_view name);
// A header value that stays on its own line: no CR, LF or other control character (a tab aside).
bool IsHeaderValue(std::string_view value);

struct Request {
    std::string_view method = "GET";
    std::string_view url;                         // UTF-8, scheme included
    bool urlIsNull = false;                       // the caller had no address at all
    const void* body = nullptr;
    uint64_t bodyLength = 0;
    const char* contentType = nullptr;            // sent as "Content-Type: %s" when given
    // Sent in this order; a name or value that is none refuses the request before anything is sent.
    std::vector<Header> extraHeaders;
    std::string* answer = nullptr;                // the answer's bytes are appended here
    fs::File* file = nullptr;                     // and written here
    uint64_t byteCap = 0;                         // the most answer bytes accepted
    uint32_t timeoutMs = 0;                       // resolving, connecting, and each wait for bytes
    std::atomic<uint64_t>* progress = nullptr;    // the running total after every chunk
    const std::atomic<uint8_t>* cancel = nullptr; // nonzero stops the request at whatever stage
    uint32_t* status = nullptr;                   // 0, then the HTTP status once the head is in
    bool acceptAnyStatus = false;                 // false: only 200 is an answer
    // Once the head is in, nothing for stallMs since the last byte (or since the head), or fewer
    // than stallBytes in a stretch of stallMs, ends it as stalled (0: never).
    uint32_t stallMs = 0;
    uint64_t stallBytes = 0;
    // The body's size when it is known from elsewhere (0: not known). A body sent without a length
    // is whole once that many bytes came, though the server holds the connection open; and a body
    // whose rate, once judged, would finish it past the request's deadline ends as too slow.
    uint64_t expectedBytes = 0;
};

// True when the whole answer arrived and was delivered; else false with the reason in error. The
// first request of the process opens the network library; without it every request fails, saying so.
// A cancel flag already set sends nothing; one set later stops the request within milliseconds,
// whether it is resolving, connecting, sending or waiting. Safe on any thread, several at once.
bool Perform(const Request& request, std::string& error);

// The most the whole request may take, however its bytes trickle in: twice the time-out (one
// minute without one), and the time its body and byte cap take at 16 KiB a second.
uint64_t DeadlineMs(const Request& request);

// "localhost" in any case, "127.0.0.1", "[::1]" or "::1".
bool IsLoopbackHost(std::string_view host);

// The user agent sent with every request from now on (requests already running keep theirs).
void SetUserAgent(std::string_view agent);
std::string UserAgent();

// Tests only: a CA file trusted instead of the system's (empty puts the system's back).
void SetCaFileForTests(std::string_view path);

}  // namespace plat::http
