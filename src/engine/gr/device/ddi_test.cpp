// Back ends chosen by name: the default choice, a selection and its end.
#include "engine/gr/device/ddi.h"

#include "engine/gr/record/grrecord.h"
#include "testing/zv_test.h"

namespace {

// Checks that GrDdiProcess follows the back end selected by name, using the recorder's call count
// and the probe's own counter to show which function a call reached. The selection and both
// counters outlive each step, so the steps depend on their order.
uint32_t s_probeCalls = 0;

uint32_t ProbeProcess(uint32_t, uint32_t, const void*) {
    ++s_probeCalls;
    // Differs from the OK and UNSUPPORTED results expected elsewhere in the test, so the return
    // value alone identifies the probe.
    return DDI_RESULT_BAD_MODE;
}

}  // namespace

TEST(DdiBackEnds, AProgramThatLinksTheRecorderRunsOnItUntilItSelectsAnother) {
    EXPECT_EQ(DdiFindBackEnd("stub"), &DdiStubProcess);
    EXPECT_EQ(DdiFindBackEnd("record"), &GrRecordProcess);
    EXPECT_EQ(DdiFindBackEnd("dx9"), nullptr);   // not linked here
    EXPECT_EQ(DdiFindBackEnd("probe"), nullptr);
    EXPECT_FALSE(DdiSelectBackEnd("probe"));

    GrRecordReset();
    EXPECT_EQ(GrDdiProcess(GR_INTERFACE_DX9, 0, 0, nullptr), DDI_RESULT_OK);
    EXPECT_EQ(GrRecordCalls(), 1u);

    DdiRegisterBackEnd("probe", ProbeProcess);
    EXPECT_EQ(GrDdiProcess(GR_INTERFACE_DX9, 0, 0, nullptr), DDI_RESULT_OK);   // registering selects nothing
    ASSERT_TRUE(DdiSelectBackEnd("probe"));
    EXPECT_EQ(GrDdiProcess(GR_INTERFACE_DX9, 0, 0, nullptr), DDI_RESULT_BAD_MODE);
    EXPECT_EQ(s_probeCalls, 1u);
    // The stub interface bypasses the selected probe, whose count is still 1 at the end.
    EXPECT_EQ(GrDdiProcess(GR_INTERFACE_STUB, 0, 0, nullptr), DDI_RESULT_UNSUPPORTED);
    EXPECT_TRUE(DdiSelectBackEnd("stub"));
    EXPECT_EQ(GrDdiProcess(GR_INTERFACE_DX9, 0, 0, nullptr), DDI_RESULT_UNSUPPORTED);

    // Null returns to the default, so the recorder's third call follows the two made before the
    // selection.
    EXPECT_TRUE(DdiSelectBackEnd(nullptr));
    EXPECT_EQ(GrDdiProcess(GR_INTERFACE_DX9, 0, 0, nullptr), DDI_RESULT_OK);
    EXPECT_EQ(GrRecordCalls(), 3u);
    EXPECT_EQ(s_probeCalls, 1u);
    GrRecordReset();
}
