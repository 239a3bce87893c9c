// A window whose GL context cannot be had is refused with a message in words, and nothing is
// left open. The dummy video driver has no OpenGL at all.
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Window, NoOpenGlMeansNoWindowAndAReason) {
    const char* saved = std::getenv("SDL_VIDEODRIVER");
    const std::string keep = saved != nullptr ? saved : "";
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    plat::WindowOptions options;
    options.hidden = true;
    std::string error;
    const auto window = plat::Window::Create(options, error);
    if (saved != nullptr)
        ::setenv("SDL_VIDEODRIVER", keep.c_str(), 1);
    else
        ::unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(window, nullptr);
    EXPECT_NE(error.find("OpenGL"), std::string::npos) << error;
    EXPECT_FALSE(plat::IsFunctionKeyHeld(9));
}

}  // namespace
