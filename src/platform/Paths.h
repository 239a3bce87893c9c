// Paths: the program's own path and folder, per-user folders, the temporary folder,
// the path normaliser and the INI reader.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Turns every '\' into '/'.
std::u16string NormalizeSeparators(std::u16string_view path);

// The running program's path, read once at start (before anything can move the file).
const std::u16string& ProgramPath();
void CacheProgramPath();  // called first thing in main; ProgramPath() calls it when needed
// Everything before the program path's last separator.
std::u16string ProgramFolder();

// $XDG_DATA_HOME (default ~/.local/share), without a trailing '/'. Empty when neither it nor HOME is known.
std::u16string UserDataHome();
// $XDG_CONFIG_HOME (default ~/.config), without a trailing '/'. Empty when unknown.
std::u16string UserConfigHome();
// $XDG_CACHE_HOME (default ~/.cache), without a trailing '/': what can be made again. Empty when unknown.
std::u16string UserCacheHome();
// $TMPDIR or /tmp, always ending in '/'.
std::u16string TempPath();

// Joins path onto base unless it is absolute ("/..."), drops ".", resolves "..",
// collapses "//", removes a trailing '/'. The path need not exist. "\" counts as "/".
std::u16string FullPath(std::u16string_view base, std::u16string_view path);
bool IsAbsolutePath(std::u16string_view path);
std::u16string CurrentFolder();

// Reads [section] key from an INI file. Section and key names match without regard to case,
// blanks around the value are trimmed, one pair of surrounding quotes is removed, the first
// match wins, and the value is cut at maxChars - 1 characters. UTF-8 with an optional BOM.
// A missing file, section or key gives def.
std::u16string ReadIni(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                       std::u16string_view def, std::size_t maxChars);

}  // namespace plat
