// The paid rename dialog: a rename bought in the store renames a character
// at will, once the player typed its current name again and said yes to
// one more question.
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frame_posted.h"
#include "engine/text/text.h"
#include "net/cli/gcapi.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/dialog/dlgnetcancel.h"
#include "ui/error/uierror.h"
#include "ui/pregame/uicharnamedlg.h"
#include "ui/pregame/uicharselect.h"
#include "ui/pregame/uicharnamedlg_internal.h"
#include "ui/widgets/uiwidgets.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Guards a bought rename with three conditions and a question before it sends the request. Typing
// in the confirm edit or the name entry runs UpdateButtons, which enables Rename when the current
// name matches, a paid rename is left and the new name is valid and different. The click makes Ask
// open the question, and its yes runs Rename, which disables the dialog until OnClientNotify gets
// the reply. A matching success counts the rename as used and closes the dialog; other replies
// leave it open. UiCharPaidRenamesLeft supplies the balance for both the display and the button.
constexpr TextStringId TEXT_CANCEL = 444;
constexpr TextStringId TEXT_RENAME = 445;
constexpr TextStringId TEXT_HEAD = 87530;
constexpr TextStringId TEXT_LABEL_CONFIRM = 87531;
constexpr TextStringId TEXT_LABEL_NAME = 87532;
constexpr TextStringId TEXT_QUESTION = 87755;
constexpr TextStringId TEXT_YES = 25;
constexpr TextStringId TEXT_NO = 26;
constexpr uint32_t CANCEL_STYLES = 0x222300;
constexpr uint32_t RENAME_STYLES = 0x224300;
constexpr uint32_t EDIT_STYLES = 0x2C300;
constexpr uint32_t LINE_STYLES = 768;
constexpr uint32_t STATE_STYLES = 0x20300;
constexpr uint32_t QUESTION_STYLES = 0x254000;
// Lies between the wait child (2) and the confirm edit (4), a code the paid dialog's enum leaves
// free.
constexpr int32_t CHILD_ERROR = 3;
constexpr uint32_t MARKS = 4;
constexpr float MARK_SIZE = 32, BUTTON_WIDTH = 100, FIELD_WIDTH = 250, ROW_GAP = 6;

class CUiCharRenamePaidDlg : public CUiFrame {
public:
    // The dialog owns the image list. The handle is null until OnCreate has made it, hence the
    // test.
    ~CUiCharRenamePaidDlg() override {
        if (m_marks)
            HandleClose(m_marks);
    }
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override { FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED); }
    // Rename must not simply follow the dialog's state, since its three conditions have to hold
    // too; UpdateButtons decides that, while the name entry is switched directly.
    void OnEnable(uint32_t enabled) override {
        UpdateButtons();
        FrameEnable(Child(UI_CHAR_PAID_CHILD_NAME), enabled);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnClientNotify(const void* posted) override;
    void OnLayout(const FrameMsgSize* size) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void UpdateButtons();
    void Ask();
    void Rename();

    char16_t m_oldName[GC_CHARACTER_NAME_CHARS + 1] = {};
    // Filled when the player says yes to the question and left alone while waiting, so that the
    // reply is compared with what was really sent.
    char16_t m_newName[GC_CHARACTER_NAME_CHARS + 1] = {};
    HFrameImageList m_marks = nullptr;
    // Set while a request is out. Without it a second yes could send another request, and a late
    // reply could be taken for an answer.
    bool m_waiting = false;
};

