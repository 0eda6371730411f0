// The options dialog as a player sees it, opened as the UI shell opens it
// (the standard game dialog on top, in the game), with our English wording
// (tools/strtool/data/english.txt) and the generated game skins: the
// General page; the Customize page over a game view whose two windows carry
// their placement handles, one of them chosen; the Graphics page with the
// count-down of a display change; the Keys page with an action chosen.
// Drawn through the real front end and the Direct3D 9 back end on the
// OpenGL renderer and compared with golden images (halved to 512 x 384).
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndparts_testing.h"
#include "engine/text/text.h"
#include "game/const/key.h"
#include "net/cli/gcaccount.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlplace.h"
#include "ui/dialog/options/dlgcustomize_testing.h"
#include "ui/dialog/options/dlgoptgr.h"
#include "ui/dialog/options/dlgoptions.h"
#include "ui/game/camera/gmcam.h"
#include "ui/golden/uigolden_english.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/language/uilanguage.h"
#include "ui/uimsg.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace optionsgolden {

using uigolden::SCREEN_H;
using uigolden::SCREEN_W;

// The language rules read a game in progress and the account's home
// region; nothing is chosen here.
const UiLanguageServices& LanguageServices() {
    static const UiLanguageServices s_services{
        [] { return UI_STATE_GAME; }, [] { return 0u; }, [] { return GcGetHomeRegion(); }, [] { return false; },
        [] { return 0u; },            [](uint32_t) {},    [](uint32_t, uint32_t) {},         [](uint32_t) {},
        [](uint32_t) {},              [](uint32_t) {},    [](uint32_t) {},
    };
    return s_services;
}

const PrefHost s_keyHost{ConstKeyGetDefaultMap, nullptr, nullptr, nullptr, nullptr, nullptr};

// A stand-in for the game view: the two heads-up windows it lets the
// player place (the party window at the top left, the compass at the
// bottom right), drawn as standard dialogs with their titles.
constexpr uint32_t VIEW_CODES[] = {21, 22};
constexpr uint32_t VIEW_FLAGS[] = {0, 0};
constexpr uint32_t VIEW_PREFS[] = {3, 4};
constexpr uint32_t FIRST_PLACEMENT = 135;

const optionstest::CustomizeView s_view{2, VIEW_CODES, VIEW_FLAGS, VIEW_PREFS, FIRST_PLACEMENT};

class OptionsGoldenTest : public uigolden::UiGoldenTest {
protected:
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return uigolden::EnglishTexts(ZV_ENGLISH_TEXTS);
    }
    void SetUp() override {
        uigolden::UiGoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Texts no wording names yet (the key actions' names) read as a
        // word rather than as nothing.
        m_strings->SetFallback(u"Action");
        InTurn([this] {
            m_turnStrings->SetFallback(u"Action");
            ParamTestingParse(u"zv -prefresetlocal");
            PrefSetHost(&s_keyHost);
            PrefTestingReset();
            PrefLoad();
            FrameSetKeyRemap(CONST_KEYS, ConstKeyGetDefaultMap());
            SndTestResetState();
            SndSetDevicePref(SND_PREF_MUTE);
            SndInit(1);
            GmCamStartup();
            UiOptionsResetRemembered();
            UiLanguageReset();
            UiLanguageSetServices(&LanguageServices());
            GcSetHomeRegion(0);
        });
    }
    void TearDown() override {
        if (!IsSkipped())
            InTurn([this] {
                if (m_options && FrameIsValid(m_options))
                    FrameDestroy(m_options);
                if (m_view && FrameIsValid(m_view))
                    FrameDestroy(m_view);
                GmCamShutdown();
                SndShutdown();
                UiLanguageSetServices(nullptr);
                UiLanguageReset();
                PrefTestingReset();
                PrefSetHost(nullptr);
                ParamTestingReset();
            });
        uigolden::UiGoldenTest::TearDown();
    }

    // The dialog as the shell opens it in the game, on one page.
    void Open(uint32_t styles, int32_t page) {
        InTurn([this, styles, page] {
            m_options = FrameCreate(0, styles, 0, UiOptionsProc, 0, u"Options");
            FrameAddClass(m_options, UiCtlDlgProc, 89);
            FrameSetTitle(m_options, TextEncodeId(1345));
            const FrameId tabs = FrameGetChild(m_options, UI_OPTIONS_CHILD_TABS);
            FrameSendMsg(tabs, CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(intptr_t(page)), nullptr);
        });
        Settle();
    }
    // Layouts, decoded texts and art in place.
    void Settle() {
        for (int i = 0; i < 60; ++i)
            Step(0);
    }
    GlImage Screen() { return HalfSize(NextFrame(SCREEN_W, SCREEN_H)); }

    FrameId m_options = 0;
    FrameId m_view = 0;
};

