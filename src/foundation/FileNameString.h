// A string holding the full path of a loaded module.
#pragma once

#include "foundation/TString.h"

class CTFileNameString : public CTString {
public:
    CTFileNameString() = default;
    using CTString::operator=;
    // A null module means the program itself; this build has no other modules.
    bool SetToModulePath(const void* module);
};
