#include "online/Identity.h"

#include <algorithm>
#include <cstring>

#include "foundation/JsonLayer.h"
#include "foundation/PlayerNotices.h"
#include "foundation/ShownText.h"
#include "online/PlayerName.h"
#include "online/ServerAddress.h"
#include "platform/Crypto.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t kIdentityFileMode = 0600;  // it holds the private key

void NoteChanged(Identity& identity, const CTString& address) {
    const CTString key = NormalizeServerKey(address);
    if (std::find(identity.changed.begin(), identity.changed.end(), key) == identity.changed.end())
        identity.changed.push_back(key);
}

bool SameKey(const IdentityKey& a, const IdentityKey& b) {
    return std::memcmp(a.publicX, b.publicX, sizeof a.publicX) == 0 &&
           std::memcmp(a.publicY, b.publicY, sizeof a.publicY) == 0;
}

IdentityServer* EntryOf(std::vector<IdentityServer>& servers, const CTString& address) {
    const CTString wanted = NormalizeServerKey(address);
    for (IdentityServer& entry : servers)
        if (NormalizeServerKey(entry.server) == wanted) return &entry;
    return nullptr;
}

// The entries a read of a file did not take, in words, and the file they were in.
struct Refusals {
    std::vector<CTString>& told;
    std::u16string_view path;
};

// An element of a file's "servers": kept only with a server and a player id as a server gives
// one. An entry of a server whose id is not one is refused in words.
bool ReadEntry(const JsonDocument& element, IdentityServer& entry, const Refusals* refusals) {
    if (!element.is_object()) return false;
    entry = IdentityServer{Utf8ToWide(StringOrEmpty(element, "server")), StringOrEmpty(element, "player"),
                           Utf8ToWide(StringOrEmpty(element, "name"))};
    if (entry.server.IsEmpty()) return false;
    const CTString broken = CheckPlayerId(entry.player);
    if (broken.IsEmpty()) return true;
    if (refusals != nullptr) {
        CTString told;
        told.Format(u"Your name online at %s was not used: %s gives it a player id this game cannot take. %s.",
                    ShownText(entry.server.View()).c_str(), NoticeFileName(refusals->path).c_str(), broken.c_str());
        refusals->told.push_back(told);
    }
    return false;
}

// A document's "servers", when it is a list, without the elements that are no entry.
std::vector<IdentityServer> EntriesOf(const JsonDocument& document, const Refusals* refusals = nullptr) {
    std::vector<IdentityServer> entries;
    const JsonDocument* servers = FindMember(document, "servers");
    if (servers == nullptr || !servers->is_array()) return entries;
    for (const JsonDocument& element : *servers) {
        IdentityServer entry;
        if (ReadEntry(element, entry, refusals)) entries.push_back(entry);
    }
    return entries;
}

JsonDocument EntryJson(const IdentityServer& entry) {
    JsonDocument object = JsonDocument::object();
    object["server"] = WideToUtf8(entry.server);
    object["player"] = entry.player;
    object["name"] = WideToUtf8(entry.name);
    return object;
}

std::string PublicText(const IdentityKey& key) {
    const ByteVector point = key.PublicPoint();
    return EncodeBase64Url(point.data(), point.size());
}

// What this copy changed since it last wrote the file, as kept beside it while another copy holds
// the folder: the entries it set, and the servers it forgot, for its key alone.
std::string KeptEntriesText(Identity& identity) {
    JsonDocument document = JsonDocument::object();
    document["schema"] = 1;
    document["public"] = PublicText(identity.key);
    JsonDocument servers = JsonDocument::array();
    JsonDocument forgotten = JsonDocument::array();
    for (const CTString& server : identity.changed) {
        if (const IdentityServer* entry = identity.FindServer(server)) servers.push_back(EntryJson(*entry));
        else forgotten.push_back(WideToUtf8(server));
    }
    document["servers"] = servers;
    document["forgotten"] = forgotten;
    return DumpJsonText(document);
}

// A file kept beside identity.json: the entries it sets and the servers it forgets, when it is
// one of this key's.
struct KeptEntries {
    std::vector<IdentityServer> set;
    std::vector<CTString> forgotten;
};
bool ReadKeptEntries(const std::string& text, const IdentityKey& key, KeptEntries& kept,
                     const Refusals* refusals = nullptr) {
    JsonDocument document;
    std::string message;
    if (!ParseJsonText(text, document, message) || !document.is_object() ||
        StringOrEmpty(document, "public") != PublicText(key))
        return false;
    kept.set = EntriesOf(document, refusals);
    const JsonDocument* forgotten = FindMember(document, "forgotten");
    if (forgotten != nullptr && forgotten->is_array()) {
        for (const JsonDocument& server : *forgotten)
            if (server.is_string()) kept.forgotten.push_back(Utf8ToWide(server.get<std::string>()));
    }
    return true;
}

