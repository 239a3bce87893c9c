// Where the game's packs come from: the data folder (--data, FYQ.ini, beside the game), the
// built-in packs copied from the resources into the player's packs folder, the packs the player
// installed or fetched, and the merge of them all into one search list with one pack per id.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "content/Edition.h"
#include "foundation/TString.h"

// The id of the built-in levels pack (levels.fyqpack, titled Quorvane): always first in the list.
inline constexpr const WCHAR* kLevelsPackId = u"ca894f32-3e64-4ac2-b503-087c9439dbf5";

// One entry of the merge.
struct PackSource {
    CTString path;
    CTString id;
    CTString title;
    Edition edition;
};

// A pack id with the local path chosen for it (the packs fetched for a multiplayer session).
struct PackPathEntry {
    CTString id;
    CTString path;
};

// What the search list takes from the pack repository, which lives with the online services and
// connects itself at start-up. Unconnected, no repository folder is scanned and no pack path
// replaces a listed one.
struct RepositoryLink {
    CTString (*folder)() = nullptr;                             // created when missing
    CTString (*folderName)() = nullptr;                         // nothing created
    const std::vector<PackPathEntry>& (*packPaths)() = nullptr;  // ids compare without regard to case
};
void SetRepositoryLink(const RepositoryLink& link);

// path joined to base unless it is absolute, made a full path, trailing separators removed.
CTString ResolvePath(const CTString& base, const CTString& path);

// The data folder of a program in programFolder started with args (the program first): the first
// "--data" with a value after it, else FYQ.ini's [Paths] Data beside the program, else the
// program's folder. source, when given, says which: "--data", "FYQ.ini" or "beside the game".
CTString LocateDataFolder(const CTString& programFolder, const std::vector<std::u16string>& args, CTString* source);
// LocateDataFolder for this process, decided on the first call and kept.
CTString FindDataFolder(CTString* source);

// Appends the packs directly in folder (folders with pack.json or a *.fyq.json file, and
// *.fyqpack files), sorted by path, each unless the list already holds its path.
void ScanPackFolder(const CTString& folder, std::vector<CTString>& list);

// A built-in pack as the resources hold it.
struct BuiltInPackImage {
    std::u16string name;  // the resource name, "LEVELS.FYQPACK"
    std::span<const uint8_t> bytes;
};
// Writes each pack into packsFolder under its lower-cased name when the copy there is missing, or
// older than programTimeNs and different; a copy found equal only takes the program's time. A
// copy that cannot be written gives an "FYQ: could not install " line and the next one follows.
void InstallPackImages(const std::vector<BuiltInPackImage>& packs, int64_t programTimeNs, const CTString& packsFolder);
// The resources of type "FYQPACK" into the per-user packs folder; at most once per process.
void InstallBuiltInPacks();
// Why the first built-in pack that could not be installed was not (".../levels.fyqpack.part could
// not be created"); empty when every one was. The level select says it when it has nothing to show.
const CTString& PackInstallFailure();

// Merges the player's packs (user) into the game's (game, which receives the result): one pack per
// id, the game's copy first and else the highest edition; the player's packs by title; a pack the
// repository's path table names takes that path; the levels pack first.
void MergePackSources(std::vector<CTString>& game, const std::vector<CTString>& user);

// The levels pack of the data folder (data/levels as a folder, else data/levels.fyqpack), then
// the packs of data/packs.
void CollectDataFolderPacks(const CTString& dataFolder, std::vector<CTString>& list);
// Which packs a process sees, by its arguments (the program first) and the self-test switch: the
// self-tests only the data folder's; capture and verify the player's and fetched packs too, as the
// game sees them, but they install and create nothing; the game all of them.
enum class PackSearch { kDataFolderOnly, kReadOnly, kFull };
PackSearch PackSearchOf(const std::vector<std::u16string>& args, bool selfTest);
// The search list of this process: the data folder's packs and, outside the self-tests, the
// player's and fetched packs merged in (the game installs the built-in packs first).
void BuildPackSearchList(std::vector<CTString>& list);
