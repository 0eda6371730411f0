#include "base/rtl/context/pseudorandom.h"

#include "base/rtl/mem/mem.h"
#include "base/rtl/context/prop.h"

#include "testing/zv_test.h"

#include <random>
#include <vector>

namespace {

// A current context for the per-context generator, as an event context gives.
class RandomTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context = nullptr;
};

std::vector<uint32_t> Draw(int n) {
    std::vector<uint32_t> values;
    for (int i = 0; i < n; ++i)
        values.push_back(Random());
    return values;
}

TEST_F(RandomTest, FreshContextGivesTheDefaultSequence) {
    EXPECT_EQ(Draw(5),
              (std::vector<uint32_t>{0x30ED45A2, 0x8AF31F06, 0xF0696900, 0xBCF1D885, 0x995A2466}));
}

TEST_F(RandomTest, ZeroSeedsGiveTheFreshSequence) {
    std::vector<uint32_t> fresh = Draw(20);
    RandomSeed(0, 0);
    EXPECT_EQ(Draw(20), fresh);
    RandomSeed(0x12345678, 0);
    std::vector<uint32_t> seeded = Draw(20);
    EXPECT_NE(seeded, fresh);
    RandomSeed(0x12345678, 0);
    EXPECT_EQ(Draw(20), seeded);
}

TEST_F(RandomTest, ContextsHaveTheirOwnGenerators) {
    std::vector<uint32_t> first = Draw(3);
    PropContext* other = PropContextCreate(0);
    PropContextSet(other);
    EXPECT_EQ(Draw(3), first);   // a new context starts from the default seeds
    PropContextSet(m_context);
    EXPECT_NE(Draw(3), first);   // and left this one's state alone
    PropContextDestroy(other);
}

TEST_F(RandomTest, RangesStayInBounds) {
    for (int i = 0; i < 10000; ++i) {
        int32_t r = RandomRange(-3, 4);
        ASSERT_GE(r, -3);
        ASSERT_LT(r, 4);
        float f = RandomFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        float g = RandomFloatRange(2.0f, 2.5f);
        ASSERT_GE(g, 2.0f);
        ASSERT_LE(g, 2.5f);
    }
    EXPECT_EQ(RandomRange(7, 8), 7);
    // The full signed range must not overflow.
    RandomRange(INT32_MIN, INT32_MAX);
}

TEST_F(RandomTest, FloatIsTheValueScaledByTwoToTheMinus32) {
    RandomSeed(0, 0);
    uint32_t value = Random();
    RandomSeed(0, 0);
    EXPECT_EQ(RandomFloat(), float(value) / 4294967296.0f);
}

TEST(Random, NeedsACurrentContext) {
    EXPECT_ASSERT(Random(), "context");
}

TEST(Random, CreateStateHasTheDefaultSeeds) {
    RandomState* state = RandomCreateState();
    EXPECT_EQ(state->seed1, RANDOM_DEFAULT_SEED1);
    EXPECT_EQ(state->seed2, RANDOM_DEFAULT_SEED2);
    EXPECT_EQ(state->state1, RANDOM_DEFAULT_SEED1);
    EXPECT_EQ(state->state2, RANDOM_DEFAULT_SEED2);
    MemFree(state);
    // The default context holds a static state with the same seeds.
    auto* fallback = static_cast<RandomState*>(PropContextGetSlot(PROP_SLOT_RANDOM));
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->seed1, RANDOM_DEFAULT_SEED1);
}

TEST(RandomMinStd, SequenceFromOneRepeats) {
    RandomMinStd g;
    RandomMinStdSeed(&g, 1);
    std::vector<uint32_t> values;
    for (int i = 0; i < 5; ++i)
        values.push_back(RandomMinStdNext(&g));
    // The fifth value is the textbook 2078669041 plus the sign correction's one.
    EXPECT_EQ(values, (std::vector<uint32_t>{48271, 182605794, 1291394886, 1914720637, 2078669042}));
}

// Against the standard library's textbook generator: one step from the same
// state agrees, except that ours is one higher whenever Schrage's difference
// went negative.
TEST(RandomMinStd, StepMatchesTheTextbookUpToTheSignCorrection) {
    std::mt19937 pick(7);
    std::uniform_int_distribution<uint32_t> states(1, 0x7FFFFFFE);
    for (int i = 0; i < 100000; ++i) {
        uint32_t s = i < 1000 ? uint32_t(i + 1) : states(pick);
        std::minstd_rand textbook(s);
        uint32_t expected = uint32_t(textbook());
        int64_t schrage = 48271ll * (s % 44488) - 3399ll * (s / 44488);
        if (schrage < 0)
            ++expected;
        RandomMinStd g = {s, s};
        ASSERT_EQ(RandomMinStdNext(&g), expected) << s;
        ASSERT_EQ(g.state, expected);
    }
}

TEST(RandomMinStd, SeedsAndEdges) {
    RandomMinStd a, b;
    RandomMinStdSeed(&a, 0);
    RandomMinStdSeed(&b, RANDOM_MINSTD_DEFAULT_SEED);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.state, b.state);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(RandomMinStdNext(&a), RandomMinStdNext(&b));

    // A state that is a multiple of the modulus steps to 0, which restarts.
    RandomMinStd m = {0x7FFFFFFF, 0x7FFFFFFF};
    EXPECT_EQ(RandomMinStdNext(&m), RANDOM_MINSTD_DEFAULT_SEED);

    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(RandomMinStdRange(&a, 5, 5), 5);
    for (int i = 0; i < 10000; ++i) {
        int32_t r = RandomMinStdRange(&a, -2, 2);
        ASSERT_GE(r, -2);
        ASSERT_LE(r, 2);
        float f = RandomMinStdFloat(&a);
        ASSERT_GT(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
}

}  // namespace