// The entries copies kept beside the identity's file laid over its own, oldest first; the paths of
// those taken. One of another key, or spoilt, is left where it is.
std::vector<std::u16string> TakeKeptBeside(Identity& identity) {
    std::vector<std::u16string> taken;
    if (!identity.key.present) return taken;
    for (const std::u16string& path : plat::fs::ListKeptBeside(identity.path.View())) {
        std::string bytes;
        std::string message;
        KeptEntries kept;
        const Refusals refusals{identity.refused, path};
        if (!ReadWholeFile(path.c_str(), bytes, message) || !ReadKeptEntries(bytes, identity.key, kept, &refusals))
            continue;
        for (const CTString& server : kept.forgotten) {
            if (const IdentityServer* entry = EntryOf(identity.servers, server))
                identity.servers.erase(identity.servers.begin() + (entry - identity.servers.data()));
        }
        for (const IdentityServer& entry : kept.set) {
            if (IdentityServer* own = EntryOf(identity.servers, entry.server)) *own = entry;
            else identity.servers.push_back(entry);
        }
        taken.push_back(path);
    }
    return taken;
}

// With the folder held: when another copy has written in the entries this copy kept last, they
// are the file's, and a name another copy set since stands over them.
void ForgetWhatWasWrittenIn(Identity& identity) {
    if (identity.keptPath.empty()) return;
    std::string now;
    std::string message;
    // Only a copy that has written it in removes it; the name may hold another copy's since.
    if (ReadWholeFile(identity.keptPath.c_str(), now, message) && now == identity.keptBeside) return;
    KeptEntries kept;
    ReadKeptEntries(identity.keptBeside, identity.key, kept);
    for (const IdentityServer& entry : kept.set) {
        const IdentityServer* own = identity.FindServer(entry.server);
        if (own != nullptr && own->player == entry.player && own->name == entry.name)
            std::erase(identity.changed, NormalizeServerKey(entry.server));
    }
    for (const CTString& server : kept.forgotten)
        if (identity.FindServer(server) == nullptr) std::erase(identity.changed, NormalizeServerKey(server));
    identity.keptPath.clear();
    identity.keptBeside.clear();
}

bool ReadIdentityAndKept(Identity& identity, const CTString& path, CTString& error,
                         std::vector<std::u16string>& kept);

// The file's entries, with this copy's changes laid over them: an entry it changed takes the
// file's place for it, or goes when forgotten here; one the file lacks follows, in this copy's order.
void TakeEntriesFrom(Identity& identity, const Identity& disk) {
    const auto changed = [&identity](const CTString& server) {
        return std::find(identity.changed.begin(), identity.changed.end(), NormalizeServerKey(server)) !=
               identity.changed.end();
    };
    const auto inFile = [&disk](const CTString& server) {
        return std::any_of(disk.servers.begin(), disk.servers.end(), [&server](const IdentityServer& entry) {
            return NormalizeServerKey(entry.server) == NormalizeServerKey(server);
        });
    };
    std::vector<IdentityServer> merged;
    for (const IdentityServer& entry : disk.servers) {
        if (!changed(entry.server)) {
            merged.push_back(entry);
        } else if (const IdentityServer* own = identity.FindServer(entry.server)) {
            merged.push_back(*own);
        }
    }
    for (const IdentityServer& own : identity.servers)
        if (changed(own.server) && !inFile(own.server)) merged.push_back(own);
    identity.servers = std::move(merged);
}

// What the file holds now, for a copy about to write it. False when it may not be written over:
// it could not be read, or holds another key, and could not be moved aside either.
enum class OnDisk { Nothing, Key, Aside };
// kept: the files beside it whose entries the file's were read with.
bool LookAtFile(const Identity& identity, Identity& disk, OnDisk& found, CTString& error,
                std::vector<std::u16string>& kept) {
    found = OnDisk::Nothing;
    if (!plat::fs::Exists(identity.path.View())) return true;
    CTString reason;
    const bool read = ReadIdentityAndKept(disk, identity.path, reason, kept);
    if (read && !disk.key.present) return true;  // a file with no key holds nothing to keep
    if (read && (!identity.key.present || SameKey(disk.key, identity.key))) {
        found = OnDisk::Key;
        return true;
    }
    CTString told(u"Your online identity could not be read");
    if (read) {
        reason.Format(u"%s holds another key than the one this game uses", identity.path.c_str());
        told = u"Your online identity file held another key than the one this game uses";
    }
    if (KeepIdentityFileAside(identity.path, reason, told).empty()) {
        error.Format(u"%s was left as it is: %s", identity.path.c_str(), reason.c_str());
        return false;
    }
    found = OnDisk::Aside;
    return true;
}

bool WriteIdentity(const Identity& identity, CTString& error);

