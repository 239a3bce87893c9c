/*
 * Finds the network addresses of the rendezvous service without holding up the window thread. A
 * worker takes address texts from the override or from the server's JSON answer, resolves each
 * one, and publishes the list and error under a lock before raising the done flag that the window
 * thread polls. Worker and owner share one state object, whose cancel flag reaches both the
 * request and the name look-ups. Starting again stops and joins the earlier worker first.
 */
#include "net/RendezvousLookup.h"

#include <chrono>
#include <condition_variable>
#include <string>

#include "foundation/JsonLayer.h"
#include "foundation/ShownText.h"
#include "net/OneShotWorker.h"
#include "online/HttpRequest.h"
#include "online/ServerAddress.h"
#include "platform/HostAddresses.h"
#include "platform/Text.h"

bool ParseServerAddress(const CTString& text, NetAddress* out, CTString& error) {
    return ParseServerAddress(text, out, error, SystemResolver(), nullptr);
}

bool ParseServerAddress(const CTString& text, NetAddress* out, CTString& error, const HostResolver& resolve,
                        const std::atomic<uint8_t>* cancel) {
    const std::u16string_view whole = text.View();
    const std::size_t colon = whole.find(u':');
    std::string host = WideToUtf8(text);
    uint16_t port = kRendezvousDefaultPort;
    if (colon != std::u16string_view::npos) {
        host = plat::Utf16ToUtf8(whole.substr(0, colon));
        if (!ReadPortText(whole.substr(colon + 1), port)) {
            error.Format(u"%s has no port", ShownText(text.View()).c_str());
            return false;
        }
    }
    if (host.empty()) host = "127.0.0.1";
    uint32_t ip = 0;
    if (!ResolveUnlessCancelled(resolve, host, ip, cancel)) {
        // The server's answer may have named it: the player reads it as a text from outside.
        error.Format(u"%s could not be found", ShownText(text.View()).c_str());
        return false;
    }
    if (out) *out = NetAddress{ip, port};
    return true;
}

HostResolver SystemResolver() {
    return [](const std::string& host, uint32_t& ip) { return plat::net::ResolveIPv4(host, ip); };
}

bool ResolveUnlessCancelled(const HostResolver& resolve, const std::string& host, uint32_t& ip,
                            const std::atomic<uint8_t>* cancel) {
    // With no flag nobody can cancel, so the resolver runs directly on the calling thread and may
    // block it.
    if (cancel == nullptr) return resolve(host, ip);
    // The system's look-up cannot be stopped: it runs on a thread of its own, which owns all it
    // touches, so that a cancel returns at once and a late answer is simply dropped.
    struct Answer {
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
        bool found = false;
        uint32_t ip = 0;
    };
    // Shared ownership keeps the answer alive for whichever side finishes last. The thread also
    // copies the resolver and host, since the caller's references may be gone once a cancel has
    // returned.
    auto answer = std::make_shared<Answer>();
    std::thread([answer, resolve, host] {
        uint32_t found = 0;
        const bool ok = resolve(host, found);
        std::lock_guard<std::mutex> lock(answer->lock);
        answer->done = true;
        answer->found = ok;
        answer->ip = found;
        answer->ready.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(answer->lock);
    // Testing done under the lock catches an answer that came before the wait began, and ignores
    // spurious wake-ups. The 10 ms limit is there because setting the cancel flag notifies nobody;
    // it bounds how long a cancel goes unseen.
    while (!answer->done) {
        if (cancel->load() != 0) return false;
        answer->ready.wait_for(lock, std::chrono::milliseconds(10));
    }
    // The caller's ip changes only when an address was found.
    if (answer->found) ip = answer->ip;
    return answer->found;
}

// Malformed JSON, a missing "udp" member or one that is not an array all give an empty list;
// elements that are not strings are skipped.
std::vector<CTString> RendezvousAddressTexts(const std::string& answer) {
    std::vector<CTString> texts;
    JsonDocument document;
    std::string message;
    if (!ParseJsonText(answer, document, message) || !document.is_object()) return texts;
    const JsonDocument* udp = FindMember(document, "udp");
    if (udp == nullptr || !udp->is_array()) return texts;
    for (const JsonDocument& element : *udp) {
        if (element.is_string()) texts.push_back(Utf8ToWide(element.get<std::string>()));
    }
    return texts;
}

CTString ServicePath(const CTString& base, const WCHAR* path) {
    CTString url = TrimTrailingSlashes(base);
    url.Append(path);
    return url;
}

// An override skips the HTTP request altogether but is resolved like any other text.
void RendezvousWorker(const CTString& server, const CTString& override, CRendezvousLookup::State& state) {
    std::vector<CTString> texts;
    CTString error;
    if (!override.IsEmpty()) {
        texts.push_back(override);
    } else {
        std::string answer;
        uint32_t status = 0;
        CTString requestError;
        if (HttpGet(ServicePath(server, u"/api/v1/rendezvous"), &answer, nullptr, 16384, 10000, nullptr, &state.cancel, &status,
                    requestError)) {
            texts = RendezvousAddressTexts(answer);
            if (texts.empty()) error = u"The server's answer named no rooms";
        } else if (status == 404) {
            error = u"This server does not offer online play";
        } else {
            error = requestError.IsEmpty() ? CTString(u"The server could not be asked where its rooms are")
                                           : requestError;
        }
    }
    std::vector<NetAddress> addresses;
    for (const CTString& text : texts) {
        NetAddress address;
        CTString failure;
        if (state.cancel.load() != 0) break;
        if (ParseServerAddress(text, &address, failure, state.resolve, &state.cancel)) {
            bool known = false;
            // Two names can resolve to the same address and port; it is listed once, in the place
            // where it first appeared.
            for (const NetAddress& a : addresses) known = known || a == address;
            if (!known) addresses.push_back(address);
        } else if (addresses.empty()) {
            // A failure counts only while no address has been found, and a later failure replaces
            // an earlier one. A single usable address clears the error below, so callers see
            // either addresses or a reason.
            error = failure;
        }
    }
    if (!addresses.empty()) error.Empty();
    {
        std::lock_guard<std::mutex> lock(state.lock);
        state.addresses = addresses;
        state.error = error;
    }
    // Raised last, after the results are stored, so whoever sees done finds the list and error
    // complete.
    state.done.exchange(1);
}

// Stop must come first: assigning to a std::thread that is still joinable ends the program. The
// resolver is copied into the new state before the thread starts, so changing it later affects
// only the next Start.
void CRendezvousLookup::Start(const CTString& server, const CTString& override) {
    Stop();
    state = std::make_shared<State>();
    state->resolve = resolver ? resolver : SystemResolver();
    worker = std::thread([shared = state, server = CTString(server), override = CTString(override)] {
        RendezvousWorker(server, override, *shared);
    });
}

// The join comes before the state is let go, and afterwards the getters answer as if nothing had
// been started.
void CRendezvousLookup::Stop() {
    StopWorker(worker, state ? &state->cancel : nullptr);
    state.reset();
}

bool CRendezvousLookup::HasAddresses() const {
    if (!IsDone()) return false;
    std::lock_guard<std::mutex> lock(state->lock);
    return !state->addresses.empty();
}

// Returns a copy, so the caller holds no lock; before the worker has published, the list is empty.
std::vector<NetAddress> CRendezvousLookup::GetAddresses() const {
    if (!state) return {};
    std::lock_guard<std::mutex> lock(state->lock);
    return state->addresses;
}

CTString CRendezvousLookup::GetError() const {
    if (!state) return CTString();
    std::lock_guard<std::mutex> lock(state->lock);
    return state->error;
}
