// The loading screen as a player sees it while a map's content arrives: the
// region's picture, the header band with the bar at 40 % and the download's
// texts, the map's name and the bottom band, drawn through the real front
// end and the Direct3D 9 back end on the OpenGL renderer, compared with a
// golden image (halved to 512 x 384); scripts/pictures takes the README's
// picture of it from here, since the client reaches the screen only through
// the UI shell.
#include "download/dnarchive.h"
#include "download/download.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "game/const/mission.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/loading/ldframe.h"

#include <cstdlib>
#include <string>

namespace uigolden {

constexpr uint32_t LOADING_MAP = 1;

class UiGoldenLoadingTest : public UiGoldenTest {
protected:
    // The download's own archive, as the client has it open before any
    // loading screen, in a folder of the test's; downloading off.
    void SetUp() override {
        DownloadSetEnabled(false);
        GrTestingStartFileLayer();
        std::u16string folder = ProgramPath(ZvTestTempDir());
        DnArchiveSetFolder(folder.c_str());
        ASSERT_TRUE(DnArchiveOpen(true));
        UiGoldenTest::SetUp();
    }
    void TearDown() override {
        UiGoldenTest::TearDown();
        DnArchiveRelease();
        DnArchiveSetFolder(u"");
        DownloadSetEnabled(true);
    }
    std::vector<UiArtFile> Art() const override {
        std::vector<UiArtFile> art = UiArtGameSkins();
        for (UiArtFile& file : UiArtLoadingScreen())
            art.push_back(std::move(file));
        return art;
    }
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        const ConstMissionClientData* row = ConstMissionGetClientData(LOADING_MAP);
        return {{1, u""},
                {8, u"%str1%"},
                {680, u"Connecting..."},
                {681, u"Downloading: %num1% KB at %num2% KB/s"},
                {682, u"Downloading: %num1%.%num2% MB at %num3% KB/s"},
                {684, u"Loading..."},
                {686, u"%num1% files left"},
                {row ? row->name : 0, u"The Amber Coast"}};
    }
};

TEST_F(UiGoldenLoadingTest, TheLoadingScreenWithItsRegionPictureAndTheDownloadAt40Percent) {
    const FrameId game = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, FrameDefProc, 0, u"Game");
    LdFrameCreateParam record{LOADING_MAP, 0, 0};
    const FrameId loading =
        FrameCreate(game, FRAME_STYLE_FILL_PARENT, 0, LdFrameProc, reinterpret_cast<uintptr_t>(&record), nullptr);
    for (int i = 0; i < 4; ++i)
        Step();
    // The download's figures as the tracker would give them part way.
    CtlProgressSetPercent(FrameGetChild(loading, LD_CHILD_PROGRESS), 40);
    CtlTextSetCodedText(FrameGetChild(loading, LD_CHILD_PHASE), TextEncode(681, 1, 3583u, 2, 182u, 0));
    CtlTextSetCodedText(FrameGetChild(loading, LD_CHILD_FILES), TextEncode(686, 1, 42u, 0));
    // Art files load in the background and are polled every few frames.
    for (int i = 0; i < 40; ++i)
        Step();
    const GlImage image = NextFrame(SCREEN_W, SCREEN_H);
    GlExpectGolden("ui_loading_screen", HalfSize(image));
    // The README's picture, whole, where scripts/pictures asks for it.
    if (const char* folder = std::getenv("ZV_PICTURES")) {
        EXPECT_TRUE(GlWritePpm(std::string(folder) + "/loading-screen.ppm", image));
    }
    FrameDestroy(game);
    Step();
}

}  // namespace uigolden
