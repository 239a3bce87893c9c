// The games online in the game's own window, with more rooms than the list shows at once: the
// mouse wheel turned over the list on the display (xdotool's buttons 4 and 5, as a mouse gives
// them) scrolls it to the last room and back, through the window's messages and the front end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "diagnostics/TestHttpServer.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/RoomsController.h"
#include "net/NetplaySession.h"
#include "online/ServerAddress.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "screens/RoomsScreen.h"
#include "support/ClosedPort.h"
#include "support/HangGuard.h"
#include "support/ManagedDisplay.h"
#include "support/ShownWindow.h"
#include "support/TestText.h"

namespace {

class RoomsWheel : public fyqtest::ShownWindowTest {
protected:
    void TearDown() override {
        SetFrontEndState(kStateMainMenu);
        EndNetplay();
        Netplay().rendezvousOverride = CTString();
        ReadServerUrl() = savedUrl;
        ShownWindowTest::TearDown();
    }
    // Passes of the game's loop (with a moment between for the X server and the list's fetch)
    // until done() holds; false when the hang guard ran out first.
    template <typename Done>
    bool PassUntil(Done done) {
        return fyqtest::WaitUntil([&] {
            Pass(1);
            return done();
        }, std::chrono::milliseconds(2));
    }
    CTString savedUrl = ReadServerUrl();
};

TEST_F(RoomsWheel, TheWheelOverTheListScrollsItToTheLastRoomAndBack) {
    ASSERT_TRUE(fyqtest::OnPath("xdotool")) << "xdotool is not installed (scripts/install-deps installs it)";
    const std::string build = plat::Utf16ToUtf8(FormatVersion(BuildVersion()).View());
    std::string rooms = "{\"rooms\":[";
    for (int i = 0; i < 20; ++i)
        rooms += std::string(i ? "," : "") + "{\"code\":\"W" + std::to_string(i) + "\",\"host\":\"Host " +
                 std::to_string(i) + "\",\"players\":" + (i < 12 ? "1" : "4") + ",\"seats\":4,\"build\":\"" + build +
                 "\"}";
    rooms += "]}";
    TestHttpServer http;
    http.SetRoute("/api/v1/rooms", 200, rooms);
    ASSERT_TRUE(http.Start());
    ReadServerUrl() = CTString(plat::Utf8ToUtf16("http://127.0.0.1:" + std::to_string(http.Port())));
    Netplay().rendezvousOverride = fyqtest::ClosedRendezvous();
    SetFrontEndState(kStateOnlineGames);
    ASSERT_TRUE(PassUntil([] { return RoomsScreen.lines.size() == 20; })) << Narrow(RoomsScreen.emptyText);
    const CUIWidget* last = RoomsScreen.WidgetById(RoomsScreen.lines.back().id);
    const CUIWidget* first = RoomsScreen.WidgetById(RoomsScreen.lines.front().id);
    ASSERT_TRUE(last != nullptr && first != nullptr);
    ASSERT_FALSE(RoomsScreen.IsInView(*last)) << "the list shows every room at once: nothing to scroll";

    // The pointer over the list, a fifth of the way across the window and a half of the way down.
    int32_t width = 0, height = 0;
    window->ClientSize(width, height);
    const std::string over = "mousemove --window \"$(xdotool search --pid " + std::to_string(getpid()) +
                             " | head -n 1)\" " + std::to_string(width / 5) + " " + std::to_string(height / 2);
    ASSERT_EQ(std::system(("xdotool " + over + " > /dev/null").c_str()), 0);
    ASSERT_EQ(std::system("xdotool click --repeat 8 --delay 20 5 > /dev/null"), 0);
    EXPECT_TRUE(PassUntil([last] { return RoomsScreen.IsInView(*last); })) << "the wheel never brought the last room";
    Shown("rooms-wheel-down");
    ASSERT_EQ(std::system("xdotool click --repeat 8 --delay 20 4 > /dev/null"), 0);
    EXPECT_TRUE(PassUntil([first] { return RoomsScreen.IsInView(*first); })) << "the wheel never brought the first back";
    http.Stop();
}

}  // namespace
