// A named pipe where a test's file should be, and a guard for the calls that might wait on it: a
// call that has not come back long after it should have is released by opening the pipe's other
// end, and the test is told so (it fails instead of hanging).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/HangGuard.h"

namespace fyqtest {

// Makes a named pipe at path; false when it could not be made.
inline bool MakeNamedPipe(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

// Runs call on a thread of its own. True when it came back by itself within the guard; false when
// it was still waiting on the pipe at path and had to be released.
inline bool ComesBackWithoutAPartner(const std::filesystem::path& path, const std::function<void()>& call,
                                     std::chrono::seconds guard = HangGuard()) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        call();
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool byItself = done;
    // Either end opened here wakes an open waiting for the other (read and write, never blocking).
    while (!done) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    worker.join();
    return byItself;
}

}  // namespace fyqtest
