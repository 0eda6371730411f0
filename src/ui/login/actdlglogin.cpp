// The login dialog: the login control's host, the Login button, the links
// (create account, forgotten password, network diagnostic) and the
// territory drop list; it checks the account name, starts the login through
// the client core and turns the login reply into the front frame's success
// notification or an error box.
#include "ui/login/actlogin.h"

#include "base/os/ospath.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "client/param/param.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame_posted.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/text/text.h"
#include "net/gamelib/gamelib.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/dialog/dlgnetcancel.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t PREF_FLAG_REMEMBER = 45;

constexpr uint32_t TEXT_LOGIN = 173;
constexpr uint32_t TEXT_CREATE = 174;
constexpr uint32_t TEXT_FORGOT = 177;
constexpr uint32_t TEXT_NET_DIAG = 82770;
constexpr uint32_t TEXT_TERRITORY = 47364;
constexpr uint32_t TEXT_BAD_ACCOUNT = 1276;
// Runs parallel to s_territoryValues: one index picks the text, the server territory, the item's
// data and the value sent to the host. Index 1, for example, is text 47368 and territory 5.
// Reordering one table means reordering the other.
const uint32_t s_territoryTexts[ACT_LOGIN_TERRITORIES] = {47369, 47368, 47759};
// The server territories the drop list's entries stand for.
const int32_t s_territoryValues[ACT_LOGIN_TERRITORIES] = {7, 5, 6};

constexpr uint32_t URL_FORGOT = 11;
constexpr uint32_t BTN_LOGIN_STYLES = 0x224002;
constexpr uint32_t BTN_LOGIN_TEXT_STYLE = 1;
constexpr uint32_t LINK_ARGB = 0xFFFFEAB8;
constexpr uint32_t LINK_HOVER_ARGB = 0xFFFFF5DF;
constexpr float TERRITORY_LIST_HEIGHT = 100;
constexpr uint32_t ERROR_BOX_SIZE = 500;
constexpr uint32_t SOUND_FADE_MS = 100;
constexpr uint32_t PATH_CHARS = 260;
constexpr uint32_t EMAIL_FLAGS = 6;   // "*@*" is enough, '\' stands for '@'
constexpr uint32_t LANGUAGE_CHINESE_SIMPLIFIED = 7;
constexpr int32_t REGION_TERRITORY_CHINA_A = 5;
constexpr int32_t REGION_TERRITORY_CHINA_B = 6;
constexpr uint32_t CONTEXT_LOGIN = ACT_EVENT_LOGIN;

