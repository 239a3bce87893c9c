// The room link's conversation with the server: opening, entering, resending, refusals,
// keeping membership alive, names, descriptions, leaving and the log.
#include "net/RoomLink.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "foundation/JsonLayer.h"
#include "foundation/ShownText.h"
#include "platform/LogText.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/HostAddresses.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace {

// Runs one membership in a server's room over a datagram link it borrows, from the first request
// to leaving. OpenRoom and EnterRoom send a request that Tick repeats until a welcome, a refusal
// or the time limit changes the state. Tick and Receive both drain the link through Pump, which
// hands each datagram on by its type and sender. The handlers measure against the time stored by
// the latest Tick or request, so Tick has to be called regularly. MeasureServers uses the same
// machinery to find a server and its round trip without a room.
constexpr uint32_t kResendMs = 250;
constexpr uint32_t kGiveUpMs = 6000;
constexpr uint32_t kPingMs = 1000;
// Bounds the work of one Pump call, so that a flood of datagrams cannot hold up the calling
// thread.
constexpr int kPumpDatagrams = 256;
constexpr int kPumpBuffer = 2048;

// Times sent on the wire are never 0.
uint32_t WireTime(uint32_t t) { return t == 0 ? 1 : t; }

}  // namespace

NetAddress MemberAddress(int member) {
    // Member 3 becomes 0xF0000003. The mask keeps the number inside the last byte, so it cannot
    // spill into the prefix that MemberOfAddress compares.
    return NetAddress{kMemberAddressBase + static_cast<uint32_t>(member & 0xFF), kMemberAddressPort};
}

std::vector<NetAddress> ListHomeAddresses(uint16_t port) {
    std::vector<NetAddress> addresses;
    for (uint32_t ip : plat::net::ListIPv4Adapters(6)) addresses.push_back(NetAddress{ip, port});
    return addresses;
}

uint64_t MakeNonce() {
    uint64_t nonce = 0;
    // If the random source fails or yields 0, the nonce is mixed from the performance counter and
    // the process id. The id sits in the upper half, so two processes reading the same counter
    // value still get different mixtures.
    if (!plat::crypto::RandomBytes(&nonce, sizeof nonce) || nonce == 0) {
        nonce = static_cast<uint64_t>(plat::PerfCounter()) * 0x9E3779B97F4A7C15ull ^
                (static_cast<uint64_t>(plat::ProcessId()) << 32);
    }
    // StartRequest reads a nonce of 0 as "make one", so 0 is never handed out.
    return nonce == 0 ? 1 : nonce;
}

// The build appears in the sentences for reasons 1 and 2 alone; a number without a case gets the
// general sentence at the end.
CTString RoomRefusalText(int reason, const VersionNumber& build) {
    CTString text;
    switch (reason) {
        case 1:
            text.Format(u"Online play needs version %u.%u.%u or later - update from the main menu", build.major,
                        build.minor, build.build);
            break;
        case 2:
            text.Format(u"The host is running version %u.%u.%u, and both players need the same build", build.major,
                        build.minor, build.build);
            break;
        case 3: text = u"There is no room with that code"; break;
        case 4: text = u"That room is full"; break;
        case 5: text = u"Too many rooms are open from this address"; break;
        case 6: text = u"The room has closed"; break;
        case 7: text = u"The server is busy - try again in a moment"; break;
        case 8: text = u"This game is newer than the server - online play is back once the server is updated"; break;
        case 9: text = u"The server did not accept this game's name online - try again"; break;
        default: text = u"The server would not have this game"; break;
    }
    return text;
}

CTString RoomLinkEndedText(int state, int refusalReason, const VersionNumber& refusalBuild) {
    switch (state) {
        case kRoomLinkRefused: return RoomRefusalText(refusalReason, refusalBuild);
        case kRoomLinkNoAnswer: return CTString(u"The server did not answer");
        case kRoomLinkClosed: return CTString(u"The room has closed");
        default: return CTString();
    }
}