void CUiCharRenamePaidDlg::OnCreate(uintptr_t createParam) {
    UiCharNameCopy(reinterpret_cast<const char16_t*>(createParam), m_oldName);
    // Made before the two mark children, which are given its handle.
    m_marks = FrameImageListCreate(17, 7, 18, {uint32_t(MARK_SIZE), uint32_t(MARK_SIZE)}, {64, 64},
                                   UiArtName(UI_CHAR_PAID_ART_MARKS), MARKS);
    // Read once for the head text and the first condition row, which keep this number while the
    // dialog is open; UpdateButtons asks again for the button.
    const uint32_t left = UiCharPaidRenamesLeft();
    const CtlBtnCreateParam cancel{TextEncodeId(TEXT_CANCEL)};
    FrameCreate(m_frameId, CANCEL_STYLES, UI_CHAR_PAID_CHILD_CANCEL, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(&cancel), nullptr);
    const CtlBtnCreateParam rename{TextEncodeId(TEXT_RENAME)};
    FrameCreate(m_frameId, RENAME_STYLES, UI_CHAR_PAID_CHILD_RENAME, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(&rename), nullptr);
    const CtlTextCreateParam confirmLabel{TextEncodeId(TEXT_LABEL_CONFIRM)};
    FrameCreate(m_frameId, LINE_STYLES, UI_CHAR_PAID_CHILD_LABEL_CONFIRM, CtlTextProc,
                reinterpret_cast<uintptr_t>(&confirmLabel), nullptr);
    const FrameId confirm = FrameCreate(m_frameId, EDIT_STYLES, UI_CHAR_PAID_CHILD_CONFIRM, UiCtlEditProc, 0, nullptr);
    // The limit matches the buffer in UpdateButtons, which has one more character for the
    // terminator.
    CtlEditSetMaxChars(confirm, UI_CHAR_TYPED_NAME_CHARS);
    const CtlTextCreateParam nameLabel{TextEncodeId(TEXT_LABEL_NAME)};
    FrameCreate(m_frameId, LINE_STYLES, UI_CHAR_PAID_CHILD_LABEL_NAME, CtlTextProc,
                reinterpret_cast<uintptr_t>(&nameLabel), nullptr);
    FrameCreate(m_frameId, LINE_STYLES, UI_CHAR_PAID_CHILD_NAME, UiNameCreatorProc, UI_NAME_CREATOR_CHARACTER,
                nullptr);
    const CtlTextMlCreateParam head{
        TextEncode(TEXT_HEAD, TEXT_PARAM_LITERAL_FIRST, m_oldName, TEXT_PARAM_NUMBER_FIRST, left, 0)};
    FrameCreate(m_frameId, LINE_STYLES, UI_CHAR_PAID_CHILD_TEXT, CtlTextMlProc, reinterpret_cast<uintptr_t>(&head),
                nullptr);
    const CtlImageListImage leftMark{m_marks, int32_t(left ? UI_CHAR_PAID_MARK_MET : UI_CHAR_PAID_MARK_UNMET)};
    FrameCreate(m_frameId, LINE_STYLES, UI_CHAR_PAID_CHILD_LEFT_MARK, CtlImageListProc,
                reinterpret_cast<uintptr_t>(&leftMark), nullptr);
    const CtlTextCreateParam leftText{TextEncodeId(left ? UI_CHAR_PAID_TEXT_LEFT : UI_CHAR_PAID_TEXT_NONE_LEFT)};
    FrameCreate(m_frameId, STATE_STYLES, UI_CHAR_PAID_CHILD_LEFT_TEXT, CtlTextProc,
                reinterpret_cast<uintptr_t>(&leftText), nullptr);
    // Nothing has been typed yet, so the match condition starts as unmet.
    const CtlImageListImage matchMark{m_marks, int32_t(UI_CHAR_PAID_MARK_UNMET)};
    FrameCreate(m_frameId, LINE_STYLES, UI_CHAR_PAID_CHILD_MATCH_MARK, CtlImageListProc,
                reinterpret_cast<uintptr_t>(&matchMark), nullptr);
    // A first text only: the UpdateButtons call below replaces it with the match or no-match text
    // when the dialog is enabled.
    const CtlTextCreateParam matchText{TextEncodeId(TEXT_LABEL_NAME)};
    FrameCreate(m_frameId, STATE_STYLES, UI_CHAR_PAID_CHILD_MATCH_TEXT, CtlTextProc,
                reinterpret_cast<uintptr_t>(&matchText), nullptr);
    UiCharNameDlgCentre(m_frameId, UI_CHAR_PAID_WIDTH, UI_CHAR_PAID_HEIGHT);
    // Needs the children above, as it reads the confirm edit and sets the match row.
    UpdateButtons();
    FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    FrameSetFocus(confirm);
}

