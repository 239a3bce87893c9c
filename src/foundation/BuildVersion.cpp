/*
 * Reads version numbers and text from a program file, and builds the paths of the per-user
 * folders. BuildVersion reads the running program once and the two accessors beside it return
 * parts of that same record. The folder functions come in pairs: the ones ending in Name only put
 * a path together, while the others also create the folders on the way to it.
 */
#include "foundation/BuildVersion.h"

#include <string>

#include "foundation/FileNameString.h"
#include "foundation/VersionNumber.h"
#include "platform/Files.h"
#include "platform/Paths.h"

// A file with no version record keeps the zero numbers, and its text becomes "0.0.0". The text is
// also built from the numbers when the record exists but holds no product version text.
BuildVersionInfo ReadBuildVersion(const WCHAR* path) {
    BuildVersionInfo info;
    CFileVersion file(path);
    if (file.HasFixedInfo()) {
        info.major = file.fileVersion.major;
        info.minor = file.fileVersion.minor;
        info.build = file.fileVersion.build;
        info.revision = file.fileVersion.revision;
        info.text = file.productVersionText;
    }
    if (info.text.IsEmpty()) info.text = FormatVersion(info);
    return info;
}

// The local static is filled on the first call, safely even if threads race to it, and lasts as
// long as the program, so the references handed out here and by the two functions below stay
// valid.
const BuildVersionInfo& BuildVersion() {
    static const BuildVersionInfo info = [] {
        CTFileNameString self;
        self.SetToModulePath(nullptr);
        return ReadBuildVersion(self.c_str());
    }();
    return info;
}

const BuildVersionInfo& BuildVersionNumbers() { return BuildVersion(); }

const CTString& BuildVersionText() { return BuildVersion().text; }

CTString FormatVersion(const BuildVersionInfo& version) { return FormatVersion(ToVersionNumber(version)); }

VersionNumber ToVersionNumber(const BuildVersionInfo& version) {
    VersionNumber number;
    number.major = version.major;
    number.minor = version.minor;
    number.build = version.build;
    number.revision = version.revision;
    return number;
}

CTString FormatVersion(const VersionNumber& version) {
    CTString text;
    if (version.revision == 0) {
        text.Format(u"%u.%u.%u", version.major, version.minor, version.build);
    } else {
        text.Format(u"%u.%u.%u.%u", version.major, version.minor, version.build, version.revision);
    }
    return text;
}

namespace {

// Creates every folder along path, one level at a time; a fresh machine may lack the
// parents of the data folder too.
void CreateFolderChain(const std::u16string& path) {
    // Starts at 1 so that a leading slash does not give an empty path. For "/a/b/c" the loop
    // creates "/a" and "/a/b", and the call after it creates the whole path.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] == u'/') plat::fs::CreateDir(std::u16string_view(path).substr(0, i));
    }
    plat::fs::CreateDir(path);
}

}  // namespace

CTString SettingsFolderName() {
    const std::u16string home = plat::UserDataHome();
    // With no home folder the path falls back to the current directory, giving "./FYQ".
    std::u16string folder(home.empty() ? std::u16string_view(u".") : std::u16string_view(home));
    folder.append(u"/FYQ");
    return CTString(std::u16string_view(folder));
}

CTString SettingsFolder() {
    const std::u16string home = plat::UserDataHome();
    // The parents come first, because the CreateDir below adds just the last level.
    if (!home.empty()) CreateFolderChain(home);
    const CTString folder = SettingsFolderName();
    plat::fs::CreateDir(folder.View());
    return folder;
}

CTString PacksFolder() {
    // Called for its side effect: the settings folder must exist before the packs folder can be
    // made inside it.
    SettingsFolder();
    const CTString folder = PacksFolderName();
    plat::fs::CreateDir(folder.View());
    return folder;
}

CTString PacksFolderName() {
    CTString folder = SettingsFolderName();
    folder.Append(u"/packs");
    return folder;
}

CTString ScoresFilePath() {
    // Uses the creating version, so the folder is there when the scores file is written.
    CTString path = SettingsFolder();
    path.Append(u"/scores.json");
    return path;
}
