// What a screen shows of a text from outside (a server, another machine, a file): controls and the
// characters that hide or turn text around are marked where they stand, a line break or a tab is a
// space, a lone half of a surrogate pair is the mark too, and a text past its cap ends "...".
#include <gtest/gtest.h>

#include <string>

#include "foundation/ShownText.h"
#include "platform/Text.h"
#include "support/HiddenCharacters.h"

namespace {

struct ShownCase {
    const char* name;
    std::u16string text;
    std::u16string shown;
};

TEST(ShownText, ControlsAreMarkedAndLineBreaksAreSpaces) {
    const ShownCase cases[] = {
        {"plain text", u"Kit 42 [host]", u"Kit 42 [host]"},
        {"a terminal's escape sequence", u"A\x1B[2J\x1B]0;title\x07", u"A\uFFFD[2J\uFFFD]0;title\uFFFD"},
        {"line breaks and tabs", u"one\r\ntwo\tthree\vfour\ffive", u"one  two three four five"},
        {"delete and NUL", u"a\x7F" u"b" + std::u16string(1, u'\0') + u"c", u"a\uFFFDb\uFFFDc"},
        {"next line is a break", u"a\u0085b", u"a b"},
        {"other C1 controls", u"a\u0080\u009Bb", u"a\uFFFD\uFFFDb"},
        {"line and paragraph separators are breaks", u"a\u2028b\u2029c", u"a b c"},
        {"right-to-left override", u"evil\u202Egpj.exe", u"evil\uFFFDgpj.exe"},
        {"marks, embeddings and isolates", u"\u200E\u200F\u061C\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069x",
         std::u16string(11, u'\uFFFD') + u"x"},
        {"their neighbours are kept", u"\u2027\u202F\u2070", u"\u2027\u202F\u2070"},
        {"letters are kept", u"J\u00e9r\u00f4me \u65e5", u"J\u00e9r\u00f4me \u65e5"},
        {"a character outside the basic plane is kept", u"\U0001F680", u"\U0001F680"},
        {"a lone high surrogate", u"a" + std::u16string(1, char16_t(0xD83D)) + u"b", u"a\uFFFDb"},
        {"a lone low surrogate", std::u16string(1, char16_t(0xDE80)) + u"b", u"\uFFFDb"},
        {"a high surrogate at the end", u"a" + std::u16string(1, char16_t(0xD83D)), u"a\uFFFD"},
    };
    for (const ShownCase& c : cases) EXPECT_EQ(ShownText(c.text).View(), c.shown) << c.name;
}

// A peer named "Alice" with a character in it that draws nothing would read as "Alice": the
// character is marked where it stands, one mark for one character, whichever plane it is in.
TEST(ShownText, ANameWithAnInvisibleCharacterNeverReadsAsTheNameWithout) {
    for (const fyqtest::ShownCodePoint& c : fyqtest::kHiddenCharacters) {
        EXPECT_EQ(ShownText(u"Ali" + fyqtest::Utf16Of(c.c) + u"ce").View(), u"Ali\uFFFDce") << c.name;
    }
    for (const fyqtest::ShownCodePoint& c : fyqtest::kShownCharacters) {
        const std::u16string name = u"Ali" + fyqtest::Utf16Of(c.c) + u"ce";
        EXPECT_EQ(ShownText(name).View(), name) << c.name;
    }
}

TEST(ShownText, ATextPastItsCapIsCutAtAWholeCharacter) {
    const ShownCase cases[] = {
        {"at the cap", std::u16string(256, u'W'), std::u16string(256, u'W')},
        {"one past", std::u16string(257, u'W'), std::u16string(256, u'W') + u"..."},
        {"a huge name", std::u16string(100000, u'W'), std::u16string(256, u'W') + u"..."},
        {"marked controls count", std::u16string(256, u'W') + u"\x1B\x1B\x1B", std::u16string(256, u'W') + u"..."},
        {"a text of controls is cut too", std::u16string(300, u'\x1B') + u"ab",
         std::u16string(256, u'\uFFFD') + u"..."},
        {"a hidden pair is one mark", std::u16string(255, u'W') + u"\U000E0041", std::u16string(255, u'W') + u"\uFFFD"},
        {"a pair across the cap is left out whole", std::u16string(255, u'W') + u"\U0001F680",
         std::u16string(255, u'W') + u"..."},
    };
    for (const ShownCase& c : cases) EXPECT_EQ(ShownText(c.text).View(), c.shown) << c.name;
    EXPECT_EQ(ShownText(u"ab\ncd", 3).View(), u"ab ...");
}

}  // namespace
