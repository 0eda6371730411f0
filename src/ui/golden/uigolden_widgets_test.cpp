// The game's widgets as a player sees them: the four progress bar looks
// empty, at 37 % and full with rate arrows, an open drop menu over a list
// in the game's list skin, and edit boxes with the focus and caret and with
// a selection, drawn through the real front end and the Direct3D 9 back end
// on the OpenGL renderer with generated art and the real fonts, compared
// with a golden image.
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "sys/user/user.h"
#include "testing/zv_test.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictlprogress.h"
#include "ui/controls/uictlskin.h"
#include "ui/golden/uiart_testing.h"
#include "ui/golden/uigolden_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace uigoldenwidgets {

constexpr uint32_t IMAGE_W = 512, IMAGE_H = 400;
constexpr TextStringId LITERAL = 1;

using uigolden::s_inTurn;
using uigolden::SCREEN_H;

class UiGoldenWidgetsTest : public uigolden::UiGoldenTest {
protected:
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override { return {{LITERAL, u"%str1%"}}; }
    GlImage NextFrame() { return UiGoldenTest::NextFrame(IMAGE_W, IMAGE_H); }
    static const char16_t* Literal(const char16_t* text) {
        return TextEncode(LITERAL, TEXT_PARAM_LITERAL_FIRST, text, 0);
    }

    std::vector<std::u16string> m_texts;   // coded texts that must outlive their controls' creation
};

// The drop menu's button look of the test: the game's button face, and the
// button's value as that many rows of a glyph.
int32_t MenuButtonSkin(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        if (paint->first == UI_CTL_DROP_MENU_PAINT_FACE_OPEN || paint->first == UI_CTL_DROP_MENU_PAINT_FACE_CLOSED) {
            FrameSetContentArtNine(hdr->frameId, &paint->rect,
                                   UiArtName(paint->first == UI_CTL_DROP_MENU_PAINT_FACE_OPEN ? 134704 : 134705),
                                   {32, 32}, 7, 0, paint->layer, paint->model);
            return 0;
        }
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The menu's owner fills it with three entries and a separator.
std::vector<std::u16string>* s_menuTexts = nullptr;
int32_t MenuOwnerProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId == UI_CTL_DROP_MENU_NOTIFY_FILL && s_menuTexts) {
            UiCtlDropMenuAddEntry(note->childId, 1, {nullptr, nullptr, 0, (*s_menuTexts)[0].c_str()});
            UiCtlDropMenuAddEntry(note->childId, 2, {nullptr, nullptr, 0, (*s_menuTexts)[1].c_str()});
            UiCtlDropMenuAddSeparator(note->childId);
            UiCtlDropMenuAddEntry(note->childId, 3, {nullptr, nullptr, 0, (*s_menuTexts)[2].c_str()}, false);
            return 0;
        }
    }
    // A frame of no look of its own.
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

