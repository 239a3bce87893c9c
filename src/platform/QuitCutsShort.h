// A run of checks that a quit signal cuts short at any point: the self-test suite, which has no
// loop to take a quit and keeps nothing a quit should wait for.
#pragma once

#include <signal.h>

#include <thread>

namespace plat {

// While one stands, SIGTERM and SIGINT end the process whatever the process was started with
// and whatever started since (SDL, once a window is made, takes only signals nobody has taken):
// on a thread of its own, whenAsked(the signal's name) says so and tidies up, then the process
// ends with 128 and the signal's number. When it goes, the signals are as they were before.
class QuitCutsShort {
public:
    explicit QuitCutsShort(void (*whenAsked)(const char* signalName));
    ~QuitCutsShort();
    QuitCutsShort(const QuitCutsShort&) = delete;
    QuitCutsShort& operator=(const QuitCutsShort&) = delete;

    // The number of a quit signal that came while one stood, 0 when none did: from then on the
    // process is on its way out on the watcher's thread.
    static int SignalCame();

private:
    void Watch(void (*whenAsked)(const char* signalName));

    int readEnd_ = -1;
    int writeEnd_ = -1;
    struct sigaction termBefore_ {};
    struct sigaction intBefore_ {};
    std::thread watcher_;
};

}  // namespace plat
