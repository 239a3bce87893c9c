#include "online/IdentityAtStart.h"

#include "online/Identity.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"

void ReadPlayerIdentityAtStart(const CTString& optionPath, const CTString& settingsFolder, bool readOnly) {
    CTString& path = IdentityFilePath();
    if (!optionPath.IsEmpty()) path = optionPath;
    if (path.IsEmpty() && !readOnly && !settingsFolder.IsEmpty()) {
        path = settingsFolder;
        path += CTString(u"/identity.json");
    }
    if (path.IsEmpty()) return;
    Identity& identity = PlayerIdentity();
    CTString error;
    if (ReadIdentityFile(identity, path, error)) return;
    CTString aside = path;
    aside += CTString(u".unreadable");
    if (!plat::fs::MoveReplace(path.View(), aside.View(), true)) {
        CTString also;
        also.Format(u"%s; it could not be moved aside to %s", error.c_str(), aside.c_str());
        error = also;
    }
    plat::LogLine(error.View());
    CTString again;
    ReadIdentityFile(identity, path, again);
}

