// Four-part build numbers, and the version record of an executable file.
#pragma once

#include <cstdint>

#include "foundation/TString.h"
#include "platform/VersionInfo.h"

struct ReleaseInfo;

struct VersionNumber {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t revision = 0;

    VersionNumber() = default;
    VersionNumber(int majorPart, int minorPart, int buildPart, int revisionPart);
    explicit VersionNumber(const CTString& text);

    bool IsZero() const;
    bool operator==(const VersionNumber& other) const;
    bool operator>(const VersionNumber& other) const;
    bool operator<(const VersionNumber& other) const;
    void Parse(const CTString& text);
    // What the server's release answer means for this version: 0 nothing, 1 a newer release is
    // offered, 2 this version is below the server's minimum (defined with ReleaseInfo, online/).
    int32_t CompareWithRelease(const ReleaseInfo& release) const;
};

// The language id taken as the user's default when choosing among a record's translations.
uint16_t UserDefaultLanguageId();

// The translation whose strings are read: the user's language exactly, then the same primary
// language, language 0, primary language 0, 0x0009, primary language 9 (English), else the
// first. An empty list gives language 0 and code page 0.
plat::VersionTranslation ChooseVersionTranslation(const std::vector<plat::VersionTranslation>& translations,
                                                  uint16_t userLanguage);

// Reads blockPath + key, else "\StringFileInfo\040904E4\" + key, into out (left as it was
// when neither exists). True when out is then not empty.
bool QueryVersionString(const plat::VersionInfo& block, const CTString& blockPath, const WCHAR* key,
                        CTString& out);

class CFileVersion {
public:
    explicit CFileVersion(const WCHAR* path);
    virtual ~CFileVersion();

    bool Read(const WCHAR* path);
    // Takes the fields from a record already read, for the given user language.
    void ReadFrom(const plat::VersionInfo& info, uint16_t userLanguage);
    bool HasFixedInfo() const { return fixedRead; }

    VersionNumber fileVersion;
    VersionNumber productVersion;
    CTString productName;
    CTString productVersionText;
    CTString companyName;
    CTString fileDescription;
    CTString licenseType;
    CTString componentName;
    int32_t componentId = 0;
    CTString path;
    bool fixedRead = false;
};
