#include "online/IdentityAtStart.h"

#include "foundation/PlayerNotices.h"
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
    // Each damaged file is kept under its own number: the one kept last time may hold the key
    // of a registered name.
    const std::u16string aside = plat::fs::MoveAside(path.View(), u".unreadable");
    CTString told;
    if (aside.empty()) {
        const std::u16string why = plat::fs::ErrorInWords(plat::fs::LastError());
        CTString also;
        also.Format(u"%s; it could not be moved aside (%s)", error.c_str(), why.c_str());
        error = also;
        told.Format(u"Your online identity could not be read (%s), and was left as it is.", why.c_str());
    } else {
        told.Format(u"Your online identity could not be read; it was kept as %s.", NoticeFileName(aside).c_str());
    }
    plat::LogLine(error.View());
    TellPlayer(told);
    CTString again;
    ReadIdentityFile(identity, path, again);
}
