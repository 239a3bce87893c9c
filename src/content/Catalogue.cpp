#include "content/Catalogue.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "content/CanonicalPack.h"
#include "content/DataFolders.h"
#include "content/PackArchive.h"
#include "content/RawFiles.h"
#include "content/TilesetDocument.h"
#include "content/TilesetImages.h"
#include "platform/Crypto.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t kFnvBasis = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 16777619u;
// Where a pack's tileset fingerprint starts when the pack has no tileset document.
constexpr uint32_t kNoTilesetDocument = 0xF9198E05u;
constexpr const WCHAR* kTilesetDocument = u"classic.tiles.json";

BestRunReader g_bestRunReader = nullptr;

uint32_t FeedByte(uint32_t h, uint8_t byte) {
    return (h ^ byte) * kFnvPrime;
}

uint32_t FeedWord(uint32_t h, uint32_t word) {
    for (int i = 0; i < 4; ++i) h = FeedByte(h, static_cast<uint8_t>(word >> (8 * i)));
    return h;
}

// The last tileset document read and what it gave, or why it was refused: packs carrying the
// same document (a folder of copied packs, say) take a copy instead of parsing it again.
struct LastTilesetRead {
    std::vector<uint8_t> bytes;
    Tileset tileset;
    CTString refusal;  // the reader's words, when it refused the document
    bool valid = false;
};

LastTilesetRead& LastRead() {
    thread_local LastTilesetRead last;
    return last;
}

// A document kept for the comparison is at most this long: a pack's entry is not held beyond its use.
constexpr size_t kMaxRememberedTilesetBytes = 1 << 20;

// Whether bytes are the last document read, whose tileset or refusal can be taken as it is.
bool IsLastRead(const std::vector<uint8_t>& bytes) {
    const LastTilesetRead& last = LastRead();
    return last.valid && last.bytes == bytes;
}

// The tileset of a document; false, with the reader's words naming the document, when it is refused.
bool TilesetFromBytes(Tileset& tileset, const std::vector<uint8_t>& bytes, CTString& why) {
    LastTilesetRead& last = LastRead();
    if (IsLastRead(bytes)) {
        if (!last.refusal.IsEmpty()) why = last.refusal;
        else tileset = last.tileset;
        return last.refusal.IsEmpty();
    }
    CTString message;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool read = TilesetFromText(tileset, text, kTilesetDocument, message);
    last.valid = bytes.size() <= kMaxRememberedTilesetBytes;
    last.bytes = last.valid ? bytes : std::vector<uint8_t>();
    last.tileset = last.valid && read ? tileset : Tileset();
    last.refusal = last.valid && !read ? message : CTString();
    if (!read) why = message;
    return read;
}

// The reader's words on the pack's tileset document, naming the pack.
void SayTilesetRefused(const PackRecord& record, const CTString& message, CTString& why) {
    why.Format(u"%s: %s", record.context.path.c_str(), message.c_str());
}

// The bytes of the pack's "classic.tiles.json", present false when it has none; false, with why
// naming the pack and the document, when it has one that cannot be read.
bool ReadTilesetDocument(const PackRecord& record, std::vector<uint8_t>& bytes, bool& present, CTString& why) {
    bytes.clear();
    CTString message;
    if (record.context.isFile) {
        present = record.context.HasEntry(kTilesetDocument);
        if (!present || ReadPackEntry(record.context, kTilesetDocument, bytes, message, nullptr, kDocumentBound))
            return true;
        SayTilesetRefused(record, message, why);
        return false;
    }
    CTString path;
    path.Format(u"%s/%s", record.context.folder.c_str(), kTilesetDocument);
    present = plat::fs::Exists(path.View());
    if (!present || ReadFileBytes(path.c_str(), bytes, message, kDocumentBound)) return true;
    why = message;  // it names the file
    return false;
}

// Whether the art the tileset puts in pictures of no size lies inside the pack's pictures; false,
// with the words naming the document, when it does not.
bool ArtFitsPictures(const Tileset& tileset, const PackRecord& record, CTString& message) {
    CTString phrase;
    if (CheckArtInSizelessPictures(tileset, record.context, phrase)) return true;
    message.Format(u"%s %s", kTilesetDocument, phrase.c_str());
    return false;
}

