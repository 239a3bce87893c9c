#include "net/RendezvousLookup.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "foundation/JsonLayer.h"
#include "net/OneShotWorker.h"
#include "online/HttpRequest.h"
#include "online/ServerAddress.h"
#include "platform/HostAddresses.h"

bool ParseServerAddress(const CTString& text, NetAddress* out, CTString& error) {
    const std::string narrow = WideToUtf8(text);
    const std::size_t colon = narrow.find(':');
    std::string host = narrow;
    long port = kRendezvousDefaultPort;
    if (colon != std::string::npos) {
        host = narrow.substr(0, colon);
        const std::string digits = narrow.substr(colon + 1);
        port = std::strtol(digits.c_str(), nullptr, 10);
        if (port < 1 || port > 65535) {
            error.Format(u"%s has no port", text.c_str());
            return false;
        }
    }
    if (host.empty()) host = "127.0.0.1";
    uint32_t ip = 0;
    if (!plat::net::ResolveIPv4(host, ip)) {
        error.Format(u"%s could not be found", text.c_str());
        return false;
    }
    if (out) *out = NetAddress{ip, static_cast<uint16_t>(port)};
    return true;
}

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
        if (ParseServerAddress(text, &address, failure)) {
            bool known = false;
            for (const NetAddress& a : addresses) known = known || a == address;
            if (!known) addresses.push_back(address);
        } else if (addresses.empty()) {
            error = failure;
        }
    }
    if (!addresses.empty()) error.Empty();
    {
        std::lock_guard<std::mutex> lock(state.lock);
        state.addresses = addresses;
        state.error = error;
    }
    state.done.exchange(1);
}

void CRendezvousLookup::Start(const CTString& server, const CTString& override) {
    Stop();
    state = std::make_shared<State>();
    worker = std::thread([shared = state, server = CTString(server), override = CTString(override)] {
        RendezvousWorker(server, override, *shared);
    });
}

void CRendezvousLookup::Stop() {
    StopWorker(worker, state ? &state->cancel : nullptr);
    state.reset();
}

bool CRendezvousLookup::HasAddresses() const {
    if (!IsDone()) return false;
    std::lock_guard<std::mutex> lock(state->lock);
    return !state->addresses.empty();
}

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
