#include "platform/MessageBox.h"

#include <SDL2/SDL.h>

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

#include "platform/Events.h"
#include "platform/Process.h"
#include "platform/Text.h"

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

void SayInstead(const std::string& caption, const std::string& body) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), body.c_str());
}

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

// The box's process started: its own process group, the game's environment with the box's words.
// Its id, or -1 when it could not be started.
pid_t StartBox(const std::string& caption, const std::string& body, MessageIcon icon) {
    std::vector<std::string> words;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
        if (std::string(*variable).rfind("FYQ_MESSAGE_BOX", 0) != 0) words.emplace_back(*variable);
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
bool WaitForTheBox(pid_t box) {
    const int32_t signalsBefore = QuitSignalsCaught();
    CloseWatch close;
    for (;;) {
        siginfo_t info{};
        // Heard of without taking it, so that the group keeps its number until it is ended.
        if (waitid(P_PID, static_cast<id_t>(box), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == box) break;
        if (QuitSignalsCaught() != signalsBefore || close.Heard()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-box, SIGKILL);
    int status = 0;
    while (waitpid(box, &status, 0) < 0 && errno == EINTR) {
    }
    return !(WIFEXITED(status) && WEXITSTATUS(status) == kNotShown);
}

}  // namespace

void ShowMessageBox(std::u16string_view text, std::u16string_view title, MessageIcon icon) {
    const std::string body = Utf16ToUtf8(text);
    const std::string caption = Utf16ToUtf8(title);
    const pid_t box = StartBox(caption, body, icon);
    if (box > 0) {
        if (!WaitForTheBox(box)) SayInstead(caption, body);
        return;
    }
    // No process for it: the box the old way, holding the game until it is closed.
    if (SDL_ShowSimpleMessageBox(SdlFlags(icon), caption.c_str(), body.c_str(), nullptr) != 0) SayInstead(caption, body);
}

}  // namespace plat
