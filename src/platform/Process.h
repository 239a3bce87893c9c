// The process: its arguments, environment, id and user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
// in the background with SIGINT ignored), and SDL turns them into no events of its own. Called on
// the main thread first thing, so that a quit while the game starts is a quit too; its loop must
// come to a quit once one is asked. A main thread held up elsewhere for a few seconds after it (by
// a display server that stopped answering, a step or a frame that runs long) is held where it is,
// what KeepWhenHeldUp names is kept from another thread, and the process ends with code 1, saying
// so. The seconds are the ones the machine gives the game: time the main thread waits its turn for
// a processor does not count, nor time it waits on a party (the display server, another of the
// game's threads, a process) that runs or waits its turn meanwhile; a party stopped or hung does.
void CatchQuitSignals();
// What a main thread held up after a quit keeps, from another thread (none until this is called:
// nothing of the player's has been read yet).
void KeepWhenHeldUp(void (*keep)());
// How many have come since (0 none).
int32_t QuitSignalsCaught();
// The main thread's loop has come round again: it is not held up.
void MainLoopComesRound();
// The main thread has set out on the game's end by its own road (the window's close taken): from
// now on it is held up only while it does not run at all (waiting on a display server that stopped
// answering), not while a busy machine slows its way out.
void MainThreadOnItsWayOut();
// Whether the calling thread is the one to keep what the game keeps as it ends: the first thread
// to ask is (the main thread as the game exits, or the one keeping for a main thread held up).
// The main thread finding another one keeping is held there until that one has ended the process.
// The main thread's keeping takes the time it needs; a quit signal that comes while it keeps ends
// the process a few seconds later, when it has not ended by then.
bool KeepsAsTheGameEnds();
// The main thread has kept all the game keeps as it ends, and the game ends with this code: what
// is left is the system libraries' own work at exit (a graphics driver's cache writer, which runs
// at the lowest priority and may wait its turn for seconds on a busy machine). A main thread held
// up there after a quit is not held where it is: nothing is left to keep, and the process ends with
// this code a few seconds later.
void GameEndKept(int code);
// Keeps what keep keeps and ends the process with this code, the line logged first: a quit signal
// meanwhile ends it there and then, and so does keeping that takes more than a few seconds (a
// lock a dying connection holds, a file that takes no more), saying so.
[[noreturn]] void KeepAndEnd(std::u16string_view line, void (*keep)(), int code);
// SIGINT and SIGTERM are left to the system again, as the process was started with them (one that
// came since CatchQuitSignals is the system's to take now): SDL turns them into no events of its
// own, which only a loop would take. For the console modes, which keep nothing as they end.
void LeaveQuitSignalsToTheSystem();
// From now on a quit signal ends the process at once with this code: the game is on its way out
// by a road the loop no longer drives, and a signal is no time to wait for it.
void EndAtOnceOnQuitSignal(int code);
// While one stands, the main thread waits on what no loop of its own drives (a display server's
// first answer, which the X library waits for without end): held up there after a quit, the
// process ends with code 1 and this line on the error output, keeping nothing. A wait that goes on
// at the machine's pace is not held up, and the quit is taken once the loop comes round.
class EndlessWait {
public:
    explicit EndlessWait(const std::u16string& line);
    ~EndlessWait();
    EndlessWait(const EndlessWait&) = delete;
    EndlessWait& operator=(const EndlessWait&) = delete;

private:
    std::string line_;
    const char* before_;
};
// Gives the calling thread the lowest share of the processor (nice 19, for it alone): background
// loading that must not slow what the player sees. False when the system refuses.
bool LowerThisThreadsPriority();
// Marks the calling thread as batch work: its share of the processor stays a normal thread's (a
// machine busy with other programs does not starve it), but it never cuts in when it wakes, so
// the game's other threads run first. False when the system refuses.
bool MarkThisThreadAsBatchWork();

}  // namespace plat
