// The command line read into its record: one table of cases, each a list of words and what the
// record must hold after them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/AppTestSupport.h"
#include "app/CommandLine.h"

namespace {

// One row of the parse table: its words are read into a new StartOptions, and check then looks at
// just the fields the row is about, so a row says nothing of the fields it leaves out.
struct ParseCase {
    // Also the test's name in gtest, so it has to be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    std::vector<std::u16string> words;  // after the program
    std::function<void(const StartOptions&)> check;
};

// Copies the text into a standard string, so that a check can compare it directly with a u""
// literal.
std::u16string Str(const CTString& text) { return std::u16string(text.View()); }

const ParseCase kParseCases[] = {
    {"LevelAsTheLastWordIsIgnored", {u"--level"},
     [](const StartOptions& o) {
         // With no word left to be the value, the option leaves no trace: neither the flag nor the
         // level is set.
         EXPECT_EQ(o.levelGiven, 0);
         EXPECT_TRUE(o.request.level.IsEmpty());
     }},
    {"LevelTakesTheNextWord", {u"--level", u"rock-garden"},
     [](const StartOptions& o) {
         EXPECT_EQ(o.levelGiven, 1);
         EXPECT_EQ(Str(o.request.level), u"rock-garden");
     }},
    {"AnOptionsValueIsNotReadAsAnOption", {u"--level", u"--quiet"},
     [](const StartOptions& o) {
         // The word after --level is taken as its value whatever it looks like, so --quiet becomes
         // the level's name and the quiet flag stays 0.
         EXPECT_EQ(Str(o.request.level), u"--quiet");
         EXPECT_EQ(o.quiet, 0);
     }},
    {"ABareWordEndingFyqpackInAnyCaseIsThePack", {u"stuff", u"My.Levels.FYQPACK", u"other"},
     [](const StartOptions& o) { EXPECT_EQ(Str(o.packPath), u"My.Levels.FYQPACK"); }},
    {"ABareWordThatOnlyContainsFyqpackIsIgnored", {u"a.fyqpack.txt", u".fyqpac"},
     [](const StartOptions& o) { EXPECT_TRUE(o.packPath.IsEmpty()); }},
    {"OptionsCompareWithCase", {u"--QUIET", u"--Level", u"x"},
     [](const StartOptions& o) {
         // --QUIET and --Level match no option, and the x after them is then a bare word rather
         // than a level.
         EXPECT_EQ(o.quiet, 0);
         EXPECT_EQ(o.levelGiven, 0);
     }},
    {"PlayersZeroGivesOne", {u"--players", u"0"}, [](const StartOptions& o) { EXPECT_EQ(o.playerCount, 1); }},
    {"PlayersTwentyGivesEight", {u"--players", u"20"}, [](const StartOptions& o) { EXPECT_EQ(o.playerCount, 8); }},
    {"PlayersOutOfRangeOfAnIntegerGivesEight", {u"--players", u"99999999999999999999"},
     [](const StartOptions& o) { EXPECT_EQ(o.playerCount, 8); }},
    {"SizeWithAZeroWidthLeavesTheDefault", {u"--size", u"0x500"},
     [](const StartOptions& o) {
         // The text is split at the x into a width of 0 and a height of 500, not read as a
         // hexadecimal number. One bad half drops both, so the height stays 640 as well.
         EXPECT_EQ(o.request.width, 960);
         EXPECT_EQ(o.request.height, 640);
     }},
    {"SizeWithBothNumbers", {u"--size", u"1280x720"},
     [](const StartOptions& o) {
         EXPECT_EQ(o.request.width, 1280);
         EXPECT_EQ(o.request.height, 720);
     }},
    {"SizeWithoutTheSecondNumberLeavesTheDefault", {u"--size", u"1280x"},
     [](const StartOptions& o) { EXPECT_EQ(o.request.width, 960); }},
    {"FramesMinusThreeGivesOne", {u"--frames", u"-3"}, [](const StartOptions& o) { EXPECT_EQ(o.request.frames, 1); }},
    {"FramesReadLikeAtoi", {u"--frames", u"  12abc"}, [](const StartOptions& o) { EXPECT_EQ(o.request.frames, 12); }},
    {"InputWasdIsFifteen", {u"--input", u"wasd"}, [](const StartOptions& o) { EXPECT_EQ(o.request.input, 15); }},
    {"InputXwIsFour", {u"--input", u"xw"}, [](const StartOptions& o) { EXPECT_EQ(o.request.input, 4); }},
    {"InputLetterTwiceIsStillOneAction", {u"--input", u"WW"}, [](const StartOptions& o) { EXPECT_EQ(o.request.input, 4); }},
    {"HostTakesTheLow16Bits", {u"--host", u"72313"},
     [](const StartOptions& o) {
         EXPECT_EQ(o.host, 1);
         // 72313 is past 65535, the largest port, so the bits above the low 16 are dropped: 72313
         // - 65536 = 6777.
         EXPECT_EQ(o.hostPort, 72313 & 0xFFFF);
     }},
    {"LaterWordsOverrideEarlierOnes", {u"--steps", u"5", u"--steps", u"9", u"--out", u"a", u"--out", u"b"},
     [](const StartOptions& o) {
         // A repeated option replaces its earlier value, unlike --replay and --after, which
         // collect theirs in a list.
         EXPECT_EQ(o.request.steps, 9);
         EXPECT_EQ(Str(o.outPath), u"b");
     }},
    {"EveryReplayIsKept", {u"--replay", u"one.fyqghost", u"--replay", u"two.fyqghost"},
     [](const StartOptions& o) { ASSERT_EQ(o.replayPaths.size(), 2u); }},
    {"FlagsAndCaptureFields",
     {u"--pause", u"--hint", u"--low-detail", u"--trace", u"--update", u"--host-online", u"--rooms", u"--ui-kit",
      u"--smash", u"40", u"--deliver", u"-2", u"--input-script", u"7", u"--capture", u"out.ppm"},
     [](const StartOptions& o) {
         EXPECT_EQ(o.request.pause, 1);
         EXPECT_EQ(o.forceHints, 1);
         EXPECT_EQ(o.request.lowDetail, 1);
         EXPECT_EQ(o.trace, 1);
         EXPECT_EQ(o.update, 1);
         EXPECT_EQ(o.hostOnline, 1);
         EXPECT_EQ(o.rooms, 1);
         EXPECT_EQ(o.kit, 1);
         EXPECT_EQ(o.request.smashStep, 40);
         // A negative number is kept here as it is given, while --frames raises -3 to 1.
         EXPECT_EQ(o.request.deliverStep, -2);
         EXPECT_EQ(o.request.inputScript, 7);
         // A capture leaves two marks in the record: this flag, and the path in the request.
         EXPECT_EQ(o.capture, 1);
         EXPECT_EQ(Str(o.request.capture), u"out.ppm");
     }},
    {"DataIsSkippedWithItsValue", {u"--data", u"--quiet"}, [](const StartOptions& o) { EXPECT_EQ(o.quiet, 0); }},
    {"AfterKeepsEveryProcess", {u"--after", u"123", u"--after", u"0"},
     [](const StartOptions& o) { EXPECT_EQ(o.waitForProcesses, (std::vector<uint32_t>{123, 0})); }},
};

// Empty, as the cases need no shared setup; it only ties the suite to its parameter type.
class CommandLineParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, ReadsTheWords) {
    // The words start with the program's own name, as a real command line does; the rows list only
    // what follows it.
    std::vector<std::u16string> words{u"quorvane"};
    words.insert(words.end(), GetParam().words.begin(), GetParam().words.end());
    // A new record for each row, so the rows that expect a default, such as 960 by 640, see the
    // real one and not what an earlier row left.
    StartOptions options;
    ParseCommandLine(words, options);
    GetParam().check(options);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineParse, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// The set drops repeats, so 38 entries in both the table and the set prove that no word is listed
// twice. Adding or removing an option means changing both numbers.
TEST(CommandLine, TheTableHoldsThirtyEightDistinctOptions) {
    std::set<std::u16string> words;
    for (const CommandLineOption& option : CommandLineOptions()) words.insert(option.word);
    EXPECT_EQ(CommandLineOptions().size(), 38u);
    EXPECT_EQ(words.size(), 38u);
}

TEST(CommandLine, AnyWordsAtAllAreReadWithoutHarm) {
    // Options, their values cut short, huge numbers, stray units and surrogates, in random order.
    const std::vector<std::u16string> pieces = {u"--size", u"--frames", u"--players", u"--host", u"--input",
                                                u"--after", u"--level", u"x.FYQPACK", u"99999999999999999999x-5",
                                                u"-2147483648", u"x", u"", std::u16string(1, u'\xD800'), u"wasd"};
    // A fixed start makes the same words come up in each run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int32_t round = 0; round < 2000; ++round) {
        std::vector<std::u16string> words{u"quorvane"};
        // From 0 to 6 words follow the program; the first round has 12345 % 7 = 4.
        const int32_t n = static_cast<int32_t>(seed % 7);
        for (int32_t i = 0; i < n; ++i) {
            // A linear congruential step; the unsigned product wraps at 32 bits, which is well
            // defined.
            seed = seed * 214013u + 2531011u;
            // The high half picks the piece, because the low bits of such a generator repeat after
            // short cycles.
            words.push_back(pieces[(seed >> 16) % pieces.size()]);
        }
        // One more step outside the inner loop: a round of 0 words would otherwise leave the seed
        // as it was, and all the rounds after it would have 0 words too.
        seed = seed * 214013u + 2531011u;
        StartOptions options;
        ParseCommandLine(words, options);
        // These bounds hold whether a value was given, cut short, out of range or never given,
        // since the defaults lie within them as well.
        EXPECT_GE(options.playerCount, 1);
        EXPECT_LE(options.playerCount, 8);
        EXPECT_GE(options.request.frames, 1);
        EXPECT_GT(options.request.width, 0);
        EXPECT_GT(options.request.height, 0);
        // Only the four lowest bits, one for each letter of wasd, may be set; a value of 16 would
        // fail here.
        EXPECT_EQ(options.request.input & ~15, 0);
    }
}

