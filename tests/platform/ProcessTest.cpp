// The process, the clocks and the diagnostics outputs.
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Scratch.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/FileBytes.h"

using fyqtest::EnvGuard;
using fyqtest::ReadAll;
using fyqtest::Scratch;

TEST(Process, ArgsAreTheUtf8ArgumentsAsUtf16) {
    char a0[] = "/opt/fyq/quorvane";
    char a1[] = "--data";
    char a2[] = "caf\xC3\xA9 folder";
    char* argv[] = {a0, a1, a2, nullptr};
    plat::SetArgs(3, argv);
    ASSERT_EQ(plat::Args().size(), 3u);
    EXPECT_EQ(plat::Args()[0], u"/opt/fyq/quorvane");
    EXPECT_EQ(plat::Args()[1], u"--data");
    EXPECT_EQ(plat::Args()[2], u"caf\u00E9 folder");
    // Each call replaces the whole list, so a count of zero empties it and leaves no arguments
    // behind for later tests.
    plat::SetArgs(0, nullptr);
    EXPECT_TRUE(plat::Args().empty());
}

// The text alone cannot tell an empty variable from a missing one, since both leave it empty; the
// returned flag does.
TEST(Process, EnvironmentTellsPresentFromEmptyFromMissing) {
    std::u16string value = u"stale";
    std::string narrow = "stale";
    {
        EnvGuard g("FYQ_PLATFORM_TEST_VAR", nullptr);
        EXPECT_FALSE(plat::HasEnv("FYQ_PLATFORM_TEST_VAR"));
        EXPECT_FALSE(plat::GetEnv("FYQ_PLATFORM_TEST_VAR", value));
        // The stale text set above must be gone: a failed GetEnv clears its output.
        EXPECT_TRUE(value.empty());
        EXPECT_FALSE(plat::GetEnvA("FYQ_PLATFORM_TEST_VAR", narrow));
    }
    {
        EnvGuard g("FYQ_PLATFORM_TEST_VAR", "");
        EXPECT_TRUE(plat::HasEnv("FYQ_PLATFORM_TEST_VAR"));
        EXPECT_TRUE(plat::GetEnv("FYQ_PLATFORM_TEST_VAR", value));
        EXPECT_TRUE(value.empty());
    }
    {
        EnvGuard g("FYQ_PLATFORM_TEST_VAR", "r\xC3\xA9sum\xC3\xA9");
        EXPECT_TRUE(plat::GetEnv("FYQ_PLATFORM_TEST_VAR", value));
        EXPECT_EQ(value, u"r\u00E9sum\u00E9");
        EXPECT_TRUE(plat::GetEnvA("FYQ_PLATFORM_TEST_VAR", narrow));
        EXPECT_EQ(narrow, "r\xC3\xA9sum\xC3\xA9");
    }
    EXPECT_FALSE(plat::HasEnv(nullptr));
}

TEST(Process, IdAndUserName) {
    EXPECT_EQ(plat::ProcessId(), static_cast<uint32_t>(::getpid()));
    std::u16string user = plat::UserName();
    EXPECT_FALSE(user.empty());
    // The account may have no entry in the user database, and then only the check for a non-empty
    // name applies.
    if (passwd* pw = ::getpwuid(::geteuid())) {
        EXPECT_EQ(user, plat::Utf8ToUtf16(pw->pw_name));
    }
}

TEST(Clock, MillisecondsFollowTheMonotonicClock) {
    // A billion ticks a second makes each PerfCounter tick one nanosecond, which the sums in the
    // clock tests rely on.
    EXPECT_EQ(plat::PerfFrequency(), 1000000000);
    int64_t before = plat::PerfCounter();
    uint32_t ms = plat::TimeMs();
    plat::SleepMs(20);
    int64_t after = plat::PerfCounter();
    uint32_t ms2 = plat::TimeMs();
    EXPECT_GE(after - before, 20 * 1000000LL);  // a sleep lasts at least what it was asked
    // The unsigned difference stays right when the 32-bit count wraps, after about 49.7 days: from
    // 0xFFFFFFFA to 14 is still 20. One millisecond of leeway is allowed.
    EXPECT_GE(static_cast<uint32_t>(ms2 - ms), 19u);
    // These calls and the zero sleep have no result to check; they only have to return.
    plat::SetTimerPeriod1ms(true);
    plat::SetTimerPeriod1ms(false);
    plat::SleepMs(0);
}

TEST(Clock, UnixTimeIsSecondsSince1970) {
    int64_t now = plat::UnixTime();
    int64_t ref = static_cast<int64_t>(std::time(nullptr));
    // The reference is read second, so a second may have turned over between the two readings.
    EXPECT_LE(ref - now, 1);
    EXPECT_GT(now, 1600000000);
}

