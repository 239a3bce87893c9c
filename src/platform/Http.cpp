#include "platform/Http.h"

// Called through pointers to the library opened on the first request: no argument checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/SharedLibrary.h"
#include "platform/Text.h"

namespace plat::http {

namespace {

// The network library, opened by the first request.
struct CurlApi {
    decltype(&::curl_easy_cleanup) curl_easy_cleanup = nullptr;
    decltype(&::curl_easy_getinfo) curl_easy_getinfo = nullptr;
    decltype(&::curl_easy_init) curl_easy_init = nullptr;
    decltype(&::curl_easy_setopt) curl_easy_setopt = nullptr;
    decltype(&::curl_free) curl_free = nullptr;
    decltype(&::curl_global_init) curl_global_init = nullptr;
    decltype(&::curl_multi_add_handle) curl_multi_add_handle = nullptr;
    decltype(&::curl_multi_cleanup) curl_multi_cleanup = nullptr;
    decltype(&::curl_multi_info_read) curl_multi_info_read = nullptr;
    decltype(&::curl_multi_init) curl_multi_init = nullptr;
    decltype(&::curl_multi_perform) curl_multi_perform = nullptr;
    decltype(&::curl_multi_poll) curl_multi_poll = nullptr;
    decltype(&::curl_multi_remove_handle) curl_multi_remove_handle = nullptr;
    decltype(&::curl_slist_append) curl_slist_append = nullptr;
    decltype(&::curl_slist_free_all) curl_slist_free_all = nullptr;
    decltype(&::curl_url) curl_url = nullptr;
    decltype(&::curl_url_cleanup) curl_url_cleanup = nullptr;
    decltype(&::curl_url_get) curl_url_get = nullptr;
    decltype(&::curl_url_set) curl_url_set = nullptr;
};

// Never destroyed, for the same reason as the settings below.
LibraryFunctions<CurlApi>& CurlLibrary() {
    static LibraryFunctions<CurlApi>* const library = new LibraryFunctions<CurlApi>("libcurl.so.4");
    return *library;
}

// Opens the library and readies it once; false with the reason when it cannot be had.
bool LoadCurl(std::string& error) {
    return CurlLibrary().Load(
        [](const SharedLibrary& library, CurlApi& api) {
            return BindSymbol(library, api.curl_easy_cleanup, "curl_easy_cleanup") &&
                   BindSymbol(library, api.curl_easy_getinfo, "curl_easy_getinfo") &&
                   BindSymbol(library, api.curl_easy_init, "curl_easy_init") &&
                   BindSymbol(library, api.curl_easy_setopt, "curl_easy_setopt") &&
                   BindSymbol(library, api.curl_free, "curl_free") &&
                   BindSymbol(library, api.curl_global_init, "curl_global_init") &&
                   BindSymbol(library, api.curl_multi_add_handle, "curl_multi_add_handle") &&
                   BindSymbol(library, api.curl_multi_cleanup, "curl_multi_cleanup") &&
                   BindSymbol(library, api.curl_multi_info_read, "curl_multi_info_read") &&
                   BindSymbol(library, api.curl_multi_init, "curl_multi_init") &&
                   BindSymbol(library, api.curl_multi_perform, "curl_multi_perform") &&
                   BindSymbol(library, api.curl_multi_poll, "curl_multi_poll") &&
                   BindSymbol(library, api.curl_multi_remove_handle, "curl_multi_remove_handle") &&
                   BindSymbol(library, api.curl_slist_append, "curl_slist_append") &&
                   BindSymbol(library, api.curl_slist_free_all, "curl_slist_free_all") &&
                   BindSymbol(library, api.curl_url, "curl_url") &&
                   BindSymbol(library, api.curl_url_cleanup, "curl_url_cleanup") &&
                   BindSymbol(library, api.curl_url_get, "curl_url_get") &&
                   BindSymbol(library, api.curl_url_set, "curl_url_set") &&
                   api.curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        },
        error);
}

// Only after LoadCurl said yes.
const CurlApi& Curl() { return CurlLibrary().Functions(); }

constexpr std::size_t kChunkBytes = 65536;
// How often a waiting request looks at its cancel flag and its clocks.
constexpr int kWakeMs = 15;
// The slowest transfer a request's deadline allows for, and the deadline's base for a request
// without a time-out.
constexpr uint64_t kSlowestBytesPerSecond = 16384;
constexpr uint64_t kNoTimeOutDeadlineMs = 60000;
constexpr uint64_t kMostCountedBytes = uint64_t{1} << 40;  // keeps the sum far from wrapping
// How long a body comes before its rate is judged against the request's deadline: long enough for
// the rate to be the line's, not its first moments'.
constexpr uint32_t kSlowJudgedAfterMs = 30000;
// The most an answer's head may take, every header line together: no server of the game's sends
// a tenth of it.
constexpr uint64_t kMostHeadBytes = 65536;

struct Settings {
    std::mutex lock;
    std::shared_ptr<const std::string> userAgent = std::make_shared<const std::string>("FYQ");
    std::string caFile;
};

// Never destroyed: a request's worker thread may still read it while the game quits.
Settings& TheSettings() {
    static Settings* const settings = new Settings;
    return *settings;
}

std::string CaFile() {
    Settings& s = TheSettings();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.caFile;
}

using Clock = std::chrono::steady_clock;

struct Transfer {
    const Request* request = nullptr;
    CURL* curl = nullptr;
    uint64_t total = 0;
    uint64_t headBytes = 0;
    bool headDone = false;
    std::string failure;  // our own reason, when a callback or the wait stopped the transfer
    Clock::time_point lastBytes;
    curl_off_t lastUploaded = 0;
    // When the final head was in, and when the last byte of the body came (the head's time
    // until one does): a stall is counted from there.
    Clock::time_point headAt;
    Clock::time_point lastBodyAt;
    // The body's current stretch of the stall floor: when it began and the total then.
    bool stretchBegun = false;
    Clock::time_point stretchStart;
    uint64_t stretchTotal = 0;
    // The body came to its expected size, sent without a length: the answer is whole.
    bool whole = false;
};

bool Cancelled(const Request& r) { return r.cancel != nullptr && r.cancel->load() != 0; }

std::string ToLowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& ch : lower) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return lower;
}

