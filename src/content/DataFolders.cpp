#include "content/DataFolders.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "content/LocalPackEdition.h"
#include "content/OpenPacks.h"
#include "content/PackArchive.h"
#include "content/RawFiles.h"
#include "foundation/BuildVersion.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Resources.h"
#include "platform/Text.h"

namespace {

// The longest value FYQ.ini may give for the data folder, as the profile reader's buffer allows.
constexpr size_t kIniValueChars = 260;

RepositoryLink g_repository;
// The first built-in pack that could not be installed, and why.
CTString g_installFailure;

CTString Join(const CTString& folder, const WCHAR* name) {
    CTString path;
    path.Format(u"%s/%s", folder.c_str(), name);
    return path;
}

bool EndsWithNoCaseAscii(std::u16string_view text, std::u16string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return plat::CmpNoCaseAscii16(std::u16string(text.substr(text.size() - suffix.size())).c_str(),
                                  std::u16string(suffix).c_str()) == 0;
}

bool SameNoCase(const CTString& a, const CTString& b) {
    return plat::CmpLocaleNoCase16(a.c_str(), b.c_str()) == 0;
}

// Two texts are SameNoCase exactly when their folded forms are equal: a key for sets and maps, so
// that a list of thousands of packs is not compared pair by pair.
std::u16string Folded(const CTString& text) { return plat::ToLower16(text.View()); }

// A folder is a pack when it has a manifest or at least one level document.
bool IsPackFolder(const CTString& full) {
    if (plat::fs::Exists(Join(full, u"pack.json").View())) return true;
    std::vector<plat::fs::DirEntry> items;
    // A folder among the packs that cannot be read is taken for one: opening it says why it
    // cannot be, where the player looks for its levels.
    if (!plat::fs::List(full.View(), u"*.fyq.json", items, plat::fs::ListSizes::kLeftOut)) return true;
    for (const plat::fs::DirEntry& item : items) {
        if (!item.isDir) return true;
    }
    return false;
}

// Names the installer refuses: they could leave the packs folder or are no file names.
bool IsInstallableName(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    return name.find_first_of(u"\\/:") == std::u16string::npos;
}

bool SameBytes(const CTString& path, std::span<const uint8_t> bytes) {
    const plat::fs::Attributes attributes = plat::fs::GetAttributes(path.View());
    if (attributes.isDir || attributes.size != bytes.size()) return false;
    std::vector<uint8_t> existing;
    CTString message;
    if (!ReadFileBytes(path.c_str(), existing, message)) return false;
    return existing.size() == bytes.size() && std::equal(existing.begin(), existing.end(), bytes.begin());
}

// The file opens as the catalogue opens a pack: its index whole, and every entry that a listing
// reads or that is stored as it is matching its checksum.
bool ReadsWhole(const CTString& path) {
    PackContext pack;
    CTString message;
    return OpenPackPath(pack, path.c_str(), message);
}

// Writes bytes to part (or a fresh name beside it), flushed and dated, then moves it over target.
bool WriteCopy(const CTString& part, const CTString& target, std::span<const uint8_t> bytes, int64_t timeNs,
               CTString& message) {
    std::string reason;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (plat::fs::WriteFileThrough(part.View(), target.View(), text, reason, 0644, timeNs)) return true;
    message.Format(u"%s %S", reason == "could not be replaced" ? target.c_str() : part.c_str(), reason.c_str());
    return false;
}

// Major first, then minor.
bool IsLower(const Edition& a, const Edition& b) {
    if (a.major != b.major) return a.major < b.major;
    return a.minor < b.minor;
}

PackSource ReadSource(const CTString& path, bool& hasId) {
    PackSource source;
    source.path = path;
    hasId = ReadLocalPackEdition(path, source.id, source.edition, &source.title);
    return source;
}

}  // namespace

void SetRepositoryLink(const RepositoryLink& link) {
    g_repository = link;
}

CTString ResolvePath(const CTString& base, const CTString& path) {
    return CTString(std::u16string_view(plat::FullPath(base.View(), path.View())));
}

CTString LocateDataFolder(const CTString& programFolder, const std::vector<std::u16string>& args, CTString* source) {
    CTString folder;
    CTString how;
    for (size_t i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--data") {
            folder = ResolvePath(programFolder, CTString(std::u16string_view(args[i + 1])));
            how = u"--data";
            break;
        }
    }
    if (folder.IsEmpty()) {
        const std::u16string value =
            plat::ReadIni(Join(programFolder, u"FYQ.ini").View(), u"Paths", u"Data", u"", kIniValueChars);
        if (!value.empty()) {
            folder = ResolvePath(programFolder, CTString(std::u16string_view(value)));
            how = u"FYQ.ini";
        }
    }
    if (folder.IsEmpty()) {
        folder = programFolder;
        how = u"beside the game";
    }
    if (source != nullptr) *source = how;
    return folder;
}

