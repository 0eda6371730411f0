// The delete dialog, and the confirm-by-name logic it shares.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "net/cli/gcaccount.h"
#include "net/gamelib/gamelib.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/pregame/uicharnamedlg.h"
#include "ui/pregame/uicharnamedlg_internal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr TextStringId TEXT_QUESTION = 469;
constexpr TextStringId TEXT_DELETE = 448;
constexpr TextStringId TEXT_CANCEL = 24;
constexpr uint32_t TEXT_STYLES = 768;
constexpr uint32_t EDIT_STYLES = 0x2C300;
constexpr uint32_t DELETE_STYLES = 0x24300;
constexpr uint32_t CANCEL_STYLES = 0x22300;
constexpr uint32_t DIALOG_TEXT_STYLE = 8;
// UiConfirmNameMeasure repeats these sizes as the literals 300 and 120, so a change here has to be
// made there too.
constexpr float FIELD_WIDTH = 300, BUTTON_WIDTH = 120;

// Holds the name and the layout. What the edit field and the buttons report goes, with that name,
// to UiConfirmNameNotify, which acts on the frame and not on this object.
class CUiCharDeleteDlg : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        UiConfirmNameNotify(m_frameId, m_name, notify);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override { UiConfirmNameMeasure(m_frameId, measure); }
    void OnLayout(const FrameMsgSize* size) override;

    // The dialog's own copy, one unit longer than the longest name so that it stays terminated.
    // The create parameter's pointer is not kept after OnCreate.
    char16_t m_name[GC_CHARACTER_NAME_CHARS + 1] = {};
};

// The create parameter is the character's name. A null one leaves m_name empty, and as
// UiConfirmNameMatches refuses an empty name, Delete then stays disabled.
void CUiCharDeleteDlg::OnCreate(uintptr_t createParam) {
    UiCharNameCopy(reinterpret_cast<const char16_t*>(createParam), m_name);
    FrameSetTextStyle(m_frameId, DIALOG_TEXT_STYLE);
    const CtlTextCreateParam question{TextEncode(TEXT_QUESTION, TEXT_PARAM_LITERAL_FIRST, m_name, 0)};
    FrameCreate(m_frameId, TEXT_STYLES, UI_CHAR_DELETE_CHILD_TEXT, CtlTextProc,
                reinterpret_cast<uintptr_t>(&question), nullptr);
    const FrameId edit = FrameCreate(m_frameId, EDIT_STYLES, UI_CHAR_DELETE_CHILD_EDIT, UiCtlEditProc, 0, nullptr);
    // The same limit sizes the typed-text buffers in UiConfirmNameNotify and UiConfirmNameMatches,
    // which add one unit for the terminator.
    CtlEditSetMaxChars(edit, UI_CHAR_TYPED_NAME_CHARS);
    const CtlBtnCreateParam remove{TextEncodeId(TEXT_DELETE)};
    // Starts disabled because nothing is typed yet; UiConfirmNameNotify enables it once the typed
    // text matches.
    FrameCreate(m_frameId, DELETE_STYLES | FRAME_STYLE_DISABLED, UI_CHAR_DELETE_CHILD_DELETE, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(&remove), nullptr);
    const CtlBtnCreateParam cancel{TextEncodeId(TEXT_CANCEL)};
    FrameCreate(m_frameId, CANCEL_STYLES, UI_CHAR_DELETE_CHILD_CANCEL, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(&cancel), nullptr);
    UiCharNameDlgCentre(m_frameId, UI_CHAR_DELETE_WIDTH, UI_CHAR_DELETE_HEIGHT);
    FrameSetFocus(edit);
}

// Text and edit field stack down from the top, the buttons sit on the bottom edge. If dialog and
// children all have a text height of 15, the question takes 0 to 24 and the edit field 39 to 63.
void CUiCharDeleteDlg::OnLayout(const FrameMsgSize* size) {
    if (!size || size->width <= 0 || size->height <= 0)
        return;
    const float gap = FrameGetTextStyleHeight(m_frameId);
    float top = 0;
    top = UiCharNameDlgStack(FrameGetChild(m_frameId, UI_CHAR_DELETE_CHILD_TEXT), top, FIELD_WIDTH, size->width);
    top = UiCharNameDlgStack(FrameGetChild(m_frameId, UI_CHAR_DELETE_CHILD_EDIT), top + gap, FIELD_WIDTH, size->width);
    UiCharNameDlgButtons(FrameGetChild(m_frameId, UI_CHAR_DELETE_CHILD_DELETE),
                         FrameGetChild(m_frameId, UI_CHAR_DELETE_CHILD_CANCEL), BUTTON_WIDTH, size->width);
}

}  // namespace

// ---- Shared by the name dialogs ---------------------------------------------

void UiCharNameCopy(const char16_t* from, char16_t to[GC_CHARACTER_NAME_CHARS + 1]) {
    // Clearing the whole buffer first terminates the copy at any length. A null source gives an
    // empty name, a longer one is cut. The source must not be the target itself, as it would be
    // wiped before it is read.
    std::memset(to, 0, (GC_CHARACTER_NAME_CHARS + 1) * sizeof(char16_t));
    for (uint32_t i = 0; from && i < GC_CHARACTER_NAME_CHARS && from[i]; ++i)
        to[i] = from[i];
}

void UiCharNameDlgCentre(FrameId dialog, float width, float height) {
    // With no anchor bit set, the four values are half extents around the centre: 300 by 200 gives
    // 150, 100, 150, 100.
    const FramePlacement centre{0, width / 2, height / 2, width / 2, height / 2};
    FrameSetPlacement(dialog, &centre);
}

