// A string split into tokens at separator characters; double quotes group.
#pragma once

#include "foundation/TString.h"

class CTTokenString : public CTString {
public:
    enum : uint32_t { kKeepBlanksAndQuotes = 1, kStrictQuotes = 2 };

    CTTokenString() = default;
    CTTokenString(const WCHAR* text, const WCHAR* separatorSet, uint32_t flagBits = 0);
    CTTokenString(const CTTokenString& other) = default;
    ~CTTokenString() override;
    CTTokenString& operator=(const CTTokenString& other) = default;

    // A new text starts the token walk from the beginning again.
    CTTokenString& operator=(const CTStringA& narrow) override;
    CTTokenString& operator=(WCHAR ch) override;
    CTTokenString& operator=(const CTString& other) override;
    CTTokenString& operator=(const WCHAR* text) override;

    bool GetToken(uint32_t index, CTString& token);
    uint32_t TokenLength(const WCHAR* start);

private:
    bool IsSeparator(WCHAR ch) const;
    void ForgetLastToken() {
        lastIndex = 0;
        lastPos = 0;
    }

    CTString separators;
    uint32_t lastIndex = 0;
    uint32_t lastPos = 0;
    uint32_t flags = 0;
};