// Brings the match row and both buttons in line with what is typed. While the dialog is disabled
// both buttons are off and the match row keeps its last state, as the edits are not read then.
void CUiCharRenamePaidDlg::UpdateButtons() {
    const bool enabled = FrameIsEnabled(m_frameId);
    FrameEnable(Child(UI_CHAR_PAID_CHILD_CANCEL), enabled);
    bool confirmed = false;
    if (enabled) {
        char16_t typed[UI_CHAR_TYPED_NAME_CHARS + 1] = {};
        CtlEditGetText(Child(UI_CHAR_PAID_CHILD_CONFIRM), typed, UI_CHAR_TYPED_NAME_CHARS + 1);
        // The typed text is normalised before the compare, so "  mira " confirms the character
        // Mira.
        confirmed = UiConfirmNameMatches(typed, m_oldName);
        if (FrameId mark = Child(UI_CHAR_PAID_CHILD_MATCH_MARK); mark && m_marks)
            CtlImageListSetImageIndex(mark, int32_t(confirmed ? UI_CHAR_PAID_MARK_MET : UI_CHAR_PAID_MARK_UNMET));
        if (FrameId text = Child(UI_CHAR_PAID_CHILD_MATCH_TEXT))
            CtlTextSetCodedText(text, TextEncodeId(confirmed ? UI_CHAR_PAID_TEXT_MATCH : UI_CHAR_PAID_TEXT_NO_MATCH));
    }
    bool ready = false;
    // The new name is read only once the other conditions hold; without a rename left the button
    // stays off whatever is typed.
    if (enabled && confirmed && UiCharPaidRenamesLeft() > 0) {
        char16_t name[GC_CHARACTER_NAME_CHARS + 1] = {};
        ready = UiCharNameEntryRead(Child(UI_CHAR_PAID_CHILD_NAME), name) &&
                std::char_traits<char16_t>::compare(name, m_oldName, GC_CHARACTER_NAME_CHARS + 1) != 0;
    }
    FrameEnable(Child(UI_CHAR_PAID_CHILD_RENAME), ready);
}

void CUiCharRenamePaidDlg::Ask() {
    // Allows one question at a time. The button's state stands for all the conditions, since
    // UpdateButtons is what sets it; whoever enables it elsewhere would bypass them.
    if (Child(UI_CHAR_PAID_CHILD_QUESTION) || !FrameIsEnabled(Child(UI_CHAR_PAID_CHILD_RENAME)))
        return;
    const FrameId question = FrameCreate(m_frameId, QUESTION_STYLES, UI_CHAR_PAID_CHILD_QUESTION, UiDlgMsgProc,
                                         reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_QUESTION)), nullptr);
    FrameAddClass(question, UiCtlDlgProc, 0);
    // Button 6 is made the yes and button 4 the no; OnChildNotify acts on button 6, so the two
    // places have to agree.
    FrameSendMsg(question, DLG_MSG_MSG_SET_BTN6_TEXT, const_cast<char16_t*>(TextEncodeId(TEXT_YES)), nullptr);
    FrameSendMsg(question, DLG_MSG_MSG_SET_BTN4_TEXT, const_cast<char16_t*>(TextEncodeId(TEXT_NO)), nullptr);
}

