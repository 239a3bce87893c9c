// A front end that hands every call to the game's own: a test child overrides only what it
// watches, and is otherwise the front end the game runs with.
#pragma once

#include "app/FrontEndHook.h"

namespace fyqtest {

// Passes each call it overrides straight to one wrapped front end and returns that one's answer
// unchanged, keeping no state but the reference. A child sees only calls made through the wrapper:
// what the wrapped object calls on itself never comes back here. A method given a default body in
// IFrontEnd needs its own forward here, or that default would run in place of the wrapped object's
// version.
class ForwardingFrontEnd : public IFrontEnd {
public:
    // Binds to the caller's object without copying or owning it, so that object must outlive the
    // wrapper.
    explicit ForwardingFrontEnd(IFrontEnd& real) : real_(real) {}
    void SetState(int32_t state) override { real_.SetState(state); }
    bool HasScreen() const override { return real_.HasScreen(); }
    // The pointer is the wrapped front end's own, so calls made on the overlay bypass this class.
    IUIOverlay* Overlay() const override { return real_.Overlay(); }
    void Tick() override { real_.Tick(); }
    void PollPad() override { real_.PollPad(); }
    void ReleaseHeldInput() override { real_.ReleaseHeldInput(); }
    void PollBackground() override { real_.PollBackground(); }
    bool WorkToFinishAtQuit() const override { return real_.WorkToFinishAtQuit(); }
    void ShowWorkToFinish() override { real_.ShowWorkToFinish(); }
    void FinishBackgroundWork() override { real_.FinishBackgroundWork(); }
    void StartBackgroundChecks() override { real_.StartBackgroundChecks(); }
    void ConfigureScoresClient() override { real_.ConfigureScoresClient(); }
    uint8_t PadGameBits() const override { return real_.PadGameBits(); }
    IUIOverlay* UpdateHud() override { return real_.UpdateHud(); }
    void Pause() override { real_.Pause(); }
    void Resume() override { real_.Resume(); }
    void LeaveForRun() override { real_.LeaveForRun(); }
    void KeyDown(int32_t key) override { real_.KeyDown(key); }
    bool BindingKey(int32_t key, bool repeat) override { return real_.BindingKey(key, repeat); }
    void Char(char16_t c) override { real_.Char(c); }
    void MouseMove(int32_t x, int32_t y) override { real_.MouseMove(x, y); }
    void Click(int32_t x, int32_t y) override { real_.Click(x, y); }
    void Wheel(int32_t x, int32_t y, int32_t notches) override { real_.Wheel(x, y, notches); }
    void ReadFaces() override { real_.ReadFaces(); }
    void WindowOpened() override { real_.WindowOpened(); }
    void WindowClosing() override { real_.WindowClosing(); }
    void ShowNotice(int32_t state, const CTString& text) override { real_.ShowNotice(state, text); }
    void ShowCaptureScreen(const CTString& name, int32_t level) override { real_.ShowCaptureScreen(name, level); }
    IUIOverlay* Screen() const override { return real_.Screen(); }
    const WorldFont* WorldText(int32_t slot) const override { return real_.WorldText(slot); }

protected:
    // Protected so that an override can still pass its call on; one that doesn't keeps it from the
    // wrapped front end.
    IFrontEnd& real_;
};

}  // namespace fyqtest
