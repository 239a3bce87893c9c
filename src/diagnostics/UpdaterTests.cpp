/*
 * Tests the updater from the server's reply to the swapped program. The reply parser and the
 * version decision are tested on fixed data; hashing, signatures and the program swap work on
 * files in a temporary folder; HTTP runs against a server on this machine. RunUpdaterTest makes
 * the folder and one 100000-byte blob that the file and download checks share, and removes the
 * folder last, after the checks have deleted the files they made.
 */
#include "diagnostics/UpdaterTests.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestTemp.h"
#include "diagnostics/SelfTestWait.h"
#include "diagnostics/TestHttpServer.h"
#include "foundation/JsonLayer.h"
#include "online/Hashing.h"
#include "online/HttpRequest.h"
#include "online/ReleaseInfo.h"
#include "online/UpdateSigner.h"
#include "online/Updater.h"
#include "platform/CodeSignature.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

const WCHAR* const kTestBase = u"https://updates.fyq.test";
// The hash is in capitals and the download address is relative, so the parser has to lower the one
// and join the other to the server's base address.
const char* const kA1 =
    "{\"latest\":{\"version\":\"1.1.113.0\",\"product\":\"1.1.113 db9a6f7957\",\"size\":4976832,\"sha256\":"
    "\"E2B60C084E09CA55E772600F6DE54195A53169685A98320B271F4B3637A98877\",\"notes\":\"first\",\"url\":"
    "\"/download/FYQ-1.1.113.0.exe\"},\"minimum\":\"1.1.100.0\",\"advice\":\"update\"}";
const char* const kA1Hash = "E2B60C084E09CA55E772600F6DE54195A53169685A98320B271F4B3637A98877";

CTString InFolder(const CTString& folder, const WCHAR* name) {
    CTString path;
    path.Format(u"%s/%s", folder.c_str(), name);
    return path;
}

// A file that cannot be read counts as not holding the text.
bool FileHolds(const CTString& path, const std::string& text) {
    std::string bytes;
    std::string message;
    return ReadWholeFile(path.c_str(), bytes, message) && bytes == text;
}

bool Runnable(const CTString& path) {
    std::error_code error;
    const auto status = std::filesystem::status(plat::Utf16ToUtf8(path.View()), error);
    return !error && (status.permissions() & std::filesystem::perms::owner_exec) != std::filesystem::perms::none;
}

void CheckReleaseAnswers() {
    ReleaseInfo release;
    CTString error;
    const CTString base(kTestBase);
    const bool read = ParseVersionAnswer(kA1, base, release, error);
    CheckFlag("a server's reply is read", read && release.hasLatest, 1);
    CheckFlag("its version, size and notes",
              release.latest == VersionNumber(1, 1, 113, 0) && release.size == 4976832 && release.notes == u"first" &&
                  release.product == u"1.1.113 db9a6f7957",
              1);
    CheckFlag("its hash, in lower case",
              release.sha256 == "e2b60c084e09ca55e772600f6de54195a53169685a98320b271f4b3637a98877", 1);
    CTString address(base);
    address.Append(u"/download/FYQ-1.1.113.0.exe");
    CheckFlag("its address, against the server", release.address == address, 1);
    CheckFlag("and the minimum", release.minimum == VersionNumber(1, 1, 100, 0), 1);
    ReleaseInfo empty;
    CheckFlag("nothing published is an answer too",
              ParseVersionAnswer("{\"latest\":null}", base, empty, error) && !empty.hasLatest, 1);

    // Each reply is spoiled in one field, so an accepted one points to a single rule that was not
    // applied: broken JSON, a letter in the version, size 0, a short hash, a download on another
    // host, and a minimum that is not a version.
    const std::string bad[] = {
        "not json",
        plat::FormatA("{\"latest\":{\"version\":\"1.x\",\"size\":1,\"sha256\":\"%s\",\"url\":\"/d\"}}", kA1Hash),
        plat::FormatA("{\"latest\":{\"version\":\"1.1.113\",\"size\":0,\"sha256\":\"%s\",\"url\":\"/d\"}}", kA1Hash),
        "{\"latest\":{\"version\":\"1.1.113\",\"size\":1,\"sha256\":\"abc\",\"url\":\"/d\"}}",
        plat::FormatA("{\"latest\":{\"version\":\"1.1.113\",\"size\":1,\"sha256\":\"%s\",\"url\":"
                      "\"http://elsewhere.fyq.test/FYQ.exe\"}}",
                      kA1Hash),
        "{\"latest\":null,\"minimum\":\"one\"}",
    };
    int accepted = 0;
    for (const std::string& answer : bad) {
        ReleaseInfo ignored;
        if (ParseVersionAnswer(answer, base, ignored, error)) ++accepted;
    }
    CheckNear("replies with a bad version, size, hash, address or minimum taken", accepted, 0, 0);
}

