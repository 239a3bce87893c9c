// Version texts, the server's version answer and what it means for the running build.
#include <gtest/gtest.h>

#include <string>

#include "online/ReleaseInfo.h"
#include "online/ServerAddress.h"
#include "platform/Files.h"
#include "platform/Scratch.h"
#include "platform/Text.h"

namespace {

// The same 64 hex digits in capitals that GoodAnswersFillTheRecord expects back in small letters,
// so the parser must accept either case and store one. BadAnswersAreRefusedWithTheirReason cuts
// the first digit off to get a hash of 63 digits, then adds a G to get 64 characters that are not
// all hex.
const char* const kHash = "E2B60C084E09CA55E772600F6DE54195A53169685A98320B271F4B3637A98877";

// The version is fixed at 2.0 and followed by a comma, so members must start with a member and not
// with a comma of its own.
std::string Latest(const std::string& members) { return "{\"latest\":{\"version\":\"2.0\"," + members + "}}"; }

TEST(ReleaseInfo, VersionTextsAreReadStrictly) {
    struct Case {
        const char* text;
        bool ok;
        VersionNumber version;
    };
    // One to four numbers are read and those left out count as zero, so "1.2" is 1.2.0.0. Leading
    // zeros are allowed, 65535 is the highest part, and an empty part, a sign, a space or a letter
    // refuses the whole text.
    const Case cases[] = {
        {"1.2", true, VersionNumber(1, 2, 0, 0)},       {"01.2.3.4", true, VersionNumber(1, 2, 3, 4)},
        {"65535", true, VersionNumber(65535, 0, 0, 0)}, {"65536", false, {}},
        {"1.2.3.4.5", false, {}},                       {"1.", false, {}},
        {".1", false, {}},                              {"1..2", false, {}},
        {" 1.2", false, {}},                            {"+1", false, {}},
        {"", false, {}},                                {"1.x", false, {}},
    };
    for (const Case& c : cases) {
        VersionNumber version(9, 9, 9, 9);
        EXPECT_EQ(ParseVersionText(std::string_view(c.text), version), c.ok) << c.text;
        EXPECT_TRUE(version == (c.ok ? c.version : VersionNumber(9, 9, 9, 9))) << c.text;
    }
}

TEST(ReleaseInfo, BadAnswersAreRefusedWithTheirReason) {
    const std::string hash = std::string("\"sha256\":\"") + kHash + "\"";
    struct Case {
        std::string answer;
        const char* message;
    };
    // Apart from the first five, every answer has one bad member and sound ones around it, so the
    // message must come from that member. The size limit is 536870912 bytes (512 MiB): 536870913
    // is refused here, and the limit itself passes in GoodAnswersFillTheRecord.
    const Case cases[] = {
        {"not json", "the server's reply is not what a version check expects"},
        {"[1]", "the server's reply is not what a version check expects"},
        {"{\"minimum\":\"one\"}", "the server's minimum version is not a version"},
        {"{\"latest\":\"2.0\"}", "the server's latest release has no version"},
        {"{\"latest\":{\"version\":\"2.x\"}}", "the server's latest release has no version"},
        {Latest("\"size\":\"10\"," + hash + ",\"url\":\"/d\""), "the server's latest release has no size"},
        {Latest("\"size\":-1," + hash + ",\"url\":\"/d\""), "the server's latest release has no size"},
        {Latest("\"size\":1.5," + hash + ",\"url\":\"/d\""), "the server's latest release has no size"},
        {Latest("\"size\":0," + hash + ",\"url\":\"/d\""), "the server's latest release is an implausible size"},
        {Latest("\"size\":536870913," + hash + ",\"url\":\"/d\""), "the server's latest release is an implausible size"},
        {Latest("\"size\":10,\"sha256\":\"" + std::string(kHash).substr(1) + "\",\"url\":\"/d\""),
         "the server's latest release has no SHA-256"},
        {Latest("\"size\":10,\"sha256\":\"" + std::string(kHash).substr(1) + "G\",\"url\":\"/d\""),
         "the server's latest release has no SHA-256"},
        {Latest("\"size\":10," + hash + ",\"url\":\"\""), "the server's latest release has no download address"},
        {Latest("\"size\":10," + hash + ",\"url\":\"http://x.test/f\""),
         "the server's latest release has no download address"},
    };
    for (const Case& c : cases) {
        ReleaseInfo release;
        CTString message;
        EXPECT_FALSE(ParseVersionAnswer(c.answer, CTString(u"https://b.test"), release, message)) << c.answer;
        EXPECT_EQ(plat::Utf16ToUtf8(message.View()), c.message) << c.answer;
    }
}

TEST(ReleaseInfo, GoodAnswersFillTheRecord) {
    // One record serves four answers in a row, which shows that an answer without a latest release
    // clears the one read before.
    ReleaseInfo release;
    CTString message;
    const std::string answer =
        Latest(std::string("\"size\":536870912,\"sha256\":\"") + kHash + "\",\"url\":\"/files/new\",\"notes\":7");
    ASSERT_TRUE(ParseVersionAnswer(answer, CTString(u"https://b.test"), release, message));
    EXPECT_TRUE(release.hasLatest);
    EXPECT_TRUE(release.latest == VersionNumber(2, 0, 0, 0));
    EXPECT_EQ(release.size, 536870912u);
    EXPECT_EQ(release.sha256, "e2b60c084e09ca55e772600f6de54195a53169685a98320b271f4b3637a98877");
    EXPECT_TRUE(release.address == u"https://b.test/files/new");
    // The notes were sent as the number 7; a wrong type there leaves them empty without refusing
    // the answer.
    EXPECT_TRUE(release.notes.IsEmpty());

    // The scheme is matched whatever its case, and a full address is kept as written instead of
    // being joined to the server's, as "/files/new" was.
    const std::string capitals = Latest(std::string("\"size\":1,\"sha256\":\"") + kHash + "\",\"url\":\"HTTPS://c.test/f\"");
    ASSERT_TRUE(ParseVersionAnswer(capitals, CTString(u"https://b.test"), release, message));
    EXPECT_TRUE(release.address == u"HTTPS://c.test/f");

    ASSERT_TRUE(ParseVersionAnswer("{\"latest\":null}", CTString(u"https://b.test"), release, message));
    EXPECT_FALSE(release.hasLatest);
    ASSERT_TRUE(ParseVersionAnswer("{\"minimum\":\"1.2\"}", CTString(u"https://b.test"), release, message));
    EXPECT_FALSE(release.hasLatest);
    EXPECT_EQ(VersionNumber(1, 1, 9, 9).CompareWithRelease(release), 2);
    EXPECT_EQ(VersionNumber(1, 2, 0, 0).CompareWithRelease(release), 0);
}

TEST(ReleaseInfo, NeedFollowsTheMinimumThenTheLatest) {
    ReleaseInfo release;
    release.hasLatest = true;
    release.latest = VersionNumber(2, 0, 0, 0);
    EXPECT_EQ(VersionNumber(2, 0, 0, 0).CompareWithRelease(release), 0);
    release.latest = VersionNumber(2, 0, 0, 1);
    EXPECT_EQ(VersionNumber(2, 0, 0, 0).CompareWithRelease(release), 1);
    release.latest = VersionNumber(3, 0, 0, 0);
    release.minimum = VersionNumber(2, 0, 0, 1);
    EXPECT_EQ(VersionNumber(2, 0, 0, 0).CompareWithRelease(release), 2);
}

TEST(ReleaseInfo, TheTestVersionComesFromTheEnvironment) {
    {
        // The inner blocks end one guard before the next sets the same variable.
        fyqtest::EnvGuard env("FYQ_UPDATE_TEST", "1.0.5");
        EXPECT_TRUE(UpdateTestVersion() == VersionNumber(1, 0, 5, 0));
    }
    {
        fyqtest::EnvGuard env("FYQ_UPDATE_TEST", "soon");
        EXPECT_TRUE(UpdateTestVersion().IsZero());
    }
    fyqtest::EnvGuard env("FYQ_UPDATE_TEST", nullptr);
    EXPECT_TRUE(UpdateTestVersion().IsZero());
}

}  // namespace

