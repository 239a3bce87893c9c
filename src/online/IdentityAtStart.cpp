/*
 * Settles where the player's identity file is and loads it, reading a second time after an
 * unreadable file has been set aside.
 */
#include "online/IdentityAtStart.h"

#include "foundation/PlayerNotices.h"
#include "online/Identity.h"

void ReadPlayerIdentityAtStart(const CTString& optionPath, const CTString& settingsFolder, bool readOnly) {
    // A reference: the assignments below change the path that later calls of IdentityFilePath()
    // see.
    CTString& path = IdentityFilePath();
    if (!optionPath.IsEmpty()) path = optionPath;
    if (path.IsEmpty() && !readOnly && !settingsFolder.IsEmpty()) {
        path = settingsFolder;
        path += CTString(u"/identity.json");
    }
    if (path.IsEmpty()) return;
    Identity& identity = PlayerIdentity();
    CTString error;
    if (ReadIdentityFile(identity, path, error)) {
        for (const CTString& refused : identity.refused) TellPlayer(refused);
        return;
    }
    KeepIdentityFileAside(path, error, CTString(u"Your online identity could not be read"));
    CTString again;
    ReadIdentityFile(identity, path, again);
}
