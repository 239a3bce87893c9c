// The name rules and the tidying of typed text into a name.
#include <gtest/gtest.h>

#include <string>

#include "online/PlayerName.h"
#include "platform/Text.h"

#include "support/TestText.h"
namespace {


TEST(PlayerName, TheFirstBrokenRuleIsTheAnswer) {
    struct Case {
        const char16_t* name;
        const char* answer;
    };
    // Length is judged first: the empty name also lacks a letter but is told it is too short.
    // "Anne-Marie O'Neil" has 17 characters and fails, and one letter less makes 16 and passes. A
    // space next to a mark counts as two together, just as two marks do.
    const Case cases[] = {
        {u"Kit", ""},
        {u"Anne-Marie O'Neil", "A name is at most 16 characters"},
        {u"Anne-Marie O'Nei", ""},
        {u"Dr. Who", ""},
        {u"Jo", "A name is at least 3 characters"},
        {u"", "A name is at least 3 characters"},
        {u"abcdefghijklmnopq", "A name is at most 16 characters"},
        {u"Kit..Kat", "A name has no two spaces or marks together"},
        {u"Kit -Kat", "A name has no two spaces or marks together"},
        {u"Kit._Kat", "A name has no two spaces or marks together"},
        {u" Kit", "A name starts and ends with a letter or a number"},
        {u"Kit_", "A name starts and ends with a letter or a number"},
        {u"123", "A name has a letter in it"},
        {u"Kit!", "A name is letters, numbers, spaces and - _ . ' only"},
        {u"Zo\u00eb", "A name is letters, numbers, spaces and - _ . ' only"},
    };
    for (const Case& c : cases) EXPECT_EQ(Narrow(CheckPlayerName(CTString(c.name))), c.answer) << Narrow(CTString(c.name));
}

TEST(PlayerName, TidyingKeepsWhatPasses) {
    struct Case {
        const char16_t* typed;
        const char16_t* name;
    };
    const Case cases[] = {
        {u"  Nol\u00e9 Dupont!! ", u"Nol Dupont"},
        {u"Anne-Marie O'Brien-Smith", u"Anne-Marie O'Bri"},
        {u"Zo\u00eb", u""},
        {u"", u""},
        {u"abcdefghijklmnop", u"abcdefghijklmnop"},
        {u"abcdefghijklmno-xyz", u"abcdefghijklmno"},
        {u"idrel.quarnleigh", u"idrel.quarnleigh"},
        {u"__Kit__Kat__", u"Kit_Kat"},
    };
    for (const Case& c : cases) EXPECT_EQ(Narrow(TidyPlayerName(CTString(c.typed))), Narrow(CTString(c.name)));
}

TEST(PlayerName, OnlyNameCharactersMayBeTyped) {
    // Judges single characters, so a space or a mark passes here although a name may not start or
    // end with one.
    for (char16_t ch : std::u16string(u"Kz09 '-._")) EXPECT_TRUE(IsPlayerNameCharacter(ch)) << static_cast<int>(ch);
    // The failure label is the character's number, since a tab or an accented letter may not print
    // legibly.
    for (char16_t ch : std::u16string(u"@!\u00e9\u00c9/\t")) EXPECT_FALSE(IsPlayerNameCharacter(ch)) << static_cast<int>(ch);
}

}  // namespace
