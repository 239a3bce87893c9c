// The processor's fused multiply-add, as cpuid and the kernel tell it, and its name.
#include "platform/Processor.h"

#include <gtest/gtest.h>

namespace {

TEST(Processor, CpuidAgreesWithTheKernelsList) {
    plat::FusedMultiplyAdd listed;
    ASSERT_TRUE(plat::FusedMultiplyAddFromCpuInfo(listed));
    EXPECT_EQ(plat::NameFusedMultiplyAdd(plat::DetectFusedMultiplyAdd()), plat::NameFusedMultiplyAdd(listed));
}

TEST(Processor, NamesWhatIsThere) {
    EXPECT_EQ(plat::NameFusedMultiplyAdd({}), "no fused multiply-add");
    EXPECT_EQ(plat::NameFusedMultiplyAdd({true, false, false}), "FMA3");
    EXPECT_EQ(plat::NameFusedMultiplyAdd({true, true, true}), "FMA3, FMA4, AVX-512F");
    EXPECT_EQ(plat::NameFusedMultiplyAdd({false, false, true}), "AVX-512F");
}

}  // namespace
