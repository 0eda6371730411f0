// The error, two-button and re-login boxes, and the calls that choose one.
#include "ui/error/uierror.h"

#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/shell/uiapi.h"

#include <algorithm>

namespace {

constexpr int32_t CHILD_DIALOG = 0;
constexpr uint32_t DIALOG_STYLES = DLG_MSG_STYLE_KEEP_OPEN | DLG_MSG_STYLE_ICON_0 | DLG_MSG_STYLE_BTN_C;
constexpr uint32_t DIALOG_STYLES_NO_ICON = DLG_MSG_STYLE_KEEP_OPEN | DLG_MSG_STYLE_BTN_C;
constexpr uint32_t QUESTION_STYLES = DLG_MSG_STYLE_KEEP_OPEN | DLG_MSG_STYLE_BTN_C | DLG_MSG_STYLE_BTN_A;
constexpr uint32_t REAUTH_BOX_STYLES = 0x80;
constexpr uint32_t REAUTH_DIALOG_STYLES = 0x30;
constexpr uint32_t TYPE_BOX_STYLES = 0x80;
constexpr uint32_t TEXT_CANCEL = 24;

constexpr uint32_t CODE_CHARS = 16;

FrameProc s_reauthDialogProc = nullptr;

// Help links: the link type in the text -> the web page's URL id.
uint32_t HelpUrlId(uintptr_t linkType) {
    switch (linkType) {
    case 1: return 17;   // support home
    case 2: return 8;    // network news
    case 3: return 37;   // account log-in page
    case 4: return 13;   // blocked region
    case 5: return 14;   // gold buying
    case 6: return 16;   // open proxy
    case 7: return 18;   // the link host's start page
    case 8: return 11;   // password reset
    case 9: return 12;   // password change
    default: return 0;
    }
}

// A box: a full-parent wrapper that owns one dialog as child 0, tells its
// parent what the player chose and then ends itself.
class CUiErrorBox : public CUiFrame {
public:
    void OnLayout(const FrameMsgSize* size) override { Place({size->width, size->height}); }

    // The dialog at the size it asks for, in the middle of the box.
    void Place(FrameSize box) { UiCtlDlgCentre(FrameGetChild(m_frameId, CHILD_DIALOG), box); }
    void PlaceAgain() {
        FrameSize box{};
        FrameGetRects(m_frameId, nullptr, &box, nullptr, nullptr);
        Place(box);
    }

protected:
    // Tells the parent, then ends the box unless the parent's handler did.
    void Finish(uint32_t notifyId) {
        const FrameId self = m_frameId;
        FrameNotifyParent(self, notifyId, 0, nullptr);
        if (FrameIsValid(self))
            FrameDestroy(self);
    }

    FrameId MakeMessageDialog(uint32_t styles, const char16_t* codedText) {
        // The dialog grows with its text once that is decoded: the box
        // places it again then.
        FrameId dialog = FrameCreate(m_frameId, styles | FRAME_STYLE_RELAYOUT_PARENT | FRAME_STYLE_SIZE_TO_PARENT,
                                     CHILD_DIALOG, UiDlgMsgProc, reinterpret_cast<uintptr_t>(codedText), nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
        return dialog;
    }
};

class CUiErrorBoxMain : public CUiErrorBox {
public:
    void OnCreate(uintptr_t createParam) override {
        const char16_t* text = reinterpret_cast<const char16_t*>(createParam);
        uint32_t styles = FrameTestStyles(m_frameId, UI_ERROR_BOX_STYLE_NO_ICON) ? DIALOG_STYLES_NO_ICON : DIALOG_STYLES;
        if (FrameTestStyles(m_frameId, UI_ERROR_BOX_STYLE_WIDE))
            styles |= DLG_MSG_STYLE_WIDE;
        FrameId dialog = MakeMessageDialog(styles, text);
        FrameSendMsg(dialog, DLG_MSG_MSG_SET_BTN5_TEXT, const_cast<char16_t*>(TextEncodeId(UI_ERROR_TEXT_OK)), nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (notify->childCode != CHILD_DIALOG)
            return;
        if (notify->notifyId == DLG_MSG_NOTIFY_LINK) {
            if (uint32_t urlId = HelpUrlId(notify->param))
                UiOpenUrlById(urlId);
        } else if (notify->notifyId == DLG_MSG_NOTIFY_BTN5) {
            Finish(UI_ERROR_NOTIFY_CLOSED);
        }
    }
};

class CUiErrorQuestionBox : public CUiErrorBox {
public:
    void OnCreate(uintptr_t createParam) override {
        FrameId dialog = MakeMessageDialog(QUESTION_STYLES, reinterpret_cast<const char16_t*>(createParam));
        FrameSendMsg(dialog, DLG_MSG_MSG_SET_BTN5_TEXT, const_cast<char16_t*>(TextEncodeId(UI_ERROR_TEXT_OK)), nullptr);
        FrameSendMsg(dialog, DLG_MSG_MSG_SET_BTN2_TEXT, const_cast<char16_t*>(TextEncodeId(TEXT_CANCEL)), nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (notify->childCode != CHILD_DIALOG)
            return;
        if (notify->notifyId == DLG_MSG_NOTIFY_BTN5)
            Finish(UI_ERROR_NOTIFY_ACCEPTED);
        else if (notify->notifyId == DLG_MSG_NOTIFY_BTN2)
            Finish(UI_ERROR_NOTIFY_CLOSED);
    }
};

class CUiReauthBox : public CUiErrorBox {
public:
    void OnCreate(uintptr_t) override {
        ASSERT_MSG(s_reauthDialogProc, "s_reauthDialogProc");
        FrameId dialog = FrameCreate(m_frameId, REAUTH_DIALOG_STYLES, CHILD_DIALOG, s_reauthDialogProc, 0, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (notify->childCode != CHILD_DIALOG)
            return;
        if (notify->notifyId == UI_ERROR_NOTIFY_CLOSED)
            Finish(UI_ERROR_NOTIFY_ACCEPTED);
        else if (notify->notifyId == UI_ERROR_NOTIFY_ACCEPTED)
            Finish(UI_ERROR_NOTIFY_CLOSED);
    }
};

// The boxes' shared answers: an activated box (a new one, or one that a
// closed box uncovers) hands the focus to its dialog, whose first button
// takes it, unless the focus is in the dialog already.
// The dialog's new size once its text is decoded places it again.
template <class T>
int32_t BoxProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_ACTIVATE && msg) {
        const FrameId dialog = FrameGetChild(hdr->frameId, CHILD_DIALOG);
        if (dialog && !FrameContains(dialog, FrameGetFocus()))
            FrameSetFocus(dialog);
    }
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && hdr->param && *hdr->param) {
        const FrameNotifyMsg* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->notifyId == FRAME_NOTIFY_SIZE && notify->childCode == CHILD_DIALOG)
            UiCtlInstance<T>::Ptr(hdr)->PlaceAgain();
    }
    return UiCtlInstance<T>::Proc(hdr, msg, out);
}

FrameId MakeBox(FrameId parent, uint32_t styles, int32_t childCode, FrameProc proc, const char16_t* text) {
    return FrameCreate(parent, styles, childCode, proc, reinterpret_cast<uintptr_t>(text), nullptr);
}

// The text with the code printed after it.
const char16_t* WithCode(const char16_t* codedText, uint32_t code) {
    char16_t digits[CODE_CHARS] = {};
    StrPrintf(digits, CODE_CHARS, u"%03u", code);
    return TextEncode(UI_ERROR_TEXT_WITH_CODE, TEXT_PARAM_SEGMENT_FIRST, codedText, TEXT_PARAM_LITERAL_FIRST + 1,
                      digits, 0);
}

}  // namespace

