// The join screen and the online-name screen: what a player types, what is kept, how a failed
// join says why under the field and forgets it on the next key, the name every online action
// needs first, what was said about a name going once the name changes, and the prompt strip in
// and out of typing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/FrontEndHook.h"
#include "app/Settings.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/JoinController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/ScreenOutcomes.h"
#include "net/NetplaySession.h"
#include "online/Identity.h"
#include "online/ServerAddress.h"
#include "platform/Text.h"
#include "screens/FieldScreen.h"
#include "screens/SlabMenuScreen.h"
#include "ui/UIWidgets.h"

#include "support/ScreenMockups.h"
#include "support/TestText.h"
#include "ui/UIFaces.h"
namespace {

// The key code 13 that Accept passes as a plain number; it goes to KeyDown, never to Char.
constexpr int32_t kVkEnter = 13;

// Each outcome is handled before the next character goes in, so what one key causes outside the
// screen, such as the kept room code or a cleared error, is in place when the next arrives.
void Type(CUIScreen& screen, const std::u16string& text) {
    for (char16_t c : text) HandleScreenOutcome(&screen, screen.Char(c));
}

// Sends backspace, key code 8. The count may be larger than the text: callers pass 40 to empty a
// field whatever it holds.
void Erase(CUIScreen& screen, int count) {
    for (int i = 0; i < count; ++i) HandleScreenOutcome(&screen, screen.KeyDown(8));
}

// Enter ends the typing; the accept button takes the focus and is pressed.
void Accept(CFieldScreen& screen) {
    if (screen.IsEditing()) HandleScreenOutcome(&screen, screen.KeyDown(13));
    // A failed assertion here leaves Accept only. The calling test runs on unless it wraps the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(screen.Focus(kFieldAccept));
    HandleScreenOutcome(&screen, screen.Act(kActionAccept));
}

// A session hosted on a free loopback port, and the address a player types to reach it.
struct LoopbackHost {
    // The link is declared before the session because the session is built on its address, and
    // members are destroyed in reverse order, so the session goes first.
    CUdpLink link;
    CLockstep session{&link};
    CTString address;
    bool Open() {
        CTString error;
        // Port 0 lets the system pick a free port, so the address can be written only after the
        // link is open.
        if (!link.Open(0, error)) return false;
        session.Host(8, CTString(), CTString(), 1, false, 1);
        address.Format(u"127.0.0.1:%d", link.GetLocalPort());
        return true;
    }
};

// The screens, the identity, the settings and the netplay state are globals shared by the tests,
// so SetUp puts back what these tests touch. TearDown restores less: the identity's servers and
// the last host stay until the next SetUp clears them.
struct JoinFlow : ::testing::Test {
    void SetUp() override {
        ResetFrontEndFlow();
        EndNetplay();
        PlayerIdentity().servers.clear();
        // With this flag false and no name held, joining by code stops at the name screen first.
        // Tests about the code field itself set it to true to get past that.
        Netplay().serverRegistersNoNames = false;
        RememberedRoomCode = CTString();
        JoinError = CTString();
        PendingOnlineAction = 0;
        g_Settings.lastHost = CTString();
        // The menu is entered last, after the globals are cleared, so it opens on the cleared
        // state.
        SetFrontEndState(kStateMultiplayer);
    }
    void TearDown() override {
        EndNetplay();
        Netplay().serverRegistersNoNames = false;
        ResetFrontEndFlow();
    }
    // Works on the multiplayer menu, so that menu must be the current screen. In these tests item
    // 22 opens joining by address, 26 joining by code and 33 the name screen.
    void Choose(int32_t item) {
        ASSERT_TRUE(MultiplayerMenuScreen.Focus(item));
        HandleScreenOutcome(&MultiplayerMenuScreen, MultiplayerMenuScreen.Act(kActionAccept));
    }
};

TEST(RoomCodes, TypedCodesAreNormalisedOrRefusedInWords) {
    // A row with no words must be accepted, and the others must be refused with those words
    // somewhere in the error. Dashes and spaces do not count towards the limit: "ab-c 12" is seven
    // characters typed and five kept. Eight letters pass and nine are refused.
    const struct {
        const char16_t* typed;
        const char* code;
        const char* words;
    } rows[] = {
        {u"abc12", "ABC12", ""},
        {u"ab-c 12", "ABC12", ""},
        {u" K7Q-2X ", "K7Q2X", ""},
        {u"ABCDEFGH", "ABCDEFGH", ""},
        {u"ABCDEFGHJ", "", "at most 8"},
        {u"", "", "Type the room code"},
        {u" - ", "", "Type the room code"},
        {u"AB!C", "", "only letters and numbers"},
        {u"\u00c9T\u00c9", "", "only letters and numbers"},
    };
    for (const auto& row : rows) {
        // Declared inside the loop so that no row sees the code or error left by the one before.
        CTString code, error;
        const bool ok = ReadRoomCode(CTString(row.typed), code, error);
        EXPECT_EQ(ok, *row.words == 0) << Narrow(std::u16string(row.typed));
        if (ok) EXPECT_EQ(Narrow(code), row.code);
        else EXPECT_NE(Narrow(error).find(row.words), std::string::npos) << Narrow(error);
    }
}

TEST_F(JoinFlow, JoinByCodeWithoutANameOpensTheNameScreenFirst) {
    Choose(26);
    EXPECT_EQ(FrontEndState, kStateOnlineName);
    // The chosen action waits as a number while the name screen is open; SetUp starts it at 0.
    EXPECT_EQ(PendingOnlineAction, 3);
    EXPECT_EQ(CurrentScreen(), &OnlineNameScreen);
    EXPECT_NE(Narrow(OnlineNameScreen.description).find("Choose yours and carry on."), std::string::npos);
    EXPECT_EQ(Narrow(OnlineNameScreen.acceptLabel), "Register");
}

TEST_F(JoinFlow, AWithdrawnNameSaysSoOnTheNameScreen) {
    // An id held with no name is how a withdrawn name is recorded. With no entry at all, as in the
    // test before, the button says Register instead of Rename.
    PlayerIdentity().SetServer(ServerUrl(), "0123456789abcdef", CTString());
    Choose(25);
    EXPECT_EQ(FrontEndState, kStateOnlineName);
    EXPECT_EQ(Narrow(OnlineNameScreen.error), "Your name was withdrawn - choose another");
    EXPECT_EQ(Narrow(OnlineNameScreen.acceptLabel), "Rename");
}

TEST_F(JoinFlow, ACodeTypedInLowerCaseIsKeptUpperCased) {
    Netplay().serverRegistersNoNames = true;
    Choose(26);
    ASSERT_EQ(FrontEndState, kStateJoin);
    EXPECT_EQ(Narrow(JoinScreen.title), "Join by code");
    EXPECT_TRUE(JoinScreen.IsEditing()) << "an empty code opens the field for typing";
    Type(JoinScreen, u"k7-q 2x!");
    EXPECT_EQ(Narrow(JoinScreen.Text()), "k7q2x") << "dashes, spaces and signs cannot be typed";
    EXPECT_EQ(Narrow(RememberedRoomCode), "K7Q2X");
    // Five characters are already in the field, so these six would make eleven; only the first
    // three fit.
    Type(JoinScreen, u"abcdef");
    EXPECT_EQ(JoinScreen.Text().size(), 8u) << "at most 8";
    const auto* field = dynamic_cast<const CUIField*>(JoinScreen.WidgetById(kFieldWidget));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->style.upper) << "the field draws capitals whatever is typed";
}

