// The online name registered from the name screen at a loopback server, with the identity kept in
// a real file: where the focus waits once the name stands, a name the server sends that no typed
// name could be, and two copies of the game registering at once, each a process of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Settings.h"
#include "diagnostics/TestHttpServer.h"
#include "foundation/JsonLayer.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/JoinController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/ScreenOutcomes.h"
#include "net/NetplaySession.h"
#include "online/Hashing.h"
#include "online/Identity.h"
#include "online/IdentityAtStart.h"
#include "online/ServerAddress.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "screens/FieldScreen.h"
#include "screens/SlabMenuScreen.h"
#include "support/FileBytes.h"
#include "support/FolderHolder.h"
#include "support/GatedNameServer.h"
#include "support/GameChild.h"
#include "support/HangGuard.h"
#include "support/HeldToPermissions.h"
#include "support/ScratchRoot.h"
#include "support/TestText.h"

namespace online_name_test {

namespace fs = std::filesystem;

constexpr int32_t kVkEnter = 13;

std::string ChallengeAnswer() {
    const ByteVector challenge(32, 0x5A);
    return "{\"challenge\":\"" + EncodeBase64Url(challenge.data(), challenge.size()) + "\"}";
}

// A registration server that gives every key the same player and name.
void ServeRegistration(TestHttpServer& server, const std::string& player, const std::string& name) {
    server.SetRoute("/api/v1/players/challenge", 200, ChallengeAnswer());
    server.SetRoute("/api/v1/players", 201, "{\"player\":\"" + player + "\",\"name\":\"" + name + "\"}");
}

std::string UrlOf(const TestHttpServer& server) { return "http://127.0.0.1:" + std::to_string(server.Port()); }

void ChooseFromMultiplayer(int32_t item) {
    ASSERT_TRUE(MultiplayerMenuScreen.Focus(item));
    HandleScreenOutcome(&MultiplayerMenuScreen, MultiplayerMenuScreen.Act(kActionAccept));
}

// The name typed afresh into the name screen's field.
void TypeName(const std::u16string& name) {
    CFieldScreen& screen = OnlineNameScreen;
    ASSERT_TRUE(screen.Focus(kFieldWidget));
    if (!screen.IsEditing()) HandleScreenOutcome(&screen, screen.Act(kActionAccept));
    for (int i = 0; i < 40; ++i) HandleScreenOutcome(&screen, screen.KeyDown(8));
    for (char16_t c : name) HandleScreenOutcome(&screen, screen.Char(c));
    HandleScreenOutcome(&screen, screen.KeyDown(kVkEnter));
}

void PressAccept() {
    ASSERT_TRUE(OnlineNameScreen.Focus(kFieldAccept));
    HandleScreenOutcome(&OnlineNameScreen, OnlineNameScreen.Act(kActionAccept));
}

// Polls the registration as the main loop does until the accept button is back (false at the
// hang guard: the answer never came).
bool WaitForTheAnswer() {
    return fyqtest::WaitUntil([] {
        PollNameRegistration();
        return OnlineNameScreen.acceptLabel != u"Asking the server";
    }, std::chrono::milliseconds(5));
}

std::string ReadFileText(const fs::path& path) { return fyqtest::ReadAll(path.string()); }

// What the Multiplayer menu says of the name online.
std::string NameItemDetail() {
    for (const auto& item : MultiplayerMenuScreen.items)
        if (item.id == 33) return Narrow(item.detail);
    return "(no name item)";
}

// The name the identity file knows for a server, as a copy started now reads it.
std::string NameInFile(const fs::path& identity, const std::string& url) {
    Identity read;
    CTString error;
    if (!ReadIdentityFile(read, CTString(plat::Utf8ToUtf16(identity.string())), error)) return Narrow(error);
    const IdentityServer* entry = read.FindServer(CTString(plat::Utf8ToUtf16(url)));
    return entry ? Narrow(entry->name) : std::string("(none)");
}

struct OnlineName : ::testing::Test {
    fs::path root = test_support::MakeScratchRoot("online-name");
    fs::path identityFile = root / "cfg" / "identity.json";
    TestHttpServer server;
    CTString savedServer = ReadServerUrl();
    CTString savedName = g_Settings.userName;

