// The update's signer check, the swap, and whole downloads through the Updater against the
// loopback server, with a throw-away root and signer made here.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "diagnostics/TestHttpServer.h"
#include "online/RawServer.h"
#include "online/ReleaseFixture.h"
#include "online/Hashing.h"
#include "online/UpdateSigner.h"
#include "online/Updater.h"
#include "platform/CodeSignature.h"
#include "platform/Files.h"
#include "platform/Scratch.h"
#include "platform/Text.h"

#include "support/HangGuard.h"
#include "support/TestText.h"
namespace {

using fyqtest::CertificateAndKey;
using fyqtest::CertificateRequest;
using fyqtest::WriteProgram;

using fyqtest::MakeCertificate;
using fyqtest::ReleaseRoot;
using fyqtest::ReleaseSigner;

class UpdateSignerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = MakeCertificate(ReleaseRoot(), nullptr);
        SetUpdateTrustRoot(root.certificatePem);
    }
    void TearDown() override { SetUpdateTrustRoot(std::string()); }

    int32_t Verdict(const std::string& path, CTString& signer, CTString& message) {
        return CheckUpdateSigner(CTString(plat::Utf8ToUtf16(path)), true, signer, message);
    }

    fyqtest::Scratch scratch;
    CertificateAndKey root;
};

TEST_F(UpdateSignerTest, VerdictsForEverySigner) {
    const CertificateAndKey maker = MakeCertificate(ReleaseSigner("Tarvo Interactive Limited", "15273904"), &root);
    const CertificateAndKey lowerCase = MakeCertificate(ReleaseSigner("tarvo interactive limited", "15273904"), &root);
    const CertificateAndKey otherNumber = MakeCertificate(ReleaseSigner("Tarvo Interactive Limited", "99999999"), &root);
    const CertificateAndKey unnamed = MakeCertificate(ReleaseSigner("", "15273904"), &root);
    CertificateRequest mailOnly = ReleaseSigner("Tarvo Interactive Limited", "15273904");
    mailOnly.codeSigning = false;
    const CertificateAndKey notForCode = MakeCertificate(mailOnly, &root);
    const CertificateAndKey strangerRoot = MakeCertificate(ReleaseRoot(), nullptr);
    const CertificateAndKey strangerSigned = MakeCertificate(ReleaseSigner("Tarvo Interactive Limited", "15273904"), &strangerRoot);
    struct Case {
        const char* what;
        const CertificateAndKey* signer;
        int32_t verdict;
        const char* message;
        const char* name;
    };
    const Case cases[] = {
        {"the maker", &maker, 0, "", "Tarvo Interactive Limited"},
        {"a name in other case", &lowerCase, 3, "it is signed by tarvo interactive limited, not by Tarvo Interactive Limited",
         "tarvo interactive limited"},
        {"another company number", &otherNumber, 3,
         "it is signed by Tarvo Interactive Limited, not by Tarvo Interactive Limited", "Tarvo Interactive Limited"},
        {"no common name", &unnamed, 3, "it is signed by somebody unnamed, not by Tarvo Interactive Limited", ""},
        {"not for code", &notForCode, 2, nullptr, ""},
        {"an untrusted root", &strangerSigned, 2, nullptr, ""},
    };
    for (const Case& c : cases) {
        const std::string path = WriteProgram(scratch, "signed", 113);
        std::string error;
        ASSERT_TRUE(plat::trust::AppendSignature(plat::Utf8ToUtf16(path), *c.signer, error)) << error;
        CTString signer;
        CTString message;
        EXPECT_EQ(Verdict(path, signer, message), c.verdict) << c.what;
        EXPECT_EQ(Narrow(signer), c.name) << c.what;
        if (c.message != nullptr) {
            EXPECT_EQ(Narrow(message), c.message) << c.what;
        } else {
            EXPECT_EQ(Narrow(message).rfind("the system does not trust its signature: ", 0), 0u) << Narrow(message);
        }
    }
}

