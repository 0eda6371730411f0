/*
 * Exercises the constant registry directly and through the back end's accessor table. The registry
 * lasts as long as the process and has no reset, so ids depend on what was registered before. The
 * tests therefore compare against ids returned to them, and each uses names of its own.
 */
#include "base/rtl/log/log.h"
#include "base/rtl/log/log_testing.h"
#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/materials/grmatconst.h"
#include "testing/zv_test.h"

#include <string>

namespace {

TEST(GrMatConstTest, IdsAreHandedOutDenselyFromZeroInOrderOfFirstRegistration) {
    uint32_t first = GrMatConstRegister("waterFresnel", 1);
    // Every id below the newest names a constant, and none above it does.
    for (uint32_t id = 0; id < first; ++id)
        EXPECT_STRNE(IGrMatConstGetName(id), "") << id;
    EXPECT_STREQ(IGrMatConstGetName(first), "waterFresnel");
    EXPECT_STREQ(IGrMatConstGetName(first + 1), "");
    EXPECT_STREQ(IGrMatConstGetName(0xFFFFFFFF), "");

    LogCapture log;
    EXPECT_EQ(GrMatConstRegister("waterFresnel", 1), first) << "again, same count: no message";
    EXPECT_TRUE(log.Lines().empty());
    // Four registers still take a single id: the next name gets first + 2.
    EXPECT_EQ(GrMatConstRegister("skyHazeScale", 4), first + 1);
    EXPECT_EQ(GrMatConstGetId("lightAmbient"), first + 2);
    EXPECT_EQ(GrMatConstGetId("lightambient"), first + 3) << "names are case-sensitive";
    EXPECT_EQ(GrMatConstGetId("LightAmbient"), first + 4);
    EXPECT_STREQ(IGrMatConstGetName(first + 3), "lightambient");
}

TEST(GrMatConstTest, AConflictingRegisterCountIsLoggedAndTheSmallerKept) {
    LogCapture log;
    uint32_t id = GrMatConstRegister("znConst1", 4);
    EXPECT_EQ(GrMatConstRegister("znConst1", 2), id);
    // The stored count is 2 by now, so asking for 4 conflicts again, while the 2 that follows
    // matches and stays silent.
    EXPECT_EQ(GrMatConstRegister("znConst1", 4), id);
    EXPECT_EQ(GrMatConstRegister("znConst1", 2), id);
    uint32_t bloom = GrMatConstRegister("BloomAmount", 3);
    // Asks for one register, which conflicts with 3 and lowers the count to 1, so the next call
    // with 3 conflicts too.
    EXPECT_EQ(GrMatConstGetId("BloomAmount"), bloom);
    EXPECT_EQ(GrMatConstRegister("BloomAmount", 3), bloom);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, u"Constant znConst1 already specified as 4 registers not 2.");
    EXPECT_EQ(lines[0].severity, LOG_SEVERITY_ERROR);
    EXPECT_EQ(lines[1].text, u"Constant znConst1 already specified as 2 registers not 4.") << "2 was kept";
    EXPECT_EQ(lines[2].text, u"Constant BloomAmount already specified as 3 registers not 1.");
    EXPECT_EQ(lines[3].text, u"Constant BloomAmount already specified as 1 registers not 3.") << "dropped to 1";
}

TEST(GrMatConstTest, TheBackEndReachesTheRegistryThroughItsSlots) {
    const GrDdiAccessors* table = IGrDdiGetAccessors();
    uint32_t id = table->GrMatConstRegister("slotConstant", 2);
    // Getting the same id back shows that the slot and the direct call share one registry.
    EXPECT_EQ(GrMatConstRegister("slotConstant", 2), id);
    EXPECT_STREQ(table->IGrMatConstGetName(id), "slotConstant");
    EXPECT_STREQ(table->IGrMatConstGetName(id + 1000), "");
}

}  // namespace
