// The re-login dialog: asks for the password again when the server wants a
// fresh login during play. It reuses the login host with the account name
// fixed (and the security name too when the game knows the player's), and
// answers its box with 6 once logged in again or 7 when cancelled.
#include "ui/login/actlogin.h"

#include "client/pref/pref.h"
#include "client/pref/prconst.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame_posted.h"
#include "engine/text/text.h"
#include "ui/account/screens/actscreens.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/dialog/dlgnetcancel.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace {

constexpr uint32_t TEXT_TITLE = 343;
constexpr uint32_t TEXT_LOGIN = 344;
constexpr uint32_t TEXT_CANCEL = 345;
constexpr uint32_t TITLE_TEXT_STYLE = 1;
constexpr uint32_t BTN_LOGIN_STYLES = 0x224002;
constexpr uint32_t BTN_CANCEL_STYLES = 0x222000;
// OnCreate adds ACT_LOGIN_STYLE_NO_SECURITY to these when the security name is already settled.
constexpr uint32_t HOST_STYLES = ACT_LOGIN_STYLE_ACCOUNT_FIXED | ACT_LOGIN_STYLE_NO_REMEMBER;
constexpr uint32_t NOTIFY_CANCEL = 7;
constexpr uint32_t CONTEXT_LOGIN = ACT_EVENT_LOGIN;

constexpr uint32_t LR_T = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP;
// Rows stack with small gaps: the host ends at 28 + 212 = 240 and the buttons start at 248. Across
// the 300 units the buttons leave 10 at each side and 10 between them (10 + 135 = 145, 155 + 135 =
// 290). The wait and error boxes are not part of the form.
const FrameFormControl s_form[] = {
    {ACT_DLG_AUTH_CHILD_TITLE, 0, 0, 300, 24, LR_T, 0, 0},
    {ACT_DLG_AUTH_CHILD_HOST, 0, 28, 300, 212, LR_T, 0, 0},
    {ACT_DLG_AUTH_CHILD_BTN_LOGIN, 10, 248, 135, 32, FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_LEFT, 0, 0},
    {ACT_DLG_AUTH_CHILD_BTN_CANCEL, 155, 248, 135, 32, FRAME_FORM_ANCHOR_TOP | FRAME_FORM_ANCHOR_RIGHT, 0, 0},
};
constexpr int32_t DESIGN_W = 300, DESIGN_H = 284;

// The dialog is idle, waiting (subscribed, wait box open, frame disabled) or showing an error box
// (unsubscribed, frame still disabled). Login starts the wait, Reply ends it, and CloseBox leads
// from an error box back to idle.
class CActDlgAuth : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override { Unsubscribe(); }
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnClientNotify(const void* posted) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    // May be called repeatedly: the flag makes sure a subscription is dropped once, whether the
    // reply or the end of the dialog comes first.
    void Unsubscribe() {
        if (m_subscribed)
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED);
        m_subscribed = false;
    }
    void Login();
    void Reply(const uint8_t* reply);
    void CloseBox(int32_t code, uint32_t hostMsg);

    // True from Login until its reply; OnClientNotify ignores login events while it is false.
    bool m_subscribed = false;
};

