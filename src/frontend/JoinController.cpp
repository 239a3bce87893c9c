/*
 * Runs the join screen, for a room code or an address, and the online name screen, and takes the
 * player on to what was asked for once the name is settled. EnsureOnlineName stores the wanted
 * action and opens the name screen, RegisterName sends the name, PollNameRegistration takes the
 * answer when it has come, and ResumeAfterName carries out the stored action. The texts live in
 * variables here and are copied into the screens by BuildJoinScreen and FillNameScreen, so a
 * message must be set before the screen is refreshed. ConnectJoinScreens ties all this to the
 * front-end states and the netplay session and has to run before either is used.
 */
#include "frontend/JoinController.h"

#include <cstring>
#include <memory>

#include "app/Entry.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/MenuBuilders.h"
#include "frontend/RoomsController.h"
#include "frontend/ScreenOutcomes.h"
#include "frontend/ScreenText.h"
#include "frontend/WorldTableQueue.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "online/Identity.h"
#include "online/IdentityExchange.h"
#include "online/PlayerName.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "screens/FieldScreen.h"
#include "ui/UIScreen.h"

// What to do once the player has a name; 0 is nothing. ResumeAfterName gives the values their
// meaning, and a new value needs a case there or it is dropped without a word.
int32_t PendingOnlineAction = 0;
// Text typed on the join screen is put in upper case before it is kept here. It refills the field
// whenever the screen is rebuilt.
CTString RememberedRoomCode;
// Shown under the field until the next outcome on the join screen, when RememberJoinText empties
// it.
CTString JoinError;
// Fills the name screen with fixed texts and keeps RegisterName from sending anything.
bool NameScreenSample = false;

