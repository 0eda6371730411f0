// The UI shell as zv shows it during a map change: the Root frame with its
// caption buttons and the Game frame holding the loading screen, drawn
// through the real front end and the Direct3D 9 back end on the OpenGL
// renderer, compared with a golden image (halved to 512 x 384).
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "download/dnarchive.h"
#include "download/download.h"
#include "engine/controls/ctlprogress.h"
#include "game/const/mission.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/loading/ldframe.h"
#include "ui/shell/uiapi.h"
#include "ui/shell/uigame.h"
#include "ui/shell/uiroot.h"
#include "ui/shell/uiservices.h"
#include "ui/uimsg.h"

namespace uigolden {

// One id serves both the connecting message and the name row looked up in Strings, so the two
// cannot disagree.
constexpr uint32_t SHELL_MAP = 1;

class UiGoldenShellTest : public UiGoldenTest {
protected:
    // Everything the shell reads (parameters, preferences, archive, service table, screen classes)
    // is put in place before the base SetUp runs. If the archive does not open, the assertion
    // returns early and the base SetUp is not reached.
    void SetUp() override {
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        DownloadSetEnabled(false);
        GrTestingStartFileLayer();
        std::u16string folder = ProgramPath(ZvTestTempDir());
        DnArchiveSetFolder(folder.c_str());
        ASSERT_TRUE(DnArchiveOpen(true));
        // Static because UiSetShellServices takes a pointer: the table has to outlive SetUp. The
        // account name is an empty string rather than null, and the start and stop handlers do
        // nothing.
        static const UiShellServices s_quiet = [] {
            UiShellServices services{};
            services.startGameHandler = [] {};
            services.stopGameHandler = [] {};
            services.setAccountName = [](const char16_t*) {};
            services.getAccountName = []() -> const char16_t* { return u""; };
            return services;
        }();
        UiSetShellServices(&s_quiet);
        // Value-initialised, so the loading screen is the one class given and the other members
        // stay zero.
        UiGameScreenClasses classes{};
        classes.loading = LdFrameProc;
        UiGameSetScreenClasses(&classes);
        UiGoldenTest::SetUp();
    }
    // The base fixture comes down first, while the services, screen classes and archive still
    // exist; then SetUp's settings are put back.
    void TearDown() override {
        UiGoldenTest::TearDown();
        UiGameSetScreenClasses(nullptr);
        UiSetShellServices(nullptr);
        DnArchiveRelease();
        DnArchiveSetFolder(u"");
        DownloadSetEnabled(true);
        PrefTestingReset();
        ParamTestingReset();
    }
    std::vector<UiArtFile> Art() const override {
        std::vector<UiArtFile> art = UiArtGameSkins();
        for (UiArtFile& file : UiArtLoadingScreen())
            art.push_back(std::move(file));
        return art;
    }
    // Maps text ids to fixed strings, so the picture does not depend on the game's text files. A
    // missing mission row falls back to id 0 instead of reading through null.
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        const ConstMissionClientData* row = ConstMissionGetClientData(SHELL_MAP);
        return {{1, u""},
                {8, u"%str1%"},
                {680, u"Connecting..."},
                {684, u"Loading..."},
                {686, u"%num1% files left"},
                {row ? row->name : 0, u"The Amber Coast"}};
    }
};

TEST_F(UiGoldenShellTest, TheRootAndGameFramesOverTheLoadingScreen) {
    InTurn([] { UiCreate(); });
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
    // Static so that the lambda, which captures nothing, can name it.
    static UiMsgMissionConnecting s_connecting{SHELL_MAP, 0, 0};
    InTurn([] { FrameBroadcastMsg(UI_MSG_MISSION_CONNECTING, &s_connecting, nullptr); });
    EXPECT_EQ(UiGetState(), UI_STATE_LOADING);
    const FrameId loading = LdFrameGet();
    ASSERT_TRUE(loading);
    // A fixed value, so that the bar is drawn the same on each run.
    CtlProgressSetPercent(FrameGetChild(loading, LD_CHILD_PROGRESS), 65);
    // Art files load in the background and are polled every few frames.
    for (int i = 0; i < 40; ++i)
        Step();
    const GlImage image = NextFrame(SCREEN_W, SCREEN_H);
    GlExpectGolden("ui_shell_loading", HalfSize(image));
    InTurn([] {
        // Asks for a child afresh each round, since the one just found has been destroyed and
        // cannot be stepped on from.
        for (FrameId child = FrameGetRelative(1, 1, 0); child; child = FrameGetRelative(1, 1, 0))
            FrameDestroy(child);
    });
}

}  // namespace uigolden
