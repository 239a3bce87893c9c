/*
 * Carries out an identity request in two round trips: it fetches a challenge, signs it together
 * with the details of the registration, session or rename, posts the signed body and turns the
 * reply into an IdentityAnswer. The challenge has to come first, because its bytes go into both
 * the signed message and the body. RunIdentityRequest does this on the calling thread,
 * CIdentityTask on a worker. Task and worker share a State: its lock guards the answer, and two
 * atomic flags carry completion and cancellation. Start comes first, IsDone tells when the answer
 * is in, and Poll copies it out.
 */
#include "online/IdentityExchange.h"

#include "foundation/JsonLayer.h"
#include "foundation/ShownText.h"
#include "online/HttpRequest.h"
#include "online/PlayerName.h"
#include "online/ServerAddress.h"
#include "platform/Text.h"

namespace {

// A rule, a sentence of its own, as the end of a sentence.
std::u16string LowerFirst(const CTString& rule) {
    std::u16string text(rule.View());
    if (!text.empty()) text[0] = plat::ToLower16(text[0]);
    return text;
}

bool Post(const CTString& address, const std::string& body, std::string& reply, uint32_t& status, CTString& error,
          const std::atomic<uint8_t>* cancel) {
    return HttpRequest(u"POST", address, body.data(), body.size(), u"application/json", nullptr, &reply, nullptr,
                       kIdentityAnswerCap, kIdentityTimeoutMs, nullptr, cancel, &status, true, error);
}

// The members depend on the kind: a registration carries key and name, a rename player and name, a
// session player alone. A registration sends the public key because it has no player id to send
// yet.
std::string BuildBody(int32_t kind, const ByteVector& challenge, const uint8_t signature[kSignatureBytes],
                      const IdentityKey& key, const std::string& player, const CTString& name) {
    JsonDocument body = JsonDocument::object();
    body["challenge"] = EncodeBase64Url(challenge.data(), challenge.size());
    body["signature"] = EncodeBase64Url(signature, kSignatureBytes);
    if (kind == kIdentityRegister) {
        const ByteVector point = key.PublicPoint();
        body["key"] = EncodeBase64Url(point.data(), point.size());
    } else {
        body["player"] = player;
    }
    if (kind != kIdentitySession) body["name"] = WideToUtf8(name);
    return body.dump();
}

}  // namespace

bool AskForChallenge(const CTString& base, uint32_t timeoutMs, std::string& reply, uint32_t& status, CTString& error,
                     const std::atomic<uint8_t>* cancel) {
    CTString address;
    address.Format(u"%s/api/v1/players/challenge", base.c_str());
    static constexpr char kEmptyObject[] = "{}";
    return HttpRequest(u"POST", address, kEmptyObject, 2, u"application/json", nullptr, &reply, nullptr,
                       kIdentityAnswerCap, timeoutMs, nullptr, cancel, &status, true, error);
}

bool ReadChallenge(uint32_t status, const std::string& reply, ByteVector& challenge) {
    if (status != 200) return false;
    JsonDocument document;
    std::string message;
    if (!ParseJsonText(reply, document, message) || !document.is_object()) return false;
    const JsonDocument* member = FindMember(document, "challenge");
    // A challenge that decodes to 31 or 33 bytes is refused like a missing one. The decoder writes
    // into challenge before its length is tested, so the bytes are to be used only after a true
    // result.
    return member != nullptr && member->is_string() && DecodeBase64Url(member->get<std::string>(), challenge) &&
           challenge.size() == 32;
}

// Starts from a blank answer and sets ok on the last line only, so each early return leaves ok
// false with an error in words. The checks run in a fixed order: status, JSON, ticket, player id,
// name. The first that fails decides the message.
void ParseIdentityAnswer(int32_t kind, uint32_t status, std::string_view text, IdentityAnswer& answer) {
    answer = IdentityAnswer();
    answer.status = status;
    JsonDocument document;
    std::string message;
    const bool isObject = ParseJsonText(text, document, message) && document.is_object();
    if (status != 200 && status != 201) {
        if (isObject) {
            answer.code = StringOrEmpty(document, "code");
            answer.error = ShownText(Utf8ToWide(StringOrEmpty(document, "error")).View());
        }
        // The server's own words win. Without them a 429 gets the busy text, and a 503, for
        // example, becomes "The server answered 503".
        if (answer.error.IsEmpty()) {
            if (status == 429) answer.error = u"The server is busy - try again in a moment";
            else answer.error.Format(u"The server answered %lu", status);
        }
        return;
    }
    if (!isObject) {
        answer.error = u"The server's answer could not be read";
        return;
    }
    answer.player = StringOrEmpty(document, "player");
    answer.name = Utf8ToWide(StringOrEmpty(document, "name"));
    answer.withdrawn = ShownText(Utf8ToWide(StringOrEmpty(document, "withdrawn")).View());
    if (kind == kIdentitySession) {
        // A ticket must decode to 1 to 32 bytes. A missing one reads as an empty string and is
        // refused here too, by the decoder or by the empty test.
        if (!DecodeBase64Url(StringOrEmpty(document, "ticket"), answer.ticket) || answer.ticket.empty() ||
            answer.ticket.size() > 32) {
            answer.ticket.clear();
            answer.error = u"The server's ticket could not be read";
            return;
        }
    }
    // The id goes into the score upload's head and the world table's address: it meets the rules
    // of an id, or the answer is refused in words, as a name is.
    if (const CTString broken = CheckPlayerId(answer.player); !broken.IsEmpty()) {
        // An id of the wrong length, an absent one included, is reported as no player at all. The
        // broken rule is quoted only for an id of the right length.
        if (answer.player.size() != static_cast<std::size_t>(kPlayerIdLength))
            answer.error = u"The server's answer named no player";
        else answer.error.Format(u"The server gave a player id this game cannot take: %s", LowerFirst(broken).c_str());
        answer.player.clear();
        answer.name = CTString();
        return;
    }
    // The name is kept in the identity file and drawn on the menus and over the ships: it meets
    // the rules a typed name meets (a session's answer may carry none).
    if (kind != kIdentitySession || !answer.name.IsEmpty()) {
        const CTString broken = CheckPlayerName(answer.name);
        if (!broken.IsEmpty()) {
            answer.error.Format(u"The server gave a name this game cannot take: %s", LowerFirst(broken).c_str());
            answer.name = CTString();
            return;
        }
    }
    answer.ok = true;
}

