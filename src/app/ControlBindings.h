// The player's rebindable controls: two codes per control (keys in one set, controller buttons in
// another), and the one rule that keeps a code on a single control, used when the options screen
// assigns one and when stored settings are read.
#pragma once

#include <cstdint>

// Game controls in their fixed order (the settings' binding actions follow it).
enum GameControl : int32_t { kControlThrust = 0, kControlTurnLeft = 1, kControlTurnRight = 2, kControlGrapple = 3 };
inline constexpr int32_t kControlCount = 4;

// The controls as the player reads them, on the Controls page and in what the game tells.
inline constexpr const char16_t* kControlNames[kControlCount] = {u"Thrust", u"Turn left", u"Turn right", u"Grapple"};

// The game controls' input-byte bits.
inline constexpr uint8_t kControlBits[kControlCount] = {4, 2, 1, 8};

// Two bindings per control (0 unbound): virtual keys in one instance, controller codes in another.
struct ControlBindings {
    int32_t primary[kControlCount] = {};
    int32_t secondary[kControlCount] = {};

    // Takes the code off the other controls and makes it this control's primary (the old
    // primary becomes the secondary; a control's own secondary swaps with its primary).
    void Assign(int32_t control, int32_t code);
    // Whether any control has the code in either slot.
    bool Binds(int32_t code) const {
        for (int32_t c = 0; c < kControlCount; ++c)
            if (primary[c] == code || secondary[c] == code) return true;
        return false;
    }
    bool operator==(const ControlBindings&) const = default;
};

// Stored bindings with no code on two controls or twice on one: each is assigned again, the last
// control first and the secondary before the primary, so the earlier control keeps a shared code
// and bindings without one come back as they were, each in its slot.
ControlBindings WithoutSharedCodes(const ControlBindings& stored);

// The key that, while flying, holds the view still or has it follow the ship again: C, or, when
// the player has put C on a control, the first of V, H and B that no control has; 0 when every
// one of them flies the ship.
int32_t ViewHoldKeyOf(const ControlBindings& keys);

// The input byte from the keyboard: each control whose bound key the test says is down.
uint8_t PollKeyBits(const ControlBindings& keys, bool (*keyDown)(int32_t));
