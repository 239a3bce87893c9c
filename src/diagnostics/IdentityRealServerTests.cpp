/*
 * Registers two new names, each under its own key, at the server the environment names, and checks
 * that a look-alike of the first is refused. It then asks for a session ticket for each player and
 * expects none when a different key signs. Registration has to come first, because a session
 * request needs the player id it returns. Successful players are kept in the shared chain for
 * later tests, and the two tickets go on to the room names test.
 */
#include "diagnostics/IdentityRealServerTests.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "diagnostics/RealServerChain.h"
#include "diagnostics/RoomNamesTests.h"
#include "diagnostics/SelfTestReport.h"
#include "foundation/JsonLayer.h"
#include "platform/LogText.h"
#include "online/Identity.h"
#include "online/IdentityExchange.h"
#include "platform/Clock.h"
#include "platform/Process.h"

namespace {

bool Named(const char* value) { return value != nullptr && *value != 0; }

CTString Numbered(plat::WideFormat<uint32_t> format, uint32_t number) {
    CTString text;
    text.Format(format, number);
    return text;
}

// The players kept for 38b and 39b: only a registration that succeeded replaces one.
void KeepPlayer(RegisteredTestPlayer& player, const IdentityKey& key, const IdentityAnswer& answer) {
    if (!answer.ok) return;
    player.key = key;
    player.playerId = answer.player;
    player.name = answer.name;
}

}  // namespace

void TestIdentityAtRealServer() {
    const char* server = std::getenv("FYQ_TEST_SERVER");
    const char* rendezvous = std::getenv("FYQ_TEST_RENDEZVOUS");
    ReportPrintf("\n36b. names at the real server%s%s\n", Named(server) ? " at " : "", Named(server) ? server : "");
    // Without both variables the test prints how to set them and returns, counting no failure.
    if (!Named(server) || !Named(rendezvous)) {
        ReportPrintf("       (FYQ_TEST_SERVER and FYQ_TEST_RENDEZVOUS name no server - set them and run scripts/selftest)\n");
        return;
    }
    const CTString base = Utf8ToWide(server);
    // A number from 0 to 99999 mixed from the clock and the process id. Names stay registered at
    // the server, so fixed ones would be refused as taken on a second run.
    const uint32_t run = static_cast<uint32_t>(
        (static_cast<uint64_t>(plat::PerfCounter()) ^ (static_cast<uint64_t>(plat::ProcessId()) * 7919u)) % 100000u);
    const CTString firstName = Numbered(u"Kit %05u", run);
    const CTString secondName = Numbered(u"Sam %05u", run);
    // The digit 1 stands in for the letter i and the number is the same: run 42 pairs Kit 00042
    // with K1t 00042.
    const CTString lookAlike = Numbered(u"K1t %05u", run);
    IdentityKey k;
    IdentityKey s;
    IdentityKey l;
    CTString keyError;
    if (!GenerateIdentityKey(k, keyError) || !GenerateIdentityKey(s, keyError) || !GenerateIdentityKey(l, keyError)) {
        CheckPresent("three keys made", false, "the system could not make a key");
        return;
    }

    IdentityAnswer a1;
    IdentityAnswer a2;
    RunIdentityRequest(base, kIdentityRegister, k, "", firstName, a1);
    RunIdentityRequest(base, kIdentityRegister, s, "", secondName, a2);
    // Shows the first registration's error if that failed, and otherwise the second's.
    const CTString& why = !a1.ok ? a1.error : a2.error;
    ReportPrintf("       registered %S as %s and %S as %s%s%S\n", firstName.c_str(), plat::EscapeLogText(a1.player).c_str(),
                 secondName.c_str(), plat::EscapeLogText(a2.player).c_str(), a1.ok && a2.ok ? "" : " - ",
                 a1.ok && a2.ok ? u"" : why.c_str());
    CheckFlag("two names registered at the real server, each its own key's",
              a1.ok && a2.ok && a1.name == firstName && a2.name == secondName, 1);
    RealServerChain& chain = TheRealServerChain();
    KeepPlayer(chain.first, k, a1);
    KeepPlayer(chain.second, s, a2);

    IdentityAnswer a3;
    RunIdentityRequest(base, kIdentityRegister, l, "", lookAlike, a3);
    // The third key is new and has no name yet, so the refusal must be about the name, and the
    // code has to say so.
    CheckFlag("and a look-alike of one refused by it, saying so", !a3.ok && a3.code == "taken" && !a3.error.IsEmpty(),
              1);

    IdentityAnswer t1;
    IdentityAnswer t2;
    const bool firstSession = RunIdentityRequest(base, kIdentitySession, k, a1.player, CTString(), t1);
    // Asked only after the first succeeded; if that failed, t2 stays empty and the check below
    // fails once for both.
    const bool secondSession = firstSession && RunIdentityRequest(base, kIdentitySession, s, a2.player, CTString(), t2);
    CheckFlag("a ticket for each, for its own key's signature",
              firstSession && secondSession && !t1.ticket.empty() && !t2.ticket.empty(), 1);
    IdentityAnswer t3;
    // Names the first player but signs with the third key. The expected value is 0: a ticket
    // granted, or a refusal for some reason other than the signature, both fail.
    const bool forged = RunIdentityRequest(base, kIdentitySession, l, a1.player, CTString(), t3);
    CheckFlag("and none for a key that is not the player's", forged || t3.code != "signature", 0);

    // The room names test needs both tickets, so it is left out if either is missing.
    if (firstSession && secondSession)
        RunRealServerRoomNames(base, Utf8ToWide(rendezvous), firstName, secondName, t1, t2);
}