TEST_F(OptionsGoldenTest, TheGeneralPage) {
    Open(0x20, UI_OPTIONS_PAGE_GENERAL);
    GlExpectGolden("options_general_page", Screen());
}

TEST_F(OptionsGoldenTest, TheCustomizePageOverTheGameViewWithTwoWindowsHandles) {
    FrameId placement = 0;
    InTurn([this] {
        optionstest::TestingView() = &s_view;
        m_view = FrameCreate(0, 0, 6, optionstest::CustomizeViewProc, 0, u"GameView");
        FrameSetRect(m_view, {0, 0}, {float(SCREEN_W), float(SCREEN_H)});
        const struct {
            int32_t code;
            const char16_t* title;
            FramePoint pos;
            FrameSize size;
        } windows[] = {{21, u"Party", {12, float(SCREEN_H) - 232}, {220, 220}},
                       {22, u"Compass", {float(SCREEN_W) - 172, 12}, {160, 160}}};
        for (const auto& w : windows) {
            const FrameId window = FrameCreate(m_view, 0, w.code, optionstest::HudWindowProc, 0, w.title);
            FrameAddClass(window, UiCtlDlgProc, UI_DLG_FLAG_TITLE);
            FrameSetTitle(window, TextEncode(8, TEXT_PARAM_LITERAL_FIRST, w.title, 0));
            FrameSetRect(window, w.pos, w.size);
        }
    });
    Open(UI_OPTIONS_STYLE_CUSTOMIZE | 0x20, UI_OPTIONS_PAGE_CUSTOMIZE);
    // The party window's handle chosen: its grips show.
    InTurn([this, &placement] {
        placement = FrameGetChild(m_view, int32_t(FIRST_PLACEMENT));
        FrameSetFocus(placement);
    });
    Settle();
    ASSERT_NE(placement, 0u);
    GlExpectGolden("options_customize_page", Screen());
}

TEST_F(OptionsGoldenTest, TheGraphicsPageCountingDownADisplayChange) {
    Open(0x20, UI_OPTIONS_PAGE_GRAPHICS);
    // The count-down the page opens after a display change the player has
    // to confirm (made as the page makes it: the hidden device here must
    // keep its mode for the picture).
    InTurn([this] {
        const FrameId page = UiOptionsGetPage(m_options, UI_OPTIONS_PAGE_GRAPHICS);
        const FrameId countdown = FrameCreate(page, 0x20, UI_OPT_GR_COUNTDOWN, UiDlgTimeoutProc,
                                              reinterpret_cast<uintptr_t>(TextEncodeId(1373)), nullptr);
        FrameAddClass(countdown, UiCtlDlgProc, 0);
        FrameSendMsg(countdown, DLG_MSG_MSG_SET_BTN4_TEXT, const_cast<char16_t*>(TextEncodeId(41982)), nullptr);
        FrameSendMsg(countdown, DLG_MSG_MSG_SET_BTN6_TEXT, const_cast<char16_t*>(TextEncodeId(1374)), nullptr);
        FrameSetTimer(countdown, 15, 0);
    });
    Settle();
    // Five seconds gone: ten left.
    m_clock->AdvanceMs(5000);
    Settle();
    GlExpectGolden("options_graphics_countdown", Screen());
}

TEST_F(OptionsGoldenTest, TheKeysPageWithAnActionChosen) {
    Open(0x20, UI_OPTIONS_PAGE_KEYS);
    // The attributes window's action, near the top of the list in name
    // order: the row is marked and the key bound to it (H) listed.
    InTurn([this] {
        const FrameId page = UiOptionsGetPage(m_options, UI_OPTIONS_PAGE_KEYS);
        const FrameId list = UiOptKeysGetActionList(page);
        FrameSendMsg(list, CTL_FRAME_LIST_MSG_SELECT_ITEM, reinterpret_cast<void*>(intptr_t(138)), nullptr);
        FrameNotifyParent(FrameGetChild(page, UI_OPT_KEYS_ACTIONS), CTL_FRAME_LIST_NOTIFY_SELECTED, 138, nullptr);
        // The list holds the focus, as after a click on it: no caret
        // blinks in the picture.
        FrameSetFocus(list);
    });
    Settle();
    GlExpectGolden("options_keys_page", Screen());
}

}  // namespace optionsgolden
