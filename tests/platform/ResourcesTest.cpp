// Resources: the test program embeds its own set (tests/platform/resources.txt).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Resources.h"

namespace {

// Copies by explicit length, so the bytes need no terminating zero and a zero among them would not
// cut the text short.
std::string Text(std::span<const uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(Resources, FindsByTypeAndNameWithoutRegardToCase) {
    EXPECT_EQ(Text(plat::res::Find(u"FYQTEST", u"alpha")), "alpha resource\n");
    EXPECT_EQ(Text(plat::res::Find(u"fyqtest", u"ALPHA")), "alpha resource\n");
    EXPECT_EQ(Text(plat::res::Find(u"FyqTest", u"beta")), "beta resource\n");
    // The same name under another type holds other bytes, so a lookup that ignored the type would
    // return the alpha text here.
    EXPECT_EQ(Text(plat::res::Find(u"OTHER", u"Alpha")), "beta resource\n");
}

TEST(Resources, MissingResourcesAreEmpty) {
    EXPECT_TRUE(plat::res::Find(u"FYQTEST", u"delta").empty());
    EXPECT_TRUE(plat::res::Find(u"NOTYPE", u"alpha").empty());
    // One letter short of a real name, and below of a real type: a prefix must not match.
    EXPECT_TRUE(plat::res::Find(u"FYQTEST", u"alph").empty());
    EXPECT_TRUE(plat::res::Find(u"FYQTES", u"alpha").empty());
    EXPECT_FALSE(plat::res::Exists(u"FYQTEST", u"delta"));
}

TEST(Resources, AnEmptyResourceExists) {
    EXPECT_TRUE(plat::res::Exists(u"FYQTEST", u"EMPTY"));
    // Find gives an empty span for this and for a missing resource alike; Exists tells them apart.
    EXPECT_TRUE(plat::res::Find(u"FYQTEST", u"empty").empty());
    EXPECT_TRUE(plat::res::Exists(u"fyqtest", u"alpha"));
}

TEST(Resources, FindsByNumericId) {
    EXPECT_EQ(Text(plat::res::Find(u"FYQTEST", 7)), "beta resource\n");
    EXPECT_EQ(Text(plat::res::Find(u"other", 138)), "alpha resource\n");
    // Id 138 was just found under "other", so ids count per type.
    EXPECT_TRUE(plat::res::Find(u"FYQTEST", 138).empty());
    EXPECT_TRUE(plat::res::Find(u"FYQTEST", u"#7").empty());  // an id is not a name
}

// Sorted by raw code units the order would be Beta, Gamma, _under, alpha, empty.
TEST(Resources, EnumeratesNamesSortedByTheirUpperCaseForm) {
    // Upper-cased, '_' (0x5F) sorts after the letters; ids are left out.
    EXPECT_EQ(plat::res::EnumNames(u"FYQTEST"),
              (std::vector<std::u16string>{u"alpha", u"Beta", u"empty", u"Gamma", u"_under"}));
    EXPECT_EQ(plat::res::EnumNames(u"other"), (std::vector<std::u16string>{u"alpha"}));
    EXPECT_TRUE(plat::res::EnumNames(u"NOTYPE").empty());
}
