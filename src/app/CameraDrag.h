// Dragging the view with the mouse while a level is shown and the camera does not follow a ship:
// the level follows the pointer, held in the client area with the drag cursor.
#pragma once

namespace plat {
struct Msg;
}

// Takes a mouse message when it belongs to a drag of the view: a button press with no screen
// showing, a level loaded and the camera left where it is; the moves while it lasts. A button
// release always ends a drag and is passed on. True when the message was used.
bool CameraDragMessage(const plat::Msg& message);
// Ends a drag (the window closing, a level closing).
void EndCameraDrag();
