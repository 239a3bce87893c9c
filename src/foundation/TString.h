// The game's wide string (UTF-16 code units) and its narrow UTF-8 twin.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/LinkedList.h"
#include "platform/CheckedFormat.h"

using WCHAR = char16_t;

class CTStringA;

class CTString : public CLinkedListObject {
public:
    CTString() = default;
    CTString(const WCHAR* text);
    CTString(const CTString& other);
    explicit CTString(const CTStringA& narrow);
    explicit CTString(std::u16string_view text);
    ~CTString() override;

    virtual CTString& operator=(const CTStringA& narrow);
    virtual CTString& operator=(WCHAR ch);
    virtual CTString& operator=(const CTString& other);
    virtual CTString& operator=(const WCHAR* text);

    WCHAR* GetBuffer() const { return buffer; }
    uint32_t GetLength() const { return capacity == 0 ? 0 : length; }
    uint32_t GetCapacity() const { return capacity; }
    bool IsEmpty() const { return capacity == 0 || length == 0; }
    void Empty();
    // The text as a view (empty without buffer); not part of the stored form.
    std::u16string_view View() const { return std::u16string_view(buffer ? buffer : u"", GetLength()); }
    // The text, or an empty text without buffer, for APIs that want a terminated pointer.
    const WCHAR* c_str() const { return buffer ? buffer : u""; }

    WCHAR* Reserve(uint32_t n);

    CTString& Append(const CTString& other);
    CTString& Append(const WCHAR* text);
    CTString& operator+=(const CTString& other) { return Append(other); }

    bool operator==(const WCHAR* text) const;
    bool operator!=(const WCHAR* text) const { return !(*this == text); }
    bool operator==(const CTString& other) const;
    bool operator!=(const CTString& other) const { return !(*this == other); }

    uint32_t Find(const CTString& what) const;
    CTString Mid(uint32_t start, uint32_t count) const;
    CTString Left(uint32_t count) const;
    void TrimRight(WCHAR ch);
    void Trim(WCHAR ch);

    // The format's conversions are checked against the arguments as the call compiles.
    template <typename... Args>
    uint32_t Format(plat::WideFormat<Args...> format, Args... args) {
        return FormatArgs(format.c_str(), args...);
    }
    uint32_t FormatV(const WCHAR* format, va_list args);

protected:
    void Release();  // zeroes the whole buffer, then frees it
    uint32_t FormatArgs(const WCHAR* format, ...);

    WCHAR* buffer = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
};

// The narrow twin: a zero-terminated UTF-8 text, or null when empty.
class CTStringA {
public:
    CTStringA() = default;
    CTStringA(const char* text);
    explicit CTStringA(const CTString& wide);
    CTStringA(const CTStringA& other);
    CTStringA& operator=(const CTStringA& other);
    virtual ~CTStringA();

    const char* GetData() const { return data; }
    const char* c_str() const { return data ? data : ""; }
    bool IsEmpty() const { return data == nullptr || data[0] == 0; }

private:
    char* data = nullptr;
};
