// A printf format checked against its arguments while the program compiles, read as the
// formatting engine reads it (Text.h, through the same reader): in a wide format %s is a wide text
// and %S a narrow one, in a narrow format the other way round. Passing the other width of text (or a
// number to a text, a 32-bit number to a 64-bit conversion, too many or too few arguments) does
// not compile; the error names a function that says what does not fit.
//
// The format must be a literal at the call: a format chosen at run time is two calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "platform/FormatConversion.h"

namespace plat {

namespace format_check {

// What an argument is, as the engine's va_arg reads would take it.
enum class Kind : uint8_t { Int32, Int64, Float, LongDouble, NarrowText, WideText, OtherPointer, Null, Other };

template <typename T>
constexpr Kind KindOf() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, std::nullptr_t>) {
        return Kind::Null;
    } else if constexpr (std::is_pointer_v<U>) {
        using To = std::remove_cv_t<std::remove_pointer_t<U>>;
        if constexpr (std::is_same_v<To, char> || std::is_same_v<To, signed char> ||
                      std::is_same_v<To, unsigned char> || std::is_same_v<To, char8_t>)
            return Kind::NarrowText;
        else if constexpr (std::is_same_v<To, char16_t>)
            return Kind::WideText;
        else
            return Kind::OtherPointer;
    } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
        return sizeof(U) <= 4 ? Kind::Int32 : Kind::Int64;
    } else if constexpr (std::is_same_v<U, float> || std::is_same_v<U, double>) {
        return Kind::Float;
    } else if constexpr (std::is_same_v<U, long double>) {
        return Kind::LongDouble;
    } else {
        return Kind::Other;
    }
}

// What a format makes of its arguments.
enum class Verdict : uint8_t {
    Fits,
    WantsAWideText,
    WantsANarrowText,
    WantsA32BitNumber,
    WantsA64BitNumber,
    WantsAFloatingNumber,
    WantsAPointer,
    MoreConversionsThanArguments,
    FewerConversionsThanArguments,
    AConversionTheEngineDoesNotKnow,
};

// Walks the format as the engine does (the same reader, FormatConversion.h), taking one argument kind
// per value the engine reads.
template <typename CharT>
constexpr Verdict Check(const CharT* p, const Kind* kinds, std::size_t count) {
    std::size_t next = 0;
    // The kind of the next argument; Other past the last one.
    auto take = [&]() -> Kind { return next < count ? kinds[next++] : (++next, Kind::Other); };
    auto missing = [&] { return next > count; };
    while (*p != 0) {
        if (*p++ != CharT('%')) continue;
        if (*p == CharT('%')) {
            ++p;
            continue;
        }
        const format_conversion::Conversion c = format_conversion::ReadConversion(p);
        for (const bool star : {c.widthStar, c.precisionStar}) {
            if (star && take() != Kind::Int32)
                return missing() ? Verdict::MoreConversionsThanArguments : Verdict::WantsA32BitNumber;
        }
        Kind want;
        Verdict otherwise;
        switch (c.letter) {
        case U'd':
        case U'i':
        case U'u':
        case U'o':
        case U'x':
        case U'X':
            want = format_conversion::Takes64Bits(c) ? Kind::Int64 : Kind::Int32;
            otherwise = format_conversion::Takes64Bits(c) ? Verdict::WantsA64BitNumber : Verdict::WantsA32BitNumber;
            break;
        case U'c':
        case U'C':
            want = Kind::Int32;
            otherwise = Verdict::WantsA32BitNumber;
            break;
        case U'e':
        case U'E':
        case U'f':
        case U'F':
        case U'g':
        case U'G':
        case U'a':
        case U'A':
            want = c.size == format_conversion::Size::LongDouble ? Kind::LongDouble : Kind::Float;
            otherwise = Verdict::WantsAFloatingNumber;
            break;
        case U's':
        case U'S':
            want = format_conversion::TakesWide<CharT>(c) ? Kind::WideText : Kind::NarrowText;
            otherwise = format_conversion::TakesWide<CharT>(c) ? Verdict::WantsAWideText : Verdict::WantsANarrowText;
            break;
        case U'p':
            want = Kind::OtherPointer;
            otherwise = Verdict::WantsAPointer;
            break;
        default:  // the format's end inside a conversion too
            return Verdict::AConversionTheEngineDoesNotKnow;
        }
        const Kind got = take();
        if (missing()) return Verdict::MoreConversionsThanArguments;
        if (got == want) continue;
        if (got == Kind::Null && (want == Kind::WideText || want == Kind::NarrowText || want == Kind::OtherPointer))
            continue;  // a null text prints "(null)"
        if (want == Kind::OtherPointer && (got == Kind::WideText || got == Kind::NarrowText)) continue;
        return otherwise;
    }
    return next == count ? Verdict::Fits : Verdict::FewerConversionsThanArguments;
}

// The verdict for a format and the arguments' types.
template <typename CharT, typename... Args>
constexpr Verdict CheckFormat(const CharT* format) {
    const Kind kinds[] = {KindOf<Args>()..., Kind::Other};
    return Check(format, kinds, sizeof...(Args));
}

// Never constant: reaching one while a format is checked is the compile error, and its name is
// what the compiler shows.
void TheFormatWantsAWideTextHere();
void TheFormatWantsANarrowTextHere();
void TheFormatWantsA32BitNumberHere();
void TheFormatWantsA64BitNumberHere();
void TheFormatWantsAFloatingNumberHere();
void TheFormatWantsAPointerHere();
void TheFormatHasMoreConversionsThanArguments();
void TheFormatHasFewerConversionsThanArguments();
void TheFormatHasAConversionTheEngineDoesNotKnow();

consteval void Refuse(Verdict verdict) {
    switch (verdict) {
    case Verdict::Fits: break;
    case Verdict::WantsAWideText: TheFormatWantsAWideTextHere(); break;
    case Verdict::WantsANarrowText: TheFormatWantsANarrowTextHere(); break;
    case Verdict::WantsA32BitNumber: TheFormatWantsA32BitNumberHere(); break;
    case Verdict::WantsA64BitNumber: TheFormatWantsA64BitNumberHere(); break;
    case Verdict::WantsAFloatingNumber: TheFormatWantsAFloatingNumberHere(); break;
    case Verdict::WantsAPointer: TheFormatWantsAPointerHere(); break;
    case Verdict::MoreConversionsThanArguments: TheFormatHasMoreConversionsThanArguments(); break;
    case Verdict::FewerConversionsThanArguments: TheFormatHasFewerConversionsThanArguments(); break;
    case Verdict::AConversionTheEngineDoesNotKnow: TheFormatHasAConversionTheEngineDoesNotKnow(); break;
    }
}

}  // namespace format_check

// A format literal, checked at the call against the arguments that follow it.
template <typename CharT, typename... Args>
class BasicCheckedFormat {
public:
    template <std::size_t N>
    consteval BasicCheckedFormat(const CharT (&text)[N]) : text_(text) {
        format_check::Refuse(format_check::CheckFormat<CharT, Args...>(text));
    }
    const CharT* c_str() const { return text_; }

private:
    const CharT* text_;
};

// The parameter types of a checked call: the arguments are deduced from what follows the format.
template <typename... Args>
using WideFormat = BasicCheckedFormat<char16_t, std::type_identity_t<Args>...>;
template <typename... Args>
using NarrowFormat = BasicCheckedFormat<char, std::type_identity_t<Args>...>;

}  // namespace plat
