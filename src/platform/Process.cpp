// The process: arguments (UTF-8 argv as UTF-16), environment, id and user name.
#include "platform/Process.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include <climits>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <pwd.h>
#include <sched.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"

#include "platform/Text.h"

namespace plat {

namespace {

std::vector<std::u16string> g_args;

// Lock-free, so the handler may touch them.
std::atomic<int32_t> g_quitSignals{0};
std::atomic<int> g_endAtOnceCode{-1};

// The line a main thread held up after a quit ends the process with, while an EndlessWait stands.
std::atomic<const char*> g_endingLine{nullptr};
// The first quit signal's number (0: none yet), and what the process was started with for them.
std::atomic<int> g_firstQuitSignal{0};
struct sigaction g_startedWithInt {};
struct sigaction g_startedWithTerm {};

// The quit watch's end of a pipe the handler writes to: a quit came.
int g_quitCameWrite = -1;
int g_quitCameRead = -1;

// A main thread held up after a quit is given this long to come round to it.
constexpr int64_t kHeldUpMs = 3000;
// Keeping what the game keeps as it ends is given this long when another thread keeps it, or the
// display has gone, or a quit came while the main thread kept it.
constexpr unsigned kKeepingSeconds = 3;

pthread_t g_mainThread{};
std::atomic<pid_t> g_mainThreadId{0};
// The signal that holds the main thread where it is while another thread keeps what it can.
int g_holdSignal = 0;
std::atomic<bool> g_mainHeld{false};
void (*g_keepWhenHeldUp)() = nullptr;
// When the main loop last came round, and when the first and the latest quit came (steady
// milliseconds; -1: none yet).
std::atomic<int64_t> g_lastRound{0};
std::atomic<int64_t> g_firstQuitMs{-1};
std::atomic<int64_t> g_lastQuitMs{-1};
// The main thread has set out on the game's end by its own road.
std::atomic<bool> g_onItsWayOut{false};
// The thread keeping what the game keeps as it ends (0: none yet), and since when.
std::atomic<pid_t> g_keeper{0};
std::atomic<int64_t> g_keepingSince{0};
std::atomic<int> g_keepingCode{1};
// The code the game ends with once the main thread has kept all it keeps (-1: not yet).
std::atomic<int> g_endKeptCode{-1};

int64_t SteadyMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

pid_t ThisThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Async-signal-safe.
void WriteError(const char* line) {
    size_t length = 0;
    while (line[length] != 0) ++length;
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, line, length);
        if (n <= 0) break;
        line += n;
        length -= static_cast<size_t>(n);
    }
}

void OnQuitSignal(int number) {
    const int code = g_endAtOnceCode.load();
    if (code >= 0) _exit(code);
    const int saved = errno;
    int noSignal = 0;
    g_firstQuitSignal.compare_exchange_strong(noSignal, number);
    const int64_t now = SteadyMs();
    int64_t none = -1;
    g_firstQuitMs.compare_exchange_strong(none, now);
    g_lastQuitMs.store(now);
    g_quitSignals.fetch_add(1);
    if (g_quitCameWrite >= 0) (void)!::write(g_quitCameWrite, "q", 1);
    errno = saved;
}

[[noreturn]] void EndKeepingTooLong() {
    WriteError("FYQ: Keeping what the game keeps as it ends took too long: it ends without the rest\n");
    _exit(g_keepingCode.load());
}

void OnKeepingTooLong(int) { EndKeepingTooLong(); }

[[noreturn]] void EndAsKept() {
    WriteError("FYQ: The game had kept what it keeps as it ends, and the system's own work at exit was held up "
               "after a quit: it ends\n");
    _exit(g_endKeptCode.load());
}

// In the main thread, held while another thread keeps what it can and ends the process.
void HoldHere(int) {
    g_mainHeld.store(true);
    for (;;) ::pause();
}

bool ClaimTheKeeping() {
    pid_t nobody = 0;
    const pid_t me = ThisThreadId();
    if (g_keeper.compare_exchange_strong(nobody, me)) {
        g_keepingSince.store(SteadyMs());
        return true;
    }
    return nobody == me;
}

