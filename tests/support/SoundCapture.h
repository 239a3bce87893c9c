// The world's sounds heard while a capture lives, for the tests that check which sound a body
// makes and how loud; the router before it is put back at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "world/WorldSound.h"

namespace fyqtest {

struct HeardSound {
    int32_t id;
    const CGraphicObject* object;
    int32_t volume;
};

class SoundCapture {
public:
    SoundCapture() : previous_(SetWorldSoundRouter(Listen)) { Log().clear(); }
    ~SoundCapture() { SetWorldSoundRouter(previous_); }
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    // Every sound since the capture began, in the order played.
    const std::vector<HeardSound>& Heard() const { return Log(); }

private:
    // The router is a plain function, so what it hears is kept outside the object.
    static std::vector<HeardSound>& Log() {
        static std::vector<HeardSound> heard;
        return heard;
    }
    static void Listen(int32_t id, const CGraphicObject* object, double, double, int32_t volume, int32_t) {
        Log().push_back({id, object, volume});
    }

    WorldSoundRouter previous_;
};

}  // namespace fyqtest
