// Editions: the "major.minor" text in both directions.
#include <gtest/gtest.h>

#include <string>

#include "content/Edition.h"

// Runs ParseEdition over texts it must take and texts it must refuse, then feeds what ToText
// writes back into it. Each case starts from an Edition of its own, so a value left by one cannot
// pass for the result of the next.
TEST(Edition, ParsesWellFormedTexts) {
    struct Case {
        const char* text;
        int32_t major;
        int32_t minor;
    };
    const Case cases[] = {{"1.0", 1, 0}, {"1.10", 1, 10}, {"9999.9999", 9999, 9999}, {"10.0", 10, 0}, {"2.13", 2, 13}};
    for (const Case& c : cases) {
        Edition edition;
        ASSERT_TRUE(ParseEdition(c.text, edition)) << c.text;
        EXPECT_EQ(edition.major, c.major) << c.text;
        EXPECT_EQ(edition.minor, c.minor) << c.text;
    }
    // A zero byte ends the text early.
    Edition edition;
    // The length of 8 keeps the zero byte and "junk" in the string; built from the bare literal,
    // it would end at "3.4".
    EXPECT_TRUE(ParseEdition(std::string("3.4\0junk", 8), edition));
    EXPECT_EQ(edition.minor, 4);
}

TEST(Edition, RefusesMalformedTextsAndLeavesTheEditionAlone) {
    for (const char* text : {"0.5", "1", "1.", ".1", "1.2.3", "01.0", "1.05", "10000.0", "1.10000", "1.0a", " 1.0",
                             "", "-1.0", "+1.0", "1,0"}) {
        Edition edition;
        // Values are set first so that a refusal that had already stored a part, such as the 1 of
        // "1.", would show.
        edition.Set(7, 8);
        EXPECT_FALSE(ParseEdition(text, edition)) << '"' << text << '"';
        EXPECT_EQ(edition.major, 7);
        EXPECT_EQ(edition.minor, 8);
    }
}

TEST(Edition, TextRoundTrips) {
    Edition edition;
    EXPECT_FALSE(edition.IsSet());
    EXPECT_EQ(edition.ToText(), "");
    edition.Set(2, 7);
    EXPECT_EQ(edition.ToText(), "2.7");
    for (int32_t major : {1, 9, 10, 99, 1000, 9999}) {
        for (int32_t minor : {0, 1, 10, 505, 9999}) {
            Edition written;
            written.Set(major, minor);
            Edition read;
            ASSERT_TRUE(ParseEdition(written.ToText(), read)) << written.ToText();
            EXPECT_EQ(read.major, major);
            EXPECT_EQ(read.minor, minor);
        }
    }
}