// The main thread is held up after a quit: held where it is, and what can be kept is kept here.
// Held up in an endless wait (a display server's first answer), it ends there with that wait's
// line, keeping nothing: the game has not yet begun anything to keep.
void TakeOverTheEnd() {
    if (!ClaimTheKeeping()) return;
    if (const char* line = g_endingLine.load()) {
        WriteError(line);
        _exit(1);
    }
    ::pthread_kill(g_mainThread, g_holdSignal);
    // A thread in a system call that the kernel does not interrupt (a disk's) is held as it comes out.
    for (int i = 0; i < 100 && !g_mainHeld.load(); ++i) ::poll(nullptr, 0, 10);
    KeepAndEnd(u"Asked to quit, and the game was held up for " + Utf8ToUtf16(std::to_string(kHeldUpMs / 1000)) +
                   u" seconds without coming to it (by the display server, or by a step or a frame that runs "
                   u"long): it ends, keeping what it can",
               g_keepWhenHeldUp, 1);
}

// How long a thread has run and waited its turn for a processor, in ns, from its scheduler
// statistics; false when the system keeps none for it.
bool ReadThreadPace(const char* path, int64_t& ran, int64_t& queued) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return false;
    text[n] = 0;
    unsigned long long running = 0, waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return false;
    ran = static_cast<int64_t>(running);
    queued = static_cast<int64_t>(waiting);
    return true;
}

// A thread's state letter from its stat file (R running or waiting its turn for a processor, D
// waiting on the disk, S asleep, T stopped, ...); 0 when it cannot be read.
char ThreadState(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = 0;
    // After the name in brackets, which may hold anything.
    const char* end = std::strrchr(text, ')');
    return end != nullptr && end[1] == ' ' ? end[2] : 0;
}

// Whether a thread in that state goes at the pace of the machine itself: running or waiting its
// turn for a processor, or waiting on the disk (which a busy machine slows too, and which no
// signal interrupts: a process ends only once its threads come out of it).
bool AtTheMachinesPace(char state) { return state == 'R' || state == 'D'; }

// How far a process's threads have gone (the watcher and the main thread left out of the game's
// own): the time they ran or waited their turn for a processor (ns), which the system counts only
// once a thread gets one, and whether one of them goes at the machine's pace now.
struct Progress {
    bool known = false;
    int64_t paced = 0;
    bool machinePaced = false;
};

Progress ProgressOf(pid_t pid) {
    Progress progress;
    char folder[64];
    std::snprintf(folder, sizeof folder, "/proc/%d/task", static_cast<int>(pid));
    DIR* tasks = ::opendir(folder);
    if (tasks == nullptr) return progress;
    const bool game = pid == ::getpid();
    while (const dirent* task = ::readdir(tasks)) {
        const long tid = std::strtol(task->d_name, nullptr, 10);
        if (tid <= 0 || (game && (tid == g_mainThreadId.load() || tid == ThisThreadId()))) continue;
        char path[96];
        std::snprintf(path, sizeof path, "%s/%ld/schedstat", folder, tid);
        int64_t ran = 0, queued = 0;
        if (!ReadThreadPace(path, ran, queued)) continue;
        progress.known = true;
        progress.paced += ran + queued;
        std::snprintf(path, sizeof path, "%s/%ld/stat", folder, tid);
        if (AtTheMachinesPace(ThreadState(path))) progress.machinePaced = true;
    }
    ::closedir(tasks);
    return progress;
}

// The process at the other end of a descriptor the game waits on: a local socket's peer (the
// game itself for one between its threads), or the process a process descriptor stands for; 0
// when that cannot be known (a pipe, a remote peer).
pid_t PartyAt(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0) return peer.pid;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
    std::FILE* info = std::fopen(path, "re");
    if (info == nullptr) return 0;
    pid_t pid = 0;
    char line[128];
    while (std::fgets(line, sizeof line, info) != nullptr) {
        int value = 0;
        if (std::sscanf(line, "Pid: %d", &value) == 1 && value > 0) pid = value;
    }
    std::fclose(info);
    return pid;
}

