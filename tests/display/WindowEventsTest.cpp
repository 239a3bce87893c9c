// Two real windows, one after the other: what the first hears as it closes (losing the keyboard)
// is its own, and the window open after it is not told of it. A window another program destroys
// is heard of as a close, whatever was asked of it before the word came.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/Events.h"
#include "platform/Window.h"
#include "support/HangGuard.h"
#include "support/ManagedDisplay.h"

namespace {

std::unique_ptr<plat::Window> Open(bool hidden, std::string& error) {
    plat::WindowOptions options;
    options.hidden = hidden;
    // As large as the display: the pointer is over it, so it has the keyboard.
    options.positioned = true;
    options.width = 4000;
    options.height = 4000;
    return plat::Window::Create(options, error);
}

// The activation messages waiting now: +1 a gain, -1 a loss, in order.
std::string Activations() {
    plat::Window::Settle();
    std::string seen;
    plat::Msg message;
    while (plat::PeekEvent(message))
        if (message.id == plat::kMsgActivate) seen += message.active ? "+" : "-";
    return seen;
}

TEST(WindowEvents, AClosedWindowsLossOfTheKeyboardDoesNotReachTheNextWindow) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    std::string error;
    std::unique_ptr<plat::Window> first = Open(false, error);
    ASSERT_NE(first, nullptr) << error;
    std::string heard;
    for (int32_t i = 0; i < 50 && heard.find('+') == std::string::npos; ++i) heard += Activations();
    ASSERT_NE(heard.find('+'), std::string::npos) << "the first window never had the keyboard: " << heard;

    // The next window is made while the first still lives, then the first closes.
    std::unique_ptr<plat::Window> next = Open(true, error);
    ASSERT_NE(next, nullptr) << error;
    Activations();
    first.reset();
    EXPECT_EQ(Activations(), "") << "the closed window's news reached the next one";
    next.reset();
}

// The game's frames reach the display until it hears of the window's end: a refusal of one must
// not end the game, and the end comes as a close.
void DrawUntilClosed(plat::Window& window) {
    bool closed = false;
    const auto deadline = fyqtest::HangGuardEnd();
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        window.MakeCurrent();
        window.Swap();
        plat::Window::Settle();
        plat::Msg message;
        while (plat::PeekEvent(message)) closed = closed || message.id == plat::kMsgClose;
    }
    EXPECT_TRUE(closed) << "the destroyed window was never heard of as a close";
    EXPECT_TRUE(window.DestroyedFromOutside());
}

// The game's own window, destroyed by another program; xdotool ends after the display server has
// carried that out.
void DestroyFromOutside() {
    const std::string close = "xdotool search --pid " + std::to_string(getpid()) + " | xargs -r -n 1 xdotool windowclose";
    ASSERT_EQ(std::system(close.c_str()), 0);
}

// Another program destroys the window as soon as it is there (before its GL context is made, which
// would read what the server no longer says of it), before its first frame (the GL then has nothing
// to draw into, and its refusal is the GL's own), or between two frames.
TEST(WindowEvents, AWindowAnotherProgramDestroysEndsInACloseWhenever) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    ASSERT_TRUE(fyqtest::OnPath("xdotool")) << "xdotool is not installed (scripts/install-deps installs it)";
    enum When { kAsItAppears, kBeforeTheFirstFrame, kBetweenTwoFrames };
    for (const When when : {kAsItAppears, kBeforeTheFirstFrame, kBetweenTwoFrames}) {
        SCOPED_TRACE(when == kAsItAppears          ? "as it appears"
                     : when == kBeforeTheFirstFrame ? "before its first frame"
                                                    : "between two frames");
        if (when == kAsItAppears) plat::Window::RunBeforeTheContextForTests(DestroyFromOutside);
        std::string error;
        std::unique_ptr<plat::Window> window = Open(false, error);
        plat::Window::RunBeforeTheContextForTests(nullptr);
        if (when == kAsItAppears) {
            // Nothing to draw in: the game is told so, and ends as a close ends it.
            EXPECT_EQ(window, nullptr);
            EXPECT_TRUE(plat::Window::ClosedAsMade()) << error;
            continue;
        }
        ASSERT_NE(window, nullptr) << error;
        EXPECT_FALSE(plat::Window::ClosedAsMade());
        if (when == kBetweenTwoFrames) {
            window->Swap();
            Activations();
        }
        DestroyFromOutside();
        DrawUntilClosed(*window);
    }
}

}  // namespace
