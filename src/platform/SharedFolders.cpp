#include "platform/SharedFolders.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Text.h"

namespace plat::fs {

namespace {

constexpr std::size_t kNameBuffer = 16384;

std::string UserName(uid_t uid) {
    std::vector<char> buffer(kNameBuffer);
    passwd entry;
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
    return FormatA("user %u", static_cast<unsigned>(uid));
}

// The group's name, and whether nobody but the user named owner is in it: a group of one's own,
// as the system makes for every user.
std::string GroupName(gid_t gid, const std::string& owner, bool& ownersAlone) {
    std::vector<char> buffer(kNameBuffer);
    group entry;
    group* found = nullptr;
    ownersAlone = false;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return FormatA("group %u", static_cast<unsigned>(gid));
    }
    ownersAlone = owner == found->gr_name;
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
        ownersAlone = ownersAlone && owner == *member;
    }
    return found->gr_name;
}

// Whether the folder's access list gives write to a user or group named in it (the list's own
// form: a version, then entries of a tag, permissions and an id; the mask caps the named ones).
bool AccessListLetsOthersWrite(const std::string& folder) {
    unsigned char list[4096];
    const ssize_t size = ::getxattr(folder.c_str(), "system.posix_acl_access", list, sizeof list);
    if (size < 4) return false;
    constexpr uint16_t kNamedUser = 0x02, kNamedGroup = 0x08, kMask = 0x10, kWrite = 0x02;
    bool named = false;
    bool maskWrites = true;
    for (ssize_t at = 4; at + 8 <= size; at += 8) {
        uint16_t tag, permissions;
        uint32_t id;
        std::memcpy(&tag, list + at, 2);
        std::memcpy(&permissions, list + at + 2, 2);
        std::memcpy(&id, list + at + 4, 4);
        if (tag == kMask) maskWrites = (permissions & kWrite) != 0;
        if ((tag == kNamedUser && id != ::geteuid()) || tag == kNamedGroup) named = named || (permissions & kWrite) != 0;
    }
    return named && maskWrites;
}

// Whether what stands at child is the user's own (or, past the file itself, the administrator's).
bool OwnedHere(const std::string& child, bool theFile) {
    struct stat st;
    if (::lstat(child.c_str(), &st) != 0) return false;
    return st.st_uid == ::geteuid() || (!theFile && st.st_uid == 0);
}

// Why others may change folder, which holds child; empty when they may not.
std::string WhoElseMayChange(const std::string& folder, const std::string& child, bool theFile) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return {};
    const uid_t me = ::geteuid();
    const std::string owner = UserName(st.st_uid);
    if (st.st_uid != me && st.st_uid != 0) return FormatA("it is %s's", owner.c_str());
    const bool onlyOwnersRemove = (st.st_mode & S_ISVTX) != 0 && OwnedHere(child, theFile);
    if ((st.st_mode & S_IWOTH) != 0 && !onlyOwnersRemove) return "any user may write to it";
    if ((st.st_mode & S_IWGRP) != 0 && !onlyOwnersRemove) {
        bool ownersAlone = false;
        const std::string group = GroupName(st.st_gid, owner, ownersAlone);
        if (!ownersAlone) return FormatA("the group %s may write to it", group.c_str());
    }
    if (!onlyOwnersRemove && AccessListLetsOthersWrite(folder)) return "its access list lets other users write to it";
    return {};
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The first folder on the way to path that others may change, walking up from the one holding it.
bool FirstShared(const std::string& path, SharedFolder& shared) {
    std::string child = path;
    for (bool theFile = true;; theFile = false) {
        const std::string folder = ParentOf(child);
        const std::string why = WhoElseMayChange(folder, child, theFile);
        if (!why.empty()) {
            shared.folder = Utf8ToUtf16(folder);
            shared.why = Utf8ToUtf16(why);
            shared.holdsPath = theFile;
            return true;
        }
        if (folder == child || folder == "/" || folder == ".") return false;
        child = folder;
    }
}

}  // namespace

SharedFolder FolderSharedWithOthers(std::u16string_view path) {
    SharedFolder shared;
    std::string given = Utf16ToUtf8(path);
    for (char& c : given) {
        if (c == '\\') c = '/';
    }
    if (FirstShared(given, shared)) return shared;
    // Where the links on the way lead: the file keeps its own name, its folder is the real one.
    char* real = ::realpath(ParentOf(given).c_str(), nullptr);
    if (real != nullptr) {
        const std::size_t slash = given.find_last_of('/');
        const std::string resolved = std::string(real) + "/" + given.substr(slash == std::string::npos ? 0 : slash + 1);
        std::free(real);
        FirstShared(resolved, shared);
    }
    return shared;
}

}  // namespace plat::fs