namespace {

TEST(ServerAddress, FyqIniBesideTheProgramNamesTheServer) {
    fyqtest::Scratch scratch;
    // No file of this name is written: the lookup needs just the folder the path points into.
    const std::u16string program = scratch.Join16("quorvane");
    EXPECT_TRUE(ServerUrlBeside(program) == kDefaultServerUrl);
    // rfind from position 0 can match at the very start alone, so this is a test for a prefix.
    EXPECT_EQ(plat::Utf16ToUtf8(std::u16string_view(kDefaultServerUrl)).rfind("https://", 0), 0u);
    std::string io;
    ASSERT_TRUE(plat::fs::WriteFileReplacing(scratch.Join16("FYQ.ini"), "[Server]\nUrl=https://Mine.test//\n", io));
    // The address comes back as written, with its capital and both slashes; taking the slashes off
    // is left to TrimTrailingSlashes.
    const CTString address = ServerUrlBeside(program);
    EXPECT_TRUE(address == u"https://Mine.test//");
    EXPECT_TRUE(TrimTrailingSlashes(address) == u"https://Mine.test");
    // An empty Url counts as none, so the default returns although the file is there.
    ASSERT_TRUE(plat::fs::WriteFileReplacing(scratch.Join16("FYQ.ini"), "[Server]\nUrl=\n", io));
    EXPECT_TRUE(ServerUrlBeside(program) == kDefaultServerUrl);
}

}  // namespace