    void SetUp() override {
        fs::create_directories(identityFile.parent_path());
        ResetFrontEndFlow();
        EndNetplay();
        Netplay().serverRegistersNoNames = false;
        PendingOnlineAction = 0;
        PlayerIdentity() = Identity();
        PlayerIdentity().path = CTString(plat::Utf8ToUtf16(identityFile.string()));
        g_Settings.userName = u"Bea";
    }
    void TearDown() override {
        server.Stop();
        ReadServerUrl() = savedServer;
        g_Settings.userName = savedName;
        PlayerIdentity() = Identity();
        ResetFrontEndFlow();
        test_support::RemoveScratchRoot(root);
    }
    void StartServer() {
        ASSERT_TRUE(server.Start());
        ReadServerUrl() = CTString(plat::Utf8ToUtf16(UrlOf(server)));
        SetFrontEndState(kStateMultiplayer);
    }
    // The name typed on the open name screen and sent; the screen says what the server answered.
    void Register(const std::u16string& name, const char* said) {
        ASSERT_NO_FATAL_FAILURE(TypeName(name));
        ASSERT_NO_FATAL_FAILURE(PressAccept());
        ASSERT_TRUE(WaitForTheAnswer());
        ASSERT_EQ(Narrow(OnlineNameScreen.status), said) << Narrow(OnlineNameScreen.error);
    }
    // At a server that registers "Robin" and renames to "Robyn", the name screen opened from the
    // Multiplayer menu and "Robin" registered.
    // folderHeld: another copy holds the identity's folder meanwhile (the key made before).
    void RegisterRobin(bool folderHeld = false) {
        ServeRegistration(server, "0123456789abcdef", "Robin");
        server.SetRoute("/api/v1/players/rename", 200, "{\"player\":\"0123456789abcdef\",\"name\":\"Robyn\"}");
        ASSERT_NO_FATAL_FAILURE(StartServer());
        std::optional<fyqtest::FolderHolder> holder;
        if (folderHeld) {
            CTString error;
            ASSERT_TRUE(MakeAndSaveIdentity(PlayerIdentity(), error)) << Narrow(error);
            holder.emplace(plat::Utf8ToUtf16(identityFile.string()));
            ASSERT_TRUE(holder->Holds());
        }
        ChooseFromMultiplayer(33);
        ASSERT_NO_FATAL_FAILURE(Register(u"Robin", "Registered as Robin"));
    }
    // Back on the Multiplayer menu, the game pointed at a second server, and a name registered
    // there: a save of the identity that has the folder.
    void RegisterAtASecondServer(TestHttpServer& second) {
        ServeRegistration(second, "fedcba9876543210", "Wren");
        ASSERT_TRUE(second.Start());
        HandleScreenOutcome(&OnlineNameScreen, OnlineNameScreen.KeyDown(27));
        ReadServerUrl() = CTString(plat::Utf8ToUtf16(UrlOf(second)));
        ChooseFromMultiplayer(33);
        ASSERT_NO_FATAL_FAILURE(Register(u"Wren", "Registered as Wren"));
    }
    // Another copy of the game, started on one of this program's disabled tests in a folder of
    // its own under the scratch root, at the server with the identity file; its exit code.
    int OtherCopy(const std::string& test, const char* folder, std::vector<std::pair<std::string, std::string>> env) {
        const fs::path home = root / folder;
        fs::create_directories(home);
        env.insert(env.end(), {{"FYQ_NAME_SERVER", UrlOf(server)}, {"FYQ_NAME_IDENTITY", identityFile.string()}});
        const pid_t copy = fyqtest::StartChild(home.string(), fyqtest::ThisTestProgram(), fyqtest::OneDisabledTest(test), env);
        const int code = fyqtest::WaitChild(copy, fyqtest::HangGuardEnd());
        EXPECT_EQ(code, 0) << ReadFileText(home / "out.txt");
        return code;
    }
    // What the Multiplayer menu of a copy started now says of the name online.
    std::string NameShownAtStart(const char* folder) {
        OtherCopy("StartedCopyChild.DISABLED_ShowsItsName", folder, {{"FYQ_NAME_MARKS", (root / folder).string()}});
        return ReadFileText(root / folder / "shown");
    }
};

TEST_F(OnlineName, OnceRegisteredTheFocusWaitsOnBackAndEnterLeaves) {
    ServeRegistration(server, "0123456789abcdef", "Robin");
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ChooseFromMultiplayer(33);
    ASSERT_EQ(FrontEndState, kStateOnlineName);
    ASSERT_NO_FATAL_FAILURE(TypeName(u"Robin"));
    ASSERT_NO_FATAL_FAILURE(PressAccept());
    ASSERT_TRUE(WaitForTheAnswer());
    EXPECT_EQ(Narrow(OnlineNameScreen.status), "Registered as Robin");
    ASSERT_NE(OnlineNameScreen.FocusedWidget(), nullptr);
    EXPECT_EQ(OnlineNameScreen.FocusedWidget()->id, kFieldBack);
    HandleScreenOutcome(&OnlineNameScreen, OnlineNameScreen.KeyDown(kVkEnter));
    EXPECT_EQ(FrontEndState, kStateMultiplayer) << "Enter asked for the name again: "
                                                << Narrow(OnlineNameScreen.status);
}

TEST_F(OnlineName, AKeyThatCouldNotBeKeptSaysSoWithTheFocusOnBack) {
    ServeRegistration(server, "0123456789abcdef", "Robin");
    ASSERT_NO_FATAL_FAILURE(StartServer());
    // The key is made, then its folder goes: the name comes, the file cannot.
    CTString error;
    ASSERT_TRUE(MakeAndSaveIdentity(PlayerIdentity(), error)) << Narrow(error);
    fs::remove_all(identityFile.parent_path());
    ChooseFromMultiplayer(33);
    ASSERT_NO_FATAL_FAILURE(TypeName(u"Robin"));
    ASSERT_NO_FATAL_FAILURE(PressAccept());
    ASSERT_TRUE(WaitForTheAnswer());
    EXPECT_EQ(Narrow(OnlineNameScreen.error).rfind("Registered, but this machine's key could not be kept: ", 0), 0u)
        << Narrow(OnlineNameScreen.error);
    ASSERT_NE(OnlineNameScreen.FocusedWidget(), nullptr);
    EXPECT_EQ(OnlineNameScreen.FocusedWidget()->id, kFieldBack);
}

// The identity's folder made read-only (0555) for the object's life; this thread held to it.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    }
    ~ReadOnlyFolder() { fs::permissions(folder_, fs::perms::owner_all); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool Held() const { return held_.Held(); }

private:
    fs::path folder_;
    fyqtest::HeldToPermissions held_;
};

// A name registered with the key kept before in a folder this user may not write: the key stays
// in its file, and the words say the name alone was not kept, for this session only.
TEST_F(OnlineName, InAFolderItMayNotWriteTheKeyStaysAndTheNameIsSaidNotKept) {
    ServeRegistration(server, "0123456789abcdef", "Robin");
    ASSERT_NO_FATAL_FAILURE(StartServer());
    CTString error;
    ASSERT_TRUE(MakeAndSaveIdentity(PlayerIdentity(), error)) << Narrow(error);
    const std::string kept = ReadFileText(identityFile);
    {
        const ReadOnlyFolder readOnly(identityFile.parent_path());
        ASSERT_TRUE(readOnly.Held()) << "the thread could not lay its capabilities down";
        ChooseFromMultiplayer(33);
        ASSERT_NO_FATAL_FAILURE(TypeName(u"Robin"));
        ASSERT_NO_FATAL_FAILURE(PressAccept());
        ASSERT_TRUE(WaitForTheAnswer());
    }
    EXPECT_EQ(Narrow(OnlineNameScreen.error),
              "Registered, but only for this session - the name could not be kept with this machine's key: " +
                  identityFile.string() + " could not be created: this user may not write there");
    EXPECT_EQ(Narrow(OnlineNameScreen.status), "Registered as Robin at " + Narrow(ServerHostName()));
    EXPECT_EQ(ReadFileText(identityFile), kept) << "the key's file changed";
    EXPECT_EQ(NameInFile(identityFile, UrlOf(server)), "(none)");
}

// With no key yet and a folder this user may not write, no key is made that no file keeps: each
// press says why, and no name is asked for under a key the game would lose at its end.
TEST_F(OnlineName, AKeyThatCannotBeKeptRegistersNoName) {
    ServeRegistration(server, "0123456789abcdef", "Robin");
    ASSERT_NO_FATAL_FAILURE(StartServer());
    {
        const ReadOnlyFolder readOnly(identityFile.parent_path());
        ASSERT_TRUE(readOnly.Held()) << "the thread could not lay its capabilities down";
        ChooseFromMultiplayer(33);
        ASSERT_NO_FATAL_FAILURE(TypeName(u"Robin"));
        for (const char* press : {"the first press", "the second press"}) {
            ASSERT_NO_FATAL_FAILURE(PressAccept());
            EXPECT_EQ(Narrow(OnlineNameScreen.acceptLabel), "Register") << press << ": the server was asked";
            EXPECT_EQ(Narrow(OnlineNameScreen.error),
                      identityFile.string() + " could not be created: this user may not write there")
                << press;
            EXPECT_FALSE(PlayerIdentity().key.present) << press << ": a key is held that no file keeps";
        }
    }
    EXPECT_EQ(server.RequestCount(), 0) << server.AskedTargets();
    EXPECT_FALSE(fs::exists(identityFile));
}

TEST_F(OnlineName, ANameTheServerSendsIsHeldToTheRulesOfATypedName) {
    std::string flipped = "\u202e";
    for (int i = 0; i < 204; ++i) flipped += static_cast<char>('a' + i % 26);
    ServeRegistration(server, "0123456789abcdef", flipped);
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ChooseFromMultiplayer(33);
    ASSERT_NO_FATAL_FAILURE(TypeName(u"Robin"));
    ASSERT_NO_FATAL_FAILURE(PressAccept());
    ASSERT_TRUE(WaitForTheAnswer());
    EXPECT_EQ(Narrow(OnlineNameScreen.error),
              "The server gave a name this game cannot take: a name is at most 16 characters");
    EXPECT_TRUE(OnlineNameScreen.status.empty()) << Narrow(OnlineNameScreen.status);
    EXPECT_EQ(PlayerIdentity().FindServer(ServerUrl()), nullptr);
    EXPECT_EQ(ReadFileText(identityFile).find("\"name\""), std::string::npos) << "the name was kept";

    HandleScreenOutcome(&OnlineNameScreen, OnlineNameScreen.KeyDown(27));
    ASSERT_EQ(FrontEndState, kStateMultiplayer);
    EXPECT_EQ(Narrow(MultiplayerMenuScreen.footer), "Bea") << "the menu's footer shows the player's own name";
    bool nameItem = false;
    for (const auto& item : MultiplayerMenuScreen.items) {
        if (item.id != 33) continue;
        nameItem = true;
        EXPECT_EQ(Narrow(item.detail), "not chosen");
    }
    EXPECT_TRUE(nameItem);
}

// Registered while another copy of the game holds the identity's folder: the name is kept beside
// the file and the screen says it is registered; a copy started then knows the name, and the next
// save that has the folder writes it in.
TEST_F(OnlineName, ANameRegisteredWhileAnotherCopyHoldsTheFolderIsKnownAtTheNextStart) {
    ServeRegistration(server, "0123456789abcdef", "Robin");
    ASSERT_NO_FATAL_FAILURE(StartServer());
    CTString error;
    ASSERT_TRUE(MakeAndSaveIdentity(PlayerIdentity(), error)) << Narrow(error);
    const std::string before = ReadFileText(identityFile);
    {
        fyqtest::FolderHolder holder(plat::Utf8ToUtf16(identityFile.string()));
        ASSERT_TRUE(holder.Holds());
        ChooseFromMultiplayer(33);
        ASSERT_NO_FATAL_FAILURE(Register(u"Robin", "Registered as Robin"));
        EXPECT_EQ(Narrow(OnlineNameScreen.error), "");
        EXPECT_EQ(ReadFileText(identityFile), before) << "written while another copy held the folder";
        EXPECT_EQ(NameShownAtStart("while-held"), "Robin") << "a copy started while the folder is held";
    }
    EXPECT_EQ(NameShownAtStart("after"), "Robin") << "a copy started once the folder was let go";

    // The next save writes the name in.
    TestHttpServer second;
    ASSERT_NO_FATAL_FAILURE(RegisterAtASecondServer(second));
    EXPECT_TRUE(plat::fs::ListKeptBeside(plat::Utf8ToUtf16(identityFile.string())).empty());
    const std::string written = ReadFileText(identityFile);
    EXPECT_NE(written.find("\"Robin\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"Wren\""), std::string::npos) << written;
    second.Stop();
}

// A name registered here (with the folder to itself, or kept beside it while another copy held
// it), then renamed by another copy of the game: this copy's next save (a name at another server)
// keeps the other copy's rename.
struct OnlineNameRegisteredWhileTheFolder : OnlineName, ::testing::WithParamInterface<bool> {};

TEST_P(OnlineNameRegisteredWhileTheFolder, ARenameByAnotherCopyStandsAfterThisCopysNextSave) {
    ASSERT_NO_FATAL_FAILURE(RegisterRobin(GetParam()));
    std::ofstream(root / "go") << "go";
    ASSERT_EQ(OtherCopy("TwoCopiesRegisterChild.DISABLED_RegistersItsName", "Robyn",
                        {{"FYQ_NAME_MARKS", root.string()}, {"FYQ_NAME_ROLE", "Robyn"}}),
              0);
    ASSERT_EQ(ReadFileText(root / "Robyn.said"), "You are Robyn from now on");

    TestHttpServer second;
    ASSERT_NO_FATAL_FAILURE(RegisterAtASecondServer(second));
    EXPECT_EQ(NameInFile(identityFile, UrlOf(server)), "Robyn") << "the other copy's rename was undone";
    EXPECT_EQ(NameInFile(identityFile, UrlOf(second)), "Wren");
    second.Stop();
}

INSTANTIATE_TEST_SUITE_P(IsFreeOrHeld, OnlineNameRegisteredWhileTheFolder, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& held) { return held.param ? "Held" : "Free"; });

