#include "frontend/CaptureScreens.h"

#include <string_view>

#include "content/Catalogue.h"
#include "frontend/FrontEndControllers.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/JoinController.h"
#include "frontend/LevelTableController.h"
#include "frontend/LibraryController.h"
#include "frontend/LobbyController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/OptionsController.h"
#include "frontend/RecordsController.h"
#include "frontend/ResultController.h"
#include "frontend/RoomsController.h"
#include "ui/UIKitScreen.h"

CUIScreen* CaptureOverlayScreen = nullptr;

namespace {

int32_t FirstLevelNumber() {
    const auto* first = static_cast<const CLevelObject*>(TheCatalogue().levels.GetHead());
    return first ? first->number : 0;
}

void LocalTablePreview() {
    LocalTableSample = true;
    TableWorldTab = false;
    TableLevel = FirstLevelNumber();
}

void WorldTablePreview() {
    WorldTableSample = true;
    TableWorldTab = true;
    TableLevel = FirstLevelNumber();
}

void RecordsPreview() { RecordsSample = true; }

struct CaptureScreen {
    const char16_t* name;
    int32_t state;
    void (*preview)();
};

// The screens whose state shows a plain notice in this build are drawn as that notice.
constexpr CaptureScreen kScreens[] = {
    {u"levels", kStateLevelSelect, nullptr},     {u"options", kStateOptions, nullptr},
    {u"controls", kStateOptions, nullptr},       {u"scores", kStateLevelTable, LocalTablePreview},
    {u"worldscores", kStateLevelTable, WorldTablePreview}, {u"about", kStateAbout, nullptr},
    {u"multiplayer", kStateMultiplayer, nullptr}, {u"join", kStateJoin, nullptr},
    {u"rooms", kStateOnlineGames, nullptr},      {u"lobby", kStateLobby, nullptr},
    {u"update", kStateUpdate, nullptr},          {u"identity", kStateOnlineName, nullptr},
    {u"library", kStateLevelsOnline, nullptr},   {u"records", kStateRecords, RecordsPreview},
    {u"kit", kStateKitBoard, nullptr},           {u"result", kStateResult, nullptr},
};

}  // namespace

void ShowCaptureScreen(const CTString& name, int32_t levelNumber) {
    UISampleData = true;
    CaptureSample = true;
    // Over a flown run the kit board is drawn over the game, and the run stays flown.
    if (InPlay && name.View() == std::u16string_view(u"kit")) {
        KitScreen.Build(false);
        CaptureOverlayScreen = &KitScreen;
        return;
    }
    // The online screens show their samples: no server is asked, and no name of this machine's.
    SampleLibrary = true;
    LobbySampleMode = true;
    RoomsFlow().sampleMode = true;
    NameScreenSample = true;
    // The result's table and typed name are the sample's, not this player's.
    ResultSampleData = true;
    int32_t state = kStateMainMenu;
    for (const CaptureScreen& screen : kScreens) {
        if (name.View() != std::u16string_view(screen.name)) continue;
        if (screen.preview) screen.preview();
        state = screen.state;
    }
    SetFrontEndState(state);
    if (state == kStateLevelSelect && levelNumber != 0) BuildLevelSelect(levelNumber);
    // With a level behind it the board is built again, its second field being typed in: the
    // board's second picture.
    if (state == kStateKitBoard && levelNumber != 0) KitScreen.Build(true);
    // The options open on their first page, even when they show already; the controls are their third.
    if (state == kStateOptions) BuildOptions(name.View() == std::u16string_view(u"controls") ? 2 : 0);
}