TEST_F(UpdateSignerTest, UnsignedDamagedAndChangedFiles) {
    const CertificateAndKey maker = MakeCertificate(ReleaseSigner("Tarvo Interactive Limited", "15273904"), &root);
    CTString signer;
    CTString message;
    const std::string plain = WriteProgram(scratch, "plain", 113);
    EXPECT_EQ(Verdict(plain, signer, message), 1);
    EXPECT_EQ(Narrow(message), "it is not signed");
    std::string io;
    ASSERT_TRUE(plat::fs::WriteFileReplacing(scratch.Join16("text"), "just some words of text", io));
    EXPECT_EQ(Verdict(scratch.Join("text"), signer, message), 1);
    EXPECT_EQ(Verdict(scratch.Join("missing"), signer, message), 1);

    // A text file with a signature trailer is still no program.
    ASSERT_TRUE(plat::trust::AppendSignature(scratch.Join16("text"), maker, io)) << io;
    EXPECT_EQ(Verdict(scratch.Join("text"), signer, message), 1);

    // A trailer whose length runs past the start of the file.
    std::string bytes;
    ASSERT_TRUE(plat::fs::ReadFile(plat::Utf8ToUtf16(plain), 1 << 20, bytes, io));
    std::string damaged = bytes + std::string("\xFF\xFF\x00\x00\x00\x00\x00\x00", 8) + "FYQSIG01";
    ASSERT_TRUE(plat::fs::WriteFileReplacing(scratch.Join16("damaged"), damaged, io));
    EXPECT_EQ(Verdict(scratch.Join("damaged"), signer, message), 2);

    // One byte of the program changed after signing.
    const std::string signedPath = WriteProgram(scratch, "changed", 113);
    ASSERT_TRUE(plat::trust::AppendSignature(plat::Utf8ToUtf16(signedPath), maker, io));
    ASSERT_TRUE(plat::fs::ReadFile(plat::Utf8ToUtf16(signedPath), 1 << 20, bytes, io));
    bytes[70] ^= 1;
    ASSERT_TRUE(plat::fs::WriteFileReplacing(plat::Utf8ToUtf16(signedPath), bytes, io));
    EXPECT_EQ(Verdict(signedPath, signer, message), 2);
}

TEST(SwapInNewProgram, AFailurePartWayPutsTheOldProgramBack) {
    fyqtest::Scratch scratch;
    std::string io;
    const CTString game(scratch.Join16("game"));
    const CTString download(scratch.Join16("game.download"));
    const CTString old(scratch.Join16("game.old"));
    ASSERT_TRUE(plat::fs::WriteFileReplacing(game.View(), "the old one", io));
    ASSERT_TRUE(plat::fs::WriteFileReplacing(old.View(), "an older one", io));
    // The download as the updater makes it, not runnable, held open through the swaps.
    CTString message;
    bool inTheWay = false;
    plat::fs::File file = MakeUpdateFile(download, 0644, message, inTheWay);
    ASSERT_TRUE(file.IsOpen()) << Narrow(message);
    ASSERT_TRUE(file.Write("the new one", 11));
    ASSERT_TRUE(SwapInNewProgram(game, download, file, message)) << Narrow(message);
    std::string bytes;
    ASSERT_TRUE(plat::fs::ReadFile(game.View(), 100, bytes, io));
    EXPECT_EQ(bytes, "the new one");
    EXPECT_EQ(std::filesystem::status(scratch.Join("game")).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);
    ASSERT_TRUE(plat::fs::ReadFile(old.View(), 100, bytes, io));
    EXPECT_EQ(bytes, "the old one");

    // The download is gone: the first move succeeds, the second fails, and the game is put back.
    EXPECT_FALSE(SwapInNewProgram(game, download, file, message));
    EXPECT_EQ(Narrow(message), "the new version could not be put in place: error 2");
    ASSERT_TRUE(plat::fs::ReadFile(game.View(), 100, bytes, io));
    EXPECT_EQ(bytes, "the new one");
    EXPECT_FALSE(plat::fs::Exists(old.View()));

    // Nothing to move aside.
    EXPECT_FALSE(SwapInNewProgram(CTString(scratch.Join16("absent")), download, file, message));
    EXPECT_EQ(Narrow(message), "the running game could not be moved aside: error 2");
}

// Whole updates against the loopback server, the program a scratch file standing for the game.
class UpdaterDownload : public ::testing::Test {
protected:
    void SetUp() override {
        root = MakeCertificate(ReleaseRoot(), nullptr);
        maker = MakeCertificate(ReleaseSigner("Tarvo Interactive Limited", "15273904"), &root);
        SetUpdateTrustRoot(root.certificatePem);
        ResetReplaceDecisionForTests();
        std::string io;
        program = scratch.Join("game");
        ASSERT_TRUE(plat::fs::WriteFileReplacing(plat::Utf8ToUtf16(program), "the old one", io));
    }
    void TearDown() override {
        SetUpdateTrustRoot(std::string());
        ResetReplaceDecisionForTests();
    }

    // A signed release of the given build, and the server's answer describing it truly.
    std::string Release(uint16_t build) {
        release = fyqtest::SignedRelease(scratch, build, maker);
        return fyqtest::VersionAnswer(plat::FormatA("1.1.%u.0", static_cast<unsigned>(build)), release);
    }

