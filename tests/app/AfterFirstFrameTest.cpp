// What waits for a window's first frame runs once, in order, when the main loop's first pass has
// drawn; what comes later runs at once; a window closed before its first frame drops it.
#include <gtest/gtest.h>

#include <string>

#include "app/StartupMark.h"

namespace {

TEST(AfterFirstFrame, WaitsForTheFirstPassThenRunsOnceInOrder) {
    std::string ran;
    NoteWindowOpened();
    AfterFirstFrame([&] { ran += "a"; });
    AfterFirstFrame([&] {
        ran += "b";
        // Asked for while the waiting work runs: nothing waits any more.
        AfterFirstFrame([&] { ran += "c"; });
    });
    EXPECT_EQ(ran, "");

    RunWorkAfterFirstFrame();
    EXPECT_EQ(ran, "abc");
    RunWorkAfterFirstFrame();
    EXPECT_EQ(ran, "abc") << "ran twice";
    AfterFirstFrame([&] { ran += "d"; });
    EXPECT_EQ(ran, "abcd") << "work asked for after the first frame waits";

    // A new window waits for its own first frame.
    NoteWindowOpened();
    AfterFirstFrame([&] { ran += "e"; });
    EXPECT_EQ(ran, "abcd");
    RunWorkAfterFirstFrame();
    EXPECT_EQ(ran, "abcde");
}

TEST(AfterFirstFrame, AWindowClosedBeforeItsFirstFrameDropsWhatWaited) {
    std::string ran;
    NoteWindowOpened();
    AfterFirstFrame([&] { ran += "gone"; });
    DropWorkAfterFirstFrame();
    NoteWindowOpened();
    AfterFirstFrame([&] { ran += "next"; });
    RunWorkAfterFirstFrame();
    EXPECT_EQ(ran, "next");
}

}  // namespace
