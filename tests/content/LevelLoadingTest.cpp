// Loading a listed level for flying: the working grid with turned cells baked, the ship's and
// drum's starts with their fallbacks, failures, and the description written on request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "content/Catalogue.h"

using content_test::ReadFile;
using content_test::ScratchFolder;
using content_test::Wide;
using content_test::WriteFile;

namespace {

// Turns tile 4 into variant 200 (+ the turn), refuses every other tile.
class FakeTurnedTiles final : public ITurnedTileTable {
public:
    // Only the count is cleared, which is how the tests see that clearing the variants reached the
    // table.
    void Reset() override { baked = 0; }
    int32_t Bake(int32_t tile, int32_t orientation, int32_t) override {
        // A negative id means no variant: the cell then keeps its own tile and is counted in
        // unrotated.
        if (tile != 4) return -1;
        // Counts successful calls, not distinct variants, so baking the same tile and turn twice
        // would count two.
        ++baked;
        return 200 + orientation;
    }
    int32_t SourceTileId(int32_t id) const override { return id >= 200 ? 4 : id; }
    int32_t BakedCount() const override { return baked; }
    int32_t baked = 0;
};

// The grid and extra are pasted in as raw JSON. The size is fixed at 3 by 2, so the grid needs two
// rows of three cells, and a non-empty extra must begin with its own comma.
std::string LevelText(const std::string& id, const std::string& grid, const std::string& extra) {
    return "{ \"format\": \"fyq-level\", \"version\": 1, \"id\": \"" + id + "\", \"name\": \"Level " + id +
           "\", \"size\": [3, 2], \"grid\": " + grid + extra + " }\n";
}

class LevelLoading : public ::testing::Test {
protected:
    // The table is registered by address and belongs to the fixture, so TearDown has to unregister
    // it before the fixture is destroyed.
    void SetUp() override { SetTurnedTileTable(&table_); }
    void TearDown() override { SetTurnedTileTable(nullptr); }

    // One pack holding the given level documents, in a catalogue of its own.
    Catalogue& Load(const std::vector<std::string>& documents) {
        const std::filesystem::path pack = folder_ / "pack";
        std::filesystem::create_directories(pack);
        for (size_t i = 0; i < documents.size(); ++i) {
            // Files are lettered by position (level-a, level-b); the tests find a level by the id
            // inside the document, not by this name.
            WriteFile(pack / ("level-" + std::string(1, static_cast<char>('a' + i)) + ".fyq.json"), documents[i]);
        }
        // Replaces any earlier catalogue, so a reference returned by a previous Load dangles after
        // this.
        catalogue_ = std::make_unique<Catalogue>(std::vector<CTString>{CTString(std::u16string_view(Wide(pack)))});
        return *catalogue_;
    }

