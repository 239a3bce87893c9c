// A member of a room whose host flies a level this machine lacks fetches the host's pack from the
// pack repository by the revision the host named, checked before it is kept, and takes it into
// the catalogue for the session; the lobby says how far that has come or why it cannot. Each
// session asks once: a fetch that failed is asked again by the next join, never by itself.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

class CLockstep;

// True when the session's level is set and this machine lacks it (its hash is not here).
bool RoomLevelMissing(CLockstep& session);
// The called-for step of the session's status tick: queue the fetch, or take the fetched pack in.
void FetchRoomPack();
// The lobby's note on the host's copy while the level is missing; bad is set when it cannot be had
// (no longer being fetched).
CTString RoomPackNote(CLockstep& session, bool& bad);
// The session let the fetched packs go: the catalogue is read again without them, at once unless a
// run is flown on them, else once it has closed.
void RoomPacksForgotten();
void RescanAfterRoomPacks();
