// The process: its arguments, environment, id and user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

void SetArgs(int argc, char** argv);        // kept by main
const std::vector<std::u16string>& Args();  // argv as UTF-16, the program first

// True when the variable exists (even empty); out receives its value.
bool GetEnv(const char* name, std::u16string& out);
bool GetEnvA(const char* name, std::string& out);
bool HasEnv(const char* name);

uint32_t ProcessId();
// Waits at most timeoutMs for the process with that id to end; returns at once when there is no
// such process (or the id is not a single process's: 0 or above INT32_MAX).
void WaitForProcessExit(uint32_t pid, uint32_t timeoutMs);
// Starts a program with these arguments (the program's path first among them) as they stand: no
// shell, no quoting. The new process keeps standard input, output and error and no other
// descriptor. 0 and its id in pid when it started, else the errno of the failure.
int Spawn(const std::u16string& path, const std::vector<std::u16string>& args, uint32_t& pid);
// The login name; else $USER; else "Anonymous".
std::u16string UserName();
// SIGINT and SIGTERM ask the game to quit, as closing its window does: from this call on they are
// counted for the main loop to take, whatever the process was started with (a shell starts a job
// in the background with SIGINT ignored), and SDL turns them into no events of its own.
void CatchQuitSignals();
// How many have come since (0 none).
int32_t QuitSignalsCaught();
// From now on a quit signal ends the process at once with this code: the game is on its way out
// by a road the loop no longer drives, and a signal is no time to wait for it.
void EndAtOnceOnQuitSignal(int code);
// While one stands, a quit signal ends the process at once with code 1, with its line on the
// error output: the game waits on what no loop of its own drives (a display server's first
// answer, which the X library waits for without end), and the signal is the player's way out.
class QuitEndsAtOnce {
public:
    explicit QuitEndsAtOnce(const std::u16string& line);
    ~QuitEndsAtOnce();
    QuitEndsAtOnce(const QuitEndsAtOnce&) = delete;
    QuitEndsAtOnce& operator=(const QuitEndsAtOnce&) = delete;

private:
    std::string line_;
    const char* before_;
};
// Gives the calling thread the lowest share of the processor (nice 19, for it alone): background
// loading that must not slow what the player sees. False when the system refuses.
bool LowerThisThreadsPriority();

}  // namespace plat
