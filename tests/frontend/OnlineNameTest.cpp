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
#include <string>
#include <thread>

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
#include "platform/Text.h"
#include "screens/FieldScreen.h"
#include "screens/SlabMenuScreen.h"
#include "support/FileBytes.h"
#include "support/GameChild.h"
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

// Polls the registration as the main loop does until the accept button is back.
bool WaitForTheAnswer() {
    for (int i = 0; i < 2000; ++i) {
        PollNameRegistration();
        if (OnlineNameScreen.acceptLabel != u"Asking the server") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string ReadFileText(const fs::path& path) { return fyqtest::ReadAll(path.string()); }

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

// One copy of the game for the test below: its identity read as the game reads it at start, its
// name typed on the name screen, registered when the test says go, and the answer taken.
TEST(TwoCopiesRegisterChild, DISABLED_RegistersItsName) {
    const char* marks = std::getenv("FYQ_NAME_MARKS");
    const char* role = std::getenv("FYQ_NAME_ROLE");
    const char* url = std::getenv("FYQ_NAME_SERVER");
    const char* identity = std::getenv("FYQ_NAME_IDENTITY");
    ASSERT_TRUE(marks && role && url && identity);
    ReadServerUrl() = CTString(plat::Utf8ToUtf16(url));
    PlayerIdentity() = Identity();
    IdentityFilePath() = CTString();
    ReadPlayerIdentityAtStart(CTString(plat::Utf8ToUtf16(identity)), CTString(), false);
    ResetFrontEndFlow();
    SetFrontEndState(kStateMultiplayer);
    ChooseFromMultiplayer(33);
    ASSERT_EQ(FrontEndState, kStateOnlineName);
    ASSERT_NO_FATAL_FAILURE(TypeName(std::u16string(plat::Utf8ToUtf16(role))));
    std::ofstream(fs::path(marks) / (std::string(role) + ".ready")) << "ready";
    for (int i = 0; i < 6000 && !fs::exists(fs::path(marks) / "go"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
    for (int i = 0; i < 6000 && !(fs::exists(home / "Alice.ready") && fs::exists(home / "Bob.ready")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(fs::exists(home / "Alice.ready") && fs::exists(home / "Bob.ready")) << "a copy never came up";
    std::ofstream(home / "go") << "go";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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
