// What the player must be told in words and would otherwise never see: a file of theirs kept
// aside because it could not be read, a save the disk refused. Whoever finds it queues a notice;
// the front end shows the queued notices on the next menu it opens.
#pragma once

#include <vector>

#include "foundation/TString.h"

// Queues a notice; one equal to a notice still queued is not queued twice. Also logged.
void TellPlayer(const CTString& text);
// "<what> could not be saved: <the cause>." with the cause of the file call that just failed
// ("the disk is full", "the folder is read-only"); the notice told.
CTString TellSaveRefused(const CTString& what);
// The queued notices, oldest first; taking them empties the queue.
std::vector<CTString> TakePlayerNotices();
// The oldest queued notice alone, the others left for the next menu; empty when none is queued.
CTString TakePlayerNotice();
// A notice taken but never shown goes back to the head of the queue, for the next menu to take.
void ReturnPlayerNotice(const CTString& text);
// A queued notice that a screen showed where it happened is not shown again by the next menu.
void WithdrawPlayerNotice(const CTString& text);
// The name of a file without its folders, as a notice names it (the player's folder is known).
CTString NoticeFileName(std::u16string_view path);