// What the built program does with such words, seen from outside: its exit code, its standard
// output and its messages.
struct ChildCase {
    // Names both the test and its scratch folder, so it must also be fit for a file name.
    const char* name;
    std::vector<std::string> args;  // after --data <build>
    int exitCode;
    const char* stdoutHas;
    const char* stderrHas;
};

// The verify rows add an odd word to a run that is refused anyway: the refused result with exit
// code 2 shows that the word did not keep the mode from running.
const ChildCase kChildCases[] = {
    {"LevelAsTheLastWordIsIgnored", {"--verify", "missing.fyqghost", "--level"}, 2, "\"result\":\"refused\"", ""},
    {"ABareWordEndingFyqpackInAnyCaseIsOpenedAsThePack",
     {"--verify", "missing.fyqghost", "Not-There.FyqPack"}, 2, "\"result\":\"refused\"",
     "will be used instead."},
    // Refused before any window is made, display or not.
    {"CaptureOfAScreenThatCannotHaveALevelEndsWithTwo",
     {"--capture", "out.ppm", "--frames", "-3", "--screen", "about", "--level", "rock-garden"}, 2, "",
     "have a level behind them"},
};

class CommandLineChild : public testing::TestWithParam<ChildCase> {};

TEST_P(CommandLineChild, TheProgramActsOnTheWords) {
    // Each case has a folder of its own, so nothing one run writes there can change the next.
    const std::string scratch = fyqtest::MakeScratchFolder(std::string("cmd-") + GetParam().name);
    const fyqtest::ChildRun run = fyqtest::RunGame(scratch, GetParam().args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    // Looked for anywhere in the output, so the text around it may change without failing the
    // case.
    EXPECT_NE(run.out.find(GetParam().stdoutHas), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(GetParam().stderrHas), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineChild, testing::ValuesIn(kChildCases),
                         [](const testing::TestParamInfo<ChildCase>& info) { return info.param.name; });

// A game that cannot make its window says why and ends with its code; its fonts, given back while
// the program exits, must not touch a registry already gone (the sanitizer build sees that).
TEST(CommandLineNoWindow, AGameThatCannotMakeItsWindowSaysWhyAndEndsWithTwo) {
    const std::string scratch = fyqtest::MakeScratchFolder("cmd-no-window");
    // The lambda bounds the life of the changed environment: the child inherits the variable when
    // it starts, and the old value is back before the checks below.
    const fyqtest::ChildRun run = [&] {
        // SDL's dummy driver has no real display behind it, so the game's window cannot be made
        // even on a machine with a screen.
        const fyqtest::ScopedEnv noWindow("SDL_VIDEODRIVER", "dummy");
        return fyqtest::RunGame(scratch, {"--capture", "out.ppm", "--screen", "about"});
    }();
    // The message alone would not be enough: a crash while the program exits comes after it is
    // printed, and shows only in the exit code.
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("The window cannot be made"), std::string::npos) << run.err;
}

}  // namespace
