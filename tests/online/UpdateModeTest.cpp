// The console update mode against the loopback server: in this process with the program a file
// in a scratch folder and a release signed under a throw-away root the test trusts, and the
// built game run with --update.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AppOnline.h"
#include "app/UpdateMode.h"
#include "diagnostics/TestHttpServer.h"
#include "foundation/BuildVersion.h"
#include "online/OnlineForApp.h"
#include "online/ReleaseFixture.h"
#include "online/ReleaseInfo.h"
#include "online/ServerAddress.h"
#include "online/UpdateSigner.h"
#include "online/Updater.h"
#include "platform/Files.h"
#include "platform/Scratch.h"
#include "platform/Text.h"
#include "online/RawServer.h"
#include "online/PacedServer.h"
#include "online/SlowServer.h"
#include "support/ChildProgram.h"
#include "support/TmpfsFolder.h"

#include "support/TestText.h"

// How this test program's reads of access lists go: as the system answers, or failing as a disk
// that cannot give them does. The game's code in this program reads them through here.
enum class AccessListReads { kAsTheSystemAnswers, kFailing, kGrowingOnce, kGrowingAlways };
static std::atomic<AccessListReads> g_accessListReads{AccessListReads::kAsTheSystemAnswers};
static std::atomic<bool> g_grewOnce{false};

extern "C" ssize_t getxattr(const char* path, const char* name, void* value, size_t size) noexcept {
    using Read = ssize_t (*)(const char*, const char*, void*, size_t);
    static const Read real = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "getxattr"));
    const AccessListReads reads = g_accessListReads.load();
    if (reads == AccessListReads::kAsTheSystemAnswers || std::strcmp(name, "system.posix_acl_access") != 0) {
        return real(path, name, value, size);
    }
    if (reads == AccessListReads::kFailing) {
        errno = EIO;
        return -1;
    }
    // Grown between the question of its size and the reading: a size is given, the read is too small.
    if (size != 0 && (reads == AccessListReads::kGrowingAlways || !g_grewOnce.exchange(true))) {
        errno = ERANGE;
        return -1;
    }
    return real(path, name, value, size);
}

namespace {

const char* const kMaker = "Tarvo Interactive Limited";
const char* const kMakerNumber = "15273904";

std::string BaseOf(const TestHttpServer& server) { return plat::FormatA("http://127.0.0.1:%u", server.Port()); }

// An address where nothing listens: a server's port once it has stopped.
std::string ClosedBase() {
    TestHttpServer server;
    EXPECT_TRUE(server.Start());
    const std::string base = BaseOf(server);
    server.Stop();
    return base;
}

// The "FYQ: " lines of a run, without their prefix.
std::vector<std::string> LogLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("FYQ: ", 0) == 0) lines.push_back(line.substr(5));
        start = end + 1;
    }
    return lines;
}

std::string ReplaceAll(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
    }
    return text;
}

// Expected lines name {base}, {program}, {size} and {running}; a line ending in "*" is a prefix.
void ExpectLines(const std::vector<std::string>& got, const std::vector<std::string>& expected,
                 const std::vector<std::pair<std::string, std::string>>& values, const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what << ": " << testing::PrintToString(got);
    for (std::size_t i = 0; i < got.size(); ++i) {
        std::string line = expected[i];
        for (const auto& [key, value] : values) line = ReplaceAll(line, key, value);
        if (!line.empty() && line.back() == '*') {
            line.pop_back();
            EXPECT_EQ(got[i].rfind(line, 0), 0u) << what << ": " << got[i];
        } else {
            EXPECT_EQ(got[i], line) << what;
        }
    }
}


std::string BuiltGame() { return std::string(FYQ_BUILD_DIR) + "/quorvane"; }

// Nothing at all stands at path: not a file, a link (even one leading nowhere), a pipe or a folder.
bool NothingAt(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) != 0;
}

// Started with the check of 1.1.100.0 answered by an offer of these bytes as 1.1.113, at "/r".
bool ServeRelease(TestHttpServer& server, const std::string& release) {
    server.SetRoute("/api/v1/version?have=1.1.100.0", 200, fyqtest::VersionAnswer("1.1.113.0", release));
    server.SetRoute("/r", 200, release);
    return server.Start();
}

std::string Repeated(const std::string& text, int times) {
    std::string all;
    all.reserve(text.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// An entry of an access list that names a user (tag 0x02) or a group (0x08), with its permissions.
struct NamedEntry {
    uint16_t tag;
    uint32_t id;
    uint16_t permissions;
};

// An access list as the system keeps it on a folder: the owner's rwx, the owning group's
// permissions, those named, others' r-x, and the mask that caps the group and those named (by
// default all that they have, as setfacl makes it).
std::string AccessListOf(uint16_t group, const std::vector<NamedEntry>& named, int mask = -1) {
    struct Entry {
        uint16_t tag, permissions;
        uint32_t id;
    };
    constexpr uint32_t kNoId = 0xFFFFFFFFu;
    std::vector<Entry> entries = {{0x01, 7, kNoId}, {0x04, group, kNoId}, {0x20, 5, kNoId}};
    uint16_t all = group;
    for (const NamedEntry& n : named) {
        entries.push_back({n.tag, n.permissions, n.id});
        all = static_cast<uint16_t>(all | n.permissions);
    }
    entries.push_back({0x10, mask < 0 ? all : static_cast<uint16_t>(mask), kNoId});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag != b.tag ? a.tag < b.tag : a.id < b.id; });
    std::string bytes("\x02\x00\x00\x00", 4);
    for (const Entry& e : entries) {
        const unsigned char entry[8] = {static_cast<unsigned char>(e.tag),         static_cast<unsigned char>(e.tag >> 8),
                                        static_cast<unsigned char>(e.permissions), 0,
                                        static_cast<unsigned char>(e.id),          static_cast<unsigned char>(e.id >> 8),
                                        static_cast<unsigned char>(e.id >> 16),    static_cast<unsigned char>(e.id >> 24)};
        bytes.append(reinterpret_cast<const char*>(entry), sizeof entry);
    }
    return bytes;
}

// The same with the owning group's r-x and the users named with their permissions.
std::string AccessList(const std::vector<std::pair<uint32_t, uint16_t>>& users) {
    std::vector<NamedEntry> named;
    for (const auto& [id, permissions] : users) named.push_back({0x02, id, permissions});
    return AccessListOf(5, named);
}

class UpdateModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fyqtest::MakeCertificate(fyqtest::ReleaseRoot(), nullptr);
        maker = fyqtest::MakeCertificate(fyqtest::ReleaseSigner(kMaker, kMakerNumber), &root);
        SetUpdateTrustRoot(root.certificatePem);
        ResetReplaceDecisionForTests();
        ConnectOnlineToApp();
        savedServer = ReadServerUrl();
        program = scratch.Join("game");
        std::string io;
        ASSERT_TRUE(plat::fs::WriteFileReplacing(plat::Utf8ToUtf16(program), "the old one", io));
        SetRunningProgramPathForTests(CTString(plat::Utf8ToUtf16(program)));
    }
    void TearDown() override {
        RunOnceDownloadedForTests(nullptr);
        LoseNewProgramDuringSwapForTests(false);
        SetRunningProgramPathForTests(CTString());
        ReadServerUrl() = savedServer;
        SetAppOnline(nullptr);
        ResetReplaceDecisionForTests();
        SetUpdateTrustRoot(std::string());
    }

    // The update mode with the server at base; its exit code and its lines.
    int Run(const std::string& base, std::vector<std::string>& lines) {
        ReadServerUrl() = CTString(plat::Utf8ToUtf16(base));
        testing::internal::CaptureStderr();
        const int code = RunUpdateMode();
        lines = LogLines(testing::internal::GetCapturedStderr());
        return code;
    }

    fyqtest::Scratch scratch;
    fyqtest::CertificateAndKey root;
    fyqtest::CertificateAndKey maker;
    CTString savedServer;
    std::string program;
};

