/*
 * Checks how CTTokenString cuts a UTF-16 text into tokens at a set of separator characters, with
 * quotes keeping separators inside a token. The table test drives GetToken from index 0 upward
 * through AllTokens and compares the whole list. The later tests ask for single indexes out of
 * order or change the text in between, because the tokenizer remembers where it last stopped and
 * that position must not give wrong answers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FoundationTestSupport.h"
#include "foundation/TokenString.h"

using foundation_test::Str;

namespace {

// Asks for index 0, 1, 2 and so on until GetToken returns false. The limit of 32 ends the loop
// even if GetToken keeps succeeding, so a broken tokenizer fails the comparison instead of hanging
// the test.
std::vector<std::u16string> AllTokens(CTTokenString& tokens) {
    std::vector<std::u16string> out;
    CTString token;
    for (uint32_t i = 0; i < 32 && tokens.GetToken(i, token); ++i) out.push_back(Str(token));
    return out;
}

TEST(CTTokenString, SplitsAtSeparatorsWithQuotesGrouping) {
    struct Case {
        const char16_t* text;
        const char16_t* separators;
        uint32_t flags;
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        {u"1.2.3.4", u".", 0, {u"1", u"2", u"3", u"4"}},
        {u"1..2", u".", 0, {u"1", u".2"}},  // a separator at a token's first position belongs to it
        {u"1.2.", u".", 0, {u"1", u"2"}},
        {u".1", u".", 0, {u".1"}},
        {u"", u".", 0, {}},
        {u"a \"b c\" d", u" ", 0, {u"a", u"b c", u"d"}},
        {u"a \"b c\" d", u" ", CTTokenString::kKeepBlanksAndQuotes, {u"a", u"\"b c\"", u"d"}},
        {u"a, b", u",", 0, {u"a", u"b"}},  // blanks trimmed
        {u"a, b", u",", CTTokenString::kKeepBlanksAndQuotes, {u"a", u" b"}},
        {u"x;y,z", u",;", 0, {u"x", u"y", u"z"}},
        // Loose quotes open and close anywhere.
        {u"\"a\"b,c", u",", 0, {u"a\"b", u"c"}},
        // Strict quotes close only before a separator or the end.
        {u"\"a,b\",c", u",", CTTokenString::kStrictQuotes, {u"a,b", u"c"}},
        {u"\"a\"b,c", u",", CTTokenString::kStrictQuotes, {u"a\"b,c"}},
        {u"a\"b,c", u",", CTTokenString::kStrictQuotes, {u"a\"b", u"c"}},
        // A strict quote further on ends the token when it is a separator itself.
        {u"a\"b", u"\"", CTTokenString::kStrictQuotes, {u"a", u"b"}},
        {u"a\"b", u"\"", 0, {u"a\"b"}},
    };
    int i = 0;
    for (const Case& c : cases) {
        CTTokenString tokens(c.text, c.separators, c.flags);
        EXPECT_EQ(AllTokens(tokens), c.expected) << "case " << i;
        ++i;
    }
}

TEST(CTTokenString, TokenBeyondTheLastIsAbsentAndLeavesTheTargetAlone) {
    CTTokenString tokens(u"1.2.3.4", u".");
    CTString token(u"keep");
    // Indexes start at 0, so the four tokens are 0 to 3 and 4 is the first one absent.
    EXPECT_FALSE(tokens.GetToken(4, token));
    EXPECT_EQ(Str(token), u"keep");
    EXPECT_TRUE(tokens.GetToken(3, token));
    EXPECT_EQ(Str(token), u"4");
}

TEST(CTTokenString, EarlierTokenAfterALaterOneStartsAgain) {
    CTTokenString tokens(u"alpha.beta.gamma.delta", u".");
    CTString token;
    ASSERT_TRUE(tokens.GetToken(3, token));
    EXPECT_EQ(Str(token), u"delta");
    ASSERT_TRUE(tokens.GetToken(1, token));
    EXPECT_EQ(Str(token), u"beta");
    ASSERT_TRUE(tokens.GetToken(2, token));  // walks on from the cached token
    EXPECT_EQ(Str(token), u"gamma");
}

TEST(CTTokenString, NewTextForgetsTheCachedPosition) {
    CTTokenString tokens(u"1.2.3", u".");
    CTString token;
    ASSERT_TRUE(tokens.GetToken(2, token));
    tokens = u"10.20.30.40";
    ASSERT_TRUE(tokens.GetToken(3, token));
    EXPECT_EQ(Str(token), u"40");

    // Through this reference the static type is CTString, so an assignment operator declared in
    // CTTokenString is not considered. The next GetToken still has to notice that the text is new.
    CTString& asBase = tokens;
    asBase = CTString(u"x.y");
    ASSERT_TRUE(tokens.GetToken(1, token));
    EXPECT_EQ(Str(token), u"y");
}

TEST(CTTokenString, TokenLengthCountsTheWalkedCharacters) {
    CTTokenString tokens(u"", u",");
    EXPECT_EQ(tokens.TokenLength(u"ab,cd"), 2u);
    // The leading separator belongs to the token, so ",ab" counts 3.
    EXPECT_EQ(tokens.TokenLength(u",ab,cd"), 3u);
    // Both quotes and the comma between them count, so the walked part is 5 characters although
    // GetToken without flags would give the 3 of a,b.
    EXPECT_EQ(tokens.TokenLength(u"\"a,b\",c"), 5u);
    EXPECT_EQ(tokens.TokenLength(u""), 0u);
}

}  // namespace
