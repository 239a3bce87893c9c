// The built-in self-test suite run as CI runs it: the built game with FYQ_SELFTEST, in a process
// of its own under this test's X server (test 42 makes a real window). What a player's machine may
// do beside it: a local program that connects to the suite's loopback servers and says nothing, a
// quit signal at any point, another suite in the same temporary folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/TcpSocket.h"
#include "support/AppTestSupport.h"
#include "support/ChildProgram.h"
#include "support/FileBytes.h"
#include "support/GameChild.h"

namespace selftest_suite_test {

namespace fs = std::filesystem;

// A guard against a hang, never a measure: the whole suite on a heavily loaded machine.
std::chrono::steady_clock::time_point Guard() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(fyqtest::kChildGuardSeconds);
}

struct Suite {
    std::string folder;  // its home, per-user folders and report
    pid_t pid = 0;
    std::string Report() const { return fyqtest::ReadAll(folder + "/report.txt"); }
};

// Starts the suite with its temporary folder in tmp.
Suite StartSuite(const std::string& name, const fs::path& tmp) {
    Suite suite;
    suite.folder = fyqtest::MakeScratchFolder("selftest-" + name);
    fs::create_directories(fs::path(suite.folder) / "home");
    fs::create_directories(tmp);
    suite.pid = fyqtest::StartChild(suite.folder, fyqtest::BuiltGame(), {"--data", FYQ_BUILD_DIR},
                                    {{"FYQ_SELFTEST", suite.folder + "/report.txt"},
                                     {"HOME", suite.folder + "/home"},
                                     {"TMPDIR", tmp.string() + "/"}});
    return suite;
}

// How the suite ended ("exited with n", "ended by signal n"); "still running at the guard" when it
// had to be killed there.
std::string WaitForTheEnd(const Suite& suite, int& status) {
    if (fyqtest::WaitChildEnded(suite.pid, Guard(), status)) {
        if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
        return "exited with " + std::to_string(WEXITSTATUS(status));
    }
    fyqtest::KillChild(suite.pid);
    status = -1;
    return "still running at the guard";
}

bool ReportHasLine(const std::string& report, const std::string& start) {
    return report.rfind(start, 0) == 0 || report.find("\n" + start) != std::string::npos;
}