// Registered, renamed, and then the server no longer knows the key: the name is forgotten, and a
// copy started afterwards knows none.
TEST_F(OnlineName, ANameTheServerNoLongerKnowsIsForgottenAfterARename) {
    ASSERT_NO_FATAL_FAILURE(RegisterRobin());
    ASSERT_NO_FATAL_FAILURE(Register(u"Robyn", "You are Robyn from now on"));
    ASSERT_EQ(NameInFile(identityFile, UrlOf(server)), "Robyn");
    server.SetRoute("/api/v1/players/rename", 404,
                    "{\"code\":\"unknown\",\"error\":\"This server does not know that player\"}");
    ASSERT_NO_FATAL_FAILURE(TypeName(u"Robert"));
    ASSERT_NO_FATAL_FAILURE(PressAccept());
    ASSERT_TRUE(WaitForTheAnswer());
    EXPECT_EQ(Narrow(OnlineNameScreen.error), "This server does not know that player");
    EXPECT_EQ(NameInFile(identityFile, UrlOf(server)), "(none)") << "a forgotten name came back";
    EXPECT_EQ(NameShownAtStart("after"), "not chosen");
}

// The name sent, and Back to the Multiplayer menu before the server answers: the answer is taken
// there, the menu names the name it registered, and the name screen opened again says what came,
// a refusal beside the name refused.
TEST_F(OnlineName, AnAnswerThatComesOnAnotherScreenIsKeptAndToldWhenTheNameScreenOpens) {
    const struct {
        const char* what;
        bool refused;
        const char* detail;  // the Multiplayer menu's "Your name online"
        const char* kept;    // in identity.json
        const char* status;
        const char* error;
    } cases[] = {
        {"registered", false, "Robin", "Robin", "Registered as Robin", ""},
        {"refused", true, "not chosen", "(none)", "", "That name is taken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fyqtest::GatedNameServer gated("0123456789abcdef", "Robin");
        if (c.refused) gated.Refuse(409, "{\"code\":\"taken\",\"error\":\"That name is taken\"}");
        ReadServerUrl() = CTString(plat::Utf8ToUtf16(gated.Base()));
        SetFrontEndState(kStateMultiplayer);
        ChooseFromMultiplayer(33);
        ASSERT_NO_FATAL_FAILURE(TypeName(u"Robin"));
        ASSERT_NO_FATAL_FAILURE(PressAccept());
        ASSERT_EQ(OnlineNameScreen.acceptLabel, u"Asking the server");
        HandleScreenOutcome(&OnlineNameScreen, OnlineNameScreen.KeyDown(27));
        ASSERT_EQ(FrontEndState, kStateMultiplayer);
        gated.LetTheAnswerGo();
        fyqtest::WaitUntil([&] { return gated.Answered() && !NameRegistrationOnItsWay(); },
                           std::chrono::milliseconds(5));
        ASSERT_FALSE(NameRegistrationOnItsWay()) << "no answer came";
        PollNameRegistration();
        EXPECT_EQ(NameItemDetail(), c.detail);
        EXPECT_EQ(NameInFile(identityFile, gated.Base()), c.kept);
        ChooseFromMultiplayer(33);
        ASSERT_EQ(FrontEndState, kStateOnlineName);
        EXPECT_EQ(Narrow(OnlineNameScreen.status), c.status);
        EXPECT_EQ(Narrow(OnlineNameScreen.error), c.error);
        EXPECT_EQ(Narrow(OnlineNameScreen.Text()), "Robin");
        EXPECT_EQ(gated.Registrations(), 1);
        HandleScreenOutcome(&OnlineNameScreen, OnlineNameScreen.KeyDown(27));
    }
}

// In a child: the identity read at the server as the game reads them at start, and the front end
// on the Multiplayer menu.
void StartAsACopy(const char* url, const char* identity) {
    ReadServerUrl() = CTString(plat::Utf8ToUtf16(url));
    PlayerIdentity() = Identity();
    IdentityFilePath() = CTString();
    ReadPlayerIdentityAtStart(CTString(plat::Utf8ToUtf16(identity)), CTString(), false);
    ResetFrontEndFlow();
    SetFrontEndState(kStateMultiplayer);
}

// A copy of the game started for the tests above: its identity read as the game reads it at
// start, and what the Multiplayer menu then says of its name online.
TEST(StartedCopyChild, DISABLED_ShowsItsName) {
    const char* marks = std::getenv("FYQ_NAME_MARKS");
    const char* url = std::getenv("FYQ_NAME_SERVER");
    const char* identity = std::getenv("FYQ_NAME_IDENTITY");
    ASSERT_TRUE(marks && url && identity);
    StartAsACopy(url, identity);
    std::ofstream(fs::path(marks) / "shown") << NameItemDetail();
    std::fflush(nullptr);
    _exit(0);
}

// One copy of the game for the test below: its identity read as the game reads it at start, its
// name typed on the name screen, registered when the test says go, and the answer taken.
TEST(TwoCopiesRegisterChild, DISABLED_RegistersItsName) {
    const char* marks = std::getenv("FYQ_NAME_MARKS");
    const char* role = std::getenv("FYQ_NAME_ROLE");
    const char* url = std::getenv("FYQ_NAME_SERVER");
    const char* identity = std::getenv("FYQ_NAME_IDENTITY");
    ASSERT_TRUE(marks && role && url && identity);
    StartAsACopy(url, identity);
    ChooseFromMultiplayer(33);
    ASSERT_EQ(FrontEndState, kStateOnlineName);
    ASSERT_NO_FATAL_FAILURE(TypeName(std::u16string(plat::Utf8ToUtf16(role))));
    std::ofstream(fs::path(marks) / (std::string(role) + ".ready")) << "ready";
    fyqtest::WaitUntil([&] { return fs::exists(fs::path(marks) / "go"); }, std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(fs::path(marks) / "go"));
    ASSERT_NO_FATAL_FAILURE(PressAccept());
    ASSERT_TRUE(WaitForTheAnswer());
    std::ofstream(fs::path(marks) / (std::string(role) + ".said")) << Narrow(OnlineNameScreen.status)
                                                                    << Narrow(OnlineNameScreen.error);
    std::fflush(nullptr);
    _exit(OnlineNameScreen.error.empty() ? 0 : 4);
}

// The key a server registered a name for, from the request that registered it.
std::string RegisteredKey(TestHttpServer& server) {
    std::string body;
    if (!server.LastRequest("/api/v1/players", nullptr, &body)) return "(nothing registered)";
    JsonDocument document;
    std::string message;
    if (!ParseJsonText(body, document, message) || !document.is_object()) return "(unreadable)";
    return document.value("key", std::string("(no key)"));
}

TEST(TwoCopies, RegisteringNamesAtOnceKeepsBothNamesUnderOneKey) {
    const fs::path home = test_support::MakeScratchRoot("two-names");
    const fs::path identity = home / "cfg" / "identity.json";
    fs::create_directories(identity.parent_path());
    TestHttpServer first, second;
    ServeRegistration(first, "aaaaaaaaaaaaaaaa", "Alice");
    ServeRegistration(second, "bbbbbbbbbbbbbbbb", "Bob");
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());

    const auto start = [&](const char* role, const TestHttpServer& server) {
        const fs::path folder = home / role;
        fs::create_directories(folder);
        return fyqtest::StartChild(folder.string(), fyqtest::ThisTestProgram(),
                                   fyqtest::OneDisabledTest("TwoCopiesRegisterChild.DISABLED_RegistersItsName"),
                                   {{"FYQ_NAME_MARKS", home.string()},
                                    {"FYQ_NAME_ROLE", role},
                                    {"FYQ_NAME_SERVER", UrlOf(server)},
                                    {"FYQ_NAME_IDENTITY", identity.string()}});
    };
    const pid_t alice = start("Alice", first);
    const pid_t bob = start("Bob", second);
    fyqtest::WaitUntil([&] { return fs::exists(home / "Alice.ready") && fs::exists(home / "Bob.ready"); },
                       std::chrono::milliseconds(5));
    EXPECT_TRUE(fs::exists(home / "Alice.ready") && fs::exists(home / "Bob.ready")) << "a copy never came up";
    std::ofstream(home / "go") << "go";
    const auto deadline = fyqtest::HangGuardEnd();
    EXPECT_EQ(fyqtest::WaitChild(alice, deadline), 0) << ReadFileText(home / "Alice" / "out.txt");
    EXPECT_EQ(fyqtest::WaitChild(bob, deadline), 0) << ReadFileText(home / "Bob" / "out.txt");
    EXPECT_EQ(ReadFileText(home / "Alice.said"), "Registered as Alice");
    EXPECT_EQ(ReadFileText(home / "Bob.said"), "Registered as Bob");

    Identity kept;
    CTString error;
    ASSERT_TRUE(ReadIdentityFile(kept, CTString(plat::Utf8ToUtf16(identity.string())), error)) << Narrow(error);
    const ByteVector point = kept.key.PublicPoint();
    const std::string keptKey = EncodeBase64Url(point.data(), point.size());
    EXPECT_EQ(RegisteredKey(first), keptKey) << "the key Alice is registered for is lost";
    EXPECT_EQ(RegisteredKey(second), keptKey) << "the key Bob is registered for is lost";
    const IdentityServer* a = kept.FindServer(CTString(plat::Utf8ToUtf16(UrlOf(first))));
    const IdentityServer* b = kept.FindServer(CTString(plat::Utf8ToUtf16(UrlOf(second))));
    EXPECT_TRUE(a && a->name == u"Alice" && a->player == "aaaaaaaaaaaaaaaa");
    EXPECT_TRUE(b && b->name == u"Bob" && b->player == "bbbbbbbbbbbbbbbb");
    first.Stop();
    second.Stop();
    test_support::RemoveScratchRoot(home);
}

}  // namespace online_name_test
