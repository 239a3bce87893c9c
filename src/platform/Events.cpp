#include "platform/Events.h"

#include <SDL.h>

#include "platform/Keyboard.h"

namespace plat::events {

bool Poll(Event& event) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        event = Event{};
        switch (e.type) {
            case SDL_QUIT: event.kind = Kind::Quit; return true;
            case SDL_KEYDOWN:
                event.key = keys::VirtualKeyFromScancode(e.key.keysym.scancode);
                if (event.key == 0) event.key = keys::VirtualKeyFromKeycode(e.key.keysym.sym);
                if (event.key == 0) break;
                event.kind = Kind::KeyDown;
                return true;
            case SDL_TEXTINPUT:
                event.kind = Kind::Text;
                event.text = keys::TypedUnits(e.text.text);
                return true;
            case SDL_MOUSEMOTION:
                event.kind = Kind::MouseMove;
                event.x = e.motion.x;
                event.y = e.motion.y;
                return true;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button != SDL_BUTTON_LEFT) break;
                event.kind = Kind::MouseDown;
                event.x = e.button.x;
                event.y = e.button.y;
                return true;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    event.kind = Kind::Resized;
                    return true;
                }
                break;
            default: break;
        }
    }
    return false;
}

void SetTextInput(bool on) {
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
}

}  // namespace plat::events
