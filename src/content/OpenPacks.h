// Open packs: a folder of files or one ".fyqpack" archive behind one interface, the listing of a
// pack's levels with its manifest "pack.json" applied, and folder <-> entry-list conversion.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/Edition.h"
#include "content/Level.h"
#include "content/PackArchive.h"
#include "content/RawFiles.h"
#include "content/Tileset.h"
#include "foundation/TString.h"

namespace plat::fs {
class Folder;
}

class PackContext {
public:
    bool open = false;
    bool isFile = false;  // an archive, else a folder
    CTString path;        // as given, trailing separators removed
    CTString folder;      // the path for a folder pack, empty for an archive
    // An archive's index: its entries are read, and their names, when asked for.
    PackFileIndex archive;
    std::vector<CTString> names;  // a folder pack's files, directly in it
    // Each of a folder's names lower-cased, to the first index in names it has: a pack of many
    // files is looked up without scanning them all for every name.
    std::unordered_map<std::u16string, size_t> firstByName;

    void Close();
    // Fills firstByName from names; OpenPackPath does it.
    void IndexNames();
    // Without regard to case; false when closed or name is null.
    bool HasEntry(const WCHAR* name) const;
    // The first entry (an archive's) or file (in names) whose name equals name without regard
    // to case, or -1.
    int64_t FindName(const WCHAR* name) const;
};

// A level file a listing refuses for a text longer than a level's may be: shown where its level
// would be listed, with why in words naming the file. Only texts within their bounds are kept.
struct RefusedLevelFile {
    CTString file;
    CTString name;  // the file's name when the level's is too long
    CTString id;    // empty when the level's is too long
    CTString why;
};

// One loaded pack. The head (context to refusedLevels) is filled here; the rest is the catalogue's.
struct PackRecord {
    PackContext context;
    CTString folder;
    CTString title;
    CTString id;
    Edition edition;
    std::vector<LevelSummary> levels;
    std::vector<RefusedLevelFile> refusedLevels;

    Tileset tileset;  // read when the pack is first used through Catalogue::PackAt
    bool tilesetRead = false;
    // SHA-256 of the document tileset was read from; empty when it is the classic set. A level
    // loaded for flying reads the document again: one changed since is read into tileset anew.
    std::string tilesetSource;
    Edition tilesetEdition;  // the tileset's edition alone, when that was all a listing needed
    bool tilesetEditionRead = false;
    uint32_t tilesetHash = 0;
    bool tilesetHashed = false;
    std::string digest;
    bool digested = false;

    // The first summary whose id equals id exactly (case matters), or null.
    const LevelSummary* FindLevel(const WCHAR* levelId) const;
    int32_t LevelCount() const { return static_cast<int32_t>(levels.size()); }
    const LevelSummary& LevelAt(int32_t index) const { return levels[static_cast<size_t>(index)]; }
};

// The most levels a pack lists, and the most its listing reads (its levels, manifest and tileset
// document): a pack beyond either is refused in words ("%s holds more than 1000 levels, the most a
// pack may hold", "%s holds more than 64 MiB of levels, the most a pack may hold"), so that any
// pack the game opens costs its start a fraction of a second and a few MB.
constexpr int32_t kPackMostLevels = 1000;
constexpr uint64_t kPackMostListedBytes = uint64_t(64) << 20;

