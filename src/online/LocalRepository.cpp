#include "online/LocalRepository.h"

#include "foundation/BuildVersion.h"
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

CTString RepositoryFolder() {
    CTString folder = RepositoryRootOverride();
    if (folder.IsEmpty()) {
        folder = SettingsFolder();
        folder.Append(u"/repository");
    }
    plat::fs::CreateDir(folder.View());
    return folder;
}

std::vector<PackPathEntry>& PackPathTable() {
    static std::vector<PackPathEntry> table;
    return table;
}

void SetPackPath(const CTString& id, const CTString& path) {
    for (PackPathEntry& entry : PackPathTable()) {
        if (SameNoCase(entry.id, id)) {
            entry.path = path;
            return;
        }
    }
    PackPathTable().push_back(PackPathEntry{id, path});
}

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

void ConnectRepositoryToCatalogue() {
    RepositoryLink link;
    link.folder = &RepositoryFolder;
    link.packPaths = &ReadOnlyPackPathTable;
    SetRepositoryLink(link);
}
