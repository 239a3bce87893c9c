/*
 * Turns what a screen returned into a command or a controller's call. The main, multiplayer and
 * pause menus pass the accepted item's id straight to RunFrontEndCommand; the library, lobby,
 * rooms and similar screens go to their own handlers. Commands change the front-end state, or
 * start, resume or leave a flight, with PlayChosenLevel as the way into a solo flight. Command 18
 * goes one screen up, to a place Back works out from the current state and shared flags such as
 * ChoosingForRoom and TableFromRecords. A failed host or load leaves its reason in a notice, set
 * before the menu or list is rebuilt.
 */
#include "frontend/ScreenOutcomes.h"

#include "app/Backdrop.h"
#include "app/Entry.h"
#include "app/Ghost.h"
#include "app/LevelFlight.h"
#include "app/MainWindow.h"
#include "content/Catalogue.h"
#include "frontend/FrontEndControllers.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/InfoPagesController.h"
#include "frontend/JoinController.h"
#include "frontend/LibraryController.h"
#include "frontend/LobbyController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/OptionsController.h"
#include "frontend/RecordsController.h"
#include "frontend/RoomsController.h"
#include "screens/FieldScreen.h"
#include "screens/LobbyScreen.h"
#include "screens/RoomsScreen.h"
#include "screens/SlabMenuScreen.h"
#include "ui/UIKitScreen.h"
#include "net/NetplaySession.h"

namespace {

// States without a case of their own, the multiplayer menu among them, go back to the main menu.
void Back() {
    switch (FrontEndState) {
        case kStateLevelSelect:
            SetFrontEndState(ChoosingForRoom ? kStateLobby : kStateMainMenu);
            break;
        case kStateLevelTable:
            // TableFromLevelSelect counts only while a level is set. With TableLevel 0 the way
            // back is decided by TableFromRecords, and failing that is the main menu.
            if (TableLevel != 0 && TableFromLevelSelect) {
                TableLevel = 0;
                SetFrontEndState(kStateLevelSelect);
            } else if (TableFromRecords) {
                // The records come back on the level the table showed last (Q and E step it).
                if (const CLevelObject* level = TableLevel != 0 ? FindLevelByNumber(TableLevel) : nullptr)
                    BackdropLevelKey = level->id;
                // Cleared only after the lookup above has read it.
                TableLevel = 0;
                SetFrontEndState(kStateRecords);
            } else {
                SetFrontEndState(kStateMainMenu);
            }
            break;
        case kStateJoin:
        case kStateOnlineGames:
        case kStateOnlineName:
            SetFrontEndState(kStateMultiplayer);
            break;
        case kStateLobby:
            // Going back from the lobby gives up the session; going back from a result keeps it
            // and returns to the lobby.
            EndNetplay();
            SetFrontEndState(kStateMultiplayer);
            break;
        case kStateResult:
            SetFrontEndState(NetplaySessionExists() ? kStateLobby : kStateMainMenu);
            break;
        case kStateLevelsOnline:
            SetFrontEndState(kStateLevelSelect);
            break;
        default:
            SetFrontEndState(kStateMainMenu);
            break;
    }
}

void HostOnThisNetwork() {
    CTString error;
    if (HostGame(nullptr, 8, Netplay().lanHostPort, false, error)) {
        SetFrontEndState(kStateLobby);
        return;
    }
    // The state does not change on failure, so the menu has to be rebuilt by hand, after the
    // notice is in place.
    MultiplayerNotice = error;
    BuildMultiplayerMenu();
}

}  // namespace

void PlayChosenLevel(int32_t number) {
    CLevelObject* level = FindLevelByNumber(number);
    // The backdrop's run stops before the load is tried, so it is stopped after a failed load too.
    StopBackdropRun();
    CTString why;
    if (LoadLevelForFlight(level, &why)) {
        // Recorded only once the load has succeeded, so command 15 restarts the last level that
        // really loaded.
        LastFlownLevel = number;
        CurrentLevelNumber = number;
        StartLevel();
        return;
    }
    // Already on the level select there is no state change, which is why the list is rebuilt
    // explicitly below, once the notice is complete.
    if (FrontEndState != kStateLevelSelect) SetFrontEndState(kStateLevelSelect);
    // A pack's bad picture says which and why.
    LevelSelectNotice = u"That level could not be loaded";
    if (!why.IsEmpty()) {
        LevelSelectNotice += u": ";
        LevelSelectNotice += why;
    }
    BuildLevelSelect(number);
}

