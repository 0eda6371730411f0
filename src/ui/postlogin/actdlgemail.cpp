// The e-mail steps: the validation dialog (the address was rejected or
// returned: send the mail again, change the address, go on or log out) and
// the change-of-address dialog.
#include "ui/postlogin/actpostlogin.h"

#include "base/rtl/log/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame_posted.h"
#include "ui/dialog/dlgnetcancel.h"
#include "ui/login/actlogin.h"
#include "ui/postlogin/actpostlogin_internal.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t TEXT_ADDRESS = 334;
constexpr uint32_t TEXT_CHANGE = 335;
constexpr uint32_t TEXT_RESEND = 336;
constexpr uint32_t TEXT_CONTINUE = 337;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_CHANGE_TITLE = 310;
constexpr uint32_t TEXT_NEW_ADDRESS = 312;
constexpr uint32_t TEXT_REPEAT_ADDRESS = 313;
constexpr uint32_t TEXT_PASSWORD = 172;
constexpr uint32_t TEXT_SUBMIT = 33;
constexpr uint32_t TEXT_BAD_ADDRESS = 1276;
constexpr uint32_t TEXT_SAME_ADDRESS = 317;
constexpr uint32_t TEXT_MISMATCH = 316;
constexpr uint32_t ADDRESS_CHARS = 64;
constexpr uint32_t READ_CHARS = 101;
constexpr uint32_t PASSWORD_CHARS = 101;
constexpr uint32_t LABEL_ARGB = 0xFFFFEAB8;

// A result record of the client core, at least the login reply's size so
// that every reader finds zeros past what the event carried.
struct ResultRecord {
    uint8_t bytes[ACT_REPLY_BYTES] = {};
    uint32_t Code() const {
        uint32_t code = 0;
        std::memcpy(&code, bytes, sizeof(code));
        return code;
    }
};
// At most ACT_REPLY_BYTES are copied: a longer event is cut, a shorter one is followed by zeros.
// An event without data gives an all-zero record, for which Code() returns 0. Working on a copy
// also frees the handlers from the lifetime of the posted data.
ResultRecord CopyRecord(const FramePostedMsg* posted) {
    ResultRecord record;
    if (posted->data)
        std::memcpy(record.bytes, posted->data, std::min<uint32_t>(posted->bytes, ACT_REPLY_BYTES));
    return record;
}

// The writes go through a volatile pointer because the buffer is about to go out of use: plain
// writes that nothing reads afterwards could be optimised away, leaving the characters on the
// stack.
void WipeChars(char16_t* chars, uint32_t count) {
    volatile char16_t* p = chars;
    for (uint32_t i = 0; i < count; ++i)
        p[i] = 0;
}

// ---- The validation dialog ----------------------------------------------------------

constexpr uint32_t LRT = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP;
// Child code, x, y, width and height in a layout of 380 by 254. The rows stand 56 apart, and the
// button ends in the corner: 260 + 120 = 380 and 224 + 30 = 254. A change here may also need a new
// size in FrameRegisterForm.
const FrameFormControl s_validationForm[] = {
    {ACT_VALIDATION_CHILD_ADDRESS, 0, 0, 380, 40, LRT, 0, 0},
    {ACT_VALIDATION_CHILD_CHANGE, 0, 56, 380, 40, LRT, 0, 0},
    {ACT_VALIDATION_CHILD_RESEND, 0, 112, 380, 40, LRT, 0, 0},
    {ACT_VALIDATION_CHILD_CONTINUE, 0, 168, 380, 40, LRT, 0, 0},
    {ACT_VALIDATION_CHILD_LOGOUT, 260, 224, 120, 30, FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
};

// The parent learns the player's choice by number: 6 to change the address, 7 to log out, 8 to go
// on, and 9 once the mail was sent again. Only the resend is carried out here: Resend locks the
// dialog and starts the request, and OnClientNotify takes the result.
class CActDlgValidationError : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override { Unsubscribe(); }
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnClientNotify(const void* posted) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void Resend();
    void Unsubscribe() {
        if (m_subscribed)
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED);
        m_subscribed = false;
    }
    // True from the start of a resend until its result arrives, so it also tells OnClientNotify
    // whether an answer is still expected. OnDestroy relies on it to drop the subscription of a
    // dialog closed in the middle of a request.
    bool m_subscribed = false;
};