// A span of seconds in words: minutes, or hours past two of them; rounded up or down, so that a
// time a download would take reads as more than the time it is given.
std::string Duration(uint64_t seconds, bool up) {
    const uint64_t minutes = std::max<uint64_t>(1, up ? (seconds + 59) / 60 : seconds / 60);
    if (minutes < 120) return FormatA("%I64u minute%s", minutes, minutes == 1 ? "" : "s");
    return FormatA("%I64u hours", up ? (minutes + 59) / 60 : minutes / 60);
}

// A span of milliseconds in words, to the nearest tenth of a second: "10 seconds", "1.5 seconds";
// minutes, or hours, past two minutes.
std::string Span(uint64_t ms) {
    if (ms >= 120000) return Duration(ms / 1000, false);
    const uint64_t tenths = (ms + 50) / 100;
    if (tenths % 10 != 0) return FormatA("%I64u.%I64u seconds", tenths / 10, tenths % 10);
    return FormatA("%I64u second%s", tenths / 10, tenths == 10 ? "" : "s");
}

// Nothing from the server for the request's time-out, however far it had come.
std::string SilenceWords(const Request& r) {
    if (r.timeoutMs == 0) return "nothing came from the server in time";
    return "nothing came from the server for " + Span(r.timeoutMs);
}