    FakeTurnedTiles table_;
    ScratchFolder folder_;
    // Declared last so that it is destroyed first, while the folder and the table still exist.
    std::unique_ptr<Catalogue> catalogue_;
};

TEST_F(LevelLoading, StartsComeFromTheFirstShipAndDrum) {
    Catalogue& catalogue = Load({LevelText("a", "[[1,1,1],[1,4,1]]",
                                           ", \"entities\": [{\"type\": \"rock\", \"pos\": [1, 1]},"
                                           " {\"type\": \"ship\", \"pos\": [10, 20], \"dir\": 5},"
                                           " {\"type\": \"drum\", \"pos\": [30, 40], \"dir\": 7},"
                                           " {\"type\": \"ship\", \"pos\": [99, 99]}]")});
    ASSERT_TRUE(catalogue.LoadLevel(catalogue.FindLevel(u"a")));
    EXPECT_EQ(catalogue.levelId, CTString(u"a"));
    EXPECT_EQ(catalogue.levelName, CTString(u"Level a"));
    // The rock listed first is passed over, and the second ship at (99, 99) does not replace the
    // first.
    EXPECT_EQ(catalogue.shipX, 10);
    EXPECT_EQ(catalogue.shipY, 20);
    EXPECT_EQ(catalogue.shipDir, 5);
    EXPECT_EQ(catalogue.drumX, 30);
    EXPECT_EQ(catalogue.drumY, 40);
    EXPECT_EQ(catalogue.drumDir, 7);
    EXPECT_EQ(catalogue.widthCells, 3);
    EXPECT_EQ(catalogue.heightCells, 2);
    // The document gives no tile size, so the default of 64 px applies: 3 * 64 = 192 and 2 * 64 =
    // 128.
    EXPECT_EQ(catalogue.widthPx, 192);
    EXPECT_EQ(catalogue.heightPx, 128);
    ASSERT_NE(catalogue.grid, nullptr);
    // Cells are stored row by row, so index 4 is row 1, column 1 (1 * 3 + 1).
    EXPECT_EQ(catalogue.grid[4], 4);
    EXPECT_EQ(catalogue.orient, nullptr);
}

TEST_F(LevelLoading, StartsFallBackToRoleCellsThenFixedPoints) {
    Catalogue& catalogue = Load({LevelText("marked", "[[1,1,1],[1,30,1]]", ""), LevelText("bare", "[[1,1,1],[1,4,1]]", "")});
    ASSERT_TRUE(catalogue.LoadLevel(catalogue.FindLevel(u"marked")));
    EXPECT_EQ(catalogue.drumX, 96);  // the centre of the drum marker at cell (1, 1)
    EXPECT_EQ(catalogue.drumY, 96);
    // Nothing in this level marks a ship, so the ship takes its fixed point although the drum
    // found a marker.
    EXPECT_EQ(catalogue.shipX, 100);
    EXPECT_EQ(catalogue.shipY, 100);

    ASSERT_TRUE(catalogue.LoadLevel(catalogue.FindLevel(u"bare")));
    // The second load on the same catalogue must not keep the 96, 96 of the level before.
    EXPECT_EQ(catalogue.drumX, 920);
    EXPECT_EQ(catalogue.drumY, 860);
    EXPECT_EQ(catalogue.drumDir, 0);
}

TEST_F(LevelLoading, TurnedCellsAreBakedOrLeftUnrotated) {
    Catalogue& catalogue = Load({LevelText("turned", "[[4,5,4],[1,4,1]]", ", \"orient\": [[1,2,0],[3,0,4]]")});
    ASSERT_TRUE(catalogue.LoadLevel(catalogue.FindLevel(u"turned")));
    ASSERT_NE(catalogue.orient, nullptr);
    // Cell by cell: tile 4 with turn 1 becomes 200 + 1, tile 5 with turn 2 is refused, the tile 4
    // cells with turn 0 stay as they are, and tile 1 with turns 3 and 4 is refused twice.
    const std::vector<uint16_t> want = {201, 5, 4, 1, 4, 1};
    EXPECT_EQ(std::vector<uint16_t>(catalogue.grid, catalogue.grid + 6), want);
    EXPECT_EQ(catalogue.unrotated, 3u);  // tile 5 and both turned tile 1 cells could not be turned
    EXPECT_EQ(table_.BakedCount(), 1);
    EXPECT_EQ(SourceTileId(201), 4);
    EXPECT_EQ(SourceTileId(33), 33);
    // The level document itself keeps its own ids.
    EXPECT_EQ(catalogue.level.grid[0], 4);

    catalogue.ClearRotationVariants();
    EXPECT_EQ(catalogue.grid, nullptr);
    EXPECT_EQ(catalogue.orient, nullptr);
    EXPECT_EQ(catalogue.unrotated, 0u);
    EXPECT_EQ(table_.BakedCount(), 0);
}

TEST_F(LevelLoading, WithoutATurnedTileTableEveryTurnedCellKeepsItsTile) {
    SetTurnedTileTable(nullptr);
    Catalogue& catalogue = Load({LevelText("turned", "[[4,4,4],[1,1,1]]", ", \"orient\": [[1,1,0],[0,0,0]]")});
    ASSERT_TRUE(catalogue.LoadLevel(catalogue.FindLevel(u"turned")));
    EXPECT_EQ(catalogue.grid[0], 4);
    // Tile 4 could be turned by the fake, but with no table both turned cells count as unrotated.
    EXPECT_EQ(catalogue.unrotated, 2u);
    // With no table to ask, an id is its own source, where the fake would have answered 4.
    EXPECT_EQ(SourceTileId(201), 201);
}

TEST_F(LevelLoading, RefusesWhatIsNotThere) {
    Catalogue& catalogue = Load({LevelText("a", "[[1,1,1],[1,4,1]]", "")});
    EXPECT_FALSE(catalogue.LoadLevel(nullptr));
    CLevelObject stranger;
    stranger.id = u"no-such-level";
    EXPECT_FALSE(catalogue.LoadLevel(&stranger));
    // Neither refusal leaves a working grid behind.
    EXPECT_EQ(catalogue.grid, nullptr);
}

TEST_F(LevelLoading, DescribesWhatItLoadedWhenAsked) {
    Catalogue& catalogue = Load({LevelText("a", "[[1,1,1],[1,4,1]]", ", \"entities\": [{\"type\": \"ship\", \"pos\": [10, 20]}]")});
    const std::filesystem::path dump = folder_ / "dump";
    ::setenv("FYQ_DUMP_COLLISION", dump.c_str(), 1);
    // The result is kept and asserted only after the variable is unset, because a failing ASSERT
    // returns at once and would leave it set for later tests.
    const bool loaded = catalogue.LoadLevel(catalogue.FindLevel(u"a"));
    ::unsetenv("FYQ_DUMP_COLLISION");
    ASSERT_TRUE(loaded);
    const std::string text = ReadFile(dump.string() + ".level.txt");
    EXPECT_NE(text.find("name       Level a\n"), std::string::npos) << text;
    EXPECT_NE(text.find("id         a\n"), std::string::npos);
    EXPECT_NE(text.find("size       192 x 128 px = 3 x 2 tiles\n"), std::string::npos);
    EXPECT_NE(text.find("ship       (10,20) dir 0\n"), std::string::npos);
    // The document places no drum, so the description shows the fallback start.
    EXPECT_NE(text.find("drum       (920,860) dir 0\n"), std::string::npos);
    EXPECT_NE(text.find("pack       1 of 1, id "), std::string::npos);
    EXPECT_NE(text.find("rotation   none\n"), std::string::npos);
}

}  // namespace