// Clearing the whole buffer first supplies both the terminator and the zero padding. Spaces and
// dashes are skipped before they count towards the limit, so "ab-cd 12" becomes "ABCD12". The
// limit counts UTF-8 bytes.
void NormaliseRoomCode(const CTString& text, char code[kRoomCodeBytes + 1]) {
    std::memset(code, 0, kRoomCodeBytes + 1);
    const std::string narrow = WideToUtf8(text);
    int kept = 0;
    for (char c : narrow) {
        if (kept == kRoomCodeBytes) break;
        if (c == ' ' || c == '-') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        code[kept++] = c;
    }
}

// The inner link is borrowed: the destructor does not delete it but may still send through it, so
// it must outlive this object. Without the environment variable log_ stays null and LogArgs
// returns at once.
CRoomLink::CRoomLink(INetLink* inner) : innerLink(inner) {
    std::string path;
    if (plat::GetEnvA("FYQ_NETLOG", path) && !path.empty()) log_ = std::fopen(path.c_str(), "a");
}

// Leaving comes before closing the log, because Leave may still write its closing line there.
CRoomLink::~CRoomLink() {
    Leave();
    if (log_) std::fclose(log_);
}

// The message is formatted first and then escaped as a whole, so text that came from outside goes
// through the same escaping as the room code. Flushing after each line keeps the log readable up
// to the last event if the process dies.
void CRoomLink::LogArgs(const char* format, ...) {
    if (log_ == nullptr) return;
    va_list args;
    va_start(args, format);
    std::string text;
    plat::FormatA(text, format, args);
    va_end(args);
    std::fprintf(log_, "[room %s member %d %u] %s\n", plat::EscapeLogText(WideToUtf8(roomCode)).c_str(), ownMember, now,
                 plat::EscapeLogText(text).c_str());
    std::fflush(log_);
}

int CRoomLink::GetLocalPort() const { return innerLink ? innerLink->GetLocalPort() : 0; }

int CRoomLink::MemberOfAddress(const NetAddress& address) const {
    // The upper 24 bits and the port must both match the made-up member range. Any other address
    // gives -1, which Send and GetPathInfo take as "not a member".
    if ((address.ip & 0xFFFFFF00u) != kMemberAddressBase || address.port != kMemberAddressPort) return -1;
    return static_cast<int>(address.ip & 0xFF);
}

// ownMember keeps its old value after the room is left, so the state decides whether it still
// means anything.
int CRoomLink::GetOwnMember() const { return state == kRoomLinkInRoom ? ownMember : -1; }

// Keeps the ticket for later requests and also writes it into the current one, so a resend while
// asking already carries it. Null bytes or a length of 0 or less clear the ticket; a longer one is
// cut to kRoomTicketBytes.
void CRoomLink::SetTicket(const uint8_t* bytes, int length) {
    std::memset(storedTicket, 0, sizeof storedTicket);
    storedTicketLength = (bytes == nullptr || length <= 0) ? 0 : std::min(length, kRoomTicketBytes);
    if (storedTicketLength > 0) std::memcpy(storedTicket, bytes, static_cast<std::size_t>(storedTicketLength));
    std::memcpy(request.ticket, storedTicket, sizeof storedTicket);
    request.ticketLength = storedTicketLength;
}

// Starts a new round of echoes, the first sent at once and the rest by Tick. The fresh nonce keeps
// answers to an earlier round from being counted in this one. An empty address list switches
// measuring off.
void CRoomLink::MeasureServers(const std::vector<NetAddress>& addresses, const VersionNumber& build, uint32_t when) {
    measureAddresses = addresses;
    now = when;
    measuring = !addresses.empty();
    echoCount = 0;
    echoRefusalReason = 0;
    echo = RoomEcho();
    echo.nonce = MakeNonce();
    echo.build = WireBuildOf(build);
    Log("measuring the server: %d address(es)", static_cast<int>(addresses.size()));
    if (measuring) SendEcho();
}

