// A standard game dialog as a player sees it: title with its hot-key label,
// close button, tab strip, skinned buttons (normal, hot, pressed,
// disabled), a check box, a scrolling list, an edit box and an open text
// tooltip, drawn through the real front end and the Direct3D 9 back end on
// the OpenGL renderer with generated art in a test archive and the real
// fonts, compared with a golden image.
#include "base/file/file.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "testing/zv_test.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlskin.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/uitip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uigolden {

constexpr uint32_t IMAGE_W = 512, IMAGE_H = 400;
constexpr TextStringId LITERAL = 1;
constexpr TextStringId LIST = 2;
constexpr const char16_t* LIST_TEXT =
    u"Alpha<br>Beta<br>Gamma<br>Delta<br>Epsilon<br>Zeta<br>Eta<br>Theta<br>Iota<br>Kappa";

class UiGoldenDialogTest : public UiGoldenTest {
protected:
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return {{LITERAL, u"%str1%"}, {LIST, LIST_TEXT}};
    }
    GlImage NextFrame() { return UiGoldenTest::NextFrame(IMAGE_W, IMAGE_H); }
    static const char16_t* Literal(const char16_t* text) {
        return TextEncode(LITERAL, TEXT_PARAM_LITERAL_FIRST, text, 0);
    }

    std::vector<std::u16string> m_texts;   // coded texts that must outlive their controls' creation
};

TEST_F(UiGoldenDialogTest, AStandardDialogWithTheSkinnedControlsAndATooltip) {
    // The dialog near the screen's top left (UI y runs up from the bottom).
    FrameId dialog = Make(0, FrameDefProc, 0, {16, SCREEN_H - 16 - 360.0f}, {460, 360});
    FrameAddClass(dialog, UiCtlDlgProc, UI_DLG_FLAG_CLOSE | UI_DLG_FLAG_NO_ESCAPE | UI_DLG_FLAG_TITLE);
    FrameSetTitle(dialog, Literal(u"Options"));
    FrameSetHotkeyText(dialog, Literal(u"O"));

    // The tab strip over the upper part.
    FrameId pages = Make(dialog, UiCtlPageProc, 0, {0, 220}, {432, 100});
    static CtlBtnCreateParam tabs[2];
    m_texts = {Literal(u"General"), Literal(u"Sound"), Literal(u"Normal"), Literal(u"Hot"), Literal(u"Pressed"),
               Literal(u"Disabled"), Literal(u"Show names"), Literal(u"Tooltip text on the game's chrome")};
    for (uint32_t i = 0; i < 2; ++i) {
        tabs[i].codedText = m_texts[i].c_str();
        const CtlPageDesc desc{reinterpret_cast<uintptr_t>(&tabs[i]), 0, intptr_t(i + 1), FrameDefProc, 0};
        CtlPageAddPage(pages, &desc);
    }

    // Buttons: normal, hot (the mouse over it), pressed (checked), disabled.
    static CtlBtnCreateParam labels[5];
    FrameId buttons[4];
    for (uint32_t i = 0; i < 4; ++i) {
        labels[i].codedText = m_texts[2 + i].c_str();
        buttons[i] = Make(dialog, UiCtlBtnProc, UI_BTN_STYLE_FACE | (i == 2 ? CTL_BTN_STYLE_CHECK : 0),
                          {float(i) * 106, 176}, {100, 30}, int32_t(10 + i), reinterpret_cast<uintptr_t>(&labels[i]));
    }
    CtlBtnSetChecked(buttons[2], 1);
    FrameEnable(buttons[3], 0);

    // A check box.
    labels[4].codedText = m_texts[6].c_str();
    FrameId check = Make(dialog, UiCtlBtnProc, CTL_BTN_STYLE_CHECK, {0, 140}, {200, 24}, 20,
                         reinterpret_cast<uintptr_t>(&labels[4]));
    CtlBtnSetChecked(check, 1);

    // A list of lines in a view with the game's scroll bar.
    const CtlViewPageDesc page{0, CtlTextMlProc, 0};
    FrameId list = Make(dialog, UiCtlViewProc, CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_SCROLL_ALWAYS, {0, 40},
                        {250, 92}, 21, reinterpret_cast<uintptr_t>(&page));
    CtlTextMlSetCodedText(CtlViewGetPage(list), TextEncodeId(LIST));

    // An edit box.
    FrameId edit = Make(dialog, UiCtlEditProc, 0, {0, 4}, {250, 26}, 22);
    CtlEditSetText(edit, u"Name");

    // An open text tooltip beside the list.
    FrameId tip = Make(0, UiTipTextProc, 0, {300, SCREEN_H - 16 - 360 + 70.0f}, {160, 60}, 0,
                       reinterpret_cast<uintptr_t>(m_texts[7].c_str()));

    for (int i = 0; i < 4; ++i)
        Step();
    MouseTo(buttons[1], 50, 15);
    // Art files load in the background and are polled every few frames.
    for (int i = 0; i < 40; ++i)
        Step();
    const GlImage image = NextFrame();
    GlExpectGolden("ui_game_dialog", image);
    // The README's picture, where scripts/pictures asks for it.
    if (const char* folder = std::getenv("ZV_PICTURES")) {
        EXPECT_TRUE(GlWritePpm(std::string(folder) + "/game-dialog.ppm", image));
    }
    (void)tip;
}

}  // namespace uigolden