void CActDlgValidationError::OnCreate(uintptr_t createParam) {
    const ActDlgLoginDone* login = reinterpret_cast<const ActDlgLoginDone*>(createParam);
    ASSERT_MSG(login, "createParam");
    ASSERT_MSG(login->emailStatus == ACT_MAIL_VALIDATION_REJECTED || login->emailStatus == ACT_MAIL_VALIDATION_RETURNED,
               "login.emailStatus == NET_MAIL_VALIDATION_REJECTED || login.emailStatus == NET_MAIL_VALIDATION_RETURNED");
    // One unit more than the reply's field, and zeroed: an address that fills all
    // ACT_REPLY_EMAIL_CHARS still ends in a zero.
    char16_t email[ACT_REPLY_EMAIL_CHARS + 1] = {};
    if (login->reply)
        std::memcpy(email, login->reply + ACT_REPLY_EMAIL, ACT_REPLY_EMAIL_CHARS * sizeof(char16_t));
    const std::u16string shown = ActLiteralClean(email, ACT_REPLY_EMAIL_CHARS);
    const CtlTextCreateParam address{TextEncode(TEXT_ADDRESS, TEXT_PARAM_LITERAL_FIRST, shown.c_str(), 0)};
    FrameCreate(m_frameId, 0x20300, ACT_VALIDATION_CHILD_ADDRESS, CtlTextProc, reinterpret_cast<uintptr_t>(&address),
                nullptr);
    // The loop gives text i the child code ACT_VALIDATION_CHILD_CHANGE + i, so it relies on three
    // consecutive codes in the order change, resend, continue. Swapping two entries would put a
    // caption on the wrong action.
    const uint32_t textIds[3] = {TEXT_CHANGE, TEXT_RESEND, TEXT_CONTINUE};
    const uint32_t colours[3] = {0xFFF0F0F0, 0xFFFFEAB8, 0xFFFFF5DF};
    for (int32_t i = 0; i < 3; ++i) {
        const CtlTextMlCreateParam text{TextEncodeId(textIds[i])};
        const FrameId made = FrameCreate(m_frameId, 0x300 | CTL_TEXTML_STYLE_LINKS, ACT_VALIDATION_CHILD_CHANGE + i, CtlTextMlProc,
                                         reinterpret_cast<uintptr_t>(&text), nullptr);
        CtlTextMlSetTextColor(made, colours[0]);
        CtlTextMlSetLinkColor(made, colours[1]);
        CtlTextMlSetLinkHoverColor(made, colours[2]);
    }
    const CtlBtnCreateParam logout{TextEncodeId(TEXT_CANCEL)};
    FrameCreate(m_frameId, 0x222300, ACT_VALIDATION_CHILD_LOGOUT, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&logout),
                nullptr);
    FrameRegisterForm(m_frameId, u"ActDlgValidationError", 380, 254, uint32_t(std::size(s_validationForm)),
                      s_validationForm);
}

// A wait box that still exists means a request is running, so a second click starts nothing. An
// error box left from the last attempt is removed before the new one begins.
void CActDlgValidationError::Resend() {
    if (Child(ACT_VALIDATION_CHILD_WAIT))
        return;
    if (const FrameId box = Child(ACT_VALIDATION_CHILD_ERROR))
        FrameDestroy(box);
    FrameEnable(m_frameId, 0);
    FrameCreate(m_frameId, 0, ACT_VALIDATION_CHILD_WAIT, UiDlgNetCancelProc, 0, nullptr);
    // The subscription comes before the request, so that a result posted at once is not missed.
    // The flag keeps the frame from subscribing twice.
    if (!m_subscribed)
        FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    m_subscribed = true;
    ActPostLoginGetServices().resendValidationMail();
}

void CActDlgValidationError::OnChildNotify(const FrameNotifyMsg* notify) {
    const uint32_t id = notify->notifyId;
    switch (notify->childCode) {
    case ACT_VALIDATION_CHILD_CHANGE:
        if (id == CTL_TEXTML_NOTIFY_LINK_CLICK)
            FrameNotifyParent(m_frameId, 6, 0, nullptr);
        return;
    case ACT_VALIDATION_CHILD_RESEND:
        if (id == CTL_TEXTML_NOTIFY_LINK_CLICK)
            Resend();
        return;
    case ACT_VALIDATION_CHILD_CONTINUE:
        if (id == CTL_TEXTML_NOTIFY_LINK_CLICK)
            FrameNotifyParent(m_frameId, 8, 0, nullptr);
        return;
    case ACT_VALIDATION_CHILD_LOGOUT:
        if (id == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, 7, 0, nullptr);
        return;
    case ACT_VALIDATION_CHILD_WAIT:
        // A 7 from the wait box asks for a cancel. The box is disabled so that the cancel is not
        // sent twice, but it stays up: the dialog is released only by the event that ends the
        // request, in OnClientNotify.
        if (id == 7) {
            FrameEnable(notify->childId, 0);
            ActLoginGetServices().apiCancel(ACT_CANCEL_RESEND_MAIL);
        }
        return;
    case ACT_VALIDATION_CHILD_ERROR:
        if (id == ACT_ERROR_NOTIFY_CLOSED || id == 7) {
            FrameDestroy(notify->childId);
            FrameEnable(m_frameId, 1);
        }
        return;
    default:
        return;
    }
}