// Answers the child's bottom edge, which the caller uses as the next top. A missing child takes no
// room, so the rows after it move up.
float UiCharNameDlgStack(FrameId child, float top, float width, float clientWidth) {
    if (!child)
        return top;
    // A text height of 15 gives a row of 24; one of 10 would give 16 and is raised to 20.
    const float height = std::max(FrameGetTextStyleHeight(child) * 1.6f, 20.0f);
    // Centred while there is room: 300 in a client width of 400 starts at 50. In a narrower client
    // it starts at 0 and runs over on the right.
    const float left = std::max(0.0f, (clientWidth - width) / 2);
    // The values go in the order left, bottom, right, top. Under a top anchor they count down from
    // the top edge, so bottom is the larger one.
    const FramePlacement at{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP, left, top + height, left + width, top};
    FrameSetPlacement(child, &at);
    return top + height;
}

void UiCharNameDlgButtons(FrameId first, FrameId second, float width, float clientWidth) {
    const float height = 28, gap = 12;
    // Centres the pair with its gap: in a width of 320, buttons of 120 start at (320 - 240 - 12) /
    // 2 = 34 and take 34 to 154 and 166 to 286.
    const float left = std::max(0.0f, (clientWidth - 2 * width - gap) / 2);
    const FramePlacement one{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, left, 0, left + width, height};
    const FramePlacement two{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, left + width + gap, 0, left + 2 * width + gap,
                             height};
    if (first)
        FrameSetPlacement(first, &one);
    if (second)
        FrameSetPlacement(second, &two);
}

// Normalizes a copy of the typed text in place and compares the result unit by unit with the
// stored name, which is not normalized. Text that NameNormalize refuses is no match.
bool UiConfirmNameMatches(const char16_t* typed, const char16_t* name) {
    char16_t normal[UI_CHAR_TYPED_NAME_CHARS + 1] = {};
    for (uint32_t i = 0; typed && i < UI_CHAR_TYPED_NAME_CHARS && typed[i]; ++i)
        normal[i] = typed[i];
    if (NameNormalize(normal) != NAME_RESULT_OK)
        return false;
    char16_t own[GC_CHARACTER_NAME_CHARS + 1];
    UiCharNameCopy(name, own);
    // The test of the first unit keeps an empty stored name from matching empty input.
    return own[0] && std::u16string_view(normal) == std::u16string_view(own);
}

// Finds its controls by child code, so a dialog that uses this must give its edit field and
// buttons the UI_CHAR_DELETE_CHILD codes.
void UiConfirmNameNotify(FrameId dialog, const char16_t* name, const FrameNotifyMsg* notify) {
    if (!notify)
        return;
    switch (notify->childCode) {
    case UI_CHAR_DELETE_CHILD_EDIT:
        if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            char16_t typed[UI_CHAR_TYPED_NAME_CHARS + 1] = {};
            CtlEditGetText(notify->childId, typed, UI_CHAR_TYPED_NAME_CHARS + 1);
            // Runs at each change and works both ways: an edit that breaks the match disables the
            // button again.
            FrameEnable(FrameGetChild(dialog, UI_CHAR_DELETE_CHILD_DELETE), UiConfirmNameMatches(typed, name));
        }
        return;
    case UI_CHAR_DELETE_CHILD_DELETE:
        // The button's enabled state stands for the match; the name is not compared a second time
        // here.
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED && FrameIsEnabled(notify->childId)) {
            // The parent may close the dialog itself while it hears this.
            char16_t copy[GC_CHARACTER_NAME_CHARS + 1];
            // The name may lie in the dialog object, as m_name does, and would go away with it.
            // The copy lasts until this call ends.
            UiCharNameCopy(name, copy);
            FrameNotifyParent(dialog, UI_CHAR_NAME_DLG_NOTIFY_DONE, reinterpret_cast<uintptr_t>(copy), nullptr);
            if (FrameIsValid(dialog) && !FrameIsDestroying(dialog))
                FrameDestroy(dialog);
        }
        return;
    case UI_CHAR_DELETE_CHILD_CANCEL:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotifyParent(dialog, UI_CHAR_NAME_DLG_NOTIFY_CANCELLED, 0, nullptr);
            // As with Delete, the parent may have closed the dialog during the notification, so
            // the frame is tested before it is destroyed.
            if (FrameIsValid(dialog) && !FrameIsDestroying(dialog))
                FrameDestroy(dialog);
        }
        return;
    default:
        return;
    }
}

void UiConfirmNameMeasure(FrameId dialog, const FrameMsgMeasure* measure) {
    if (!measure || !measure->size)
        return;
    const float gap = FrameGetTextStyleHeight(dialog);
    measure->size->width = std::max(300.0f, 2 * 120.0f + 12);
    // A text height of 15 gives 3 * 24 + 2 * 15 + 28 = 130. The 1.6, the 20 and the 28 repeat
    // those of UiCharNameDlgStack and UiCharNameDlgButtons and must change with them.
    measure->size->height = 3 * std::max(gap * 1.6f, 20.0f) + 2 * gap + 28;
}

// Class setup is answered here and ends the call; the other messages go to the instance handler.
int32_t UiCharDeleteDlgProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        UiSkinNameBase(msg, CtlDefDlgProc);
        return 0;
    }
    return UiCtlInstance<CUiCharDeleteDlg>::Proc(hdr, msg, out);
}