// Only command 1 reads the argument, as a level number; the menus pass 0.
void RunFrontEndCommand(uint32_t command, int32_t argument) {
    switch (command) {
        case 1:
            RaceGhostShown = false;
            // While a level is being picked for a room, the choice goes to the room and no flight
            // starts here.
            if (ChoosingForRoom) {
                ChooseRoomLevel(argument);
            } else {
                PlayChosenLevel(argument);
            }
            break;
        case 2: SetFrontEndState(kStateLevelSelect); break;
        case 3: SetFrontEndState(kStateOptions); break;
        case 4: SetFrontEndState(kStateRecords); break;
        case 5: SetFrontEndState(kStateAbout); break;
        case 14:
            if (RunPaused) ResumeRun();
            break;
        case 15:
            if (LastFlownLevel != 0) {
                // Copied before CloseLevel, so the restart does not depend on what closing does to
                // LastFlownLevel.
                const int32_t level = LastFlownLevel;
                CloseLevel(0);
                PlayChosenLevel(level);
            }
            break;
        case 16: CloseLevel(0); break;
        case 17:
            if (RunPaused && InPlay) OpenOptionsOverPause();
            break;
        case 18: Back(); break;
        case 19: PostCloseMessage(); break;
        case 20: SetFrontEndState(kStateMultiplayer); break;
        case 21: HostOnThisNetwork(); break;
        case 22:
            // Commands 22 and 26 open the same join screen; the mode, 0 or 1, is set before the
            // state change so the screen opens with the right one.
            JoinByCodeMode = 0;
            SetFrontEndState(kStateJoin);
            break;
        case 25:
            // Both values are stored before the name check, so they are set even when
            // EnsureOnlineName returns false and no game is hosted now.
            HostSeatCount = 8;
            HostLevelNumber = 0;
            if (EnsureOnlineName(2)) {
                CTString error;
                if (HostGame(nullptr, 8, 0, true, error)) {
                    SetFrontEndState(kStateLobby);
                } else {
                    MultiplayerNotice = error;
                    BuildMultiplayerMenu();
                }
            }
            break;
        case 26:
            if (EnsureOnlineName(3)) {
                JoinByCodeMode = 1;
                SetFrontEndState(kStateJoin);
            }
            break;
        case 27:
            if (EnsureOnlineName(1)) SetFrontEndState(kStateOnlineGames);
            break;
        case 33:
            // The name screen is opened for its own sake here, so no online action is left pending
            // from an earlier attempt.
            PendingOnlineAction = 0;
            ForgetOnlineNameError();
            SetFrontEndState(kStateOnlineName);
            break;
        case 36: SetFrontEndState(kStateLevelsOnline); break;
        case 38: SetFrontEndState(kStateUpdate); break;
        case 39: StartUpdateDownload(); break;
        case 40: LaunchUpdatedBuild(); break;
        default:
            // 24, 29-32 and 35 are taken by the join, lobby and name screens' own handlers;
            // the rest are no commands at all.
            break;
    }
}

// Screens are told apart by address, so one id may mean different things on different screens. A
// null screen returns before the sound; an unlisted one gets its sound and nothing else.
void HandleScreenOutcome(CUIScreen* screen, const UIOutcome& outcome) {
    if (!screen) return;
    PlayOutcomeSound(outcome.kind);
    const bool accepted = outcome.kind == kOutcomeAccepted;
    const bool back = outcome.kind == kOutcomeBack;
    if (screen == &KitScreen) {
        // Item 6 of this screen does the same as backing out; its ids are not command ids.
        if (back || (accepted && outcome.id == 6)) SetFrontEndState(kStateMainMenu);
    } else if (screen == &MainMenuScreen) {
        // There is nothing above the main menu, so backing out of it posts the close message.
        if (accepted) RunFrontEndCommand(static_cast<uint32_t>(outcome.id), 0);
        else if (back) RunFrontEndCommand(19, 0);
    } else if (screen == &MultiplayerMenuScreen) {
        if (accepted) RunFrontEndCommand(static_cast<uint32_t>(outcome.id), 0);
        else if (back) RunFrontEndCommand(18, 0);
    } else if (screen == &PauseMenuScreen) {
        // Backing out of the pause menu resumes the run, which command 14 does only while
        // RunPaused is set.
        if (accepted) RunFrontEndCommand(static_cast<uint32_t>(outcome.id), 0);
        else if (back) RunFrontEndCommand(14, 0);
    } else if (screen == LibraryScreenObject()) {
        HandleLibraryOutcome(outcome);
    } else if (screen == AboutScreenObject()) {
        HandleAboutOutcome(outcome);
    } else if (screen == UpdateScreenObject()) {
        HandleUpdateOutcome(outcome);
    } else if (screen == OptionsScreenObject()) {
        HandleOptionsOutcome(outcome);
    } else if (screen == LevelSelectScreenObject()) {
        HandleLevelSelectOutcome(outcome);
    } else if (screen == LevelTableScreenObject()) {
        HandleLevelTableOutcome(outcome);
    } else if (screen == ResultScreenObject()) {
        HandleResultOutcome(outcome);
    } else if (screen == &LobbyScreen) {
        HandleLobbyOutcome(outcome);
    } else if (screen == &RoomsScreen) {
        HandleRoomsOutcome(outcome);
    } else if (screen == &JoinScreen) {
        HandleJoinOutcome(outcome);
    } else if (screen == &OnlineNameScreen) {
        HandleOnlineNameOutcome(outcome);
    } else if (screen == RecordsScreenObject()) {
        HandleRecordsOutcome(outcome);
    }
}
