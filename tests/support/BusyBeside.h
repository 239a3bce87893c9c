// A machine busy with other work beside a test, for as long as it stands: processes that never
// rest, as many for each processor as asked, at the game's own priority.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace fyqtest {

class BusyBeside {
public:
    explicit BusyBeside(int perProcessor) {
        // The processors this test may run on (a run held to two of eight is busy on two).
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const long processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
        for (long i = 0; i < perProcessor * (processors > 0 ? processors : 1); ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                // Gone with the test, however it ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile uint64_t spun = 0;
                for (;;) spun = spun + 1;
            }
            if (pid > 0) spinning_.push_back(pid);
        }
    }
    ~BusyBeside() {
        for (const pid_t pid : spinning_) kill(pid, SIGKILL);
        for (const pid_t pid : spinning_) waitpid(pid, nullptr, 0);
    }
    BusyBeside(const BusyBeside&) = delete;
    BusyBeside& operator=(const BusyBeside&) = delete;

private:
    std::vector<pid_t> spinning_;
};

}  // namespace fyqtest
