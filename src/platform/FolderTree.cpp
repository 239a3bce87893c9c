#include "platform/FolderTree.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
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
    // Moved aside first (to a name nothing else has): another thread still making files by the
    // folder's path finds no folder there, instead of filling it again as it is emptied.
    const std::string aside = path + ".removed";
    const bool moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0;
    const std::string& removed = moved ? aside : path;
    ::nftw(removed.c_str(), RemoveTreeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    return ::access(removed.c_str(), F_OK) != 0 && errno == ENOENT && ::access(path.c_str(), F_OK) != 0;
}

}  // namespace plat::fs
