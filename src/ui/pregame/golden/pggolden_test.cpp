// The pregame scene at 1024 x 768 as character select shows it: the set,
// the backdrop, the pillars with their lamps and the sky, two characters in
// their slots, the focused one on the pedestal with the marker over its head;
// once with the camera at rest and once after a drag with the middle
// button has turned it. Drawn through the real front end and the
// Direct3D 9 back end on the OpenGL renderer (headless; skipped with the
// reason where no context can be made), halved and compared with golden
// pictures.
#include "base/file/file.h"
#include "download/download.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/model.h"
#include "game/summary/charsummary.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/pregame/pgcharmodel.h"
#include "ui/pregame/pgcontent_testing.h"
#include "ui/pregame/pgscene.h"
#include "ui/shell/uigame.h"

#include <cmath>

namespace uigolden {

class PgGoldenTest : public UiGoldenTest {
protected:
    PgGoldenTest() { PgSceneSetClasses(nullptr); }
    std::vector<UiArtFile> Art() const override { return {}; }
    void SetUp() override {
        UiGoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::vector<PgContentFile> files = PgContentScene();
        for (PgContentFile& file : PgContentBody())
            files.push_back(std::move(file));
        for (const PgContentFile& file : files) {
            HFile out = ArchiveFileOpen(nullptr, file.fileId, file.model ? MDL_STREAM_FULL : 0, FILE_OPEN_WRITE,
                                        nullptr);
            ASSERT_NE(out, nullptr) << file.fileId;
            FileWrite(out, file.bytes.data(), uint32_t(file.bytes.size()));
            HandleClose(out);
        }
        // The scene draws on the current device, as the program's one device is.
        InTurn([this] { GrDeviceSetCurrent(m_gr); });
        InTurn([this] {
            m_pregame = FrameCreate(0, FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_PREGAME, UiPregameProc, 0, nullptr);
        });
    }
    void TearDown() override {
        if (!IsSkipped()) {
            InTurn([this] {
                if (m_pregame)
                    FrameDestroy(m_pregame);
                ModelShutdown();
            });
        }
        UiGoldenTest::TearDown();
        // The scene's sound request waits on the download, which is not here.
        DownloadCancelAll();
    }
    void AddCharacter(const char16_t* name, uint32_t appearance) {
        CCharSummary summary;
        summary.m_appearance = appearance;
        TArray<uint8_t> bytes;
        summary.Encode(&bytes);
        FrameId select = FrameGetChild(m_pregame, PG_CHILD_SELECT);
        InTurn([&] {
            PgSceneSlotRecord record{name, bytes.Count(), bytes.Ptr()};
            auto* model = new CCharModel;
            model->AddRef();
            PgSceneAddSlot add{&record, model};
            FrameNotifyParent(select, 7, reinterpret_cast<uintptr_t>(&add), nullptr);
            model->Release();
        });
    }
    void Settle() {
        // The springs come to rest within a few of their times; the
        // textures load in the background meanwhile.
        for (int i = 0; i < 8; ++i)
            Step(2000);
        for (int i = 0; i < 20; ++i)
            Step();
    }

    FrameId m_pregame = 0;
};

TEST_F(PgGoldenTest, TwoCharactersTheFocusedOneAtTheCentreThenTurnedByADrag) {
    ASSERT_TRUE(PgSceneExists());
    // Appearance: profession 1 and 2, the second one taller.
    AddCharacter(u"Ayla", 1u << 20);
    AddCharacter(u"Brun", 2u << 20 | 6u << 1);
    InTurn([] { PgSceneFocusSlot(0, false); });
    Settle();
    const CPgCamera* camera = PgSceneCamera();
    EXPECT_EQ(camera->mode, uint32_t(PG_CAMERA_MODE_FULL));
    EXPECT_NEAR(camera->pitch.current, PG_CAMERA_PITCH_VIEW, 1e-4f);
    GlExpectGolden("pregame_scene_at_rest", HalfSize(NextFrame(SCREEN_W, SCREEN_H)));

    // A drag with the middle button: the capture turns the camera at once.
    SysPostMessage(m_window, SYS_WM_MOUSEMOVE, 0, intptr_t(512 | 384 << 16));
    Step();
    SysPostMessage(m_window, SYS_WM_MBUTTONDOWN, SYS_MK_MBUTTON, intptr_t(512 | 384 << 16));
    Step();
    Step();
    const float yaw = camera->yaw.current;
    SysPoint point{};
    SysGetCursorPos(&point);
    point.x += 300;
    point.y += 60;
    SysScreenToClient(m_window, &point);
    SysPostMessage(m_window, SYS_WM_MOUSEMOVE, SYS_MK_MBUTTON, intptr_t(uint16_t(point.x) | uint32_t(uint16_t(point.y)) << 16));
    Step();
    SysPostMessage(m_window, SYS_WM_MBUTTONUP, 0, intptr_t(512 | 384 << 16));
    Step();
    EXPECT_NE(camera->yaw.current, yaw) << "the drag turned the camera";
    for (int i = 0; i < 5; ++i)
        Step();
    GlExpectGolden("pregame_scene_after_drag", HalfSize(NextFrame(SCREEN_W, SCREEN_H)));
    if (const char* folder = std::getenv("ZV_PICTURES")) {
        EXPECT_TRUE(GlWritePpm(std::string(folder) + "/pregame-scene.ppm", NextFrame(SCREEN_W, SCREEN_H)));
    }
}

}  // namespace uigolden
