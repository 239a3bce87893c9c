#include "platform/MessageBox.h"

#include <SDL2/SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/Events.h"
#include "platform/LogText.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/Window.h"

extern char** environ;

namespace plat {
namespace {

// The box is shown by this program started again with these in its environment: the icon (its
// presence is what makes the process a box), the title, the text, and the game's process id.
constexpr char kIconVariable[] = "FYQ_MESSAGE_BOX";
constexpr char kTitleVariable[] = "FYQ_MESSAGE_BOX_TITLE";
constexpr char kTextVariable[] = "FYQ_MESSAGE_BOX_TEXT";
constexpr char kGameVariable[] = "FYQ_MESSAGE_BOX_GAME";
// The box process's exit when no box could be shown (no display): the game says the text.
constexpr int kNotShown = 3;
// A text longer than this is cut: it must fit in one environment string.
constexpr size_t kMostTextBytes = 64 * 1024;

Uint32 SdlFlags(MessageIcon icon) {
    return icon == MessageIcon::kError     ? SDL_MESSAGEBOX_ERROR
           : icon == MessageIcon::kWarning ? SDL_MESSAGEBOX_WARNING
                                           : SDL_MESSAGEBOX_INFORMATION;
}

const char* IconWord(MessageIcon icon) {
    return icon == MessageIcon::kError ? "error" : icon == MessageIcon::kWarning ? "warning" : "information";
}

MessageIcon IconOf(const std::string& word) {
    return word == "error" ? MessageIcon::kError : word == "warning" ? MessageIcon::kWarning : MessageIcon::kInformation;
}

// Line by line, each as text that cannot work on the terminal (a pack's words, a file's name).
void SayInstead(const std::string& caption, const std::string& body) {
    std::string said = EscapeLogText(caption) + ":";
    for (size_t start = 0;;) {
        const size_t end = body.find('\n', start);
        said += (start == 0 ? " " : "\n") + EscapeLogText(std::string_view(body).substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::fprintf(stderr, "%s\n", said.c_str());
}

// What the box's process writes (its toolkit, the X library saying a server's reason) comes to the
// game, which logs it a line at a time as text that cannot work on the terminal.
class BoxOutput {
public:
    BoxOutput() {
        if (pipe2(ends_, O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
        else fcntl(ends_[0], F_SETFL, O_NONBLOCK);
    }
    ~BoxOutput() {
        for (const int fd : ends_)
            if (fd >= 0) close(fd);
    }
    BoxOutput(const BoxOutput&) = delete;
    BoxOutput& operator=(const BoxOutput&) = delete;
    // The end the box writes to; -1 when there is none (its output is then the game's).
    int BoxEnd() const { return ends_[1]; }
    // The box has its end now: the game's goes, so that the box's end alone holds the pipe open.
    void Started() {
        if (ends_[1] >= 0) close(ends_[1]);
        ends_[1] = -1;
    }
    // Waits for what the box writes, at most ms.
    void Wait(int ms) {
        if (ends_[0] < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return;
        }
        pollfd ready{ends_[0], POLLIN, 0};
        if (poll(&ready, 1, ms) > 0) Read();
        // Closed by the box: nothing more comes, and poll would come back at once.
        if ((ready.revents & (POLLHUP | POLLERR)) != 0 && (ready.revents & POLLIN) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    // The box has ended: what it wrote last, a line without its end too.
    void TakeTheRest() {
        Read();
        if (!line_.empty()) LogLine(Utf8ToUtf16(EscapeLogText(line_)));
        line_.clear();
    }

private:
    void Read() {
        if (ends_[0] < 0) return;
        char bytes[4096];
        ssize_t n = 0;
        while ((n = read(ends_[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] == '\n' || line_.size() >= kLongestLine) {
                    LogLine(Utf8ToUtf16(EscapeLogText(line_)));
                    line_.clear();
                    if (bytes[i] == '\n') continue;
                }
                line_ += bytes[i];
            }
        }
    }
    static constexpr size_t kLongestLine = 64 * 1024;
    int ends_[2] = {-1, -1};
    std::string line_;
};

// The box process leads a process group of its own, with SDL's, which draws the window: the group
// goes whole.
void EndTheBoxGroup(int) {
    if (getpgrp() == getpid()) kill(0, SIGKILL);
    _exit(1);
}

// In the box's own process: the box, then the process's end. The game's end (however it came)
// ends it too.
[[noreturn]] void RunBoxProcess(const char* icon) {
    struct sigaction end {};
    end.sa_handler = EndTheBoxGroup;
    sigemptyset(&end.sa_mask);
    sigaction(SIGTERM, &end, nullptr);
    sigaction(SIGINT, &end, nullptr);
    sigaction(SIGHUP, &end, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The game may have ended before that was asked: this process is someone else's child by now.
    const char* game = std::getenv(kGameVariable);
    if (game == nullptr || std::to_string(getppid()) != game) EndTheBoxGroup(0);
    const char* title = std::getenv(kTitleVariable);
    const char* text = std::getenv(kTextVariable);
    const int shown =
        SDL_ShowSimpleMessageBox(SdlFlags(IconOf(icon)), title ? title : "", text ? text : "", nullptr);
    _exit(shown == 0 ? 0 : kNotShown);
}

// This program started again to show a box does nothing else.
[[maybe_unused]] const bool g_boxProcess = [] {
    if (const char* icon = std::getenv(kIconVariable)) RunBoxProcess(icon);
    return false;
}();

std::string Cut(std::string text) {
    if (text.size() <= kMostTextBytes) return text;
    size_t end = kMostTextBytes;
    // Not inside a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

// The box's process started: its own process group, the game's environment with the box's words
// (without DISPLAY when the X library is not to knock there), its output to the game's end of
// output. Its id, or -1 when it could not be started.
pid_t StartBox(const std::string& caption, const std::string& body, MessageIcon icon, bool xMayBeTried, int output) {
    std::vector<std::string> words;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        const std::string word(*variable);
        if (word.rfind("FYQ_MESSAGE_BOX", 0) == 0 || (!xMayBeTried && word.rfind("DISPLAY=", 0) == 0)) continue;
        words.push_back(word);
    }
    words.push_back(std::string(kIconVariable) + "=" + IconWord(icon));
    words.push_back(std::string(kTitleVariable) + "=" + caption);
    words.push_back(std::string(kTextVariable) + "=" + Cut(body));
    words.push_back(std::string(kGameVariable) + "=" + std::to_string(getpid()));
    std::vector<char*> env;
    for (std::string& word : words) env.push_back(word.data());
    env.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* argv[] = {program, nullptr};

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attributes) != 0) return -1;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attributes);
        return -1;
    }
    sigset_t none, ends;
    sigemptyset(&none);
    sigemptyset(&ends);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, signal);
    int rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (rc == 0) rc = posix_spawnattr_setpgroup(&attributes, 0);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &ends);
    if (rc == 0 && output >= 0) rc = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    if (rc == 0 && output >= 0) rc = posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    // Whatever the game has open (the display's connection, sockets, files) stays with it.
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t box = -1;
    if (rc == 0 && posix_spawn(&box, program, &actions, &attributes, argv, env.data()) != 0) box = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return rc == 0 ? box : -1;
}

// Waits until the player closes the box or the game is asked to quit; then nothing of the box is
// left. Whether it was shown (false: no display for it).
bool WaitForTheBox(pid_t box, BoxOutput& output) {
    CloseWatch close;
    for (;;) {
        siginfo_t info{};
        // Heard of without taking it, so that the group keeps its number until it is ended.
        if (waitid(P_PID, static_cast<id_t>(box), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == box) break;
        // A quit that came before the box opened ends it too: the game is on its way out.
        if (QuitSignalsCaught() != 0 || close.Heard()) break;
        output.Wait(20);
    }
    kill(-box, SIGKILL);
    int status = 0;
    while (waitpid(box, &status, 0) < 0 && errno == EINTR) {
    }
    output.TakeTheRest();
    return !(WIFEXITED(status) && WEXITSTATUS(status) == kNotShown);
}

}  // namespace

void ShowMessageBox(std::u16string_view text, std::u16string_view title, MessageIcon icon) {
    const std::string body = Utf16ToUtf8(text);
    const std::string caption = Utf16ToUtf8(title);
    // Asked to quit earlier in the start: no box is to wait for the player, who is told in words.
    if (QuitSignalsCaught() != 0) {
        SayInstead(caption, body);
        return;
    }
    // The box's toolkit knocks at the X server as the window's does: the game's own knock comes first.
    const bool xMayBeTried = XServerMayBeTried();
    BoxOutput output;
    const pid_t box = StartBox(caption, body, icon, xMayBeTried, output.BoxEnd());
    output.Started();
    if (box > 0) {
        if (!WaitForTheBox(box, output)) SayInstead(caption, body);
        return;
    }
    // No process for it: the box the old way, holding the game until it is closed.
    if (!xMayBeTried || SDL_ShowSimpleMessageBox(SdlFlags(icon), caption.c_str(), body.c_str(), nullptr) != 0)
        SayInstead(caption, body);
}

}  // namespace plat