// Why the library gave up, in the words a player reads: the library's own text and number say
// nothing to one.
std::string FailureWords(CURLcode code, const Request& r) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT: return "the server's address is not one the game can use";
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR: return "the connection to the server broke off";
        case CURLE_OUT_OF_MEMORY: return "this machine ran out of memory";
        case CURLE_OPERATION_TIMEDOUT: return SilenceWords(r);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS: return "the server's identity could not be checked";
        case CURLE_WEIRD_SERVER_REPLY: return "the server sent an answer the game cannot read";
        case CURLE_ABORTED_BY_CALLBACK: return "cancelled";
        case CURLE_FAILED_INIT: return "the game could not start a request";
        default: return "the server could not be reached";
    }
}

// What went wrong in a head the server sent is said as a reply the game cannot read: the server's
// fault, whatever the library calls it.
std::string SpoiltHeadText(const Request& r) { return FailureWords(CURLE_WEIRD_SERVER_REPLY, r); }

// The library gave up on the answer's head for what the server sent: a status line it cannot read
// (told as a protocol it does not support; a redirect it refused has a status) or a header line
// too long to hold (told as running out of memory), after the request went out.
bool ServerSpoiltTheHead(const Transfer& t, CURLcode code) {
    if (t.headDone) return false;
    long requestBytes = 0;  // curl's type
    Curl().curl_easy_getinfo(t.curl, CURLINFO_REQUEST_SIZE, &requestBytes);
    if (requestBytes <= 0) return false;
    long status = 0;  // curl's type
    Curl().curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    return (code == CURLE_UNSUPPORTED_PROTOCOL && status == 0) || code == CURLE_OUT_OF_MEMORY ||
           code == CURLE_WEIRD_SERVER_REPLY;
}

// The end of a head: store the status, and refuse it (or a set cancel flag) before any body.
// A redirect's head is not final unless its body starts arriving (curl follows the others).
bool FinishHead(Transfer& t, bool final) {
    long code = 0;  // curl's type
    Curl().curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) return true;  // an interim head; the real one follows
    const uint32_t status = static_cast<uint32_t>(code);
    if (t.request->status != nullptr) *t.request->status = status;
    if (!final && code >= 300 && code < 400) return true;
    t.headDone = true;
    t.headAt = t.lastBodyAt = Clock::now();
    if (status != 200 && !t.request->acceptAnyStatus) {
        t.failure = FormatA("the server answered %lu", status);
        return false;
    }
    if (Cancelled(*t.request)) {
        t.failure = "cancelled";
        return false;
    }
    return true;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t.lastBytes = Clock::now();
    t.headBytes += n;
    if (t.headBytes > kMostHeadBytes) {
        t.failure = SpoiltHeadText(*t.request);
        return 0;
    }
    if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n')) {
        if (!FinishHead(t, false)) return 0;
    }
    return n;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const Request& r = *t.request;
    const std::size_t n = size * count;
    t.lastBytes = Clock::now();
    if (!t.headDone && !FinishHead(t, true)) return 0;
    if (Cancelled(r)) {
        t.failure = "cancelled";
        return 0;
    }
    t.total += n;
    if (t.total > r.byteCap) {
        t.failure = FormatA("the server sent more than the %I64u bytes expected", r.byteCap);
        return 0;
    }
    if (r.answer != nullptr) r.answer->append(data, n);
    if (r.file != nullptr && r.file->IsOpen() && !r.file->Write(data, n)) {
        t.failure = FormatA("writing the download: error %lu", fs::LastError());
        return 0;
    }
    if (r.progress != nullptr) r.progress->exchange(t.total);
    if (n > 0) t.lastBodyAt = Clock::now();
    if (r.expectedBytes != 0 && t.total == r.expectedBytes) {
        curl_off_t length = -1;
        Curl().curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // A server that said its length ends the body itself.
        t.whole = length < 0;
    }
    return n;
}