void CRoomLink::SendEcho() {
    if (innerLink == nullptr) return;
    lastEcho = now;
    ++echoCount;
    // TakeRoundTrip reads a send time of 0 as no time at all, hence the detour through WireTime.
    echo.sendTime = WireTime(now);
    uint8_t buffer[kRoomEchoBytes];
    const int length = WriteRoomEcho(echo, buffer, sizeof buffer);
    // Until a server is known the echo goes to each address being measured; afterwards that server
    // alone is asked.
    if (RoomServerKnown()) {
        innerLink->Send(roomServer, buffer, length);
        return;
    }
    for (const NetAddress& address : measureAddresses) innerLink->Send(address, buffer, length);
}

// Prepares the state for asking but sends nothing; the caller does that once the request is
// complete. One nonce serves the first request and its resends, so an answer to any of them is
// recognised.
void CRoomLink::StartRequest(const std::vector<NetAddress>& servers, bool asHost, int players,
                             const VersionNumber& build, uint32_t when, uint64_t nonce) {
    // Must come first: if a room is still open, this says goodbye with the old token and empties
    // the member lists before the new request begins.
    Leave();
    serverAddresses = servers;
    now = when;
    host = asHost;
    request = RoomRequest();
    request.nonce = nonce != 0 ? nonce : MakeNonce();
    request.players = static_cast<uint8_t>(players);
    request.build = WireBuildOf(build);
    // homeAddresses has to be filled before a room is opened or entered, since the request copies
    // it here.
    for (const NetAddress& home : homeAddresses) request.candidates.push_back({kCandidateLan, home.ip, home.port, true});
    std::memcpy(request.ticket, storedTicket, sizeof storedTicket);
    request.ticketLength = storedTicketLength;
    timeAsked = lastRequestSent = now;
    state = kRoomLinkAsking;
}

void CRoomLink::OpenRoom(const std::vector<NetAddress>& servers, int players, const VersionNumber& build,
                         uint32_t when, uint64_t nonce) {
    StartRequest(servers, true, players, build, when, nonce);
    Log("opening a room for %d, from port %u, to %d server address(es), %s", players,
        static_cast<unsigned>(GetLocalPort()), static_cast<int>(servers.size()),
        storedTicketLength > 0 ? "with a ticket" : "anonymous");
    SendRequest();
}

void CRoomLink::EnterRoom(const std::vector<NetAddress>& servers, const CTString& code, const VersionNumber& build,
                          uint32_t when, uint64_t nonce) {
    StartRequest(servers, false, 0, build, when, nonce);
    // Has to follow StartRequest, which replaces the request with an empty one and would wipe the
    // code.
    NormaliseRoomCode(code, request.roomCode);
    Log("entering room %s, from port %u, to %d server address(es), %s", request.roomCode,
        static_cast<unsigned>(GetLocalPort()), static_cast<int>(servers.size()),
        storedTicketLength > 0 ? "with a ticket" : "anonymous");
    SendRequest();
}

// Goes to each server address every time, because which one will answer is not known until the
// welcome arrives.
void CRoomLink::SendRequest() {
    if (innerLink == nullptr) return;
    uint8_t buffer[kRoomOpenBytes];
    const int length = WriteRoomOpen(host ? kRoomOpen : kRoomEnter, request, buffer, sizeof buffer);
    for (const NetAddress& server : serverAddresses) innerLink->Send(server, buffer, length);
}

void CRoomLink::Tick(uint32_t when) {
    // Set before anything else, as the handlers and timers below compare against it.
    now = when;
    if (innerLink == nullptr || (state == kRoomLinkIdle && !measuring)) return;
    // Pumping before the timers lets a welcome that is already waiting win over the give-up check.
    Pump();
    // Echoes pause while asking and in a room, where pings measure instead.
    if (measuring && state != kRoomLinkAsking && state != kRoomLinkInRoom) {
        const uint32_t since = now - lastEcho;
        // MeasureServers sent the first echo, so four more follow at 200 ms intervals for a quick
        // estimate, then one every 2000 ms.
        if ((echoCount < 5 && since >= 200) || since >= 2000) SendEcho();
    }
    if (state == kRoomLinkAsking) {
        if (now - lastRequestSent >= kResendMs) {
            lastRequestSent = now;
            SendRequest();
        }
        if (now - timeAsked >= kGiveUpMs) {
            // Once this state is set, a late welcome is ignored, because HandleWelcome accepts one
            // only while asking.
            state = kRoomLinkNoAnswer;
            Log("no answer from the server in %u ms", kGiveUpMs);
        }
    }
    if (state == kRoomLinkInRoom) {
        if (now - lastPing >= kPingMs) {
            lastPing = now;
            SendPing();
            // The description travels again with each ping, so a lost one is made good about a
            // second later.
            if (host && descriptionSet) SendDescribe();
        }
        TickPaths();
    }
}