TEST_F(JoinFlow, AFailedJoinSaysWhyUnderTheFieldAndTheNextKeyClearsIt) {
    Choose(22);
    ASSERT_EQ(FrontEndState, kStateJoin);
    EXPECT_EQ(Narrow(JoinScreen.title), "Join by address");
    // Port 0 is what makes this address unusable; the refusal comes before any session exists.
    Type(JoinScreen, u"10.0.0.1:0");
    Accept(JoinScreen);
    EXPECT_EQ(FrontEndState, kStateJoin);
    EXPECT_EQ(Narrow(JoinScreen.error), "That is not an address: ip:port, or :port for this machine.");
    EXPECT_FALSE(NetplaySessionExists());
    // Accept left the focus on the button, so the field has to be focused and pressed again before
    // it takes characters.
    ASSERT_TRUE(JoinScreen.Focus(kFieldWidget));
    HandleScreenOutcome(&JoinScreen, JoinScreen.Act(kActionAccept));
    Type(JoinScreen, u"1");
    EXPECT_TRUE(JoinScreen.error.empty()) << "typing clears the error at once";
    EXPECT_EQ(Narrow(g_Settings.lastHost), "10.0.0.1:01") << "the typed address is kept";
}

TEST_F(JoinFlow, AnAddressThatAnswersLeadsToTheLobby) {
    LoopbackHost host;
    ASSERT_TRUE(host.Open());
    Choose(22);
    // SetUp emptied the last host, so the field starts blank. A remembered address would have this
    // one typed onto its end.
    Type(JoinScreen, std::u16string(host.address.View()));
    Accept(JoinScreen);
    // Checked straight after the accept; the test does not tick host.session in between.
    EXPECT_EQ(FrontEndState, kStateLobby);
    ASSERT_TRUE(NetplaySessionExists());
    EXPECT_FALSE(NetplaySession()->IsHost());
    EXPECT_EQ(Narrow(g_Settings.lastHost), Narrow(host.address));
}

