#include "foundation/FileNameString.h"

#include "platform/Paths.h"

bool CTFileNameString::SetToModulePath(const void* module) {
    // The game is one executable: there is no other module whose path could be asked for.
    if (module != nullptr) return false;
    const std::u16string& path = plat::ProgramPath();
    if (path.empty()) return false;
    *this = CTString(std::u16string_view(path));
    return true;
}