// The process the main thread waits on now, from the system call it is blocked in: the game's own
// other threads for a lock or a condition, the peer of what it reads or polls; 0 when it runs, or
// waits on what cannot be known.
pid_t PartyTheMainThreadWaitsOn() {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(g_mainThreadId.load()));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[256];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = 0;
    long call = -1;
    unsigned long long first = 0, second = 0;
    if (std::sscanf(text, "%ld %llx %llx", &call, &first, &second) != 3) return 0;
    switch (call) {
    case SYS_futex: return ::getpid();
    case SYS_read:
    case SYS_readv:
    case SYS_recvfrom:
    case SYS_recvmsg: return PartyAt(static_cast<int>(first));
    case SYS_poll:
    case SYS_ppoll: {
        // The descriptors it polls, read from its own stack (it may have moved on: then they are
        // only numbers).
        pollfd polled[8];
        const size_t count = std::min<unsigned long long>(second, 8);
        iovec here{polled, count * sizeof(pollfd)};
        iovec there{reinterpret_cast<void*>(first), count * sizeof(pollfd)};
        if (::process_vm_readv(::getpid(), &here, 1, &there, 1, 0) != static_cast<ssize_t>(count * sizeof(pollfd)))
            return 0;
        for (size_t i = 0; i < count; ++i)
            if (const pid_t party = polled[i].fd >= 0 ? PartyAt(polled[i].fd) : 0) return party;
        return 0;
    }
    default: return 0;
    }
}

// The main thread's pace: how long it has run and waited its turn for a processor (ns), and
// whether it goes at the machine's pace now.
struct MainPace {
    bool known = false;
    int64_t ran = 0;
    int64_t queued = 0;
    bool machinePaced = false;
};

MainPace MainThreadPace() {
    MainPace pace;
    char path[64];
    const int tid = static_cast<int>(g_mainThreadId.load());
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", tid);
    pace.known = ReadThreadPace(path, pace.ran, pace.queued);
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
    pace.machinePaced = AtTheMachinesPace(ThreadState(path));
    if (pace.known) return pace;
    // Without scheduler statistics, its processor time alone.
    clockid_t clock{};
    timespec used{};
    if (::pthread_getcpuclockid(g_mainThread, &clock) == 0 && ::clock_gettime(clock, &used) == 0) {
        pace.known = true;
        pace.ran = int64_t(used.tv_sec) * 1000000000 + used.tv_nsec;
    }
    return pace;
}

// How long, of the time since the last look, the main thread could have come to a quit and did
// not: its clock runs at the pace the machine gives the game. Time it ran counts; time it waited
// its turn for a processor or waited on the disk does not; time it was blocked otherwise counts unless what it waited on (the
// display server, another of the game's threads, a process it waits for) ran or waited its turn
// meanwhile: a busy machine slows them, a stopped or hung one holds them still.
class HeldUpClock {
public:
    // Since the last look, in ms; whether the main thread ran meanwhile in ran.
    int64_t Look(int64_t nowMs, bool& ran) {
        const MainPace pace = MainThreadPace();
        const int64_t wallNs = (nowMs - beforeMs_) * 1000000;
        int64_t counted = wallNs;
        ran = !pace.known || pace.ran != before_.ran;
        if (pace.known && before_.known) {
            const int64_t ranNs = pace.ran - before_.ran;
            // The system counts a wait for a processor once the wait is over: a thread waiting its
            // turn (or on the disk) at either look waited on the machine meanwhile, and that wait
            // may show later.
            const bool waitedOnTheMachine = pace.machinePaced || before_.machinePaced;
            const int64_t blockedNs = std::max<int64_t>(0, wallNs - ranNs - (pace.queued - before_.queued));
            bool partyWentOn = false;
            if (party_ != 0) {
                const Progress progress = ProgressOf(party_);
                partyWentOn = progress.known && (progress.machinePaced || progress.paced != partyPacedBefore_);
            }
            counted = std::min(wallNs, ranNs + (partyWentOn || waitedOnTheMachine ? 0 : blockedNs));
        }
        const pid_t party = PartyTheMainThreadWaitsOn();
        partyPacedBefore_ = party != 0 ? ProgressOf(party).paced : 0;
        party_ = party;
        before_ = pace;
        beforeMs_ = nowMs;
        return std::max<int64_t>(0, counted / 1000000);
    }

private:
    MainPace before_;
    int64_t beforeMs_ = SteadyMs();
    pid_t party_ = 0;
    int64_t partyPacedBefore_ = 0;
};

