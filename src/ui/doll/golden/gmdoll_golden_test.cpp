// The character doll as a player sees it: two dolls of a figure of the
// test's own side by side, with the ring backdrop style, the left at rest, the right
// after the player dragged it round and zoomed in with the wheel towards the
// body pose; drawn through the real front end and the Direct3D 9 back end
// on the OpenGL renderer, compared with a golden image. The figure is made
// here, not taken from the pregame's content, so that the picture changes
// only when the doll does.
#include "base/file/file.h"
#include "base/rtl/context/pseudorandom.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/frame/frame.h"
#include "engine/model/model.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "testing/zv_test.h"
#include "ui/doll/gmdoll.h"
#include "ui/golden/uiart_testing.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/pregame/pgcharmodel.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace uigoldendoll {

constexpr uint32_t IMAGE_W = 512, IMAGE_H = 320;
constexpr uint32_t FIGURE_FILE = 990101, FIGURE_TEXTURE = 990102;

int32_t SceneProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

// A figure of boxes 70 units tall standing on z = 0: legs, a body, a head,
// arms, and a pack on the back and a shield on the left arm, so that a turn
// shows.
std::vector<uint8_t> FigureFile() {
    const std::vector<MdlFigureBox> boxes = {
        {-4, 0, 3, 3, 0, 30, 0.5f, 1},     {4, 0, 3, 3, 0, 30, 0.5f, 1},      // legs
        {0, 0, 9, 5, -30, 26, 0.5f, 1},                                       // body
        {0, 0, 5, 5, -56, 13, 0, 0.5f},                                       // head
        {-12, 0, 2.5f, 2.5f, -30, 24, 0.5f, 1}, {12, 0, 2.5f, 2.5f, -30, 24, 0.5f, 1},   // arms
        {0, 7, 6, 2, -34, 20, 0, 0.5f},                                       // pack
        {-15.5f, -3, 1, 7, -31, 18, 0, 0.5f},                                 // shield
    };
    char16_t texture[3];
    FormatArchiveFileId(FIGURE_TEXTURE, texture);
    CModelFile file;
    MdlBuildBoxFigure(&file, texture, boxes, {CHAR_MODEL_IDLE_ANIMATION});
    std::vector<uint8_t> bytes;
    MdlWriteFile(file, CMdlFileExtras(), &bytes);
    return bytes;
}

// The doll's figure: the model above, its pose point at its feet.
class CBoxFigure final : public CGmDollFigure {
public:
    CBoxFigure() {
        char16_t path[3];
        FormatArchiveFileId(FIGURE_FILE, path);
        const GrVector3 origin{0, 0, 0};
        m_model = ModelCreate(path, &origin, MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_SHOW_AT_ONCE, nullptr);
        ModelSeqPlay(m_model, CHAR_MODEL_IDLE_ANIMATION, MODEL_SEQ_PLAY_CUT);
    }
    ~CBoxFigure() override { HandleClose(m_model); }
    bool SetAppearance(uint32_t) override { return true; }
    void ApplyLook(bool, const GmDollLook*, uint32_t) override {}
    void SetPartMask(int32_t) override {}
    void PlayAnimation(uint32_t, uint32_t, uint32_t) override {}
    void SetSlotItem(uint32_t, uint32_t, uint32_t) override {}
    HModel Model() override { return m_model; }
    bool IsReady() override { return ModelIsReady(m_model) != 0; }
    void Animate(float seconds, TArray<HGrModel>* list) override { ModelAnimate(m_model, seconds, list, 0); }
    void Restart(float phase) override {
        ModelSeqPlay(m_model, CHAR_MODEL_IDLE_ANIMATION, MODEL_SEQ_PLAY_CUT);
        if (std::isfinite(phase) && phase > 0)
            ModelAnimate(m_model, std::fmin(phase, 10.0f), nullptr, 0);
    }
    void GetActionPoints(uint32_t, TArray<GrVector3>* points) override { points->Add(GrVector3{0, 0, 0}); }
    float GetScale() override { return 1.0f; }
    void SetScale(float scale) override { ModelSetScale(m_model, scale); }
    float GetExtent(uint32_t axis) override {
        if (!IsReady())
            return 0;
        float radius = 0, high = 0, low = 0;
        ModelGetBoundingCylinder(m_model, axis, &radius, &high, &low);
        return high - low;
    }
    void SetFade(uint8_t fade) override { ModelSetFade(m_model, fade); }

private:
    HModel m_model = nullptr;
};

CGmDollFigure* MakeBoxFigure(uint32_t, uint32_t, uint32_t) { return new CBoxFigure; }

class GmDollGoldenTest : public uigolden::UiGoldenTest {
protected:
    std::vector<UiArtFile> Art() const override { return UiArtDoll(); }
    void SetUp() override {
        UiGoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Put(FIGURE_FILE, MDL_STREAM_FULL, FigureFile());
        Put(FIGURE_TEXTURE, 0, MdlBuildTwoToneTga(0xFF8A4F2A, 0xFFE0B890, 8));
        GmDollSetFigureFactory(MakeBoxFigure);
    }
    void TearDown() override {
        if (!IsSkipped())
            InTurn([] { ModelShutdown(); });
        GmDollSetFigureFactory(nullptr);
        UiGoldenTest::TearDown();
    }
    static void Put(uint32_t fileId, uint32_t stream, const std::vector<uint8_t>& bytes) {
        HFile out = ArchiveFileOpen(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(out, nullptr) << fileId;
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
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
