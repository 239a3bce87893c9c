// Picture-sized buffers on pages of their own: zeroed ones start zero, unset ones keep what is
// written, small and large alike.
#include "platform/Pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#include "platform/Image.h"

#if defined(__SANITIZE_ADDRESS__) || defined(FYQ_PAGES_UNDER_ASAN)
#include <sanitizer/allocator_interface.h>
#define FYQ_TEST_UNDER_ASAN 1
#else
#define FYQ_TEST_UNDER_ASAN 0
#endif

namespace {

// Below the paged size, just above it, and several huge pages.
const size_t kWords[] = {1000, (size_t(600) << 10) / 4, (size_t(5) << 20) / 4 + 7};

TEST(Pages, AZeroedBufferStartsZeroWhereTheLastOneWasWritten) {
    using Zeroed = std::vector<uint32_t, plat::mem::ZeroedAllocator<uint32_t>>;
    for (const size_t words : kWords) {
        for (int round = 0; round < 3; ++round) {
            Zeroed buffer(words);
            ASSERT_EQ(buffer.size(), words);
            const size_t dirty = size_t(std::count_if(buffer.begin(), buffer.end(), [](uint32_t v) { return v != 0; }));
            EXPECT_EQ(dirty, 0u) << words << " words, round " << round;
            std::fill(buffer.begin(), buffer.end(), 0xDEADBEEFu);
        }
    }
}

TEST(Pages, AnUnsetBufferHoldsWhatIsWrittenToItsLastWordAndMovesWhole) {
    using Unset = std::vector<uint16_t, plat::mem::UnsetAllocator<uint16_t>>;
    for (const size_t words : kWords) {
        Unset buffer(words);
        for (size_t i = 0; i < words; ++i) buffer[i] = uint16_t(i * 7 + 3);
        Unset moved = std::move(buffer);
        Unset copied = moved;
        size_t wrong = 0;
        for (size_t i = 0; i < words; ++i) wrong += (moved[i] != uint16_t(i * 7 + 3)) + (copied[i] != moved[i]);
        EXPECT_EQ(wrong, 0u) << words << " words";
        copied.resize(words / 2);
        copied.shrink_to_fit();
        EXPECT_EQ(copied.back(), uint16_t((words / 2 - 1) * 7 + 3));
    }
}

TEST(Pages, SizesTheSystemCannotGiveAreRefused) {
    EXPECT_EQ(plat::mem::AllocatePages(0), nullptr);
    EXPECT_EQ(plat::mem::AllocatePages(size_t(-1) - 100), nullptr);
    using Unset = std::vector<uint64_t, plat::mem::UnsetAllocator<uint64_t>>;
    plat::mem::UnsetAllocator<uint64_t> allocator;
    EXPECT_THROW(allocator.allocate(size_t(-1) / 4), std::bad_array_new_length);
    Unset buffer;
    EXPECT_THROW(buffer.resize(size_t(1) << 60), std::length_error);
}

// The memory the process holds, in bytes: the pages mapped, as the system counts them; under the
// address checker, which keeps freed blocks mapped in its quarantine a while, the bytes allocated
// and not yet freed.
size_t HeldBytes() {
#if FYQ_TEST_UNDER_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * 4096;
#endif
}

// A buffer of exactly the paged size goes back to the system as it came: made and dropped four
// hundred times, as pictures of that size are, it leaves next to nothing mapped.
TEST(Pages, BuffersOfExactlyThePagedSizeGiveTheirMemoryBack) {
    // Under the address checker nothing is paged; the same size still must not stay.
    const size_t bytes = plat::mem::kPagedBufferBytes == size_t(-1) ? size_t(1) << 19 : plat::mem::kPagedBufferBytes;
    using Zeroed = std::vector<uint8_t, plat::mem::ZeroedAllocator<uint8_t>>;
    const size_t before = HeldBytes();
    for (int round = 0; round < 400; ++round) {
        plat::PixelRows picture(bytes / sizeof(uint32_t));
        picture.front() = picture.back() = 0xFF00FF00u;
        Zeroed mask(bytes);
        mask[bytes / 2] = 1;
        ASSERT_EQ(picture.back() + mask[bytes / 2], 0xFF00FF01u);
    }
    const size_t grown = HeldBytes() - std::min(HeldBytes(), before);
    EXPECT_LT(grown, size_t(32) << 20) << "800 buffers of " << bytes << " bytes left " << grown << " bytes held";
}

}  // namespace