TEST_F(UpdateModeTest, ExitCodesAndTheirLines) {
    const std::string development = Narrow(VersionText(ToVersionNumber(BuildVersion())));
    struct Case {
        const char* what;
        const char* testVersion;    // FYQ_UPDATE_TEST; null leaves it unset
        const char* offered;        // the release's version; null: the server offers none
        const char* signer;         // who signed the release
        bool wrongBytes;            // the download is not the file described
        bool noServer;
        int code;
        std::vector<std::string> lines;
        bool replaced;
    };
    const Case cases[] = {
        {"a newer release takes the program's place", "1.1.100.0", "1.1.113.0", kMaker, false, false, 0,
         {"this is 1.1.100; asking {base}", "downloading 1.1.113, {size} bytes, from {base}/r",
          "updated to 1.1.113: checked, signed by Tarvo Interactive Limited, and in place of {program}"},
         true},
        {"a test version above the newest release", "1.1.200.3", "1.1.113.0", kMaker, false, false, 1,
         {"this is 1.1.200.3; asking {base}", "up to date: the newest release is 1.1.113"}, false},
        {"the server offers nothing", "1.1.100.0", nullptr, kMaker, false, false, 1,
         {"this is 1.1.100; asking {base}", "up to date: the newest release is none"}, false},
        {"no server answers", "1.1.100.0", "1.1.113.0", kMaker, false, true, 2,
         {"this is 1.1.100; asking {base}", "the check failed: the server could not be reached"}, false},
        {"an unsigned build without a test version", nullptr, "60000.0.0.0", kMaker, false, false, 3,
         {"this is {running}; asking {base}",
          "60000.0.0 is out, and this is a development build, which does not replace itself; it is at {base}/r"},
         false},
        {"a release signed by somebody else", "1.1.100.0", "1.1.113.0", "Somebody Else Limited", false, false, 4,
         {"this is 1.1.100; asking {base}", "downloading 1.1.113, {size} bytes, from {base}/r",
          "the update failed: the download was refused: it is signed by Somebody Else Limited, not by Tarvo "
          "Interactive Limited"},
         false},
        {"a download that is not the file described", "1.1.100.0", "1.1.113.0", kMaker, true, false, 4,
         {"this is 1.1.100; asking {base}", "downloading 1.1.113, {size} bytes, from {base}/r",
          "the update failed: the download is not the file the server described: its SHA-256 differs"},
         false},
    };
    for (const Case& c : cases) {
        ResetReplaceDecisionForTests();
        std::string io;
        ASSERT_TRUE(plat::fs::WriteFileReplacing(plat::Utf8ToUtf16(program), "the old one", io));
        fyqtest::EnvGuard testVersion("FYQ_UPDATE_TEST", c.testVersion);
        const std::string running =
            c.testVersion != nullptr ? std::string(c.testVersion) : development;
        const fyqtest::CertificateAndKey signer =
            fyqtest::MakeCertificate(fyqtest::ReleaseSigner(c.signer, kMakerNumber), &root);
        const std::string release = fyqtest::SignedRelease(scratch, 113, signer);
        std::string served = release;
        if (c.wrongBytes) served.back() ^= 1;

        TestHttpServer server;
        server.SetRoute("/api/v1/version?have=" + running, 200,
                        c.offered != nullptr ? fyqtest::VersionAnswer(c.offered, release) : "{\"latest\":null}");
        server.SetRoute("/r", 200, served);
        ASSERT_TRUE(server.Start());
        const std::string base = c.noServer ? ClosedBase() : BaseOf(server);

        std::vector<std::string> lines;
        EXPECT_EQ(Run(base, lines), c.code) << c.what;
        ExpectLines(lines, c.lines,
                    {{"{base}", base},
                     {"{program}", program},
                     {"{size}", std::to_string(release.size())},
                     {"{running}", Narrow(FormatVersion(BuildVersion()))}},
                    c.what);
        EXPECT_EQ(fyqtest::ReadBytes(program), c.replaced ? release : std::string("the old one")) << c.what;
        if (c.replaced) {
            EXPECT_EQ(fyqtest::ReadBytes(program + ".old"), "the old one") << c.what;
        }
        EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(program + ".download"))) << c.what;
        plat::fs::Delete(plat::Utf8ToUtf16(program + ".old"));
    }
}

// Links planted at both names the update makes beside the program lead to files of the player's:
// the update takes place, and those files keep their bytes.
TEST_F(UpdateModeTest, LinksAtTheUpdatesNamesAreNotWrittenThrough) {
    fyqtest::EnvGuard testVersion("FYQ_UPDATE_TEST", "1.1.100.0");
    const std::string release = fyqtest::SignedRelease(scratch, 113, maker);
    TestHttpServer server;
    ASSERT_TRUE(ServeRelease(server, release));
    for (const char* suffix : {".write-test", ".download"}) {
        const std::string notes = scratch.Join(std::string("notes") + suffix);
        ASSERT_TRUE(fyqtest::WriteBytes(notes, "the player's notes"));
        ASSERT_EQ(::symlink(notes.c_str(), (program + suffix).c_str()), 0);
    }
    std::vector<std::string> lines;
    EXPECT_EQ(Run(BaseOf(server), lines), kUpdateModeUpdated) << testing::PrintToString(lines);
    EXPECT_TRUE(fyqtest::ReadBytes(program) == release);
    for (const char* suffix : {".write-test", ".download"}) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(fyqtest::ReadBytes(scratch.Join(std::string("notes") + suffix)), "the player's notes");
        struct stat st;
        EXPECT_NE(::lstat((program + suffix).c_str(), &st), 0);
    }
}

// Another user who may write the folder puts something else at the download's name once it has
// come, before it is checked: a link to a file of the player's, a file of its own, or a program
// the maker signed while the download is signed by somebody else. The update checks, makes
// runnable and puts in place only the file it wrote: the download's own signer is the one named,
// what was put there keeps its bytes and its mode, the program stays the old one (not a link),
// and the words say why.
TEST_F(UpdateModeTest, WhatStandsAtTheDownloadsNameOnceItCameIsNeitherCheckedNorMadeRunnableNorPutInPlace) {
    fyqtest::EnvGuard testVersion("FYQ_UPDATE_TEST", "1.1.100.0");
    const std::string download = program + ".download";
    const std::string notSwapped =
        "the update failed: the new version could not be put in place: what stood at " + download +
        " was not the file downloaded";
    const fyqtest::CertificateAndKey other =
        fyqtest::MakeCertificate(fyqtest::ReleaseSigner("Somebody Else Limited", kMakerNumber), &root);
    enum class Put { kLinkToThePlayers, kItsOwnFile, kTheMakersProgram };
    const struct {
        const char* what;
        Put put;
        bool signedByOther;  // the download itself is signed by somebody else
        std::string last;
    } cases[] = {
        {"a link to a file of the player's", Put::kLinkToThePlayers, false, notSwapped},
        {"another file", Put::kItsOwnFile, false, notSwapped},
        {"a program the maker signed", Put::kTheMakersProgram, true,
         "the update failed: the download was refused: it is signed by Somebody Else Limited, not by Tarvo "
         "Interactive Limited"},
    };
    const std::string notes = scratch.Join("notes");
    const std::string kept = scratch.Join("kept");  // another name of the file put there, to see it after
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetReplaceDecisionForTests();
        ::unlink(kept.c_str());
        const std::string release = fyqtest::SignedRelease(scratch, 113, c.signedByOther ? other : maker);
        const std::string makers = fyqtest::SignedRelease(scratch, 113, maker);
        ASSERT_TRUE(fyqtest::WriteBytes(notes, "the player's notes"));
        ASSERT_EQ(::chmod(notes.c_str(), 0600), 0);
        TestHttpServer server;
        ASSERT_TRUE(ServeRelease(server, release));
        const std::string planted = scratch.Join("planted");
        const std::string plantedBytes = c.put == Put::kTheMakersProgram ? makers : "someone else's program";
        RunOnceDownloadedForTests([&] {
            if (c.put == Put::kLinkToThePlayers) {
                EXPECT_EQ(::symlink(notes.c_str(), planted.c_str()), 0);
            } else {
                EXPECT_TRUE(fyqtest::WriteBytes(planted, plantedBytes));
                EXPECT_EQ(::chmod(planted.c_str(), 0600), 0);
                EXPECT_EQ(::link(planted.c_str(), kept.c_str()), 0);
            }
            EXPECT_EQ(::rename(planted.c_str(), download.c_str()), 0);
        });
        std::vector<std::string> lines;
        const int code = Run(BaseOf(server), lines);
        RunOnceDownloadedForTests(nullptr);
        EXPECT_EQ(code, kUpdateModeFailed) << testing::PrintToString(lines);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.last);
        struct stat st;
        ASSERT_EQ(::lstat(program.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the program is no longer a file";
        EXPECT_EQ(fyqtest::ReadBytes(program), "the old one");
        const std::string& put = c.put == Put::kLinkToThePlayers ? notes : kept;
        ASSERT_EQ(::stat(put.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "what was put there was made runnable";
        EXPECT_TRUE(fyqtest::ReadBytes(put) == (c.put == Put::kLinkToThePlayers ? "the player's notes" : plantedBytes));
        EXPECT_TRUE(NothingAt(download));
        EXPECT_TRUE(NothingAt(program + ".old"));
    }
}

// The folder the game is in is opened to every user while the download comes: the update is
// refused before the install, saying why, and the program stays as it was.
TEST_F(UpdateModeTest, AFolderOpenedToOthersWhileTheDownloadCameIsRefusedBeforeTheInstall) {
    fyqtest::EnvGuard testVersion("FYQ_UPDATE_TEST", "1.1.100.0");
    TestHttpServer server;
    ASSERT_TRUE(ServeRelease(server, fyqtest::SignedRelease(scratch, 113, maker)));
    RunOnceDownloadedForTests([&] { EXPECT_EQ(::chmod(scratch.Path().c_str(), 0777), 0); });
    std::vector<std::string> lines;
    const int code = Run(BaseOf(server), lines);
    RunOnceDownloadedForTests(nullptr);
    EXPECT_EQ(code, kUpdateModeFailed) << testing::PrintToString(lines);
    ASSERT_EQ(lines.size(), 3u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[1].rfind("downloading 1.1.113, ", 0), 0u) << lines[1];
    EXPECT_EQ(lines.back(),
              "the update failed: the folder the game is in may be changed by other users: any user may write to it");
    EXPECT_TRUE(fyqtest::ReadBytes(program) == "the old one") << "the program was replaced";
    EXPECT_TRUE(NothingAt(program + ".download"));
    EXPECT_TRUE(NothingAt(program + ".old"));
}

// The access list of the game's folder cannot be read, or keeps growing while it is read: the game
// does not update itself, and says it cannot tell whether others may change its folder, and why.
// A list that grew once is read again: one that lets another user write is refused as such.
TEST_F(UpdateModeTest, AFolderWhoseAccessListCannotBeReadIsRefusedInWords) {
    fyqtest::EnvGuard testVersion("FYQ_UPDATE_TEST", "1.1.100.0");
    const std::string cannotTell = "the game cannot tell whether the folder it is in may be changed by other users: ";
    const struct {
        const char* what;
        AccessListReads reads;
        std::string why;
    } cases[] = {
        {"a disk that cannot give it", AccessListReads::kFailing,
         cannotTell + "its access list could not be read: input/output error"},
        {"a list that keeps growing", AccessListReads::kGrowingAlways,
         cannotTell + "its access list could not be read: it kept growing while it was read"},
        {"a list that grew once", AccessListReads::kGrowingOnce,
         "the folder the game is in may be changed by other users: its access list lets the user nobody write to it"},
    };
    // The folder's list lets nobody write: refused too when it can be read.
    const std::string list = AccessList({{65534, 7}});
    ASSERT_EQ(::setxattr(scratch.Path().c_str(), "system.posix_acl_access", list.data(), list.size(), 0), 0)
        << std::strerror(errno);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetReplaceDecisionForTests();
        TestHttpServer server;
        ASSERT_TRUE(ServeRelease(server, fyqtest::SignedRelease(scratch, 113, maker)));
        g_grewOnce = false;
        g_accessListReads = c.reads;
        std::vector<std::string> lines;
        const int code = Run(BaseOf(server), lines);
        g_accessListReads = AccessListReads::kAsTheSystemAnswers;
        EXPECT_EQ(code, kUpdateModeMayNotReplace) << testing::PrintToString(lines);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "1.1.113 is out, and " + c.why + "; it is at " + BaseOf(server) + "/r");
        EXPECT_FALSE(server.LastRequest("/r", nullptr, nullptr)) << "the release was downloaded";
        EXPECT_TRUE(fyqtest::ReadBytes(program) == "the old one") << "the program was replaced";
    }
}