// Where the children go unless the form files have an "ActDlgLogin" form
// (design coordinates inside the dialog's frame, y down from the top).
constexpr uint32_t LR_T = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP;
// The Login button is centred, 80 + 140 + 80 = 300, and the territory row is split as 130 + 10 +
// 160 = 300. The last row ends at 322 + 22 = 344, inside the design height of 346.
const FrameFormControl s_dialogForm[] = {
    {ACT_DLG_LOGIN_CHILD_HOST, 0, 0, 300, 212, LR_T, 0, 0},
    {ACT_DLG_LOGIN_CHILD_BTN_LOGIN, 80, 218, 140, 32, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {ACT_DLG_LOGIN_CHILD_BTN_CREATE, 0, 260, 300, 18, LR_T, 0, 0},
    {ACT_DLG_LOGIN_CHILD_BTN_FORGOT, 0, 280, 300, 18, LR_T, 0, 0},
    {ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG, 0, 300, 300, 18, LR_T, 0, 0},
    {ACT_DLG_LOGIN_CHILD_TXT_TERRITORY, 0, 322, 130, 22, FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_TOP, 0, 0},
    {ACT_DLG_LOGIN_CHILD_DRP_TERRITORY, 140, 322, 160, 22, LR_T, 0, 0},
};
constexpr int32_t DIALOG_DESIGN_W = 300, DIALOG_DESIGN_H = 346;

// Unlike the push buttons, a link takes its encoded text directly as the create parameter, without
// a struct around it. The colours are passed as pointers to locals, which are valid just while the
// sends run.
FrameId MakeLink(FrameId dialog, int32_t code, uint32_t textId, const char16_t* name) {
    const FrameId link =
        FrameCreate(dialog, 0, code, CtlTextBtnProc, reinterpret_cast<uintptr_t>(TextEncodeId(textId)), name);
    const uint32_t colour = LINK_ARGB, hover = LINK_HOVER_ARGB;
    FrameSendMsg(link, CTL_TEXT_BTN_MSG_SET_COLOR, const_cast<uint32_t*>(&colour), nullptr);
    FrameSendMsg(link, CTL_TEXT_BTN_MSG_SET_HOVER_COLOR, const_cast<uint32_t*>(&hover), nullptr);
    return link;
}

// Start leads from idle to either an error box for a bad account name or a wait for the reply.
// OnAccountLogin ends the wait with a notification to the parent, a box, or a plain return to idle
// through Reenable. The dialog and its host are disabled separately, so both have to be enabled
// again.
class CActDlgLogin : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnClientNotify(const void* posted) override;
    void OnLanguageChanged(const FrameMsgLanguageChanged* language) override;
    void OnEnable(uint32_t enabled) override;
    void OnShow(uint32_t shown) override;

    // Not an override: ActDlgLoginProc calls it after the base class has handled the focus
    // message.
    void OnFocus(uint32_t gained) { OnShowOrFocus(gained); }
    void AutoLogin(const char16_t* password);
    void Refuse(const uint8_t* reply);
    // Public because ActDlgLoginProc forwards several messages straight to the host.
    FrameId Host() const { return FrameGetChild(m_frameId, ACT_DLG_LOGIN_CHILD_HOST); }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    // The wait box itself is the state; there is no separate flag. While the player chooses a game
    // account the dialog is subscribed but not busy, since the wait box is already gone.
    bool Busy() const { return Child(ACT_DLG_LOGIN_CHILD_WAIT) != 0; }
    void OnShowOrFocus(uint32_t on);
    void UpdateButton();
    void SetTerritoryChoice(uint32_t language);
    void Start(const char16_t* account, const char16_t* password, const char16_t* security);
    void OnAccountLogin(const uint8_t* reply);
    void Reenable();
    void RunNetworkDiag();

    // Comes with its own event, apart from the login reply, and is kept here until success hands
    // both to the parent. It stays 0 when no status was received.
    uint32_t m_emailStatus = 0;
    // Tells whether FRAME_MSG_POSTED is subscribed, so that it is neither subscribed twice nor
    // dropped twice.
    bool m_subscribed = false;
};

// The host is created first because SetTerritoryChoice and UpdateButton talk to it at the end. The
// drop list likewise has to be filled before SetTerritoryChoice selects an entry in it.
void CActDlgLogin::OnCreate(uintptr_t) {
    const char16_t* account = nullptr;
    const char16_t* security = nullptr;
    ActLoginGetDefaults(&account, &security);
    const ActLoginCreate create{account, security};
    const FrameId host = FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_CHILD_HOST, ActLoginHostProc,
                                     reinterpret_cast<uintptr_t>(&create), u"Login");
    FrameSetPriority(host, -1);

    const CtlBtnCreateParam login{TextEncodeId(TEXT_LOGIN)};
    const FrameId button = FrameCreate(m_frameId, BTN_LOGIN_STYLES, ACT_DLG_LOGIN_CHILD_BTN_LOGIN, UiCtlBtnProc,
                                       reinterpret_cast<uintptr_t>(&login), u"BtnLogin");
    FrameSetTextStyle(button, BTN_LOGIN_TEXT_STYLE);
    MakeLink(m_frameId, ACT_DLG_LOGIN_CHILD_BTN_CREATE, TEXT_CREATE, u"BtnCreate");

    const FrameId drop =
        FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_CHILD_DRP_TERRITORY, UiCtlDropListProc, 0, u"DrpTerritory");
    const float listHeight = TERRITORY_LIST_HEIGHT;
    FrameSendMsg(drop, CTL_DROP_LIST_MSG_SET_LIST_HEIGHT, const_cast<float*>(&listHeight), nullptr);
    for (uint32_t i = 0; i < ACT_LOGIN_TERRITORIES; ++i) {
        // The table index travels as the item's data, so a later selection can be turned back into
        // it without relying on the row number.
        CtlDropListItemMsg item{TextEncodeId(s_territoryTexts[i]), i};
        FrameSendMsg(drop, CTL_DROP_LIST_MSG_ADD_CODED_ITEM, &item, nullptr);
    }
    FrameSetPriority(drop, 1);
    const CtlTextCreateParam territory{TextEncodeId(TEXT_TERRITORY)};
    const FrameId text = FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_CHILD_TXT_TERRITORY, CtlTextProc,
                                     reinterpret_cast<uintptr_t>(&territory), u"TxtTerritory");
    FrameSetPriority(text, 1);

    MakeLink(m_frameId, ACT_DLG_LOGIN_CHILD_BTN_FORGOT, TEXT_FORGOT, u"BtnForgot");
    MakeLink(m_frameId, ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG, TEXT_NET_DIAG, u"BtnNetDiag");

    SetTerritoryChoice(TextGetLanguage());
    FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    FrameRegisterForm(m_frameId, u"ActDlgLogin", DIALOG_DESIGN_W, DIALOG_DESIGN_H,
                      uint32_t(std::size(s_dialogForm)), s_dialogForm);
    UpdateButton();
}

