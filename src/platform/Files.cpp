// Files over POSIX: close-on-exec descriptors, regular files only for reading, '\' taken as '/',
// names looked up without regard to case when the exact path is missing, sorted listings.
#include "platform/Files.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Text.h"

namespace plat::fs {

namespace {

thread_local uint32_t t_lastError = 0;
std::atomic<uint64_t> g_syncedFiles{0};

void SetError(int err) { t_lastError = static_cast<uint32_t>(err); }
void SetErrorFromErrno() { SetError(errno); }

// The path as the system takes it: UTF-8, '/' separators.
std::string ToNative(std::u16string_view path) {
    std::string out = Utf16ToUtf8(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::u16string FoldName(std::u16string_view name) { return ToLower16(name); }

bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The entry of folder whose name equals name without regard to case (the ordinally least
// when several do); empty when none does.
std::string MatchInFolder(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return {};
    std::u16string want = FoldName(Utf8ToUtf16(name));
    std::string best;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (FoldName(Utf8ToUtf16(e->d_name)) == want) {
            if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
        }
    }
    ::closedir(dir);
    return best;
}

// The path with each missing part replaced by the entry that matches it without regard to
// case. complete is false when some part matched nothing; the parts from there on stay as given.
std::string Resolve(const std::string& path, bool& complete) {
    complete = true;
    if (path.empty() || PathExists(path)) return path;
    std::string cur = path[0] == '/' ? "/" : "";
    bool resolving = true;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty()) continue;
        std::string candidate = Join(cur, part);
        if (!resolving || part == "." || part == ".." || PathExists(candidate)) {
            cur = candidate;
            continue;
        }
        std::string found = MatchInFolder(cur, part);
        if (found.empty()) {
            resolving = false;
            complete = false;
            cur = candidate;
        } else {
            cur = Join(cur, found);
        }
    }
    if (path.back() == '/' && !cur.empty() && cur.back() != '/') cur += '/';
    return cur;
}

// The path to hand to the system: the exact path when it exists, else resolved as far as it goes.
std::string Native(std::u16string_view path) {
    bool complete;
    return Resolve(ToNative(path), complete);
}

// The folder part of a native path ("." when it has none).
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

// The file a native path leads to through any links (the path itself when it is no link, or when
// what a link names is missing: that is where a write creates it). Empty, with the error set, for
// a ring of links.
std::string FollowLinks(const std::string& native) {
    std::string current = native;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return current;
        const std::string named(target, static_cast<size_t>(n));
        current = named[0] == '/' ? named : Join(FolderOf(current), named);
    }
    SetError(ELOOP);
    return {};
}

// What stands at native itself (no link followed), when it is neither a regular file nor nothing:
// the error that says what it is; 0 for a file or nothing.
int NotAFileInPlace(const std::string& native) {
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return 0;
    if (S_ISDIR(st.st_mode)) return static_cast<int>(kErrorFolderInPlace);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return static_cast<int>(kErrorDeviceInPlace);
    if (S_ISFIFO(st.st_mode)) return static_cast<int>(kErrorPipeInPlace);
    if (S_ISSOCK(st.st_mode)) return static_cast<int>(kErrorSocketInPlace);
    return static_cast<int>(kErrorNotRegularFile);
}

// A file of this process's own: made exclusively, never through a link, never a terminal; read
// back through the descriptor it was written through.
constexpr int kMadeAnewFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// The times utimensat and futimens take to set the last write to ns and leave the last read.
std::array<timespec, 2> LastWriteTimes(int64_t ns) {
    std::array<timespec, 2> times{};
    times[0].tv_nsec = UTIME_OMIT;
    int64_t sec = ns / 1000000000LL;
    int64_t rem = ns % 1000000000LL;
    if (rem < 0) {
        rem += 1000000000LL;
        --sec;
    }
    times[1].tv_sec = static_cast<time_t>(sec);
    times[1].tv_nsec = static_cast<long>(rem);
    return times;
}

// A suffix no other name beside a part file is likely to have.
std::string FreshSuffix() {
    static std::atomic<uint64_t> counter{0};
    uint64_t mixed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     (static_cast<uint64_t>(::getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    mixed ^= mixed >> 31;
    mixed *= 0xBF58476D1CE4E5B9ull;
    mixed ^= mixed >> 29;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(mixed));
    return text;
}

// A new file for this process to write, at stem or, when anything stands there, at a fresh name
// beside it: made exclusively and never through a link, so that nothing at those names is opened,
// truncated or written (a link planted there, a pipe, a part file a killed save left). The
// descriptor, with the name made; -1, with the error set, when none could be made.
int CreateFresh(const std::string& stem, uint32_t mode, std::string& made) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        made = attempt == 0 ? stem : stem + "." + FreshSuffix();
        const int fd = ::open(made.c_str(), kMadeAnewFlags, static_cast<mode_t>(mode));
        if (fd >= 0) {
            // The mask of the process may have taken bits the file should have.
            (void)::fchmod(fd, static_cast<mode_t>(mode));
            return fd;
        }
        if (errno != EEXIST) break;
    }
    SetErrorFromErrno();
    made.clear();
    return -1;
}