// The program here is a copy of the built game, so that what is left after the failure can be run.
TEST_F(UpdateModeTest, ASwapThatFailsPartWayLeavesTheOldProgramRunning) {
    const std::string game = fyqtest::ReadBytes(BuiltGame());
    ASSERT_FALSE(game.empty()) << "the built game is missing: " << BuiltGame();
    std::string io;
    ASSERT_TRUE(plat::fs::WriteFileReplacing(plat::Utf8ToUtf16(program), game, io));
    ASSERT_TRUE(plat::fs::SetMode(plat::Utf8ToUtf16(program), 0755));
    fyqtest::EnvGuard testVersion("FYQ_UPDATE_TEST", "1.1.100.0");
    const std::string release = fyqtest::SignedRelease(scratch, 113, maker);
    {
        TestHttpServer server;
        ASSERT_TRUE(ServeRelease(server, release));
        LoseNewProgramDuringSwapForTests(true);
        std::vector<std::string> lines;
        EXPECT_EQ(Run(BaseOf(server), lines), kUpdateModeFailed);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "the update failed: the new version could not be put in place: error 2");
        LoseNewProgramDuringSwapForTests(false);
    }
    EXPECT_TRUE(fyqtest::ReadBytes(program) == game) << "the program is not the old one";
    EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(program + ".old")));
    EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(program + ".download")));

    // The program put back still starts and answers.
    TestHttpServer server;
    server.SetRoute("/api/v1/version?have=1.1.100.0", 200, "{\"latest\":null}");
    ASSERT_TRUE(server.Start());
    const fyqtest::ChildRun run = fyqtest::RunProgram(program, scratch.Path(), {"--update", "--server", BaseOf(server)});
    EXPECT_EQ(run.exitCode, kUpdateModeUpToDate) << run.err;
    EXPECT_NE(run.err.find("FYQ: up to date: the newest release is none"), std::string::npos) << run.err;
}

// The built game with --update, seen from outside: its exit code and its last line.
TEST(UpdateModeChild, TheBuiltGameReportsEachWayItEnds) {
    const CTString builtPath(plat::Utf8ToUtf16(BuiltGame()));
    const BuildVersionInfo built = ReadBuildVersion(builtPath.c_str());
    const std::string builtVersion = Narrow(VersionText(ToVersionNumber(built)));
    const fyqtest::CertificateAndKey root = fyqtest::MakeCertificate(fyqtest::ReleaseRoot(), nullptr);
    const fyqtest::CertificateAndKey maker =
        fyqtest::MakeCertificate(fyqtest::ReleaseSigner(kMaker, kMakerNumber), &root);
    struct Case {
        const char* what;
        const char* testVersion;
        const char* answer;  // "release": a newer release, signed under a root the game does not trust
        bool copy;           // run a copy of the game in the scratch folder
        bool noServer;
        int code;
        const char* lastLine;  // a prefix; {base} is the server
    };
    const Case cases[] = {
        {"no server answers", nullptr, "", false, true, 2, "the check failed: the server could not be reached"},
        {"nothing is released", nullptr, "{\"latest\":null}", false, false, 1, "up to date: the newest release is none"},
        {"a development build", nullptr, "release", false, false, 3,
         "60000.0.0 is out, and this is a development build, which does not replace itself; it is at {base}/r"},
        {"a release the game does not trust", "1.1.100.0", "release", true, false, 4,
         "the update failed: the download was refused: the system does not trust its signature: "},
    };
    for (const Case& c : cases) {
        fyqtest::Scratch scratch;
        fyqtest::EnvGuard testVersion("FYQ_UPDATE_TEST", c.testVersion);
        std::string game = BuiltGame();
        std::string original;
        if (c.copy) {
            original = fyqtest::ReadBytes(BuiltGame());
            game = scratch.Join("quorvane");
            std::string io;
            ASSERT_TRUE(plat::fs::WriteFileReplacing(plat::Utf8ToUtf16(game), original, io));
            ASSERT_TRUE(plat::fs::SetMode(plat::Utf8ToUtf16(game), 0755));
        }
        const std::string release = fyqtest::SignedRelease(scratch, 113, maker);
        const std::string have = c.testVersion != nullptr ? std::string(c.testVersion) : builtVersion;
        const std::string answer = std::string(c.answer) == "release"
                                       ? fyqtest::VersionAnswer(c.testVersion ? "1.1.113.0" : "60000.0.0.0", release)
                                       : std::string(c.answer);
        TestHttpServer server;
        server.SetRoute("/api/v1/version?have=" + have, 200, answer);
        server.SetRoute("/r", 200, release);
        ASSERT_TRUE(server.Start());
        const std::string base = c.noServer ? ClosedBase() : BaseOf(server);

        const fyqtest::ChildRun run = fyqtest::RunProgram(game, scratch.Path(), {"--update", "--server", base});
        EXPECT_EQ(run.exitCode, c.code) << c.what << "\n" << run.err;
        const std::vector<std::string> lines = LogLines(run.err);
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.front().rfind("this is ", 0), 0u) << c.what << ": " << lines.front();
        EXPECT_EQ(lines.back().rfind(ReplaceAll(c.lastLine, "{base}", base), 0), 0u) << c.what << ": " << lines.back();
        if (c.copy) {
            EXPECT_TRUE(fyqtest::ReadBytes(game) == original) << c.what << ": the copy changed";
            EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(game + ".download"))) << c.what;
        }
    }
}

// A copy of the built game in a scratch folder, with a server that offers it 1.1.113 signed under
// a root the game does not trust: a copy that may replace itself gets as far as the signer check.
struct GameCopyAndServer {
    fyqtest::Scratch scratch{fyqtest::kForOtherUsers};
    std::string game = scratch.Join("quorvane");
    fyqtest::EnvGuard testVersion{"FYQ_UPDATE_TEST", "1.1.100.0"};
    TestHttpServer server;