// Returns answer.ok, or false as soon as a step fails, with the reason in answer.error.
// answer.status holds the status of the last request made, which is the challenge's own when the
// exchange ends there.
bool RunIdentityRequest(const CTString& server, int32_t kind, const IdentityKey& key, const std::string& player,
                        const CTString& name, IdentityAnswer& answer, const std::atomic<uint8_t>* cancel) {
    answer = IdentityAnswer();
    const CTString base = TrimTrailingSlashes(server);
    std::string reply;
    uint32_t status = 0;
    CTString error;
    if (!AskForChallenge(base, kIdentityTimeoutMs, reply, status, error, cancel)) {
        answer.status = status;
        answer.error.Format(u"The server could not be asked: %s", error.c_str());
        return false;
    }
    answer.status = status;
    // Tested ahead of ReadChallenge, which would turn a 404 into a general failure and lose
    // noNames.
    if (status == 404) {
        answer.noNames = true;
        answer.error = u"This server does not register names";
        return false;
    }
    ByteVector challenge;
    if (!ReadChallenge(status, reply, challenge)) {
        // Borrowed for its error texts: a 429 here gives the busy message. A 200 without a usable
        // challenge would be judged as an identity answer, so its message is replaced and ok is
        // forced to false.
        ParseIdentityAnswer(kind, status, reply, answer);
        answer.ok = false;
        if (answer.error.IsEmpty() || status == 200) answer.error = u"The server's challenge could not be read";
        return false;
    }
    ByteVector message;
    if (kind == kIdentityRegister) {
        // The label and the order of the parts are what gets signed, so they have to agree with
        // what the server rebuilds from the body. The name is signed as the same UTF-8 that
        // BuildBody sends.
        message = BuildSignedMessage("register", {challenge, key.PublicPoint(), BytesOf(WideToUtf8(name))});
    } else if (kind == kIdentitySession) {
        message = BuildSignedMessage("session", {challenge, BytesOf(player)});
    } else {
        message = BuildSignedMessage("rename", {challenge, BytesOf(player), BytesOf(WideToUtf8(name))});
    }
    uint8_t signature[kSignatureBytes];
    if (!SignMessage(key, message, signature)) {
        answer.error = u"This machine's key would not sign";
        return false;
    }
    const std::string body = BuildBody(kind, challenge, signature, key, player, name);
    CTString address;
    // A registration posts to /api/v1/players itself, a session to /api/v1/players/session and a
    // rename to /api/v1/players/rename.
    address.Format(u"%s/api/v1/players%s", base.c_str(),
                   kind == kIdentityRegister ? u"" : (kind == kIdentitySession ? u"/session" : u"/rename"));
    reply.clear();
    if (!Post(address, body, reply, status, error, cancel)) {
        answer.status = status;
        answer.error.Format(u"The server could not be asked: %s", error.c_str());
        return false;
    }
    ParseIdentityAnswer(kind, status, reply, answer);
    return answer.ok;
}

CIdentityTask::~CIdentityTask() { DropWorker(); }

// Lets go of the worker without waiting for the network. A finished one is joined, which takes no
// more than the thread's last moments. A running one is told to cancel and detached; its own
// shared_ptr keeps State alive until it ends. A std::thread still joinable when destroyed or
// assigned to would end the program.
void CIdentityTask::DropWorker() {
    if (worker.joinable()) {
        if (state && state->done.load() != 0) {
            worker.join();
        } else {
            if (state) state->cancel.store(1);
            worker.detach();
        }
    }
}

// Starting again abandons the exchange still running. Each run gets a fresh State, so a late
// answer from the old worker lands in the old State and cannot be taken for the new one's.
void CIdentityTask::Start(const CTString& server, int32_t startKind, const IdentityKey& key, const std::string& player,
                          const CTString& name) {
    DropWorker();
    kind = startKind;
    state = std::make_shared<State>();
    // Everything is captured by value, because the thread may outlive both the caller's arguments
    // and the task. Nothing in it may use this.
    worker = std::thread([shared = state, server = CTString(server), startKind, key, player, name = CTString(name)] {
        IdentityAnswer result;
        RunIdentityRequest(server, startKind, key, player, name, result, &shared->cancel);
        {
            std::lock_guard<std::mutex> lock(shared->lock);
            shared->answer = result;
        }
        // Set after the answer is stored, so whoever sees IsDone() true finds the finished answer
        // in Poll.
        shared->done.exchange(1);
    });
}

// Gives a blank answer before the first Start, and also while the worker runs, since State's
// answer is filled only at the end.
void CIdentityTask::Poll(IdentityAnswer& out) const {
    if (!state) {
        out = IdentityAnswer();
        return;
    }
    std::lock_guard<std::mutex> lock(state->lock);
    out = state->answer;
}