namespace {

// What the name field is filled with; while a registration is out, the name being asked for.
CTString g_typedName;
CTString g_nameStatus;
CTString g_nameError;
// The field's text when the name screen last looked at it: a change empties the error and status.
std::u16string g_checkedName;
// The name sent to the server: it stays the game's until its answer comes, whatever screen is
// shown meanwhile, for the server keeps the name it registers whether or not the answer is taken.
std::unique_ptr<CIdentityTask> g_registration;
// An answer that came while another screen was shown: what it says waits for the name screen.
struct UnseenAnswer {
    bool waiting = false;
    CTString status;
    CTString error;
};
// Holds one answer. CheckOnlineNameField hands it to the screen once and then empties it.
UnseenAnswer g_unseen;
// A quit waits for the name's answer: the screen only says so.
bool g_quitWaits = false;

// Lower case is let in because RememberJoinText puts the code in upper case afterwards.
bool CodeCharacter(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// Printable ASCII without the space, which is 32.
bool AddressCharacter(char16_t c) { return c >= 33 && c <= 126; }
bool NameCharacter(char16_t c) { return IsPlayerNameCharacter(c); }

// Changes ASCII letters only: "k7m2p" becomes "K7M2P".
CTString Upper(const CTString& text) {
    std::u16string out(text.View());
    for (char16_t& c : out) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return CTString(std::u16string_view(out));
}

// Null when the identity holds nothing for the server now in use. An entry may also have an empty
// name, which the callers treat as a withdrawn one.
IdentityServer* ServerEntry() { return PlayerIdentity().FindServer(ServerUrl()); }

void StandardPrompts(CFieldScreen& screen) {
    screen.editingPrompts = {{kActionAccept, 0, u"Done typing"}};
    screen.prompts = {{kActionUp, kActionDown, u"Select"}, {kActionAccept, 0, u"Confirm"}, {kActionBack, 0, u"Back"}};
}

void LeaveForMenu(const CTString& message) {
    MultiplayerNotice = message;
    SetFrontEndState(kStateMultiplayer);
    // Set again after the state change, so the menu built next has the message whatever the change
    // did to the notice.
    MultiplayerNotice = message;
    BuildMultiplayerMenu();
}

// The typed name is the one the server holds already: nothing is sent.
bool NameAlreadyHeld(const IdentityServer* entry) {
    // The match is exact, so a change of case alone still goes to the server as a rename.
    if (!entry || entry->name != g_typedName) return false;
    if (PendingOnlineAction == 0) {
        g_nameStatus = u"That is your name already";
        RefreshNameScreen(0);
    } else {
        // Something was waiting for a name, and the name held already will do for it.
        ResumeAfterName();
    }
    return true;
}

// The rebuilt field is filled from the remembered code or address, so RememberJoinText has to run
// first or the typed text is lost.
void ShowJoinError(const CTString& message) {
    JoinError = message;
    BuildJoinScreen();
    JoinScreen.Refresh();
}

}  // namespace

CTString ServerHostName() {
    const std::u16string_view server = ServerUrl().View();
    // The 3 steps over "://". A server without a scheme comes back whole, and a port or path after
    // the host stays in.
    const size_t scheme = server.find(u"://");
    return CTString(scheme == std::u16string_view::npos ? server : server.substr(scheme + 3));
}

void BuildJoinScreen() {
    CFieldScreen& screen = JoinScreen;
    screen.Clear();
    if (JoinByCodeMode) {
        screen.title = u"Join by code";
        screen.description = u"The five letters and numbers the host's lobby shows. A room need not be listed online to be "
                             u"joined by its code.";
        screen.label = u"Room code";
        screen.text = U16(RememberedRoomCode);
        screen.limit = 8;
        screen.filter = CodeCharacter;
        screen.fieldStyle = UIStyle{5, 28, 6.0, true};
        screen.hint = u"Letters and numbers, in either case.";
        screen.acceptLabel = u"Join";
    } else {
        screen.title = u"Join by address";
        screen.description = u"A game hosted on this network, by the address of the machine hosting it. Nothing goes "
                             u"through the server.";
        screen.label = u"Address";
        // The last host typed comes back from the settings.
        screen.text = UISampleData ? std::u16string(u"192.168.1.5:7777") : U16(g_Settings.lastHost);
        screen.limit = kHostAddressLimit;
        screen.filter = AddressCharacter;
        screen.fieldStyle = UIStyle{4, 24, 0.5, false};
        screen.hint = u"As ip:port - 192.168.1.5:7777 - or :7777 for a game on this machine. The port is 7777 unless "
                      u"the host chose another.";
        screen.acceptLabel = u"Connect";
    }
    screen.error = U16(JoinError);
    StandardPrompts(screen);
}

void RememberJoinText() {
    // A sample's text must not end up in the player's settings.
    if (UISampleData) return;
    const CTString typed(std::u16string_view(JoinScreen.Text()));
    if (JoinByCodeMode) {
        const CTString upper = Upper(typed);
        if (upper != RememberedRoomCode) RememberedRoomCode = upper;
    } else if (typed != g_Settings.lastHost) {
        g_Settings.lastHost = typed;
    }
    if (!JoinError.IsEmpty()) {
        JoinError = CTString();
        // BuildJoinScreen fills the field with the remembered text, where a code is in upper case.
        // The text is put back as typed, or "k7m2p" would turn into "K7M2P" just because an error
        // was cleared.
        const std::u16string keep = JoinScreen.Text();
        BuildJoinScreen();
        JoinScreen.text = keep;
        JoinScreen.Refresh();
    }
}

void JoinFromScreen() {
    // Copies the field into the remembered code or the last host, which is where the lines below
    // read it from.
    RememberJoinText();
    CTString error;
    bool ok = false;
    if (JoinByCodeMode) {
        CTString code;
        if (RememberedRoomCode.GetLength() < 4) {
            error = u"A room code is five letters and numbers.";
        } else if (ReadRoomCode(RememberedRoomCode, code, error)) {
            // The code as read replaces the typed one, so the field shows that form from here on.
            RememberedRoomCode = code;
            ok = JoinByCode(code, error);
        }
    } else {
        NetAddress address;
        // A parse failure gets its own plain sentence in place of the parser's text; an error from
        // JoinByAddress is shown as it comes.
        if (ParseJoinAddress(g_Settings.lastHost, &address, error)) ok = JoinByAddress(address, error);
        else error = u"That is not an address: ip:port, or :port for this machine.";
    }
    if (ok) {
        JoinError = CTString();
        SetFrontEndState(kStateLobby);
        return;
    }
    ShowJoinError(error);
}

bool EnterRoomAndJoin(const CTString& code, CTString& error) {
    NetplaySlots& n = Netplay();
    RoomsFlowState& rooms = RoomsFlow();
    // Without a room link and at least one resolved server address there is nothing to ask, so the
    // caller gets an error and no state is changed.
    if (!n.room || rooms.serverAddresses.empty()) {
        error = u"The server has not been found yet";
        return false;
    }
    char wanted[kRoomCodeBytes + 1];
    // Put into the link's own form first, as strcmp below would take two spellings of one room for
    // different rooms.
    NormaliseRoomCode(code, wanted);
    // A link already asking for this very room, or in it, is used as it is. One that is idle or
    // set on another room is sent to the wanted one.
    const bool there = n.room->state == kRoomLinkAsking || n.room->state == kRoomLinkInRoom;
    if (!there || std::strcmp(wanted, n.room->request.roomCode) != 0) {
        n.room->EnterRoom(rooms.serverAddresses, code, ToVersionNumber(BuildVersion()), plat::TimeMs(), MakeNonce());
        rooms.measuredCode = code;
    }
    RememberedRoomCode = code;
    JoinThroughRoomLink(code);
    return true;
}

// True lets the caller carry on at once. False means the name screen has taken over and the action
// waits in PendingOnlineAction, so the caller must stop there.
bool EnsureOnlineName(int32_t action) {
    IdentityServer* entry = ServerEntry();
    // A server that registers no names needs none, so play goes on without the name screen.
    if (Netplay().serverRegistersNoNames || (entry && !entry->name.IsEmpty())) return true;
    PendingOnlineAction = action;
    // An entry without a name is a withdrawn name; no entry is a player new to this server, who
    // has done nothing to be told about. It is set before the state change because opening the
    // screen reads it to place the focus.
    g_nameError = entry ? CTString(u"Your name was withdrawn - choose another") : CTString();
    SetFrontEndState(kStateOnlineName);
    return false;
}

// Chooses what the field starts with, the first that applies: the sample, the name on its way, an
// answer not yet seen, the name held, or a proposal.
void CheckOnlineNameField() {
    g_nameStatus = CTString();
    if (NameScreenSample) {
        g_typedName = u"K1t";
        g_nameError = u"Too like Kit, which is taken";
        PendingOnlineAction = 2;
        return;
    }
    // The name on its way stays in the field, and the button says the server is being asked.
    if (g_registration) return;
    if (g_unseen.waiting) {
        g_nameStatus = g_unseen.status;
        g_nameError = g_unseen.error;
        g_unseen = UnseenAnswer();
        return;
    }
    if (IdentityServer* entry = ServerEntry(); entry && !entry->name.IsEmpty()) {
        g_typedName = entry->name;
        return;
    }
    // With no proposed name the player's ordinary one is tidied and offered.
    g_typedName = TidyPlayerName(ProposedOnlineName.IsEmpty() ? g_Settings.userName : ProposedOnlineName);
}

void FillNameScreen() {
    CFieldScreen& screen = OnlineNameScreen;
    IdentityServer* entry = NameScreenSample ? nullptr : ServerEntry();
    screen.Clear();
    screen.title = u"Your name online";
    screen.description = u"Online play is under a name the server vouches for. There is no password and no email: the "
                         u"name belongs to a key kept on this machine.";
    if (PendingOnlineAction != 0) screen.description += u" Choose yours and carry on.";
    // News of the moment goes before the standing line about the registered name.
    if (!g_nameStatus.IsEmpty()) {
        screen.status = U16(g_nameStatus);
    } else if (entry && !entry->name.IsEmpty()) {
        CTString status;
        status.Format(u"Registered as %s at %s", entry->name.c_str(), ServerHostName().c_str());
        screen.status = U16(status);
    }
    screen.label = u"Name";
    screen.text = U16(g_typedName);
    screen.limit = 16;
    screen.filter = NameCharacter;
    screen.error = U16(g_nameError);
    screen.hint = u"3 to 16 letters and numbers, with spaces and - _ . ' between them. Names that differ only in case, "
                  u"spacing or look-alike letters count as one name.";
    if (entry) screen.hint += u" A name can be changed once every 30 days.";
    if (g_registration) {
        screen.acceptLabel = u"Asking the server";
        // RegisterName also turns down a second request, so a press that gets through still does
        // no harm to the one under way.
        screen.acceptEnabled = false;
    } else {
        // An entry with a withdrawn name still counts, and its new name is asked for as a rename.
        screen.acceptLabel = entry ? u"Rename" : u"Register";
    }
    StandardPrompts(screen);
    // Keys do nothing while a quit waits for the answer, so the strip offers none.
    if (g_quitWaits) {
        screen.prompts.clear();
        screen.editingPrompts.clear();
    }
}

// Changes the stored text only; the screen shows it gone at its next fill.
void ForgetOnlineNameError() { g_nameError = CTString(); }

void OpenOnlineNameScreen() {
    FillNameScreen();
    // An empty field opens ready for typing.
    OnlineNameScreen.editAtOnce = g_typedName.IsEmpty();
    const bool entry = !NameScreenSample && ServerEntry() != nullptr;
    // A player with an entry or an error to mend starts on the field; 0 names no widget.
    OnlineNameScreen.Build(entry || !g_nameError.IsEmpty() ? kFieldWidget : 0);
    g_checkedName = OnlineNameScreen.Text();
}

void RefreshNameScreen(int32_t focusId) {
    FillNameScreen();
    OnlineNameScreen.Refresh();
    // Text the player is in the middle of typing is left alone.
    if (!OnlineNameScreen.IsEditing() && OnlineNameScreen.Text() != U16(g_typedName)) OnlineNameScreen.SetText(U16(g_typedName));
    if (focusId != 0) OnlineNameScreen.Focus(focusId);
    // Taken from the field after every change made here, so that HandleOnlineNameOutcome does not
    // mistake it for the player's typing and wipe the message.
    g_checkedName = OnlineNameScreen.Text();
}

void RegisterName() {
    if (g_registration || NameScreenSample) return;
    g_typedName = CTString(std::u16string_view(OnlineNameScreen.Text()));
    // Empty means the name keeps the rules. Checking first means that a bad name neither makes a
    // key nor costs a request.
    const CTString broken = CheckPlayerName(g_typedName);
    if (!broken.IsEmpty()) {
        g_nameError = broken;
        RefreshNameScreen(kFieldWidget);
        return;
    }
    IdentityServer* entry = ServerEntry();
    if (NameAlreadyHeld(entry)) return;
    Identity& identity = PlayerIdentity();
    if (!identity.key.present) {
        // Another copy of the game may have made the key meanwhile: it is taken, with its names.
        CTString error;
        if (!MakeAndSaveIdentity(identity, error)) {
            g_nameError = error;
            RefreshNameScreen(0);
            return;
        }
        // The identity may have changed with the key, so the entry is looked up again, and the
        // typed name may turn out to be held already.
        entry = ServerEntry();
        if (NameAlreadyHeld(entry)) return;
    }
    g_registration = std::make_unique<CIdentityTask>();
    // With an entry the server is asked to rename that player; without one the player id is empty
    // and the name is registered as new.
    g_registration->Start(ServerUrl(), entry ? kIdentityRename : kIdentityRegister, identity.key,
                          entry ? entry->player : std::string(), g_typedName);
    g_nameError = CTString();
    g_nameStatus = CTString();
    // Comes after the task is made, as FillNameScreen greys the button and changes its words while
    // one exists.
    RefreshNameScreen(kFieldAccept);
}

namespace {

// What the server did with this key, kept in the identity and its file: the name it registered,
// or the entry it no longer knows forgotten. False with the save's error when the file refused it.
bool KeepAnswerInIdentity(const IdentityAnswer& answer, CTString& error) {
    Identity& identity = PlayerIdentity();
    if (answer.ok) {
        identity.SetServer(ServerUrl(), answer.player, answer.name);
        OnlineNameWithdrawn = false;  // the name just registered stands
    } else if (answer.code == "unknown") {
        // With the entry gone, the next try registers the name instead of renaming a player the
        // server does not know.
        identity.ForgetServer(ServerUrl());
    } else {
        // Any other refusal changes nothing in the identity, so there is nothing to save.
        return true;
    }
    return SaveIdentityFile(identity, error);
}

}  // namespace

// Meant to be called again and again: it returns at once until the answer is there, then takes it
// once and lets the task go.
void PollNameRegistration() {
    if (!g_registration || !g_registration->IsDone()) return;
    IdentityAnswer answer;
    g_registration->Poll(answer);
    // Read before the reset, as the wording below depends on it.
    const bool rename = g_registration->Kind() == kIdentityRename;
    g_registration.reset();
    int32_t focus = kFieldWidget;
    bool resume = false;
    if (answer.ok || answer.noNames) {
        if (answer.noNames) {
            // From now on EnsureOnlineName lets the player through without a name.
            Netplay().serverRegistersNoNames = true;
            ServerRegistersNoNames = true;
            Netplay().unregisteredName = g_typedName;
            g_nameError = CTString();
            g_nameStatus = u"This server registers no names - online play goes on without one";
            resume = PendingOnlineAction != 0;
        } else {
            // The server's spelling replaces the typed one.
            g_typedName = answer.name;
            CTString error;
            // Only a saved name resumes the waiting action. If the file refused it, the player
            // stays here to read why.
            if (KeepAnswerInIdentity(answer, error)) {
                g_nameError = CTString();
                if (rename) g_nameStatus.Format(u"You are %s from now on", answer.name.c_str());
                else g_nameStatus.Format(u"Registered as %s", answer.name.c_str());
                ConfigureScoresClient();
                resume = PendingOnlineAction != 0;
            } else if (IdentityFileHoldsKey(PlayerIdentity())) {
                // The key was kept before; only the name the server gave it was not.
                g_nameError.Format(u"%s, but only for this session - the name could not be kept with this machine's "
                                   u"key: %s",
                                   rename ? u"Renamed" : u"Registered", error.c_str());
            } else {
                g_nameError.Format(u"%s, but this machine's key could not be kept: %s",
                                   rename ? u"Renamed" : u"Registered", error.c_str());
            }
            // Once the name stands the focus waits on Back: Enter would only ask for it again.
            focus = kFieldBack;
        }
    } else {
        CTString error;
        // Needed on a refusal too: "unknown" removes the stored entry. The text shown to the
        // player is the server's.
        KeepAnswerInIdentity(answer, error);
        g_nameError = answer.error;
        if (g_nameError.IsEmpty()) g_nameError = u"The server did not take that name";
        g_nameStatus = CTString();
    }
    if (FrontEndState != kStateOnlineName) {
        // Taken while the player is elsewhere: the name screen says it when it next opens, and
        // the multiplayer menu names the name now.
        g_unseen = UnseenAnswer{true, g_nameStatus, g_nameError};
        if (FrontEndState == kStateMultiplayer) BuildMultiplayerMenu();
        // Leaves before the waiting action can resume, so an answer never pulls the player away
        // from another screen.
        return;
    }
    if (resume) ResumeAfterName();
    else RefreshNameScreen(focus);
}

// An answer that has arrived but has not been taken no longer counts as on its way;
// FinishNameRegistrationAtQuit can take that one.
bool NameRegistrationOnItsWay() { return g_registration && !g_registration->IsDone(); }

void ShowNameRegistrationAtQuit() {
    const CTString line(u"Waiting for the server to keep your name - close again to quit");
    // The state changes before the texts are set, because entering it runs CheckOnlineNameField,
    // which empties the status.
    if (FrontEndState != kStateOnlineName) SetFrontEndState(kStateOnlineName);
    g_nameError = CTString();
    g_nameStatus = line;
    // Set before the refresh, which drops the key prompts when it sees this.
    g_quitWaits = true;
    RefreshNameScreen(0);
    plat::LogLine(line.View());
}

// Takes an answer that is already there and saves it without touching a screen. It does not wait
// for one, and a failed save goes to the log.
void FinishNameRegistrationAtQuit() {
    if (!g_registration || !g_registration->IsDone()) return;
    IdentityAnswer answer;
    g_registration->Poll(answer);
    g_registration.reset();
    CTString error;
    if (!KeepAnswerInIdentity(answer, error)) plat::LogLine(error.View());
}

void ResumeAfterName() {
    const int32_t action = PendingOnlineAction;
    // Cleared before the action runs: a step that asks for a name again stores its own action, and
    // clearing afterwards would wipe that.
    PendingOnlineAction = 0;
    CTString error;
    switch (action) {
        case 1: SetFrontEndState(kStateOnlineGames); break;
        case 2:
            if (HostGame(FindLevelByNumber(HostLevelNumber), HostSeatCount, 0, true, error))
                SetFrontEndState(kStateLobby);
            else LeaveForMenu(error);
            break;
        case 3:
            JoinByCodeMode = 1;
            JoinError = CTString();
            SetFrontEndState(kStateJoin);
            break;
        case 4:
            // With no code remembered, the session's own room code is used.
            if (RememberedRoomCode.IsEmpty()) RememberedRoomCode = Netplay().roomCode;
            if (JoinByCode(RememberedRoomCode, error)) SetFrontEndState(kStateLobby);
            else LeaveForMenu(error);
            break;
        default: break;
    }
}

namespace {

// Enter on the typed text hands the focus to the button that uses it.
bool TypingEnded(const UIOutcome& outcome) { return outcome.kind == kOutcomeChanged && outcome.id == kFieldWidget; }

}  // namespace

void HandleJoinOutcome(const UIOutcome& outcome) {
    // Runs for every outcome, Back included, so the typed text is there when the screen is opened
    // again.
    RememberJoinText();
    if (TypingEnded(outcome)) JoinScreen.Focus(kFieldAccept);
    else if (outcome.kind == kOutcomeAccepted && outcome.id == kFieldAccept) JoinFromScreen();
    else if (outcome.kind == kOutcomeBack || (outcome.kind == kOutcomeAccepted && outcome.id == kFieldBack))
        RunFrontEndCommand(18, 0);
    // The lines above may have moved to another state, whose prompts are not this screen's to
    // change.
    if (FrontEndState == kStateJoin) JoinScreen.UpdatePrompts();
}

void HandleOnlineNameOutcome(const UIOutcome& outcome) {
    // What was said about a name stands for that name only: the text typed since takes it away.
    if (!NameScreenSample && OnlineNameScreen.Text() != g_checkedName) {
        g_checkedName = OnlineNameScreen.Text();
        if (!g_nameError.IsEmpty() || !g_nameStatus.IsEmpty()) {
            g_nameError = CTString();
            g_nameStatus = CTString();
            // Kept before the refresh, which fills the field from this variable and would
            // otherwise bring the old name back.
            g_typedName = CTString(std::u16string_view(g_checkedName));
            RefreshNameScreen(0);
        }
    }
    if (TypingEnded(outcome)) OnlineNameScreen.Focus(kFieldAccept);
    else if (outcome.kind == kOutcomeAccepted && outcome.id == kFieldAccept) RegisterName();
    else if (outcome.kind == kOutcomeBack || (outcome.kind == kOutcomeAccepted && outcome.id == kFieldBack)) {
        // Going back gives up the waiting action, so a name registered later does not suddenly
        // start it.
        PendingOnlineAction = 0;
        RunFrontEndCommand(18, 0);
    }
    if (FrontEndState == kStateOnlineName) OnlineNameScreen.UpdatePrompts();
}

namespace {

CUIScreen* JoinScreenObject() { return &JoinScreen; }
CUIScreen* NameScreenObject() { return &OnlineNameScreen; }

void EnterJoin() {
    BuildJoinScreen();
    // Reads the text BuildJoinScreen has just filled in, so an empty field opens ready for typing.
    JoinScreen.editAtOnce = JoinScreen.text.empty();
    JoinScreen.Build(0);
}

void EnterOnlineName() {
    // Has to come first: it sets the name, status and error that the next call puts on the screen.
    CheckOnlineNameField();
    OpenOnlineNameScreen();
}

// A room joined from the list and never sat in goes back to the list.
void SessionBackToMenu(const CTString& message) {
    if (!BackToListAfterFailedJoin(message)) LeaveForMenu(message);
}

void SessionChoosesName(const CTString& message, int32_t action, int32_t players) {
    PendingOnlineAction = action;
    // A count of zero or less becomes 8 seats; the hosting action in ResumeAfterName reads it.
    HostSeatCount = players > 0 ? players : 8;
    SetFrontEndState(kStateOnlineName);
    // Set after the state change, since entering the name screen may put an unseen answer's error
    // here.
    g_nameError = message;
    RefreshNameScreen(kFieldWidget);
}

}  // namespace

// Gives the two states their screen and entry functions, and hands the netplay session the calls
// it makes back into the front end.
void ConnectJoinScreens() {
    StateHooks(kStateJoin) = {JoinScreenObject, EnterJoin};
    StateHooks(kStateOnlineName) = {NameScreenObject, EnterOnlineName};
    NetplayFlowHooks& flow = NetplayFlow();
    flow.backToMenu = SessionBackToMenu;
    flow.chooseName = SessionChoosesName;
    flow.ensureOnlineName = EnsureOnlineName;
    flow.pauseRun = PauseRun;
    flow.resumeRun = ResumeRun;
}
