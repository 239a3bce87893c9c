// The join screen (by room code or by address) and the online-name screen: what they show,
// joining from them, and the name every online action needs first. Window thread only; the
// name's registration runs on the identity task's own thread and is polled here.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

struct UIOutcome;

// The online action waiting for a name: 0 none, 1 find a game online, 2 host online, 3 join by
// code, 4 join the remembered code.
extern int32_t PendingOnlineAction;
extern CTString RememberedRoomCode;
extern CTString JoinError;
// Set by captures and self-tests: the name screen shows a fixed example and never registers.
extern bool NameScreenSample;

void BuildJoinScreen();
void RememberJoinText();
CTString ServerHostName();
bool EnsureOnlineName(int32_t action);
// The name screen's texts as it opens: the name on its way to the server while it is (it stays
// the game's whatever the player does meanwhile), else what an answer that came while another
// screen was shown said, else the name held or proposed.
void CheckOnlineNameField();
void OpenOnlineNameScreen();
// The error said under the name, emptied (the name screen opened again from the menu, or the
// screens' self-test leaving none behind; the name typed is filled afresh on every opening).
void ForgetOnlineNameError();
void FillNameScreen();
void RefreshNameScreen(int32_t focusId);
void RegisterName();
void PollNameRegistration();
// A registration or rename sent and not yet answered: a quit waits for it, so that a name the
// server holds for this key is not lost with the answer no frame took.
bool NameRegistrationOnItsWay();
// The quit waits for it: the name screen says so, and standard error too.
void ShowNameRegistrationAtQuit();
// At quit, with the window gone: what the server did is kept in the identity file when its answer
// has come; one still on its way is let go.
void FinishNameRegistrationAtQuit();
void ResumeAfterName();
// The join screen's accept: joins by the typed code or address, or says why not under the field.
void JoinFromScreen();
// Joins a listed room through the room link the list opened (entering the room unless the link
// is entering it or in it already), so the path it measured stands. False with the reason when
// the list has not found the server yet.
bool EnterRoomAndJoin(const CTString& code, CTString& error);

void HandleJoinOutcome(const UIOutcome& outcome);
void HandleOnlineNameOutcome(const UIOutcome& outcome);
// The screens of states 6 and 13, and the session's calls into the flow.
void ConnectJoinScreens();