// The keys as the window hands them to the front end: typed text, then Enter to end the typing
// and Enter again on the button the focus moved to.
void TypeThenEnterTwice(CFieldScreen& screen, const std::u16string& text) {
    // Keys go to the front end, not to the screen passed in, so that screen must already be the
    // current one. This extra Enter opens the field when it is not yet taking text.
    if (!screen.IsEditing()) FrontEnd().KeyDown(kVkEnter);
    ASSERT_TRUE(screen.IsEditing());
    for (char16_t c : text) FrontEnd().Char(c);
    FrontEnd().KeyDown(kVkEnter);
    EXPECT_FALSE(screen.IsEditing());
    ASSERT_EQ(screen.FocusedWidget()->id, kFieldAccept) << "Enter on the typed text moves on to the button";
    FrontEnd().KeyDown(kVkEnter);
    EXPECT_FALSE(screen.IsEditing()) << "the second Enter presses the button, not the field";
}

TEST_F(JoinFlow, EnterOnATypedCodeMovesToJoinAndEnterAgainJoins) {
    Netplay().serverRegistersNoNames = true;
    Choose(26);
    ASSERT_EQ(CurrentScreen(), &JoinScreen);
    TypeThenEnterTwice(JoinScreen, u"ab");
    // Typing two characters raises no such error by itself, so its presence shows that the second
    // Enter reached the button.
    EXPECT_EQ(Narrow(JoinScreen.error), "A room code is five letters and numbers.") << "Join was pressed";
}

TEST_F(JoinFlow, EnterOnATypedAddressMovesToJoinAndEnterAgainJoins) {
    LoopbackHost host;
    ASSERT_TRUE(host.Open());
    Choose(22);
    ASSERT_EQ(CurrentScreen(), &JoinScreen);
    TypeThenEnterTwice(JoinScreen, std::u16string(host.address.View()));
    EXPECT_EQ(FrontEndState, kStateLobby);
}

TEST_F(JoinFlow, EnterOnATypedNameMovesToItsButtonAndEnterAgainPressesIt) {
    // The name screen opens with the stored name in its field, so the test can put it forward
    // without typing anything.
    PlayerIdentity().SetServer(ServerUrl(), "0123456789abcdef", u"Bea");
    Choose(33);
    ASSERT_EQ(CurrentScreen(), &OnlineNameScreen);
    TypeThenEnterTwice(OnlineNameScreen, u"");
    EXPECT_EQ(Narrow(OnlineNameScreen.status), "That is your name already") << "the name was put forward";
}

TEST_F(JoinFlow, TheNameAlreadyHeldIsNotSentAgain) {
    PlayerIdentity().SetServer(ServerUrl(), "0123456789abcdef", u"Bea");
    Choose(33);
    ASSERT_EQ(FrontEndState, kStateOnlineName);
    EXPECT_EQ(Narrow(OnlineNameScreen.Text()), "Bea");
    Accept(OnlineNameScreen);
    EXPECT_EQ(Narrow(OnlineNameScreen.status), "That is your name already");
    EXPECT_EQ(Narrow(OnlineNameScreen.acceptLabel), "Rename") << "nothing was asked of the server";
}

