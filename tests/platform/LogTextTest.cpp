// The network log and the error output repeat names and texts that peers, servers and files choose:
// nothing in them may break a line, forge one, or turn the rest of a line around when a person
// reads it, and none makes a line of any length it likes.
#include <gtest/gtest.h>

#include <string>

#include "platform/LogText.h"
#include "support/HiddenCharacters.h"

namespace {

// Runs plat::EscapeLogText over tables of input and expected output, in UTF-8 and UTF-16. The
// first two tests cover which characters and malformed bytes are written out as escapes and which
// pass unchanged. The last two cover where a long text is cut, first with limits given by the
// caller and then mostly with the default one. Expected strings are written with doubled
// backslashes, since the escapes are themselves text in the log.
struct LogTextCase {
    const char* name;
    std::string text;
    std::string logged;
};

TEST(LogText, ControlsThatHideOrTurnTextAreWrittenOut) {
    const LogTextCase cases[] = {
        {"plain text", "Kit 42 [host]", "Kit 42 [host]"},
        {"a line feed", "a\nb", "a\\x0Ab"},
        {"a typed escape is not ours", "a\\x0Ab", "a\\\\x0Ab"},
        {"a carriage return and a delete", "a\r\x7F", "a\\x0D\\x7F"},
        {"right-to-left override", "evil\xE2\x80\xAEgpj.exe", "evil\\u202Egpj.exe"},
        {"next line (C1)", "one\xC2\x85two", "one\\u0085two"},
        {"first C1", "\xC2\x80", "\\u0080"},
        {"last C1", "\xC2\x9F", "\\u009F"},
        {"arabic letter mark", "\xD8\x9C", "\\u061C"},
        {"left-to-right mark", "\xE2\x80\x8E", "\\u200E"},
        {"right-to-left mark", "\xE2\x80\x8F", "\\u200F"},
        {"line separator", "\xE2\x80\xA8", "\\u2028"},
        {"paragraph separator", "\xE2\x80\xA9", "\\u2029"},
        {"left-to-right embedding", "\xE2\x80\xAA", "\\u202A"},
        {"left-to-right override", "\xE2\x80\xAD", "\\u202D"},
        {"left-to-right isolate", "\xE2\x81\xA6", "\\u2066"},
        {"pop directional isolate", "\xE2\x81\xA9", "\\u2069"},
        {"no-break space is kept", "\xC2\xA0", "\xC2\xA0"},
        {"letters are kept", "J\xC3\xA9r\xC3\xB4me \xE6\x97\xA5", "J\xC3\xA9r\xC3\xB4me \xE6\x97\xA5"},
        {"the neighbours of the ranges are kept", "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xB0",
         "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xB0"},
        {"four-byte characters are kept", "\xF0\x9F\x9A\x80", "\xF0\x9F\x9A\x80"},
        {"a lone C1 byte", "a\x85" "b", "a\\x85b"},
        {"a cut sequence", "\xE2\x80", "\\xE2\\x80"},
        {"an overlong line feed", "\xC0\x8A", "\\xC0\\x8A"},
        {"a line feed overlong in three bytes", "\xE0\x80\x8A", "\\xE0\\x80\\x8A"},
        {"a line feed overlong in four bytes", "\xF0\x80\x80\x8A", "\\xF0\\x80\\x80\\x8A"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
    };
    for (const LogTextCase& c : cases) EXPECT_EQ(plat::EscapeLogText(c.text), c.logged) << c.name;
}

// A name with a character in it that draws nothing would log as the name without it: each is
// written out where it stands, and the characters around them and those of real names are not.
TEST(LogText, ANameWithAnInvisibleCharacterNeverLogsAsTheNameWithout) {
    EXPECT_EQ(plat::EscapeLogText("Ali\xE2\x80\x8B" "ce"), "Ali\\u200Bce");
    // F3 A0 81 81 is U+E0041; a code point above FFFF takes the eight-digit form.
    EXPECT_EQ(plat::EscapeLogText("Alice\xF3\xA0\x81\x81"), "Alice\\U000E0041");
    EXPECT_EQ(plat::EscapeLogText(std::u16string_view(u"Ali\u00ADce\uFEFF")), u"Ali\\u00ADce\\uFEFF");
    for (const fyqtest::ShownCodePoint& c : fyqtest::kHiddenCharacters) {
        const std::string logged = "Ali" + fyqtest::LoggedAs(c.c) + "ce";
        EXPECT_EQ(plat::EscapeLogText("Ali" + fyqtest::Utf8Of(c.c) + "ce"), logged) << c.name;
        // The expected text is plain ASCII, so copying it char by char into 16-bit units gives the
        // right UTF-16 string.
        EXPECT_EQ(plat::EscapeLogText(std::u16string_view(u"Ali" + fyqtest::Utf16Of(c.c) + u"ce")),
                  std::u16string(logged.begin(), logged.end()))
            << c.name;
    }
    // The reverse check: characters that do show must pass through untouched, or real names would
    // become unreadable in the log.
    for (const fyqtest::ShownCodePoint& c : fyqtest::kShownCharacters) {
        const std::string name = "Ali" + fyqtest::Utf8Of(c.c) + "ce";
        EXPECT_EQ(plat::EscapeLogText(name), name) << c.name;
    }
}

TEST(LogText, ALongTextIsCutBetweenCharacters) {
    // The limit counts input bytes, not the escapes written for them: with 5, ESC [ 2 J a are kept
    // although ESC alone prints as four characters. The number in brackets is the length of the
    // whole input. A cut inside a character moves back to its start, but stray continuation bytes
    // have no start to go back to, so there the cut stays put.
    const struct {
        const char* name;
        std::string text;
        std::size_t most;
        std::string logged;
    } cases[] = {
        {"short enough", "abc", 3, "abc"},
        {"cut after the most", "abcdef", 3, "abc... (6 bytes)"},
        {"controls escaped within the most", "\x1B[2Jabc", 5, "\\x1B[2Ja... (7 bytes)"},
        {"escapes do not count against the most", "\x1B\x1B\x1B", 2, "\\x1B\\x1B... (3 bytes)"},
        {"a two-byte character that would be cut goes whole", "ab\xC3\xA9", 3, "ab... (4 bytes)"},
        {"a four-byte character that would be cut goes whole", "a\xF0\x9F\x9A\x80" "b", 4, "a... (6 bytes)"},
        {"a four-byte character that fits stays", "a\xF0\x9F\x9A\x80" "b", 5, "a\xF0\x9F\x9A\x80... (6 bytes)"},
        {"a letter before a stray continuation byte stays", "a\x80" "bc", 1, "a... (4 bytes)"},
        {"a run of stray continuation bytes is cut where it stands", std::string(10, '\x80'), 6,
         "\\x80\\x80\\x80\\x80\\x80\\x80... (10 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::EscapeLogText(c.text, c.most), c.logged) << c.name;
}

TEST(LogText, ALongTextIsCutAtAWholeCharacterAndSaysHowLongItWas) {
    // These use the default limit of 1024 bytes. In the last two cases the three-byte character
    // would end at byte 1025, so it is dropped, and at byte 1024, so it is kept.
    const LogTextCase cases[] = {
        {"within the cap", std::string(1024, 'a'), std::string(1024, 'a')},
        {"one byte over", std::string(1025, 'a'), std::string(1024, 'a') + "... (1025 bytes)"},
        {"a reason of 262140 bytes", std::string(262140, '\x1B'),
         [] {
             std::string cut;
             for (int i = 0; i < 1024; ++i) cut += "\\x1B";
             return cut + "... (262140 bytes)";
         }()},
        // A three-byte character across the cap is left out whole, not written as three bytes.
        {"a character across the cap", std::string(1022, 'a') + "\xE6\x97\xA5" + "b",
         std::string(1022, 'a') + "... (1026 bytes)"},
        {"a character that ends at the cap", std::string(1021, 'a') + "\xE6\x97\xA5" + "b",
         std::string(1021, 'a') + "\xE6\x97\xA5... (1025 bytes)"},
    };
    for (const LogTextCase& c : cases) EXPECT_EQ(plat::EscapeLogText(c.text), c.logged) << c.name;
    EXPECT_EQ(plat::EscapeLogText(std::string_view("abcdef"), 3), "abc... (6 bytes)");
    // UTF-16 input is measured by its UTF-8 length: a, line feed and b take one byte each and
    // U+202E three, which makes 6, though the string has 4 units.
    EXPECT_EQ(plat::EscapeLogText(std::u16string_view(u"a\nb\u202E"), 3), u"a\\x0Ab... (6 bytes)");
}

}  // namespace
