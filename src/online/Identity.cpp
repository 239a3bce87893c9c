#include "online/Identity.h"

#include <cstring>

#include "foundation/JsonLayer.h"
#include "online/ServerAddress.h"
#include "platform/Crypto.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t kIdentityFileMode = 0600;  // it holds the private key

std::string StringOrEmpty(const JsonDocument& object, const char* name) {
    const JsonDocument* member = FindMember(object, name);
    return (member != nullptr && member->is_string()) ? member->get<std::string>() : std::string();
}

}  // namespace

CTString NormalizeServerKey(const CTString& address) {
    return CTString(plat::ToLower16(TrimTrailingSlashes(address).View()));
}

IdentityServer* Identity::FindServer(const CTString& address) {
    const CTString wanted = NormalizeServerKey(address);
    for (IdentityServer& entry : servers) {
        if (NormalizeServerKey(entry.server) == wanted) return &entry;
    }
    return nullptr;
}

void Identity::SetServer(const CTString& address, const std::string& player, const CTString& name) {
    if (IdentityServer* entry = FindServer(address)) {
        entry->player = player;
        entry->name = name;
        return;
    }
    servers.push_back(IdentityServer{NormalizeServerKey(address), player, name});
}

void Identity::ForgetServer(const CTString& address) {
    const IdentityServer* entry = FindServer(address);
    if (entry != nullptr) servers.erase(servers.begin() + (entry - servers.data()));
}

bool ReadIdentityFile(Identity& identity, const CTString& path, CTString& error) {
    identity.path = path;
    identity.key.Clear();
    identity.servers.clear();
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
    const JsonDocument* servers = FindMember(document, "servers");
    if (servers != nullptr && servers->is_array()) {
        for (const JsonDocument& element : *servers) {
            if (!element.is_object()) continue;
            IdentityServer entry{Utf8ToWide(StringOrEmpty(element, "server")), StringOrEmpty(element, "player"),
                                 Utf8ToWide(StringOrEmpty(element, "name"))};
            if (!entry.server.IsEmpty() && entry.player.size() == 16) identity.servers.push_back(entry);
        }
    }
    return true;
}

bool SaveIdentityFile(const Identity& identity, CTString& error) {
    if (identity.path.IsEmpty()) return true;
    if (!identity.key.present) {
        error = u"There is no identity to save";
        return false;
    }
    JsonDocument document = JsonDocument::object();
    document["schema"] = 1;
    const ByteVector point = identity.key.PublicPoint();
    document["public"] = EncodeBase64Url(point.data(), point.size());
    std::string scalar = EncodeBase64Url(identity.key.privateScalar, kPrivateScalarBytes);
    document["private"] = scalar;
    plat::crypto::Cleanse(scalar.data(), scalar.size());
    JsonDocument servers = JsonDocument::array();
    for (const IdentityServer& entry : identity.servers) {
        JsonDocument object = JsonDocument::object();
        object["server"] = WideToUtf8(entry.server);
        object["player"] = entry.player;
        object["name"] = WideToUtf8(entry.name);
        servers.push_back(object);
    }
    document["servers"] = servers;
    std::string text = DumpJsonText(document);
    std::string message;
    const bool written = plat::fs::WriteFileReplacing(identity.path.View(), text, message, kIdentityFileMode);
    plat::crypto::Cleanse(text.data(), text.size());
    document["private"] = "";
    if (!written) {
        error.Format(u"%s %S", identity.path.c_str(), message.c_str());
        return false;
    }
    return true;
}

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

bool MakeAndSaveIdentity(Identity& identity, CTString& error) {
    if (identity.key.present) return true;
    return GenerateIdentityKey(identity.key, error) && SaveIdentityFile(identity, error);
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
