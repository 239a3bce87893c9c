// Two real windows, one after the other: what the first hears as it closes (losing the keyboard)
// is its own, and the window open after it is not told of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Events.h"
#include "platform/Window.h"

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

}  // namespace
