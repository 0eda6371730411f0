// The drag-model control: shows a handle of its own to the model it is
// given, in the model layer, and never takes the mouse.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctldragmodel.h"

namespace ctltest {
namespace {

class CtlDragModelTest : public CtlTest {
protected:
    // A model the front end can draw: a white unit square.
    static HGrModel Model() {
        const GrRectF square{0, 0, 1, 1};
        const uint32_t white = 0xFFFFFFFF;
        HGrMaterial material = GrMaterialCreateSolid(&white, 0, 0);
        HGrModel model = GrModelCreateQuad(&square, 0, 0, material);
        HandleClose(material);
        return model;
    }
    static bool Drawn(HGrModel model) {
        const void* object = GrReadbackModelObject(model);
        for (const GrReadbackDrawn& drawn : GrReadbackFrames().back().drawn)
            if (drawn.object == object)
                return true;
        return false;
    }
};

TEST_F(CtlDragModelTest, ShowsItsOwnHandleOfTheModel) {
    HGrModel first = Model();
    FrameId control = Make(m_parent, CtlDragModelProc, 0, {100, 100}, {64, 64}, 0, reinterpret_cast<uintptr_t>(&first));
    EXPECT_EQ(FrameSetMouseFlags(control, 0, 0), 0u) << "the mouse passes through";
    Step();
    EXPECT_TRUE(Drawn(first));

    // The control keeps the model after the caller lets it go, and lets it
    // go itself when it gets another.
    HGrModel keep = HandleDuplicate(first);
    HandleClose(first);
    HGrModel second = Model();
    FrameSendMsg(control, CTL_DRAG_MODEL_MSG_SET_MODEL, &second, nullptr);
    Step();
    EXPECT_FALSE(Drawn(keep));
    EXPECT_TRUE(Drawn(second));
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_MODEL), 2u);
    HandleClose(keep);
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_MODEL), 1u);

    // A null handle shows nothing; destroying releases the model.
    HGrModel none = nullptr;
    FrameSendMsg(control, CTL_DRAG_MODEL_MSG_SET_MODEL, &none, nullptr);
    Step();
    EXPECT_FALSE(Drawn(second));
    FrameSendMsg(control, CTL_DRAG_MODEL_MSG_SET_MODEL, &second, nullptr);
    HandleClose(second);
    FrameDestroy(control);
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_MODEL), 0u);
}

TEST_F(CtlDragModelTest, WithoutAModelNothingIsPainted) {
    FrameId control = Make(m_parent, CtlDragModelProc, 0, {100, 100}, {64, 64});
    Step();
    EXPECT_TRUE(DrawnIn(control).empty());
}

}  // namespace
}  // namespace ctltest