CTString FindDataFolder(CTString* source) {
    static CTString dataFolder;
    static CTString dataSource;
    if (dataFolder.IsEmpty()) {
        dataFolder = LocateDataFolder(CTString(std::u16string_view(plat::ProgramFolder())), plat::Args(), &dataSource);
    }
    if (source != nullptr) *source = dataSource;
    return dataFolder;
}

void ScanPackFolder(const CTString& folder, std::vector<CTString>& list) {
    if (!plat::fs::GetAttributes(folder.View()).isDir) return;
    std::vector<CTString> found;
    for (const plat::fs::DirEntry& item : plat::fs::List(folder.View(), u"*", plat::fs::ListSizes::kLeftOut)) {
        const CTString full = Join(folder, item.name.c_str());
        if (item.isDir ? IsPackFolder(full) : EndsWithNoCaseAscii(item.name, u".fyqpack")) found.push_back(full);
    }
    std::stable_sort(found.begin(), found.end(), [](const CTString& a, const CTString& b) {
        return plat::CmpNoCaseAscii16(a.c_str(), b.c_str()) < 0;
    });
    std::unordered_set<std::u16string> listed;
    for (const CTString& p : list) listed.insert(Folded(p));
    for (const CTString& path : found) {
        if (listed.insert(Folded(path)).second) list.push_back(path);
    }
}

void InstallPackImages(const std::vector<BuiltInPackImage>& packs, int64_t programTimeNs, const CTString& packsFolder) {
    g_installFailure.Empty();
    for (const BuiltInPackImage& pack : packs) {
        const std::u16string fileName = plat::ToLower16(pack.name);
        if (!IsInstallableName(fileName) || pack.bytes.empty()) continue;
        const CTString target = Join(packsFolder, fileName.c_str());

        if (plat::fs::GetAttributes(target.View()).exists) {
            // A copy at least as new as the program is the player's business, even when it differs,
            // as long as it is a whole pack: one whose entries fail their checksums is damaged.
            if (plat::fs::LastWriteTimeNs(target.View()) >= programTimeNs) {
                if (ReadsWhole(target)) continue;
                CTString line;
                line.Format(u"FYQ: the copy of %s in the packs folder is damaged, and is installed again\n",
                            fileName.c_str());
                plat::DebugOutput(line.View());
            } else if (SameBytes(target, pack.bytes)) {
                plat::fs::SetLastWriteTimeNs(target.View(), programTimeNs);
                continue;
            }
        }

        // The copy is written beside the target and moved over it with the program's time already
        // set: a copy cut short would be newer than the program and so never replaced again.
        CTString message;
        const CTString part = Join(packsFolder, (fileName + u".part").c_str());
        const bool installed = WriteCopy(part, target, pack.bytes, programTimeNs, message);
        if (!installed) {
            CTString line;
            line.Format(u"FYQ: could not install %s: %s\n", fileName.c_str(), message.c_str());
            plat::DebugOutput(line.View());
            if (g_installFailure.IsEmpty()) g_installFailure = message;
        }
    }
}

const CTString& PackInstallFailure() { return g_installFailure; }

void InstallBuiltInPacks() {
    static bool done = false;
    if (done) return;
    done = true;

    const std::vector<std::u16string> names = plat::res::EnumNames(u"FYQPACK");
    if (names.empty()) return;
    const std::u16string& programPath = plat::ProgramPath();
    if (programPath.empty()) return;
    const int64_t programTime = plat::fs::LastWriteTimeNs(programPath);
    if (programTime < 0) return;

    std::vector<BuiltInPackImage> packs;
    for (const std::u16string& name : names) {
        packs.push_back(BuiltInPackImage{name, plat::res::Find(u"FYQPACK", name)});
    }
    InstallPackImages(packs, programTime, PacksFolder());
}