    int32_t Run(const std::string& answer, const std::string& served, CTString& message) {
        TestHttpServer server;
        server.SetRoute("/api/v1/version?have=1.1.100.0", 200, answer);
        server.SetRoute("/r", 200, served);
        EXPECT_TRUE(server.Start());
        Updater updater;
        updater.SetProgramPathForTests(CTString(plat::Utf8ToUtf16(program)));
        updater.StartCheck(CTString(plat::Utf8ToUtf16(plat::FormatA("http://127.0.0.1:%u", server.Port()))),
                           VersionNumber(1, 1, 100, 0));
        fyqtest::WaitUntil([&] { return updater.Phase() != kUpdateChecking; });
        EXPECT_EQ(updater.Phase(), kUpdateChecked) << Narrow(updater.Message());
        updater.StartDownload();
        fyqtest::WaitUntil([&] {
            return updater.Phase() != kUpdateDownloading && updater.Phase() != kUpdateCheckingDownload;
        });
        message = updater.Message();
        return updater.Phase();
    }
    std::string ProgramBytes() { return fyqtest::ReadBytes(program); }

    fyqtest::Scratch scratch;
    fyqtest::EnvGuard testVersion{"FYQ_UPDATE_TEST", "1.1.100.0"};
    CertificateAndKey root;
    CertificateAndKey maker;
    std::string program;
    std::string release;
};

TEST_F(UpdaterDownload, AGoodReleaseTakesTheProgramsPlace) {
    const std::string answer = Release(113);
    CTString message;
    EXPECT_EQ(Run(answer, release, message), kUpdateInstalled) << Narrow(message);
    EXPECT_EQ(ProgramBytes(), release);
    EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(program + ".download")));
    std::string io;
    std::string old;
    ASSERT_TRUE(plat::fs::ReadFile(plat::Utf8ToUtf16(program + ".old"), 100, old, io));
    EXPECT_EQ(old, "the old one");
}

TEST_F(UpdaterDownload, RefusedDownloadsLeaveTheProgramAndNoFile) {
    struct Case {
        const char* what;
        uint16_t build;
        int served;          // bytes served beyond the file (negative: fewer)
        const char* minimum; // makes the update needed even when it is no newer
        std::string (*message)(std::size_t releaseSize);
    };
    const Case cases[] = {
        {"one byte more", 113, 1, "",
         [](std::size_t n) { return plat::FormatA("the server sent more than the %zu bytes expected", n); }},
        {"one byte fewer", 113, -1, "",
         [](std::size_t n) { return plat::FormatA("the download is %zu bytes and the release is %zu", n - 1, n); }},
        // Required, and the offer is this very version: refused before it is downloaded.
        {"the running version", 100, 0, "1.1.101.0",
         [](std::size_t) {
             return std::string(
                 "the server needs version 1.1.101 or newer, and offers only 1.1.100, which is not newer than this one");
         }},
    };
    for (const Case& c : cases) {
        std::string answer = Release(c.build);
        const std::size_t size = release.size();
        if (c.minimum[0] != 0) answer.insert(1, plat::FormatA("\"minimum\":\"%s\",", c.minimum));
        std::string served = release;
        if (c.served > 0) served += std::string(static_cast<std::size_t>(c.served), 'x');
        if (c.served < 0) served.resize(size - 1);
        CTString message;
        EXPECT_EQ(Run(answer, served, message), kUpdateFailed) << c.what;
        const std::string expected = c.message(size);
        EXPECT_EQ(Narrow(message), expected) << c.what;
        EXPECT_EQ(ProgramBytes(), "the old one") << c.what;
        EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(program + ".download"))) << c.what;
    }
}

TEST_F(UpdaterDownload, AReleaseSignedBySomebodyElseIsRefused) {
    maker = MakeCertificate(ReleaseSigner("Somebody Else Limited", "15273904"), &root);
    const std::string answer = Release(113);
    CTString message;
    EXPECT_EQ(Run(answer, release, message), kUpdateFailed);
    EXPECT_EQ(Narrow(message),
              "the download was refused: it is signed by Somebody Else Limited, not by Tarvo Interactive Limited");
    EXPECT_EQ(ProgramBytes(), "the old one");
}

TEST(Updater, StartDownloadDoesNothingWithoutANeededRelease) {
    Updater updater;
    updater.StartDownload();
    EXPECT_EQ(updater.Phase(), kUpdateIdle);
    TestHttpServer server;
    server.SetRoute("/api/v1/version?have=1.1.100.0", 200, "{\"latest\":null}");
    ASSERT_TRUE(server.Start());
    updater.StartCheck(CTString(plat::Utf8ToUtf16(plat::FormatA("http://127.0.0.1:%u", server.Port()))),
                       VersionNumber(1, 1, 100, 0));
    fyqtest::WaitUntil([&] { return updater.Phase() != kUpdateChecking; });
    EXPECT_EQ(updater.Phase(), kUpdateChecked);
    EXPECT_TRUE(updater.HasRelease());
    EXPECT_EQ(updater.Need(), 0);
    updater.StartDownload();
    EXPECT_EQ(updater.Phase(), kUpdateChecked);
}

}  // namespace