    GameCopyAndServer() {
        std::string io;
        EXPECT_TRUE(plat::fs::WriteFileReplacing(plat::Utf8ToUtf16(game), fyqtest::ReadBytes(BuiltGame()), io));
        EXPECT_TRUE(plat::fs::SetMode(plat::Utf8ToUtf16(game), 0755));
        const fyqtest::CertificateAndKey root = fyqtest::MakeCertificate(fyqtest::ReleaseRoot(), nullptr);
        const fyqtest::CertificateAndKey maker =
            fyqtest::MakeCertificate(fyqtest::ReleaseSigner(kMaker, kMakerNumber), &root);
        const std::string release = fyqtest::SignedRelease(scratch, 113, maker);
        EXPECT_TRUE(ServeRelease(server, release));
    }
    std::string Probe() const { return game + ".write-test"; }
};

constexpr const char* kPastTheProbe = "the update failed: the download was refused: the system does not trust its signature: ";

// The folder is writable whatever a probe of an earlier run left behind: a copy killed while its
// probe was open, one left without write permission (which binds a player, not the system's
// administrator), one that cannot be opened for writing by anybody, one another copy holds open
// right now.
TEST(UpdateModeChild, AProbeFileLeftBesideTheGameDoesNotStopTheUpdate) {
    enum class Left { kByAKill, kReadOnly, kUnwritable, kHeldOpen };
    const struct {
        const char* what;
        Left left;
    } cases[] = {
        {"a probe left by a kill", Left::kByAKill},
        {"a probe left read-only", Left::kReadOnly},
        {"a pipe where the probe goes", Left::kUnwritable},
        {"a probe another copy holds open", Left::kHeldOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameCopyAndServer copy;
        if (c.left == Left::kUnwritable) {
            ASSERT_EQ(::mkfifo(copy.Probe().c_str(), 0600), 0);
        } else {
            ASSERT_TRUE(fyqtest::WriteBytes(copy.Probe(), "left behind"));
        }
        if (c.left == Left::kReadOnly) {
            ASSERT_TRUE(plat::fs::SetMode(plat::Utf8ToUtf16(copy.Probe()), 0444));
        }
        plat::fs::File held;
        if (c.left == Left::kHeldOpen) held = plat::fs::CreateWrite(plat::Utf8ToUtf16(copy.Probe()), 0600);
        const fyqtest::ChildRun run =
            fyqtest::RunProgram(copy.game, copy.scratch.Path(), {"--update", "--server", BaseOf(copy.server)});
        const std::vector<std::string> lines = LogLines(run.err);
        ASSERT_FALSE(lines.empty()) << run.err;
        EXPECT_EQ(lines.back().rfind(kPastTheProbe, 0), 0u) << lines.back();
        EXPECT_EQ(run.exitCode, kUpdateModeFailed) << run.err;
        // Replaced, then gone with its closing.
        EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(copy.Probe())));
    }
}

// A GameCopyAndServer whose copy is in a folder of its own and run as a player runs it: as root,
// the scratch folder, that folder and the copy are nobody's and the game runs as nobody, so that
// files of another user bind it as they bind a player.
struct PlayersCopy : GameCopyAndServer {
    std::string folder = scratch.Join("games");
    bool asNobody = ::geteuid() == 0;
    uid_t nobodyUid = 0;
    gid_t nobodyGid = 0;

    PlayersCopy() {
        EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string moved = folder + "/quorvane";
        EXPECT_EQ(::rename(game.c_str(), moved.c_str()), 0);
        game = moved;
        if (!asNobody) return;
        const passwd* nobody = ::getpwnam("nobody");
        EXPECT_NE(nobody, nullptr) << "no user nobody to play as";
        if (nobody == nullptr) return;
        nobodyUid = nobody->pw_uid;
        nobodyGid = nobody->pw_gid;
        for (const std::string& path : {scratch.Path(), folder, game}) {
            EXPECT_EQ(::chown(path.c_str(), nobodyUid, nobodyGid), 0) << path;
        }
    }
    std::string Download() const { return game + ".download"; }
    // The copy with --update against base (the copy's own server when empty).
    fyqtest::ChildRun Update(const std::string& base = "") {
        std::string program = game;
        if (asNobody) {
            program = scratch.Join("as-nobody");
            EXPECT_TRUE(fyqtest::WriteBytes(program, "#!/bin/sh\nexec runuser -u nobody -- '" + game + "' \"$@\"\n"));
            EXPECT_EQ(::chmod(program.c_str(), 0755), 0);
        }
        return fyqtest::RunProgram(program, scratch.Path(),
                                   {"--update", "--server", base.empty() ? BaseOf(server) : base});
    }
};

// Whatever stands at the two names the update makes beside the game, the probe and the download,
// is removed without being followed, and the file made anew: the file a link leads to keeps its
// bytes, a link that leads nowhere makes nothing there, another user's read-only leftover and a
// pipe are no reason to refuse.
TEST(UpdateModeChild, WhatStandsAtTheUpdatesNamesIsRemovedAndNeverWrittenThrough) {
    enum class Stand { kLink, kLinkToNothing, kOthersReadOnly, kPipe };
    const struct {
        const char* what;
        const char* suffix;
        Stand stand;
    } cases[] = {
        {"a link at the probe to a file of the player's", ".write-test", Stand::kLink},
        {"a link at the probe to a file not there", ".write-test", Stand::kLinkToNothing},
        {"a link at the download to a file of the player's", ".download", Stand::kLink},
        {"a link at the download to a file not there", ".download", Stand::kLinkToNothing},
        {"a read-only download left by another user", ".download", Stand::kOthersReadOnly},
        {"a pipe at the download", ".download", Stand::kPipe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayersCopy copy;
        const std::string name = copy.game + c.suffix;
        const std::string notes = copy.scratch.Join("notes.txt");
        switch (c.stand) {
            case Stand::kLink:
                ASSERT_TRUE(fyqtest::WriteBytes(notes, "the player's notes"));
                ASSERT_EQ(::symlink(notes.c_str(), name.c_str()), 0);
                break;
            case Stand::kLinkToNothing: ASSERT_EQ(::symlink(notes.c_str(), name.c_str()), 0); break;
            case Stand::kOthersReadOnly:
                // The test's own user is the other one to nobody; an ordinary user's own read-only file binds it too.
                ASSERT_TRUE(fyqtest::WriteBytes(name, "left by another"));
                ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
                break;
            case Stand::kPipe: ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); break;
        }
        const fyqtest::ChildRun run = copy.Update();
        const std::vector<std::string> lines = LogLines(run.err);
        ASSERT_FALSE(lines.empty()) << run.err;
        EXPECT_EQ(lines.back().rfind(kPastTheProbe, 0), 0u) << lines.back();
        EXPECT_EQ(run.exitCode, kUpdateModeFailed) << run.err;
        // Removed, made anew, and the update's own file deleted after the refused download.
        EXPECT_TRUE(NothingAt(name));
        if (c.stand == Stand::kLink) { EXPECT_EQ(fyqtest::ReadBytes(notes), "the player's notes"); }
        if (c.stand == Stand::kLinkToNothing) { EXPECT_TRUE(NothingAt(notes)) << "made through the link"; }
    }
}

// What stands at those names and may not be removed is left there and said in words: a folder the
// player made (the probe's refusal names it, not a folder that cannot be written); another user's
// file in a folder that lets only owners remove, and a file marked unchangeable (both made by root).
enum class Unremovable { kFolder, kOthersInASharedFolder, kUnchangeable };
struct UnremovableCase {
    const char* what;
    const char* suffix;
    Unremovable stand;
    int code;
    const char* line;  // {name} is the path at which it stands, {base} the server
};

void ExpectLeftAndSaid(const UnremovableCase& c) {
    SCOPED_TRACE(c.what);
    PlayersCopy copy;
    const std::string name = copy.game + c.suffix;
    switch (c.stand) {
        case Unremovable::kFolder:
            ASSERT_EQ(::mkdir(name.c_str(), 0755), 0);
            ASSERT_TRUE(fyqtest::WriteBytes(name + "/inside", "the player's"));
            break;
        case Unremovable::kOthersInASharedFolder:
            ASSERT_TRUE(copy.asNobody);
            ASSERT_TRUE(fyqtest::WriteBytes(name, "another user's"));
            ASSERT_EQ(::chown(copy.folder.c_str(), 0, 0), 0);
            ASSERT_EQ(::chmod(copy.folder.c_str(), 01777), 0);
            break;
        case Unremovable::kUnchangeable:
            ASSERT_TRUE(fyqtest::WriteBytes(name, "unchangeable"));
            ASSERT_EQ(std::system(("chattr +i '" + name + "'").c_str()), 0);
            break;
    }
    const fyqtest::ChildRun run = copy.Update();
    if (c.stand == Unremovable::kUnchangeable) std::system(("chattr -i '" + name + "'").c_str());
    const std::vector<std::string> lines = LogLines(run.err);
    ASSERT_FALSE(lines.empty()) << run.err;
    EXPECT_EQ(lines.back(), ReplaceAll(ReplaceAll(c.line, "{name}", name), "{base}", BaseOf(copy.server)));
    EXPECT_EQ(run.exitCode, c.code) << run.err;
    EXPECT_FALSE(NothingAt(name)) << "removed";
    if (c.stand == Unremovable::kFolder) { EXPECT_EQ(fyqtest::ReadBytes(name + "/inside"), "the player's"); }
    EXPECT_TRUE(fyqtest::ReadBytes(BuiltGame()) == fyqtest::ReadBytes(copy.game)) << "the copy changed";
}