TEST_F(JoinFlow, ANameBreakingTheRulesIsRefusedBeforeAnythingIsSent) {
    Choose(33);
    ASSERT_TRUE(OnlineNameScreen.Focus(kFieldWidget));
    if (!OnlineNameScreen.IsEditing()) HandleScreenOutcome(&OnlineNameScreen, OnlineNameScreen.Act(kActionAccept));
    Erase(OnlineNameScreen, 40);
    // The accented letter is dropped and "a" stays, which is still under the least length of
    // three, so the accept ends in an error and not in a request.
    Type(OnlineNameScreen, u"\u00c9a");
    EXPECT_EQ(Narrow(OnlineNameScreen.Text()), "a") << "only the name's own characters can be typed";
    Accept(OnlineNameScreen);
    EXPECT_FALSE(OnlineNameScreen.error.empty());
    EXPECT_EQ(Narrow(OnlineNameScreen.acceptLabel), "Register");
}

TEST(FieldScreens, DownFromTheFieldSkipsADisabledAcceptButton) {
    CFieldScreen screen;
    screen.acceptLabel = u"Join";
    // Set before Build, so the button is already disabled when the focus is first placed.
    screen.acceptEnabled = false;
    screen.prompts = {{kActionAccept, 0, u"Confirm"}};
    screen.editingPrompts = {{kActionAccept, 0, u"Done typing"}};
    screen.Build(0);
    EXPECT_EQ(screen.FocusedWidget()->id, kFieldWidget) << "the disabled button cannot take the focus";
    const UIOutcome down = screen.Act(kActionDown);
    EXPECT_EQ(down.kind, kOutcomeFocusMoved);
    EXPECT_EQ(screen.FocusedWidget()->id, kFieldBack);
    // Up from the back button passes over the disabled one as well and lands on the field.
    EXPECT_EQ(screen.Act(kActionUp).id, kFieldWidget);
}

TEST(FieldScreens, AnEmptyStatusMovesTheFieldUpAndLongDescriptionsStopAtFourLines) {
    CFieldScreen screen;
    screen.description = u"word word word word word word word word word word word word word word word word word word "
                         u"word word word word word word word word word word word word word word word word word word "
                         u"word word word word word word word word word word word word word word word word word word "
                         u"word word word word word word word word word word word word word word word word word word";
    screen.Build(0);
    EXPECT_EQ(screen.DescriptionLines().size(), 4u);
    // Measured while the status is empty, then compared after Refresh lays the screen out again: a
    // status line pushes the field down by 30 units.
    const double without = screen.FieldY();
    screen.status = u"Registered as Bea";
    screen.Refresh();
    EXPECT_EQ(screen.FieldY(), without + 30.0);
}

}  // namespace

