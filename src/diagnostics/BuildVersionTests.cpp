/*
 * Checks that the running executable's version resource agrees with the version compiled into the
 * game, that version numbers compare and print properly, and that a lobby host turns away other
 * builds. RunBuildVersionTest runs the three groups in that order, and they share no state. The
 * lobby runs in memory over a LoopbackHub, with a clock the test advances by hand, so packets move
 * as the test calls Tick and no real time has to pass.
 */
#include "diagnostics/BuildVersionTests.h"

#include <cstring>
#include <memory>

#include "diagnostics/SelfTestReport.h"
#include "foundation/BuildVersion.h"
#include "foundation/FileNameString.h"
#include "foundation/VersionNumber.h"
#include "net/Lockstep.h"
#include "net/LoopbackHub.h"
#include "platform/VersionInfo.h"

namespace {

CTString Text(const VersionNumber& v) {
    BuildVersionInfo info;
    info.major = v.major;
    info.minor = v.minor;
    info.build = v.build;
    info.revision = v.revision;
    return FormatVersion(info);
}

void VersionRecord() {
    CTFileNameString path;
    path.SetToModulePath(nullptr);
    CFileVersion version(path.c_str());
    const CTString fileText = Text(version.fileVersion);
    ReportPrintf("       file version %S, product version \"%S\"\n", fileText.c_str(),
                 version.productVersionText.c_str());
    CheckFlag("the executable has a version resource", version.HasFixedInfo(), 1);
    CheckFlag("its file and product versions are one number", version.fileVersion == version.productVersion, 1);
    CheckFlag("newer than the first build's 1.0.0.2", version.fileVersion > VersionNumber(1, 0, 0, 2), 1);
    CTString prefix = fileText;
    // The space ends the number, so "1.1.11 " cannot match a product string that begins "1.1.112
    // ". It also means the product string must carry some text after the number.
    prefix.Append(u" ");
    const CTString& product = version.productVersionText;
    CheckFlag("the ProductVersion string starts with the same number",
              !product.IsEmpty() && product.Left(prefix.GetLength()) == prefix, 1);
    const BuildVersionInfo& game = BuildVersion();
    CheckFlag("GameVersion is that number",
              VersionNumber(static_cast<int>(game.major), static_cast<int>(game.minor), static_cast<int>(game.build),
                            static_cast<int>(game.revision)) == version.fileVersion,
              1);
    CheckFlag("and GameVersionText that string", BuildVersionText() == product, 1);
    // The ELF header's machine field stands where the PE header's would.
    CheckFlag("the executable is the 64-bit build", plat::ExecutableIs64BitBuild(path.View()), 1);
}

void VersionOrder() {
    // The names run the parts together: v1999 is 1.1.999 and v1123 is 1.1.112.3.
    const VersionNumber v112(1, 1, 112, 0), v113(1, 1, 113, 0), v120(1, 2, 0, 0), v200(2, 0, 0, 0),
        v1999(1, 1, 999, 0), v1123(1, 1, 112, 3);
    CheckFlag("1.1.112 is older than 1.1.113", v112 < v113 && v113 > v112, 1);
    // The third part is far larger on the older side, so this fails if a later part can outweigh
    // an earlier one.
    CheckFlag("1.1.999 is older than 1.2.0", v1999 < v120, 1);
    CheckFlag("1.2.0 is older than 2.0.0", v120 < v200, 1);
    CheckFlag("a version is neither older nor newer than itself",
              !(v112 < v112) && !(v112 > v112) && v112 == VersionNumber(1, 1, 112, 0), 1);
    CheckFlag("\"1.1.112.0\" reads as that number", VersionNumber(CTString(u"1.1.112.0")) == v112, 1);
    CheckFlag("and is written back without the nought", Text(v112) == u"1.1.112", 1);
    CheckFlag("but with a fourth part that is not nought", Text(v1123) == u"1.1.112.3", 1);
}

void RefusingLobby() {
    uint32_t clock = 1000;
    // The links refer to the hub and each CLockstep is given a raw pointer to its link, so the
    // declarations run hub, links, sessions and are destroyed in reverse.
    auto hub = std::make_unique<LoopbackHub>();
    auto hostLink = std::make_unique<CLoopbackLink>(*hub, 7777);
    auto sameLink = std::make_unique<CLoopbackLink>(*hub, 0);
    auto oldLink = std::make_unique<CLoopbackLink>(*hub, 0);
    auto rawLink = std::make_unique<CLoopbackLink>(*hub, 0);
    auto host = std::make_unique<CLockstep>(hostLink.get());
    auto same = std::make_unique<CLockstep>(sameLink.get());
    auto old = std::make_unique<CLockstep>(oldLink.get());
    host->SetBuildStamp(1, 1, 112, 0);
    same->SetBuildStamp(1, 1, 112, 0);
    // Differs from the host in the third part alone, by one.
    old->SetBuildStamp(1, 1, 111, 0);
    host->SetPlayerName(u"Host");
    same->SetPlayerName(u"Same");
    old->SetPlayerName(u"Old");
    host->Host(8, u"pack-id", u"level-id", 4242, false, clock);
    same->Join(hostLink->GetAddress(), clock);
    old->Join(hostLink->GetAddress(), clock);
    // The bytes not listed are zero. rawLink has no CLockstep on it, so whatever the host answers
    // stays there for the test to read.
    uint8_t hello[62] = {'F', 'Y', 'Q', '1', 8, 0, 0, 0, 1, 0xFF};
    rawLink->Send(hostLink->GetAddress(), hello, sizeof hello);
    // Takes the clock from 1000 to 2000. The host ticks first, so what a client sends in one step
    // is seen by the host in the next.
    for (int i = 0; i < 100; ++i) {
        clock += 10;
        host->Tick(clock);
        same->Tick(clock);
        old->Tick(clock);
    }
    int refusals = 0, others = 0, reason = 0;
    uint32_t build[3] = {};
    uint8_t buffer[1200];
    // Reads until nothing is left, so that others counts every packet that is not a refusal.
    for (int length; (length = rawLink->Receive(nullptr, buffer, sizeof buffer, nullptr)) > 0;) {
        if (length == 18 && std::memcmp(buffer, "FYQ1", 4) == 0 && buffer[8] == 7) {
            ++refusals;
            reason = buffer[9];
            // Each part is 16 bits, low byte first, starting at byte 10. The third part comes from
            // bytes 14 and 15: 112 and 0 give 112.
            for (int k = 0; k < 3; ++k) build[k] = static_cast<uint32_t>(buffer[10 + 2 * k] | (buffer[11 + 2 * k] << 8));
        } else {
            ++others;
        }
    }
    // This pointer comes from old, so it is read before old is reset below.
    const uint32_t* told = old->GetRefusalBuild();
    BuildVersionInfo toldInfo;
    toldInfo.major = told[0];
    toldInfo.minor = told[1];
    toldInfo.build = told[2];
    toldInfo.revision = told[3];
    ReportPrintf("       host seated %d; the build behind was refused for reason %d and told %S; the old protocol got "
                 "%d refusal(s), reason %d, and %d other packet(s)\n",
                 host->GetPeerCount(), old->GetRefusalReason(), FormatVersion(toldInfo).c_str(), refusals, reason,
                 others);
    // State 1 alone does not prove a join, because a client still waiting is also expected to be
    // in state 1 further down. The two seats do: the host's and its own.
    CheckFlag("the same build joins",
              same->GetState() == 1 && same->GetRefusalReason() == 0 && same->GetSeatCount() == 2, 1);
    // The host's peer count leaves out the host itself, hence 1 here against 2 seats above.
    CheckFlag("and is the only one seated", host->GetPeerCount() == 1, 1);
    CheckFlag("a build behind is refused", old->GetState() == 4 && old->GetRefusalReason() == 1, 1);
    CheckFlag("and told which build the host is", told[0] == 1 && told[1] == 1 && told[2] == 112 && told[3] == 0, 1);
    CheckFlag("the old protocol's hello is refused, and sent nothing else", refusals == 1 && others == 0, 1);
    CheckFlag("as a protocol refusal carrying the host's build",
              reason == 2 && build[0] == 1 && build[1] == 1 && build[2] == 112, 1);

    // Nothing ticks on this link, so third's request goes unanswered and it is still waiting when
    // the refusals arrive.
    auto silentLink = std::make_unique<CLoopbackLink>(*hub, 9999);
    auto thirdLink = std::make_unique<CLoopbackLink>(*hub, 0);
    auto third = std::make_unique<CLockstep>(thirdLink.get());
    third->SetBuildStamp(1, 1, 112, 0);
    third->Join(silentLink->GetAddress(), clock);
    // Laid out as the loop above reads a refusal: reason 1 in byte 9, then a build whose first
    // part is 9. That 9 matches no build stamped here, so finding it later shows that this packet
    // was the one taken.
    const uint8_t strangerRefusal[18] = {'F', 'Y', 'Q', '1', 9, 0, 0, 0, 7, 1, 9, 0};
    rawLink->Send(thirdLink->GetAddress(), strangerRefusal, sizeof strangerRefusal);
    // This one does come from the host that same joined, so it must be ignored because same is
    // already seated, not because of its sender.
    hostLink->Send(sameLink->GetAddress(), strangerRefusal, sizeof strangerRefusal);
    for (int i = 0; i < 10; ++i) {
        clock += 10;
        host->Tick(clock);
        same->Tick(clock);
        third->Tick(clock);
    }
    CheckFlag("a refusal from a stranger is nothing", third->GetState() == 1 && third->GetRefusalReason() == 0, 1);
    CheckFlag("nor is one to a client already let in", same->GetState() == 1 && same->GetRefusalReason() == 0, 1);
    // The same bytes as before, now from the address third asked to join. Only the sender has
    // changed, so the sender decides the result.
    silentLink->Send(thirdLink->GetAddress(), strangerRefusal, sizeof strangerRefusal);
    third->Tick(clock + 10);
    CheckFlag("but one from the host it asked ends the session",
              third->GetState() == 4 && third->GetRefusalReason() == 1 && third->GetRefusalBuild()[0] == 9, 1);
    // Sessions go before their links and the hub, clients ahead of the host.
    third.reset();
    old.reset();
    same.reset();
    host.reset();
}

}  // namespace

void RunBuildVersionTest() {
    ReportPrintf("\n33. the build's version, and a lobby that refuses another build\n");
    VersionRecord();
    VersionOrder();
    RefusingLobby();
}
