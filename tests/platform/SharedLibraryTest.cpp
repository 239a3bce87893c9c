// Libraries opened when first needed: found, missing, lacking a function, asked from many threads.
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Exercises opening a shared library on demand: Load takes a callback that binds functions through
// BindSymbol and reports failure as text in its last argument. One test goes through a missing
// library, a missing function and a good one in turn. The other sends eight threads through one
// object, whose state they share, and expects the callback to run once.
TEST(SharedLibrary, AMissingLibraryOrFunctionIsSaidInWordsAndTheFoundOnesWork) {
    std::string error;
    plat::SharedLibrary missing("libfyq-no-such-library.so.9");
    EXPECT_FALSE(missing.Load([] { return true; }, error));
    EXPECT_NE(error.find("libfyq-no-such-library.so.9 could not be loaded"), std::string::npos) << error;

    plat::SharedLibrary lacking("libm.so.6");
    double (*nothing)(double) = nullptr;
    EXPECT_FALSE(lacking.Load([&] { return plat::BindSymbol(lacking, nothing, "fyq_no_such_function"); }, error));
    EXPECT_NE(error.find("libm.so.6 lacks a function"), std::string::npos) << error;
    error.clear();
    // The callback now succeeds, so false can only come from the failure remembered by the Load
    // above.
    EXPECT_FALSE(lacking.Load([] { return true; }, error)) << "a library that failed stays failed";
    EXPECT_FALSE(error.empty());

    plat::SharedLibrary maths("libm.so.6");
    double (*cosine)(double) = nullptr;
    error.clear();
    ASSERT_TRUE(maths.Load([&] { return plat::BindSymbol(maths, cosine, "cos"); }, error)) << error;
    EXPECT_TRUE(error.empty());
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
}

TEST(SharedLibrary, ManyThreadsAskingAtOnceBindItOnce) {
    plat::SharedLibrary maths("libm.so.6");
    std::atomic<int> binds{0};
    std::atomic<int> loaded{0};
    double (*sine)(double) = nullptr;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            std::string error;
            const bool ok = maths.Load(
                [&] {
                    ++binds;
                    return plat::BindSymbol(maths, sine, "sin");
                },
                error);
            // Short-circuiting reads the shared pointer only after Load returned true, so the
            // binding thread's write must be visible by then.
            if (ok && sine != nullptr && sine(0.0) == 0.0) ++loaded;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(binds.load(), 1);
    EXPECT_EQ(loaded.load(), 8);
}

}  // namespace