// bytes in a new file made by CreateFresh, flushed to the disk and given lastWriteNs (when not
// -1): the name made, or empty, with the error set, nothing left behind and failed naming the
// step ("could not be created", "could not be written").
std::string WriteFresh(const std::string& stem, std::string_view bytes, uint32_t mode, int64_t lastWriteNs,
                       const char*& failed) {
    std::string made;
    const int fd = CreateFresh(stem, mode, made);
    if (fd < 0) {
        failed = "could not be created";
        return {};
    }
    File file(fd);
    bool written = bytes.empty() || file.Write(bytes.data(), bytes.size());
    if (written && lastWriteNs != -1) {
        const std::array<timespec, 2> times = LastWriteTimes(lastWriteNs);
        if (::futimens(fd, times.data()) != 0) {
            SetErrorFromErrno();
            written = false;
        }
    }
    if (!written || !file.Sync()) {
        const uint32_t error = t_lastError;
        file.Close();
        ::unlink(made.c_str());
        SetError(static_cast<int>(error));
        failed = "could not be written";
        return {};
    }
    return made;
}

// Moves source to base, or base.2 ... base.999, never over a file that is there: a second name
// linked, then the first dropped; where the file system takes no links, a rename that refuses to
// replace. The new name, or empty with the error set.
std::string MoveToFreeName(const std::string& source, const std::string& base) {
    bool linking = true;
    for (int n = 1; n <= 999; ++n) {
        const std::string target = n == 1 ? base : base + "." + std::to_string(n);
        if (linking && ::link(source.c_str(), target.c_str()) == 0) {
            if (::unlink(source.c_str()) != 0) {
                SetErrorFromErrno();
                ::unlink(target.c_str());
                return {};
            }
            SyncFolder(FolderOf(target));
            return target;
        }
        if (linking && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP) {
            if (errno == EEXIST) continue;
            SetErrorFromErrno();
            return {};
        }
        linking = false;
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            SyncFolder(FolderOf(target));
            return target;
        }
        if (errno == EEXIST) continue;
        const bool unsupported = errno == EINVAL || errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP;
        SetError(unsupported ? static_cast<int>(kErrorCannotRename) : errno);
        return {};
    }
    SetError(static_cast<int>(kErrorNoFreeName));
    return {};
}

// '*' any run of characters, '?' one character, compared without regard to case.
bool WildcardMatch(const std::u16string& pattern, const std::u16string& name) {
    std::size_t p = 0, n = 0, starP = std::u16string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

// A descriptor opened with O_NONBLOCK (without it, opening a named pipe waits for its other end,
// which may never come): kept and made blocking when it is a regular file; else closed, with the
// error set (EISDIR for a folder, kErrorNotRegularFile for a pipe, device or socket), and -1.
// openFlags are the flags it was opened with, so that they need not be asked for again (a
// catalogue opens thousands of files); size, when given, receives the file's size.
int KeepRegular(int fd, int openFlags, int64_t* size = nullptr) {
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0) error = errno;
    else if (!S_ISREG(st.st_mode)) error = S_ISDIR(st.st_mode) ? EISDIR : static_cast<int>(kErrorNotRegularFile);
    if (error == 0 && ::fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK) != 0) error = errno;
    if (error == 0) {
        if (size != nullptr) *size = static_cast<int64_t>(st.st_size);
        return fd;
    }
    ::close(fd);
    SetError(error);
    return -1;
}