struct CurlCleanup {
    void operator()(CURL* curl) const { Curl().curl_easy_cleanup(curl); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { Curl().curl_slist_free_all(list); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { Curl().curl_multi_cleanup(multi); }
};
struct UrlCleanup {
    void operator()(CURLU* url) const { Curl().curl_url_cleanup(url); }
};

uint64_t Seconds(Clock::duration span) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(span).count());
}

// Nothing came for the stall time since the last byte of the body, or since the head.
bool BodySilent(Transfer& t, Clock::time_point now) {
    const Request& r = *t.request;
    if (now - t.lastBodyAt < std::chrono::milliseconds(r.stallMs)) return false;
    t.failure = FormatA("the download stalled at %I64u bytes: nothing came for %u seconds", t.total, r.stallMs / 1000);
    return true;
}

// Fewer than the floor's bytes came in the stretch of the stall time just ended; each stretch
// counts its own bytes.
bool BodyBelowFloor(Transfer& t, Clock::time_point now) {
    const Request& r = *t.request;
    if (!t.stretchBegun) {
        t.stretchBegun = true;
        t.stretchStart = t.headAt;
        t.stretchTotal = 0;
    }
    if (now - t.stretchStart < std::chrono::milliseconds(r.stallMs)) return false;
    const uint64_t came = t.total - t.stretchTotal;
    if (came >= r.stallBytes) {
        t.stretchStart = now;
        t.stretchTotal = t.total;
        return false;
    }
    t.failure = FormatA("the download stalled at %I64u bytes: only %I64u came in the last %u seconds", t.total, came,
                        r.stallMs / 1000);
    return true;
}

// Once the body has come for a while, what is left of its expected size, at the rate so far,
// would come after the request's deadline: ended now rather than at the deadline.
bool BodyTooSlowToFinish(Transfer& t, Clock::time_point now, Clock::time_point deadline) {
    const Request& r = *t.request;
    const auto elapsed = now - t.headAt;
    if (r.expectedBytes == 0 || t.total == 0 || t.total >= r.expectedBytes ||
        elapsed < std::chrono::milliseconds(kSlowJudgedAfterMs)) {
        return false;
    }
    const double elapsedMs = std::chrono::duration<double, std::milli>(elapsed).count();
    const double restMs = static_cast<double>(r.expectedBytes - t.total) * elapsedMs / static_cast<double>(t.total);
    if (restMs <= std::chrono::duration<double, std::milli>(deadline - now).count()) return false;
    const auto allSeconds = static_cast<uint64_t>(std::min((elapsedMs + restMs) / 1000.0, 1e12));
    t.failure = FormatA("the download is too slow: %I64u of %I64u bytes came in %I64u seconds; at that rate it "
                        "would take %s in all, more than the %s a download of its size is given",
                        t.total, r.expectedBytes, Seconds(elapsed), Duration(allSeconds, true).c_str(),
                        Duration(DeadlineMs(r) / 1000, false).c_str());
    return true;
}

// Whether the body has stalled or is too slow to finish; the reason is then the transfer's
// failure. A server that sent its head did answer: the words say how the body failed, not that
// nothing came in time. Before the head only the time-out and the deadline count.
bool BodyFailing(Transfer& t, Clock::time_point now, Clock::time_point deadline) {
    if (!t.headDone) return false;
    if (t.request->stallMs != 0 && (BodySilent(t, now) || BodyBelowFloor(t, now))) return true;
    return BodyTooSlowToFinish(t, now, deadline);
}