void CUiCharRenamePaidDlg::Rename() {
    // The name is read again here, so what is sent is what the entry holds at the yes, not at the
    // click that opened the question. An invalid entry sends nothing.
    if (m_waiting || !UiCharNameEntryRead(Child(UI_CHAR_PAID_CHILD_NAME), m_newName))
        return;
    // Comes before the request, as OnClientNotify would drop a reply that finds this false.
    m_waiting = true;
    FrameEnable(m_frameId, 0);
    FrameCreate(m_frameId, 0, UI_CHAR_PAID_CHILD_WAIT, UiDlgNetCancelProc, 0, nullptr);
    UiCharSelectGetRequests().renamePaid(m_oldName, m_newName);
}

void CUiCharRenamePaidDlg::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!notify)
        return;
    switch (notify->childCode) {
    case UI_CHAR_PAID_CHILD_CANCEL:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotifyParent(m_frameId, UI_CHAR_NAME_DLG_NOTIFY_CANCELLED, 0, nullptr);
            // Handling the notification may have closed the dialog already; destroying it a second
            // time has to be avoided.
            if (FrameIsValid(m_frameId) && !FrameIsDestroying(m_frameId))
                FrameDestroy(m_frameId);
        }
        return;
    case UI_CHAR_PAID_CHILD_RENAME:
        // A click sends nothing yet; the request waits for the question's yes.
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Ask();
        return;
    case UI_CHAR_PAID_CHILD_CONFIRM:
        if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED)
            UpdateButtons();
        return;
    case UI_CHAR_PAID_CHILD_NAME:
        if (notify->notifyId == UI_NAME_CREATOR_NOTIFY_CHANGED)
            UpdateButtons();
        return;
    case UI_CHAR_PAID_CHILD_QUESTION:
        // Any other answer is ignored here, so no request goes out and the typed names remain.
        if (notify->notifyId == DLG_MSG_NOTIFY_BTN6)
            Rename();
        return;
    case UI_CHAR_PAID_CHILD_WAIT:
        if (notify->notifyId == 7) {
            // One cancel is enough, so the wait child is switched off. The dialog itself stays
            // disabled until the reply to the request comes in.
            FrameEnable(notify->childId, 0);
            UiCharSelectGetRequests().cancel(GC_REQUEST_RENAME_CHARACTER);
        }
        return;
    default:
        return;
    }
}

void CUiCharRenamePaidDlg::OnClientNotify(const void* posted) {
    const auto* event = static_cast<const FramePostedMsg*>(posted);
    // The paid rename has its own event code, so a reply to the free rename is passed over even
    // while this dialog waits.
    if (!event || event->code != GC_CLIENT_EVENT_RENAME_CHARACTER_PAID || !m_waiting)
        return;
    GcRenameCharacterRecord reply{};
    // Copies at most the struct's size; fields a short record does not reach stay zero.
    std::memcpy(&reply, event->data, std::min<size_t>(event->data ? event->bytes : 0, sizeof reply));
    m_waiting = false;
    if (FrameId wait = Child(UI_CHAR_PAID_CHILD_WAIT))
        FrameDestroy(wait);
    // Follows m_waiting = false and the removal of the wait child, so an open dialog is back in
    // its state from before the request.
    FrameEnable(m_frameId, 1);
    if (!UiCharRenameReplyMatches(reply, m_oldName, m_newName)) {
        // This path returns before the rename is counted, so the balance stays as it was and the
        // dialog remains open.
        FrameNotifyParent(m_frameId, UI_CHAR_NAME_DLG_NOTIFY_REFRESH, 0, nullptr);
        return;
    }
    if (reply.result == GC_RESULT_OK) {
        // Counted before the parent is told, so that a handler asking UiCharPaidRenamesLeft gets
        // the lowered balance.
        GcCountPaidRenameUsed();
        // Copies, because the notification may end the dialog whose members hold the names.
        char16_t oldName[GC_CHARACTER_NAME_CHARS + 1], newName[GC_CHARACTER_NAME_CHARS + 1];
        UiCharNameCopy(m_oldName, oldName);
        UiCharNameCopy(m_newName, newName);
        const UiCharRenamed renamed{oldName, newName};
        FrameNotifyParent(m_frameId, UI_CHAR_NAME_DLG_NOTIFY_DONE, reinterpret_cast<uintptr_t>(&renamed), nullptr);
        if (FrameIsValid(m_frameId) && !FrameIsDestroying(m_frameId))
            FrameDestroy(m_frameId);
    } else if (reply.result != GC_RESULT_CANCELLED) {
        // A failed rename is not counted as used. A cancelled one is passed over silently, since
        // the player chose it.
        UiErrorShowRecord(m_frameId, CHILD_ERROR, GC_CLIENT_EVENT_RENAME_CHARACTER_PAID, &reply, sizeof reply);
    }
}

