// Test 46: the mixer measured (levels, placement, voices, samples and the device), then the
// sound library, a pack's own sounds and sounds in a world.
#pragma once

#include <cstdint>

void TestAudio();
// The library, pack and world sections of test 46.
void TestSoundLibrary();

// What the device section reads of an output as it measures its pace: the frames handed over so
// far, a clock, and a short wait. The suite's is the real output's and the real clock.
class DevicePace {
public:
    virtual ~DevicePace() = default;
    virtual uint64_t FramesHandedOver() = 0;
    virtual uint32_t NowMs() = 0;
    virtual void WaitMs(uint32_t ms) = 0;
};

struct HandOver {
    uint64_t handed = 0;     // every frame handed over, the buffer included
    uint64_t taken = 0;      // those handed over during the wait
    uint32_t elapsedMs = 0;  // the time the wait took, by the clock read at its start and its end
};

// The device's pace measured by its clock: the wait and what was handed over in it.
HandOver MeasureHandOver(DevicePace& device, int32_t rate);
// "at a plausible rate for 150ms and a buffer": what the wait measured, held against the rate.
bool PlausibleRate(const HandOver& measured, int32_t rate);
