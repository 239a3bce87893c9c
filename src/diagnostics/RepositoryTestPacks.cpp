#include "diagnostics/RepositoryTestPacks.h"

#include "content/CanonicalPack.h"
#include "content/DataFolders.h"
#include "content/OpenPacks.h"
#include "foundation/JsonLayer.h"
#include "online/PackApproval.h"

// Id, title and edition are pasted in unescaped, so they must hold no quote or backslash. The
// comma before edition is written along with it, which keeps the JSON valid when edition is null.
void AddTestPackJson(std::vector<PackEntry>& entries, const char* id, const char* title, const char* edition) {
    std::string text = "{\n  \"format\": \"fyq-pack\",\n  \"version\": 1,\n  \"id\": \"";
    text += id;
    text += "\",\n  \"title\": \"";
    text += title;
    text += "\"";
    if (edition != nullptr) {
        text += ",\n  \"edition\": \"";
        text += edition;
        text += "\"";
    }
    text += "\n}\n";
    AddPackEntry(entries, u"pack.json", text.data(), text.size());
}

// Clears the record first, so nothing of an earlier use remains; on false it may be only partly
// filled.
bool MakeListedPack(RepositoryPack& record, const char* packId, const std::vector<uint8_t>& packBytes, int major,
                    int minor, const IdentityKey* key) {
    record = RepositoryPack();
    record.id = Utf8ToWide(packId);
    record.title = u"Minimal";
    record.edition.Set(major, minor);
    uint8_t digest[kDigestBytes];
    if (!Sha256Digest(packBytes.data(), packBytes.size(), digest)) return false;
    record.revision = ToHexLower(digest);
    record.size = packBytes.size();
    IdentityKey signer;
    if (key != nullptr) {
        signer = *key;
    } else {
        uint8_t point[kPublicPointBytes] = {};
        uint8_t scalar[kPrivateScalarBytes] = {};
        DecodeTestModeratorKey(point, scalar);
        bool checked = CheckIdentityKey(signer, point, scalar);
        std::fill(scalar, scalar + sizeof scalar, 0);
        if (!checked) return false;
    }
    record.approvalKey = signer.PublicPoint();
    // Sized beforehand because SignMessage writes through a bare pointer into it.
    record.approvalSignature.assign(kSignatureBytes, 0);
    // Id, digest and edition go into the signed message, but size does not: a test can change size
    // afterwards and the signature still matches.
    bool signedOk = SignMessage(signer, BuildApprovalMessage(packId, digest, record.edition.ToText()),
                                record.approvalSignature.data());
    signer.Clear();
    return signedOk;
}

std::string ListedPackJson(const RepositoryPack& record) {
    JsonDocument object = JsonDocument::object();
    object["id"] = WideToUtf8(record.id);
    object["title"] = WideToUtf8(record.title);
    object["author"] = "Kit";
    object["author_player"] = "0123456789abcdef";
    object["edition"] = record.edition.ToText();
    object["tileset_edition"] = "1.0";
    object["revision"] = record.revision;
    object["size"] = record.size;
    object["published"] = "2026-09-23T20:00:00Z";
    JsonDocument level = JsonDocument::object();
    level["id"] = "tiny";
    level["name"] = "Tiny";
    level["edition"] = "1.0";
    object["levels"] = JsonDocument::array({level});
    JsonDocument approval = JsonDocument::object();
    approval["key"] = EncodeBase64Url(record.approvalKey.data(), record.approvalKey.size());
    approval["signature"] = EncodeBase64Url(record.approvalSignature.data(), record.approvalSignature.size());
    object["approval"] = approval;
    std::string text;
    WriteJsonValue(text, object, 0);
    return text;
}

std::string PackListText(const RepositoryPack& record) {
    return "{\"packs\": [" + ListedPackJson(record) + "]}";
}