// Waits until the report has a line starting so; false when the suite ended first.
bool WaitForReportLine(const Suite& suite, const std::string& start) {
    const auto guard = Guard();
    while (std::chrono::steady_clock::now() < guard) {
        if (ReportHasLine(suite.Report(), start)) return true;
        if (!fyqtest::ChildRuns(suite.pid)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::string Summary(const std::string& report) {
    std::istringstream lines(report);
    std::string summary = "(no summary line)";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ALL PASSED: ", 0) == 0 || line.rfind("FAILED: ", 0) == 0) summary = line;
    return summary;
}

// The report's FAIL lines in the sections whose heads start with one of heads, each after its
// section's head. The whole suite's verdict also holds checks that measure this machine (a frame's
// cost), which a loaded machine may fail whatever a test here does.
std::string FailLinesIn(const std::string& report, const std::vector<std::string>& heads) {
    std::istringstream lines(report);
    std::string section;
    std::string fails;
    for (std::string line; std::getline(lines, line);) {
        // A numbered head ("34. ", "27b. ") or a named one ("-- the lobby --").
        size_t after = line.find_first_not_of("0123456789");
        if (after != std::string::npos && after > 0 && line[after] >= 'a' && line[after] <= 'z') ++after;
        const bool numbered = after != std::string::npos && after > 0 && line.compare(after, 2, ". ") == 0;
        if (numbered || line.rfind("-- ", 0) == 0) section = line;
        if (line.find("[FAIL]") == std::string::npos) continue;
        for (const std::string& head : heads)
            if (section.rfind(head, 0) == 0) fails += section + ": " + line + "\n";
    }
    return fails;
}

// The sections whose tests ask the loopback HTTP server.
const std::vector<std::string> kServedSections = {"34. ", "36. ", "38. ", "39. ", "-- levels online --",
                                                  "-- Levels online with every pack here --"};
// The sections whose tests make files in the temporary folder.
const std::vector<std::string> kFileSections = {"7e. ", "21. ", "27. ", "27b. ", "34. ", "36. ",
                                                "37. ", "38. ", "39. ", "45. "};

// The ports on 127.0.0.1 the process listens on: its sockets (/proc/<pid>/fd) among the
// listening TCP sockets of the system (/proc/net/tcp).
std::set<uint16_t> ListeningPorts(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
    }
    std::set<uint16_t> ports;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        // 0A: listening; 0100007F: 127.0.0.1 as the kernel writes it.
        if (state != "0A" || local.rfind("0100007F:", 0) != 0 || inodes.count(inode) == 0) continue;
        ports.insert(static_cast<uint16_t>(std::stoul(local.substr(9), nullptr, 16)));
    }
    return ports;
}

// A local program connects to every loopback server the suite starts, the moment it listens,
// and says nothing until the suite has ended: the suite's requests beside it are answered, each
// server stops when its test is done, and the suite comes to its end.
TEST(SelfTestSuite, ASilentConnectionHeldToEachOfItsServersHoldsNothing) {
    const fs::path tmp = fs::path(fyqtest::MakeScratchFolder("selftest-silent-tmp")) / "tmp";
    Suite suite = StartSuite("silent", tmp);
    std::set<uint16_t> reached;
    std::vector<plat::net::TcpStream> held;
    const auto guard = Guard();
    while (fyqtest::ChildRuns(suite.pid) && std::chrono::steady_clock::now() < guard) {
        for (uint16_t port : ListeningPorts(suite.pid)) {
            if (!reached.insert(port).second) continue;
            plat::net::TcpStream silent = plat::net::TcpStream::ConnectLoopback(port);
            if (silent.IsOpen()) held.push_back(std::move(silent));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int status = 0;
    const std::string end = WaitForTheEnd(suite, status);
    const std::string report = suite.Report();
    EXPECT_GT(held.size(), 0u) << "no server of the suite was reached";
    EXPECT_NE(end, "still running at the guard");
    EXPECT_NE(Summary(report), "(no summary line)") << report.substr(report.size() > 600 ? report.size() - 600 : 0);
    EXPECT_EQ(FailLinesIn(report, kServedSections), "");
}

// A quit signal ends the suite wherever it stands, after test 42's window as well as before it:
// the report says so in place of a summary, the run's temporary folder goes, and the run ends
// with 128 and the signal's number.
TEST(SelfTestSuite, AQuitSignalCutsTheSuiteShortAtAnyPoint) {
    const struct {
        const char* after;  // the report line the signal comes after
        int signal;
        const char* name;
    } cases[] = {
        {"1. flat floor", SIGTERM, "SIGTERM"},
        {"34. the updater", SIGINT, "SIGINT"},
        {"43. the players told apart", SIGTERM, "SIGTERM"},
        {"43. the players told apart", SIGINT, "SIGINT"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " after \"" + c.after + "\"");
        const fs::path tmp =
            fs::path(fyqtest::MakeScratchFolder("selftest-quit-tmp-" + std::to_string(index))) / "tmp";
        Suite suite = StartSuite("quit-" + std::to_string(index++), tmp);
        const bool reached = WaitForReportLine(suite, c.after);
        if (reached) kill(suite.pid, c.signal);
        int status = 0;
        const std::string end = WaitForTheEnd(suite, status);
        const std::string report = suite.Report();
        ASSERT_TRUE(reached) << "the suite " << end << " before the line: " << report.substr(0, 400);
        EXPECT_EQ(end, "exited with " + std::to_string(128 + c.signal));
        const std::string line = std::string("CUT SHORT: asked to quit by ") + c.name +
                                 "; the tests after this point did not run";
        EXPECT_TRUE(ReportHasLine(report, line)) << report.substr(report.size() > 600 ? report.size() - 600 : 0);
        EXPECT_EQ(Summary(report), "(no summary line)");
        EXPECT_TRUE(fs::is_empty(tmp)) << "the run's temporary folder was left behind";
    }
}

// The process whose parent is parent and whose program is the built game; 0 when none is.
pid_t GameStartedBy(pid_t parent) {
    const fs::path game = fs::canonical(fyqtest::BuiltGame());
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (fs::read_symlink(entry.path() / "exe", error) != game) continue;
        // The parent is the fourth field of stat, after the name in parentheses.
        const std::string stat = fyqtest::ReadAll((entry.path() / "stat").string());
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent) return static_cast<pid_t>(std::stoi(name));
    }
    return 0;
}

// A variable of a process's environment, "" when it has none.
std::string VariableOf(pid_t pid, const std::string& name) {
    const std::string all = fyqtest::ReadAll("/proc/" + std::to_string(pid) + "/environ");
    std::istringstream entries(all);
    for (std::string entry; std::getline(entries, entry, '\0');)
        if (entry.rfind(name + "=", 0) == 0) return entry.substr(name.size() + 1);
    return "";
}

// What scripts/selftest makes of a suite a quit signal cut short after test 42: it says so, and
// fails. The script runs on a build folder of its own (the built one's files linked into it), so
// that its report is not the build's.
TEST(SelfTestSuite, TheScriptSaysASuiteWasCutShort) {
    const fs::path scratch = fyqtest::MakeScratchFolder("selftest-script");
    const fs::path build = scratch / "build";
    fs::create_directories(build);
    for (const fs::directory_entry& entry : fs::directory_iterator(FYQ_BUILD_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("selftest-", 0) == 0) continue;
        fs::create_symlink(entry.path(), build / name);
    }
    fs::create_directories(scratch / "tmp");
    const pid_t script = fyqtest::StartChild(scratch.string(), "/bin/bash",
                                             {std::string(FYQ_SOURCE_DIR) + "/scripts/selftest", build.string()},
                                             {{"TMPDIR", (scratch / "tmp").string()}});
    pid_t game = 0;
    std::string report;
    const auto guard = Guard();
    while ((game == 0 || report.empty()) && fyqtest::ChildRuns(script) && std::chrono::steady_clock::now() < guard) {
        if (game == 0) game = GameStartedBy(script);
        if (game != 0) report = VariableOf(game, "FYQ_SELFTEST");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(report, "") << "the script started no game: " << fyqtest::ReadAll(scratch.string() + "/out.txt");
    const auto lineGuard = Guard();
    bool reached = false;
    while (!(reached = ReportHasLine(fyqtest::ReadAll(report), "43. the players told apart")) &&
           fyqtest::ChildRuns(script) && std::chrono::steady_clock::now() < lineGuard)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(reached) << fyqtest::ReadAll(scratch.string() + "/out.txt");
    kill(game, SIGTERM);
    int status = 0;
    const std::string end = WaitForTheEnd(Suite{scratch.string(), script}, status);
    const std::string said = fyqtest::ReadAll(scratch.string() + "/out.txt");
    EXPECT_EQ(end, "exited with 1") << said;
    EXPECT_NE(said.find("self-test: CUT SHORT: asked to quit by SIGTERM; the tests after this point did not run "
                        "(exit code 143; report: " +
                        (build / "selftest-report.txt").string() + ")"),
              std::string::npos)
        << said;
    EXPECT_TRUE(fs::is_empty(scratch / "tmp")) << "the script's scratch folder was left behind";
}

// Two suites side by side in one temporary folder: each makes its files in a folder of its own
// there, the tests that make files pass in both, and nothing of either is left.
TEST(SelfTestSuite, TwoSuitesSideBySideInOneTemporaryFolderKeepTheirFilesApart) {
    const fs::path tmp = fs::path(fyqtest::MakeScratchFolder("selftest-pair-tmp")) / "tmp";
    Suite first = StartSuite("pair-1", tmp);
    Suite second = StartSuite("pair-2", tmp);
    std::set<std::string> madeThere;
    const auto guard = Guard();
    while ((fyqtest::ChildRuns(first.pid) || fyqtest::ChildRuns(second.pid)) && std::chrono::steady_clock::now() < guard) {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(tmp, error))
            madeThere.insert(entry.path().filename().string());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const Suite* suite : {&first, &second}) {
        int status = 0;
        const std::string end = WaitForTheEnd(*suite, status);
        const std::string report = suite->Report();
        EXPECT_NE(end, "still running at the guard");
        EXPECT_NE(Summary(report), "(no summary line)") << report.substr(report.size() > 600 ? report.size() - 600 : 0);
        EXPECT_EQ(FailLinesIn(report, kFileSections), "");
    }
    // A run's folder, or the same moved aside as it is removed.
    const std::regex runFolder("fyq-selftest-run-[A-Za-z0-9]{6}(\\.removed)?");
    std::set<std::string> runs;
    for (const std::string& name : madeThere) {
        EXPECT_TRUE(std::regex_match(name, runFolder)) << name << " was made in the shared temporary folder itself";
        runs.insert(name.substr(0, name.find('.')));
    }
    EXPECT_LE(runs.size(), 2u) << "more than a folder for each run";
    EXPECT_TRUE(fs::is_empty(tmp)) << "a run's temporary folder was left behind";
}

}  // namespace selftest_suite_test