void MergePackSources(std::vector<CTString>& game, const std::vector<CTString>& user) {
    std::vector<PackSource> result;
    bool hasId = false;
    for (const CTString& path : game) result.push_back(ReadSource(path, hasId));

    std::vector<PackSource> kept;
    std::unordered_map<std::u16string, size_t> keptById;  // the first kept source of each id
    for (const CTString& path : user) {
        PackSource source = ReadSource(path, hasId);
        if (!hasId) {
            if (!source.id.IsEmpty()) keptById.emplace(Folded(source.id), kept.size());
            kept.push_back(source);
            continue;
        }
        const auto sameId = [&](const PackSource& other) { return !other.id.IsEmpty() && SameNoCase(other.id, source.id); };
        if (std::any_of(result.begin(), result.end(), sameId)) continue;  // the game's own copy wins
        if (source.id.IsEmpty()) {
            kept.push_back(source);
            continue;
        }
        const auto [twin, added] = keptById.emplace(Folded(source.id), kept.size());
        if (added) {
            kept.push_back(source);
        } else if (IsLower(kept[twin->second].edition, source.edition)) {
            kept[twin->second] = source;
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const PackSource& a, const PackSource& b) {
        const int byTitle = plat::CmpNoCaseAscii16(a.title.c_str(), b.title.c_str());
        if (byTitle != 0) return byTitle < 0;
        return plat::CmpNoCaseAscii16(a.id.c_str(), b.id.c_str()) < 0;
    });
    result.insert(result.end(), kept.begin(), kept.end());

    // The packs chosen for a session replace the listed copies of their ids, or join the list.
    if (g_repository.packPaths != nullptr) {
        const std::vector<PackPathEntry>& table = g_repository.packPaths();
        std::vector<bool> noted(table.size(), false);
        for (PackSource& source : result) {
            if (source.id.IsEmpty()) continue;
            for (size_t i = 0; i < table.size(); ++i) {
                if (SameNoCase(table[i].id, source.id)) {
                    source.path = table[i].path;
                    noted[i] = true;
                    break;
                }
            }
        }
        for (size_t i = 0; i < table.size(); ++i) {
            if (noted[i]) continue;
            PackSource added;
            added.path = table[i].path;
            added.id = table[i].id;
            result.push_back(added);
        }
    }

    std::vector<PackSource> unique;
    std::unordered_set<std::u16string> seen;
    for (const PackSource& source : result) {
        if (seen.insert(Folded(source.path)).second) unique.push_back(source);
    }

    const CTString levelsId(kLevelsPackId);
    const auto levels = std::find_if(unique.begin(), unique.end(), [&](const PackSource& s) { return SameNoCase(s.id, levelsId); });
    if (levels != unique.end()) std::rotate(unique.begin(), levels, levels + 1);

    game.clear();
    for (const PackSource& source : unique) game.push_back(source.path);
}

void CollectDataFolderPacks(const CTString& dataFolder, std::vector<CTString>& list) {
    if (dataFolder.IsEmpty()) return;
    const CTString levelsFolder = Join(dataFolder, u"levels");
    const CTString levelsFile = Join(dataFolder, u"levels.fyqpack");
    if (plat::fs::GetAttributes(levelsFolder.View()).isDir) {
        list.push_back(levelsFolder);
    } else {
        const plat::fs::Attributes file = plat::fs::GetAttributes(levelsFile.View());
        if (file.exists && !file.isDir) list.push_back(levelsFile);
    }
    ScanPackFolder(Join(dataFolder, u"packs"), list);
}

PackSearch PackSearchOf(const std::vector<std::u16string>& args, bool selfTest) {
    if (selfTest) return PackSearch::kDataFolderOnly;
    const bool console =
        std::any_of(args.begin(), args.end(), [](const std::u16string& a) { return a == u"--capture" || a == u"--verify"; });
    return console ? PackSearch::kReadOnly : PackSearch::kFull;
}

void BuildPackSearchList(std::vector<CTString>& list) {
    list.clear();
    CollectDataFolderPacks(FindDataFolder(nullptr), list);
    const PackSearch search = PackSearchOf(plat::Args(), plat::HasEnv("FYQ_SELFTEST"));
    if (search == PackSearch::kDataFolderOnly) {
        MergePackSources(list, {});
        return;
    }
    // A capture or a verify runs beside the player's game: it reads the packs the game would see
    // and installs or creates nothing.
    const bool readOnly = search == PackSearch::kReadOnly;
    if (!readOnly) InstallBuiltInPacks();
    std::vector<CTString> user;
    ScanPackFolder(readOnly ? PacksFolderName() : PacksFolder(), user);
    if (g_repository.folder != nullptr && g_repository.folderName != nullptr)
        ScanPackFolder(readOnly ? g_repository.folderName() : g_repository.folder(), user);
    MergePackSources(list, user);
}