// What a document's bytes are known by: SHA-256, or empty when the pack has none.
std::string TilesetSourceOf(const std::vector<uint8_t>& bytes, bool present) {
    if (!present) return std::string();
    uint8_t digest[plat::crypto::kSha256Bytes];
    if (!plat::crypto::Sha256(bytes.data(), bytes.size(), digest)) return std::string("unhashed");
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// The pack's tileset as its "classic.tiles.json" now gives it, read again only when the document
// changed since it was read: the classic set when the pack has none. False, with why naming the
// pack and the document, when the document cannot be read or is refused; the tileset is kept.
bool ReadPackTilesetAsItIs(PackRecord& record, CTString& why) {
    std::vector<uint8_t> bytes;
    bool present = false;
    if (!ReadTilesetDocument(record, bytes, present, why)) return false;
    std::string source = TilesetSourceOf(bytes, present);
    CTString message;
    // The pictures are looked at again: one may have changed under a document that did not.
    if (record.tilesetRead && source == record.tilesetSource) {
        if (!present || ArtFitsPictures(record.tileset, record, message)) return true;
        SayTilesetRefused(record, message, why);
        return false;
    }
    Tileset tileset;
    if (!present) {
        BuildClassicTileset(tileset);
    } else if (!TilesetFromBytes(tileset, bytes, message) || !ArtFitsPictures(tileset, record, message)) {
        SayTilesetRefused(record, message, why);
        return false;
    }
    // What the pack's levels are made of changed with it.
    record.tilesetHashed = false;
    record.tileset = std::move(tileset);
    record.tilesetSource = std::move(source);
    record.tilesetRead = true;
    return true;
}

// The pack's tileset read when it is first used: the classic set, as when it has none, when its
// document is refused (a listing refused the pack whose document was refused then).
void LoadPackTileset(PackRecord& record) {
    CTString why;
    if (ReadPackTilesetAsItIs(record, why)) return;
    BuildClassicTileset(record.tileset);
    record.tilesetSource.clear();
    record.tilesetRead = true;
}

// A listing's look at the pack's tileset: false, with why naming the pack and the document, when
// the pack has one that cannot be read or is refused. Only the tileset's edition is kept, which the
// listing needs for every level's best run: the tileset is read again when the pack is first
// used, and a document another pack already carried is not parsed again.
bool ListPackTileset(PackRecord& record, CTString& why) {
    std::vector<uint8_t> bytes;
    bool present = false;
    if (!ReadTilesetDocument(record, bytes, present, why)) return false;
    if (!present) return true;
    CTString message;
    Tileset read;
    const Tileset* tileset = &read;
    if (IsLastRead(bytes)) {
        message = LastRead().refusal;
        tileset = &LastRead().tileset;
    } else {
        TilesetFromBytes(read, bytes, message);
    }
    record.tilesetEdition = tileset->edition;
    // Art in a picture the document gives no size is held to the pack's own picture.
    if (message.IsEmpty()) ArtFitsPictures(*tileset, record, message);
    if (!message.IsEmpty()) {
        SayTilesetRefused(record, message, why);
        return false;
    }
    record.tilesetEditionRead = true;
    return true;
}

// The edition of the pack's tileset as its listing read it.
Edition TilesetEditionOf(PackRecord& record) {
    if (record.tilesetRead) return record.tileset.edition;
    if (record.tilesetEditionRead) return record.tilesetEdition;
    LoadPackTileset(record);
    return record.tileset.edition;
}

// SHA-256 of the canonical bytes of an open pack's entries (an archive's, or the files a folder
// pack would be made of), each read in its turn and let go.
bool CanonicalDigestOf(const PackContext& context, uint8_t digest[plat::crypto::kSha256Bytes]) {
    if (!context.open) return false;
    std::vector<StoredEntrySource> entries;
    CTString message;
    if (context.isFile) {
        // The names are read from the file for the digest alone: the index does not hold them.
        PackFileReader reader(context.archive);
        entries.reserve(context.archive.entries.size());
        for (size_t i = 0; i < context.archive.entries.size(); ++i) {
            entries.push_back({CTString(), context.archive.entries[i].size});
            if (!reader.ReadName(i, entries.back().name, message)) return false;
        }
        return CanonicalPackDigest(
            entries, [&reader](size_t i, std::vector<uint8_t>& bytes, CTString& why) { return reader.Read(i, bytes, why); },
            digest, message);
    }
    std::vector<FolderEntryFile> files;
    if (!ListFolderEntryFiles(context.folder.c_str(), files, message)) return false;
    // As ListFolderEntries adds them: names alike without regard to case make one entry, spelt as
    // the first and holding the last one's bytes.
    std::vector<const FolderEntryFile*> sources;
    for (const FolderEntryFile& file : files) {
        if (!entries.empty() && plat::CmpLocaleNoCase16(entries.back().name.c_str(), file.name.c_str()) == 0) {
            entries.back().size = file.size;
            sources.back() = &file;
            continue;
        }
        entries.push_back({file.name, file.size});
        sources.push_back(&file);
    }
    return CanonicalPackDigest(
        entries,
        [&sources](size_t i, std::vector<uint8_t>& bytes, CTString& why) {
            return ReadFileBytes(sources[i]->path.c_str(), bytes, why);
        },
        digest, message);
}

// A pack's tileset is read when something first asks for the pack: listing a catalogue needs none.
PackRecord& WithTileset(PackRecord& record) {
    if (!record.tilesetRead) LoadPackTileset(record);
    return record;
}

}  // namespace

