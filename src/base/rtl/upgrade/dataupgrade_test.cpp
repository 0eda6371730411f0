#include "base/rtl/upgrade/dataupgrade.h"

#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

// Version v of a record is its text with v appended; each step checks that
// it got the previous version and was handed an empty output.
std::vector<const void*> s_outputs;
uint32_t s_failAt = 0;

template <uint32_t From>
int Step(uint32_t bytes, const void* data, uintptr_t userValue, TArray<uint8_t>* output) {
    EXPECT_EQ(output->Count(), 0u);
    EXPECT_EQ(userValue, 77u);
    s_outputs.push_back(output);
    std::string text(static_cast<const char*>(data), bytes);
    EXPECT_EQ(text.back(), char('0' + From));
    // A failing step may leave a half-written output behind.
    text += char('0' + From + 1);
    for (char c : text)
        output->Add(uint8_t(c));
    return From == s_failAt ? 0 : 1;
}

const DataUpgradeProc s_procs[] = {nullptr, Step<1>, Step<2>, Step<3>, Step<4>, nullptr};

std::string Text(const TArray<uint8_t>& array) {
    return std::string(reinterpret_cast<const char*>(array.Ptr()), array.Count());
}

class DataUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_outputs.clear();
        s_failAt = 0;
    }
    uint32_t Upgrade(uint32_t from, uint32_t to) {
        std::string input = "v" + std::to_string(from);
        return DataUpgrade(uint32_t(input.size()), input.data(), from, to, s_procs, 77, &m_output);
    }
    TArray<uint8_t> m_output;
};

TEST_F(DataUpgradeTest, SameVersionCopiesTheInput) {
    EXPECT_EQ(Upgrade(3, 3), 3u);
    EXPECT_EQ(Text(m_output), "v3");
    EXPECT_TRUE(s_outputs.empty());
}

TEST_F(DataUpgradeTest, TwoStepsEndInTheCallersArray) {
    EXPECT_EQ(Upgrade(1, 3), 3u);
    EXPECT_EQ(Text(m_output), "v123");
    ASSERT_EQ(s_outputs.size(), 2u);
    EXPECT_EQ(s_outputs[0], &m_output);   // outputs alternate
    EXPECT_NE(s_outputs[1], &m_output);
}

TEST_F(DataUpgradeTest, WholeChainAndItsEnd) {
    EXPECT_EQ(Upgrade(1, 5), 5u);
    EXPECT_EQ(Text(m_output), "v12345");
    // A null procedure ends the chain early.
    m_output.Free();
    EXPECT_EQ(Upgrade(2, 9), 5u);
    EXPECT_EQ(Text(m_output), "v2345");
}

TEST_F(DataUpgradeTest, FailedStepLeavesTheLastGoodVersion) {
    s_failAt = 3;
    EXPECT_EQ(Upgrade(1, 5), 3u);
    EXPECT_EQ(Text(m_output), "v123");
    // Failing at once leaves the input.
    s_failAt = 1;
    EXPECT_EQ(Upgrade(1, 5), 1u);
    EXPECT_EQ(Text(m_output), "v1");
}

}  // namespace
