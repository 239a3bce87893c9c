// The local repository's side of the pack search list: the repository folder, the table of pack
// paths chosen for a session and how the merge takes it in once connected; the world-table key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "content/DataFolders.h"
#include "online/LocalRepository.h"
#include "online/ScoreTableRef.h"
#include "platform/Text.h"

#include "support/TestText.h"
namespace {

// Exercises the pack path table, the repository folder and the text form of a world table's key.
// One environment makes a scratch folder and points the per-user folders into it before the first
// test, so g_root has its value only once tests run, not during static initialization. The merge
// test writes small folder packs there, names some in the table and compares the folder names of
// the merged list. The table, the repository link and the folder override outlive a test, so each
// test that changes them puts them back.
std::filesystem::path g_root;

// Keeps the per-user folders and the temporary folder of the whole run in a scratch folder.
class ScratchEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* tmp = std::getenv("FYQ_TEST_TMP");
        // Worked out before TMPDIR is changed below, because temp_directory_path reads that
        // variable.
        const std::filesystem::path base = (tmp && *tmp) ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
        std::random_device random;
        g_root = base / ("fyq-online-" + std::to_string(random()) + "-" + std::to_string(random()));
        // TMPDIR must name a folder that exists; this call makes g_root on the way to it.
        std::filesystem::create_directories(g_root / "tmp");
        ::setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
        ::setenv("TMPDIR", (g_root / "tmp").c_str(), 1);
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a folder that cannot be deleted does
        // not fail the run.
        std::error_code ec;
        std::filesystem::remove_all(g_root, ec);
    }
};
// GoogleTest owns the environment and deletes it; registering during static initialization comes
// before any test runs.
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new ScratchEnvironment);


std::filesystem::path FolderPack(const std::filesystem::path& path, const std::string& id, const std::string& title,
                                 const std::string& edition) {
    std::filesystem::create_directories(path);
    // The texts go into the JSON unescaped, so they must hold no quotes or backslashes. The
    // unnamed stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(path / "pack.json") << "{ \"format\": \"fyq-pack\", \"id\": \"" << id << "\", \"title\": \"" << title
                                      << "\", \"edition\": \"" << edition << "\" }\n";
    return path;
}

std::vector<std::string> Names(const std::vector<CTString>& paths) {
    std::vector<std::string> names;
    for (const CTString& path : paths) {
        names.push_back(std::filesystem::path(plat::Utf16ToUtf8(path.View())).filename().string());
    }
    return names;
}

TEST(LocalRepository, TheMergeTakesTheSessionsPacksOnceConnected) {
    const std::filesystem::path r = g_root / "merge";
    const auto root = FolderPack(r / "root", "00000000-0000-4000-8000-0000000000a2", "Anchor", "1.0");
    const auto x10 = FolderPack(r / "x10", "00000000-0000-4000-8000-0000000000a1", "Xylophone", "1.0");
    const auto x12 = FolderPack(r / "x12", "00000000-0000-4000-8000-0000000000a1", "Xylophone", "1.2");
    const auto a20 = FolderPack(r / "a20", "00000000-0000-4000-8000-0000000000a2", "Anchor", "2.0");
    const auto y = FolderPack(r / "y", "00000000-0000-4000-8000-0000000000a3", "Anvil", "1.0");
    const auto z = FolderPack(r / "z", "00000000-0000-4000-8000-0000000000a4", "Zither", "1.0");
    // z is left out, so only the table can bring it into the list.
    const std::vector<CTString> user{Wide(x10), Wide(x12), Wide(a20), Wide(y)};
    const auto choose = [&] {
        std::vector<CTString> list{Wide(root)};
        MergePackSources(list, user);
        return Names(list);
    };

    ConnectRepositoryToCatalogue();
    ClearPackPaths();
    // With no choices x12 (1.2) beats x10 (1.0), and the anchor keeps its place against a20. Anvil
    // comes before Xylophone, though y is listed later and has the higher id.
    EXPECT_EQ(choose(), (std::vector<std::string>{"root", "y", "x12"}));
    // The id ends in A1 here and a1 in pack.json: case is ignored, and the chosen 1.0 beats the
    // newer 1.2.
    SetPackPath(u"00000000-0000-4000-8000-0000000000A1", Wide(x10));
    EXPECT_EQ(choose(), (std::vector<std::string>{"root", "y", "x10"}));
    // A choice can replace even the anchor, and takes its first place.
    SetPackPath(u"00000000-0000-4000-8000-0000000000a2", Wide(a20));
    EXPECT_EQ(choose(), (std::vector<std::string>{"a20", "y", "x10"}));
    SetPackPath(u"00000000-0000-4000-8000-0000000000a4", Wide(z));
    EXPECT_EQ(choose(), (std::vector<std::string>{"a20", "y", "x10", "z"}));
    ClearPackPaths();
    EXPECT_EQ(choose(), (std::vector<std::string>{"root", "y", "x12"}));
    SetRepositoryLink(RepositoryLink());
}

TEST(LocalRepository, OneEntryPerIdAndNoneFoundForAnEmptyId) {
    ClearPackPaths();
    SetPackPath(u"Caves", u"/one");
    SetPackPath(u"caves", u"/two");
    SetPackPath(u"", u"/three");
    // Three calls leave two entries: caves overwrites Caves, while the empty id is stored but not
    // found below.
    ASSERT_EQ(PackPathTable().size(), 2u);
    CTString path;
    EXPECT_TRUE(FindPackPath(u"CAVES", path));
    EXPECT_EQ(plat::Utf16ToUtf8(path.View()), "/two");
    // The entry keeps its first spelling though its path was replaced.
    EXPECT_EQ(plat::Utf16ToUtf8(PackPathTable()[0].id.View()), "Caves");
    EXPECT_FALSE(FindPackPath(u"", path));
    EXPECT_FALSE(FindPackPath(u"deep", path));
    ClearPackPaths();
    EXPECT_TRUE(PackPathTable().empty());
}

TEST(LocalRepository, TheFolderIsThePlayersUnlessTheSelfTestsMovedIt) {
    const CTString players = RepositoryFolder();
    EXPECT_EQ(plat::Utf16ToUtf8(players.View()), (g_root / "data" / "FYQ" / "repository").string());
    EXPECT_TRUE(std::filesystem::is_directory(g_root / "data" / "FYQ" / "repository"));

    RepositoryRootOverride() = Wide(g_root / "override");
    EXPECT_EQ(plat::Utf16ToUtf8(RepositoryFolder().View()), (g_root / "override").string());
    EXPECT_TRUE(std::filesystem::is_directory(g_root / "override"));
    // The override is shared by the process; emptied, it gives the player's folder again.
    RepositoryRootOverride().Empty();
}

TEST(LocalRepository, AWorldTableIsNamedByItsKey) {
    ScoreTableRef fresh;
    EXPECT_TRUE(fresh.packId.IsEmpty());
    EXPECT_EQ(fresh.levelMajor, 1);
    EXPECT_EQ(fresh.tilesetMajor, 1);
    EXPECT_EQ(fresh.physics, 0);

    ScoreKey key;
    key.packId = u"ca894f32-3e64-4ac2-b503-087c9439dbf5";
    key.levelId = u"rock-garden";
    key.levelMajor = 3;
    key.tilesetMajor = 2;
    key.physics = 2;
    CTString text;
    ScoreTableRef(key).Key(text);
    EXPECT_EQ(plat::Utf16ToUtf8(text.View()), "ca894f32-3e64-4ac2-b503-087c9439dbf5/rock-garden/3/2/2");
}

}  // namespace