void SetBestRunReader(BestRunReader reader) {
    g_bestRunReader = reader;
}

Catalogue::Catalogue() {
    std::vector<CTString> paths;
    BuildPackSearchList(paths);
    LoadPacks(paths);
}

Catalogue::Catalogue(const std::vector<CTString>& paths) {
    LoadPacks(paths);
}

Catalogue::~Catalogue() {
    ClearLevels();
    ClearPacks();
}

void Catalogue::LoadPacks(const std::vector<CTString>& paths) {
    ++reloads;
    ListPacks(paths);
}

void Catalogue::ListPacks(const std::vector<CTString>& paths) {
    ClearPacks();
    refused.clear();
    unopened.clear();
    offered_ = LevelOfListing();
    offeredLevel_ = Level();
    int32_t nextNumber = 1;
    if (paths.empty()) {
        ForgetKeptArchiveIndexes();
        BuildClassicTileset(builtInTileset);
        return;
    }

    // Level ids already listed, each with the pack of its first listing. Level ids compare exactly.
    std::unordered_map<std::u16string, int32_t> listed;
    std::unordered_set<std::u16string> openIds;
    for (CLinkedListObject* node = levels.GetHead(); node != nullptr; node = node->next) {
        const auto* level = static_cast<CLevelObject*>(node);
        listed.emplace(std::u16string(level->id.View()), level->pack);
    }

    for (const CTString& path : paths) {
        auto record = std::make_unique<PackRecord>();
        CTString why;
        const bool hasLevels = ListPackLevels(*record, path.c_str(), &why);
        // A pack whose tileset is refused would fly its levels with things they were not made of.
        if (record->context.path.IsEmpty() || !ListPackTileset(*record, why)) {
            // The player looks for it where its levels would be listed: it is told there.
            CTString line;
            line.Format(u"FYQ: not opening %s: %s\n", path.c_str(), why.c_str());
            plat::DebugOutput(line.View());
            UnopenedPack pack{path, why, {}};
            for (const LevelSummary& summary : record->levels) pack.levels.push_back(LevelNames{summary.id, summary.name});
            for (const RefusedLevelFile& file : record->refusedLevels) pack.levels.push_back(LevelNames{file.id, file.name});
            unopened.push_back(std::move(pack));
            continue;
        }

        if (!record->id.IsEmpty()) {
            // Pack ids compare without regard to case: the lower-cased id is the key.
            if (!openIds.insert(plat::ToLower16(record->id.View())).second) {
                CTString line;
                line.Format(u"FYQ: not opening %s: pack id %s is already open\n", record->context.path.c_str(),
                            record->id.c_str());
                plat::DebugOutput(line.View());
                continue;
            }
        }

        const int32_t index = static_cast<int32_t>(packs.size());
        packs.push_back(std::move(record));
        const PackRecord& pack = *packs.back();
        for (const RefusedLevelFile& file : pack.refusedLevels)
            refused.push_back(RefusedLevel{file.name, file.id, index, -1, file.why});
        if (!hasLevels) continue;

        for (const LevelSummary& summary : pack.levels) {
            const auto other = listed.find(std::u16string(summary.id.View()));
            if (other != listed.end()) {
                RefusedLevel refusal;
                refusal.name = summary.name;
                refusal.id = summary.id;
                refusal.pack = index;
                refusal.otherPack = other->second;
                refused.push_back(refusal);
                const bool known = other->second >= 0 && other->second < static_cast<int32_t>(packs.size());
                CTString line;
                line.Format(u"FYQ: not listing \"%s\" from %s: its id %s is already used by %s\n", summary.name.c_str(),
                            pack.context.path.c_str(), summary.id.c_str(),
                            known ? packs[static_cast<size_t>(other->second)]->context.path.c_str() : u"");
                plat::DebugOutput(line.View());
                continue;
            }
            auto* level = new CLevelObject;
            level->name = summary.name;
            level->file = summary.file;
            level->id = summary.id;
            level->pack = index;
            if (summary.edition.major >= 1) {
                level->edition = summary.edition;
            } else {
                level->edition.Set(1, 0);
            }
            level->description = summary.description;
            level->coop = summary.coop ? 1 : 0;
            level->ships = static_cast<uint32_t>(std::max(summary.ships, 0));
            level->drums = static_cast<uint32_t>(std::max(summary.drums, 0));
            level->number = nextNumber++;
            RefreshBestScore(level);
            levels.AddTail(level);
            listed.emplace(std::u16string(summary.id.View()), index);
        }
    }

    ForgetKeptArchiveIndexes();
    if (packs.empty()) BuildClassicTileset(builtInTileset);
}

