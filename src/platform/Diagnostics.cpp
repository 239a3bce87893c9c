// Diagnostics: the debugger output (opt-in through FYQ_DEBUG_OUTPUT) and the "FYQ: " log line.
#include "platform/Diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Text.h"

namespace plat {

namespace {

// Held for a whole text, so that lines from different threads do not mix within this process.
std::mutex g_outputLock;

// Loops because write may take only part of the bytes; a call interrupted by a signal is repeated,
// and other errors drop the rest silently.
void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (n == 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void DebugOutputA(std::string_view text) {
    const char* target = std::getenv("FYQ_DEBUG_OUTPUT");
    if (target == nullptr || target[0] == 0 || text.empty()) return;
    std::lock_guard<std::mutex> hold(g_outputLock);
    if (target[0] == '-' && target[1] == 0) {
        std::fflush(stderr);
        WriteAll(STDERR_FILENO, text);
        return;
    }
    // O_APPEND puts each write at the file's current end, so earlier output is kept.
    int fd = ::open(target, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    WriteAll(fd, text);
    ::close(fd);
}

void DebugOutput(std::u16string_view text) {
    // Spares the UTF-8 conversion when output is off; DebugOutputA still does the full check.
    if (std::getenv("FYQ_DEBUG_OUTPUT") == nullptr) return;
    DebugOutputA(Utf16ToUtf8(text));
}

void LogLine(std::u16string_view text) {
    std::string line = "FYQ: " + Utf16ToUtf8(text) + "\n";
    // Must come before the lock below: DebugOutputA takes the same non-recursive mutex itself.
    DebugOutputA(line);
    std::lock_guard<std::mutex> hold(g_outputLock);
    std::fflush(stderr);
    WriteAll(STDERR_FILENO, line);
}

}  // namespace plat