TEST_F(UiGoldenWidgetsTest, ProgressBarsADropMenuOverAListAndEditBoxes) {
    FrameId panel = Make(0, FrameDefProc, 0, {0, SCREEN_H - float(IMAGE_H)}, {float(IMAGE_W), float(IMAGE_H)});
    FrameAddClass(panel, UiCtlBackgroundProc, UI_BACKGROUND_FLAG_DARK);

    // Rows of bars: each look empty, at 37 % and full.
    const FrameProc looks[4] = {UiCtlProgressActionProc, UiCtlProgressFillProc, UiCtlProgressThinProc,
                                UiCtlProgressProc};
    const float heights[4] = {20, 18, 6, 18};
    const uint32_t values[3] = {0, 37, 100};
    for (uint32_t look = 0; look < 4; ++look) {
        for (uint32_t column = 0; column < 3; ++column) {
            FrameId bar = Make(panel, looks[look], 0, {16 + float(column) * 164, 360 - float(look) * 30},
                               {150, heights[look]}, int32_t(100 + 3 * look + column));
            CtlProgressSetMax(bar, 100);
            CtlProgressSetCurrent(bar, values[column]);
            if (look == 0)
                FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, reinterpret_cast<void*>(uintptr_t(column)),
                             nullptr);
            if (look == 1) {
                const uint32_t fill = 0xFF60A0FF, border = 0xFFD8C48A;
                FrameSendMsg(bar, UI_CTL_PROGRESS_FILL_MSG_SET_FILL_COLOR, const_cast<uint32_t*>(&fill), nullptr);
                FrameSendMsg(bar, UI_CTL_PROGRESS_FILL_MSG_SET_BORDER_COLOR, const_cast<uint32_t*>(&border),
                             nullptr);
                if (column == 1)
                    FrameSendMsg(bar, UI_CTL_PROGRESS_FILL_MSG_SET_RATE_ARROWS, reinterpret_cast<void*>(intptr_t(-2)),
                                 nullptr);
            }
            if (look == 2) {
                const uint32_t color = 0xFF50C050;
                FrameSendMsg(bar, UI_CTL_PROGRESS_THIN_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
            }
            if (look == 3) {
                FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_SKIN, reinterpret_cast<void*>(uintptr_t(column)), nullptr);
                if (column == 1)
                    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_RATE_ARROWS, reinterpret_cast<void*>(intptr_t(3)),
                                 nullptr);
            }
        }
    }

    // A list in the game's list skin with its second row selected, and a
    // drop menu open over it.
    m_texts = {Literal(u"Sword"), Literal(u"Shield"), Literal(u"Bow"),   Literal(u"Staff"),
               Literal(u"Sort by name"), Literal(u"Sort by type"), Literal(u"Reset")};
    FrameId list = Make(panel, UiCtlListSkinProc, 0, {16, 120}, {220, 110}, 200);
    for (uint32_t i = 0; i < 4; ++i) {
        CtlListItem item{};
        item.fieldMask = CTL_LIST_FIELD_TEXT;
        item.text = const_cast<char16_t*>(m_texts[i].c_str());
        CtlListInsertRow(list, &item);
    }
    FrameSendMsg(list, CTL_LIST_MSG_SET_SELECTION, reinterpret_cast<void*>(1), nullptr);
    std::vector<std::u16string> menuTexts(m_texts.begin() + 4, m_texts.end());
    s_menuTexts = &menuTexts;
    FrameId owner = Make(panel, MenuOwnerProc, 0, {200, 120}, {200, 120}, 201);
    static UiCtlDropMenuCreate s_create{UiCtlDropMenuButtonProc, 0};
    FrameId menu = Make(owner, UiCtlDropMenuProc, 0, {0, 90}, {24, 24}, 1, reinterpret_cast<uintptr_t>(&s_create));
    FrameAddClass(UiCtlDropMenuGetButton(menu), MenuButtonSkin, 0);

    // Edit boxes: one with the focus and its caret, one with a selection.
    FrameId focused = Make(panel, UiCtlEditProc, 0, {260, 60}, {230, 26}, 202);
    CtlEditSetText(focused, u"Focused");
    FrameId selected = Make(panel, UiCtlEditProc, CTL_EDIT_STYLE_KEEP_SELECTION, {260, 24}, {230, 26}, 203);
    CtlEditSetText(selected, u"Selection");
    CtlEditSetSelection(selected, 2, 7);

    for (int i = 0; i < 4; ++i)
        Step();
    s_inTurn.push_back([=] {
        const FrameId button = UiCtlDropMenuGetButton(menu);
        FrameSendMsg(button, UI_CTL_DROP_MENU_BUTTON_MSG_SET_OPEN, reinterpret_cast<void*>(1), nullptr);
        FrameNotifyParent(button, UI_CTL_DROP_MENU_BUTTON_NOTIFY_OPENED, 0, nullptr);
        FrameSetFocus(focused);
        CtlEditSetSelection(focused, 3, 3);
    });
    // Art files load in the background and are polled every few frames;
    // the caret blinks every half second: the picture is taken while it
    // shows.
    for (int i = 0; i < 70; ++i)
        Step();
    const GlImage image = NextFrame();
    GlExpectGolden("ui_game_widgets", image);
    s_menuTexts = nullptr;
}

}  // namespace uigoldenwidgets