// Besides keeping the membership alive, the ping reports which revisions of the address and name
// lists were taken last, and carries the time that the pong returns for the round trip.
void CRoomLink::SendPing() {
    uint8_t buffer[64];
    const int length = WriteRoomPing(token, addressesRevision, WireTime(now), membersRevision, buffer, sizeof buffer);
    if (RoomServerKnown()) innerLink->Send(roomServer, buffer, length);
}

void CRoomLink::Pump() {
    // Repeated here because Receive calls Pump directly, without the check in Tick.
    if (innerLink == nullptr || (state == kRoomLinkIdle && !measuring)) return;
    uint8_t buffer[kPumpBuffer];
    for (int i = 0; i < kPumpDatagrams; ++i) {
        NetAddress from;
        uint32_t arrival = 0;
        const int length = innerLink->Receive(&from, buffer, kPumpBuffer, &arrival);
        if (length <= 0) break;
        // A missing arrival time, one ahead of now or one at least 5000 ms old is replaced by now.
        // The signed difference keeps the comparison right when the millisecond counter wraps.
        if (arrival == 0 || static_cast<int32_t>(arrival - now) > 0 || now - arrival >= 5000) arrival = now;
        HandleIncoming(from, buffer, length, arrival);
    }
}

// While asking, the addresses asked count as the server; after that it is the one that sent the
// welcome or the first echo answer. Addresses being measured count in either case.
bool CRoomLink::IsServerAddress(const NetAddress& from) const {
    if (measuring) {
        for (const NetAddress& a : measureAddresses)
            if (a == from) return true;
    }
    if (state == kRoomLinkAsking) {
        for (const NetAddress& a : serverAddresses)
            if (a == from) return true;
        return false;
    }
    return RoomServerKnown() && from == roomServer;
}

void CRoomLink::HandleIncoming(const NetAddress& from, const uint8_t* bytes, int length, uint32_t arrival) {
    if (length < 1) return;  // nothing to hand on, and 0 bytes would read as "nothing waits"
    const uint8_t type = RoomDatagramType(bytes, length);
    // Type 0 marks a datagram that is not the room protocol's own, so it is treated as game data
    // from a member.
    if (type == 0) {
        HandleGameDatagram(from, bytes, length, arrival);
        return;
    }
    if (IsServerAddress(from)) {
        HandleDatagram(from, type, bytes, length, arrival);
    } else if (state == kRoomLinkInRoom && (type == kRoomProbeType || type == kRoomProbeAnswer)) {
        // Members probe from addresses that may not be known yet, so a probe is let through from
        // anywhere while in a room; HandleProbe checks it. The -1 says that it came directly, not
        // through the relay.
        HandleProbe(from, -1, type, bytes, length, arrival);
    } else {
        ++strangersDropped;
    }
}

void CRoomLink::HandleDatagram(const NetAddress& from, uint8_t type, const uint8_t* bytes, int length,
                               uint32_t arrival) {
    switch (type) {
        case kRoomWelcomeType: HandleWelcome(from, bytes, length); break;
        case kRoomRefused: HandleRefused(bytes, length); break;
        case kRoomPong: HandlePong(bytes, length, arrival); break;
        case kRoomAddresses: HandleAddresses(bytes, length); break;
        case kRoomRelayed: HandleRelayed(bytes, length, arrival); break;
        case kRoomEchoAnswer: HandleEchoAnswer(from, bytes, length, arrival); break;
        case kRoomMembers: HandleMemberNames(bytes, length); break;
        default: break;
    }
}

