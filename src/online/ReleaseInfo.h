// The version check's answer: what the server says is the latest release, and the strict
// reading of version texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/TString.h"
#include "foundation/VersionNumber.h"

constexpr uint64_t kLargestRelease = 536870912;  // 512 MiB

enum UpdateNeed : int32_t { kUpdateNone = 0, kUpdateOffered = 1, kUpdateRequired = 2 };

struct ReleaseInfo {
    bool hasLatest = false;
    VersionNumber latest;
    CTString product;
    uint64_t size = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits
    CTString notes;
    CTString address;    // absolute address of the release file
    VersionNumber minimum;

    ReleaseInfo() = default;
    ReleaseInfo(const ReleaseInfo& other) { Assign(other); }
    ReleaseInfo& operator=(const ReleaseInfo& other) {
        Assign(other);
        return *this;
    }
    ~ReleaseInfo() = default;
    void Assign(const ReleaseInfo& other);
};

// Digits and points only: at most four parts, each 0 to 65535 with at least one digit. Missing
// trailing parts are 0. On failure version is left untouched.
bool ParseVersionText(const CTString& text, VersionNumber& version);
bool ParseVersionText(std::string_view text, VersionNumber& version);
// Reads the server's answer to "/api/v1/version"; on failure the message says what was wrong.
bool ParseVersionAnswer(std::string_view text, const CTString& baseAddress, ReleaseInfo& release, CTString& message);
// The version FYQ_UPDATE_TEST names, or all zero when it is unset, empty or no version.
VersionNumber UpdateTestVersion();
// "%d.%d.%d.%d".
CTString VersionText(const VersionNumber& version);