void CheckDecisions() {
    ReleaseInfo r;
    r.hasLatest = true;
    r.latest = VersionNumber(1, 1, 113, 0);
    // CompareWithRelease gives 0 for no update, 1 for one that is offered and 2 for one that is
    // needed; the first three cases run before a minimum is set.
    CheckFlag("an older build is offered the update", VersionNumber(1, 1, 112, 0).CompareWithRelease(r) == 1, 1);
    CheckFlag("the same build is not", VersionNumber(1, 1, 113, 0).CompareWithRelease(r) == 0, 1);
    CheckFlag("nor a newer one - a development build", VersionNumber(1, 1, 120, 0).CompareWithRelease(r) == 0, 1);
    r.minimum = VersionNumber(1, 1, 100, 0);
    // 99 is below 100 as a number but above it as text, so this also catches versions compared as
    // strings.
    CheckFlag("below the minimum it is needed", VersionNumber(1, 1, 99, 0).CompareWithRelease(r) == 2, 1);
    CheckFlag("with nothing published nobody is", VersionNumber(1, 0, 0, 0).CompareWithRelease(ReleaseInfo()) == 0, 1);
}

// A file signed by a maker the test makes up, under a root the test trusts for the moment.
void CheckSomebodyElsesSignature(const CTString& folder) {
    const CTString path = InFolder(folder, u"other.bin");
    std::string error;
    plat::trust::CertificateAndKey root;
    plat::trust::CertificateAndKey signer;
    plat::trust::CertificateRequest rootRequest;
    rootRequest.commonName = "Self-test Root";
    rootRequest.authority = true;
    plat::trust::CertificateRequest signerRequest;
    signerRequest.commonName = "Somebody Else Limited";
    signerRequest.serialNumber = "00000001";
    signerRequest.codeSigning = true;
    std::string message;
    // The steps run in this order and stop at the first failure: the root must exist to sign the
    // signer, and the file must exist before a signature is appended. The literal is split because
    // E is a hex digit and would otherwise be read as part of the \x7F escape.
    const bool made = plat::trust::MakeCertificate(rootRequest, nullptr, root, error) &&
                      plat::trust::MakeCertificate(signerRequest, &root, signer, error) &&
                      plat::fs::WriteFileReplacing(path.View(), std::string("\x7F" "ELF", 4) + std::string(60, '\0'),
                                                   message) &&
                      plat::trust::AppendSignature(path.View(), signer, error);
    SetUpdateTrustRoot(root.certificatePem);
    CTString name;
    CTString reason;
    // A failed preparation gives -1, which cannot pass for the verdict 3 expected below. The
    // test's root is taken away right after the call, so that later checks do not run under it.
    const int32_t verdict = made ? CheckUpdateSigner(path, false, name, reason) : -1;
    SetUpdateTrustRoot(std::string());
    ReportPrintf("       another maker's file: verdict %d, signer \"%S\"\n", verdict, name.c_str());
    CheckFlag("somebody else's genuine signature is the wrong publisher", verdict == 3, 1);
    plat::fs::Delete(path.View());
}