void CActDlgValidationError::OnClientNotify(const void* msg) {
    const FramePostedMsg* posted = static_cast<const FramePostedMsg*>(msg);
    // The subscription is to posted messages in general, so the code picks out the one event meant
    // here. With no request outstanding the event is dropped.
    if (!posted || posted->code != ACT_EVENT_RESEND_MAIL || !m_subscribed)
        return;
    Unsubscribe();
    if (const FrameId wait = Child(ACT_VALIDATION_CHILD_WAIT))
        FrameDestroy(wait);
    const ResultRecord record = CopyRecord(posted);
    switch (record.Code()) {
    case 0:
        // The dialog stays disabled after a success: what comes next is the parent's decision.
        FrameNotifyParent(m_frameId, 9, 0, nullptr);
        return;
    // Code 1 ends the attempt without a message box; the dialog just becomes usable again.
    case 1:
        FrameEnable(m_frameId, 1);
        return;
    default:
        // The dialog stays disabled behind the error box until OnChildNotify sees that box closed.
        ActLoginGetServices().showError(m_frameId, ACT_VALIDATION_CHILD_ERROR, ACT_EVENT_RESEND_MAIL, record.bytes, 0,
                                        nullptr);
        return;
    }
}

// ---- The change-of-address dialog ----------------------------------------------------

constexpr int32_t CHILD_TXT_EMAIL1 = 4, CHILD_TXT_EMAIL2 = 5, CHILD_TXT_PASS = 6;
// Three pairs of label and edit box, 52 apart: 46 and 68, 98 and 120, 150 and 172. The two buttons
// share the row at 214, which ends at 244, the form's height.
const FrameFormControl s_changeForm[] = {
    {ACT_CHANGE_EMAIL_CHILD_TITLE, 0, 0, 380, 40, LRT, 0, 0},
    {CHILD_TXT_EMAIL1, 0, 46, 380, 20, LRT, 0, 0},
    {ACT_CHANGE_EMAIL_CHILD_EDIT1, 0, 68, 380, 24, LRT, 0, 0},
    {CHILD_TXT_EMAIL2, 0, 98, 380, 20, LRT, 0, 0},
    {ACT_CHANGE_EMAIL_CHILD_EDIT2, 0, 120, 380, 24, LRT, 0, 0},
    {CHILD_TXT_PASS, 0, 150, 380, 20, LRT, 0, 0},
    {ACT_CHANGE_EMAIL_CHILD_PASSWORD, 0, 172, 380, 24, LRT, 0, 0},
    {ACT_CHANGE_EMAIL_CHILD_SUBMIT, 136, 214, 120, 30, FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
    {ACT_CHANGE_EMAIL_CHILD_CANCEL, 260, 214, 120, 30, FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
};

// The checks on the two addresses run here, and the service is asked only when they pass. The
// parent hears 6 with the result record on success and 7 on cancel; a refusal or an error leads
// back to the same form for another try.
class CActCtlChangeEmail : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override { Unsubscribe(); }
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnClientNotify(const void* posted) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    // Submit is open only while all three boxes hold text. Lengths alone are tested, so a
    // malformed address still reaches Submit(), which can say what is wrong. The boxes and the
    // button are found by code and must exist before the first call.
    void UpdateSubmit() {
        bool filled = true;
        for (int32_t code : {ACT_CHANGE_EMAIL_CHILD_EDIT1, ACT_CHANGE_EMAIL_CHILD_EDIT2,
                             ACT_CHANGE_EMAIL_CHILD_PASSWORD})
            filled = filled && CtlEditGetTextLength(Child(code)) > 0;
        FrameEnable(Child(ACT_CHANGE_EMAIL_CHILD_SUBMIT), filled);
    }
    void Submit();
    void Refuse(uint32_t textId, const char16_t* literal);
    void Unsubscribe() {
        if (m_subscribed)
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED);
        m_subscribed = false;
    }
    bool m_subscribed = false;
};