TEST(UpdateModeChild, WhatCannotBeRemovedFromTheUpdatesNamesIsLeftAndSaidInWords) {
    const bool root = ::geteuid() == 0;
    const struct {
        UnremovableCase c;
        bool byRoot;  // what stands there only root can make
    } cases[] = {
        {{"a folder at the probe", ".write-test", Unremovable::kFolder, kUpdateModeMayNotReplace,
          "1.1.113 is out, and the game cannot check that it may write beside itself: a folder stands at {name}, "
          "which the game leaves alone; it is at {base}/r"},
         false},
        {{"a folder at the download", ".download", Unremovable::kFolder, kUpdateModeFailed,
          "the update failed: the download could not be saved beside the game: a folder stands at {name}, which "
          "the game leaves alone"},
         false},
        {{"another user's download in a folder where only owners remove", ".download",
          Unremovable::kOthersInASharedFolder, kUpdateModeFailed,
          "the update failed: the download could not be saved beside the game: {name} stands in the way: this "
          "user may not remove it"},
         true},
        {{"an unchangeable file at the probe", ".write-test", Unremovable::kUnchangeable, kUpdateModeMayNotReplace,
          "1.1.113 is out, and the game cannot check that it may write beside itself: {name} stands in the way: "
          "this user may not remove it; it is at {base}/r"},
         true},
        {{"an unchangeable file at the download", ".download", Unremovable::kUnchangeable, kUpdateModeFailed,
          "the update failed: the download could not be saved beside the game: {name} stands in the way: this "
          "user may not remove it"},
         true},
    };
    for (const auto& entry : cases) {
        if (entry.byRoot && !root) continue;
        ExpectLeftAndSaid(entry.c);
    }
    if (!root) GTEST_SKIP() << "the folders were tried; another user's file and an unchangeable one need root";
}

// A copy of the built game in a folder laid out as a case asks: <fresh>/above/games/quorvane,
// where <fresh> is a new folder in /tmp, open to every user (0755) so that another user can reach
// the copy wherever the build is; with a server that offers 1.1.113.
struct GameInTmp {
    enum Who { kPlayer, kNobody, kRoot };
    std::string fresh;
    std::string above;
    std::string folder;
    std::string game;
    TestHttpServer server;
    fyqtest::EnvGuard testVersion{"FYQ_UPDATE_TEST", "1.1.100.0"};

    std::unique_ptr<test_support::TmpfsFolder> disk;

    // With onTmpfs, the game's folder is a tmpfs of its own (mounting needs root: see Disk).
    explicit GameInTmp(bool onTmpfs = false) {
        std::string pattern = "/tmp/fyq-update-XXXXXX";
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        fresh = pattern;
        EXPECT_EQ(::chmod(fresh.c_str(), 0755), 0);
        above = fresh + "/above";
        folder = above + "/games";
        game = folder + "/quorvane";
        EXPECT_EQ(::mkdir(above.c_str(), 0755), 0);
        if (onTmpfs) {
            disk = std::make_unique<test_support::TmpfsFolder>(above, "games", 64 * 1024);
            if (!disk->Mounted()) return;
        } else {
            EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
        }
        // A tmpfs lets every user write to its top by default.
        EXPECT_EQ(::chmod(folder.c_str(), 0755), 0);
        EXPECT_TRUE(fyqtest::WriteBytes(game, fyqtest::ReadBytes(BuiltGame())));
        EXPECT_EQ(::chmod(game.c_str(), 0755), 0);
        fyqtest::Scratch scratch;
        const fyqtest::CertificateAndKey root = fyqtest::MakeCertificate(fyqtest::ReleaseRoot(), nullptr);
        const fyqtest::CertificateAndKey maker =
            fyqtest::MakeCertificate(fyqtest::ReleaseSigner(kMaker, kMakerNumber), &root);
        EXPECT_TRUE(ServeRelease(server, fyqtest::SignedRelease(scratch, 113, maker)));
    }
    ~GameInTmp() {
        disk.reset();
        std::error_code ignored;
        std::filesystem::remove_all(fresh, ignored);
    }
    static uid_t Uid(Who who) { return who == kNobody ? 65534 : who == kRoot ? 0 : ::geteuid(); }
    // --update as the player (nobody, or this user): the per-user folders are the player's.
    fyqtest::ChildRun Update(Who player) {
        const uid_t uid = Uid(player);
        for (const char* home : {"/data", "/cfg"}) {
            EXPECT_EQ(::mkdir((fresh + home).c_str(), 0700), 0);
            EXPECT_EQ(::chown((fresh + home).c_str(), uid, uid), 0);
        }
        std::string program = game;
        if (player == kNobody) {
            program = fresh + "/as-nobody";
            EXPECT_TRUE(fyqtest::WriteBytes(program, "#!/bin/sh\nexec runuser -u nobody -- '" + game + "' \"$@\"\n"));
            EXPECT_EQ(::chmod(program.c_str(), 0755), 0);
        }
        return fyqtest::RunProgram(program, fresh, {"--update", "--server", BaseOf(server)});
    }
};