// Under the folder's lock: the file as it is now merged in, then written.
bool MergeAndWrite(Identity& identity, CTString& error) {
    ForgetWhatWasWrittenIn(identity);
    Identity disk;
    OnDisk found = OnDisk::Nothing;
    std::vector<std::u16string> kept;
    if (!LookAtFile(identity, disk, found, error, kept)) return false;
    if (found == OnDisk::Key) TakeEntriesFrom(identity, disk);
    if (!WriteIdentity(identity, error)) return false;
    identity.changed.clear();
    identity.keptPath.clear();
    identity.keptBeside.clear();
    // Written in now; no other copy removes one while this one holds the folder.
    if (found == OnDisk::Key)
        for (const std::u16string& path : kept) plat::fs::Delete(path);
    return true;
}

// Another copy holds the folder: what this copy changed is kept beside the file. What it kept
// last is not kept again: a file more would hold nothing new, and the names beside it are not
// endless.
bool KeepEntriesBeside(Identity& identity, CTString& error) {
    if (identity.changed.empty()) return true;
    std::string text = KeptEntriesText(identity);
    if (text == identity.keptBeside) return true;
    const std::u16string kept = plat::fs::KeepBeside(identity.path.View(), text, kIdentityFileMode);
    if (kept.empty()) {
        const std::u16string why = plat::fs::ErrorInWords(plat::fs::LastError());
        error.Format(u"%s could not be saved: %s", identity.path.c_str(), why.c_str());
        return false;
    }
    identity.keptPath = kept;
    identity.keptBeside = std::move(text);
    plat::LogLine(u"another copy of the game is holding the identity's folder; this copy's names are kept in " +
                  kept + u" until the next save");
    return true;
}

}  // namespace

CTString NormalizeServerKey(const CTString& address) {
    return CTString(plat::ToLower16(TrimTrailingSlashes(address).View()));
}

IdentityServer* Identity::FindServer(const CTString& address) { return EntryOf(servers, address); }

void Identity::SetServer(const CTString& address, const std::string& player, const CTString& name) {
    NoteChanged(*this, address);
    if (IdentityServer* entry = FindServer(address)) {
        entry->player = player;
        entry->name = name;
        return;
    }
    servers.push_back(IdentityServer{NormalizeServerKey(address), player, name});
}

void Identity::ForgetServer(const CTString& address) {
    NoteChanged(*this, address);
    const IdentityServer* entry = FindServer(address);
    if (entry != nullptr) servers.erase(servers.begin() + (entry - servers.data()));
}

bool ReadIdentityFile(Identity& identity, const CTString& path, CTString& error) {
    std::vector<std::u16string> kept;
    return ReadIdentityAndKept(identity, path, error, kept);
}

namespace {

bool ReadIdentityAndKept(Identity& identity, const CTString& path, CTString& error,
                         std::vector<std::u16string>& kept) {
    kept.clear();
    identity.path = path;
    identity.key.Clear();
    identity.servers.clear();
    identity.changed.clear();
    identity.keptPath.clear();
    identity.keptBeside.clear();
    identity.refused.clear();
    if (!plat::fs::Exists(path.View())) return true;
    std::string bytes;
    std::string message;
    if (!ReadWholeFile(path.c_str(), bytes, message)) {
        error.Format(u"%s could not be read", path.c_str());
        return false;
    }
    JsonDocument document;
    if (!ParseJsonText(bytes, document, message) || !document.is_object()) {
        error.Format(u"%s is not an identity", path.c_str());
        return false;
    }
    ByteVector point;
    ByteVector scalar;
    const bool decoded = DecodeBase64Url(StringOrEmpty(document, "public"), point) &&
                         DecodeBase64Url(StringOrEmpty(document, "private"), scalar);
    const bool signs = decoded && point.size() == kPublicPointBytes && scalar.size() == kPrivateScalarBytes &&
                       CheckIdentityKey(identity.key, point.data(), scalar.data());
    plat::crypto::Cleanse(scalar.data(), scalar.size());
    if (!signs) {
        identity.key.Clear();
        error.Format(u"%s holds no key that signs", path.c_str());
        return false;
    }
    const Refusals refusals{identity.refused, path.View()};
    identity.servers = EntriesOf(document, &refusals);
    kept = TakeKeptBeside(identity);
    return true;
}

// Another copy held the folder through the whole wait: the file is neither merged nor written.
bool FolderBusy(const Identity& identity, CTString& error) {
    const std::u16string why = plat::fs::ErrorInWords(plat::fs::kErrorFolderBusy);
    error.Format(u"%s could not be saved: %s; try again in a moment", identity.path.c_str(), why.c_str());
    return false;
}

}  // namespace