void CActCtlChangeEmail::OnCreate(uintptr_t) {
    const std::u16string current = ActLiteralClean(ActPostLoginGetServices().getAccountEmail(), ADDRESS_CHARS);
    const CtlTextCreateParam title{TextEncode(TEXT_CHANGE_TITLE, TEXT_PARAM_LITERAL_FIRST, current.c_str(), 0)};
    FrameCreate(m_frameId, 0x40000, ACT_CHANGE_EMAIL_CHILD_TITLE, CtlTextProc, reinterpret_cast<uintptr_t>(&title),
                u"TxtTitle");
    struct Field {
        int32_t labelCode, editCode;
        uint32_t labelText, editStyles, maxChars;
        const char16_t *labelName, *editName;
    };
    const Field fields[] = {
        {CHILD_TXT_EMAIL1, ACT_CHANGE_EMAIL_CHILD_EDIT1, TEXT_NEW_ADDRESS, 0, ADDRESS_CHARS, u"TxtEmail1",
         u"EditEmail1"},
        {CHILD_TXT_EMAIL2, ACT_CHANGE_EMAIL_CHILD_EDIT2, TEXT_REPEAT_ADDRESS, 0, ADDRESS_CHARS, u"TxtEmail2",
         u"EditEmail2"},
        {CHILD_TXT_PASS, ACT_CHANGE_EMAIL_CHILD_PASSWORD, TEXT_PASSWORD, CTL_EDIT_STYLE_PASSWORD, PASSWORD_CHARS,
         u"TxtPass", u"EditPass"},
    };
    for (const Field& field : fields) {
        const CtlTextCreateParam label{TextEncodeId(field.labelText)};
        const FrameId text = FrameCreate(m_frameId, 0, field.labelCode, CtlTextProc, reinterpret_cast<uintptr_t>(&label),
                                         field.labelName);
        CtlTextSetColor(text, LABEL_ARGB);
        const FrameId edit = FrameCreate(m_frameId, field.editStyles, field.editCode, UiCtlEditProc, 0, field.editName);
        CtlEditSetMaxChars(edit, field.maxChars);
    }
    const CtlBtnCreateParam submit{TextEncodeId(TEXT_SUBMIT)};
    FrameCreate(m_frameId, 0x224002, ACT_CHANGE_EMAIL_CHILD_SUBMIT, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&submit),
                u"BtnSubmit");
    const CtlBtnCreateParam cancel{TextEncodeId(TEXT_CANCEL)};
    FrameCreate(m_frameId, 0x222000, ACT_CHANGE_EMAIL_CHILD_CANCEL, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&cancel),
                u"BtnCancel");
    FrameRegisterForm(m_frameId, u"ActCtlChangeEmail", 380, 244, uint32_t(std::size(s_changeForm)), s_changeForm);
    UpdateSubmit();
}

// Shows a refusal found on this side, by text id and without a result record; only the bad-address
// message passes a literal. The dialog stays disabled until OnChildNotify sees the box closed.
void CActCtlChangeEmail::Refuse(uint32_t textId, const char16_t* literal) {
    if (const FrameId old = Child(ACT_CHANGE_EMAIL_CHILD_ERROR))
        FrameDestroy(old);
    FrameEnable(m_frameId, 0);
    const std::u16string shown = ActLiteralClean(literal, ADDRESS_CHARS);
    ActLoginGetServices().showError(m_frameId, ACT_CHANGE_EMAIL_CHILD_ERROR, 0, nullptr, textId,
                                    literal ? shown.c_str() : nullptr);
}