void CActDlgLogin::OnDestroy() {
    if (m_subscribed)
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    m_subscribed = false;
}

// Asks the host for its state, while ACT_LOGIN_NOTIFY_READY reports later changes. Starting from 0
// leaves the button disabled if the host gives no answer.
void CActDlgLogin::UpdateButton() {
    uint32_t ready = 0;
    FrameSendMsg(Host(), ACT_LOGIN_MSG_IS_READY, nullptr, &ready);
    FrameEnable(Child(ACT_DLG_LOGIN_CHILD_BTN_LOGIN), ready);
}

// Picks the entry and decides whether the row is visible. Simplified Chinese takes territory 5,
// index 1. In other languages a server territory of 6 gives index 2, and a server that is unknown
// or outside 5 and 6 falls back to 7, index 0.
void CActDlgLogin::SetTerritoryChoice(uint32_t language) {
    int32_t value = REGION_TERRITORY_CHINA_A;
    if (language != LANGUAGE_CHINESE_SIMPLIFIED) {
        int32_t server = -1;
        // On failure the value is set back to -1, so whatever the call may have left there cannot
        // pass for a territory.
        if (ActLoginGetServices().getServerTerritory(&server) != 0)
            server = -1;
        value = server == REGION_TERRITORY_CHINA_A || server == REGION_TERRITORY_CHINA_B ? server : 7;
    }
    // The value is 5, 6 or 7 by now and the table holds all three, so the loop finds a match.
    uint32_t index = 0;
    for (uint32_t i = 0; i < ACT_LOGIN_TERRITORIES; ++i)
        if (s_territoryValues[i] == value)
            index = i;
    // The host and the drop list get the same index, not the territory number, so that what is
    // shown agrees with what the host uses.
    FrameSendMsg(Host(), ACT_LOGIN_MSG_SET_TERRITORY, reinterpret_cast<void*>(uintptr_t(index)), nullptr);
    const FrameId drop = Child(ACT_DLG_LOGIN_CHILD_DRP_TERRITORY);
    FrameSendMsg(drop, CTL_DROP_LIST_MSG_SET_SELECTION, reinterpret_cast<void*>(uintptr_t(index)), nullptr);
    // Visibility depends on where the game was installed or on the language, not on the server
    // territory used above. A hidden list still has its selection set, and the host has its index.
    const int32_t install = ActLoginGetServices().getInstallTerritory();
    const bool shown = install == REGION_TERRITORY_CHINA_A || install == REGION_TERRITORY_CHINA_B ||
                       language == LANGUAGE_CHINESE_SIMPLIFIED;
    FrameShow(drop, shown);
    FrameShow(Child(ACT_DLG_LOGIN_CHILD_TXT_TERRITORY), shown);
}

void CActDlgLogin::OnLanguageChanged(const FrameMsgLanguageChanged* language) {
    // Without a payload the current text language is used instead.
    SetTerritoryChoice(language ? language->language : TextGetLanguage());
}