void CRoomLink::HandleWelcome(const NetAddress& from, const uint8_t* bytes, int length) {
    RoomWelcome welcome;
    // The nonce ties the welcome to this request. The state check also drops duplicates, since the
    // first welcome has already moved the state on.
    if (state != kRoomLinkAsking || !ReadRoomWelcome(bytes, length, welcome) || welcome.nonce != request.nonce) return;
    // The code is shown to the player and told to friends: as a text from outside shows.
    roomCode = ShownText(Utf8ToWide(welcome.roomCode).View());
    ownMember = welcome.member;
    reflexiveAddress = welcome.reflexive;
    // The address that answered becomes the server for everything that follows.
    roomServer = from;
    state = kRoomLinkInRoom;
    // Pings, descriptions, relayed datagrams and the goodbye all carry this token.
    std::memcpy(token, welcome.token, sizeof token);
    roomId = welcome.roomId;
    // Dates the last ping back by a full interval so that the first one is due immediately.
    lastPing = now - kPingMs;
    Log("in the room as member %d of up to %d, %u ms after asking; the server is %s and sees us as %s", ownMember,
        welcome.capacity, now - timeAsked, Narrow(from).c_str(), Narrow(reflexiveAddress).c_str());
}

// One message type serves three situations, told apart by state and nonce: the answer to a room
// request, the closing of the current room (reason 6), and the answer to an echo. A refusal that
// fits none of them changes nothing.
void CRoomLink::HandleRefused(const uint8_t* bytes, int length) {
    RoomRefusal refusal;
    if (!ReadRoomRefused(bytes, length, refusal)) return;
    if (state == kRoomLinkAsking && refusal.nonce == request.nonce) {
        state = kRoomLinkRefused;
        refusalReason = refusal.reason;
        refusalBuild = VersionOfWireBuild(refusal.build);
        Log("refused by the server: reason %d, build %u.%u.%u.%u", refusalReason, refusalBuild.major,
            refusalBuild.minor, refusalBuild.build, refusalBuild.revision);
    } else if (state == kRoomLinkInRoom && refusal.reason == 6) {
        state = kRoomLinkClosed;
        refusalReason = 6;
        Log("the room closed");
    } else if (measuring && refusal.nonce == echo.nonce) {
        measuring = false;
        echoRefusalReason = refusal.reason;
        echoRefusalBuild = VersionOfWireBuild(refusal.build);
        Log("the server refused an echo: reason %d, version %u on the wire", echoRefusalReason,
            static_cast<unsigned>(bytes[4]));
    }
}

// Smooths the round trip by giving a new sample a quarter of the weight: 40 ms followed by a
// sample of 80 gives (80 + 3 * 40) / 4 = 50. The first sample is taken whole. Times of 0, in the
// future or 10 seconds old are ignored, and the result is kept at 1 or more because 0 means not
// measured yet.
void CRoomLink::TakeRoundTrip(uint32_t sentAt, uint32_t arrival) {
    if (sentAt == 0 || static_cast<int32_t>(arrival - sentAt) < 0 || arrival - sentAt >= 10000) return;
    const uint32_t sample = arrival - sentAt;
    if (serverRoundTrip == 0) serverRoundTrip = sample == 0 ? 1 : sample;
    else serverRoundTrip = (sample + 3 * serverRoundTrip) / 4;
    if (serverRoundTrip == 0) serverRoundTrip = 1;
}

void CRoomLink::HandlePong(const uint8_t* bytes, int length, uint32_t arrival) {
    RoomPongFields pong;
    if (state != kRoomLinkInRoom || !ReadRoomPong(bytes, length, pong)) return;
    TakeRoundTrip(pong.sendTime, arrival);
    if (pong.reflexive != reflexiveAddress) {
        Log("the server now sees us as %s, not %s", Narrow(pong.reflexive).c_str(),
            Narrow(reflexiveAddress).c_str());
        reflexiveAddress = pong.reflexive;
    }
}

