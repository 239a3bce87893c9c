// What the screens' tests share: the six window sizes and two prompt styles of a layout pass, the
// count of drawing calls that leave the view, overlapping texts, what was drawn read as words, and
// pictures for people to see.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/PngWriter.h"
#include "platform/Text.h"
#include "support/DrawnWords.h"
#include "support/SurfaceBlock.h"
#include "ui/InputMapping.h"
#include "ui/UIFaces.h"
#include "ui/UIScreen.h"
#include "ui/UISink.h"

namespace screens_test {

struct WindowSize {
    int32_t w, h;
};
inline constexpr WindowSize kSizes[6] = {{1280, 720}, {960, 640}, {1024, 768}, {800, 600}, {1920, 1080}, {2560, 1440}};
inline constexpr int32_t kStyles[2] = {kInputKeyboard, kInputController};
// The smallest window and a large one: what a narrow or a wide window must not take away.
inline constexpr WindowSize kSmallAndLarge[2] = {{640, 480}, {1920, 1080}};

// Installs the faces; restores the input mode the test changed.
struct ScreenTest : ::testing::Test {
    int32_t savedMode = 0;
    void SetUp() override {
        ASSERT_TRUE(InstallUIFaces()) << "the UI faces did not install from the resources";
        savedMode = InputMode;
        InputMode = kInputKeyboard;
    }
    void TearDown() override { InputMode = savedMode; }
};

// One render of the screen at a window size into a recording.
inline std::vector<UIDrawRecord> RenderAt(CUIScreen& screen, int32_t w, int32_t h) {
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, w, h});
    screen.Render(kit);
    return sink.Records();
}

inline int32_t CountLeavingView(const std::vector<UIDrawRecord>& records, int32_t w, int32_t h) {
    int32_t n = 0;
    for (const UIDrawRecord& r : records) n += (r.left < 0 || r.top < 0 || r.right > w || r.bottom > h) ? 1 : 0;
    return n;
}

inline std::string Describe(const UIDrawRecord& r) {
    return plat::Utf16ToUtf8(r.Text()) + " [" + std::to_string(r.left) + "," + std::to_string(r.top) + " - " +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + "]";
}

// Pairs of texts whose letters overlap. A text's recorded box is its face's whole line; the
// letters stand in roughly its middle (from 15 % to 80 % of the line's height, descenders left
// out), which is what two lines set close to each other must keep apart.
inline std::vector<std::string> OverlappingTexts(const std::vector<UIDrawRecord>& records) {
    const auto ink = [](const UIDrawRecord& r, double part) { return r.top + part * (r.bottom - r.top); };
    std::vector<std::string> found;
    for (size_t i = 0; i < records.size(); ++i) {
        const UIDrawRecord& a = records[i];
        if (a.kind != 1 || a.right <= a.left) continue;
        for (size_t j = i + 1; j < records.size(); ++j) {
            const UIDrawRecord& b = records[j];
            if (b.kind != 1 || b.right <= b.left) continue;
            const int32_t dx = std::min(a.right, b.right) - std::max(a.left, b.left);
            const double dy = std::min(ink(a, 0.8), ink(b, 0.8)) - std::max(ink(a, 0.15), ink(b, 0.15));
            if (dx > 0 && dy > 0) found.push_back(Describe(a) + " over " + Describe(b));
        }
    }
    return found;
}

// The recording's texts as a player reads them, and whether a sentence is there word by word.
inline std::u16string AllText(const std::vector<UIDrawRecord>& records) { return test_support::DrawnWords(records); }
inline bool WordsInOrder(const std::u16string& drawn, std::u16string_view text) { return test_support::SaysInOrder(drawn, text); }

inline bool HasText(const std::vector<UIDrawRecord>& records, std::u16string_view text) {
    for (const UIDrawRecord& r : records)
        if (r.kind == 1 && r.Text() == text) return true;
    return false;
}

// Draws the screen on the software canvas over a dark ground and writes it under the build
// folder for a person to look at; returns the pixels for the test to check.
inline test_support::SurfaceBlock DrawPicture(CUIScreen& screen, int32_t w, int32_t h, const std::string& name) {
    test_support::SurfaceBlock block(w, h, 0xFF203040u);
    screen.DrawCanvas(block.surface, Rect{0, 0, w, h}, 0, 0);
    const std::string folder = std::string(FYQ_BUILD_DIR) + "/screen-pictures";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name + ".png";
    std::string message;
    EXPECT_TRUE(plat::WritePngFile(plat::Utf8ToUtf16(path), block.words.data(), w, h, w, message)) << message;
    return block;
}

}  // namespace screens_test
