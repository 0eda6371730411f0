// The character doll as a player sees it: two dolls of the tests' box
// figure (gmdoll_testing.h) side by side, with the ring backdrop style, the
// left at rest, the right after the player dragged it round and zoomed in
// with the wheel towards the body pose; drawn through the real front end
// and the Direct3D 9 back end on the OpenGL renderer, compared with a
// golden image. The figure is not taken from the pregame's content, so that
// the picture changes only when the doll does.
#include "base/rtl/context/pseudorandom.h"
#include "engine/frame/frame.h"
#include "engine/model/model.h"
#include "testing/zv_test.h"
#include "ui/doll/gmdoll.h"
#include "ui/doll/gmdoll_testing.h"
#include "ui/golden/uiart_testing.h"
#include "ui/golden/uigolden_fixture.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace uigoldendoll {

constexpr uint32_t IMAGE_W = 512, IMAGE_H = 320;

int32_t SceneProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

class GmDollGoldenTest : public uigolden::UiGoldenTest {
protected:
    std::vector<UiArtFile> Art() const override { return UiArtDoll(); }
    void SetUp() override {
        UiGoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(GmDollTestingInstallFigure());
    }
    void TearDown() override {
        if (!IsSkipped())
            InTurn([] { ModelShutdown(); });
        GmDollTestingRemoveFigure();
        UiGoldenTest::TearDown();
    }
    // Posts a mouse message at a point of the scene, in the window's pixels.
    void Post(FrameId scene, uint32_t message, uintptr_t wParam, float x, float y) {
        FramePoint screen{};
        InTurn([&] { FrameMapPoint(&screen, scene, {x, y}, 0); });
        const int32_t px = int32_t(std::lround(screen.x));
        const int32_t py = int32_t(uigolden::SCREEN_H) - int32_t(std::lround(screen.y));
        SysPostMessage(m_window, message, wParam, intptr_t(uint16_t(px) | uint32_t(uint16_t(py)) << 16));
        Step();
    }
};

TEST_F(GmDollGoldenTest, AFigureOnTheRingAtRestAndAfterADragAndAZoom) {
    FrameId scene = 0, rest = 0, turned = 0;
    InTurn([&] {
        RandomSeed(5, 6);
        scene = Make(0, SceneProc, 0, {0, float(uigolden::SCREEN_H - IMAGE_H)}, {float(IMAGE_W), float(IMAGE_H)});
        const uint32_t style = FRAME_STYLE_VIEW | GM_DOLL_STYLE_BACKGROUND;
        rest = Make(scene, GmDollProc, style, {0, 0}, {256, 320}, 1);
        turned = Make(scene, GmDollProc, style, {256, 0}, {256, 320}, 2);
        for (FrameId doll : {rest, turned}) {
            const GmDollCamera camera{1, 0, GM_DOLL_VIEW_BODY};
            FrameSendMsg(doll, GM_DOLL_MSG_CAMERA, const_cast<GmDollCamera*>(&camera), nullptr);
            const GmDollBackdropColor ring{{90, 140, 220, 255}, 1};
            FrameSendMsg(doll, GM_DOLL_MSG_BACKDROP_COLOR, const_cast<GmDollBackdropColor*>(&ring), nullptr);
            const float still = 1000.0f;
            FrameSendMsg(doll, GM_DOLL_MSG_IDLE_PHASE, const_cast<float*>(&still), nullptr);
            // The figure comes with the character's appearance, as the
            // pages that show a doll send it.
            FrameSendMsg(doll, GM_DOLL_MSG_APPEARANCE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        }
    });
    for (uint32_t i = 0; i < 8; ++i)
        Step(100);
    // The player drags the right doll round and rolls the wheel over it.
    Post(scene, SYS_WM_MOUSEMOVE, 0, 384, 160);
    Post(scene, SYS_WM_LBUTTONDOWN, 1, 384, 160);
    for (int i = 1; i <= 8; ++i) {
        // The capture holds the cursor: each move is relative to it.
        SysPoint point{};
        SysGetCursorPos(&point);
        point.x += 12;
        SysScreenToClient(m_window, &point);
        SysPostMessage(m_window, SYS_WM_MOUSEMOVE, 1, intptr_t(uint16_t(point.x) | uint32_t(uint16_t(point.y)) << 16));
        Step();
    }
    Post(scene, SYS_WM_LBUTTONUP, 0, 480, 160);
    {
        FramePoint screen{};
        InTurn([&] { FrameMapPoint(&screen, scene, {384, 160}, 0); });
        const int16_t delta = 240;
        SysPostMessage(m_window, SYS_WM_MOUSEWHEEL, uintptr_t(uint16_t(delta)) << 16,
                       intptr_t(uint16_t(std::lround(screen.x)) |
                                uint32_t(uint16_t(int32_t(uigolden::SCREEN_H) - std::lround(screen.y))) << 16));
    }
    for (uint32_t i = 0; i < 20; ++i)
        Step(100);
    GmDollState left{}, right{};
    InTurn([&] {
        GmDollGetState(rest, &left);
        GmDollGetState(turned, &right);
    });
    EXPECT_TRUE(left.figure && right.figure);
    EXPECT_TRUE(left.backdrop && right.backdrop);
    EXPECT_NE(right.yaw, left.yaw) << "the drag turned the figure";
    EXPECT_GT(right.zoom, 0.3f) << "the wheel zoomed in";
    EXPECT_FLOAT_EQ(left.zoom, 0.0f);
    const GlImage image = NextFrame(IMAGE_W, IMAGE_H);
    GlExpectGolden("ui_doll", image);
    if (const char* folder = std::getenv("ZV_PICTURES")) {
        EXPECT_TRUE(GlWritePpm(std::string(folder) + "/doll.ppm", image));
    }
    InTurn([&] { FrameDestroy(scene); });
}

}  // namespace uigoldendoll
