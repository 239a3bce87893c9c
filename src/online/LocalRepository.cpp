/*
 * Keeps downloaded packs in a local folder, each named after its revision, and remembers which
 * path was chosen for a pack id. FetchRevision asks the server for a revision's record;
 * DownloadPack takes such a record, checks its approval, fetches the bytes and keeps them only
 * after they have passed every check. The folder override and the path table are function-level
 * statics shared by all callers and have no lock. The catalogue reaches both through the function
 * pointers handed over by ConnectRepositoryToCatalogue.
 */
#include "online/LocalRepository.h"

#include "content/PackArchive.h"
#include "content/RawFiles.h"
#include "foundation/BuildVersion.h"
#include "foundation/JsonLayer.h"
#include "online/HttpRequest.h"
#include "online/PackApproval.h"
#include "online/RepositoryPack.h"
#include "online/ServerAddress.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

bool SameNoCase(const CTString& a, const CTString& b) {
    return plat::CmpLocaleNoCase16(a.c_str(), b.c_str()) == 0;
}

const std::vector<PackPathEntry>& ReadOnlyPackPathTable() {
    return PackPathTable();
}

}  // namespace

CTString& RepositoryRootOverride() {
    static CTString root;
    return root;
}

CTString RepositoryFolderName() {
    CTString folder = RepositoryRootOverride();
    if (folder.IsEmpty()) {
        folder = SettingsFolderName();
        folder.Append(u"/repository");
    }
    return folder;
}

CTString RepositoryFolder() {
    // Runs before CreateDir, and only when the repository lies inside the settings folder. The
    // result is not needed, as RepositoryFolderName builds the path.
    if (RepositoryRootOverride().IsEmpty()) SettingsFolder();
    CTString folder = RepositoryFolderName();
    plat::fs::CreateDir(folder.View());
    return folder;
}

std::vector<PackPathEntry>& PackPathTable() {
    static std::vector<PackPathEntry> table;
    return table;
}

// Replaces the path of an id already present, whatever its letter case, and keeps the entry's
// place and spelling: setting "ABC" after "abc" changes the path of "abc". This is what holds the
// table to one entry per id.
void SetPackPath(const CTString& id, const CTString& path) {
    for (PackPathEntry& entry : PackPathTable()) {
        if (SameNoCase(entry.id, id)) {
            entry.path = path;
            return;
        }
    }
    PackPathTable().push_back(PackPathEntry{id, path});
}

// Leaves path untouched when nothing is found.
bool FindPackPath(const CTString& id, CTString& path) {
    if (id.IsEmpty()) return false;
    for (const PackPathEntry& entry : PackPathTable()) {
        if (SameNoCase(entry.id, id)) {
            path = entry.path;
            return true;
        }
    }
    return false;
}

void ClearPackPaths() {
    PackPathTable().clear();
}

// Hands over functions, not values, so an override set later or a path added later is seen at the
// catalogue's next call.
void ConnectRepositoryToCatalogue() {
    RepositoryLink link;
    link.folder = &RepositoryFolder;
    link.folderName = &RepositoryFolderName;
    link.packPaths = &ReadOnlyPackPathTable;
    SetRepositoryLink(link);
}

CTString RepositoryPackFile(const std::string& revision) {
    CTString path = RepositoryFolder();
    path.Append(u"/");
    path.Append(Utf8ToWide(revision));
    path.Append(u".fyqpack");
    return path;
}

// True only when the record is about the revision asked for. After a false result the record may
// already be partly or wholly filled, since ParsePackObject writes it before the revision is
// compared. missing is true for a 404 alone, which lets a caller tell an unknown revision from a
// server that failed.
bool FetchRevision(const CTString& baseAddress, const std::string& revision, RepositoryPack& record, bool* missing,
                   CTString& message, const std::atomic<uint8_t>* cancel) {
    if (missing != nullptr) *missing = false;
    CTString base = TrimTrailingSlashes(baseAddress);
    // The revision goes into a request path: only a well-formed one is asked for.
    if (!IsDigestHex(revision)) {
        message = u"it names no revision";
        return false;
    }
    CTString url;
    // %S takes the narrow string; %s takes the UTF-16 one.
    url.Format(u"%s/api/v1/revisions/%S", base.c_str(), revision.c_str());
    std::string answer;
    uint32_t status = 0;
    if (!HttpRequest(u"GET", url, nullptr, 0, nullptr, nullptr, &answer, nullptr, 1048576, 20000, nullptr, cancel,
                     &status, true, message))
        return false;
    if (status == 404) {
        if (missing != nullptr) *missing = true;
        message = u"the repository does not have it";
        return false;
    }
    if (status != 200) {
        message.Format(u"the server answered %lu", static_cast<uint32_t>(status));
        return false;
    }
    JsonDocument document;
    std::string parseMessage;
    if (!ParseJsonText(answer, document, parseMessage)) {
        message = u"the server's answer is not JSON";
        return false;
    }
    if (!ParsePackObject(document, record, message)) return false;
    if (record.revision != revision) {
        message = u"the server answered about another revision";
        return false;
    }
    return true;
}