// Opens a regular file for writing without waiting, as KeepRegular; -1, with the error set.
int OpenRegularForWriting(const std::string& native, int flags, uint32_t mode) {
    const int openFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags;
    const int fd = ::open(native.c_str(), openFlags, static_cast<mode_t>(mode));
    if (fd >= 0) return KeepRegular(fd, openFlags);
    // ENXIO: a pipe that nothing reads.
    const int error = errno;
    struct stat st;
    const bool pipe = error == ENXIO && ::stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    SetError(pipe ? static_cast<int>(kErrorNotRegularFile) : error);
    return -1;
}

int64_t TimespecNs(const timespec& ts) {
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

File::~File() { Close(); }

int64_t File::Read(void* buffer, uint64_t size) {
    if (fd_ < 0) {
        SetError(EBADF);
        return -1;
    }
    auto* p = static_cast<unsigned char*>(buffer);
    uint64_t done = 0;
    while (done < size) {
        std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(size - done, 1u << 30));
        ssize_t n = ::read(fd_, p + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetErrorFromErrno();
            return -1;
        }
        if (n == 0) break;
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t File::ReadAt(void* buffer, uint64_t size, uint64_t offset) {
    if (fd_ < 0) {
        SetError(EBADF);
        return -1;
    }
    auto* p = static_cast<unsigned char*>(buffer);
    uint64_t done = 0;
    while (done < size) {
        if (offset + done > static_cast<uint64_t>(INT64_MAX)) break;
        std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(size - done, 1u << 30));
        ssize_t n = ::pread(fd_, p + done, chunk, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            SetErrorFromErrno();
            return -1;
        }
        if (n == 0) break;
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool File::Write(const void* data, uint64_t size) {
    if (fd_ < 0) {
        SetError(EBADF);
        return false;
    }
    const auto* p = static_cast<const unsigned char*>(data);
    uint64_t done = 0;
    while (done < size) {
        std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(size - done, 1u << 30));
        ssize_t n = ::write(fd_, p + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetErrorFromErrno();
            return false;
        }
        if (n == 0) {
            SetError(EIO);
            return false;
        }
        done += static_cast<uint64_t>(n);
    }
    return true;
}

int64_t File::Size() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        SetError(fd_ < 0 ? EBADF : errno);
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool File::Sync() {
    if (fd_ < 0 || ::fsync(fd_) != 0) {
        SetError(fd_ < 0 ? EBADF : errno);
        return false;
    }
    g_syncedFiles.fetch_add(1);
    return true;
}

bool File::SetMode(uint32_t mode) {
    if (fd_ < 0 || ::fchmod(fd_, static_cast<mode_t>(mode)) != 0) {
        SetError(fd_ < 0 ? EBADF : errno);
        return false;
    }
    return true;
}

bool File::IsAt(std::u16string_view path) const {
    struct stat mine;
    struct stat there;
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::lstat(ToNative(path).c_str(), &there) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

File::Stamp File::GetStamp() const {
    Stamp stamp;
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        SetError(fd_ < 0 ? EBADF : errno);
        return stamp;
    }
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.lastWriteNs = TimespecNs(st.st_mtim);
    return stamp;
}

void File::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// ---------------------------------------------------------------------------------------------

File OpenRead(std::u16string_view path, int64_t* size) {
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // The exact path first: a catalogue opens thousands, and only a missing one is matched by case.
    std::string native = ToNative(path);
    int fd = native.empty() ? -1 : ::open(native.c_str(), kFlags);
    if (fd < 0 && (native.empty() || errno == ENOENT || errno == ENOTDIR)) {
        const int missing = native.empty() ? ENOENT : errno;
        std::string resolved = Native(path);
        if (resolved != native) fd = ::open(resolved.c_str(), kFlags);
        else errno = missing;
    }
    if (fd < 0) {
        SetErrorFromErrno();
        return File();
    }
    fd = KeepRegular(fd, kFlags, size);
    return fd < 0 ? File() : File(fd);
}

Folder::Folder(std::u16string_view path) : path_(path) {
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOCTTY;
    const std::string native = ToNative(path);
    fd_ = native.empty() ? -1 : ::open(native.c_str(), kFlags);
    if (fd_ < 0 && !native.empty() && (errno == ENOENT || errno == ENOTDIR)) {
        const std::string resolved = Native(path);
        if (resolved != native) fd_ = ::open(resolved.c_str(), kFlags);
    }
    if (fd_ < 0) SetErrorFromErrno();
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

File OpenRead(const Folder& folder, std::u16string_view name, int64_t* size) {
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const auto throughPath = [&] { return OpenRead(folder.path_ + u"/" + std::u16string(name), size); };
    if (!folder.IsOpen()) return throughPath();
    const int fd = ::openat(folder.fd_, Utf16ToUtf8(name).c_str(), kFlags);
    if (fd < 0) {
        // Another case, or a link out of the folder that is missing: the whole path decides.
        if (errno == ENOENT || errno == ENOTDIR) return throughPath();
        SetErrorFromErrno();
        return File();
    }
    const int kept = KeepRegular(fd, kFlags, size);
    return kept < 0 ? File() : File(kept);
}

namespace {

File OpenForWriting(std::u16string_view path, int flags, uint32_t mode) {
    std::string native = Native(path);
    int fd = OpenRegularForWriting(native, flags, mode);
    if (fd < 0) return File();
    return File(fd);
}

}  // namespace

File CreateWrite(std::u16string_view path, uint32_t mode) { return OpenForWriting(path, O_CREAT | O_TRUNC, mode); }

File CreateNew(std::u16string_view path, uint32_t mode) { return OpenForWriting(path, O_CREAT | O_EXCL, mode); }

File CreateAnew(std::u16string_view path, uint32_t mode) {
    // The exact name: another that matches it without regard to case is not the game's.
    const std::string native = ToNative(path);
    // Another process may put something back between the removal and the creation.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = ::open(native.c_str(), kMadeAnewFlags, static_cast<mode_t>(mode));
        if (fd >= 0) return File(fd);
        if (errno != EEXIST) {
            SetErrorFromErrno();
            return File();
        }
        struct stat st;
        if (::lstat(native.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            SetError(static_cast<int>(kErrorFolderInPlace));
            return File();
        }
        if (::unlink(native.c_str()) != 0 && errno != ENOENT) {
            SetError(errno == EPERM ? static_cast<int>(kErrorNotRemovable) : errno);
            return File();
        }
    }
    SetError(EEXIST);
    return File();
}

File OpenAppend(std::u16string_view path) { return OpenForWriting(path, O_APPEND, 0); }

bool SetMode(std::u16string_view path, uint32_t mode) {
    std::string native = Native(path);
    if (::chmod(native.c_str(), static_cast<mode_t>(mode)) != 0) {
        SetErrorFromErrno();
        return false;
    }
    return true;
}

uint32_t LastError() { return t_lastError; }

bool MoveReplace(std::u16string_view from, std::u16string_view to, bool writeThrough) {
    std::string source = Native(from);
    std::string target = Native(to);
    if (::rename(source.c_str(), target.c_str()) != 0) {
        SetErrorFromErrno();
        return false;
    }
    if (writeThrough) {
        SyncFolder(FolderOf(target));
        std::string sourceFolder = FolderOf(source);
        if (sourceFolder != FolderOf(target)) SyncFolder(sourceFolder);
    }
    return true;
}

std::u16string MoveAside(std::u16string_view path, std::u16string_view suffix) {
    const std::string source = FollowLinks(Native(path));
    if (source.empty()) return {};
    // A folder, device, pipe or socket standing where the file should be is the player's (or the
    // system's), and is not moved.
    if (const int standing = NotAFileInPlace(source); standing != 0) {
        SetError(standing);
        return {};
    }
    const std::string moved = MoveToFreeName(source, source + ToNative(suffix));
    return moved.empty() ? std::u16string() : Utf8ToUtf16(moved);
}

std::u16string ErrorInWords(uint32_t error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return u"the disk is full";
    case EROFS: return u"the folder is read-only";
    // The folder may be writable, by another user: the permission is this user's.
    case EACCES:
    case EPERM: return u"this user may not write there";
    case EFBIG: return u"the file is larger than the system allows";
    case ENOENT: return u"the folder is missing";
    case EIO: return u"the disk could not be read or written";
    case kErrorNotRegularFile: return u"it is not a regular file";
    case kErrorFolderInPlace: return u"a folder stands in its place";
    case kErrorDeviceInPlace: return u"a device stands in its place";
    case kErrorPipeInPlace: return u"a named pipe stands in its place";
    case kErrorSocketInPlace: return u"a socket stands in its place";
    case kErrorFolderBusy: return u"another copy of the game is holding its folder";
    case kErrorNoFreeName: return u"999 copies kept earlier take every name beside it";
    case kErrorCannotRename: return u"its folder cannot rename a file without the risk of replacing another";
    case ELOOP: return u"it is a link that leads round in a ring";
    case kErrorNotRemovable: return u"this user may not remove it";
    default: return Utf8ToUtf16(SystemErrorWords(static_cast<int>(error)));
    }
}

std::string SystemErrorWords(int error) {
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

FolderLock::FolderLock(std::u16string_view filePath, uint32_t waitMs) {
    const std::string native = FolderOf(Native(filePath));
    fd_ = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // Another copy holds it for one read and one write; anything longer is not a save to wait for.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return;  // a file system without locks: as before there were any
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd_);
    fd_ = -1;
    busy_ = true;
    SetError(static_cast<int>(kErrorFolderBusy));
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

std::u16string KeepBeside(std::u16string_view path, std::string_view bytes, uint32_t mode) {
    const std::string native = ToNative(path);
    // A name of this process's own, which the list of kept files never shows.
    const char* failed = nullptr;
    const std::string part = WriteFresh(native + "." + std::to_string(::getpid()) + ".part", bytes, mode, -1, failed);
    if (part.empty()) return {};
    const std::string kept = MoveToFreeName(part, native + ".unsaved");
    if (kept.empty()) {
        const uint32_t error = t_lastError;
        ::unlink(part.c_str());
        SetError(static_cast<int>(error));
        return {};
    }
    return Utf8ToUtf16(kept);
}

std::vector<std::u16string> ListKeptBeside(std::u16string_view path) {
    const std::string native = ToNative(path);
    const std::string folder = FolderOf(native);
    const std::u16string name = Utf8ToUtf16(native.substr(native.find_last_of('/') + 1));
    const std::u16string stem = name + u".unsaved";
    std::vector<std::pair<int64_t, std::u16string>> kept;
    for (const DirEntry& entry : List(Utf8ToUtf16(folder), stem + u"*")) {
        // Exactly the names KeepBeside gives: the stem, or the stem and a number.
        const std::u16string_view rest = std::u16string_view(entry.name).substr(std::min(stem.size(), entry.name.size()));
        const bool numbered = rest.size() > 1 && rest[0] == u'.' &&
                              std::all_of(rest.begin() + 1, rest.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
        if (entry.isDir || entry.name.compare(0, stem.size(), stem) != 0 || !(rest.empty() || numbered)) continue;
        const std::u16string path16 = Utf8ToUtf16(folder) + u"/" + entry.name;
        kept.emplace_back(LastWriteTimeNs(path16), path16);
    }
    // Names are taken again once the copies kept under them were folded in: only the times tell
    // which was kept last.
    std::sort(kept.begin(), kept.end());
    std::vector<std::u16string> paths;
    for (auto& [time, kept16] : kept) paths.push_back(std::move(kept16));
    return paths;
}

std::u16string MissingLinkTarget(std::u16string_view path) {
    const std::string native = ToNative(path);
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    const std::string target = FollowLinks(native);
    if (target.empty() || ::lstat(target.c_str(), &st) == 0) return {};
    return Utf8ToUtf16(target);
}

bool Delete(std::u16string_view path) {
    std::string native = Native(path);
    if (::unlink(native.c_str()) != 0) {
        SetErrorFromErrno();
        return false;
    }
    return true;
}

bool CreateDir(std::u16string_view path) {
    std::string native = Native(path);
    if (::mkdir(native.c_str(), 0755) == 0) return true;
    int err = errno;
    if (err == EEXIST) {
        struct stat st;
        if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    }
    SetError(err);
    return false;
}

bool RemoveDir(std::u16string_view path) {
    std::string native = Native(path);
    if (::rmdir(native.c_str()) != 0) {
        SetErrorFromErrno();
        return false;
    }
    return true;
}

Attributes GetAttributes(std::u16string_view path) {
    Attributes a;
    // The exact path first, as OpenRead does: only a missing one is matched by case.
    const std::string exact = ToNative(path);
    struct stat st;
    int result = exact.empty() ? -1 : ::stat(exact.c_str(), &st);
    if (result != 0 && (exact.empty() || errno == ENOENT || errno == ENOTDIR)) {
        const int missing = exact.empty() ? ENOENT : errno;
        const std::string native = Native(path);
        if (native != exact) result = ::stat(native.c_str(), &st);
        else errno = missing;
    }
    if (result != 0) {
        SetErrorFromErrno();
        return a;
    }
    a.exists = true;
    a.isDir = S_ISDIR(st.st_mode);
    a.size = a.isDir ? 0 : static_cast<uint64_t>(st.st_size);
    return a;
}

bool Exists(std::u16string_view path) { return GetAttributes(path).exists; }

int64_t LastWriteTimeNs(std::u16string_view path) {
    std::string native = Native(path);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) {
        SetErrorFromErrno();
        return -1;
    }
    return TimespecNs(st.st_mtim);
}

bool SetLastWriteTimeNs(std::u16string_view path, int64_t ns) {
    std::string native = Native(path);
    const std::array<timespec, 2> times = LastWriteTimes(ns);
    if (::utimensat(AT_FDCWD, native.c_str(), times.data(), 0) != 0) {
        SetErrorFromErrno();
        return false;
    }
    return true;
}

bool List(std::u16string_view folder, std::u16string_view pattern, std::vector<DirEntry>& out, ListSizes sizes) {
    out.clear();
    // The exact path first: only a missing one is matched by case.
    const std::string exact = ToNative(folder);
    DIR* dir = ::opendir(exact.empty() ? "." : exact.c_str());
    if (dir == nullptr && !exact.empty() && (errno == ENOENT || errno == ENOTDIR)) {
        const int missing = errno;
        const std::string native = Native(folder);
        if (native != exact) dir = ::opendir(native.c_str());
        else errno = missing;
    }
    if (dir == nullptr) {
        SetErrorFromErrno();
        return false;
    }
    std::u16string folded = FoldName(pattern);
    if (folded.empty() || folded == u"*.*") folded.assign(1, u'*');
    int dfd = ::dirfd(dir);
    bool complete = true;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (e == nullptr) {
            // readdir gives null both at the end and on an error; only errno tells them apart.
            if (errno != 0) {
                complete = false;
                SetErrorFromErrno();
            }
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::u16string name = Utf8ToUtf16(e->d_name);
        if (!WildcardMatch(folded, FoldName(name))) continue;
        DirEntry entry;
        entry.name = std::move(name);
        struct stat st;
        if (sizes == ListSizes::kLeftOut && (e->d_type == DT_REG || e->d_type == DT_DIR)) {
            entry.isDir = e->d_type == DT_DIR;
        } else if (::fstatat(dfd, e->d_name, &st, 0) == 0 || ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.isDir = S_ISDIR(st.st_mode);
            entry.size = entry.isDir ? 0 : static_cast<uint64_t>(st.st_size);
        } else {
            entry.isDir = e->d_type == DT_DIR;
        }
        out.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
        int c = CmpLocaleNoCase16(a.name.c_str(), b.name.c_str());
        if (c != 0) return c < 0;
        return CmpOrdinal16(a.name.c_str(), b.name.c_str()) < 0;
    });
    return complete;
}

std::vector<DirEntry> List(std::u16string_view folder, std::u16string_view pattern, ListSizes sizes) {
    std::vector<DirEntry> entries;
    List(folder, pattern, entries, sizes);
    return entries;
}

namespace {

template <typename Bytes>
bool ReadWhole(File& file, int64_t size, uint64_t maxBytes, Bytes& bytes, std::string& message) {
    if (size < 0 || static_cast<uint64_t>(size) > maxBytes) {
        message = "is not a readable size";
        return false;
    }
    if (size == 0) return true;
    bytes.resize(static_cast<std::size_t>(size));
    int64_t got = file.ReadAt(bytes.data(), static_cast<uint64_t>(size), 0);
    if (got != size) {
        bytes.clear();
        message = "could not be read";
        return false;
    }
    return true;
}

template <typename Bytes>
bool ReadWhole(std::u16string_view path, uint64_t maxBytes, Bytes& bytes, std::string& message) {
    bytes.clear();
    message.clear();
    int64_t size = -1;
    File file = OpenRead(path, &size);
    if (!file.IsOpen()) {
        message = t_lastError == kErrorNotRegularFile ? "is not a regular file" : "could not be opened";
        return false;
    }
    return ReadWhole(file, size, maxBytes, bytes, message);
}

}  // namespace

bool ReadFile(std::u16string_view path, uint64_t maxBytes, std::string& bytes, std::string& message) {
    return ReadWhole(path, maxBytes, bytes, message);
}

bool ReadFile(std::u16string_view path, uint64_t maxBytes, PagedBytes& bytes, std::string& message) {
    return ReadWhole(path, maxBytes, bytes, message);
}

bool ReadFile(File& file, uint64_t maxBytes, std::string& bytes, std::string& message) {
    bytes.clear();
    message.clear();
    return ReadWhole(file, file.Size(), maxBytes, bytes, message);
}

bool WriteFileReplacing(std::u16string_view path, std::string_view bytes, std::string& message) {
    return WriteFileReplacing(path, bytes, message, 0644);
}

bool WriteFileReplacing(std::u16string_view path, std::string_view bytes, std::string& message, uint32_t mode) {
    // The temporary file goes beside the file as it is found on disk, through any link to it.
    const std::string target = FollowLinks(Native(path));
    if (target.empty()) {
        message = "could not be created";
        return false;
    }
    return WriteFileThrough(Utf8ToUtf16(target + ".tmp"), Utf8ToUtf16(target), bytes, message, mode);
}

bool WriteFileThrough(std::u16string_view part, std::u16string_view path, std::string_view bytes,
                      std::string& message, uint32_t mode, int64_t lastWriteNs) {
    message.clear();
    // A link stays a link: the file it leads to is replaced.
    const std::string target = FollowLinks(Native(path));
    if (target.empty()) {
        message = "could not be created";
        return false;
    }
    // Only a file is replaced: what else stands there is not the game's to rename over.
    if (const int standing = NotAFileInPlace(target); standing != 0) {
        SetError(standing);
        message = "could not be replaced";
        return false;
    }
    const char* failed = nullptr;
    const std::string temp = WriteFresh(Native(part), bytes, mode, lastWriteNs, failed);
    if (temp.empty()) {
        message = failed;
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        SetErrorFromErrno();
        const uint32_t error = t_lastError;
        ::unlink(temp.c_str());
        SetError(static_cast<int>(error));
        message = "could not be replaced";
        return false;
    }
    SyncFolder(FolderOf(target));
    return true;
}

uint64_t SyncedFileCount() { return g_syncedFiles.load(); }

}  // namespace plat::fs