void Catalogue::ClearPacks() {
    packs.clear();
    current = 0;
}

void Catalogue::ClearLevels() {
    levels.DeleteAll();
}

void Catalogue::Reload(const std::vector<CTString>& paths) {
    ClearLevels();
    LoadPacks(paths);
}

void Catalogue::LoadSinglePack(const CTString& path) {
    ClearLevels();
    LoadPacks(std::vector<CTString>{path});
}

PackRecord& Catalogue::PackAt(int32_t index) {
    PackRecord& pack = ListedPackAt(index);
    return packs.empty() ? pack : WithTileset(pack);
}

PackRecord& Catalogue::ListedPackAt(int32_t index) {
    if (packs.empty()) {
        if (!emptyPack_) emptyPack_ = std::make_unique<PackRecord>();
        return *emptyPack_;
    }
    if (index < 0 || index >= static_cast<int32_t>(packs.size())) index = 0;
    return *packs[static_cast<size_t>(index)];
}

bool Catalogue::ReadPackTileset(int32_t index, CTString& why) {
    return packs.empty() || ReadPackTilesetAsItIs(ListedPackAt(index), why);
}

const Tileset& Catalogue::PackTilesetAt(int32_t index) {
    if (packs.empty()) return builtInTileset;
    return PackAt(index).tileset;
}

CLevelObject* Catalogue::FindLevel(const WCHAR* id) {
    const std::u16string_view wanted(id ? id : u"");
    for (CLinkedListObject* node = levels.GetHead(); node != nullptr; node = node->next) {
        auto* level = static_cast<CLevelObject*>(node);
        if (level->id.View() == wanted) return level;
    }
    return nullptr;
}

namespace {

// Whether a level is known, by its id (byId) or by its name, as exactly text.
bool KnownAs(const CTString& id, const CTString& name, bool byId, std::u16string_view text) {
    const CTString& known = byId ? id : name;
    return !known.IsEmpty() && known.View() == text;
}

}  // namespace

const RefusedLevel* Catalogue::FindRefusedLevel(const WCHAR* text) const {
    const std::u16string_view wanted(text ? text : u"");
    for (const bool byId : {true, false}) {
        for (const RefusedLevel& level : refused) {
            if (!level.why.IsEmpty() && KnownAs(level.id, level.name, byId, wanted)) return &level;
        }
    }
    return nullptr;
}

const UnopenedPack* Catalogue::FindUnopenedPackOf(const WCHAR* text) const {
    for (const bool byId : {true, false}) {
        for (const UnopenedPack& pack : unopened)
            if (pack.Holds(text, byId)) return &pack;
    }
    return nullptr;
}

bool UnopenedPack::Holds(const WCHAR* text, bool byId) const {
    const std::u16string_view wanted(text ? text : u"");
    for (const LevelNames& level : levels)
        if (KnownAs(level.id, level.name, byId, wanted)) return true;
    return false;
}

std::u16string_view UnopenedPack::FileName() const {
    std::u16string_view file = path.View();
    if (const size_t slash = file.find_last_of(u"/\\"); slash != std::u16string_view::npos) file.remove_prefix(slash + 1);
    return file;
}

CTString UnopenedPack::Note() const {
    CTString note;
    note.Format(u"This pack could not be opened: %s", why.c_str());
    return note;
}

uint32_t TilesetEntryHash(uint32_t h, const PackRecord& pack, const WCHAR* name) {
    const std::u16string lower = plat::ToLower16(std::u16string_view(name ? name : u""));
    for (const char16_t unit : lower) {
        h = FeedByte(h, static_cast<uint8_t>(unit & 0xFF));
        h = FeedByte(h, static_cast<uint8_t>(unit >> 8));
    }
    std::vector<uint8_t> bytes;
    if (pack.context.open) {
        CTString message;
        if (!ReadPackEntry(pack.context, name, bytes, message)) bytes.clear();
    }
    h = FeedWord(h, static_cast<uint32_t>(bytes.size()));
    for (const uint8_t byte : bytes) h = FeedByte(h, byte);
    return h;
}