// Drives the transfer, waking every few milliseconds to look at the cancel flag, the receive
// time-out and the whole request's deadline, whatever stage it is in (resolving, connecting,
// waiting for the head or the body): the library's own checks come about once a second.
CURLcode Run(Transfer& t, CURLM* multi) {
    const Request& r = *t.request;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(DeadlineMs(r));
    t.lastBytes = t.headAt = t.lastBodyAt = start;
    Curl().curl_multi_add_handle(multi, t.curl);
    CURLcode code = CURLE_ABORTED_BY_CALLBACK;
    for (int running = 1; running != 0;) {
        if (Cancelled(r)) {
            t.failure = "cancelled";
            break;
        }
        if (Curl().curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int waiting = 0;
        while (CURLMsg* message = Curl().curl_multi_info_read(multi, &waiting)) {
            if (message->msg == CURLMSG_DONE) code = message->data.result;
        }
        if (running == 0 || t.whole) {
            if (t.whole) code = CURLE_OK;
            break;
        }
        curl_off_t uploaded = 0;
        Curl().curl_easy_getinfo(t.curl, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        const Clock::time_point now = Clock::now();
        // Bytes of the body going out count as life too.
        if (uploaded != t.lastUploaded) {
            t.lastUploaded = uploaded;
            t.lastBytes = now;
        }
        if (BodyFailing(t, now, deadline)) break;
        // Each end says which limit it was: a silence, or the whole request's time.
        if (r.timeoutMs != 0 && now - t.lastBytes > std::chrono::milliseconds(r.timeoutMs)) {
            t.failure = SilenceWords(r);
            break;
        }
        if (now > deadline) {
            t.failure = "the server's answer took longer than the " + Span(DeadlineMs(r)) + " it is given";
            break;
        }
        Curl().curl_multi_poll(multi, nullptr, 0, kWakeMs, nullptr);
    }
    Curl().curl_multi_remove_handle(multi, t.curl);
    return code;
}

// Scheme and host of the address, or false when it is no http(s) address.
bool SplitUrl(const std::string& url, std::string& scheme, std::string& host) {
    std::unique_ptr<CURLU, UrlCleanup> handle(Curl().curl_url());
    if (!handle || Curl().curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* part = nullptr;
    if (Curl().curl_url_get(handle.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) return false;
    scheme = ToLowerAscii(part);
    Curl().curl_free(part);
    if (Curl().curl_url_get(handle.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) return false;
    host = part;
    Curl().curl_free(part);
    return (scheme == "http" || scheme == "https") && !host.empty();
}

// The first extra header that may not be sent, in words; empty when every one may.
std::string RefusedHeader(const Request& r) {
    for (const Header& header : r.extraHeaders) {
        if (!IsHeaderName(header.name)) return FormatA("refusing to send a header named \"%s\"", header.name.c_str());
        // A line break in a value would end its line and begin a header the caller never asked for.
        if (!IsHeaderValue(header.value))
            return FormatA("refusing to send a %s header holding a line break or another control character",
                           header.name.c_str());
    }
    return {};
}

curl_slist* BuildHeaders(const Request& r) {
    curl_slist* list = nullptr;
    // Empty values keep curl from adding its own.
    list = Curl().curl_slist_append(list, "Expect:");
    list = Curl().curl_slist_append(list, "Accept:");
    if (r.contentType != nullptr) {
        list = Curl().curl_slist_append(list, (std::string("Content-Type: ") + r.contentType).c_str());
    } else {
        list = Curl().curl_slist_append(list, "Content-Type:");
    }
    for (const Header& header : r.extraHeaders) {
        // "Name:" with nothing after it would make the library drop the header; "Name;" sends it
        // with an empty value, as the caller asked.
        const bool empty = header.value.find_first_not_of(" \t") == std::string::npos;
        const std::string line = empty ? header.name + ";" : header.name + ": " + header.value;
        list = Curl().curl_slist_append(list, line.c_str());
    }
    return list;
}

}  // namespace

bool IsHeaderName(std::string_view name) {
    static constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    if (name.empty()) return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain && kMarks.find(c) == std::string_view::npos) return false;
    }
    return true;
}

bool IsHeaderValue(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) return false;
    }
    return true;
}

bool IsLoopbackHost(std::string_view host) {
    return ToLowerAscii(host) == "localhost" || host == "127.0.0.1" || host == "[::1]" || host == "::1";
}