namespace {

TEST(CanReplaceSelf, AnUnsignedBuildReplacesItselfOnlyUnderATestVersion) {
    ResetReplaceDecisionForTests();
    CTString message;
    {
        fyqtest::EnvGuard unset("FYQ_UPDATE_TEST", nullptr);
        EXPECT_FALSE(CanReplaceSelf(message));
        EXPECT_EQ(Narrow(message), "this is a development build, which does not replace itself");
        // The decision is kept for the process.
        fyqtest::EnvGuard set("FYQ_UPDATE_TEST", "1.0.0.1");
        EXPECT_FALSE(CanReplaceSelf(message));
    }
    ResetReplaceDecisionForTests();
    fyqtest::EnvGuard set("FYQ_UPDATE_TEST", "1.0.0.1");
    EXPECT_TRUE(CanReplaceSelf(message));
    EXPECT_TRUE(message.IsEmpty());
    EXPECT_FALSE(plat::fs::Exists((RunningProgramPath().View().data() + std::u16string(u".write-test"))));
    ResetReplaceDecisionForTests();
}

TEST(DeleteOldProgram, TheSetAsideProgramGoesAtTheNextStart) {
    fyqtest::Scratch scratch;
    std::string io;
    ASSERT_TRUE(plat::fs::WriteFileReplacing(scratch.Join16("game.old"), "the old one", io));
    DeleteOldProgram(CTString(scratch.Join16("game")));
    fyqtest::WaitUntil([&] { return !plat::fs::Exists(scratch.Join16("game.old")); });
    EXPECT_FALSE(plat::fs::Exists(scratch.Join16("game.old")));
    DeleteOldProgram(CTString(scratch.Join16("absent")));
}

}  // namespace

namespace {

TEST(Updater, ACheckStartedDuringADownloadStopsItAndDeletesTheFile) {
    fyqtest::Scratch scratch;
    fyqtest::EnvGuard testVersion("FYQ_UPDATE_TEST", "1.1.100.0");
    ResetReplaceDecisionForTests();
    std::string io;
    const std::string program = scratch.Join("game");
    ASSERT_TRUE(plat::fs::WriteFileReplacing(plat::Utf8ToUtf16(program), "the old one", io));
    const std::string answer = plat::FormatA(
        "{\"latest\":{\"version\":\"1.1.113.0\",\"size\":1000000,\"sha256\":\"%s\",\"url\":\"/r\"}}",
        std::string(64, 'a').c_str());
    // The download's head promises a million bytes; a few come, then nothing until the hang guard.
    fyqtest::RawServer server(
        [&](const std::string& head) -> std::string {
            if (head.rfind("GET /r ", 0) == 0) return "HTTP/1.1 200 X\r\nContent-Length: 1000000\r\n\r\nsome bytes";
            return fyqtest::Reply(200, answer);
        },
        0, fyqtest::HangGuardSeconds() * 1000, "GET /r ");
    Updater updater;
    updater.SetProgramPathForTests(CTString(plat::Utf8ToUtf16(program)));
    const CTString base(plat::Utf8ToUtf16(server.Base()));
    updater.StartCheck(base, VersionNumber(1, 1, 100, 0));
    fyqtest::WaitUntil([&] { return updater.Phase() != kUpdateChecking; });
    ASSERT_EQ(updater.Phase(), kUpdateChecked);
    updater.StartDownload();
    fyqtest::WaitUntil([&] { return updater.Progress() != 0; });
    ASSERT_EQ(updater.Phase(), kUpdateDownloading);
    ASSERT_GT(updater.Progress(), 0u);
    updater.StartCheck(base, VersionNumber(1, 1, 100, 0));
    // The download was let go before the server let it go on its own.
    EXPECT_EQ(server.HoldsRunOut(), 0);
    EXPECT_EQ(updater.Phase(), kUpdateChecking);
    EXPECT_TRUE(updater.Message().IsEmpty());
    EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(program + ".download")));
    std::string bytes;
    ASSERT_TRUE(plat::fs::ReadFile(plat::Utf8ToUtf16(program), 100, bytes, io));
    EXPECT_EQ(bytes, "the old one");
    ResetReplaceDecisionForTests();
}

}  // namespace