// From the first quit on, the main loop must come round every few seconds; once the main thread
// has set out on the game's end, it need only run (a busy machine slows it, a display server that
// stopped answering holds it still). Once it keeps what the game keeps as it ends (settings and
// scores, however large they are), it is left to finish, unless a quit comes after it began: that
// one ends it within a few seconds. The seconds are the held-up clock's.
void WatchTheQuit() {
    HeldUpClock clock;
    int64_t lastRan = 0;
    int64_t heldSince = -1;  // the wentOn the held time counts from
    int64_t held = 0;
    for (;;) {
        const int64_t firstQuit = g_firstQuitMs.load();
        pollfd came{g_quitCameRead, POLLIN, 0};
        ::poll(&came, 1, firstQuit >= 0 ? 100 : -1);
        char drained[64];
        while (::read(g_quitCameRead, drained, sizeof drained) > 0) {
        }
        if (firstQuit < 0) continue;
        const int64_t now = SteadyMs();
        const bool endKept = g_endKeptCode.load() >= 0;
        if (g_keeper.load() != 0 && !endKept) {
            const int64_t lastQuit = g_lastQuitMs.load();
            if (lastQuit >= g_keepingSince.load() && now - lastQuit >= int64_t(kKeepingSeconds) * 1000)
                EndKeepingTooLong();
            continue;
        }
        bool ran = false;
        const int64_t counted = clock.Look(now, ran);
        if (ran) lastRan = now;
        const int64_t cameRound = std::max(firstQuit, g_lastRound.load());
        const int64_t wentOn = g_onItsWayOut.load() ? std::max(cameRound, lastRan) : cameRound;
        if (wentOn != heldSince) {
            heldSince = wentOn;
            held = 0;
        } else {
            held += counted;
        }
        if (held >= kHeldUpMs) {
            if (endKept) EndAsKept();
            TakeOverTheEnd();
        }
    }
}

}  // namespace

void CatchQuitSignals() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    static bool watching = false;
    g_mainThread = ::pthread_self();
    g_mainThreadId.store(ThisThreadId());
    g_lastRound.store(SteadyMs());
    if (!watching) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
        g_quitCameRead = ends[0];
        g_quitCameWrite = ends[1];
        g_holdSignal = SIGRTMIN + 2;
        struct sigaction hold {};
        hold.sa_handler = HoldHere;
        sigemptyset(&hold.sa_mask);
        sigaction(g_holdSignal, &hold, nullptr);
        // It waits on the pipe alone, holding nothing another thread may need (a fork of the
        // video's start finds it so).
        std::thread(WatchTheQuit).detach();
    }
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // The other threads' waits (sockets, the audio device) go on as if nothing came.
    action.sa_flags = SA_RESTART;
    // What the process was started with is kept from the first call, for the console modes.
    sigaction(SIGINT, &action, watching ? nullptr : &g_startedWithInt);
    sigaction(SIGTERM, &action, watching ? nullptr : &g_startedWithTerm);
    watching = true;
}

void KeepWhenHeldUp(void (*keep)()) { g_keepWhenHeldUp = keep; }

int32_t QuitSignalsCaught() { return g_quitSignals.load(); }

void MainLoopComesRound() { g_lastRound.store(SteadyMs(), std::memory_order_relaxed); }

void MainThreadOnItsWayOut() { g_onItsWayOut.store(true); }

bool KeepsAsTheGameEnds() {
    if (ClaimTheKeeping()) return true;
    if (ThisThreadId() == g_mainThreadId.load()) {
        for (;;) ::pause();
    }
    return false;
}

void GameEndKept(int code) {
    // The few seconds count from here, not from a quit that came before the keeping.
    g_lastRound.store(SteadyMs());
    g_endKeptCode.store(code < 0 ? 1 : code);
}

void KeepAndEnd(std::u16string_view line, void (*keep)(), int code) {
    EndAtOnceOnQuitSignal(code);
    g_keepingCode.store(code);
    signal(SIGALRM, OnKeepingTooLong);
    alarm(kKeepingSeconds);
    LogLine(line);
    if (keep != nullptr) keep();
    std::fflush(nullptr);
    _exit(code);
}

void LeaveQuitSignalsToTheSystem() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (g_quitCameWrite < 0) return;
    sigaction(SIGINT, &g_startedWithInt, nullptr);
    sigaction(SIGTERM, &g_startedWithTerm, nullptr);
    // One that came before is the system's to take now, as it would have been.
    if (const int number = g_firstQuitSignal.load()) ::raise(number);
}

void EndAtOnceOnQuitSignal(int code) { g_endAtOnceCode.store(code < 0 ? 0 : code); }

EndlessWait::EndlessWait(const std::u16string& line)
    : line_("FYQ: " + Utf16ToUtf8(line) + "\n"), before_(g_endingLine.exchange(line_.c_str())) {}

EndlessWait::~EndlessWait() { g_endingLine.store(before_); }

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

bool MarkThisThreadAsBatchWork() {
    sched_param none{};
    return ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &none) == 0;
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