bool SaveIdentityFile(Identity& identity, CTString& error) {
    if (identity.path.IsEmpty()) return true;
    if (!identity.key.present) {
        error = u"There is no identity to save";
        return false;
    }
    const plat::fs::FolderLock turn(identity.path.View());
    if (turn.Busy()) return KeepEntriesBeside(identity, error);
    return MergeAndWrite(identity, error);
}

namespace {

bool WriteIdentity(const Identity& identity, CTString& error) {
    JsonDocument document = JsonDocument::object();
    document["schema"] = 1;
    document["public"] = PublicText(identity.key);
    std::string scalar = EncodeBase64Url(identity.key.privateScalar, kPrivateScalarBytes);
    document["private"] = scalar;
    plat::crypto::Cleanse(scalar.data(), scalar.size());
    JsonDocument servers = JsonDocument::array();
    for (const IdentityServer& entry : identity.servers) servers.push_back(EntryJson(entry));
    document["servers"] = servers;
    std::string text = DumpJsonText(document);
    std::string message;
    const bool written = plat::fs::WriteFileReplacing(identity.path.View(), text, message, kIdentityFileMode);
    plat::crypto::Cleanse(text.data(), text.size());
    document["private"] = "";
    if (!written) {
        // The writer says what failed; its cause is said after it.
        const std::u16string why = plat::fs::ErrorInWords(plat::fs::LastError());
        error.Format(u"%s %S: %s", identity.path.c_str(), message.c_str(), why.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool GenerateIdentityKey(IdentityKey& key, CTString& error) {
    uint8_t point[kPublicPointBytes];
    uint8_t scalar[kPrivateScalarBytes];
    if (!plat::crypto::P256Generate(point, point + 32, scalar)) {
        error = u"The system could not make a key";
        return false;
    }
    const bool signs = CheckIdentityKey(key, point, scalar);
    plat::crypto::Cleanse(scalar, sizeof scalar);
    if (!signs) {
        key.Clear();
        error = u"The system made a key that does not sign";
        return false;
    }
    return true;
}

namespace {

// A save that cannot have the folder keeps its change beside the file, but a new key has nowhere
// else to go and the player's action fails: making one waits out another copy's read and write,
// which a busy disk stretches well past a save's wait. Only a copy stuck holding the folder lasts
// this long.
constexpr uint32_t kKeyFolderWaitMs = 5000;

}  // namespace

bool MakeAndSaveIdentity(Identity& identity, CTString& error) {
    if (identity.key.present) return true;
    if (identity.path.IsEmpty()) return GenerateIdentityKey(identity.key, error);
    // Made before the folder is taken: another copy waiting on it waits for a read and a write only.
    IdentityKey made;
    if (!GenerateIdentityKey(made, error)) return false;
    const plat::fs::FolderLock turn(identity.path.View(), kKeyFolderWaitMs);
    // A key made now could not be merged with one another copy is writing: none is kept.
    if (turn.Busy()) return FolderBusy(identity, error);
    Identity disk;
    OnDisk found = OnDisk::Nothing;
    std::vector<std::u16string> kept;
    if (!LookAtFile(identity, disk, found, error, kept)) return false;
    if (found == OnDisk::Key) {
        // Another copy of the game made the key since this one read the file: a second key
        // would replace it, and the names the server keeps for it would be lost.
        identity.key = disk.key;
        TakeEntriesFrom(identity, disk);
        identity.changed.clear();
        return true;
    }
    identity.key = made;
    if (MergeAndWrite(identity, error)) return true;
    // A key no file keeps is lost when the game ends, and with it every name the server registers
    // for it: none is used until one is kept.
    identity.key.Clear();
    return false;
}

bool IdentityFileHoldsKey(const Identity& identity) {
    if (!identity.key.present || identity.path.IsEmpty()) return false;
    Identity disk;
    CTString error;
    return ReadIdentityFile(disk, identity.path, error) && disk.key.present && SameKey(disk.key, identity.key);
}

std::u16string KeepIdentityFileAside(const CTString& path, const CTString& reason, const CTString& what) {
    // Each file kept aside gets its own number: the one kept last time may hold the key of a
    // registered name.
    const std::u16string aside = plat::fs::MoveAside(path.View(), u".unreadable");
    CTString logged = reason;
    CTString told;
    if (aside.empty()) {
        const std::u16string why = plat::fs::ErrorInWords(plat::fs::LastError());
        logged.Format(u"%s; it could not be moved aside (%s)", reason.c_str(), why.c_str());
        told.Format(u"%s (%s), and was left as it is.", what.c_str(), why.c_str());
    } else {
        told.Format(u"%s; it was kept as %s.", what.c_str(), NoticeFileName(aside).c_str());
    }
    plat::LogLine(logged.View());
    TellPlayer(told);
    return aside;
}

bool OnlineNameWithdrawn = false;

Identity& PlayerIdentity() {
    static Identity identity;
    return identity;
}

CTString& IdentityFilePath() {
    static CTString path;
    return path;
}
