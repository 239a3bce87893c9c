// A string bound to one value of the game's settings key.
#pragma once

#include "foundation/TString.h"

// Binds the string to one value of the game's settings key. The roots HKLM, HKCU, HKU and
// HKCR are recognised; only HKCU\Software\Ferrow\Vandle is kept (in the settings store),
// reads elsewhere find nothing and writes elsewhere succeed without doing anything.
class CTRegString : public CTString {
public:
    enum class Root { None, LocalMachine, CurrentUser, Users, ClassesRoot };

    CTRegString() = default;
    ~CTRegString() override;
    using CTString::operator=;

    bool SetKey(const WCHAR* path, const WCHAR* valueName);
    bool WriteDword(uint32_t value);
    bool WriteString(const CTString& text);
    bool HasValue();
    uint32_t GetValueType();  // 1 text, 4 number, 0 none
    // Reads the value; false when it is absent or of the other kind.
    bool ReadDword(uint32_t& out);
    bool ReadString(CTString& out);

    bool IsValid() const { return valid; }
    Root GetRoot() const { return root; }
    const CTString& GetSubKey() const { return subKey; }
    const CTString& GetValueName() const { return valueName; }

private:
    bool IsGameKey() const;

    bool valid = false;
    CTString valueName;
    Root root = Root::None;
    CTString subKey;
    uint32_t accessFlags = 0;  // the 64-bit registry view has no meaning here
};
