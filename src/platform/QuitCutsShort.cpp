#include "platform/QuitCutsShort.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace plat {

namespace {

// The pipe's end the signal handler writes the signal's number to; -1 when none stands.
std::atomic<int> g_cutShortPipe{-1};
std::atomic<int> g_cutShortBy{0};

void OnQuitCuttingShort(int number) {
    const int saved = errno;
    const int to = g_cutShortPipe.load();
    if (to >= 0) g_cutShortBy.store(number);
    const unsigned char byte = static_cast<unsigned char>(number);
    if (to >= 0 && ::write(to, &byte, 1) < 0) {
        // Nothing to be done from a signal handler: the pipe is the only way out.
    }
    errno = saved;
}

}  // namespace

QuitCutsShort::QuitCutsShort(void (*whenAsked)(const char* signalName)) {
    int ends[2];
    // Without a pipe the signals stay as they are: a quit still ends the run, unsaid.
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    g_cutShortBy.store(0);
    g_cutShortPipe.store(writeEnd_);
    watcher_ = std::thread([this, whenAsked] { Watch(whenAsked); });
    struct sigaction action {};
    action.sa_handler = OnQuitCuttingShort;
    sigemptyset(&action.sa_mask);
    // The run's own waits (sockets, sleeps) go on as if nothing came, until the watcher ends it.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &termBefore_);
    sigaction(SIGINT, &action, &intBefore_);
}

QuitCutsShort::~QuitCutsShort() {
    if (readEnd_ < 0) return;
    sigaction(SIGTERM, &termBefore_, nullptr);
    sigaction(SIGINT, &intBefore_, nullptr);
    g_cutShortPipe.store(-1);
    // 0 is no signal's number: the watcher's sign to go.
    const unsigned char stop = 0;
    while (::write(writeEnd_, &stop, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
    ::close(readEnd_);
    ::close(writeEnd_);
}

int QuitCutsShort::SignalCame() { return g_cutShortBy.load(); }

void QuitCutsShort::Watch(void (*whenAsked)(const char* signalName)) {
    unsigned char number = 0;
    ssize_t n;
    do {
        n = ::read(readEnd_, &number, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1 || number == 0) return;
    whenAsked(number == SIGINT ? "SIGINT" : "SIGTERM");
    _exit(128 + number);
}

}  // namespace plat