void CRoomLink::HandleEchoAnswer(const NetAddress& from, const uint8_t* bytes, int length, uint32_t arrival) {
    RoomEchoReply reply;
    if (!measuring || !ReadRoomEchoAnswer(bytes, length, reply) || reply.nonce != echo.nonce) return;
    TakeRoundTrip(reply.sendTime, arrival);
    // The first answer decides which server is used; later ones only refine the round trip.
    if (!RoomServerKnown() && state != kRoomLinkInRoom) {
        roomServer = from;
        reflexiveAddress = reply.reflexive;
        Log("the server is %s, %u ms away, and sees us as %s", Narrow(from).c_str(), serverRoundTrip,
            Narrow(reflexiveAddress).c_str());
    }
}

void CRoomLink::HandleMemberNames(const uint8_t* bytes, int length) {
    uint32_t revision = 0;
    std::vector<MemberName> names;
    if (state != kRoomLinkInRoom || !ReadRoomMemberNames(bytes, length, revision, names)) return;
    // Done before the comparison below, because the stored names have been through ShownText too
    // and would otherwise seem to change with each list.
    for (MemberName& entry : names) entry.name = ShownText(entry.name.View());
    for (const MemberName& entry : names) {
        const MemberName* before = nullptr;
        for (const MemberName& old : memberNames)
            if (old.member == entry.member && old.vouched && !old.name.IsEmpty()) before = &old;
        if (entry.vouched && (before == nullptr || before->name != entry.name))
            Log("member %d is %s%s", entry.member, "", WideToUtf8(entry.name).c_str());
        else if (!entry.vouched && before != nullptr)
            Log("member %d is %s%s", entry.member, "anonymous", "");
    }
    // The new list replaces the old one whole, so a member missing from it loses the name. The
    // next ping reports the new revision.
    memberNames = names;
    membersRevision = revision;
}

// Can be called before there is a room: the description is kept, and Tick sends it once this side
// is in a room as host. An unchanged one is not sent again from here.
void CRoomLink::Describe(const RoomDescription& newDescription) {
    if (descriptionSet && description == newDescription) return;
    description = newDescription;
    descriptionSet = true;
    if (state == kRoomLinkInRoom && host) SendDescribe();
}

void CRoomLink::SendDescribe() {
    if (innerLink == nullptr || !RoomServerKnown()) return;
    uint8_t buffer[256];
    const int length = WriteRoomDescribe(token, description, buffer, sizeof buffer);
    innerLink->Send(roomServer, buffer, length);
}

void CRoomLink::Leave() {
    if (state == kRoomLinkInRoom) {
        uint8_t buffer[kRoomLeaveBytes];
        const int length = WriteRoomLeave(token, buffer, sizeof buffer);
        if (innerLink != nullptr && RoomServerKnown()) {
            // Sent twice because a datagram can get lost and nothing waits for a confirmation.
            innerLink->Send(roomServer, buffer, length);
            innerLink->Send(roomServer, buffer, length);
        }
        Log("left: %d packet(s) sent direct, %d relayed, %d from strangers dropped", static_cast<int>(sentDirect),
            static_cast<int>(sentRelayed), static_cast<int>(strangersDropped));
    }
    state = kRoomLinkIdle;
    members.clear();
    inboxes.clear();
    // Must be reset together with the inboxes, as Receive trusts it to say whether anything waits.
    queuedCount = 0;
    memberNames.clear();
    membersRevision = 0;
}

// Static so that it also works without a link. A vouched name wins; otherwise "Ann" is shown as
// "[Ann]", which marks it as unconfirmed. An empty given name stays empty and gets no brackets.
CTString CRoomLink::GetMemberName(const CRoomLink* link, int member, const CTString& given, bool* vouched) {
    if (vouched) *vouched = false;
    if (link == nullptr) return given;
    if (member >= 0) {
        for (const MemberName& entry : link->memberNames) {
            if (entry.member == member && entry.vouched && !entry.name.IsEmpty()) {
                if (vouched) *vouched = true;
                return entry.name;
            }
        }
    }
    if (given.IsEmpty()) return CTString();
    CTString bracketed;
    bracketed.Format(u"[%s]", given.c_str());
    return bracketed;
}
