#include "platform/FolderTree.h"

#include <ftw.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/Text.h"

namespace plat::fs {

std::u16string MakeFolderOfOwn(std::u16string_view parent, std::u16string_view prefix, int& error) {
    std::string path = Utf16ToUtf8(parent);
    if (!path.empty() && path.back() != '/') path += '/';
    path += Utf16ToUtf8(prefix) + "XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        error = errno;
        return {};
    }
    error = 0;
    return Utf8ToUtf16(name.data()) + u"/";
}

namespace {

int RemoveTreeEntry(const char* path, const struct stat*, int kind, struct FTW*) {
    // Folders come after what they hold (FTW_DEPTH); a link is removed itself (FTW_PHYS).
    // What cannot go stays, and the folder with it: the caller hears of that.
    if (kind == FTW_DP || kind == FTW_DNR) ::rmdir(path);
    else ::unlink(path);
    return 0;
}

}  // namespace

bool RemoveTree(std::u16string_view folder) {
    std::string path = Utf16ToUtf8(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    ::nftw(path.c_str(), RemoveTreeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    return ::access(path.c_str(), F_OK) != 0 && errno == ENOENT;
}

}  // namespace plat::fs
