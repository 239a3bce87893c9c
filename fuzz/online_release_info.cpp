// The version check: the server's answer about the latest release, and version texts.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "online/ReleaseInfo.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // A version text reads the same as bytes and as a wide text, and prints back to itself.
    VersionNumber narrow(9, 9, 9, 9);
    VersionNumber wide(9, 9, 9, 9);
    const bool narrowRead = ParseVersionText(text, narrow);
    std::u16string widened;
    for (unsigned char c : text) widened.push_back(static_cast<char16_t>(c));
    const bool wideRead = ParseVersionText(CTString(std::u16string_view(widened)), wide);
    if (narrowRead != wideRead || !(narrow == wide)) fuzz::Broken("a version reads alike from bytes and wide text");
    if (narrowRead) {
        VersionNumber again;
        if (!ParseVersionText(VersionText(narrow), again) || !(again == narrow))
            fuzz::Broken("a version prints as a text that reads back to it");
    } else if (!(narrow == VersionNumber(9, 9, 9, 9))) {
        fuzz::Broken("a refused version text leaves the version as it was");
    }

    ReleaseInfo release;
    CTString message;
    const CTString base(u"https://updates.example.test");
    if (ParseVersionAnswer(text, base, release, message)) {
        if (release.hasLatest) {
            if (release.size < 1 || release.size > kLargestRelease) fuzz::Broken("a release has a plausible size");
            if (release.sha256.size() != 64) fuzz::Broken("a release has a SHA-256");
            for (char c : release.sha256)
                if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) fuzz::Broken("the SHA-256 is lower-case hex");
            // Either a path on the server asked, or an https address as the server wrote it.
            std::string scheme = plat::Utf16ToUtf8(release.address.View().substr(0, 8));
            for (char& c : scheme) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (release.address.View().substr(0, base.GetLength() + 1) != u"https://updates.example.test/" &&
                scheme != "https://")
                fuzz::Broken("a release is downloaded from the server or over https");
        }
        ReleaseInfo copy(release);
        VersionNumber(1, 1, 0, 0).CompareWithRelease(copy);
    } else if (message.IsEmpty()) {
        fuzz::Broken("a refused answer says why");
    }
    return 0;
}
