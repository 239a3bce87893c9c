// The frame the game's window shows now, drawn, read back and written as a PNG under the build
// folder's "screens" for a person to look at: the display tests that walk the menus and fly a run
// both check their pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "content/Catalogue.h"
#include "platform/Image.h"
#include "platform/PngWriter.h"
#include "platform/Text.h"
#include "render/ViewHost.h"

namespace fyqtest {

struct Frame : plat::DecodedPixels {
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu; }
};

// Writes the frame as a PNG under the build folder's "screens".
inline void WritePng(const Frame& frame, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(FYQ_BUILD_DIR) / "screens";
    std::filesystem::create_directories(folder);
    std::string message;
    const std::u16string path = plat::Utf8ToUtf16((folder / (name + ".png")).string());
    EXPECT_TRUE(plat::WritePngFile(path, frame.pixels.data(), frame.width, frame.height, frame.width, message))
        << message;
}

// Draws the run in play, or the screen the front end shows, and returns it (empty when the back
// buffer cannot be read).
inline Frame Shoot(const std::string& scratch, const std::string& name) {
    g_ViewHost.captureOutputPath = scratch + "/frame.ppm";
    if (InPlay) PresentGameFrame(&TheCatalogue(), FrontEnd().Overlay());
    else FrontEnd().Tick();
    g_ViewHost.captureOutputPath.clear();
    Frame frame;
    g_ViewHost.ClientSize(frame.width, frame.height);
    const Surface& buffer = g_ViewHost.backBuffer;
    if (!buffer.IsUsable() || buffer.width < frame.width || buffer.height < frame.height) return Frame();
    frame.pixels.resize(size_t(frame.width) * size_t(frame.height));
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            buffer.UnmapPixel(buffer.ReadRaw(x, y), r, g, b);
            frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    WritePng(frame, name);
    return frame;
}

}  // namespace fyqtest
