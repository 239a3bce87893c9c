#include "diagnostics/IdentityTests.h"

#include <cstring>
#include <string>

#include "content/DataFolders.h"
#include "diagnostics/IdentityRealServerTests.h"
#include "diagnostics/OutsideSignature.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/RoomNamesTests.h"
#include "diagnostics/SelfTestTemp.h"
#include "diagnostics/TestHttpServer.h"
#include "net/RoomWire.h"
#include "foundation/JsonLayer.h"
#include "online/Hashing.h"
#include "online/Identity.h"
#include "online/IdentityExchange.h"
#include "online/PlayerName.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

const WCHAR* const kTestServer = u"https://names.fyq.test";
const char* const kSampleTicket = "8642097531864209753186420975X";

ByteVector FromHex(const char* hex) {
    ByteVector bytes;
    auto digit = [](char ch) { return ch <= '9' ? ch - '0' : ch - 'a' + 10; };
    for (std::size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
        bytes.push_back(static_cast<uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
    }
    return bytes;
}

std::string Hex(const ByteVector& bytes) {
    std::string text;
    for (uint8_t b : bytes) text += plat::FormatA("%02x", b);
    return text;
}

void CheckNamesTable() {
    CTString path = FindDataFolder(nullptr);
    path.Append(u"/Server/testdata/names.txt");
    std::string text;
    std::string message;
    const bool read = ReadWholeFile(path.c_str(), text, message);
    CheckFlag("the server's table of names is here to read", read, 1);
    int judged = 0;
    int mismatches = 0;
    std::size_t start = 0;
    while (read && start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        const std::string verdict = line.substr(0, tab);
        if (verdict != "valid" && verdict != "invalid") continue;
        const std::string name = line.substr(tab + 1);
        const bool passes = CheckPlayerName(Utf8ToWide(name)).IsEmpty();
        ++judged;
        if (passes != (verdict == "valid")) {
            ++mismatches;
            ReportPrintf("       %s here, %s at the server: \"%s\"\n", passes ? "valid" : "invalid", verdict.c_str(),
                         name.c_str());
        }
    }
    ReportPrintf("       %d names from %S\n", judged, path.c_str());
    CheckNear("names judged here as the server judges them", mismatches, 0, 0);
    CheckFlag("and enough of them to mean something", judged >= 25, 1);
}

void CheckTidyingAndTyping() {
    CheckFlag("a name suggested from the account name, kept whole where it passes",
              TidyPlayerName(CTString(u"idrel.quarnleigh")) == u"idrel.quarnleigh", 1);
    const bool second = TidyPlayerName(CTString(u"  Nol\u00e9 Dupont!! ")) == u"Nol Dupont" &&
                        TidyPlayerName(CTString(u"Anne-Marie O'Brien-Smith")) == u"Anne-Marie O'Bri";
    CheckFlag("from one that does not, what passes of it", second, 1);
    CheckFlag("and nothing where nothing passes",
              TidyPlayerName(CTString(u"Zo\u00eb")).IsEmpty() && TidyPlayerName(CTString(u"")).IsEmpty(), 1);
    CheckFlag("only what a name may hold may be typed into one",
              IsPlayerNameCharacter(u'K') && IsPlayerNameCharacter(u'\'') && !IsPlayerNameCharacter(u'@') &&
                  !IsPlayerNameCharacter(static_cast<WCHAR>(233)),
              1);
}

void CheckEncodings() {
    const uint8_t fb[2] = {0xFB, 0xFF};
    const bool written = EncodeBase64Url("f", 1) == "Zg" && EncodeBase64Url("fo", 2) == "Zm8" &&
                         EncodeBase64Url("foo", 3) == "Zm9v" && EncodeBase64Url(fb, 2) == "-_8";
    CheckFlag("base64url as Go's RawURLEncoding writes it", written, 1);
    ByteVector first;
    ByteVector second;
    const bool read = DecodeBase64Url("Zm9v-_8", first) && first.size() == 5 && first[4] == 0xFF &&
                      DecodeBase64Url("+/8=", second) && second.size() == 2 && second[0] == 0xFB;
    CheckFlag("and read back, padded or not, either alphabet", read, 1);
    ByteVector ignored;
    CheckFlag("and nothing else", DecodeBase64Url("Zm9v!", ignored), 0);
    const ByteVector message = BuildSignedMessage("session", {ByteVector{1, 2}, BytesOf("ab")});
    const uint8_t expected[25] = {'F', 'Y', 'Q', '-', 'I', 'D', '-', '1', 0, 's', 'e', 's', 's',
                                  'i', 'o', 'n', 0, 2, 0, 1, 2, 2, 0, 'a', 'b'};
    CheckFlag("a signature is over what players signs, byte for byte",
              message.size() == 25 && std::memcmp(message.data(), expected, 25) == 0, 1);
}

// Keys 1 and 2 stay for the rest of the test.
void CheckKeys(IdentityKey& key1, IdentityKey& key2) {
    CTString error;
    CheckFlag("a key is made", GenerateIdentityKey(key1, error) && key1.present, 1);
    const ByteVector m = BuildSignedMessage("register", {BytesOf("a challenge")});
    uint8_t s1[kSignatureBytes] = {};
    uint8_t s2[kSignatureBytes] = {};
    const bool signed1 = SignMessage(key1, m, s1) && key1.VerifySignature(m, s1);
    CheckFlag("it signs, and its signature verifies", signed1, 1);
    const bool signed2 = SignMessage(key1, m, s2) && std::memcmp(s1, s2, kSignatureBytes) != 0 &&
                         key1.VerifySignature(m, s2);
    CheckFlag("a second signature differs, as ECDSA's must", signed2, 1);
    ByteVector changed = m;
    changed.back() ^= 1;
    s2[10] ^= 1;
    GenerateIdentityKey(key2, error);
    const bool any = key1.VerifySignature(changed, s1) || key1.VerifySignature(m, s2) || key2.VerifySignature(m, s1);
    CheckFlag("not for another message, a changed signature or another key", any, 0);
    const ByteVector point1 = key1.PublicPoint();
    IdentityKey halves;
    CheckFlag("a key set from its two halves signs as it did",
              CheckIdentityKey(halves, point1.data(), key1.privateScalar), 1);
    IdentityKey mixed;
    CheckFlag("and two halves of different keys are no key", CheckIdentityKey(mixed, point1.data(), key2.privateScalar),
              0);

    IdentityKey outside;
    const ByteVector goKey = FromHex(kOutsidePublicPointHex);
    const ByteVector goSignature = FromHex(kOutsideSignatureHex);
    outside.SetPublicPoint(goKey.data());
    const ByteVector goMessage =
        BuildSignedMessage("session", {BytesOf(kOutsideChallenge), BytesOf(kOutsidePlayer)});
    CheckFlag("a signature Go made verifies here", outside.VerifySignature(goMessage, goSignature.data()), 1);

    const ByteVector own =
        BuildSignedMessage("session", {BytesOf("a challenge from CNG, 32 bytes!!"), BytesOf("fedcba9876543210")});
    uint8_t ownSignature[kSignatureBytes] = {};
    SignMessage(key1, own, ownSignature);
    ReportPrintf("       a CNG vector: key %s sig %s\n", Hex(point1).c_str(),
                 Hex(ByteVector(ownSignature, ownSignature + kSignatureBytes)).c_str());
}

void CheckIdentityFile() {
    CTString path;
    path.Format(u"%Sfyq-selftest-identity.json", plat::Utf16ToUtf8(SelfTestTempPath()).c_str());
    plat::fs::Delete(path.View());
    CTString error;
    Identity a;
    CheckFlag("no identity file is no identity yet, and no fault", ReadIdentityFile(a, path, error) && !a.key.present, 1);
    CheckFlag("a key is made and kept the first time one is wanted",
              MakeAndSaveIdentity(a, error) && plat::fs::Exists(path.View()), 1);
    a.SetServer(CTString(kTestServer), "0123456789abcdef", CTString(u"Kit"));
    a.SetServer(CTString(u"http://127.0.0.1:18081/"), "fedcba9876543210", CTString(u"Kit Test"));
    SaveIdentityFile(a, error);

    Identity b;
    const bool read = ReadIdentityFile(b, path, error);
    CTString shouted(u"HTTPS://");
    shouted.Append(CTString(kTestServer).Mid(8, 0xFFFF));
    shouted.Append(u"/");
    const IdentityServer* first = b.FindServer(shouted);
    const IdentityServer* second = b.FindServer(CTString(u"http://127.0.0.1:18081"));
    CheckFlag("read back, the same key",
              read && b.key.present && std::memcmp(b.key.publicX, a.key.publicX, 32) == 0 &&
                  std::memcmp(b.key.publicY, a.key.publicY, 32) == 0 &&
                  std::memcmp(b.key.privateScalar, a.key.privateScalar, 32) == 0,
              1);
    CheckFlag("and a name for each server, whatever its case or slash",
              first != nullptr && first->name == u"Kit" && first->player == "0123456789abcdef" && second != nullptr &&
                  second->name == u"Kit Test",
              1);
    b.ForgetServer(CTString(kTestServer));
    CheckFlag("a name forgotten is forgotten on that server alone",
              b.FindServer(CTString(kTestServer)) == nullptr &&
                  b.FindServer(CTString(u"http://127.0.0.1:18081")) != nullptr,
              1);
    std::string message;
    WriteFileReplacing(path.c_str(), "{\"public\":\"AAAA\",\"private\":\"BBBB\"}", message);
    CheckFlag("a file with no key that signs is refused, not taken", ReadIdentityFile(b, path, error), 0);
    Identity d;
    CheckFlag("with no file to keep it in, a key lasts the run", MakeAndSaveIdentity(d, error) && d.key.present, 1);
    plat::fs::Delete(path.View());
}

std::string SessionAnswerBody() {
    return "{\"player\":\"0123456789abcdef\",\"name\":\"Kit\",\"ticket\":\"" +
           EncodeBase64Url(kSampleTicket, std::strlen(kSampleTicket)) + "\"}";
}

void CheckAnswers() {
    IdentityAnswer one;
    ParseIdentityAnswer(1, 200, SessionAnswerBody(), one);
    CheckFlag("a session's answer: the player, its name and a ticket",
              one.ok && one.player == "0123456789abcdef" && one.name == u"Kit" && one.ticket.size() == 29 &&
                  one.ticket[28] == 'X',
              1);
    IdentityAnswer two;
    ParseIdentityAnswer(1, 200, "{\"player\":\"0123456789abcdef\",\"name\":\"Kit\"}", two);
    CheckFlag("a session with no ticket is no session", two.ok, 0);
    IdentityAnswer three;
    ParseIdentityAnswer(0, 409, "{\"error\":\"Too like Kit, which is taken\",\"code\":\"taken\"}", three);
    CheckFlag("a refusal, with the server's reason and its code",
              !three.ok && three.code == "taken" && three.error == u"Too like Kit, which is taken" &&
                  three.status == 409,
              1);
    IdentityAnswer four;
    ParseIdentityAnswer(0, 429, "too many requests", four);
    CheckFlag("and the rate limit's plain text read as busy",
              !four.ok && four.error == u"The server is busy - try again in a moment", 1);
}

// The members of a recorded body, decoded; false when one is missing or does not decode.
bool DecodeMember(const JsonDocument& body, const char* name, ByteVector& out) {
    return DecodeBase64Url(GetUtf8StringOr(body, name, "!"), out);
}

void CheckAtLoopbackServers(const IdentityKey& key1) {
    ByteVector challenge(32);
    for (int i = 0; i < 32; ++i) challenge[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i * 7 + 1);
    TestHttpServer first;
    TestHttpServer second;
    first.SetRoute("/api/v1/players/challenge", 200,
                   "{\"challenge\":\"" + EncodeBase64Url(challenge.data(), challenge.size()) + "\",\"expires_s\":120}");
    first.SetRoute("/api/v1/players", 201,
                   "{\"player\":\"0123456789abcdef\",\"name\":\"Kit\",\"registered\":\"2026-09-23T12:00:00Z\"}");
    first.SetRoute("/api/v1/players/session", 200, SessionAnswerBody());
    if (!first.Start() || !second.Start()) {
        CheckFlag("two servers on 127.0.0.1", 0, 1);
        return;
    }
    CTString firstBase;
    firstBase.Format(u"http://127.0.0.1:%u", static_cast<unsigned>(first.Port()));
    CTString secondBase;
    secondBase.Format(u"http://127.0.0.1:%u", static_cast<unsigned>(second.Port()));

    IdentityAnswer r;
    const bool registered = RunIdentityRequest(firstBase, kIdentityRegister, key1, "", CTString(u"Kit"), r);
    CheckFlag("a registration asks, and is answered", registered && r.player == "0123456789abcdef" && r.name == u"Kit",
              1);
    std::string method;
    std::string bodyText;
    first.LastRequest("/api/v1/players", &method, &bodyText);
    JsonDocument body;
    std::string message;
    ParseJsonText(bodyText, body, message);
    ByteVector key;
    ByteVector sentChallenge;
    ByteVector signature;
    const bool decoded = DecodeMember(body, "key", key) && DecodeMember(body, "challenge", sentChallenge) &&
                         DecodeMember(body, "signature", signature);
    CheckFlag("a POST of the key, the name and the challenge it was given",
              method == "POST" && decoded && key == key1.PublicPoint() && GetUtf8StringOr(body, "name", "") == "Kit" &&
                  sentChallenge == challenge && signature.size() == 64,
              1);
    CheckFlag("signed over the challenge, the key and the name",
              decoded && signature.size() == 64 &&
                  key1.VerifySignature(BuildSignedMessage("register", {sentChallenge, key, BytesOf("Kit")}),
                                       signature.data()),
              1);

    IdentityAnswer s;
    const bool session = RunIdentityRequest(firstBase, kIdentitySession, key1, "0123456789abcdef", CTString(), s);
    first.LastRequest("/api/v1/players/session", &method, &bodyText);
    JsonDocument sessionBody;
    ParseJsonText(bodyText, sessionBody, message);
    ByteVector sessionSignature;
    const bool signedRight =
        DecodeMember(sessionBody, "signature", sessionSignature) && sessionSignature.size() == 64 &&
        key1.VerifySignature(BuildSignedMessage("session", {challenge, BytesOf("0123456789abcdef")}),
                             sessionSignature.data()) &&
        GetUtf8StringOr(sessionBody, "player", "") == "0123456789abcdef";
    CheckFlag("a session asks for a ticket, signed over the challenge and the player",
              session && s.ticket.size() == 29 && signedRight, 1);

    IdentityAnswer o;
    const bool old = RunIdentityRequest(secondBase, kIdentitySession, key1, "0123456789abcdef", CTString(), o);
    CheckFlag("a server from before names says so, and the game plays without one", !old && o.noNames, 1);
    first.Stop();
    second.Stop();
}

// The room datagrams that carry a ticket or the names the server vouches for, byte by byte.
void CheckTicketsOnTheRoomWire() {
    static const char kRoomTicket[] = "NZWQBL-0729807805308385374207";
    RoomRequest open;
    open.nonce = 0x0102030405060708ull;
    for (uint32_t i = 0; i < 6; ++i) open.candidates.push_back({kCandidateLan, 0x0A000001 + i, 50000, true});
    std::memcpy(open.ticket, kRoomTicket, 29);
    open.ticketLength = 29;
    uint8_t b[1400] = {};
    const int length = WriteRoomOpen(kRoomOpen, open, b, sizeof b);
    auto zeros = [&b](int from, int to) {
        for (int i = from; i <= to; ++i)
            if (b[i] != 0) return false;
        return true;
    };
    CheckFlag("an OPEN with a ticket is still 256 bytes, the ticket at 160 where rooms reads it",
              length == 256 && std::memcmp(b + 160, kRoomTicket, 7) == 0 && zeros(146, 159) && zeros(189, 255), 1);
    RoomRequest back;
    const bool read = ReadRoomOpen(b, length, back);
    CheckFlag("and read back",
              read && back.ticketLength == 32 && std::memcmp(back.ticket, kRoomTicket, 29) == 0 &&
                  back.candidates.size() == 6,
              1);
    std::memset(b, 0xEE, sizeof b);
    WriteRoomOpen(kRoomOpen, RoomRequest(), b, sizeof b);
    const bool anonymous = b[160] == 0 && ReadRoomOpen(b, 256, back) && back.ticketLength == 0;
    CheckFlag("one without is nought there: anonymous", anonymous, 1);

    uint8_t token[kRoomTokenBytes];
    std::memset(token, 'Z', sizeof token);
    const int pingLength = WriteRoomPing(token, 7, 8, 0x0C0B0A09, b, sizeof b);
    RoomPingFields ping;
    const bool pingRead = ReadRoomPing(b, 34, ping);
    CheckFlag("a PING that asks for MEMBERS is 34, what it holds at 30",
              pingLength == 34 && b[30] == 0x09 && b[33] == 0x0C && pingRead && ping.asksMembers &&
                  ping.membersRevision == 0x0C0B0A09,
              1);
    RoomReader old(b, 30, 22);
    const uint32_t first = old.ReadU32();
    const uint32_t second = old.ReadU32();
    RoomPingFields oldPing;
    const bool oldRead = ReadRoomPing(b, 30, oldPing);
    CheckFlag("and the old one of 30 does not ask",
              old.Ok() && first == 7 && second == 8 && oldRead && !oldPing.asksMembers && oldPing.membersRevision == 0,
              1);

    std::vector<MemberName> names(2);
    names[0].member = 0;
    names[0].vouched = true;
    names[0].name = CTString(u"Idrel");
    names[1].member = 3;
    names[1].name = CTString(u"Claimed");
    const int namesLength = WriteRoomMemberNames(0x04030201, names, b, sizeof b);
    CheckFlag("MEMBERS: the revision at 6, the count at 10, then 34 bytes a member",
              namesLength == 79 && b[5] == 16 && b[6] == 0x01 && b[9] == 0x04 && b[10] == 2 && b[11] == 0 &&
                  b[12] == 1 && b[13] == 'I' && b[45] == 3 && b[46] == 0 && b[47] == 0,
              1);
    uint32_t revision = 0;
    std::vector<MemberName> heard;
    const bool namesRead = ReadRoomMemberNames(b, 79, revision, heard);
    CheckFlag("and a name only where it is vouched for",
              namesRead && heard.size() == 2 && heard[0].name == CTString(u"Idrel") && heard[1].member == 3 &&
                  !heard[1].vouched && heard[1].name.IsEmpty(),
              1);
    CheckFlag("a MEMBERS of the wrong length is none", ReadRoomMemberNames(b, 78, revision, heard), 0);
}

}  // namespace

void TestPlayerIdentity() {
    ReportPrintf("\n36. who a player is online: a key, a name the server vouches for, a ticket in every room\n");
    CheckNamesTable();
    CheckTidyingAndTyping();
    CheckEncodings();
    IdentityKey key1;
    IdentityKey key2;
    CheckKeys(key1, key2);
    CheckIdentityFile();
    CheckAnswers();
    CheckAtLoopbackServers(key1);
    CheckTicketsOnTheRoomWire();
    CheckNamesVouchedForInARoom();
    TestIdentityAtRealServer();
}