void CActDlgAuth::OnCreate(uintptr_t) {
    const CtlTextCreateParam title{TextEncodeId(TEXT_TITLE)};
    const FrameId text =
        FrameCreate(m_frameId, 0, ACT_DLG_AUTH_CHILD_TITLE, CtlTextProc, reinterpret_cast<uintptr_t>(&title), u"TxtTitle");
    FrameSetTextStyle(text, TITLE_TEXT_STYLE);

    const ActLoginServices& services = ActLoginGetServices();
    // copy() adds no terminator. The zeroed array and the limit of one character less keep the
    // name terminated even when it is cut.
    char16_t email[ACT_LOGIN_ACCOUNT_CHARS] = {};
    if (const char16_t* account = services.getAccountEmail())
        std::u16string(account).copy(email, ACT_LOGIN_ACCOUNT_CHARS - 1);
    char16_t player[ACT_LOGIN_SECURITY_CHARS + 1] = {};
    services.getPlayerName(player, ACT_LOGIN_SECURITY_CHARS + 1);
    const char16_t* stored = PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME);
    bool fixed = false;
    // This string has to live until the host is created, because create holds just a pointer into
    // it.
    const std::u16string security = ActAuthSecurityName(player, stored ? stored : u"", &fixed);

    const ActLoginCreate create{email, security.c_str()};
    FrameCreate(m_frameId, HOST_STYLES | (fixed ? ACT_LOGIN_STYLE_NO_SECURITY : 0), ACT_DLG_AUTH_CHILD_HOST,
                ActLoginHostProc, reinterpret_cast<uintptr_t>(&create), u"CtlLogin");
    const CtlBtnCreateParam login{TextEncodeId(TEXT_LOGIN)};
    FrameCreate(m_frameId, BTN_LOGIN_STYLES, ACT_DLG_AUTH_CHILD_BTN_LOGIN, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(&login), u"BtnLogin");
    const CtlBtnCreateParam cancel{TextEncodeId(TEXT_CANCEL)};
    FrameCreate(m_frameId, BTN_CANCEL_STYLES, ACT_DLG_AUTH_CHILD_BTN_CANCEL, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(&cancel), u"BtnCancel");
    FrameRegisterForm(m_frameId, u"ActDlgAuth", DESIGN_W, DESIGN_H, uint32_t(std::size(s_form)), s_form);

    // The host exists before the button, so a ready notification sent during its creation would
    // have found no button. Asking here gives the button its first state.
    uint32_t ready = 0;
    FrameSendMsg(Child(ACT_DLG_AUTH_CHILD_HOST), ACT_LOGIN_MSG_IS_READY, nullptr, &ready);
    FrameEnable(Child(ACT_DLG_AUTH_CHILD_BTN_LOGIN), ready);
}

void CActDlgAuth::Login() {
    ActLoginData data;
    FrameSendMsg(Child(ACT_DLG_AUTH_CHILD_HOST), ACT_LOGIN_MSG_READ, &data, nullptr);
    FrameCreate(m_frameId, 0, ACT_DLG_AUTH_CHILD_WAIT, UiDlgNetCancelProc, 0, nullptr);
    // Subscribing comes before the login call, so that the reply finds the dialog listening.
    if (!m_subscribed)
        FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    m_subscribed = true;
    FrameEnable(m_frameId, 0);
    ActLoginGetServices().login(data.account, data.password, nullptr, data.security);
    // The host's password was read into this stack copy, so it is wiped once the login call
    // returns.
    ActLoginDataWipe(&data);
}