void CUiCharRenamePaidDlg::OnLayout(const FrameMsgSize* size) {
    if (!size || size->width <= 0 || size->height <= 0)
        return;
    // A row is 1.6 text heights but at least 20: a text height of 15 gives 24, one of 10 would
    // give 16 and is raised to 20.
    const float line = std::max(FrameGetTextStyleHeight(m_frameId) * 1.6f, 20.0f);
    const float width = std::min(size->width, UI_CHAR_PAID_WIDTH);
    // Places one child and answers the top of the next row. The answer does not depend on the
    // child being there, so a missing one leaves a gap and the rows below keep their places.
    auto row = [&](int32_t code, float top, float left, float w, float h) {
        if (FrameId child = Child(code)) {
            const FramePlacement at{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP, left, top + h, left + w, top};
            FrameSetPlacement(child, &at);
        }
        return top + h + ROW_GAP;
    };
    float top = row(UI_CHAR_PAID_CHILD_TEXT, 0, 0, width, 2 * line);
    // The mark's answer is dropped, because the text beside it moves top on. The text sits 8 lower
    // to centre it on the 32 high mark, and 8 more are added after it: from top 54 with a line of
    // 24 it spans 62 to 86, where the mark ends too, and the next row starts at 100.
    row(UI_CHAR_PAID_CHILD_LEFT_MARK, top, 0, MARK_SIZE, MARK_SIZE);
    top = row(UI_CHAR_PAID_CHILD_LEFT_TEXT, top + 8, MARK_SIZE, width - MARK_SIZE, line) + 8;
    top = row(UI_CHAR_PAID_CHILD_LABEL_CONFIRM, top, 0, width, line);
    top = row(UI_CHAR_PAID_CHILD_CONFIRM, top, 0, FIELD_WIDTH, line);
    row(UI_CHAR_PAID_CHILD_MATCH_MARK, top, 0, MARK_SIZE, MARK_SIZE);
    top = row(UI_CHAR_PAID_CHILD_MATCH_TEXT, top + 8, MARK_SIZE, width - MARK_SIZE, line) + 8;
    top = row(UI_CHAR_PAID_CHILD_LABEL_NAME, top, 0, width, line);
    // The name entry takes what is left above the 40 kept for the buttons, but at least one line.
    // With a line of 24 it starts at 236, so a height of 430 gives it 154.
    row(UI_CHAR_PAID_CHILD_NAME, top, 0, width, std::max(line, size->height - top - 40));
    UiCharNameDlgButtons(Child(UI_CHAR_PAID_CHILD_CANCEL), Child(UI_CHAR_PAID_CHILD_RENAME), BUTTON_WIDTH,
                         size->width);
}

}  // namespace

uint32_t UiCharPaidRenamesLeft() {
    const uint32_t bought = GcGetPurchaseCount(GC_PRODUCT_PAID_RENAME);
    const uint32_t used = GcGetPaidRenamesUsed();
    // Both counts are unsigned, so a plain difference would wrap: 3 bought and 1 used leave 2, but
    // 1 bought and 2 used would give 4294967295 in place of 0.
    return bought > used ? bought - used : 0;
}

int32_t UiCharRenamePaidDlgProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CUiCharRenamePaidDlg>::Proc(hdr, msg, out);
}