// A game in a folder that users other than the player may change (write to, or own), or below
// one, does not update itself: said in words before any download, with where the new one is. A
// shared folder that lets only owners remove (sticky) is no bar when the game is the player's own,
// nor a folder its owner's own group may write (as root's group is root's alone).
TEST(UpdateModeChild, AFolderOthersMayChangeIsRefusedInWordsBeforeAnyDownload) {
    const bool root = ::geteuid() == 0;
    using Who = GameInTmp::Who;
    const struct {
        const char* what;
        mode_t aboveMode, folderMode;
        Who folderOwner, gameOwner, player;
        gid_t folderGroup;  // 0: left as made
        int code;
        const char* line;  // {above} and {base}; a line ending in "*" is a prefix
    } cases[] = {
        {"a folder any user may write", 0755, 0777, Who::kPlayer, Who::kPlayer, Who::kPlayer, 0,
         kUpdateModeMayNotReplace,
         "1.1.113 is out, and the folder the game is in may be changed by other users: any user may write to it; it "
         "is at {base}/r"},
        {"a folder above the game's that any user may write", 0777, 0755, Who::kPlayer, Who::kPlayer, Who::kPlayer,
         0, kUpdateModeMayNotReplace,
         "1.1.113 is out, and a folder above the game's, {above}, may be changed by other users: any user may write "
         "to it; it is at {base}/r"},
        {"a folder a group of others may write", 0755, 0775, Who::kRoot, Who::kRoot, Who::kRoot, 100,
         kUpdateModeMayNotReplace,
         "1.1.113 is out, and the folder the game is in may be changed by other users: the group users may write to "
         "it; it is at {base}/r"},
        {"a folder only its owner's own group may write", 0755, 0775, Who::kRoot, Who::kRoot, Who::kRoot, 0,
         kUpdateModeFailed, "the update failed: the download was refused: *"},
        {"another user's folder", 0755, 0755, Who::kNobody, Who::kRoot, Who::kRoot, 0, kUpdateModeMayNotReplace,
         "1.1.113 is out, and the folder the game is in may be changed by other users: it is nobody's; it is at "
         "{base}/r"},
        {"a shared folder only owners remove from, the game another's", 0755, 01777, Who::kRoot, Who::kRoot,
         Who::kNobody, 0, kUpdateModeMayNotReplace,
         "1.1.113 is out, and the folder the game is in may be changed by other users: any user may write to it; it "
         "is at {base}/r"},
        {"a shared folder only owners remove from, the game the player's", 0755, 01777, Who::kRoot, Who::kNobody,
         Who::kNobody, 0, kUpdateModeFailed, "the update failed: the download was refused: *"},
    };
    int tried = 0;
    for (const auto& c : cases) {
        const bool needsRoot = c.folderOwner != Who::kPlayer || c.gameOwner != Who::kPlayer ||
                               c.player != Who::kPlayer || c.folderGroup != 0;
        if (needsRoot && !root) continue;
        SCOPED_TRACE(c.what);
        ++tried;
        GameInTmp copy;
        ASSERT_EQ(::chown(copy.game.c_str(), GameInTmp::Uid(c.gameOwner), static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chown(copy.folder.c_str(), GameInTmp::Uid(c.folderOwner),
                          c.folderGroup != 0 ? c.folderGroup : static_cast<gid_t>(-1)),
                  0);
        ASSERT_EQ(::chmod(copy.folder.c_str(), c.folderMode), 0);
        ASSERT_EQ(::chmod(copy.above.c_str(), c.aboveMode), 0);
        const fyqtest::ChildRun run = copy.Update(c.player);
        const std::vector<std::string> lines = LogLines(run.err);
        ASSERT_FALSE(lines.empty()) << run.err;
        ExpectLines({lines.back()}, {c.line}, {{"{above}", copy.above}, {"{base}", BaseOf(copy.server)}}, c.what);
        EXPECT_EQ(run.exitCode, c.code) << run.err;
        const bool refused = c.code == kUpdateModeMayNotReplace;
        EXPECT_EQ(copy.server.LastRequest("/r", nullptr, nullptr), !refused) << "the release was downloaded";
        EXPECT_TRUE(fyqtest::ReadBytes(copy.game) == fyqtest::ReadBytes(BuiltGame())) << "the copy changed";
    }
    EXPECT_GE(tried, 2);
    if (!root) GTEST_SKIP() << "the folders of this user were tried; a group's, another user's and a shared one need root";
}

// A game in a folder whose access list lets another user write to it does not update itself,
// however long the list: one of a few entries, and one of 600 readers and that user, longer than
// 4 KiB (which only some disks keep, as tmpfs does). A list as long that lets nobody else write
// is no bar.
TEST(UpdateModeChild, AFolderWhoseAccessListLetsOthersWriteIsRefusedHoweverLongTheList) {
    const bool root = ::geteuid() == 0;
    constexpr uint32_t kNobody = 65534;
    std::vector<std::pair<uint32_t, uint16_t>> readers;
    for (uint32_t id = 20000; id < 20600; ++id) readers.push_back({id, 4});
    std::vector<std::pair<uint32_t, uint16_t>> readersAndAWriter = readers;
    readersAndAWriter.push_back({kNobody, 7});
    const std::string refused =
        "1.1.113 is out, and the folder the game is in may be changed by other users: its access list lets the user "
        "nobody write to it; it is at {base}/r";
    const struct {
        const char* what;
        bool onTmpfs;
        std::vector<std::pair<uint32_t, uint16_t>> users;
        int code;
        std::string line;  // {base}; a line ending in "*" is a prefix
    } cases[] = {
        {"a short list that lets nobody write", false, {{kNobody, 7}}, kUpdateModeMayNotReplace, refused},
        {"600 readers and nobody writing", true, readersAndAWriter, kUpdateModeMayNotReplace, refused},
        {"600 readers", true, readers, kUpdateModeFailed, "the update failed: the download was refused: *"},
    };
    int tried = 0;
    for (const auto& c : cases) {
        if (c.onTmpfs && !root) continue;
        SCOPED_TRACE(c.what);
        ++tried;
        GameInTmp copy(c.onTmpfs);
        if (c.onTmpfs) ASSERT_TMPFS_MOUNTED(*copy.disk);
        const std::string list = AccessList(c.users);
        if (c.onTmpfs) { EXPECT_GT(list.size(), 4096u); }
        ASSERT_EQ(::setxattr(copy.folder.c_str(), "system.posix_acl_access", list.data(), list.size(), 0), 0)
            << std::strerror(errno);
        ASSERT_EQ(::getxattr(copy.folder.c_str(), "system.posix_acl_access", nullptr, 0),
                  static_cast<ssize_t>(list.size()));
        const fyqtest::ChildRun run = copy.Update(GameInTmp::kPlayer);
        const std::vector<std::string> lines = LogLines(run.err);
        ASSERT_FALSE(lines.empty()) << run.err;
        ExpectLines({lines.back()}, {c.line}, {{"{base}", BaseOf(copy.server)}}, c.what);
        EXPECT_EQ(run.exitCode, c.code) << run.err;
        const bool downloaded = c.code != kUpdateModeMayNotReplace;
        EXPECT_EQ(copy.server.LastRequest("/r", nullptr, nullptr), downloaded) << "whether the release was downloaded";
        EXPECT_TRUE(fyqtest::ReadBytes(copy.game) == fyqtest::ReadBytes(BuiltGame())) << "the copy changed";
    }
    EXPECT_GE(tried, 1);
    if (!root) GTEST_SKIP() << "a short list was tried; a list longer than 4 KiB needs a tmpfs, which needs root";
}

// With an access list on a folder, the mode's group bits are the list's mask, not the owning
// group's rights: a player's 0755 folder given to another user (setfacl -m u:daemon:rwx) shows 0775,
// and is refused for what the list says: that user may write, not the group. A list that gives the
// owning group write is refused for the group (as a player, whose group is not theirs alone); a
// list whose mask keeps the user it names from writing is no bar.
TEST(UpdateModeChild, AFolderWhoseAccessListLetsAnotherWriteIsRefusedForTheList) {
    const passwd* daemon = ::getpwnam("daemon");
    ASSERT_NE(daemon, nullptr) << "no user daemon to give the folder to";
    const uint32_t daemonUid = daemon->pw_uid;
    const group* users = ::getgrnam("users");
    ASSERT_NE(users, nullptr) << "no group users to give the folder to";
    const uint32_t usersGid = users->gr_gid;
    const std::string refused = "1.1.113 is out, and the folder the game is in may be changed by other users: ";
    const struct {
        const char* what;
        uint16_t group;
        std::vector<NamedEntry> named;
        int mask;
        bool groupNotThePlayersAlone;  // the case needs the player's group to be shared (played as nobody)
        int code;
        std::string line;  // {base} and {group}; a line ending in "*" is a prefix
    } cases[] = {
        {"a user named with write", 5, {{0x02, daemonUid, 7}}, -1, false, kUpdateModeMayNotReplace,
         refused + "its access list lets the user daemon write to it; it is at {base}/r"},
        {"a group named with write", 5, {{0x08, usersGid, 7}}, -1, false, kUpdateModeMayNotReplace,
         refused + "its access list lets the group users write to it; it is at {base}/r"},
        {"readers named, and a user with write", 5, {{0x02, 20001, 5}, {0x02, daemonUid, 7}, {0x02, 20002, 4}}, -1,
         false, kUpdateModeMayNotReplace, refused + "its access list lets the user daemon write to it; it is at {base}/r"},
        {"the owning group given write", 7, {}, -1, true, kUpdateModeMayNotReplace,
         refused + "the group {group} may write to it; it is at {base}/r"},
        {"a user named with write, kept from it by the mask", 5, {{0x02, daemonUid, 7}}, 5, false, kUpdateModeFailed,
         std::string(kPastTheProbe) + "*"},
    };
    int tried = 0;
    for (const auto& c : cases) {
        PlayersCopy copy;
        if (c.groupNotThePlayersAlone && !copy.asNobody) continue;
        SCOPED_TRACE(c.what);
        ++tried;
        struct stat st;
        ASSERT_EQ(::stat(copy.folder.c_str(), &st), 0);
        const group* folderGroup = ::getgrgid(st.st_gid);
        ASSERT_NE(folderGroup, nullptr);
        const std::string groupName = folderGroup->gr_name;
        ASSERT_EQ(st.st_mode & 07777, 0755u);
        const std::string list = AccessListOf(c.group, c.named, c.mask);
        ASSERT_EQ(::setxattr(copy.folder.c_str(), "system.posix_acl_access", list.data(), list.size(), 0), 0)
            << std::strerror(errno);
        ASSERT_EQ(::stat(copy.folder.c_str(), &st), 0);
        EXPECT_EQ((st.st_mode & 070) >> 3, static_cast<unsigned>(c.mask < 0 ? 7 : c.mask)) << "the mask is the mode's group";
        const fyqtest::ChildRun run = copy.Update();
        const std::vector<std::string> lines = LogLines(run.err);
        ASSERT_FALSE(lines.empty()) << run.err;
        ExpectLines({lines.back()}, {c.line}, {{"{base}", BaseOf(copy.server)}, {"{group}", groupName}}, c.what);
        EXPECT_EQ(run.exitCode, c.code) << run.err;
        EXPECT_TRUE(fyqtest::ReadBytes(copy.game) == fyqtest::ReadBytes(BuiltGame())) << "the copy changed";
    }
    EXPECT_GE(tried, 4);
    if (tried < 5) GTEST_SKIP() << "the owning group's write refuses only a group others share: played as nobody, as root";
}

// A folder that its owner's group may write, where the group is named as the owner and lists
// nobody else, but is another account's own group: that account may write to it, so the game
// does not update itself. The account is one of a list of accounts the game alone sees (a copy
// of the system's list with it added, put in place for the game's run only).
TEST(UpdateModeChild, AFolderWritableByAGroupThatIsAnotherAccountsOwnIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "the game's own list of accounts, and a folder of root's group, need root";
    GameInTmp copy;
    ASSERT_EQ(::chown(copy.folder.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(copy.folder.c_str(), 0775), 0);
    const std::string accounts = copy.fresh + "/passwd";
    ASSERT_TRUE(fyqtest::WriteBytes(accounts, fyqtest::ReadAll("/etc/passwd") +
                                                  "fyqother:x:4321:0:another account:/nonexistent:/usr/sbin/nologin\n"));
    // The game runs where the system's list is that copy: in a mount namespace of its own.
    const std::string program = copy.fresh + "/with-the-other-account";
    ASSERT_TRUE(fyqtest::WriteBytes(program, "#!/bin/sh\nexec unshare --mount --propagation private sh -c "
                                             "'mount --bind \"$0\" /etc/passwd && exec \"$@\"' '" +
                                                 accounts + "' '" + copy.game + "' \"$@\"\n"));
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    for (const char* home : {"/data", "/cfg"}) ASSERT_EQ(::mkdir((copy.fresh + home).c_str(), 0700), 0);
    const fyqtest::ChildRun run =
        fyqtest::RunProgram(program, copy.fresh, {"--update", "--server", BaseOf(copy.server)});
    const std::vector<std::string> lines = LogLines(run.err);
    ASSERT_FALSE(lines.empty()) << run.err;
    EXPECT_EQ(lines.back(), "1.1.113 is out, and the folder the game is in may be changed by other users: the group "
                            "root may write to it; it is at " + BaseOf(copy.server) + "/r");
    EXPECT_EQ(run.exitCode, kUpdateModeMayNotReplace) << run.err;
    EXPECT_FALSE(copy.server.LastRequest("/r", nullptr, nullptr)) << "the release was downloaded";
    EXPECT_TRUE(fyqtest::ReadBytes(copy.game) == fyqtest::ReadBytes(BuiltGame())) << "the copy changed";
}

// A game in a folder it cannot write, with a probe of an earlier run left there: the folder is
// what refuses, and the words say so with the cause.
TEST(UpdateModeChild, AFolderTheGameCannotWriteIsSaidWithItsCause) {
    PlayersCopy copy;
    ASSERT_TRUE(fyqtest::WriteBytes(copy.Probe(), "left behind"));
    ASSERT_EQ(::chmod(copy.folder.c_str(), 0555), 0);
    const fyqtest::ChildRun run = copy.Update();
    ::chmod(copy.folder.c_str(), 0755);
    const std::vector<std::string> lines = LogLines(run.err);
    ASSERT_FALSE(lines.empty()) << run.err;
    EXPECT_EQ(lines.back(), "1.1.113 is out, and the folder the game is in cannot be written to: this user may not "
                            "write there; it is at " + BaseOf(copy.server) + "/r");
    EXPECT_EQ(run.exitCode, kUpdateModeMayNotReplace) << run.err;
    EXPECT_EQ(fyqtest::ReadBytes(copy.Probe()), "left behind");
}

// The lines between the start of the download and its end, each saying how far it came: further
// each time, with the share of size it is. Their counts.
std::vector<uint64_t> ProgressLines(const std::vector<std::string>& lines, uint64_t size) {
    std::vector<uint64_t> counts;
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        unsigned long long got = 0, of = 0;
        int percent = -1;
        if (std::sscanf(lines[i].c_str(), "downloaded %llu of %llu bytes (%d%%)", &got, &of, &percent) != 3) {
            ADD_FAILURE() << "not a line of progress: " << lines[i];
            continue;
        }
        EXPECT_EQ(of, size) << lines[i];
        EXPECT_EQ(percent, static_cast<int>(got * 100 / size)) << lines[i];
        if (!counts.empty()) { EXPECT_GT(got, counts.back()) << lines[i]; }
        counts.push_back(got);
    }
    return counts;
}

// A download that trickles, one byte a second, or stops after its head: the game shows how far it
// has come every few seconds, not at every byte, and ends within seconds saying that the download
// stalled, not that the server did not answer.
TEST(UpdateModeChild, ADownloadThatStallsEndsSayingSoAfterShowingHowFarItCame) {
    const struct {
        const char* what;
        int intervalMs;  // between bytes of the body
        const char* said;
    } cases[] = {
        {"one byte a second", 1000, "the update failed: the download stalled at "},
        {"nothing after the head", 600000, "the update failed: the download stalled at 0 bytes: nothing came for "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayersCopy copy;
        // The drip promises 100000 bytes; it holds for longer than a game without a floor would wait.
        const std::string answer = fyqtest::VersionAnswer("1.1.113.0", std::string(100000, 'x'));
        fyqtest::SlowServer slow(fyqtest::Holding::DripBody, c.intervalMs, 60000, "GET /r ",
                                 [&](const std::string&) { return fyqtest::Reply(200, answer); });
        const fyqtest::ChildRun run = copy.Update(slow.Base());
        const std::vector<std::string> lines = LogLines(run.err);
        ASSERT_GE(lines.size(), 2u) << run.err;
        EXPECT_EQ(lines[1], "downloading 1.1.113, 100000 bytes, from " + slow.Base() + "/r");
        EXPECT_EQ(lines.back().rfind(c.said, 0), 0u) << lines.back();
        EXPECT_EQ(run.exitCode, kUpdateModeFailed) << run.err;
        EXPECT_EQ(run.err.find("nothing came from the server"), std::string::npos) << run.err;
        const std::vector<uint64_t> counts = ProgressLines(lines, 100000);
        if (c.intervalMs < 10000) {
            ASSERT_GE(counts.size(), 2u) << run.err;
            EXPECT_LT(counts.size(), counts.back()) << "a line for every byte";
        } else {
            EXPECT_TRUE(counts.empty()) << run.err;
        }
        EXPECT_TRUE(NothingAt(copy.Download()));
    }
}

// A copy of the game updating itself from a server that offers bytes of a given size as 1.1.113
// and sends the download at the pace of its steps; what the game printed, and what the server
// saw of it.
struct PacedUpdate {
    GameCopyAndServer copy;
    fyqtest::PacedServer server;
    fyqtest::ChildRun run;
    std::vector<std::string> lines;

    PacedUpdate(uint64_t offered, std::vector<fyqtest::PacedStep> steps)
        : server("GET /r ", std::move(steps), [offered](const std::string&) {
              return fyqtest::Reply(200, fyqtest::VersionAnswer("1.1.113.0", std::string(offered, 'x')));
          }) {
        run = fyqtest::RunProgram(copy.game, copy.scratch.Path(), {"--update", "--server", server.Base()});
        lines = LogLines(run.err);
    }
    std::string Last() const { return lines.empty() ? std::string("(no lines)") : lines.back(); }
};

// What a download that came whole ends with: its bytes are not a signed program.
constexpr const char* kCameWhole = "the update failed: the download was refused: it is not signed";

// A download whose head came, then 3,000 bytes in a second and a half, then nothing, ends when
// nothing has come for ten seconds since the last byte, as its words say: before the byte the
// server sends fifteen seconds after it. Its one
// line of progress shows how far it came, and what share of the whole that is.
TEST(UpdateModeChild, AStallIsCountedFromTheLastByteThatCame) {
    const std::string thousand(1000, 'x');
    PacedUpdate update(10000, {{0, fyqtest::PacedHead(10000)}, {500, thousand}, {500, thousand}, {500, thousand},
                               {15000, "x"}});
    EXPECT_EQ(update.Last(), "the update failed: the download stalled at 3000 bytes: nothing came for 10 seconds")
        << update.run.err;
    EXPECT_EQ(update.run.exitCode, kUpdateModeFailed);
    ASSERT_TRUE(update.server.WaitUntilClientLeft()) << "the server never saw the game leave";
    EXPECT_EQ(update.server.StepsSentWhenClientLeft(), 4) << "the game waited past the byte that came 15 s later";
    EXPECT_EQ(ProgressLines(update.lines, 10000), std::vector<uint64_t>{3000}) << update.run.err;
    EXPECT_NE(update.run.err.find("downloaded 3000 of 10000 bytes (30%)"), std::string::npos) << update.run.err;
}

// A download that starts well and then slows to a byte a second: each stretch of ten seconds
// counts its own bytes, so the slow one is told as the stall it is, with how little came in it.
TEST(UpdateModeChild, ADownloadThatSlowsToATrickleAfterAGoodStartEndsAsStalled) {
    std::vector<fyqtest::PacedStep> steps = {{0, fyqtest::PacedHead(10000) + std::string(3000, 'x')}};
    const std::vector<fyqtest::PacedStep> trickle = fyqtest::EveryInterval(120, 1000, "x");
    steps.insert(steps.end(), trickle.begin(), trickle.end());
    PacedUpdate update(10000, steps);
    unsigned long long at = 0, came = 0;
    ASSERT_EQ(std::sscanf(update.Last().c_str(),
                          "the update failed: the download stalled at %llu bytes: only %llu came in the last 10 seconds",
                          &at, &came),
              2)
        << update.run.err;
    EXPECT_LT(came, 1024u);
    EXPECT_GT(at, 3000u);
    EXPECT_EQ(update.run.exitCode, kUpdateModeFailed);
    const std::vector<uint64_t> counts = ProgressLines(update.lines, 10000);
    ASSERT_FALSE(counts.empty()) << update.run.err;
}

// The answer's head may be slow to come: the stall is counted from the head, so a download whose
// head came after fifteen seconds and its body at once comes whole.
TEST(UpdateModeChild, AHeadThatComesLateIsNoStall) {
    PacedUpdate update(20000, {{15000, fyqtest::PacedHead(20000) + std::string(20000, 'x')}});
    EXPECT_EQ(update.Last(), kCameWhole) << update.run.err;
}

// 600 KiB at 50 KiB a second is a slow line, not a stalled one: it comes whole.
TEST(UpdateModeChild, ADownloadAtFiftyKilobytesASecondIsNoStall) {
    std::vector<fyqtest::PacedStep> steps = {{0, fyqtest::PacedHead(600 * 1024)}};
    const std::vector<fyqtest::PacedStep> flow = fyqtest::EveryInterval(120, 100, std::string(5 * 1024, 'x'));
    steps.insert(steps.end(), flow.begin(), flow.end());
    PacedUpdate update(600 * 1024, steps);
    EXPECT_EQ(update.Last(), kCameWhole) << update.run.err;
    ProgressLines(update.lines, 600 * 1024);
}

// Answered all along, but a kibibyte every five seconds (each stretch of ten seconds above the
// stall floor): 64 KiB would take five minutes, more than a download of its size is given. It is
// ended, saying so, once its rate is known, long before the server is done; not at the deadline,
// as if the server had not answered.
TEST(UpdateModeChild, ADownloadTooSlowToFinishIsEndedSayingSo) {
    std::vector<fyqtest::PacedStep> steps = {{0, fyqtest::PacedHead(65536) + std::string(1024, 'x')}};
    const std::vector<fyqtest::PacedStep> trickle = fyqtest::EveryInterval(63, 5000, std::string(1024, 'x'));
    steps.insert(steps.end(), trickle.begin(), trickle.end());
    PacedUpdate update(65536, steps);
    unsigned long long came = 0, seconds = 0, minutes = 0;
    ASSERT_EQ(std::sscanf(update.Last().c_str(),
                          "the update failed: the download is too slow: %llu of 65536 bytes came in %llu seconds; at "
                          "that rate it would take %llu minutes in all, more than the 2 minutes a download of its size "
                          "is given",
                          &came, &seconds, &minutes),
              3)
        << update.run.err;
    EXPECT_GE(minutes, 3u);
    EXPECT_EQ(update.run.err.find("took longer than"), std::string::npos) << update.run.err;
    ASSERT_TRUE(update.server.WaitUntilClientLeft()) << "the server never saw the game leave";
    EXPECT_LT(update.server.StepsSentWhenClientLeft(), 20) << "the game waited for most of the trickle";
    ProgressLines(update.lines, 65536);
}

// A server that sends no length and holds the connection open after the last byte: the download
// is whole once the offer's size has come, not stalled at 100%.
TEST(UpdateModeChild, ABodyWithoutALengthIsWholeOnceTheOffersSizeCame) {
    PacedUpdate update(65536, {{0, fyqtest::PacedHead() + std::string(65536, 'x')}});
    EXPECT_EQ(update.Last(), kCameWhole) << update.run.err;
    EXPECT_EQ(update.run.err.find("stalled"), std::string::npos) << update.run.err;
}

// A server that requires a newer version than this one and offers none, or offers only one that
// cannot be taken (not newer than this one, or below the server's own minimum): refused in words
// before any download, and the server asked nothing beyond the check.
TEST(UpdateModeChild, ARequiredVersionWithNothingToTakeIsRefusedBeforeAnyDownload) {
    const std::string release(1000, 'r');
    const auto requiring = [&](const std::string& version) {
        return "{\"minimum\":\"9.0\"," + fyqtest::VersionAnswer(version, release).substr(1);
    };
    const struct {
        std::string answer;
        const char* said;
    } cases[] = {
        {R"({"minimum":"1.2"})", "the server needs version 1.2.0 or newer, and offers none to download"},
        {R"({"minimum":"1.2","latest":null})", "the server needs version 1.2.0 or newer, and offers none to download"},
        {requiring("0.0.0.1"),
         "the server needs version 9.0.0 or newer, and offers only 0.0.0.1, which is not newer than this one"},
        {requiring("1.1.100.0"),
         "the server needs version 9.0.0 or newer, and offers only 1.1.100, which is not newer than this one"},
        {requiring("5.0"), "the server needs version 9.0.0 or newer, and offers only 5.0.0, which is older than that"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        fyqtest::Scratch scratch;
        fyqtest::EnvGuard testVersion("FYQ_UPDATE_TEST", "1.1.100.0");
        TestHttpServer server;
        server.SetRoute("/api/v1/version?have=1.1.100.0", 200, c.answer);
        server.SetRoute("/r", 200, release);
        ASSERT_TRUE(server.Start());
        const std::string base = BaseOf(server);
        const fyqtest::ChildRun run = fyqtest::RunProgram(BuiltGame(), scratch.Path(), {"--update", "--server", base});
        EXPECT_EQ(run.exitCode, kUpdateModeFailed) << run.err;
        ExpectLines(LogLines(run.err), {"this is 1.1.100; asking {base}", std::string("the update failed: ") + c.said},
                    {{"{base}", base}}, c.answer);
        EXPECT_EQ(server.RequestCount(), 1);
    }
}

// Two copies of the game in one folder asking at the same moment: neither takes the other's
// probe for a folder it cannot write.
TEST(UpdateModeChild, TwoCopiesProbingTheFolderAtOnceBothGoOn) {
    GameCopyAndServer copy;
    const std::string base = BaseOf(copy.server);
    std::string command;
    for (const char* seat : {"a", "b"}) {
        const std::string folder = copy.scratch.Join(seat);
        command += "XDG_DATA_HOME='" + folder + "/data' XDG_CONFIG_HOME='" + folder +
                   "/cfg' SDL_AUDIODRIVER=dummy timeout -s KILL " + std::to_string(fyqtest::kChildGuardSeconds) +
                   " '" + copy.game + "' --data '" FYQ_BUILD_DIR "' --update --server " + base + " 2>'" + folder +
                   ".err' >/dev/null & ";
    }
    command += "wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* seat : {"a", "b"}) {
        const std::string err = fyqtest::ReadAll(copy.scratch.Join(seat) + ".err");
        const std::vector<std::string> lines = LogLines(err);
        ASSERT_FALSE(lines.empty()) << seat << ": " << err;
        EXPECT_EQ(lines.back().find("cannot be written to"), std::string::npos) << seat << ": " << lines.back();
        // Past the probe, each ends at the download: its check, or its read when the other copy
        // had just taken the file away.
        const std::string quorvaneDownload = "quorvane.download could not be read";
        EXPECT_TRUE(lines.back().rfind("the update failed: the download", 0) == 0 ||
                    lines.back().find(quorvaneDownload) != std::string::npos)
            << seat << ": " << lines.back();
    }
    EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(copy.Probe())));
}

