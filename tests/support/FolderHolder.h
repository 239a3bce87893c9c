// A copy of the game in the middle of a save: a process of its own that holds the folder of a
// file (plat::fs::FolderLock) until let go, so that this copy's saves meanwhile find it busy.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

#include "platform/Files.h"

namespace fyqtest {

class FolderHolder {
public:
    explicit FolderHolder(std::u16string_view path) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const plat::fs::FolderLock held(path);
            const char mark = held.Busy() ? 'n' : 'y';
            if (::write(ready[1], &mark, 1) != 1) _exit(2);
            for (;;) ::pause();
        }
        char mark = 0;
        held_ = pid_ > 0 && ::read(ready[0], &mark, 1) == 1 && mark == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~FolderHolder() { LetGo(); }
    FolderHolder(const FolderHolder&) = delete;
    FolderHolder& operator=(const FolderHolder&) = delete;
    bool Holds() const { return held_; }
    void LetGo() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

}  // namespace fyqtest
