// Seeding the process-wide generator from the system's random source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/random.h"

namespace {

std::vector<int> NextValues() {
    std::vector<int> values;
    for (int i = 0; i < 8; ++i) {
        values.push_back(std::rand());
    }
    return values;
}

class RandomTest : public ::testing::Test {
  protected:
    void TearDown() override { FaultInjection::Reset(); }
};

// Every seeding starts another sequence (eight 31-bit values each: equal
// sequences from two good seeds are out of reach).
TEST_F(RandomTest, EachSeedingStartsAnotherSequence) {
    std::set<std::vector<int>> sequences;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(SeedRandomFromSystem(), kNoErr);
        sequences.insert(NextValues());
    }
    EXPECT_EQ(sequences.size(), 4u);
}

// A failure reports its status and leaves the generator where it was.
TEST_F(RandomTest, FailureLeavesTheGeneratorAlone) {
    std::srand(12345);
    const std::vector<int> expected = NextValues();
    std::srand(12345);
    FaultInjection::Arm(PlatformOp::SeedRandomFromSystem, 1, kErrIO);
    EXPECT_EQ(SeedRandomFromSystem(), kErrIO);
    EXPECT_EQ(NextValues(), expected);
}

}  // namespace
