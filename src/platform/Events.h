// The window's messages: SDL's events turned into a small message record whose ids are the
// numbers the game's message log has always shown (0x0100 a key down, 0x0200 a mouse move, ...),
// with keys as Windows virtual-key codes. The loop peeks, takes, or waits for one.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace plat {

enum MessageId : uint32_t {
    kMsgNone = 0,
    kMsgMove = 0x0003,
    kMsgSize = 0x0005,
    kMsgActivate = 0x0006,
    kMsgPaint = 0x000F,
    kMsgClose = 0x0010,
    kMsgQuit = 0x0012,
    kMsgKeyDown = 0x0100,
    kMsgKeyUp = 0x0101,
    kMsgChar = 0x0102,
    kMsgSysKeyDown = 0x0104,
    kMsgMouseMove = 0x0200,
    kMsgLButtonDown = 0x0201,
    kMsgLButtonUp = 0x0202,
    kMsgMouseWheel = 0x020A,
};

struct Msg {
    uint32_t id = kMsgNone;
    int32_t vk = 0;          // key messages: the virtual-key code
    bool repeat = false;     // a key held down that repeats
    bool alt = false;        // Alt was held
    bool active = false;     // activation: gained (true) or lost
    std::u16string text;     // characters typed
    int32_t x = 0;           // mouse position in the client area
    int32_t y = 0;
    int32_t code = 0;        // the quit message's exit code
    int32_t wheel = 0;       // the wheel's notches: away from the player (up) positive
};

// Takes the next message; false when none waits. A closed window's messages are dropped.
bool PeekEvent(Msg& message);
// Sleeps until a message waits (or 100 ms pass, so timers still run).
void WaitEvent();
// Queues a close request (Quit, F12, the window's close) or the quit message with its exit code.
void PostClose();
void PostQuit(int32_t code);
// Drops every queued message not yet taken (a closed window's quit among them).
void DiscardPostedEvents();
// Keeps the display and the system awake while a level is flown (on), or lets them sleep.
void KeepAwake(bool on);

// Typed characters arrive only while this is on.
void SetTextInput(bool on);

// Queues a key press as if typed (a pad's Start, scripted input in tests).
void PostKeyDown(int32_t vk);

// Hears, while it lives, whether the game's window is closed, for a wait the loop does not drive
// (a message box): the messages stay for the loop to take. A close already waiting counts.
class CloseWatch {
public:
    CloseWatch();
    ~CloseWatch();
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;
    // Takes in what the system has for the window by now: whether a close was among it.
    bool Heard();

private:
    std::atomic<bool> heard_{false};
    bool watching_ = false;
};

}  // namespace plat