int32_t UiErrorBoxProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return BoxProc<CUiErrorBoxMain>(hdr, msg, out);
}

int32_t UiErrorQuestionBoxProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return BoxProc<CUiErrorQuestionBox>(hdr, msg, out);
}

int32_t UiReauthBoxProc(const FrameMsgHdr* hdr, void* msg, void* out) { return BoxProc<CUiReauthBox>(hdr, msg, out); }

void UiErrorSetReauthDialogProc(FrameProc proc) { s_reauthDialogProc = proc; }

FrameProc UiErrorGetReauthDialogProc() { return s_reauthDialogProc; }

FrameId UiErrorBoxCreate(FrameId parent, int32_t childCode, const char16_t* codedText, uint32_t noIcon, uint32_t wide) {
    uint32_t styles = UI_ERROR_BOX_STYLES;
    if (noIcon)
        styles |= UI_ERROR_BOX_STYLE_NO_ICON;
    if (wide)
        styles |= UI_ERROR_BOX_STYLE_WIDE;
    return MakeBox(parent, styles, childCode, UiErrorBoxProc, codedText);
}

FrameId UiReauthDialogCreate(FrameId parent, int32_t childCode) {
    ASSERT_MSG(s_reauthDialogProc, "s_reauthDialogProc");
    return MakeBox(parent, REAUTH_BOX_STYLES, childCode, UiReauthBoxProc, nullptr);
}

FrameId UiErrorShow(FrameId parent, int32_t childCode, const char16_t* codedText, uint32_t code) {
    if (code == UI_ERROR_CODE_REAUTH) {
        if (s_reauthDialogProc)
            return UiReauthDialogCreate(parent, childCode);
        // Without the account screens the player still hears why.
        LogMsg(LOG_SEVERITY_WARNING, "UI: no re-login dialog; error %u shown as a message", code);
    } else if (code == UI_ERROR_CODE_QUESTION) {
        return MakeBox(parent, UI_ERROR_BOX_STYLES, childCode, UiErrorQuestionBoxProc, codedText);
    }
    const uint32_t styles = UI_ERROR_BOX_STYLES | (code == UI_ERROR_CODE_WIDE ? UI_ERROR_BOX_STYLE_WIDE : 0);
    return MakeBox(parent, styles, childCode, UiErrorBoxProc, WithCode(codedText, code));
}

FrameId UiErrorShowRecord(FrameId parent, int32_t childCode, uint32_t eventId, const void* record,
                          uint32_t recordBytes) {
    uint32_t code = 0;
    const char16_t* text = UiErrorFormatText(eventId, record, recordBytes, &code);
    return UiErrorShow(parent, childCode, text, code);
}

FrameId UiErrorShowCode(FrameId parent, int32_t childCode, uint32_t code) {
    return UiErrorShow(parent, childCode, UiErrorGetText(code), code);
}

FrameId UiErrorShowType(FrameId parent, int32_t childCode, uint32_t type, const char16_t* literal) {
    const char16_t* text;
    const char16_t* name = literal ? literal : u"";
    switch (type) {
    case 25: text = TextEncode(1273, TEXT_PARAM_LITERAL_FIRST, name, 0); break;
    case 29: text = TextEncode(1274, TEXT_PARAM_LITERAL_FIRST, name, 0); break;
    case 31: text = TextEncode(1275, TEXT_PARAM_LITERAL_FIRST, name, 0); break;
    default: text = UiErrorGetText(type); break;
    }
    const FrameProc proc = type == UI_ERROR_CODE_QUESTION ? UiErrorQuestionBoxProc : UiErrorBoxProc;
    return MakeBox(parent, TYPE_BOX_STYLES, childCode, proc, WithCode(text, type));
}
