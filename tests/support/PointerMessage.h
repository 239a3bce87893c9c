// A pointer message as the window hands it to the game: a press, a move or a release at x, y.
#pragma once

#include <cstdint>

#include "platform/Events.h"

namespace fyqtest {

inline plat::Msg Mouse(uint32_t id, int32_t x, int32_t y) {
    plat::Msg m;
    m.id = id;
    m.x = x;
    m.y = y;
    return m;
}

}  // namespace fyqtest