// Showing and gaining the focus are treated alike, as are hiding and losing it. A password does
// not stay in the field once the dialog is left, but during a wait such changes are ignored and
// the fields keep their contents.
void CActDlgLogin::OnShowOrFocus(uint32_t on) {
    if (Busy())
        return;
    if (!on) {
        FrameSendMsg(Host(), ACT_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
        return;
    }
    FrameSendMsg(Host(), ACT_LOGIN_MSG_FOCUS, nullptr, nullptr);
    UpdateButton();
}

void CActDlgLogin::OnShow(uint32_t shown) { OnShowOrFocus(shown); }

void CActDlgLogin::OnEnable(uint32_t enabled) {
    // The front frame enables the dialog again when it comes back to the
    // login: the fields come back with it unless a login or a box is open.
    if (!enabled || Busy() || Child(ACT_DLG_LOGIN_CHILD_ERROR))
        return;
    // Start and Refuse disable the host on its own, so enabling just the dialog would leave the
    // fields dead.
    FrameEnable(Host(), 1);
    UpdateButton();
}

// Starts a login from the button or from AutoLogin. Input is blocked first and stays blocked on
// both ways out: closing the error box or handling the reply brings it back. A refused name ends
// here, before any wait box, subscription or login call exists.
void CActDlgLogin::Start(const char16_t* account, const char16_t* password, const char16_t* security) {
    FrameEnable(m_frameId, 0);
    FrameEnable(Host(), 0);
    // The name is checked in lower case, as the login service compares it.
    char16_t lower[ACT_LOGIN_ACCOUNT_CHARS] = {};
    // The lowered copy serves the check and its message; the login call below gets the account as
    // it was passed in.
    StrCopyLower(lower, account, ACT_LOGIN_ACCOUNT_CHARS);
    char16_t marked[ACT_LOGIN_ACCOUNT_CHARS] = {};
    if (EmailValidate(marked, lower, ACT_LOGIN_ACCOUNT_CHARS, EMAIL_FLAGS) != 0) {
        // With no reply record to explain, the box gets context 0 and a text id with the checked
        // name as its argument. Failures from the server do the reverse: they pass the record and
        // text id 0.
        const FrameId box = ActLoginGetServices().showError(m_frameId, ACT_DLG_LOGIN_CHILD_ERROR, 0, nullptr,
                                                             TEXT_BAD_ACCOUNT, marked);
        if (box)
            FrameSetSize(box, {float(ERROR_BOX_SIZE), float(ERROR_BOX_SIZE)});
        return;
    }
    // From here on Busy() is true, until OnAccountLogin destroys this box.
    FrameCreate(m_frameId, 0, ACT_DLG_LOGIN_CHILD_WAIT, UiDlgNetCancelProc, 0, nullptr);
    // The subscription has to stand before the login call below, or the reply could be missed. The
    // flag may still be set from an account choice, hence the test.
    if (!m_subscribed)
        FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    m_subscribed = true;
    const ActLoginServices& services = ActLoginGetServices();
    services.resetFriends();
    const char16_t* character = services.getSwitch(PARAM_STRING_CHARACTER);
    // A missing switch and an empty one are treated the same: both pass a null character name.
    services.login(account, password, character && *character ? character : nullptr, security);
}

// Takes the account and security name from the host but the password from the caller; a null
// password becomes an empty one. The button's ready state is not consulted.
void CActDlgLogin::AutoLogin(const char16_t* password) {
    ActLoginData data;
    FrameSendMsg(Host(), ACT_LOGIN_MSG_READ, &data, nullptr);
    Start(data.account, password ? password : u"", data.security);
    // READ may have filled in a typed password too, so the whole struct is wiped even though that
    // field was not used.
    ActLoginDataWipe(&data);
}

// The way back to input after a cancel, a notice or a closed error box. The password is cleared
// before the button is updated, so the button reflects the emptied field.
void CActDlgLogin::Reenable() {
    FrameEnable(m_frameId, 1);
    const FrameId host = Host();
    ASSERT_MSG(host, "loginId");
    FrameEnable(host, 1);
    FrameSendMsg(host, ACT_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
    FrameSendMsg(host, ACT_LOGIN_MSG_FOCUS, nullptr, nullptr);
    UpdateButton();
}

// Shows a refusal handed in from outside as if a login had failed here. No Start needs to have
// run, so this disables the dialog and the host itself; closing the box then goes through Reenable
// as usual.
void CActDlgLogin::Refuse(const uint8_t* reply) {
    if (FrameId old = Child(ACT_DLG_LOGIN_CHILD_ERROR))
        FrameDestroy(old);
    FrameEnable(m_frameId, 0);
    FrameEnable(Host(), 0);
    FrameSendMsg(Host(), ACT_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
    ActLoginGetServices().showError(m_frameId, ACT_DLG_LOGIN_CHILD_ERROR, CONTEXT_LOGIN, reply, 0, nullptr);
}

// The wait box and the subscription go for every code before the cases are told apart; the account
// choice has to subscribe again. Success and the error cases leave the dialog disabled.
void CActDlgLogin::OnAccountLogin(const uint8_t* reply) {
    if (FrameId wait = Child(ACT_DLG_LOGIN_CHILD_WAIT))
        FrameDestroy(wait);
    if (m_subscribed)
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    m_subscribed = false;
    uint32_t code = 0;
    std::memcpy(&code, reply + ACT_REPLY_RESULT, sizeof(code));
    LogMsg(LOG_SEVERITY_INFO, "OnAccountLogin err=%u", code);
    const ActLoginServices& services = ActLoginGetServices();
    switch (code) {
    case ACT_LOGIN_RESULT_OK: {
        // Each buffer is one character longer than its field in the record, so a field filled to
        // the end still gets a terminating zero.
        char16_t email[ACT_REPLY_EMAIL_CHARS + 1] = {};
        char16_t security[ACT_REPLY_SECURITY_CHARS + 1] = {};
        // When the names are not to be remembered, the empty strings are still saved below, which
        // overwrites names stored earlier. When they are, the server's spelling is saved, not the
        // typed one.
        if (PrefGetFlag(PREF_FLAG_REMEMBER)) {
            std::memcpy(email, reply + ACT_REPLY_EMAIL, ACT_REPLY_EMAIL_CHARS * sizeof(char16_t));
            std::memcpy(security, reply + ACT_REPLY_SECURITY, ACT_REPLY_SECURITY_CHARS * sizeof(char16_t));
        }
        PrefSetString(PREF_STRING_EMAIL, email);
        PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, security);
        services.resetAccessMasks();
        // done and the reply it points to both live on the stack, so the receiver may use them
        // just while the notification runs and has to copy what it keeps.
        const ActDlgLoginDone done{reply, m_emailStatus};
        FrameNotifyParent(m_frameId, ACT_DLG_LOGIN_NOTIFY_DONE, reinterpret_cast<uintptr_t>(&done), nullptr);
        return;
    }
    case ACT_LOGIN_RESULT_CANCELLED:
        // The player asked for this, so no box is shown.
        Reenable();
        return;
    case ACT_LOGIN_RESULT_CHOOSE_ACCOUNT:
        // The portal lists several game accounts: the front frame lets the
        // player choose one, and the login goes on to its reply here.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED);
        m_subscribed = true;
        // The dialog stays disabled and shows no wait box during the choice; the next login event
        // comes back through OnAccountLogin.
        FrameNotifyParent(m_frameId, ACT_DLG_LOGIN_NOTIFY_CHOOSE_ACCOUNT, 0, nullptr);
        return;
    case ACT_LOGIN_RESULT_NOTICE: {
        // The box needs another result code than the one received, and the reply is const, so a
        // copy carries the replacement.
        uint8_t copy[ACT_REPLY_BYTES];
        std::memcpy(copy, reply, sizeof(copy));
        const uint32_t shown = ACT_LOGIN_RESULT_NOTICE_SHOWN;
        std::memcpy(copy + ACT_REPLY_RESULT, &shown, sizeof(shown));
        if (FrameId old = Child(ACT_DLG_LOGIN_CHILD_NOTICE))
            FrameDestroy(old);
        services.showError(m_frameId, ACT_DLG_LOGIN_CHILD_NOTICE, CONTEXT_LOGIN, copy, 0, nullptr);
        // Input comes back while the notice is still open, so closing the notice later has nothing
        // left to enable.
        Reenable();
        return;
    }
    case ACT_LOGIN_RESULT_LOGOUT_FIRST:
        // The logout is done before the error is shown, then the code is handled like any other
        // failure.
        services.logout();
        [[fallthrough]];
    default:
        if (FrameId old = Child(ACT_DLG_LOGIN_CHILD_ERROR))
            FrameDestroy(old);
        // The password goes as soon as the login failed, not only when the
        // box closes.
        FrameSendMsg(Host(), ACT_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
        // The box closes later through OnChildNotify, which destroys it and calls Reenable; until
        // then the dialog stays disabled.
        services.showError(m_frameId, ACT_DLG_LOGIN_CHILD_ERROR, CONTEXT_LOGIN, reply, 0, nullptr);
        return;
    }
}

void CActDlgLogin::OnClientNotify(const void* msg) {
    const FramePostedMsg* posted = static_cast<const FramePostedMsg*>(msg);
    if (!posted)
        return;
    const uint8_t* data = static_cast<const uint8_t*>(posted->data);
    // A missing payload counts as zero bytes, so the size checks of the two smaller events skip it
    // as well.
    const uint32_t bytes = data ? posted->bytes : 0;
    switch (posted->code) {
    case ACT_EVENT_LOGIN: {
        // A record shorter than the reply reads as zeros past its end.
        uint8_t reply[ACT_REPLY_BYTES] = {};
        std::memcpy(reply, data, std::min<uint32_t>(bytes, ACT_REPLY_BYTES));
        OnAccountLogin(reply);
        return;
    }
    case ACT_EVENT_EMAIL_STATUS:
        // A record too short to hold a status leaves the earlier value in place.
        if (bytes >= sizeof(uint32_t))
            std::memcpy(&m_emailStatus, data, sizeof(m_emailStatus));
        return;
    case ACT_EVENT_SECONDARY_AUTH: {
        // The parent is told even when the record is too short; the kind is then 0.
        uint32_t kind = 0;
        if (bytes >= sizeof(kind))
            std::memcpy(&kind, data, sizeof(kind));
        FrameNotifyParent(m_frameId, ACT_DLG_LOGIN_NOTIFY_ACCESS_CODE, kind, nullptr);
        return;
    }
    default:
        return;
    }
}

void CActDlgLogin::RunNetworkDiag() {
    const ActLoginServices& services = ActLoginGetServices();
    services.stopSounds(SOUND_FADE_MS);
    char16_t path[PATH_CHARS] = {};
    services.getUserDataPath(path, PATH_CHARS);
    // The folder has to exist before the diagnostic is given a log path inside it.
    PathCreateDirectory(path, PATH_CREATE_ALL);
    const uint32_t length = StrLen(path);
    // Adds a separator just where one is missing: a path ending in Data becomes
    // Data\NetworkDiag.log, while one ending in a slash of either kind is left alone. An empty
    // path gets none and yields the bare file name.
    if (length && path[length - 1] != u'\\' && path[length - 1] != u'/')
        StrCat(path, u"\\", PATH_CHARS);
    StrCat(path, u"NetworkDiag.log", PATH_CHARS);
    services.runNetworkDiag(path);
}

void CActDlgLogin::OnChildNotify(const FrameNotifyMsg* notify) {
    const ActLoginServices& services = ActLoginGetServices();
    switch (notify->childCode) {
    case ACT_DLG_LOGIN_CHILD_HOST:
        if (notify->notifyId == ACT_LOGIN_NOTIFY_READY)
            FrameEnable(Child(ACT_DLG_LOGIN_CHILD_BTN_LOGIN), notify->param ? 1 : 0);
        return;
    case ACT_DLG_LOGIN_CHILD_BTN_LOGIN:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            ActLoginData data;
            FrameSendMsg(Host(), ACT_LOGIN_MSG_READ, &data, nullptr);
            Start(data.account, data.password, data.security);
            // Start has returned, after a login call or a refused name, so this copy of the
            // password is no longer needed.
            ActLoginDataWipe(&data);
        }
        return;
    case ACT_DLG_LOGIN_CHILD_BTN_CREATE:
        if (notify->notifyId == CTL_TEXT_BTN_NOTIFY_CLICK)
            FrameNotifyParent(m_frameId, ACT_DLG_LOGIN_NOTIFY_CREATE_ACCOUNT, 0, nullptr);
        return;
    case ACT_DLG_LOGIN_CHILD_DRP_TERRITORY:
        if (notify->notifyId == CTL_DROP_LIST_NOTIFY_SELECTION) {
            // The notification names the selected row; the list is asked for the data stored with
            // it, which is the territory index from OnCreate. Data outside the table is not passed
            // on.
            CtlDropListDataMsg item{uint32_t(notify->param), 0};
            FrameSendMsg(Child(ACT_DLG_LOGIN_CHILD_DRP_TERRITORY), CTL_DROP_LIST_MSG_GET_ITEM_DATA, &item, nullptr);
            if (item.data < ACT_LOGIN_TERRITORIES)
                FrameSendMsg(Host(), ACT_LOGIN_MSG_SET_TERRITORY, reinterpret_cast<void*>(uintptr_t(item.data)),
                             nullptr);
        }
        return;
    case ACT_DLG_LOGIN_CHILD_BTN_FORGOT:
        if (notify->notifyId == CTL_TEXT_BTN_NOTIFY_CLICK)
            services.openUrlById(URL_FORGOT);
        return;
    case ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG:
        if (notify->notifyId == CTL_TEXT_BTN_NOTIFY_CLICK)
            RunNetworkDiag();
        return;
    case ACT_DLG_LOGIN_CHILD_WAIT:
        if (notify->notifyId == 7) {
            // The cancel is a request, and the wait goes on until a login reply arrives. The box
            // is disabled so that it cannot be pressed again, and OnAccountLogin destroys it.
            services.apiCancel(1);
            FrameEnable(Child(ACT_DLG_LOGIN_CHILD_WAIT), 0);
        }
        return;
    case ACT_DLG_LOGIN_CHILD_ERROR:
        // The box tells its end (the message dialog's button says 7).
        if (notify->notifyId == ACT_ERROR_NOTIFY_CLOSED || notify->notifyId == 7) {
            // The box has to go before Reenable, because OnEnable leaves the host alone while an
            // error child exists.
            FrameDestroy(notify->childId);
            Reenable();
        }
        return;
    case ACT_DLG_LOGIN_CHILD_NOTICE:
        // Reenable already ran when the notice was shown, so here just the box goes.
        if (notify->notifyId == ACT_ERROR_NOTIFY_CLOSED || notify->notifyId == 7)
            FrameDestroy(notify->childId);
        return;
    default:
        return;
    }
}

}  // namespace

int32_t ActDlgLoginProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        UiSkinNameBase(msg, CtlDefDlgProc);
        return 0;
    default:
        break;
    }
    // The messages below need a live dialog object. Without one they skip this block and go to the
    // general dispatch at the end.
    if (hdr->param && *hdr->param) {
        CActDlgLogin* dialog = UiCtlInstance<CActDlgLogin>::Ptr(hdr);
        switch (hdr->msgId) {
        case FRAME_MSG_FOCUS: {
            // The dialog class below hands the focus to its first field;
            // the login picks the field itself, after it.
            const int32_t result = UiCtlInstance<CActDlgLogin>::Proc(hdr, msg, out);
            // Handling the focus may have destroyed the frame, which would leave dialog dangling,
            // so both the frame and its instance are checked again. For this message msg is not a
            // pointer but the gained flag.
            if (FrameIsValid(hdr->frameId) && *hdr->param)
                dialog->OnFocus(uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return result;
        }
        case ACT_DLG_LOGIN_MSG_AUTO_LOGIN:
            dialog->AutoLogin(static_cast<const char16_t*>(msg));
            return 0;
        // This and the next two messages go on to the host unchanged, so a frame outside can reach
        // the fields without knowing the host. For ACT_DLG_LOGIN_MSG_READ, msg has to be the
        // ActLoginData to fill, and wiping it is left to the sender.
        case ACT_DLG_LOGIN_MSG_CLEAR_ALL:
            return FrameSendMsg(dialog->Host(), ACT_LOGIN_MSG_CLEAR_ALL, nullptr, nullptr);
        case ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD:
            return FrameSendMsg(dialog->Host(), ACT_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
        case ACT_DLG_LOGIN_MSG_READ:
            return FrameSendMsg(dialog->Host(), ACT_LOGIN_MSG_READ, msg, nullptr);
        case ACT_DLG_LOGIN_MSG_REFUSE:
            dialog->Refuse(static_cast<const uint8_t*>(msg));
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstance<CActDlgLogin>::Proc(hdr, msg, out);
}
