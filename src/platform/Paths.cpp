// Paths: the program's path (cached at start), XDG folders, the temporary folder,
// the path normaliser and an INI reader with GetPrivateProfileString's rules.
#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <limits.h>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace plat {

namespace {

// Guards the one write to g_programPath. After it the string does not change, so ProgramPath can
// hand out a reference without a lock.
std::once_flag g_programPathOnce;
std::u16string g_programPath;

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// A variable that is unset and one that is set but empty look the same to the callers: both give
// an empty string.
std::u16string EnvPath(const char* name) {
    std::u16string value;
    if (!GetEnv(name, value)) return {};
    return value;
}

// Looks at '/' alone, so callers normalise first. A lone "/" is kept, as stripping it would turn
// the root into an empty path.
std::u16string WithoutTrailingSeparators(std::u16string path) {
    while (path.size() > 1 && path.back() == u'/') path.pop_back();
    return path;
}

// $<var>, else $HOME/<fallback>; without a trailing '/'.
std::u16string XdgFolder(const char* var, const char16_t* fallback) {
    std::u16string value = NormalizeSeparators(EnvPath(var));
    if (!value.empty()) return WithoutTrailingSeparators(value);
    std::u16string home = NormalizeSeparators(EnvPath("HOME"));
    if (home.empty()) return {};
    home = WithoutTrailingSeparators(home);
    // With HOME as "/" a second slash would give "//.cache" instead of "/.cache".
    if (home != u"/") home += u'/';
    return home + fallback;
}

// '\n' is left out because ReadIni splits lines on it; '\r' is in, so files with CRLF line ends
// lose it in Trim.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v'; }

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToLower16(a[i]) != ToLower16(b[i])) return false;
    }
    return true;
}

// maxChars counts a terminator's place, as a C buffer size would: 4 cuts "abcdef" to "abc". The
// test for 0 comes first because maxChars - 1 would wrap round.
std::u16string CutTo(std::u16string_view value, std::size_t maxChars) {
    if (maxChars == 0) return {};
    if (value.size() > maxChars - 1) value = value.substr(0, maxChars - 1);
    return std::u16string(value);
}

}  // namespace

std::u16string NormalizeSeparators(std::u16string_view path) {
    std::u16string out(path);
    for (auto& c : out) {
        if (c == u'\\') c = u'/';
    }
    return out;
}

void CacheProgramPath() {
    std::call_once(g_programPathOnce, [] {
        std::vector<char> buffer(PATH_MAX);
        for (;;) {
            ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
            // A failure still uses up the once flag: the path stays empty for the rest of the run.
            if (n < 0) return;
            // readlink cuts silently and adds no terminator, so a completely filled buffer may
            // hold only part of the path; it is doubled and read again.
            if (static_cast<std::size_t>(n) < buffer.size()) {
                g_programPath = Utf8ToUtf16(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
                return;
            }
            buffer.resize(buffer.size() * 2);
        }
    });
}

const std::u16string& ProgramPath() {
    CacheProgramPath();
    return g_programPath;
}

std::u16string ProgramFolder() {
    const std::u16string& path = ProgramPath();
    // Ends one past the last separator: for "/usr/bin/game" i is 9 and the folder is the first 8
    // characters, "/usr/bin". 0 means no separator at all, 1 a program directly in the root.
    std::size_t i = path.size();
    while (i > 0 && !IsSeparator(path[i - 1])) --i;
    if (i == 0) return {};
    if (i == 1) return u"/";
    return NormalizeSeparators(std::u16string_view(path).substr(0, i - 1));
}

std::u16string UserDataHome() { return XdgFolder("XDG_DATA_HOME", u".local/share"); }

std::u16string UserConfigHome() { return XdgFolder("XDG_CONFIG_HOME", u".config"); }

std::u16string UserCacheHome() { return XdgFolder("XDG_CACHE_HOME", u".cache"); }

std::u16string TempPath() {
    std::u16string path = NormalizeSeparators(EnvPath("TMPDIR"));
    if (path.empty()) path = u"/tmp";
    if (path.back() != u'/') path += u'/';
    return path;
}

bool IsAbsolutePath(std::u16string_view path) { return !path.empty() && IsSeparator(path[0]); }

std::u16string CurrentFolder() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            return Utf8ToUtf16(buffer.data());
        }
        // ERANGE alone means the buffer was too small; on other errors a larger one would not
        // help.
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

// Works on the text alone, so symbolic links are not followed: ".." simply drops the name before
// it. Base "/data/maps" with "..\x/./y" gives "/data/x/y".
std::u16string FullPath(std::u16string_view base, std::u16string_view path) {
    std::u16string joined;
    if (IsAbsolutePath(path)) {
        joined = NormalizeSeparators(path);
    } else {
        std::u16string root = base.empty() ? CurrentFolder() : NormalizeSeparators(base);
        joined = root + u"/" + NormalizeSeparators(path);
    }
    bool absolute = IsAbsolutePath(joined);
    // The parts are views into joined, which must stay unchanged until out is built.
    std::vector<std::u16string_view> parts;
    std::u16string_view rest(joined);
    while (!rest.empty()) {
        std::size_t slash = rest.find(u'/');
        std::u16string_view part = rest.substr(0, slash);
        rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            // Only a real name can be cancelled. "a/../../b" becomes "../b", while in an absolute
            // path a ".." at the root is dropped: "/../x" gives "/x".
            if (!parts.empty() && parts.back() != u"..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);  // a relative base cannot go above its start
            }
            continue;
        }
        parts.push_back(part);
    }
    std::u16string out;
    if (absolute) out = u"/";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += u'/';
        out += parts[i];
    }
    // Only a relative path can end up empty here, such as "a/..".
    if (out.empty()) out = u".";
    return out;
}

// Reads and scans the whole file on every call; nothing is kept between calls.
std::u16string ReadIni(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                       std::u16string_view def, std::size_t maxChars) {
    std::string bytes, message;
    if (!fs::ReadFile(file, 16u << 20, bytes, message)) return CutTo(def, maxChars);
    std::string_view view(bytes);
    // Left in, the mark would stick to the first line, and a "[section]" there would not be seen
    // as a header.
    if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    std::u16string text = Utf8ToUtf16(view);
    std::u16string_view wantSection = Trim(section);
    std::u16string_view wantKey = Trim(key);

    bool inSection = false;
    std::u16string_view rest(text);
    while (!rest.empty()) {
        std::size_t nl = rest.find(u'\n');
        std::u16string_view line = Trim(rest.substr(0, nl));
        rest = nl == std::u16string_view::npos ? std::u16string_view() : rest.substr(nl + 1);
        if (line.empty() || line[0] == u';') continue;
        if (line[0] == u'[') {
            std::size_t close = line.find(u']');
            // Without a ']' the rest of the line is the name, so "[Video" still opens Video.
            std::u16string_view name = line.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1);
            // Set anew at each header, so a section that appears twice is searched in both places.
            inSection = SameNoCase(Trim(name), wantSection);
            continue;
        }
        if (!inSection) continue;
        // Splits at the first '=', so the value may hold more of them.
        std::size_t eq = line.find(u'=');
        if (eq == std::u16string_view::npos) continue;
        if (!SameNoCase(Trim(line.substr(0, eq)), wantKey)) continue;
        std::u16string_view value = Trim(line.substr(eq + 1));
        // The length test keeps a single quote character from counting as both ends of a pair.
        // Blanks inside the quotes survive, as nothing is trimmed afterwards.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return CutTo(value, maxChars);
    }
    return CutTo(def, maxChars);
}

}  // namespace plat
