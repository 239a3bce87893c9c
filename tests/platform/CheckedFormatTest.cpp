/*
 * Holds CheckFormat to a table of formats, each paired with argument types and the verdict
 * expected for them. The character type of the format and the types of the arguments are template
 * parameters, so a row passes no argument values and prints nothing. Building the table collects
 * the verdicts, and one loop at the end compares them. A format fits when its conversions and
 * stars use up the argument types one by one, in order, with none left over on either side.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/CheckedFormat.h"

namespace {

using plat::format_check::CheckFormat;
using plat::format_check::Verdict;

// An enum class with no stated base has int beneath it, 32 bits here, which is why a Seat passes
// for %d in the row that mixes it with a char16_t and a bool.
enum class Seat { First, Second };

// One row: the text shown when it fails, the verdict CheckFormat gave, and the verdict wanted.
struct Case {
    const char* what;
    Verdict got;
    Verdict want;
};

// What the compile-time check makes of a format and its arguments' types, as the engine reads them:
// in a wide format %s is wide and %S narrow, in a narrow one the other way round.
TEST(CheckedFormat, ATextOfTheOtherWidthANumberOfTheOtherSizeOrAMissingArgumentDoesNotFit) {
    // A star takes an argument of its own before the conversion does: "%*s" uses the int for the
    // width and then the wide text. In "%d of %d" with a single int, the first %d takes it and the
    // second finds nothing, so the verdict is MoreConversionsThanArguments. The reverse, two ints
    // for one "%d", is FewerConversionsThanArguments.
    const Case cases[] = {
        {"a wide format's %S takes a narrow text", CheckFormat<char16_t, const char*, uint32_t>(u"%Sfyq-%lu"), Verdict::Fits},
        {"a wide text given to a wide format's %S", CheckFormat<char16_t, const char16_t*, uint32_t>(u"%Sfyq-%lu"),
         Verdict::WantsANarrowText},
        {"a narrow text given to a wide format's %s", CheckFormat<char16_t, const char*>(u"%s"), Verdict::WantsAWideText},
        {"a wide format's %s takes a wide text", CheckFormat<char16_t, char16_t*>(u"%s"), Verdict::Fits},
        {"%hs is narrow in a wide format", CheckFormat<char16_t, const char*>(u"%hs"), Verdict::Fits},
        {"%ls is wide in a narrow format", CheckFormat<char, const char16_t*>("%ls"), Verdict::Fits},
        {"%ws is wide", CheckFormat<char, const char*>("%ws"), Verdict::WantsAWideText},
        {"%hS is narrow", CheckFormat<char16_t, const char16_t*>(u"%hS"), Verdict::WantsANarrowText},
        {"a narrow format's %s takes a narrow text", CheckFormat<char, const unsigned char*>("%s"), Verdict::Fits},
        {"a wide text given to a narrow format's %s", CheckFormat<char, const char16_t*>("%-46s"),
         Verdict::WantsANarrowText},
        {"a narrow format's %S takes a wide text", CheckFormat<char, const char16_t*>("%S"), Verdict::Fits},
        {"a narrow text given to a narrow format's %S", CheckFormat<char, const char*>("%S"), Verdict::WantsAWideText},
        {"a null text prints (null)", CheckFormat<char16_t, std::nullptr_t>(u"%s"), Verdict::Fits},
        {"a string object is not a text", CheckFormat<char, std::string>("%s"), Verdict::WantsANarrowText},
        {"a number is not a text", CheckFormat<char16_t, int>(u"%s"), Verdict::WantsAWideText},
        {"%lu is 32-bit", CheckFormat<char16_t, uint32_t>(u"%lu"), Verdict::Fits},
        {"a 64-bit number given to %lu", CheckFormat<char16_t, uint64_t>(u"%lu"), Verdict::WantsA32BitNumber},
        {"a 64-bit number given to %d", CheckFormat<char, int64_t>("%d"), Verdict::WantsA32BitNumber},
        {"%I64u takes 64 bits", CheckFormat<char, uint64_t>("%I64u"), Verdict::Fits},
        {"a 32-bit number given to %I64u", CheckFormat<char, uint32_t>("%I64u"), Verdict::WantsA64BitNumber},
        {"%zu and %llu take 64 bits", CheckFormat<char, std::size_t, long long>("%zu %lld"), Verdict::Fits},
        {"a seat and a character are numbers", CheckFormat<char16_t, Seat, char16_t, bool>(u"%d %c %d"), Verdict::Fits},
        {"a float is a floating number", CheckFormat<char, float, double>("%.2f %g"), Verdict::Fits},
        {"a number given to %f", CheckFormat<char, int>("%f"), Verdict::WantsAFloatingNumber},
        {"%Lf takes a long double", CheckFormat<char, double>("%Lf"), Verdict::WantsAFloatingNumber},
        {"a star width takes a 32-bit number first", CheckFormat<char16_t, int, const char16_t*>(u"%*s"), Verdict::Fits},
        {"a 64-bit star precision", CheckFormat<char16_t, std::size_t, const char16_t*>(u"%.*s"),
         Verdict::WantsA32BitNumber},
        {"%p takes a pointer", CheckFormat<char, const int*>("%p"), Verdict::Fits},
        {"a number given to %p", CheckFormat<char, int>("%p"), Verdict::WantsAPointer},
        {"a conversion without its argument", CheckFormat<char, int>("%d of %d"), Verdict::MoreConversionsThanArguments},
        {"a star without its argument", CheckFormat<char>("%*d"), Verdict::MoreConversionsThanArguments},
        {"an argument no conversion takes", CheckFormat<char16_t, int, int>(u"%d"),
         Verdict::FewerConversionsThanArguments},
        {"a percent sign is doubled", CheckFormat<char>("100%%"), Verdict::Fits},
        {"a conversion the engine does not know", CheckFormat<char, int>("%y"),
         Verdict::AConversionTheEngineDoesNotKnow},
        {"a conversion cut off at the end", CheckFormat<char16_t>(u"50%"), Verdict::AConversionTheEngineDoesNotKnow},
    };
    // The casts make a failure print both verdicts as plain numbers, and c.what says which row it
    // was. EXPECT rather than ASSERT lets the loop go on, so one run shows each row that differs.
    for (const Case& c : cases) EXPECT_EQ(static_cast<int>(c.got), static_cast<int>(c.want)) << c.what;
}

}  // namespace