uint32_t Catalogue::TilesetHash(const CLevelObject* record) {
    if (record == nullptr || record->pack < 0 || record->pack >= static_cast<int32_t>(packs.size())) return 0;
    PackRecord& pack = WithTileset(*packs[static_cast<size_t>(record->pack)]);
    if (!pack.tilesetHashed) {
        uint32_t h = kNoTilesetDocument;
        if (pack.context.open && pack.context.HasEntry(kTilesetDocument)) {
            h = TilesetEntryHash(kFnvBasis, pack, kTilesetDocument);
        }
        std::vector<CTString> pictures;
        ListTilesetPictureFiles(pack.tileset, pack.context, pictures);
        for (const CTString& picture : pictures) h = TilesetEntryHash(h, pack, picture.c_str());
        pack.tilesetHash = h;
        pack.tilesetHashed = true;
    }
    uint32_t h = FeedWord(kFnvBasis, pack.tilesetHash);
    if (const LevelSummary* summary = pack.FindLevel(record->id.c_str())) {
        h = TilesetEntryHash(h, pack, summary->file.c_str());
    }
    return h == 0 ? 1 : h;
}

std::string Catalogue::PackDigest(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(packs.size())) return std::string();
    PackRecord& pack = *packs[static_cast<size_t>(index)];
    if (!pack.digested) {
        pack.digest.clear();
        uint8_t digest[plat::crypto::kSha256Bytes];
        if (CanonicalDigestOf(pack.context, digest)) pack.digest = plat::crypto::HexLower(digest, sizeof digest);
        pack.digested = true;
    }
    return pack.digest;
}

ScoreKey Catalogue::ScoreKeyOf(const CLevelObject* record) {
    ScoreKey key;
    key.physics = kScorePhysics;
    const int32_t index = record ? record->pack : 0;
    if (record != nullptr) {
        key.levelId = record->id;
        key.levelMajor = std::max(record->edition.major, 1);
    }
    PackRecord& pack = ListedPackAt(index);
    key.packId = pack.id;
    key.tilesetMajor = std::max(packs.empty() ? builtInTileset.edition.major : TilesetEditionOf(pack).major, 1);
    return key;
}

ScoreKey Catalogue::CurrentScoreKey() {
    ScoreKey key;
    key.packId = PackAt(current).id;
    key.levelId = levelId;
    key.levelMajor = std::max(level.header.edition.major, 1);
    key.tilesetMajor = std::max(CurrentTileset().edition.major, 1);
    key.physics = kScorePhysics;
    return key;
}

void Catalogue::RefreshBestScore(CLevelObject* record) {
    if (record == nullptr) return;
    record->bestTime = kNoBestTime;
    if (g_bestRunReader == nullptr) return;
    uint32_t time = kNoBestTime;
    if (g_bestRunReader(ScoreKeyOf(record), time)) record->bestTime = time;
}

int32_t GetOpenPackCount(const Catalogue& catalogue) {
    return static_cast<int32_t>(catalogue.packs.size());
}

const CTString& GetCatalogueText(const PackRecord& pack) {
    return pack.title;
}

int32_t GetRefusedLevelCount(const Catalogue& catalogue) {
    return static_cast<int32_t>(catalogue.refused.size());
}

const RefusedLevel* GetRefusedLevel(const Catalogue& catalogue, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(catalogue.refused.size())) return nullptr;
    return &catalogue.refused[static_cast<size_t>(index)];
}

Catalogue& TheCatalogue() {
    static Catalogue catalogue;
    return catalogue;
}

void ReloadCatalogue() {
    std::vector<CTString> paths;
    BuildPackSearchList(paths);
    Catalogue& catalogue = TheCatalogue();
    catalogue.ClearLevels();
    catalogue.LoadPacks(paths);
}

CLevelObject* FindLevelByNumber(int32_t number) {
    for (CLinkedListObject* node = TheCatalogue().levels.GetHead(); node != nullptr; node = node->next) {
        auto* level = static_cast<CLevelObject*>(node);
        if (level->number == number) return level;
    }
    return nullptr;
}

void RefreshBestScores() {
    Catalogue& catalogue = TheCatalogue();
    for (CLinkedListObject* node = catalogue.levels.GetHead(); node != nullptr; node = node->next) {
        catalogue.RefreshBestScore(static_cast<CLevelObject*>(node));
    }
}
