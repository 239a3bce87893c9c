/*
 * Holds four-part version numbers and reads a file's version record into fields.
 * CFileVersion::Read clears the old fields, loads the record and hands it to ReadFrom, which takes
 * the fixed numbers, picks one translation and looks up each named string in that translation's
 * block. Version texts are split at dots by CTTokenString, and DecimalValue turns the pieces into
 * numbers.
 */
#include "foundation/VersionNumber.h"

#include <cstdint>
#include <string>

#include "foundation/TokenString.h"
#include "platform/Text.h"

namespace {

// The C library's atoi on wide text: leading blanks, a sign, digits; the rest is ignored.
// Out-of-range values stop at the limits of an int.
int32_t DecimalValue(const CTString& text) {
    const WCHAR* p = text.c_str();
    while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-') {
        negative = *p == u'-';
        ++p;
    }
    int64_t value = 0;
    while (*p >= u'0' && *p <= u'9') {
        value = value * 10 + (*p - u'0');
        // Held at one above INT32_MAX, so that more digits can't overflow 64 bits while the lowest
        // int can still be reached: 99999999999 ends as 2147483647, and with a minus sign as
        // -2147483648.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
        ++p;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// VersionNumber

VersionNumber::VersionNumber(int majorPart, int minorPart, int buildPart, int revisionPart)
    : major(static_cast<uint32_t>(majorPart)),
      minor(static_cast<uint32_t>(minorPart)),
      build(static_cast<uint32_t>(buildPart)),
      revision(static_cast<uint32_t>(revisionPart)) {}

VersionNumber::VersionNumber(const CTString& text) { Parse(text); }

bool VersionNumber::IsZero() const { return major == 0 && minor == 0 && build == 0 && revision == 0; }

bool VersionNumber::operator==(const VersionNumber& other) const {
    return major == other.major && minor == other.minor && build == other.build && revision == other.revision;
}

bool VersionNumber::operator>(const VersionNumber& other) const {
    // The first part that differs decides, compared as numbers, so 1.10 is greater than 1.9.
    if (major != other.major) return major > other.major;
    if (minor != other.minor) return minor > other.minor;
    if (build != other.build) return build > other.build;
    return revision > other.revision;
}

bool VersionNumber::operator<(const VersionNumber& other) const { return other > *this; }

void VersionNumber::Parse(const CTString& text) {
    // An empty text leaves the four parts as they were.
    if (text.IsEmpty()) return;
    CTTokenString tokens(text.c_str(), u".");
    uint32_t* parts[4] = {&major, &minor, &build, &revision};
    // Missing parts become 0 and anything after the fourth is ignored: "1.2" gives 1, 2, 0, 0. The
    // rising index lets the tokenizer continue from the last token.
    for (uint32_t i = 0; i < 4; ++i) {
        CTString token;
        *parts[i] = tokens.GetToken(i, token) ? static_cast<uint32_t>(DecimalValue(token)) : 0;
    }
}

// ---------------------------------------------------------------------------------------------
// The version record

uint16_t UserDefaultLanguageId() {
    // The system gives no language id; US English stands for the user's language.
    return 0x0409;
}

plat::VersionTranslation ChooseVersionTranslation(const std::vector<plat::VersionTranslation>& translations,
                                                  uint16_t userLanguage) {
    if (translations.empty()) return {};
    using Rule = bool (*)(uint16_t language, uint16_t user);
    // Ordered from best to weakest: the exact language, the same primary language (the low byte),
    // neutral, then English.
    static const Rule kPreference[] = {
        [](uint16_t l, uint16_t user) { return l == user; },
        [](uint16_t l, uint16_t user) { return (l & 0xFF) == (user & 0xFF); },
        [](uint16_t l, uint16_t) { return l == 0; },
        [](uint16_t l, uint16_t) { return (l & 0xFF) == 0; },
        [](uint16_t l, uint16_t) { return l == 0x0009; },
        [](uint16_t l, uint16_t) { return (l & 0xFF) == 9; },
    };
    // Rules form the outer loop, so a better rule beats an earlier place in the list. For user
    // 0x0409, the list 0x0809, 0x0409 yields the second entry; with 0x0809 and 0 it yields 0x0809,
    // as both low bytes are 9.
    for (Rule rule : kPreference) {
        for (const auto& t : translations) {
            if (rule(t.language, userLanguage)) return t;
        }
    }
    return translations.front();
}

bool QueryVersionString(const plat::VersionInfo& block, const CTString& blockPath, const WCHAR* key,
                        CTString& out) {
    if (key == nullptr) key = u"";
    CTString path;
    path.Format(u"%s%s", blockPath.c_str(), key);
    const std::u16string* value = block.Query(path.View());
    if (value == nullptr) {
        // Falls back to the block for US English with code page 1252 (0x04E4) when the chosen
        // block lacks the key.
        path.Format(u"\\StringFileInfo\\040904E4\\%s", key);
        value = block.Query(path.View());
    }
    if (value != nullptr) out = CTString(std::u16string_view(*value));
    // out is untouched when neither block has the key, so callers pass it in empty for the result
    // to mean that a text was found.
    return !out.IsEmpty();
}

CFileVersion::CFileVersion(const WCHAR* filePath) { Read(filePath); }

CFileVersion::~CFileVersion() = default;

bool CFileVersion::Read(const WCHAR* filePath) {
    // A second read must not leave the fields of the first behind.
    fileVersion = VersionNumber();
    productVersion = VersionNumber();
    productName.Empty();
    productVersionText.Empty();
    companyName.Empty();
    fileDescription.Empty();
    licenseType.Empty();
    componentName.Empty();
    componentId = 0;
    fixedRead = false;

    path = filePath;
    // On either failure the fields stay cleared and fixedRead stays false, though path keeps the
    // name that was tried.
    if (path.IsEmpty()) return false;
    plat::VersionInfo info;
    if (!plat::ReadVersionInfo(path.View(), info)) return false;
    ReadFrom(info, UserDefaultLanguageId());
    return true;
}

void CFileVersion::ReadFrom(const plat::VersionInfo& info, uint16_t userLanguage) {
    fileVersion = VersionNumber(info.fileVersion[0], info.fileVersion[1], info.fileVersion[2], info.fileVersion[3]);
    productVersion = VersionNumber(info.productVersion[0], info.productVersion[1], info.productVersion[2],
                                   info.productVersion[3]);
    fixedRead = true;

    plat::VersionTranslation chosen = ChooseVersionTranslation(info.translations, userLanguage);
    CTString blockPath;
    // Four hexadecimal digits each: language 0x0409 with code page 0x04B0 gives
    // \StringFileInfo\040904B0\. The closing backslash is needed because QueryVersionString
    // appends the key directly.
    blockPath.Format(u"\\StringFileInfo\\%04X%04X\\", static_cast<uint32_t>(chosen.language),
                     static_cast<uint32_t>(chosen.codePage));

    QueryVersionString(info, blockPath, u"ProductName", productName);
    QueryVersionString(info, blockPath, u"ProductVersion", productVersionText);
    QueryVersionString(info, blockPath, u"CompanyName", companyName);
    QueryVersionString(info, blockPath, u"FileDescription", fileDescription);
    QueryVersionString(info, blockPath, u"TarvoLicenseType", licenseType);
    QueryVersionString(info, blockPath, u"TarvoComponentName", componentName);

    CTString id;
    // An absent or empty id gives 0, the same as an id of "0".
    componentId = QueryVersionString(info, blockPath, u"TarvoComponentID", id) ? DecimalValue(id) : 0;
}
