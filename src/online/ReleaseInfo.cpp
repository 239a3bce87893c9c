/*
 * Reads version texts and the JSON answer of a version check, and decides whether a given version
 * must be updated, may be updated or can stay. ParseVersionAnswer fills a ReleaseInfo step by step
 * and sets hasLatest last, so a release that failed a check is not offered.
 * VersionNumber::CompareWithRelease then weighs a version against the minimum and the latest
 * release held there. Nothing is kept between calls.
 */
#include "online/ReleaseInfo.h"

#include "foundation/JsonLayer.h"
#include "foundation/ShownText.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace {

bool IsHexDigit(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// Changes A to Z alone, whatever the locale; other bytes pass through as they are.
char LowerAscii(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
    }
    return true;
}

// The loop runs one step past the end, so that the end closes the last part as a point does. "1.2"
// gives 1, 2, 0, 0; "", "1." and "1..2" fail because a part closes without a digit, and
// "1.2.3.4.5" fails when its fifth part closes with count already 4.
template <typename Char>
bool ParseVersionChars(std::basic_string_view<Char> text, VersionNumber& version) {
    uint32_t parts[4] = {0, 0, 0, 0};
    int count = 0;
    uint32_t value = 0;
    bool digits = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            if (!digits || count == 4) return false;
            parts[count++] = value;
            value = 0;
            digits = false;
        } else if (text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
            // Tested after each digit, so value reaches at most 65535 * 10 + 9 = 655359 and cannot
            // wrap, however long the text.
            if (value > 65535) return false;
            digits = true;
        } else {
            return false;
        }
    }
    version = VersionNumber(static_cast<int>(parts[0]), static_cast<int>(parts[1]), static_cast<int>(parts[2]),
                            static_cast<int>(parts[3]));
    return true;
}

}  // namespace

// Copy construction and copy assignment both come through here: a field added to ReleaseInfo must
// be added here too, or copies lose it silently.
void ReleaseInfo::Assign(const ReleaseInfo& other) {
    if (this == &other) return;
    hasLatest = other.hasLatest;
    latest = other.latest;
    product = other.product;
    size = other.size;
    sha256 = other.sha256;
    notes = other.notes;
    address = other.address;
    minimum = other.minimum;
}

bool ParseVersionText(const CTString& text, VersionNumber& version) {
    return ParseVersionChars<char16_t>(text.View(), version);
}

bool ParseVersionText(std::string_view text, VersionNumber& version) { return ParseVersionChars<char>(text, version); }

int32_t VersionNumber::CompareWithRelease(const ReleaseInfo& release) const {
    if (!release.minimum.IsZero() && *this < release.minimum) return kUpdateRequired;
    if (release.hasLatest && release.latest > *this) return kUpdateOffered;
    return kUpdateNone;
}

// On failure release may be partly filled, but hasLatest is still false; message is written on
// failure alone.
bool ParseVersionAnswer(std::string_view text, const CTString& baseAddress, ReleaseInfo& release, CTString& message) {
    release = ReleaseInfo();
    JsonDocument document;
    std::string parseMessage;
    if (!ParseJsonText(text, document, parseMessage) || !document.is_object()) {
        message = u"the server's reply is not what a version check expects";
        return false;
    }
    const JsonDocument* minimum = FindMember(document, "minimum");
    // A minimum that is not a string is passed over like an absent one; a string that is no
    // version fails the whole answer.
    if (minimum != nullptr && minimum->is_string() &&
        !ParseVersionText(minimum->get<std::string>(), release.minimum)) {
        message = u"the server's minimum version is not a version";
        return false;
    }
    const JsonDocument* latest = FindMember(document, "latest");
    if (latest == nullptr) return true;  // absent or null: nothing is offered
    const JsonDocument* version = latest->is_object() ? FindMember(*latest, "version") : nullptr;
    if (version == nullptr || !version->is_string() || !ParseVersionText(version->get<std::string>(), release.latest)) {
        message = u"the server's latest release has no version";
        return false;
    }
    const JsonDocument* size = FindMember(*latest, "size");
    // Signed integers from zero up are let in beside unsigned ones, so the conversion below meets
    // no negative number and no fraction.
    if (size == nullptr || !(size->is_number_unsigned() || (size->is_number_integer() && size->get<int64_t>() >= 0))) {
        message = u"the server's latest release has no size";
        return false;
    }
    release.size = size->get<uint64_t>();
    if (release.size < 1 || release.size > kLargestRelease) {
        message = u"the server's latest release is an implausible size";
        return false;
    }
    std::string sha = StringOrEmpty(*latest, "sha256");
    bool hex = sha.size() == 64;
    for (char& ch : sha) {
        hex = hex && IsHexDigit(ch);
        ch = LowerAscii(ch);
    }
    if (!hex) {
        message = u"the server's latest release has no SHA-256";
        return false;
    }
    release.sha256 = sha;
    const std::string url = StringOrEmpty(*latest, "url");
    if (!url.empty() && url[0] == '/') {
        release.address = baseAddress;
        release.address.Append(Utf8ToWide(url));
    } else if (StartsWithNoCase(url, "https://")) {
        release.address = Utf8ToWide(url);
    } else {
        message = u"the server's latest release has no download address";
        return false;
    }
    release.product = Utf8ToWide(StringOrEmpty(*latest, "product"));
    release.notes = ShownText(Utf8ToWide(StringOrEmpty(*latest, "notes")).View(), kShownNotesUnits);
    release.hasLatest = true;
    return true;
}

VersionNumber UpdateTestVersion() {
    std::string value;
    VersionNumber version;
    if (!plat::GetEnvA("FYQ_UPDATE_TEST", value) || value.empty() || !ParseVersionText(std::string_view(value), version)) {
        return VersionNumber();
    }
    return version;
}

CTString VersionText(const VersionNumber& version) {
    CTString text;
    text.Format(u"%d.%d.%d.%d", static_cast<int>(version.major), static_cast<int>(version.minor),
                static_cast<int>(version.build), static_cast<int>(version.revision));
    return text;
}