namespace {

// The manifest inside the downloaded bytes must name the pack and edition the approval names.
bool ManifestMatches(const std::vector<PackEntry>& entries, const RepositoryPack& pack) {
    const PackEntry* manifest = FindPackEntry(entries, u"pack.json");
    if (manifest == nullptr) return false;
    JsonDocument document;
    std::string parseMessage;
    std::string_view text(reinterpret_cast<const char*>(manifest->bytes.data()), manifest->bytes.size());
    if (!ParseJsonText(text, document, parseMessage) || !document.is_object()) return false;
    CTString id = GetStringOr(document, "id", u"");
    std::string edition = GetUtf8StringOr(document, "edition", "");
    // The id is compared without regard to case, as in the path table, but the edition text must
    // match exactly.
    return SameNoCase(id, pack.id) && edition == pack.edition.ToText();
}

}  // namespace

// The order matters. The approval is verified before the revision becomes a file name, the bytes
// are checked against the record before they are unpacked, and the manifest is compared before
// anything is written. A failure at any of these steps leaves the folder's packs as they were.
bool DownloadPack(const CTString& baseAddress, const RepositoryPack& pack, std::atomic<uint64_t>* progress,
                  const std::atomic<uint8_t>* cancel, CTString& message) {
    if (!VerifyApproval(pack, baseAddress, message)) return false;
    // VerifyApproval has checked the revision is 64 lower-case hex digits: safe as a file name.
    CTString kept = RepositoryPackFile(pack.revision);
    if (plat::fs::Exists(kept.View())) {
        std::string hex;
        CTString hashError;
        // The name alone proves nothing, so the kept file is hashed again. One that is damaged or
        // cannot be read falls through to a new download, which replaces it.
        if (Sha256FileHex(kept, hex, hashError) && hex == pack.revision) {
            // Nothing is transferred here, so progress is set to the full size for a display that
            // waits for it.
            if (progress != nullptr) progress->store(pack.size);
            return true;
        }
    }
    // A stop asked for before the request goes out must not wait for a server's head.
    if (cancel != nullptr && cancel->load() != 0) {
        message = u"cancelled";
        return false;
    }
    CTString url;
    url.Format(u"%s/download/packs/%S.fyqpack", TrimTrailingSlashes(baseAddress).c_str(), pack.revision.c_str());
    std::string answer;
    uint32_t status = 0;
    // The approved size is also the cap on the answer, so the record decides how much is accepted.
    if (!HttpRequest(u"GET", url, nullptr, 0, nullptr, nullptr, &answer, nullptr, pack.size, 20000, progress, cancel,
                     &status, false, message))
        return false;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(answer.data());
    if (!CheckDownloadedPack(pack, bytes, answer.size(), baseAddress, message)) return false;
    std::vector<PackEntry> entries;
    if (!ReadPack(entries, bytes, answer.size(), message)) return false;
    if (!ManifestMatches(entries, pack)) {
        message = u"the pack is not the one its approval names";
        return false;
    }
    CTString part = kept;
    part.Append(u".part");
    // On the disk before it takes the kept name: a power cut must not leave a torn pack there.
    std::string reason;
    if (!plat::fs::WriteFileThrough(part.View(), kept.View(), answer, reason)) {
        const std::u16string why = plat::fs::ErrorInWords(plat::fs::LastError());
        // The message names the file that failed. If the final replacement failed, it is the kept
        // path with "could not be written"; for any other reason it is the .part path with that
        // reason. The system's own words follow in brackets.
        message.Format(u"%s %S (%s)", reason == "could not be replaced" ? kept.c_str() : part.c_str(),
                       reason == "could not be replaced" ? "could not be written" : reason.c_str(), why.c_str());
        return false;
    }
    return true;
}
