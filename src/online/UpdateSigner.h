// The checks and file moves a self-update rests on: whose signature a program file carries,
// whether this copy may replace itself, the swap, and the clean-up at the next start.
#pragma once

#include <cstdint>

#include "foundation/TString.h"
#include "platform/Files.h"

extern const WCHAR* const kMakerName;         // the signer's common name
extern const char* const kMakerCompanyNumber;  // its serialNumber attribute

enum SignerVerdict : int32_t {
    kSignedByMaker = 0,
    kNotSigned = 1,
    kSignatureNotTrusted = 2,
    kSignedBySomebodyElse = 3,
};

// A file of the update's own beside the program (the probe, the download), made anew whatever
// stood at its name and never through a link. When it cannot be, why in words, and whether
// something stands in the way (a folder, or what this user may not remove) rather than the
// folder refusing a new file.
plat::fs::File MakeUpdateFile(const CTString& path, uint32_t mode, CTString& why, bool& inTheWay);
// The program's own path, as it was when the program started.
CTString RunningProgramPath();
// The appended signature's verdict; signer gets the common name, message the reason.
int32_t CheckUpdateSigner(const CTString& path, bool checkRevocation, CTString& signer, CTString& message);
// The same of a file already open, read from its start.
int32_t CheckUpdateSigner(plat::fs::File& file, bool checkRevocation, CTString& signer, CTString& message);
// Whether this copy may replace itself: a program signed by the maker (or any build under
// FYQ_UPDATE_TEST) in a folder that can be written to, and that no other user may change: there,
// another user could swap the names the update moves under it. Decided at the first call and
// kept for what the game shows.
bool CanReplaceSelf(CTString& message);
// The same decided anew as things stand now, and kept: as a download starts and before it is
// installed, since the folder may have been opened to others meanwhile.
bool CanReplaceSelfNow(CTString& message);
// Moves the program aside to "%s.old" and the new file, as the game wrote and checked it, into
// its place: it is made runnable through file, and is in place only when what then stands at the
// program's name is that very file; otherwise the old program is put back.
bool SwapInNewProgram(const CTString& program, const CTString& newFile, plat::fs::File& file, CTString& message);
// Deletes "%s.old" of the path on a thread of its own, retrying while it is held.
void DeleteOldProgram(const CTString& program);

// The root certificate (PEM) signatures must chain to: the maker's, from the resources, unless
// a test has put its own throw-away root in place. An empty text puts the maker's back.
void SetUpdateTrustRoot(const std::string& pem);

// Tests only: forget the replacement decision so that the next CanReplaceSelf decides again.
void ResetReplaceDecisionForTests();
// Tests only: the program file that RunningProgramPath names instead of the running one, so
// that an update replaces a copy in a scratch folder (empty puts the running one back).
void SetRunningProgramPathForTests(const CTString& path);
// Tests only: the new file vanishes once the program has been moved aside, so that the swap
// fails part-way.
void LoseNewProgramDuringSwapForTests(bool lose);
