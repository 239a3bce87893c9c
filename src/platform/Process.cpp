// The process: arguments (UTF-8 argv as UTF-16), environment, id and user name.
#include "platform/Process.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <climits>

#include <poll.h>
#include <spawn.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/Clock.h"

#include "platform/Text.h"

namespace plat {

namespace {

std::vector<std::u16string> g_args;

// Lock-free, so the handler may touch them.
std::atomic<int32_t> g_quitSignals{0};
std::atomic<int> g_endAtOnceCode{-1};

// The line a quit signal writes as it ends the process, while a QuitEndsAtOnce stands.
std::atomic<const char*> g_endingLine{nullptr};

void OnQuitSignal(int) {
    const int code = g_endAtOnceCode.load();
    if (code >= 0) _exit(code);
    if (const char* line = g_endingLine.load()) {
        size_t length = 0;
        while (line[length] != 0) ++length;
        while (length > 0) {
            const ssize_t n = ::write(STDERR_FILENO, line, length);
            if (n <= 0) break;
            line += n;
            length -= static_cast<size_t>(n);
        }
        _exit(1);
    }
    g_quitSignals.fetch_add(1);
}

}  // namespace

void CatchQuitSignals() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // The other threads' waits (sockets, the audio device) go on as if nothing came.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int32_t QuitSignalsCaught() { return g_quitSignals.load(); }

void EndAtOnceOnQuitSignal(int code) { g_endAtOnceCode.store(code < 0 ? 0 : code); }

QuitEndsAtOnce::QuitEndsAtOnce(const std::u16string& line)
    : line_("FYQ: " + Utf16ToUtf8(line) + "\n"), before_(g_endingLine.exchange(line_.c_str())) {}

QuitEndsAtOnce::~QuitEndsAtOnce() { g_endingLine.store(before_); }

void SetArgs(int argc, char** argv) {
    std::vector<std::u16string> args;
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        args.push_back(Utf8ToUtf16(argv[i]));
    }
    g_args = std::move(args);  // main sets them once, before any other thread starts
}

const std::vector<std::u16string>& Args() {
    return g_args;
}

bool GetEnvA(const char* name, std::string& out) {
    out.clear();
    if (name == nullptr) return false;
    const char* value = std::getenv(name);
    if (value == nullptr) return false;
    out = value;
    return true;
}

bool GetEnv(const char* name, std::u16string& out) {
    std::string value;
    bool exists = GetEnvA(name, value);
    out = Utf8ToUtf16(value);
    return exists;
}

bool HasEnv(const char* name) { return name != nullptr && std::getenv(name) != nullptr; }

uint32_t ProcessId() { return static_cast<uint32_t>(::getpid()); }

bool LowerThisThreadsPriority() {
    // On Linux a thread's nice value is its own, set through its thread id.
    const id_t thread = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, thread, 19) == 0;
}

void WaitForProcessExit(uint32_t pid, uint32_t timeoutMs) {
    // kill() and pidfd_open() read 0 and negative ids as process groups: never wait on those.
    if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) return;
    const auto id = static_cast<pid_t>(pid);
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, id, 0);
    if (fd >= 0) {
        pollfd entry{static_cast<int>(fd), POLLIN, 0};
        ::poll(&entry, 1, static_cast<int>(timeoutMs));
        ::close(static_cast<int>(fd));
        return;
    }
    if (errno == ESRCH) return;
#endif
    const uint32_t start = TimeMs();
    while (::kill(id, 0) == 0 || errno == EPERM) {
        if (TimeMs() - start >= timeoutMs) return;
        SleepMs(50);
    }
}

int Spawn(const std::u16string& path, const std::vector<std::u16string>& args, uint32_t& pid) {
    pid = 0;
    const std::string file = Utf16ToUtf8(path);
    std::vector<std::string> words;
    words.reserve(args.size());
    for (const std::u16string& a : args) words.push_back(Utf16ToUtf8(a));
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (int rc = ::posix_spawn_file_actions_init(&actions); rc != 0) return rc;
    // Whatever this process has open (sockets, the settings, the log) stays with it.
    int rc = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    if (rc == 0) rc = ::posix_spawn(&child, file.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) pid = static_cast<uint32_t>(child);
    return rc;
}

std::u16string UserName() {
    const auto size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384u, '\0');
    passwd entry{};
    passwd* found = nullptr;
    for (;;) {
        int rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        break;
    }
    if (found != nullptr && found->pw_name != nullptr && found->pw_name[0] != 0) {
        return Utf8ToUtf16(found->pw_name);
    }
    std::string user;
    if (GetEnvA("USER", user) && !user.empty()) return Utf8ToUtf16(user);
    return u"Anonymous";
}

}  // namespace plat