// The transfer library's own texts never reach the player: the built game says what went wrong
// in its words, as its update page does, and ends as a failed check.
TEST(UpdateModeChild, AFailedTransferIsSaidInTheGamesWords) {
    const struct {
        const char* what;
        std::string answer;
        const char* said;
    } cases[] = {
        {"a redirect to plain HTTP", "HTTP/1.1 302 X\r\nLocation: http://127.0.0.1:9/r\r\nContent-Length: 0\r\n\r\n",
         "the server's address is not one the game can use"},
        {"an answer broken off mid-way", "HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nbroken",
         "the connection to the server broke off"},
        // What the server sends wrong is the server's fault, whatever the library calls it.
        {"a header line of 20 MB", "HTTP/1.1 200 X\r\nX-Big: " + std::string(20 << 20, 'a') + "\r\n\r\n",
         "the server sent an answer the game cannot read"},
        {"a head of 20000 lines", "HTTP/1.1 200 X\r\n" + Repeated("X-Line: " + std::string(1000, 'a') + "\r\n", 20000) + "\r\n",
         "the server sent an answer the game cannot read"},
        {"a status line no server sends", "HTTP/9.9 999999999999\r\nContent-Length: 0\r\n\r\n",
         "the server sent an answer the game cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fyqtest::Scratch scratch;
        fyqtest::RawServer server([&](const std::string&) { return c.answer; });
        const fyqtest::ChildRun run = fyqtest::RunProgram(BuiltGame(), scratch.Path(), {"--update", "--server", server.Base()});
        EXPECT_EQ(run.exitCode, kUpdateModeCheckFailed) << run.err;
        const std::vector<std::string> lines = LogLines(run.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), std::string("the check failed: ") + c.said) << run.err;
        EXPECT_EQ(run.err.find("(56)"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("(1)"), std::string::npos) << run.err;
    }
}

}  // namespace
