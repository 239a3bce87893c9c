#include "platform/DriverCache.h"

#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace plat {
namespace {

// Room the driver's index and its first programs take; a folder that cannot hold this much
// would fail the driver at its first write.
constexpr off_t kDriverCacheRoom = off_t(4) << 20;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool SaysYes(const std::string& value) {
    return strcasecmp(value.c_str(), "1") == 0 || strcasecmp(value.c_str(), "true") == 0 ||
           strcasecmp(value.c_str(), "yes") == 0;
}

// The driver's cache folder as the environment names it; empty when no folder can be named.
std::string DriverCacheFolder() {
    std::string folder = Environment("MESA_SHADER_CACHE_DIR");
    if (!folder.empty()) return folder;
    const std::u16string cache = UserCacheHome();
    return cache.empty() ? std::string() : Utf16ToUtf8(cache) + "/mesa_shader_cache";
}

// The folder itself, or the nearest folder above it that exists (the driver makes the rest).
std::string NearestFolder(std::string path) {
    while (!path.empty()) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? path : std::string();
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return ".";
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return {};
}

// 0 when the folder can be written and has the driver's room free; else the system's error. Asked,
// not tried: nothing is written at start.
int RoomIn(const std::string& folder) {
    if (::access(folder.c_str(), W_OK) != 0) return errno;
    struct statvfs disk;
    if (::statvfs(folder.c_str(), &disk) != 0) return errno;
    if (disk.f_flag & ST_RDONLY) return EROFS;
    const unsigned long long free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    return free < static_cast<unsigned long long>(kDriverCacheRoom) ? ENOSPC : 0;
}

std::u16string CheckDriverCache() {
    if (SaysYes(Environment("MESA_SHADER_CACHE_DISABLE")) || SaysYes(Environment("MESA_GLSL_CACHE_DISABLE")))
        return {};
    const std::string folder = DriverCacheFolder();
    const std::string existing = NearestFolder(folder);
    if (existing.empty()) return {};
    const int error = RoomIn(existing);
    if (error == 0) return {};
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    ::setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
    std::u16string said = u"the graphics driver's shader cache is off: " + Utf8ToUtf16(folder) +
                          u" cannot take its files (" + fs::ErrorInWords(uint32_t(error)) + u")";
    LogLine(said);
    return said;
}

}  // namespace

const std::u16string& SpareTheDriverAFullCache() {
    static std::once_flag once;
    static std::u16string said;
    std::call_once(once, [] { said = CheckDriverCache(); });
    return said;
}

}  // namespace plat