void CheckSignaturesAndSwap(const CTString& folder, const std::string& blob) {
    const CTString blobPath = InFolder(folder, u"blob.bin");
    std::string message;
    WriteFileReplacing(blobPath.c_str(), blob, message);
    CheckFlag("SHA-256 of \"abc\"",
              Sha256Hex("abc", 3) == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", 1);
    CheckFlag("and of nothing",
              Sha256Hex("", 0) == "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 1);
    std::string fileHex;
    CTString error;
    CheckFlag("a file hashes as its bytes do",
              Sha256FileHex(blobPath, fileHex, error) && fileHex == Sha256Hex(blob.data(), blob.size()), 1);

    CTString signer;
    CheckFlag("a file with no signature is unsigned", CheckUpdateSigner(blobPath, false, signer, error) == 1, 1);
    CheckSomebodyElsesSignature(folder);
    // Verdict 0 means signed by the expected publisher and 1 means unsigned; both pass here, while
    // higher verdicts, such as 3 for another publisher, do not.
    const int32_t own = CheckUpdateSigner(RunningProgramPath(), false, signer, error);
    ReportPrintf("       this executable: %s\n", own == 0 ? "signed by Tarvo Interactive Limited" : "not signed");
    CheckFlag("this build is signed by Tarvo or not at all", own < 2, 1);
    {
        Updater updater;
        CTString reason;
        const bool allowed = CanReplaceSelf(reason);
        // The rule is tested only where it applies: an unsigned program with no test version set.
        if (own == 1 && UpdateTestVersion().IsZero()) {
            CheckFlag("and an unsigned build does not replace itself", !allowed && !reason.IsEmpty(), 1);
        }
    }

    const CTString game = InFolder(folder, u"game.exe");
    const CTString download = InFolder(folder, u"game.exe.download");
    const CTString old = InFolder(folder, u"game.exe.old");
    WriteFileReplacing(game.c_str(), "the old one", message);
    // Cleared first, so a file left by an earlier run cannot stand in for the one the swap sets
    // aside.
    plat::fs::Delete(old.View());
    // The download as the updater leaves it: made beside the game, not runnable, and still open.
    CTString why;
    bool inTheWay = false;
    plat::fs::File file = MakeUpdateFile(download, 0644, why, inTheWay);
    const bool written = file.IsOpen() && file.Write("the new one", 11);
    const bool swapped = written && SwapInNewProgram(game, download, file, error);
    // The download was made with mode 0644, so Runnable shows that the swap itself set the execute
    // bit.
    CheckFlag("the new one takes the game's name", swapped && FileHolds(game, "the new one") && Runnable(game), 1);
    CheckFlag("and the old one is set aside", FileHolds(old, "the old one") && !plat::fs::Exists(download.View()), 1);
    // Nothing stands at the download's name any more: the program is moved aside, the second move
    // fails, and the program must be put back.
    const bool again = SwapInNewProgram(game, download, file, error);
    // The old name must be free as well: the program moved aside under it has been moved back.
    CheckFlag("a swap that fails halfway puts the game back",
              !again && FileHolds(game, "the new one") && Runnable(game) && !plat::fs::Exists(old.View()), 1);
    file.Close();
    plat::fs::Delete(game.View());
    plat::fs::Delete(old.View());
    plat::fs::Delete(blobPath.View());
}

// Plain HTTP goes to this machine alone, named as the rule names it; to any other host no request
// is made at all. A host no name lookup finds fails too, so the other host asked of is an address
// the rule does not take that still reaches the loopback server (127.0.0.1 as an IPv6 address): it
// hears any request that is made. Either way the failure must be the refusal's own.
void CheckPlainHttpRefused() {
    TestHttpServer server;
    server.SetRoute("/api/v1/version", 200, "{\"latest\":null}");
    const bool listening = server.Start();
    CTString elsewhere;
    elsewhere.Format(u"http://[::ffff:127.0.0.1]:%u/api/v1/version", static_cast<unsigned>(server.Port()));
    // Without a listening server a request count of 0 would prove nothing, so the check then fails
    // from the start.
    bool refused = listening;
    for (const CTString& url : {CTString(u"http://updates.fyq.test/api/v1/version"), elsewhere}) {
        std::string buffer;
        // Starts at a number other than 0, so the 0 tested below must have been written by
        // HttpGet.
        uint32_t status = 7;
        CTString error;
        const bool asked = HttpGet(url, &buffer, nullptr, 1024, 2000, nullptr, nullptr, &status, error);
        const bool byTheRule = !asked && status == 0 && error.View().rfind(u"refusing plain HTTP to ", 0) == 0;
        if (!byTheRule) ReportNote("%S: %S\n", url.c_str(), asked ? u"answered" : error.c_str());
        refused = refused && byTheRule;
    }
    server.Stop();
    if (!listening) ReportNote("no loopback server to hear a request that is made\n");
    if (server.RequestCount() != 0) ReportNote("%d request(s) reached the loopback server\n", server.RequestCount());
    CheckFlag("plain HTTP to anywhere else is refused unasked", refused && server.RequestCount() == 0, 1);
}

void CheckAgainstLoopback(const CTString& folder, const std::string& blob) {
    // The hash is worked out from the blob but the size is written by hand, so it must follow if
    // the blob's length in RunUpdaterTest changes.
    const std::string a3 = "{\"latest\":{\"version\":\"1.1.113.0\",\"size\":100000,\"sha256\":\"" +
                           Sha256Hex(blob.data(), blob.size()) + "\",\"url\":\"/download/FYQ-1.1.113.0.exe\"}}";
    TestHttpServer server;
    // The query has to carry the version given to StartCheck, or the request does not match this
    // route.
    server.SetRoute("/api/v1/version?have=1.0.0.0", 200, a3);
    server.SetRoute("/download/FYQ-1.1.113.0.exe", 200, blob);
    if (!server.Start()) {
        CheckFlag("a server on 127.0.0.1", 0, 1);
        return;
    }
    CTString base;
    base.Format(u"http://127.0.0.1:%u", static_cast<unsigned>(server.Port()));
    Updater updater;
    updater.StartCheck(base, VersionNumber(1, 0, 0, 0));
    // The check goes on after StartCheck returns, so the release is read only once the phase has
    // changed.
    WaitUntil([&] { return updater.Phase() != kUpdateChecking; });
    const ReleaseInfo release = updater.Release();
    CheckFlag("the updater asks, and hears of 1.1.113",
              updater.HasRelease() && release.latest == VersionNumber(1, 1, 113, 0), 1);
    CheckFlag("which it is offered", updater.Need() == 1, 1);

    const CTString down = InFolder(folder, u"down.bin");
    std::atomic<uint64_t> progress{0};
    CTString error;
    bool got = false;
    {
        // The block ends the file object's life before the file is opened again by its path for
        // hashing.
        plat::fs::File file = plat::fs::CreateWrite(down.View());
        got = file.IsOpen() &&
              HttpGet(release.address, nullptr, &file, release.size, 5000, &progress, nullptr, nullptr, error);
    }
    std::string fileHex;
    CTString hashError;
    const bool hashed = Sha256FileHex(down, fileHex, hashError);
    ReportPrintf("       %d request(s) served; the download counted %I64u of %I64u bytes\n", server.RequestCount(),
                 progress.load(), release.size);
    CheckFlag("the download arrives whole, and counted",
              got && progress.load() == release.size && hashed && fileHex == release.sha256, 1);
    std::string buffer;
    // The limit is 1000 bytes and the body has 100000, so the call has to fail instead of passing
    // off a cut body as success.
    CheckFlag("more than was said is refused",
              !HttpGet(release.address, &buffer, nullptr, 1000, 5000, nullptr, nullptr, nullptr, error), 1);
    CTString nothing(base);
    nothing.Append(u"/nothing");
    // Starts at 0, so the 404 must come from HttpGet: a failed request still reports the server's
    // status.
    uint32_t status = 0;
    buffer.clear();
    const bool found = HttpGet(nothing, &buffer, nullptr, 1000, 5000, nullptr, nullptr, &status, error);
    CheckFlag("a 404 is a failure, with its status", !found && status == 404, 1);
    plat::fs::Delete(down.View());
    server.Stop();
}

}  // namespace

void RunUpdaterTest() {
    ReportPrintf("\n34. the updater: what the server says, and what the game will run\n");
    CheckReleaseAnswers();
    CheckDecisions();

    CTString folder;
    folder.Format(u"%Sfyq-selftest-update", plat::Utf16ToUtf8(SelfTestTempPath()).c_str());
    plat::fs::CreateDir(folder.View());
    std::string blob(100000, '\0');
    // The high part of i shifts the pattern from one block of 256 to the next, so neighbouring
    // blocks differ and a lost or swapped one changes the hash: byte 0 is 0, byte 1 is 7, and byte
    // 256 is 1, not 0 again.
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(((i >> 8) + 7 * i) & 0xFF);
    CheckSignaturesAndSwap(folder, blob);

    CheckPlainHttpRefused();
    CheckAgainstLoopback(folder, blob);
    plat::fs::RemoveDir(folder.View());
}
