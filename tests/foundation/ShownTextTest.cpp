// What a screen shows of a text from outside (a server, another machine, a file): controls and the
// characters that hide or turn text around are gone, a line break or a tab is a space, a lone
// half of a surrogate pair is the replacement mark, and a text past its cap ends "...".
#include <gtest/gtest.h>

#include <string>

#include "foundation/ShownText.h"
#include "platform/Text.h"

namespace {

struct ShownCase {
    const char* name;
    std::u16string text;
    std::u16string shown;
};

TEST(ShownText, ControlsAreDroppedAndLineBreaksAreSpaces) {
    const ShownCase cases[] = {
        {"plain text", u"Kit 42 [host]", u"Kit 42 [host]"},
        {"a terminal's escape sequence", u"A\x1B[2J\x1B]0;title\x07", u"A[2J]0;title"},
        {"line breaks and tabs", u"one\r\ntwo\tthree\vfour\ffive", u"one  two three four five"},
        {"delete and NUL", u"a\x7F" u"b" + std::u16string(1, u'\0') + u"c", u"abc"},
        {"next line is a break", u"a\u0085b", u"a b"},
        {"other C1 controls", u"a\u0080\u009Bb", u"ab"},
        {"line and paragraph separators are breaks", u"a\u2028b\u2029c", u"a b c"},
        {"right-to-left override", u"evil\u202Egpj.exe", u"evilgpj.exe"},
        {"marks, embeddings and isolates", u"\u200E\u200F\u061C\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069x", u"x"},
        {"their neighbours are kept", u"\u2027\u202F\u2065\u206A", u"\u2027\u202F\u2065\u206A"},
        {"letters are kept", u"J\u00e9r\u00f4me \u65e5", u"J\u00e9r\u00f4me \u65e5"},
        {"a character outside the basic plane is kept", u"\U0001F680", u"\U0001F680"},
        {"a lone high surrogate", u"a" + std::u16string(1, char16_t(0xD83D)) + u"b", u"a\uFFFDb"},
        {"a lone low surrogate", std::u16string(1, char16_t(0xDE80)) + u"b", u"\uFFFDb"},
    };
    for (const ShownCase& c : cases) EXPECT_EQ(ShownText(c.text).View(), c.shown) << c.name;
}

TEST(ShownText, ATextPastItsCapIsCutAtAWholeCharacter) {
    const ShownCase cases[] = {
        {"at the cap", std::u16string(256, u'W'), std::u16string(256, u'W')},
        {"one past", std::u16string(257, u'W'), std::u16string(256, u'W') + u"..."},
        {"a huge name", std::u16string(100000, u'W'), std::u16string(256, u'W') + u"..."},
        {"dropped controls count nothing", std::u16string(256, u'W') + u"\x1B\x1B\x1B", std::u16string(256, u'W')},
        {"controls before the cap are not counted", std::u16string(300, u'\x1B') + u"ab", u"ab"},
        {"a pair across the cap is left out whole", std::u16string(255, u'W') + u"\U0001F680",
         std::u16string(255, u'W') + u"..."},
    };
    for (const ShownCase& c : cases) EXPECT_EQ(ShownText(c.text).View(), c.shown) << c.name;
    EXPECT_EQ(ShownText(u"ab\ncd", 3).View(), u"ab ...");
}

}  // namespace
