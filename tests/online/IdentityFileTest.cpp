// identity.json: read, written whole with owner-only permissions, per-server entries.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "foundation/JsonLayer.h"
#include "online/Identity.h"
#include "platform/Crypto.h"
#include "platform/Files.h"
#include "platform/Scratch.h"
#include "platform/Text.h"

namespace {

std::string KeyFile(const uint8_t* point, const uint8_t* scalar, const std::string& servers) {
    return "{\"schema\":1,\"public\":\"" + EncodeBase64Url(point, 64) + "\",\"private\":\"" +
           EncodeBase64Url(scalar, 32) + "\",\"servers\":" + servers + "}";
}

TEST(IdentityFile, AMissingFileIsNoKeyAndNoFault) {
    fyqtest::Scratch scratch;
    Identity identity;
    CTString error;
    EXPECT_TRUE(ReadIdentityFile(identity, CTString(scratch.Join16("identity.json")), error));
    EXPECT_FALSE(identity.key.present);
    EXPECT_FALSE(SaveIdentityFile(identity, error));
    EXPECT_TRUE(error == u"There is no identity to save");
}

TEST(IdentityFile, SavedOwnerOnlyAndReadBackWithTheSameKeyAndEntries) {
    fyqtest::Scratch scratch;
    const CTString path(scratch.Join16("identity.json"));
    Identity a;
    CTString error;
    ASSERT_TRUE(ReadIdentityFile(a, path, error));
    ASSERT_TRUE(MakeAndSaveIdentity(a, error)) << plat::Utf16ToUtf8(error.View());
    a.SetServer(CTString(u"HTTPS://Names.Test//"), "0123456789abcdef", CTString(u"Kit"));
    a.SetServer(CTString(u"http://127.0.0.1:18081/"), "fedcba9876543210", CTString(u"Kit Test"));
    a.SetServer(CTString(u"https://other.test"), "aaaaaaaaaaaaaaaa", CTString(u"Jo"));
    a.ForgetServer(CTString(u"https://names.test"));
    a.SetServer(CTString(u"https://names.test/"), "0123456789abcdef", CTString(u"Kit"));
    ASSERT_TRUE(SaveIdentityFile(a, error));

    struct stat st{};
    ASSERT_EQ(::stat(scratch.Join("identity.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(plat::fs::Exists(scratch.Join16("identity.json.tmp")));

    Identity b;
    ASSERT_TRUE(ReadIdentityFile(b, path, error));
    ASSERT_TRUE(b.key.present);
    EXPECT_EQ(std::memcmp(b.key.publicX, a.key.publicX, 32), 0);
    EXPECT_EQ(std::memcmp(b.key.privateScalar, a.key.privateScalar, 32), 0);
    ASSERT_EQ(b.servers.size(), 3u);
    EXPECT_TRUE(b.servers[0].server == u"http://127.0.0.1:18081");
    EXPECT_TRUE(b.servers[1].server == u"https://other.test");
    EXPECT_TRUE(b.servers[2].server == u"https://names.test");
    const IdentityServer* found = b.FindServer(CTString(u"HTTPS://NAMES.TEST/"));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->name == u"Kit");
}

TEST(IdentityFile, RefusesFilesWithoutAKeyThatSigns) {
    fyqtest::Scratch scratch;
    uint8_t point[64];
    uint8_t scalar[32];
    uint8_t otherPoint[64];
    uint8_t otherScalar[32];
    ASSERT_TRUE(plat::crypto::P256Generate(point, point + 32, scalar));
    ASSERT_TRUE(plat::crypto::P256Generate(otherPoint, otherPoint + 32, otherScalar));
    struct Case {
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"not json", " is not an identity"},
        {"[1,2]", " is not an identity"},
        {"{\"public\":\"AAAA\",\"private\":\"BBBB\"}", " holds no key that signs"},
        {KeyFile(point, otherScalar, "[]"), " holds no key that signs"},
        {"{\"public\":7,\"private\":\"" + EncodeBase64Url(scalar, 32) + "\"}", " holds no key that signs"},
    };
    const CTString path(scratch.Join16("identity.json"));
    for (const Case& c : cases) {
        std::string message;
        ASSERT_TRUE(plat::fs::WriteFileReplacing(path.View(), c.text, message));
        Identity identity;
        CTString error;
        EXPECT_FALSE(ReadIdentityFile(identity, path, error)) << c.text;
        EXPECT_FALSE(identity.key.present);
        EXPECT_EQ(plat::Utf16ToUtf8(error.View()), scratch.Join("identity.json") + c.reason);
    }
}

TEST(IdentityFile, DropsEntriesWithoutAServerOrASixteenCharacterPlayer) {
    fyqtest::Scratch scratch;
    uint8_t point[64];
    uint8_t scalar[32];
    ASSERT_TRUE(plat::crypto::P256Generate(point, point + 32, scalar));
    const std::string servers =
        "[{\"server\":\"https://a.test\",\"player\":\"0123456789abcdef\",\"name\":\"Kit\"},"
        "{\"server\":\"https://b.test\",\"player\":\"0123456789abcde\",\"name\":\"Short\"},"
        "{\"server\":\"https://c.test\",\"player\":\"0123456789abcdef0\",\"name\":\"Long\"},"
        "{\"server\":\"\",\"player\":\"0123456789abcdef\"},"
        "{\"server\":\"https://d.test\",\"player\":12},"
        "{\"server\":\"https://e.test\",\"player\":\"fedcba9876543210\"}]";
    std::string message;
    const CTString path(scratch.Join16("identity.json"));
    ASSERT_TRUE(plat::fs::WriteFileReplacing(path.View(), KeyFile(point, scalar, servers), message));
    Identity identity;
    CTString error;
    ASSERT_TRUE(ReadIdentityFile(identity, path, error));
    ASSERT_EQ(identity.servers.size(), 2u);
    EXPECT_TRUE(identity.servers[0].server == u"https://a.test");
    EXPECT_TRUE(identity.servers[1].server == u"https://e.test");
    EXPECT_TRUE(identity.servers[1].name.IsEmpty());
}

TEST(IdentityFile, WithNoPathAKeyLastsTheRun) {
    Identity identity;
    CTString error;
    EXPECT_TRUE(MakeAndSaveIdentity(identity, error));
    EXPECT_TRUE(identity.key.present);
}

}  // namespace