// Whatever the result, the wait box goes and the subscription is dropped, so the next Login can
// set up both again. Login left the frame disabled, and the two error outcomes keep it so until
// CloseBox runs.
void CActDlgAuth::Reply(const uint8_t* reply) {
    if (const FrameId wait = Child(ACT_DLG_AUTH_CHILD_WAIT))
        FrameDestroy(wait);
    Unsubscribe();
    uint32_t code = 0;
    // The record is a plain byte array, so the code is copied out; a cast pointer could be
    // misaligned.
    std::memcpy(&code, reply + ACT_REPLY_RESULT, sizeof code);
    const ActLoginServices& services = ActLoginGetServices();
    const ActAuthAnswer answer = ActAuthReply(code);
    if (answer.logout)
        services.logout();
    // Replaces a box that still stands under the same child code, so that looking up the code
    // later finds the new one.
    const auto show = [&](int32_t child, const uint8_t* record) {
        if (const FrameId old = Child(child))
            FrameDestroy(old);
        // The password goes as soon as the login failed.
        FrameSendMsg(Child(ACT_DLG_AUTH_CHILD_HOST), ACT_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
        services.showError(m_frameId, child, CONTEXT_LOGIN, record, 0, nullptr);
    };
    switch (answer.outcome) {
    case ACT_AUTH_LOGGED_IN:
        services.resetAccessMasks();
        FrameNotifyParent(m_frameId, ACT_DLG_AUTH_NOTIFY_DONE, 0, nullptr);
        return;
    // No box is shown and the password field is not cleared here, so enabling the frame is enough
    // to go on.
    case ACT_AUTH_ENABLE:
        FrameEnable(m_frameId, 1);
        return;
    case ACT_AUTH_ERROR_RETRY:
        show(ACT_DLG_AUTH_CHILD_ERROR_RETRY, reply);
        return;
    case ACT_AUTH_NOTICE: {
        // The reply is const and its code has to be replaced for the box, so a copy is changed;
        // the rest of the record stays as received.
        uint8_t copy[ACT_REPLY_BYTES];
        std::memcpy(copy, reply, sizeof copy);
        const uint32_t shown = ACT_AUTH_NOTICE_CODE;
        std::memcpy(copy + ACT_REPLY_RESULT, &shown, sizeof shown);
        show(ACT_DLG_AUTH_CHILD_NOTICE, copy);
        // A notice does not block the dialog. That is why closing it later just destroys the box
        // and does not go through CloseBox.
        FrameEnable(m_frameId, 1);
        return;
    }
    case ACT_AUTH_ERROR:
        show(ACT_DLG_AUTH_CHILD_ERROR, reply);
        return;
    }
}

// hostMsg decides where the focus lands: ACT_LOGIN_MSG_FOCUS after a retry error,
// ACT_LOGIN_MSG_FOCUS_ACCOUNT after the other one. The frame is enabled before the host is asked
// to take the focus.
void CActDlgAuth::CloseBox(int32_t code, uint32_t hostMsg) {
    if (const FrameId box = Child(code))
        FrameDestroy(box);
    FrameEnable(m_frameId, 1);
    FrameSendMsg(Child(ACT_DLG_AUTH_CHILD_HOST), hostMsg, nullptr, nullptr);
}

void CActDlgAuth::OnChildNotify(const FrameNotifyMsg* notify) {
    switch (notify->childCode) {
    case ACT_DLG_AUTH_CHILD_HOST:
        if (notify->notifyId == ACT_LOGIN_NOTIFY_READY)
            FrameEnable(Child(ACT_DLG_AUTH_CHILD_BTN_LOGIN), notify->param ? 1 : 0);
        return;
    case ACT_DLG_AUTH_CHILD_BTN_LOGIN:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Login();
        return;
    case ACT_DLG_AUTH_CHILD_BTN_CANCEL:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, ACT_DLG_AUTH_NOTIFY_CANCELLED, 0, nullptr);
        return;
    case ACT_DLG_AUTH_CHILD_WAIT:
        if (notify->notifyId == NOTIFY_CANCEL) {
            // This asks for the cancel but does not end the wait. The wait box stays, disabled
            // against a second press, until a login reply makes Reply destroy it.
            ActLoginGetServices().apiCancel(1);
            FrameEnable(notify->childId, 0);
        }
        return;
    case ACT_DLG_AUTH_CHILD_ERROR_RETRY:
        if (notify->notifyId == ACT_ERROR_NOTIFY_CLOSED || notify->notifyId == NOTIFY_CANCEL)
            CloseBox(ACT_DLG_AUTH_CHILD_ERROR_RETRY, ACT_LOGIN_MSG_FOCUS);
        return;
    case ACT_DLG_AUTH_CHILD_ERROR:
        if (notify->notifyId == ACT_ERROR_NOTIFY_CLOSED || notify->notifyId == NOTIFY_CANCEL)
            CloseBox(ACT_DLG_AUTH_CHILD_ERROR, ACT_LOGIN_MSG_FOCUS_ACCOUNT);
        return;
    case ACT_DLG_AUTH_CHILD_NOTICE:
        if (notify->notifyId == ACT_ERROR_NOTIFY_CLOSED || notify->notifyId == NOTIFY_CANCEL)
            FrameDestroy(notify->childId);
        return;
    default:
        return;
    }
}

void CActDlgAuth::OnClientNotify(const void* msg) {
    const FramePostedMsg* posted = static_cast<const FramePostedMsg*>(msg);
    // Other posted events share this message, and a login event that arrives while no login of
    // this dialog is pending is not its own.
    if (!posted || posted->code != ACT_EVENT_LOGIN || !m_subscribed)
        return;
    // A record shorter than the reply reads as zeros past its end.
    uint8_t reply[ACT_REPLY_BYTES] = {};
    // A longer record is cut at ACT_REPLY_BYTES, so the copy cannot run past the buffer.
    if (posted->data)
        std::memcpy(reply, posted->data, std::min<uint32_t>(posted->bytes, ACT_REPLY_BYTES));
    Reply(reply);
}

}  // namespace

int32_t ActDlgAuthProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Class setup has no instance to work on: it names the base procedure and returns before the
    // instance dispatch below.
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        UiSkinNameBase(msg, CtlDefDlgProc);
        return 0;
    }
    return UiCtlInstance<CActDlgAuth>::Proc(hdr, msg, out);
}