namespace {

// The field in editing with its text erased: what a player does before typing a name anew.
void StartTypingAfresh(CFieldScreen& screen) {
    // These helpers assert, and a failure only returns from the helper, so callers wrap them in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    ASSERT_TRUE(screen.Focus(kFieldWidget));
    if (!screen.IsEditing()) HandleScreenOutcome(&screen, screen.Act(kActionAccept));
    Erase(screen, 40);
}

// The name screen opened from the multiplayer menu and a name too short accepted on it.
void AcceptANameTooShort(JoinFlow& flow) {
    flow.Choose(33);
    ASSERT_NO_FATAL_FAILURE(StartTypingAfresh(OnlineNameScreen));
    // Two characters, one short of the least length, so the refusal is certain without a server.
    Type(OnlineNameScreen, u"ro");
    Accept(OnlineNameScreen);
    ASSERT_EQ(Narrow(OnlineNameScreen.error), "A name is at least 3 characters");
}

TEST_F(JoinFlow, WhatWasSaidAboutANameGoesOnceTheTypedNameChanges) {
    ASSERT_NO_FATAL_FAILURE(AcceptANameTooShort(*this));
    ASSERT_NO_FATAL_FAILURE(StartTypingAfresh(OnlineNameScreen));
    Type(OnlineNameScreen, u"robin");
    EXPECT_EQ(Narrow(OnlineNameScreen.Text()), "robin");
    EXPECT_TRUE(OnlineNameScreen.error.empty()) << "the error about \"ro\" stands under \"robin\"";
    EXPECT_TRUE(OnlineNameScreen.IsEditing()) << "emptying the error leaves the player typing";

    // The status said of a held name goes the same way, back to what the screen says of it.
    PlayerIdentity().SetServer(ServerUrl(), "0123456789abcdef", u"Bea");
    // Leaves the name screen for the multiplayer menu, which Choose needs. Opening the name screen
    // again then fills it from the identity just set.
    RunFrontEndCommand(18, 0);
    Choose(33);
    Accept(OnlineNameScreen);
    ASSERT_EQ(Narrow(OnlineNameScreen.status), "That is your name already");
    ASSERT_NO_FATAL_FAILURE(StartTypingAfresh(OnlineNameScreen));
    Type(OnlineNameScreen, u"Beatrix");
    // A search limited to position 0 tests for a prefix, so the server's address after "at" is not
    // fixed here.
    EXPECT_EQ(Narrow(OnlineNameScreen.status).rfind("Registered as Bea at ", 0), 0u)
        << "the status about \"Bea\" stands over \"Beatrix\": " << Narrow(OnlineNameScreen.status);
}

TEST_F(JoinFlow, TheNameScreenOpenedAgainFromTheMenuSaysNothingOfTheNameTypedBefore) {
    ASSERT_NO_FATAL_FAILURE(AcceptANameTooShort(*this));
    // Escape, key code 27. Accept has already ended the typing, so one press leaves the screen.
    HandleScreenOutcome(&OnlineNameScreen, OnlineNameScreen.KeyDown(27));
    ASSERT_EQ(FrontEndState, kStateMultiplayer);
    Choose(33);
    ASSERT_EQ(FrontEndState, kStateOnlineName);
    EXPECT_TRUE(OnlineNameScreen.error.empty()) << "the old error came back with the screen";
}

// The words of the prompt strip along the bottom right of a field screen drawn at 1280 x 720,
// upper-cased with blanks left out.
std::string StripWords(CFieldScreen& screen) {
    fyqtest::Rendered out;
    fyqtest::Render(screen, {1280, 720}, out);
    // These point into the records held by out, which lives until the function returns.
    std::vector<const UIDrawRecord*> texts;
    for (const UIDrawRecord& r : out.sink.Records()) {
        // A text belongs to the strip when it starts in the right half and its vertical middle
        // lies between 670 and 696, so its exact height does not matter.
        const int32_t mid = (r.top + r.bottom) / 2;
        if (r.kind == 1 && r.left >= 640 && mid >= 670 && mid <= 696) texts.push_back(&r);
    }
    // Records come in drawing order, so they are sorted by left edge to read as on screen; the
    // stable sort keeps drawing order between equals.
    std::stable_sort(texts.begin(), texts.end(), [](const UIDrawRecord* a, const UIDrawRecord* b) { return a->left < b->left; });
    // Without blanks and in capitals, "Done typing" becomes DONETYPING, and is found even when its
    // words were drawn as separate texts.
    std::string words;
    for (const UIDrawRecord* r : texts)
        for (char c : Narrow(r->Text()))
            if (c != ' ') words += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return words;
}

TEST_F(JoinFlow, TheNameScreensStripSaysDoneTypingOnlyWhileTheNameIsTyped) {
    ASSERT_TRUE(InstallUIFaces());
    Choose(33);
    ASSERT_EQ(CurrentScreen(), &OnlineNameScreen);
    ASSERT_TRUE(OnlineNameScreen.Focus(kFieldWidget));
    if (!OnlineNameScreen.IsEditing()) HandleScreenOutcome(&OnlineNameScreen, OnlineNameScreen.Act(kActionAccept));
    ASSERT_TRUE(OnlineNameScreen.IsEditing());
    std::string strip = StripWords(OnlineNameScreen);
    EXPECT_NE(strip.find("DONETYPING"), std::string::npos) << strip;
    EXPECT_EQ(strip.find("CONFIRM"), std::string::npos) << strip;

    // The strip was read into a string, so it has to be drawn and read again once Enter has ended
    // the typing.
    HandleScreenOutcome(&OnlineNameScreen, OnlineNameScreen.KeyDown(kVkEnter));
    ASSERT_FALSE(OnlineNameScreen.IsEditing());
    strip = StripWords(OnlineNameScreen);
    EXPECT_EQ(strip.find("DONETYPING"), std::string::npos) << strip;
    EXPECT_NE(strip.find("SELECT"), std::string::npos) << strip;
    EXPECT_NE(strip.find("CONFIRM"), std::string::npos) << strip;
    EXPECT_NE(strip.find("BACK"), std::string::npos) << strip;
}

}  // namespace