TEST(Diagnostics, DebugOutputIsSilentByDefault) {
    EnvGuard g("FYQ_DEBUG_OUTPUT", nullptr);
    testing::internal::CaptureStderr();
    plat::DebugOutput(u"nobody hears this");
    plat::DebugOutputA("nor this");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Diagnostics, DebugOutputAppendsToTheNamedFile) {
    Scratch dir;
    std::string file = dir.Join("debug.log");
    EnvGuard g("FYQ_DEBUG_OUTPUT", file.c_str());
    plat::DebugOutput(u"one \u00E9\n");
    plat::DebugOutputA("two\n");
    // The exact match shows that both forms append to one file as UTF-8 and add no line ending of
    // their own.
    EXPECT_EQ(ReadAll(file), "one \xC3\xA9\ntwo\n");
}

TEST(Diagnostics, DebugOutputDashGoesToStandardError) {
    EnvGuard g("FYQ_DEBUG_OUTPUT", "-");
    testing::internal::CaptureStderr();
    plat::DebugOutput(u"to stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr");
}

// Unlike DebugOutput, LogLine adds the FYQ: prefix and the line ending itself, and it reaches
// standard error even when the debug output goes to a file.
TEST(Diagnostics, LogLineWritesFyqLinesToStandardErrorAndTheDebugOutput) {
    Scratch dir;
    std::string file = dir.Join("debug.log");
    EnvGuard g("FYQ_DEBUG_OUTPUT", file.c_str());
    testing::internal::CaptureStderr();
    plat::LogLine(u"could not install \u00E9");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "FYQ: could not install \xC3\xA9\n");
    EXPECT_EQ(ReadAll(file), "FYQ: could not install \xC3\xA9\n");
}

TEST(Process, WaitingForAProcessReturnsOnceItHasEnded) {
    // The child leaves through _exit, so it runs neither the remaining tests nor the exit handlers
    // it inherited from the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::usleep(150 * 1000);
        ::_exit(0);
    }
    // An ended child stays a zombie until its parent reaps it. The wait has to see that state as
    // ended, and must leave the reaping to the waitpid below.
    plat::WaitForProcessExit(static_cast<uint32_t>(child), 10000);
    int status = 0;
    // The wait came back because the child ended, not before: it can be reaped at once.
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), child);
    // Ids that name process groups, not one process, are never waited on.
    plat::WaitForProcessExit(0, 10000);
    // As a signed process id this value is -1.
    plat::WaitForProcessExit(0xFFFFFFFFu, 10000);
}

TEST(Clock, AFixedClockMovesOnlyWhenToldAndSleepsMoveIt) {
    plat::SetFixedClock(true);
    const uint32_t ms = plat::TimeMs();
    const int64_t ns = plat::PerfCounter();
    ::usleep(20 * 1000);
    EXPECT_EQ(plat::TimeMs(), ms);
    EXPECT_EQ(plat::PerfCounter(), ns);
    // The step is in nanoseconds: 16000000 is 16 ms, and the 5 ms sleep below adds 5000000 more,
    // giving 21000000 in all.
    plat::AdvanceFixedClock(16000000);
    EXPECT_EQ(plat::PerfCounter(), ns + 16000000);
    plat::SleepMs(5);
    EXPECT_EQ(plat::PerfCounter(), ns + 21000000);
    // The fixed clock holds for the whole process, so it is switched off again before other tests
    // measure time.
    plat::SetFixedClock(false);
    EXPECT_NE(plat::PerfCounter(), ns + 21000000);
}

// The calling thread alone gives way: the others keep their share.
TEST(Process, ALoweredThreadIsTheOnlyOneLowered) {
    // On Linux the nice value belongs to each thread, and PRIO_PROCESS accepts a thread id, so
    // this reads one thread and not the process.
    const auto niceOf = [](long thread) {
        errno = 0;
        return ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    };
    const long caller = ::syscall(SYS_gettid);
    const int before = niceOf(caller);
    // Nice values run from -20 to 19, so a value the worker never set cannot pass for a real one.
    int lowered = -100;
    bool refused = true;
    // The lowering is done on a thread that then ends: without privileges a thread usually cannot
    // raise its priority again, and the test thread would stay slow.
    std::thread worker([&] {
        refused = !plat::LowerThisThreadsPriority();
        lowered = niceOf(::syscall(SYS_gettid));
    });
    // The join also orders the worker's writes before the reads below, so plain variables are
    // enough.
    worker.join();
    EXPECT_FALSE(refused);
    EXPECT_EQ(lowered, 19);
    EXPECT_EQ(niceOf(caller), before);
}

// Batch work keeps a normal thread's share (its nice value unchanged) and only gives up cutting in when it wakes:
// a level read behind the menus at the lowest share took minutes on a machine busy elsewhere.
TEST(Process, BatchWorkKeepsANormalShare) {
    errno = 0;
    // A new thread starts with its creator's nice value. Comparing with that, and not with 0,
    // keeps the test valid when the whole run was started at a lower priority.
    const int callers = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    int policy = -1;
    int nice = -100;
    bool refused = true;
    std::thread worker([&] {
        refused = !plat::MarkThisThreadAsBatchWork();
        errno = 0;
        nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        policy = ::sched_getscheduler(0);  // the calling thread's own
    });
    worker.join();
    EXPECT_FALSE(refused);
    EXPECT_EQ(policy, SCHED_BATCH);
    EXPECT_EQ(nice, callers);
}
