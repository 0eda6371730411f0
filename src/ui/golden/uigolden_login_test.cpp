// The login screen as zv shows it at start: the Root frame with its caption
// buttons, the Game frame's pregame holding the login front frame (logo,
// login dialog with the account typed, bottom band, hide-UI toggle and
// options button), drawn through the real front end and the Direct3D 9
// back end on the OpenGL renderer, compared with a golden image (halved to
// 512 x 384).
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctledit.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/login/actlogin.h"
#include "ui/shell/uiapi.h"
#include "ui/shell/uigame.h"
#include "ui/shell/uiservices.h"
#include "ui/uimsg.h"

#include <cstdlib>
#include <string>

namespace uigolden {

class UiGoldenLoginTest : public UiGoldenTest {
protected:
    void SetUp() override {
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        static const UiShellServices s_quiet = [] {
            UiShellServices services{};
            services.startGameHandler = [] {};
            services.stopGameHandler = [] {};
            services.setAccountName = [](const char16_t*) {};
            services.getAccountName = []() -> const char16_t* { return u""; };
            return services;
        }();
        UiSetShellServices(&s_quiet);
        // The client core as it stands before a login: no territory yet.
        static const ActLoginServices s_core = [] {
            ActLoginServices services{};
            services.getServerTerritory = [](int32_t* territory) -> int32_t {
                *territory = -1;
                return -1;
            };
            services.getLocaleCountry = []() -> int32_t { return 0; };
            services.getOsLanguage = []() -> uint32_t { return 0; };
            services.getInstallTerritory = []() -> int32_t { return -1; };
            services.getSwitch = [](uint32_t) -> const char16_t* { return u""; };
            return services;
        }();
        ActLoginSetServices(&s_core);
        UiGameScreenClasses classes{};
        classes.login = ActFrLoginProc;
        UiGameSetScreenClasses(&classes);
        UiGoldenTest::SetUp();
    }
    void TearDown() override {
        UiGoldenTest::TearDown();
        UiGameSetScreenClasses(nullptr);
        ActLoginSetServices(nullptr);
        UiSetShellServices(nullptr);
        PrefTestingReset();
        ParamTestingReset();
    }
    std::vector<UiArtFile> Art() const override {
        std::vector<UiArtFile> art = UiArtGameSkins();
        for (UiArtFile& file : UiArtLoadingScreen())
            art.push_back(std::move(file));
        for (UiArtFile& file : UiArtLoginScreen())
            art.push_back(std::move(file));
        return art;
    }
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return {{1, u""},
                {171, u"Account (e-mail address)"},
                {172, u"Password"},
                {173, u"Log In"},
                {174, u"Create a new account"},
                {177, u"Forgot your password?"},
                {1345, u"Options"},
                {50513, u"Hide interface"},
                {82770, u"Test my network connection"},
                {89049, u"Security character"},
                {89050, u"Asked when you log in from a new computer."},
                {89051, u"Remember my account"},
                {89218, u"Account"}};
    }
};

TEST_F(UiGoldenLoginTest, TheLoginScreenWithTheAccountTyped) {
    InTurn([] { UiCreate(); });
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
    // The account typed, the password not yet: the Login button waits.
    InTurn([] {
        if (const FrameId focus = FrameGetFocus())
            CtlEditSetText(focus, u"player@zavrenne.test");
    });
    // Art files load in the background and are polled every few frames.
    for (int i = 0; i < 40; ++i)
        Step();
    const GlImage image = NextFrame(SCREEN_W, SCREEN_H);
    GlExpectGolden("ui_login_screen", HalfSize(image));
    // The README's picture, whole, where scripts/pictures asks for it.
    if (const char* folder = std::getenv("ZV_PICTURES")) {
        EXPECT_TRUE(GlWritePpm(std::string(folder) + "/login-screen.ppm", image));
    }
    InTurn([] {
        for (FrameId child = FrameGetRelative(1, 1, 0); child; child = FrameGetRelative(1, 1, 0))
            FrameDestroy(child);
    });
}

}  // namespace uigolden