// An archive opens when its index is whole, what a listing would read of it comes to no more than
// kPackMostListedBytes, and every entry a listing reads (the manifest, the tileset document, the
// levels) matches its checksum; the others are checked when they are read.
bool OpenPackPath(PackContext& context, const WCHAR* path, CTString& message);
// Lets the open archive's index go to be taken by the next opening of the same file, unchanged
// since (the catalogue's, after the search list's merge has opened it): a pack of 100,000 entries
// is not indexed twice. The context is closed.
void KeepArchiveIndex(PackContext& context);
// Lets go of every index kept and not taken (the catalogue's listing is done).
void ForgetKeptArchiveIndexes();
// A pack opened once for many reads (a listing reads every level): a folder pack's folder, or
// an archive's file. The context must outlive it.
class PackOpenedForReads {
public:
    explicit PackOpenedForReads(const PackContext& context);
    ~PackOpenedForReads();
    PackOpenedForReads(const PackOpenedForReads&) = delete;
    PackOpenedForReads& operator=(const PackOpenedForReads&) = delete;

private:
    friend bool ReadPackEntry(const PackContext&, const WCHAR*, std::vector<uint8_t>&, CTString&, PackOpenedForReads*,
                              const ReadBound&);
    std::unique_ptr<plat::fs::Folder> folder_;
    std::unique_ptr<PackFileReader> archive_;
};
// opened, when given, is the same pack opened for many reads. An entry larger than most is not
// read: "%s is larger than 64 MiB, the most a document may be" (kDocumentBound).
bool ReadPackEntry(const PackContext& context, const WCHAR* name, std::vector<uint8_t>& bytes, CTString& message,
                   PackOpenedForReads* opened = nullptr, const ReadBound& most = {});
// A file of a folder that ListFolderEntries makes an entry of, as the folder was listed.
struct FolderEntryFile {
    CTString name;
    CTString path;
    uint64_t size = 0;
};
// The folder's .json, .png, .bmp and .wav files in the order ListFolderEntries adds them, none read.
bool ListFolderEntryFiles(const WCHAR* folder, std::vector<FolderEntryFile>& files, CTString& message);
// Adds the folder's .json, .png, .bmp and .wav files as entries, in case-insensitive name order.
bool ListFolderEntries(std::vector<PackEntry>& entries, const WCHAR* folder, CTString& message);
// Writes every entry as a file of the folder, creating the folder when it is missing.
bool WriteEntriesToFolder(const std::vector<PackEntry>& entries, const WCHAR* folder, CTString& message);
// Opens the pack into the record and lists its levels; true when at least one was listed. A pack
// that does not open leaves the record's path empty, and why (when given) says why in words. A
// level refused for its texts goes to refusedLevels, and counts toward the most a pack lists.
bool ListPackLevels(PackRecord& record, const WCHAR* path, CTString* why = nullptr);
// Applies "pack.json" of the open pack: title, id, edition and the order of the levels. False, with
// why (when given) naming the pack, when its title or id is longer than a level's texts may be
// ("%s has a manifest whose \"title\" is longer than 256 bytes"): the pack is refused.
bool ReadPackManifest(PackRecord& record, CTString* why = nullptr);
// The id, title and edition a manifest's text gives (each left as it is when the text has none);
// false when the text is not a JSON object, or its title or id is too long. Only those members are
// parsed.
bool ReadPackManifestText(std::string_view text, CTString& id, CTString& title, Edition& edition);
// The level of a summary as a flown level needs it: the model alone, without its document
// (LevelModelFromText).
bool ReadPackLevel(const PackRecord& record, const LevelSummary& summary, Level& level, CTString& message);
// A level's file as a reading on another thread needs it: nothing of the pack's record.
struct DetachedLevelFile {
    bool isFile = false;
    PackFileIndex archive;  // an archive's file, indexed for that one entry
    CTString path;          // a folder pack's file
    CTString shown;         // what the messages name (the summary's path)
    uint64_t size = 0;      // of the document, as the pack says it
};
// Where the summary's level lies, as ReadPackLevel would read it; false, with the words it would
// say, when it would not read it.
bool DetachLevelFile(const PackRecord& record, const LevelSummary& summary, DetachedLevelFile& file, CTString& message);
// ReadPackLevel of a file detached from its pack. A set stop ends the reading, refused.
bool ReadDetachedLevel(const DetachedLevelFile& file, Level& level, CTString& message,
                       const std::atomic<bool>* stop = nullptr);
