#include "platform/SharedFolders.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Files.h"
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

// Whether an account other than the one named owner has gid as its own group: it is in that group
// though the group's list of members does not name it.
bool OthersHaveItAsTheirGroup(gid_t gid, const std::string& owner) {
    std::vector<char> buffer(kNameBuffer);
    passwd entry;
    passwd* found = nullptr;
    bool others = false;
    ::setpwent();
    while (!others && ::getpwent_r(&entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        others = found->pw_gid == gid && owner != found->pw_name;
    }
    ::endpwent();
    return others;
}

// The group's name, and whether nobody but the user named owner is in it: a group of one's own,
// as the system makes for every user. Its members are those it names and every account whose own
// group it is.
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
    const std::string name = found->gr_name;
    ownersAlone = ownersAlone && !OthersHaveItAsTheirGroup(gid, owner);
    return name;
}

// The folder's whole access list in its own form (empty when it has none, or its disk keeps none);
// false, with why in words, when it cannot be read. A list may grow between asking its size and
// reading it: then it is asked again.
bool ReadAccessList(const std::string& folder, std::vector<unsigned char>& list, std::string& why) {
    constexpr const char* kName = "system.posix_acl_access";
    constexpr int kTries = 8;
    list.clear();
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const ssize_t size = ::getxattr(folder.c_str(), kName, nullptr, 0);
        if (size < 0 && (errno == ENODATA || errno == ENOTSUP)) return true;
        if (size < 0) break;
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::getxattr(folder.c_str(), kName, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno == ENODATA || errno == ENOTSUP) {
            list.clear();
            return true;
        }
        if (errno != ERANGE) break;
    }
    why = errno == ERANGE ? std::string("its access list could not be read: it kept growing while it was read")
                          : FormatA("its access list could not be read: %s", SystemErrorWords(errno).c_str());
    return false;
}

// What a folder's access list says beyond its mode: who it names that may write, and whether the
// owning group may. With such a list the mode's group bits are the list's mask, not the group's.
struct AccessListWriters {
    bool extended = false;     // the list has a mask: it decides the group's rights and names more
    bool groupWrites = false;  // the owning group may write (its entry capped by the mask)
    std::string named;         // the first user or group named in it that may write, in words
};

// Reads the list in its own form: a version, then entries of a tag, permissions and an id; the mask
// caps the owning group and those named. False, with why in words, when it cannot be read.
bool ReadAccessListWriters(const std::string& folder, AccessListWriters& writers, std::string& why) {
    std::vector<unsigned char> list;
    writers = {};
    if (!ReadAccessList(folder, list, why)) return false;
    if (list.empty()) return true;
    constexpr uint32_t kVersion = 2;
    uint32_t version = 0;
    if (list.size() >= 4) std::memcpy(&version, list.data(), 4);
    if (list.size() < 4 || (list.size() - 4) % 8 != 0 || version != kVersion) {
        why = "its access list could not be read: it is not in a form the game knows";
        return false;
    }
    constexpr uint16_t kNamedUser = 0x02, kOwningGroup = 0x04, kNamedGroup = 0x08, kMask = 0x10, kWrite = 0x02;
    bool maskWrites = true;
    for (std::size_t at = 4; at + 8 <= list.size(); at += 8) {
        uint16_t tag, permissions;
        std::memcpy(&tag, list.data() + at, 2);
        std::memcpy(&permissions, list.data() + at + 2, 2);
        if (tag == kMask) {
            writers.extended = true;
            maskWrites = (permissions & kWrite) != 0;
        }
    }
    for (std::size_t at = 4; at + 8 <= list.size(); at += 8) {
        uint16_t tag, permissions;
        uint32_t id;
        std::memcpy(&tag, list.data() + at, 2);
        std::memcpy(&permissions, list.data() + at + 2, 2);
        std::memcpy(&id, list.data() + at + 4, 4);
        const bool writes = maskWrites && (permissions & kWrite) != 0;
        if (tag == kOwningGroup) writers.groupWrites = writes;
        if (!writes || !writers.named.empty()) continue;
        if (tag == kNamedUser && id != ::geteuid()) writers.named = "the user " + UserName(id);
        if (tag == kNamedGroup) {
            bool ownersAlone = false;
            writers.named = "the group " + GroupName(id, std::string(), ownersAlone);
        }
    }
    return true;
}

// Whether what stands at child is the user's own (or, past the file itself, the administrator's).
bool OwnedHere(const std::string& child, bool theFile) {
    struct stat st;
    if (::lstat(child.c_str(), &st) != 0) return false;
    return st.st_uid == ::geteuid() || (!theFile && st.st_uid == 0);
}

// Why others may change folder, which holds child; empty when they may not. Unknown when that
// could not be told, and the words say why.
std::string WhoElseMayChange(const std::string& folder, const std::string& child, bool theFile, bool& unknown) {
    unknown = false;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return {};
    const uid_t me = ::geteuid();
    const std::string owner = UserName(st.st_uid);
    if (st.st_uid != me && st.st_uid != 0) return FormatA("it is %s's", owner.c_str());
    const bool onlyOwnersRemove = (st.st_mode & S_ISVTX) != 0 && OwnedHere(child, theFile);
    if ((st.st_mode & S_IWOTH) != 0 && !onlyOwnersRemove) return "any user may write to it";
    if (onlyOwnersRemove) return {};
    AccessListWriters list;
    std::string why;
    if (!ReadAccessListWriters(folder, list, why)) {
        unknown = true;
        return why;
    }
    // With a list, the mode's group bits are its mask: the group itself may write only as the list says.
    const bool groupWrites = list.extended ? list.groupWrites : (st.st_mode & S_IWGRP) != 0;
    if (groupWrites) {
        bool ownersAlone = false;
        const std::string group = GroupName(st.st_gid, owner, ownersAlone);
        if (!ownersAlone) return FormatA("the group %s may write to it", group.c_str());
    }
    if (!list.named.empty()) return FormatA("its access list lets %s write to it", list.named.c_str());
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
        bool unknown = false;
        const std::string why = WhoElseMayChange(folder, child, theFile, unknown);
        if (!why.empty()) {
            shared.unknown = unknown;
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
