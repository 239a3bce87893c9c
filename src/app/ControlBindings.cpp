/*
 * Keeps each key or button code on one control at a time. Assign moves a code and tidies the slots
 * it leaves; WithoutSharedCodes rebuilds stored bindings through it, while the other two functions
 * only read.
 */
#include "app/ControlBindings.h"

void ControlBindings::Assign(int32_t control, int32_t code) {
    if (control < 0 || control >= kControlCount) return;
    for (int32_t other = 0; other < kControlCount; ++other) {
        if (other == control) continue;
        if (secondary[other] == code) secondary[other] = 0;
        if (primary[other] == code) {
            // The other control's secondary moves up, so losing its primary does not leave it a
            // lone secondary.
            primary[other] = secondary[other];
            secondary[other] = 0;
        }
    }
    if (primary[control] != code) {
        // With primary 65 and secondary 66, assigning 66 gives primary 66 and secondary 65;
        // assigning 67 gives 67 and 65, and 66 drops out.
        secondary[control] = primary[control];
        primary[control] = code;
    }
}

int32_t ViewHoldKeyOf(const ControlBindings& keys) {
    // A key the player put on a control stays that control's; the hold moves on to a free one.
    constexpr int32_t kViewHoldKeys[] = {'C', 'V', 'H', 'B'};
    for (const int32_t key : kViewHoldKeys)
        if (!keys.Binds(key)) return key;
    return 0;
}

ControlBindings WithoutSharedCodes(const ControlBindings& stored) {
    ControlBindings resolved;
    for (int32_t control = kControlCount - 1; control >= 0; --control) {
        // Zero is skipped because Assign would match it against other controls' empty slots.
        if (stored.secondary[control] != 0) resolved.Assign(control, stored.secondary[control]);
        if (stored.primary[control] != 0) {
            resolved.Assign(control, stored.primary[control]);
        } else {
            // A secondary alone stays the secondary.
            resolved.secondary[control] = resolved.primary[control];
            resolved.primary[control] = 0;
        }
    }
    return resolved;
}

uint8_t PollKeyBits(const ControlBindings& keys, bool (*keyDown)(int32_t)) {
    uint8_t bits = 0;
    for (int32_t c = 0; c < kControlCount; ++c) {
        const bool down = (keys.primary[c] != 0 && keyDown(keys.primary[c])) ||
                          (keys.secondary[c] != 0 && keyDown(keys.secondary[c]));
        if (down) bits |= kControlBits[c];
    }
    return bits;
}
