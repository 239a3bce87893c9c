// Files: open, read, write, replace safely, list (sorted), file times, case-insensitive lookup.
// Every function takes '/' or '\' as separators; '\' is turned into '/' before the system call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Pages.h"

namespace plat::fs {

// A whole file's bytes on pages of their own: a file of megabytes read into fresh memory costs a
// page fault a 4 KiB page, which under a hypervisor is dearer than the read itself.
using PagedBytes = std::vector<char, mem::UnsetAllocator<char>>;

// An open file descriptor (close-on-exec). Moves, never copies.
class File {
public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool IsOpen() const { return fd_ >= 0; }
    // Reads up to size bytes; returns the count read (loops over short reads), -1 on error.
    int64_t Read(void* buffer, uint64_t size);
    // Reads up to size bytes at offset without moving the file position; as Read otherwise.
    int64_t ReadAt(void* buffer, uint64_t size, uint64_t offset);
    // Writes everything; false on any error.
    bool Write(const void* data, uint64_t size);
    int64_t Size() const;  // -1 on error
    bool Sync();           // fsync
    // Sets the permission bits of the file itself (fchmod), whatever its name now leads to.
    bool SetMode(uint32_t mode);
    // Whether what stands at path (a link there not followed) is this very file.
    bool IsAt(std::u16string_view path) const;
    // What tells this state of the file from another file or from the same file changed; a stamp
    // that equals no other (Valid false) when it cannot be had.
    struct Stamp {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = -1;
        int64_t lastWriteNs = -1;
        bool Valid() const { return size >= 0; }
        bool operator==(const Stamp&) const = default;
    };
    Stamp GetStamp() const;
    void Close();

private:
    int fd_ = -1;
};

// The error of a read refused because the path names a pipe, a device or a socket: none of
// errno's numbers says that, and a read of one could wait for ever or never end.
constexpr uint32_t kErrorNotRegularFile = 4096;
// The error of a file moved aside where a folder stands: the folder is the player's, not moved.
constexpr uint32_t kErrorFolderInPlace = 4097;
// The error of a folder that another process held through the whole of a FolderLock's wait.
constexpr uint32_t kErrorFolderBusy = 4098;
// The error of a file moved aside when every free name beside it (999 of them) is taken.
constexpr uint32_t kErrorNoFreeName = 4099;
// The error of a file moved aside on a file system that neither links nor renames without replacing.
constexpr uint32_t kErrorCannotRename = 4100;
// The errors of a file moved aside or replaced where a device, a named pipe or a socket stands (at
// its name, or where its links lead): like a folder, none is the game's to move or write over.
constexpr uint32_t kErrorDeviceInPlace = 4101;
constexpr uint32_t kErrorPipeInPlace = 4102;
constexpr uint32_t kErrorSocketInPlace = 4103;

// Opens an existing regular file for reading, never waiting on the way in. A folder counts as a
// failed open (EISDIR); a pipe, device or socket too (kErrorNotRegularFile). When the exact path
// is missing, each part is matched without regard to case. size, when given, receives the size
// of the file as opened, without asking the system again.
File OpenRead(std::u16string_view path, int64_t* size = nullptr);
// An open folder whose files are opened by name, without the system walking the folder's whole
// path again for each (every level of a pack, at start). Held where it is made.
class Folder {
public:
    Folder() = default;
    // Opens the folder at path (matched without regard to case when the exact path is missing);
    // IsOpen tells whether it could be.
    explicit Folder(std::u16string_view path);
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    bool IsOpen() const { return fd_ >= 0; }

private:
    friend File OpenRead(const Folder& folder, std::u16string_view name, int64_t* size);
    int fd_ = -1;
    std::u16string path_;
};
// OpenRead of the file name in folder (path + '/' + name), the same checks and errors: a name
// that is not found exactly is looked for through the whole path.
File OpenRead(const Folder& folder, std::u16string_view name, int64_t* size = nullptr);
// Creates or truncates a file for writing. Like OpenRead, the writing opens never wait and refuse
// a pipe, device or socket (kErrorNotRegularFile).
File CreateWrite(std::u16string_view path, uint32_t mode = 0644);
// Creates a new file, failing when it exists.
File CreateNew(std::u16string_view path, uint32_t mode = 0644);
// Makes a file of this process's own at exactly path, for a name only the game uses: whatever
// stands there (a file, a link but never what it leads to, a pipe, a device) is removed first,
// and the file is created exclusively, so nothing planted there is written through. It is open
// for reading too: what was written can be checked through it, whatever its name leads to by then. A folder is
// left where it stands (kErrorFolderInPlace); so is what this user may not remove
// (kErrorNotRemovable), or what cannot be removed for another cause (its error).
File CreateAnew(std::u16string_view path, uint32_t mode = 0644);
// The error of a name in the way that this user may not remove: another user's in a folder that
// lets only owners remove, or one marked unchangeable.
constexpr uint32_t kErrorNotRemovable = 4110;
// Opens an existing file for writing at its end.
File OpenAppend(std::u16string_view path);
// Sets the permission bits (chmod).
bool SetMode(std::u16string_view path, uint32_t mode);

// errno of the last failed call on this thread (ENOENT is 2, as the game's texts expect).
uint32_t LastError();

bool MoveReplace(std::u16string_view from, std::u16string_view to, bool writeThrough);
// Moves a file the game could not read out of the way without replacing anything: to
// path + suffix, or path + suffix + ".2", ".3" ... ".999" when those are taken. A link is left in
// place and the file it leads to is moved, beside itself. Only a file is moved: a folder, device,
// pipe or socket is left where it stands (kErrorFolderInPlace, kErrorDeviceInPlace ...). The new
// path, or empty (with the error set) when it could not be moved.
std::u16string MoveAside(std::u16string_view path, std::u16string_view suffix);
// Why a file call failed, in words a player understands ("the disk is full", "the folder is
// read-only"); the system's own text for the rarer errors.
std::u16string ErrorInWords(uint32_t error);
// The system's own words for an errno value, starting lower-case to follow a colon.
std::string SystemErrorWords(int error);

// Holds the folder of a file for this process alone while it lives: two copies of the game that
// read the file, merge and write it back take turns. Another holder is waited for a moment at
// most, so a save never stalls the game; a folder that cannot be opened is not held, and the
// write that follows fails with its own cause. The usual turn:
//     const plat::fs::FolderLock turn(path);
//     if (turn.Busy()) ... keep the change beside the file (KeepBeside) or try at the next save
//     else ... read the file, merge this copy's changes, WriteFileReplacing
inline constexpr uint32_t kFolderLockWaitMs = 500;
class FolderLock {
public:
    explicit FolderLock(std::u16string_view filePath, uint32_t waitMs = kFolderLockWaitMs);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Another process held the folder through the whole wait: the file must be neither merged
    // nor written now. The error is then kErrorFolderBusy.
    bool Busy() const { return busy_; }

private:
    int fd_ = -1;
    bool busy_ = false;
};

// Bytes written while the folder of path was busy, kept beside path until a copy of the game that
// holds the folder folds them in: written whole into a new file of this process's own (made as a
// replacing write makes its part file), then moved to path + ".unsaved", or ".unsaved.2" ...
// without replacing one kept before, with the permission bits given. The new path, or empty (with
// the error set).
std::u16string KeepBeside(std::u16string_view path, std::string_view bytes, uint32_t mode = 0644);
// The files kept beside path, the one kept first first.
std::vector<std::u16string> ListKeptBeside(std::u16string_view path);

// What a link at path leads to when that is missing (a link into a folder not mounted, a file
// deleted from the folder it points into); empty when path is no link or leads to a file.
std::u16string MissingLinkTarget(std::u16string_view path);

bool Delete(std::u16string_view path);
bool CreateDir(std::u16string_view path);  // one level; an existing folder is no error
bool RemoveDir(std::u16string_view path);

struct Attributes {
    bool exists = false;
    bool isDir = false;
    uint64_t size = 0;
};
Attributes GetAttributes(std::u16string_view path);  // with the case-insensitive fallback
bool Exists(std::u16string_view path);

// Last-write time in nanoseconds since 1970; -1 when the file cannot be read.
int64_t LastWriteTimeNs(std::u16string_view path);
bool SetLastWriteTimeNs(std::u16string_view path, int64_t ns);

struct DirEntry {
    std::u16string name;  // the name alone, without the folder
    bool isDir = false;
    uint64_t size = 0;
};
// Whether a listing gives each file's size. Without them, an entry the folder itself says is a
// file or a folder costs no call of its own (a folder of levels is listed for every pack at
// start); links and the rest are still followed to tell folders apart.
enum class ListSizes { kGiven, kLeftOut };
// Entries of folder whose name matches pattern ('*' and '?', without regard to case),
// "." and ".." left out, sorted by case-insensitive order, then ordinal.
std::vector<DirEntry> List(std::u16string_view folder, std::u16string_view pattern = u"*",
                           ListSizes sizes = ListSizes::kGiven);
// The same into out (emptied first); false, with the error set, when the folder cannot be read.
bool List(std::u16string_view folder, std::u16string_view pattern, std::vector<DirEntry>& out,
          ListSizes sizes = ListSizes::kGiven);

// Whole-file helpers. Both report failures as one of the game's phrases:
// "could not be opened", "is not a regular file", "is not a readable size", "could not be read".
bool ReadFile(std::u16string_view path, uint64_t maxBytes, std::string& bytes, std::string& message);
bool ReadFile(std::u16string_view path, uint64_t maxBytes, PagedBytes& bytes, std::string& message);
// The same of a file already open, read from its start whatever its position.
bool ReadFile(File& file, uint64_t maxBytes, std::string& bytes, std::string& message);
// Writes path.tmp, flushes it, moves it over path (write-through). When path is a link, the file it
// leads to is written, its .tmp beside it, and the link stays a link. The .tmp is made anew, never
// through a link nor into anything that stands at that name (a save cut short left it, or it is
// not the game's at all): that is left alone, and a fresh name beside it taken. Only a file is
// replaced: a folder, device, pipe or socket at path (or where its links lead) is refused, with
// the error that says which (kErrorFolderInPlace ...), and never moved, renamed over or written.
// Failures: "could not be created", "could not be written", "could not be replaced".
bool WriteFileReplacing(std::u16string_view path, std::string_view bytes, std::string& message);
// The same with the permission bits of the new file (identity.json and its .tmp are 0600).
bool WriteFileReplacing(std::u16string_view path, std::string_view bytes, std::string& message, uint32_t mode);
// The same through a part file of the caller's naming: part (or a fresh name beside it, as for the
// .tmp above) is created anew, written, flushed to the disk, then moved over path (the file a link
// at path leads to), so that after a crash or a power cut path is whole, old or new. lastWriteNs,
// when not -1, is given to the new file before it takes path's place.
// The part file made is deleted on failure, with the error of the step that failed kept.
bool WriteFileThrough(std::u16string_view part, std::u16string_view path, std::string_view bytes,
                      std::string& message, uint32_t mode = 0644, int64_t lastWriteNs = -1);
// How many files this process has flushed to the disk (File::Sync), for tests.
uint64_t SyncedFileCount();

}  // namespace plat::fs
