// The options dialog's tests: the game windows' harness with preferences
// loaded fresh, string texts that answer every id, the camera started and
// the dialog opened as the UI shell opens it.
#pragma once

#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlslider.h"
#include "engine/text/text_testing.h"
#include "net/cli/gcaccount.h"
#include "sys/user/user.h"
#include "ui/controls/uictldlg.h"
#include "ui/dialog/options/dlgoptions.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/uigame_testing.h"
#include "ui/language/uilanguage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace optionstest {

// The languages' rules read a game in progress, no territory and the
// account's home region; the choices land in ChosenLanguages().
inline std::vector<std::pair<uint32_t, uint32_t>>& ChosenLanguages() {
    static std::vector<std::pair<uint32_t, uint32_t>> s_chosen;
    return s_chosen;
}
inline const UiLanguageServices& LanguageServices() {
    static const UiLanguageServices s_services{
        [] { return UI_STATE_GAME; },
        [] { return 0u; },
        [] { return GcGetHomeRegion(); },
        [] { return false; },
        [] { return 0u; },
        [](uint32_t l) { ChosenLanguages().push_back({UI_LANGUAGE_TEXT, l}); },
        [](uint32_t, uint32_t) {},
        [](uint32_t) {},
        [](uint32_t) {},
        [](uint32_t) {},
        [](uint32_t l) { ChosenLanguages().push_back({UI_LANGUAGE_AUDIO, l}); },
    };
    return s_services;
}

class OptionsTest : public uigametest::UiGameTest {
protected:
    void SetUp() override {
        UiGameTest::SetUp();
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"Text");
        GmCamStartup();
        UiOptionsResetRemembered();
        UiLanguageReset();
        UiLanguageSetServices(&LanguageServices());
        ChosenLanguages().clear();
        GcSetHomeRegion(0);
    }
    void TearDown() override {
        if (m_options && FrameIsValid(m_options))
            FrameDestroy(m_options);
        Step();
        GmCamShutdown();
        m_strings.reset();
        GcSetHomeRegion(0);
        UiLanguageSetServices(nullptr);
        UiLanguageReset();
        UiGameTest::TearDown();
        PrefTestingReset();
        ParamTestingReset();
    }

    // The dialog as the shell makes it: its styles, the standard dialog on
    // top, then one turn.
    FrameId Open(uint32_t styles = 0x20) {
        m_options = FrameCreate(0, styles, 0, UiOptionsProc, 0, u"Options");
        FrameAddClass(m_options, UiCtlDlgProc, 89);
        Step();
        return m_options;
    }
    void Close() {
        FrameDestroy(m_options);
        m_options = 0;
        Step();
    }
    FrameId Tabs() const { return FrameGetChild(m_options, UI_OPTIONS_CHILD_TABS); }
    FrameId Page(int32_t page) const { return UiOptionsGetPage(m_options, page); }
    int32_t CurrentPage() const {
        int32_t current = -1;
        FrameSendMsg(Tabs(), CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
        return current;
    }
    bool PageEnabled(int32_t page) const {
        uint32_t enabled = 0;
        FrameSendMsg(Tabs(), CTL_PAGE_MSG_IS_PAGE_ENABLED, reinterpret_cast<void*>(intptr_t(page)), &enabled);
        return enabled != 0;
    }
    // A child's notification to its parent, as the control raises it.
    static void Notify(FrameId child, uint32_t notifyId, uintptr_t value = 0) {
        FrameNotifyParent(child, notifyId, value, nullptr);
    }
    // The mouse over a point of the frame's outer rectangle (y upward).
    void MouseAt(FrameId frame, float x, float y) {
        FrameRect outer{}, client{};
        FrameGetOuterRect(&outer, frame);
        FrameGetClientRect(&client, frame);
        FramePoint screen{};
        FrameMapPoint(&screen, frame, {x - (client.left - outer.left), y - (client.bottom - outer.bottom)}, 0);
        FrameSize root{};
        FrameGetRects(0, nullptr, &root, nullptr, nullptr);
        Mouse(int32_t(std::lround(screen.x)), int32_t(std::lround(root.height - screen.y)));
        Step();
    }
    // A press at one point of the frame, moves by (dx, dy) on the screen
    // and a release.
    void Drag(FrameId frame, float x, float y, float dx, float dy) {
        MouseAt(frame, x, y);
        const int32_t startX = m_mouseX, startY = m_mouseY;
        Press(0);
        Step();
        Mouse(startX + int32_t(dx / 2), startY - int32_t(dy / 2));
        Step();
        Mouse(startX + int32_t(dx), startY - int32_t(dy));
        Step();
        Release(0);
        Step();
    }
    // A double click where the mouse is, as the window reports it.
    void DoubleClick() {
        Press(0);
        Step();
        Release(0);
        Step();
        m_buttons |= SYS_MK_LBUTTON;
        SysPostMessage(m_window, SYS_WM_LBUTTONDBLCLK, m_buttons,
                       intptr_t(uint16_t(m_mouseX) | uint32_t(uint16_t(m_mouseY)) << 16));
        Step();
        Release(0);
        Step();
    }
    std::vector<uint32_t> CustomizeModes() const {
        std::vector<uint32_t> modes;
        for (const uigametest::UiGameBroadcast& b : BroadcastsOf(UI_MSG_CUSTOMIZE_MODE))
            modes.push_back(uint32_t(b.word));
        return modes;
    }

    std::unique_ptr<CTextSourceFake> m_strings;
    FrameId m_options = 0;
};

}  // namespace optionstest
