/*
 * Checks the lookup of sequences by animation id, the choice made through the fallback table, and
 * the time step of a playing sequence. These run on bare skeletons and sequence records, with no
 * model instance. The lookup and step tests go through tables of cases that name the failing row.
 * The fallback table is shared by the whole module and may be set just once, so the fixture
 * destroys it around each test.
 */
#include "engine/model/anim/mdlseq.h"

#include "engine/model/anim/mdlanim_testing.h"
#include "engine/model/file/mdlfile.h"
#include "testing/zv_test.h"

#include <climits>

namespace {

class MdlSeqTest : public ::testing::Test {
protected:
    // ModelSeqSetFallbacks asserts that no table exists, so one left by an earlier test would stop
    // the next that sets its own.
    void SetUp() override { IModelSeqDestroyFallbacks(); }
    void TearDown() override { IModelSeqDestroyFallbacks(); }
};

TEST_F(MdlSeqTest, FindByAnimationId) {
    CModelSkeleton skel;
    for (uint32_t id : {3u, 5u, 5u, 5u, 8u})
        MdlTestAddSequence(&skel, id, 0, 100);
    // An id that is missing still gives an index, the place where it would be inserted: 4 falls
    // between 3 and 5, so 1, and 9 lies past the end, so 5.
    struct {
        uint32_t id, count, first;
    } cases[] = {{3, 1, 0}, {5, 3, 1}, {8, 1, 4}, {1, 0, 0}, {4, 0, 1}, {6, 0, 4}, {9, 0, 5}};
    for (const auto& c : cases) {
        uint32_t count = 99, first = 99;
        MdlSeqFind(skel, c.id, &count, &first);
        EXPECT_EQ(count, c.count) << c.id;
        EXPECT_EQ(first, c.first) << c.id;
    }
}

TEST_F(MdlSeqTest, ChoiceFallsBackOneStepThenToTheFirstSequence) {
    CModelSkeleton skel;
    for (uint32_t id : {2u, 9u, 11u, 20u})
        MdlTestAddSequence(&skel, id, 0, 100);
    CModelSkeleton bare;
    for (uint32_t id : {2u, 11u})
        MdlTestAddSequence(&bare, id, 0, 100);

    // No table yet: an unknown id plays sequence 0.
    EXPECT_EQ(MdlSeqChoose(skel, 7), 0u);
    // 7 leads to 9 and 9 to 11, a chain of two links that shows whether the choice stops after
    // one.
    const ModelSeqFallback table[] = {{7, 9}, {9, 11}, {30, 0xFFFFFFFF}};
    ModelSeqSetFallbacks(3, table);
    EXPECT_ASSERT(ModelSeqSetFallbacks(3, table), "!s_fallback");
    EXPECT_EQ(MdlSeqChoose(skel, 20), 3u);
    EXPECT_EQ(MdlSeqChoose(skel, 7), 1u);    // 7 -> 9
    // Neither 7 nor 9: one fallback step only, then sequence 0.
    EXPECT_EQ(MdlSeqChoose(bare, 7), 0u);
    EXPECT_EQ(MdlSeqChoose(bare, 9), 1u);    // 9 -> 11
    EXPECT_EQ(MdlSeqChoose(skel, 30), 0u);   // a fallback of none
}

TEST_F(MdlSeqTest, TimeSteps) {
    // Start is word5, end is word9 and the loop point is start plus word15. So loop repeats over
    // 4000 units, loopFrom over the 3000 from 2000 to 5000, and spanZero over none.
    CModelSequence loop{}, loopFrom{}, empty{}, spanZero{}, late{};
    loop.word5 = 1000, loop.word9 = 5000;
    loopFrom = loop, loopFrom.word15 = 1000;     // loops from 2000
    empty.word5 = empty.word9 = 3000;
    spanZero = loop, spanZero.word15 = 4000;    // loop point on the end
    late.word5 = uint32_t(INT32_MAX - 1000), late.word9 = uint32_t(INT32_MAX);

    struct Case {
        const char* name;
        const CModelSequence* seq;
        uint32_t flags;
        int32_t time, dt;
        int32_t timeAfter;
        uint32_t running, spans;
        MdlSeqSpan first, second;
    } cases[] = {
        {"inside", &loop, 0, 1000, 500, 1500, 1, 1, {1000, 1500}, {}},
        {"held", &loop, MDL_SEQ_HOLD, 1200, 500, 1200, 1, 0, {}, {}},
        {"held, no length", &empty, MDL_SEQ_HOLD, 3000, 500, 3000, 0, 0, {}, {}},
        {"no length", &empty, 0, 3000, 500, 3000, 0, 0, {}, {}},
        {"once, to the end", &loop, MDL_SEQ_ONCE, 4500, 900, 5000, 1, 1, {4500, 5000}, {}},
        {"once, past the end", &loop, MDL_SEQ_ONCE, 5000, 900, 5000, 0, 0, {}, {}},
        {"loop lands on the end", &loop, 0, 4000, 1000, 1000, 1, 2, {4000, 5000}, {1000, 1000}},
        {"loop wraps", &loop, 0, 4000, 1500, 1500, 1, 2, {4000, 5000}, {1000, 1500}},
        {"loop wraps many times", &loop, 0, 4000, 1500 + 3 * 4000, 1500, 1, 2, {4000, 5000}, {1000, 1500}},
        {"loop from its offset", &loopFrom, 0, 4500, 1000, 2500, 1, 2, {4500, 5000}, {2000, 2500}},
        {"before the loop point", &loopFrom, 0, 1500, -800, 3700, 1, 2, {1500, 5000}, {2000, 3700}},
        {"loop span 0", &spanZero, 0, 4800, 500, 5000, 1, 1, {4800, 5000}, {}},
        {"loop span 0, after", &spanZero, 0, 5000, 500, 5000, 1, 0, {}, {}},
        // 2^31 - 11 + 2^31 - 1 units would overflow; (2^31 + 989) mod 1000 = 637.
        {"no overflow at the top", &late, 0, INT32_MAX - 10, INT32_MAX, INT32_MAX - 363, 1, 2,
         {INT32_MAX - 10, INT32_MAX}, {INT32_MAX - 1000, INT32_MAX - 363}},
    };
    for (const Case& c : cases) {
        // The step writes the new time through the pointer, so each case works on its own copy.
        int32_t time = c.time;
        const MdlSeqStepResult r = MdlSeqStep(*c.seq, c.flags, &time, c.dt);
        EXPECT_EQ(time, c.timeAfter) << c.name;
        EXPECT_EQ(r.running, c.running) << c.name;
        // A wrong span count ends the test here, before spans that were not filled are compared.
        ASSERT_EQ(r.spanCount, c.spans) << c.name;
        if (c.spans >= 1) {
            EXPECT_EQ(r.spans[0].from, c.first.from) << c.name;
            EXPECT_EQ(r.spans[0].to, c.first.to) << c.name;
        }
        if (c.spans == 2) {
            EXPECT_EQ(r.spans[1].from, c.second.from) << c.name;
            EXPECT_EQ(r.spans[1].to, c.second.to) << c.name;
        }
    }
}

}  // namespace
