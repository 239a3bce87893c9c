// What waits for the first menu frame: the level behind the menus starts after it, and with
// $FYQ_STARTUP_MARK naming a file the first main menu frame drawn writes one line there, so a
// start can be timed from outside.
#pragma once

// Called after each menu pass has drawn.
void NoteMenuFrameDrawn();
// Whether a menu frame has been on the window: one-off set-up that can wait waits for it.
bool MenuFrameShown();
// A new window has shown nothing yet.
void NoteWindowOpened();
