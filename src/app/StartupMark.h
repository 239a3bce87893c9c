// What waits for the first menu frame: the level behind the menus starts after it, and with
// $FYQ_STARTUP_MARK naming a file the first main menu frame drawn writes one line there, so a
// start can be timed from outside. One-off set-up that can wait (reading the music's soundfont,
// the update check) waits for the window's first frame of any kind: on two cores it would
// otherwise take the time the first frame is drawn in.
#pragma once

#include <functional>

// Called after each menu pass has drawn.
void NoteMenuFrameDrawn();
// Whether a menu frame has been on the window: one-off set-up that can wait waits for it.
bool MenuFrameShown();
// A new window has shown nothing yet.
void NoteWindowOpened();

// Runs work once the main loop's first pass after the window opened has drawn its frame (or is
// about to wait for an event), in the order given; at once when that pass has been.
void AfterFirstFrame(std::function<void()> work);
// The main loop's pass has drawn its frame, or waits for an event: what waited runs now.
void RunWorkAfterFirstFrame();
// The window closes: what still waits is dropped, for the window it was for is gone.
void DropWorkAfterFirstFrame();