// The order decides which message appears when several things are wrong: a malformed address
// first, then the account's present address, then a repeat that differs. The password is read only
// after these checks, so a refusal leaves no copy of it in this function's buffer.
void CActCtlChangeEmail::Submit() {
    if (Child(ACT_CHANGE_EMAIL_CHILD_WAIT))
        return;
    const ActPostLoginServices& services = ActPostLoginGetServices();
    char16_t address[ADDRESS_CHARS] = {};
    CtlEditGetText(Child(ACT_CHANGE_EMAIL_CHILD_EDIT1), address, ADDRESS_CHARS);
    if (services.validateEmail(address) != 0) {
        Refuse(TEXT_BAD_ADDRESS, address);
        return;
    }
    char16_t current[READ_CHARS] = {};
    // A null account address leaves current empty. A long one is cut to 100 characters, so the
    // last of the 101 stays zero.
    if (const char16_t* email = services.getAccountEmail())
        std::char_traits<char16_t>::copy(current, email,
                                         std::min<size_t>(std::char_traits<char16_t>::length(email), READ_CHARS - 1));
    if (std::u16string(address) == current) {
        Refuse(TEXT_SAME_ADDRESS, nullptr);
        return;
    }
    char16_t repeated[READ_CHARS] = {};
    CtlEditGetText(Child(ACT_CHANGE_EMAIL_CHILD_EDIT2), repeated, READ_CHARS);
    if (std::u16string(address) != repeated) {
        Refuse(TEXT_MISMATCH, nullptr);
        return;
    }
    char16_t password[PASSWORD_CHARS] = {};
    CtlEditGetText(Child(ACT_CHANGE_EMAIL_CHILD_PASSWORD), password, PASSWORD_CHARS);
    FrameEnable(m_frameId, 0);
    FrameCreate(m_frameId, 0, ACT_CHANGE_EMAIL_CHILD_WAIT, UiDlgNetCancelProc, 0, nullptr);
    if (!m_subscribed)
        FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    m_subscribed = true;
    services.changeEmail(address, password);
    // The wipe has to follow the call, which is handed the password through this very buffer.
    WipeChars(password, PASSWORD_CHARS);
}

void CActCtlChangeEmail::OnChildNotify(const FrameNotifyMsg* notify) {
    const uint32_t id = notify->notifyId;
    switch (notify->childCode) {
    case ACT_CHANGE_EMAIL_CHILD_EDIT1:
    case ACT_CHANGE_EMAIL_CHILD_EDIT2:
    case ACT_CHANGE_EMAIL_CHILD_PASSWORD:
        if (id == CTL_EDIT_NOTIFY_CHANGED)
            UpdateSubmit();
        return;
    case ACT_CHANGE_EMAIL_CHILD_SUBMIT:
        if (id == CTL_BTN_NOTIFY_CLICKED)
            Submit();
        return;
    case ACT_CHANGE_EMAIL_CHILD_CANCEL:
        if (id == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, 7, 0, nullptr);
        return;
    case ACT_CHANGE_EMAIL_CHILD_WAIT:
        if (id == 7) {
            FrameEnable(notify->childId, 0);
            ActLoginGetServices().apiCancel(ACT_CANCEL_CHANGE_EMAIL);
        }
        return;
    case ACT_CHANGE_EMAIL_CHILD_ERROR:
        if (id == ACT_ERROR_NOTIFY_CLOSED || id == 7) {
            // After an error the password has to be typed again, while both addresses are kept.
            // The final UpdateSubmit finds the emptied box and leaves Submit disabled, although
            // the dialog as a whole has just been enabled.
            const FrameId password = Child(ACT_CHANGE_EMAIL_CHILD_PASSWORD);
            CtlEditSetText(password, u"");
            FrameDestroy(notify->childId);
            FrameEnable(m_frameId, 1);
            FrameSetFocus(password);
            UpdateSubmit();
        }
        return;
    default:
        return;
    }
}

void CActCtlChangeEmail::OnClientNotify(const void* msg) {
    const FramePostedMsg* posted = static_cast<const FramePostedMsg*>(msg);
    if (!posted || posted->code != ACT_EVENT_CHANGE_EMAIL || !m_subscribed)
        return;
    if (const FrameId wait = Child(ACT_CHANGE_EMAIL_CHILD_WAIT))
        FrameDestroy(wait);
    Unsubscribe();
    const ResultRecord record = CopyRecord(posted);
    switch (record.Code()) {
    case 0:
        // The parameter points into a local record, so the parent must copy what it wants before
        // this call returns.
        FrameNotifyParent(m_frameId, 6, reinterpret_cast<uintptr_t>(record.bytes), nullptr);
        return;
    // Code 1 brings the form back as it was, password included, so Submit can be pressed again.
    case 1:
        FrameEnable(m_frameId, 1);
        return;
    default:
        ActLoginGetServices().showError(m_frameId, ACT_CHANGE_EMAIL_CHILD_ERROR, ACT_EVENT_CHANGE_EMAIL, record.bytes, 0,
                                        nullptr);
        return;
    }
}

}  // namespace

// The dialog classes are private to this file, so other code reaches them only through the two
// procedures below.
int32_t ActDlgValidationErrorProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return ActDialogProc<CActDlgValidationError>(hdr, msg, out);
}

int32_t ActCtlChangeEmailProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return ActDialogProc<CActCtlChangeEmail>(hdr, msg, out);
}
