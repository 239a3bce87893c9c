// Texts wrapped into a panel, drawn whole at every window size: letters measure differently at
// each pixel size, and a line wrapped for one size and cut short at another loses its words.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ScreenTestSupport.h"
#include "diagnostics/ScreenMockups.h"

namespace {

using namespace screens_test;

// Checks that a known sentence on each of a dozen screens reaches the sink complete, however its
// lines are broken. A panel entry pairs a factory for a prepared screen with the sentence expected
// on it; the screen is rendered into a sink that joins the drawn texts, and the sentence is
// searched for in the result. Blanks are removed from both sides, because a line break may swallow
// the space between two words. Each size is tried on a screen that has already been drawn at
// earlier sizes and on a new one.
std::u16string WithoutBlanks(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text)
        if (c != u' ') out += c;
    return out;
}

// Every text drawn, whole, in drawing order, blanks left out (the recording sink keeps only the
// start of a long line).
class WholeTextSink final : public IUISink {
public:
    // Texts are joined with no separator and without regard to colour or position, so a sentence
    // is found only if its lines are drawn one straight after another.
    std::u16string drawn;
    void FillRect(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
    void DrawText(const FontAtlas&, int32_t, int32_t, std::u16string_view text, uint32_t) override {
        drawn += WithoutBlanks(text);
    }
};

// A new sink for each call keeps the words of an earlier size from making up for words lost at
// this one.
std::u16string DrawnAt(CUIScreen& screen, int32_t w, int32_t h) {
    WholeTextSink sink;
    screen.Render(UIKit(sink, PixelRect{0, 0, w, h}));
    return sink.drawn;
}

struct Panel {
    const char* name;
    // A factory rather than a screen, because the test needs a new, identically prepared screen
    // for each size besides the one it keeps.
    std::function<std::unique_ptr<CUIScreen>()> make;
    std::u16string text;
};

template <typename S>
std::unique_ptr<CUIScreen> Made(std::unique_ptr<S> screen) {
    // Ownership moves to the base pointer, so S has to derive from CUIScreen.
    return std::unique_ptr<CUIScreen>(std::move(screen));
}

struct WrappedTexts : ScreenTest {};

TEST_F(WrappedTexts, ArePutInTheirPanelsWholeAtEverySize) {
    const std::vector<Panel> panels = {
        {"the library's box",
         [] {
             auto s = std::make_unique<CLibraryScreen>();
             MockLibrary(*s);
             return Made(std::move(s));
         },
         u"Escapement: a canister left in the barrel chamber of a clock the size of a building."},
        {"the options' help",
         [] {
             auto s = std::make_unique<COptionsScreen>();
             MockOptions(*s);
             // The focus is moved after the build, since the help expected here is that of the
             // sound volume option and a build chooses a focus of its own.
             s->Build(0);
             s->Focus(kOptionSoundVolume);
             return Made(std::move(s));
         },
         u"How loud the game's effects are. Each change plays a knock at the new level."},
        {"the lobby's level",
         [] {
             auto s = std::make_unique<CLobbyScreen>();
             MockLobby(*s, 3, true, true);
             return Made(std::move(s));
         },
         u"A freighter came apart in the belt and its three canisters went three ways: into the pocket behind the "
         u"station, out under the planet, and to the far side past the moon."},
        {"the lobby's standing beside the room's code",
         [] {
             auto s = std::make_unique<CLobbyScreen>();
             MockLobby(*s, 3, true, true);
             // Set after the mock with no further Build, so the changed subtitle has to be picked
             // up by rendering alone.
             s->subtitle = u"Hosted by you, listed for anyone online to find. Server 12 ms away.";
             return Made(std::move(s));
         },
         u"Hosted by you, listed for anyone online to find. Server 12 ms away."},
        {"the lobby's note on the host's copy",
         [] {
             auto s = std::make_unique<CLobbyScreen>();
             MockLobby(*s, 3, false, true);
             // The note replaces whatever the mock set, and the Build that follows lays the screen
             // out with it.
             s->levelNote = u"The host's copy could not be fetched: nothing came from the server for 20 seconds";
             s->Build(0);
             return Made(std::move(s));
         },
         u"The host's copy could not be fetched: nothing came from the server for 20 seconds"},
        {"the lobby's note beside the level button",
         [] {
             auto s = std::make_unique<CLobbyScreen>();
             // The same note field as in the entry before, but with the mock's third argument true
             // instead of false, so the note is tried in both arrangements of the lobby.
             MockLobby(*s, 3, true, true);
             s->levelNote = u"Somebody here is fetching your copy of it";
             s->Build(0);
             return Made(std::move(s));
         },
         u"Somebody here is fetching your copy of it"},
        {"the sound's output",
         [] {
             auto s = std::make_unique<COptionsScreen>();
             MockOptions(*s);
             // A long status full of figures and commas, put in after the mock so that the wrapped
             // text is known exactly.
             s->audioStatus = u"48000 Hz, 2 channels, 480-frame period, about 30 ms, 2 sounds from the sounds folder";
             s->Build(0);
             return Made(std::move(s));
         },
         u"48000 Hz, 2 channels, 480-frame period, about 30 ms, 2 sounds from the sounds folder"},
        {"the way to a room",
         [] {
             auto s = std::make_unique<CRoomsScreen>();
             MockRooms(*s);
             return Made(std::move(s));
         },
         u"Resting on a room measures the real path to it. Until then the figure is an estimate by way of the server."},
        {"a record's sentence",
         [] {
             auto s = std::make_unique<CRecordsScreen>();
             MockRecords(*s, 3);
             return Made(std::move(s));
         },
         u"Your 23.27s is 4th of 31 on the world's table, 2.23s behind Kit's 21.04s."},
        {"a table's ghost note",
         [] {
             auto s = std::make_unique<CTableScreen>();
             MockLevelTable(*s, 4);
             return Made(std::move(s));
         },
         u"Fly the level with this run beside you, drawn as a ghost."},
        {"a page's paragraph",
         [] {
             auto s = std::make_unique<CInfoScreen>();
             MockUpdatePage(*s, true, false, 45);
             return Made(std::move(s));
         },
         u"Version 1.1.200 is out. Online play needs it: the server lets no older build in."},
        {"a field's hint",
         [] {
             auto s = std::make_unique<CFieldScreen>();
             MockNameField(*s, u"Kit");
             return Made(std::move(s));
         },
         u"3 to 16 letters, numbers and spaces. Names that differ only in case, spacing or look-alike letters count "
         u"as one name."},
    };
    // The usual sizes and the smallest window.
    std::vector<WindowSize> sizes(std::begin(kSizes), std::end(kSizes));
    // Added last, so the resized screen reaches the smallest window after being laid out for the
    // usual sizes, and lines kept from one of those would show up as lost words.
    sizes.push_back(kSmallAndLarge[0]);
    for (const Panel& panel : panels) {
        // Stripped once per panel in the same way as the drawn text; "at the new level." becomes
        // "atthenewlevel." whether it was drawn as one line or broken after "the".
        const std::u16string whole = WithoutBlanks(panel.text);
        // One screen drawn at each size in turn, as a window is resized, and a fresh one at each.
        std::unique_ptr<CUIScreen> resized = panel.make();
        // The order of sizes matters to the resized screen only, as it carries its state from one
        // to the next; the fresh one shows whether a failure depends on that history.
        for (const WindowSize& size : sizes) {
            std::unique_ptr<CUIScreen> fresh = panel.make();
            for (CUIScreen* screen : {resized.get(), fresh.get()}) {
                const std::u16string drawn = DrawnAt(*screen, size.w, size.h);
                // The sentence may stand anywhere among the screen's other texts, but it must be
                // unbroken: a line cut short, or another text drawn between two of its lines,
                // makes the search fail.
                EXPECT_NE(drawn.find(whole), std::u16string::npos)
                    << panel.name << " at " << size.w << "x" << size.h
                    << (screen == resized.get() ? ", resized" : ", fresh") << "\n" << plat::Utf16ToUtf8(drawn);
            }
        }
    }
}

}  // namespace