void SetUserAgent(std::string_view agent) {
    auto fresh = std::make_shared<const std::string>(agent);
    Settings& s = TheSettings();
    std::lock_guard<std::mutex> lock(s.lock);
    s.userAgent = std::move(fresh);
}

std::string UserAgent() {
    Settings& s = TheSettings();
    std::lock_guard<std::mutex> lock(s.lock);
    return *s.userAgent;
}

void SetCaFileForTests(std::string_view path) {
    Settings& s = TheSettings();
    std::lock_guard<std::mutex> lock(s.lock);
    s.caFile = path;
}

uint64_t DeadlineMs(const Request& r) {
    const uint64_t timeout = r.timeoutMs != 0 ? r.timeoutMs : kNoTimeOutDeadlineMs;
    const uint64_t bytes = std::min(r.bodyLength, kMostCountedBytes) + std::min(r.byteCap, kMostCountedBytes);
    return 2 * timeout + bytes * 1000 / kSlowestBytesPerSecond;
}

bool Perform(const Request& r, std::string& error) {
    error.clear();
    if (r.status != nullptr) *r.status = 0;
    const std::string url(r.url);
    std::string scheme;
    std::string host;
    // The library is opened (and readied, once, whatever thread asks first) by the first request.
    if (!LoadCurl(error)) return false;
    if (r.urlIsNull || !SplitUrl(url, scheme, host)) {
        error = FormatA("%s is not an address", r.urlIsNull ? "(nothing)" : url.c_str());
        return false;
    }
    if (scheme != "https" && !IsLoopbackHost(host)) {
        error = FormatA("refusing plain HTTP to %s: only HTTPS, except to this machine", host.c_str());
        return false;
    }
    error = RefusedHeader(r);
    if (!error.empty()) return false;
    // Asked to stop before it began: nothing is sent.
    if (Cancelled(r)) {
        error = "cancelled";
        return false;
    }

    std::unique_ptr<CURL, CurlCleanup> curl(Curl().curl_easy_init());
    std::unique_ptr<CURLM, MultiCleanup> multi(Curl().curl_multi_init());
    if (!curl || !multi) {
        error = FailureWords(CURLE_FAILED_INIT, r);
        return false;
    }
    CURL* c = curl.get();
    Transfer t;
    t.request = &r;
    t.curl = c;
    const std::string agent = UserAgent();
    const std::string caFile = CaFile();
    const std::string method(r.method);
    std::unique_ptr<curl_slist, ListCleanup> headers(BuildHeaders(r));

    Curl().curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    Curl().curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    Curl().curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    Curl().curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    Curl().curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    Curl().curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    Curl().curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A cancelled request does not wait for a name lookup still running on the resolver's thread.
    Curl().curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
    Curl().curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    Curl().curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.timeoutMs));
    Curl().curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kChunkBytes));
    Curl().curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    Curl().curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    Curl().curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    Curl().curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    Curl().curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    if (!caFile.empty()) Curl().curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
    if (method == "POST") {
        Curl().curl_easy_setopt(c, CURLOPT_POST, 1L);
        Curl().curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.body != nullptr ? r.body : "");
        Curl().curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body != nullptr ? r.bodyLength : 0));
    } else if (method != "GET") {
        Curl().curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    const CURLcode code = Run(t, multi.get());
    if (!t.failure.empty()) {
        error = t.failure;
        return false;
    }
    if (code != CURLE_OK) {
        error = ServerSpoiltTheHead(t, code) ? SpoiltHeadText(r) : FailureWords(code, r);
        return false;
    }
    if (!t.headDone && !FinishHead(t, true)) {
        error = t.failure;
        return false;
    }
    long final = 0;  // curl's type
    Curl().curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &final);
    if (final != 200 && !r.acceptAnyStatus) {
        error = FormatA("the server answered %lu", static_cast<uint32_t>(final));
        return false;
    }
    return true;
}

}  // namespace plat::http
