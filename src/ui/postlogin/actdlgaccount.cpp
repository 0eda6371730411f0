// The portal's steps: the choice of one of the game accounts a portal
// log-in lists, and the access code the portal may ask for.
#include "ui/postlogin/actpostlogin.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frame_posted.h"
#include "ui/login/actlogin.h"
#include "ui/postlogin/actpostlogin_internal.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Runs two dialogs that report to their parent frame by notification. The account dialog makes one
// list item per name, sorts the items by asking each for its name, and passes the chosen name up
// when the log-in button is pressed. The access-code dialog hands the typed code to the post-login
// services and stays open until a login event is posted or the player cancels. The procedures at
// the end are the entry points through which the frame system reaches the classes.
constexpr uint32_t TEXT_CHOOSE = 88097;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_LOGIN = 173;
constexpr uint32_t TEXT_ACCESS_KIND4 = 99707;
constexpr uint32_t TEXT_ACCESS = 88922;
constexpr uint32_t TEXT_ACCESS_LINK = 100278;
constexpr uint32_t TEXT_ACCESS_LABEL = 100276;
constexpr uint32_t TEXT_REMEMBER = 100277;
constexpr uint32_t TEXT_OK = 173;
constexpr uint32_t URL_ACCOUNT = 10;
constexpr uint32_t URL_CHARS = 256;
// Does not count the terminator, so the buffer that receives the code has 17 places.
constexpr uint32_t ACCESS_READ_CHARS = 16;
constexpr uint32_t ITEM_NAME_STYLES = 0x20300;
constexpr uint32_t ARGB_PLAIN = 0xFFF0F0F0;
constexpr uint32_t ARGB_SELECTED = 0xFFFFEAB8;
constexpr uint32_t FLAG_TRANSACTION_ISSUED = 0x4;
// Sent by ItemAfter and SelectedName, and answered in ActChooseAccountItemProc before the class
// sees it.
constexpr uint32_t ITEM_MSG_GET_NAME = 72;   // msg: ActAccountName*
constexpr int32_t ITEM_CHILD_NAME = 1;

// The asker owns the buffer. The count includes the terminator and must be at least 1.
struct ActAccountName {
    char16_t* buffer;
    uint32_t chars;
};

// ---- A list item ------------------------------------------------------------------

class CActChooseAccountItem : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        const char16_t* name = reinterpret_cast<const char16_t*>(createParam);
        // The item keeps its own copy because the names passed by the dialog live only until its
        // OnCreate returns. One character less than the buffer size leaves room for the terminator
        // when the name is read back.
        m_name = ActLiteralClean(name, ACT_GAME_ACCOUNT_CHARS - 1);
        const CtlTextCreateParam text{ActLiteralCoded(m_name.c_str(), ACT_GAME_ACCOUNT_CHARS - 1)};
        const FrameId label = FrameCreate(m_frameId, ITEM_NAME_STYLES, ITEM_CHILD_NAME, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(&text), nullptr);
        CtlTextSetColor(label, ARGB_PLAIN);
    }
    void OnMouseDown(const FrameMsgMouse* mouse) override {
        (void)mouse;
        // A click only asks the list for the selection. The colour changes when the select message
        // reaches ActChooseAccountItemProc.
        FrameNotifyParent(m_frameId, CTL_FRAME_LIST_ITEM_NOTIFY_SELECT, 0, nullptr);
    }
    void OnLayout(const FrameMsgSize* size) override {
        // The label is inset by 17 at each side and by 2 above and below: a 300 by 32 item gives
        // it 266 by 28. The clamp keeps a width below 34 from turning negative.
        FrameSetRect(FrameGetChild(m_frameId, ITEM_CHILD_NAME), {17, 2},
                     {std::max(0.0f, size->width - 34), std::max(0.0f, size->height - 4)});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        // Items take the full width offered and a fixed height of 32.
        if (measure->size)
            *measure->size = {measure->width, 32};
    }
    void Select(bool selected) {
        CtlTextSetColor(FrameGetChild(m_frameId, ITEM_CHILD_NAME), selected ? ARGB_SELECTED : ARGB_PLAIN);
    }
    // The cleaned name, not the coded text shown by the label; sorting and log-in both read this
    // one.
    std::u16string m_name;
};

bool ItemAfter(FrameId a, FrameId b) {
    // The names were cleaned when the items were made; a plain comparison
    // over the shorter length, as the list has always sorted them.
    char16_t nameA[ACT_GAME_ACCOUNT_CHARS] = {}, nameB[ACT_GAME_ACCOUNT_CHARS] = {};
    // The zeroed buffers make an unanswered request read as an empty name.
    ActAccountName ra{nameA, ACT_GAME_ACCOUNT_CHARS}, rb{nameB, ACT_GAME_ACCOUNT_CHARS};
    FrameSendMsg(a, ITEM_MSG_GET_NAME, &ra, nullptr);
    FrameSendMsg(b, ITEM_MSG_GET_NAME, &rb, nullptr);
    const std::u16string sa = nameA, sb = nameB;
    const size_t n = std::min(sa.size(), sb.size());
    // True means that a belongs after b. Code units are compared, so capital Z (90) sorts before
    // small b (98), and "Ann" against "Anna" compares three characters and gives false.
    return sa.compare(0, n, sb, 0, n) > 0;
}

// ---- The choose-account dialog ----------------------------------------------------

constexpr uint32_t LRT = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP;
// Each row gives a child, its position, its size and its anchors. The numbers fit the 330 by 288
// size registered in OnCreate: the buttons end at 258 + 30 = 288 and leave 60 free at either side.
// Change both together.
const FrameFormControl s_chooseForm[] = {
    {ACT_CHOOSE_CHILD_TEXT, 0, 0, 330, 40, LRT, 0, 0},
    {ACT_CHOOSE_CHILD_LIST, 0, 48, 330, 200, LRT | FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
    {ACT_CHOOSE_CHILD_CANCEL, 60, 258, 100, 30, FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
    {ACT_CHOOSE_CHILD_LOGIN, 170, 258, 100, 30, FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
};

// Every change of selection goes through UpdateLogin, which alone decides whether the log-in
// button works. Login then acts once and leaves the outcome to the parent.
class CActDlgChooseAccount : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    // The list is the page inside the view control, so messages for it must go here and not to the
    // view.
    FrameId List() const { return CtlViewGetPage(Child(ACT_CHOOSE_CHILD_LIST)); }
    // The list reports a selection by item code, which is then turned into the item's frame. The
    // result is 0 when nothing is selected.
    FrameId Selected() const {
        CtlFrameListSelection selection{};
        FrameSendMsg(List(), CTL_FRAME_LIST_MSG_GET_SELECTION, nullptr, &selection);
        return selection.hasSelection ? CtlFrameListGetItemFrameId(List(), selection.code) : 0;
    }
    // Gives an empty string when nothing is selected, since the buffer starts zeroed and no item
    // is asked.
    std::u16string SelectedName() const {
        char16_t name[ACT_GAME_ACCOUNT_CHARS] = {};
        ActAccountName record{name, ACT_GAME_ACCOUNT_CHARS};
        if (const FrameId item = Selected())
            FrameSendMsg(item, ITEM_MSG_GET_NAME, &record, nullptr);
        return name;
    }
    void UpdateLogin();
    void Login();

    // Holds FLAG_TRANSACTION_ISSUED once a name has been sent up. The dialog does not clear it, so
    // it allows one log-in in its lifetime.
    uint32_t m_flags = 0;
    // A member, not a local, so the pointer given to the parent in Login stays valid after that
    // call returns.
    std::u16string m_chosen;
};

void CActDlgChooseAccount::OnCreate(uintptr_t) {
    const CtlTextMlCreateParam text{TextEncodeId(TEXT_CHOOSE)};
    FrameCreate(m_frameId, 0x100 | CTL_TEXTML_STYLE_LINKS, ACT_CHOOSE_CHILD_TEXT, CtlTextMlProc, reinterpret_cast<uintptr_t>(&text), nullptr);
    const CtlBtnCreateParam login{TextEncodeId(TEXT_LOGIN)};
    FrameCreate(m_frameId, 0x20100, ACT_CHOOSE_CHILD_LOGIN, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&login), nullptr);
    const CtlBtnCreateParam cancel{TextEncodeId(TEXT_CANCEL)};
    FrameCreate(m_frameId, 0x20100, ACT_CHOOSE_CHILD_CANCEL, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&cancel),
                nullptr);
    // The view makes the list as its page, so it has to exist before List() is used further down.
    const CtlViewPageDesc page{0x18000, CtlFrameListSelectProc, 0};
    FrameCreate(m_frameId, 0, ACT_CHOOSE_CHILD_LIST, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
    FrameRegisterForm(m_frameId, u"ActDlgChooseAccount", 330, 288, uint32_t(std::size(s_chooseForm)), s_chooseForm);

    std::vector<std::u16string> names;
    ActPostLoginGetServices().getGameAccounts(&names);
    // The cut is made before sorting, so the names kept are the first ones the service listed, not
    // the first in the alphabet.
    if (names.size() > ACT_GAME_ACCOUNTS_MAX)
        names.resize(ACT_GAME_ACCOUNTS_MAX);
    const FrameId list = List();
    for (uint32_t i = 0; i < names.size(); ++i) {
        // The item code is the index in the service's order and does not follow the sorted
        // position.
        const CtlFrameListItemDesc item{0, int32_t(i), ActChooseAccountItemProc,
                                        reinterpret_cast<uintptr_t>(names[i].c_str())};
        CtlFrameListAddItem(list, &item);
    }
    // The handler must be set before the sort, and the first item fetched after it, so that the
    // topmost name gets selected. If "Zed" and "Amy" were added as codes 0 and 1, that is code 1.
    FrameSendMsg(list, CTL_FRAME_LIST_MSG_SET_SORT_HANDLER, reinterpret_cast<void*>(&ItemAfter), nullptr);
    CtlFrameListSort(list);
    int32_t first = 0;
    FrameId firstFrame = 0;
    CtlFrameListGetItem(list, CTL_FRAME_LIST_REL_FIRST, 0, &firstFrame, &first);
    // An empty list gives no frame; nothing is selected then, and UpdateLogin leaves the button
    // disabled.
    if (firstFrame)
        FrameSendMsg(list, CTL_FRAME_LIST_MSG_SELECT_ITEM, reinterpret_cast<void*>(intptr_t(first)), nullptr);
    UpdateLogin();
}

void CActDlgChooseAccount::UpdateLogin() {
    const std::u16string selected = SelectedName();
    const char16_t* current = ActPostLoginGetServices().getCharacterName();
    // A null or empty current name matches nothing, so any selected account may then be used.
    // Otherwise the name already in use is not offered again.
    const bool same = current && *current && selected == current;
    FrameEnable(Child(ACT_CHOOSE_CHILD_LOGIN),
                !(m_flags & FLAG_TRANSACTION_ISSUED) && Selected() != 0 && !same);
}

// Does nothing after a first log-in, without a selection, or while the button is disabled, which
// also covers the name already in use.
void CActDlgChooseAccount::Login() {
    if (m_flags & FLAG_TRANSACTION_ISSUED || !Selected() || !FrameIsEnabled(Child(ACT_CHOOSE_CHILD_LOGIN)))
        return;
    m_chosen = SelectedName();
    // Set before UpdateLogin, which reads it to disable the button, and before the parent is told,
    // so a further click has no effect.
    m_flags |= FLAG_TRANSACTION_ISSUED;
    UpdateLogin();
    // Code 6 carries the chosen name to the parent; the cancel button sends 7 with no name.
    FrameNotifyParent(m_frameId, 6, reinterpret_cast<uintptr_t>(m_chosen.c_str()), nullptr);
}

void CActDlgChooseAccount::OnChildNotify(const FrameNotifyMsg* notify) {
    switch (notify->childCode) {
    case ACT_CHOOSE_CHILD_TEXT:
        // Only the link with parameter 1 opens the account page.
        if (notify->notifyId == CTL_TEXTML_NOTIFY_LINK_CLICK && notify->param == 1)
            ActLoginGetServices().openUrlById(URL_ACCOUNT);
        return;
    case ACT_CHOOSE_CHILD_LOGIN:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Login();
        return;
    case ACT_CHOOSE_CHILD_CANCEL:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, 7, 0, nullptr);
        return;
    case ACT_CHOOSE_CHILD_LIST:
        // Losing the selection matters as much as gaining one: the log-in button must go dead when
        // no item is left selected.
        if (notify->notifyId == CTL_FRAME_LIST_NOTIFY_SELECTED || notify->notifyId == CTL_FRAME_LIST_NOTIFY_DESELECTED)
            UpdateLogin();
        return;
    default:
        return;
    }
}

// ---- The access-code dialog ------------------------------------------------------------

const FrameFormControl s_accessForm[] = {
    {ACT_ACCESS_CHILD_TEXT, 0, 0, 380, 40, LRT, 0, 0},
    {ACT_ACCESS_CHILD_LABEL, 0, 50, 120, 24, FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_TOP, 0, 0},
    {ACT_ACCESS_CHILD_EDIT, 130, 50, 100, 24, FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_TOP, 0, 0},
    {ACT_ACCESS_CHILD_REMEMBER, 0, 80, 380, 24, LRT, 0, 0},
    {ACT_ACCESS_CHILD_OK, 80, 112, 100, 30, FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
    {ACT_ACCESS_CHILD_CANCEL, 200, 112, 100, 30, FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
    {ACT_ACCESS_CHILD_LINK, 0, 150, 380, 40, LRT, 0, 0},
};

// The dialog can end in two ways, by a posted login event or by the cancel button, and m_closing
// lets only the first of them reach the parent.
class CActDlgAccessCode : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    // Pairs with the subscription made at the start of OnCreate.
    void OnDestroy() override { FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED); }
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnClientNotify(const void* posted) override {
        const FramePostedMsg* event = static_cast<const FramePostedMsg*>(posted);
        // Whatever the login's result, the question is over.
        if (event && event->code == ACT_EVENT_LOGIN && !m_closing) {
            // Set before the parent is told, so that a later login event or cancel click does not
            // report the end a second time.
            m_closing = true;
            FrameNotifyParent(m_frameId, 6, 0, nullptr);
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    bool m_closing = false;
};

void CActDlgAccessCode::OnCreate(uintptr_t createParam) {
    FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    // Here the create parameter is a plain number, not a pointer. Kind 4 selects its own text and
    // every other value the common one.
    const uint32_t kind = uint32_t(createParam);
    const CtlTextMlCreateParam text{TextEncodeId(kind == 4 ? TEXT_ACCESS_KIND4 : TEXT_ACCESS)};
    FrameCreate(m_frameId, 0, ACT_ACCESS_CHILD_TEXT, CtlTextMlProc, reinterpret_cast<uintptr_t>(&text), nullptr);
    // Kept in a local so that the characters are still alive while TextEncode reads them.
    const std::u16string url = ActLiteralClean(ActPostLoginGetServices().getUrl(URL_ACCOUNT), URL_CHARS);
    const CtlTextMlCreateParam link{TextEncode(TEXT_ACCESS_LINK, TEXT_PARAM_LITERAL_FIRST, url.c_str(), 0)};
    FrameCreate(m_frameId, CTL_TEXTML_STYLE_LINKS, ACT_ACCESS_CHILD_LINK, CtlTextMlProc, reinterpret_cast<uintptr_t>(&link), nullptr);
    const CtlTextCreateParam label{TextEncodeId(TEXT_ACCESS_LABEL)};
    FrameCreate(m_frameId, 0, ACT_ACCESS_CHILD_LABEL, CtlTextProc, reinterpret_cast<uintptr_t>(&label), nullptr);
    const FrameId edit = FrameCreate(m_frameId, CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_NO_WHITESPACE | 0x100,
                                     ACT_ACCESS_CHILD_EDIT, UiCtlEditProc, 0, nullptr);
    // The limit for typing is set here, separately from the size of the buffer that later reads
    // the code.
    CtlEditSetMaxChars(edit, ACT_ACCESS_CODE_CHARS);
    const CtlBtnCreateParam remember{TextEncodeId(TEXT_REMEMBER)};
    const FrameId box = FrameCreate(m_frameId, CTL_BTN_STYLE_CHECK, ACT_ACCESS_CHILD_REMEMBER, UiCtlBtnProc,
                                    reinterpret_cast<uintptr_t>(&remember), nullptr);
    // Remembering is on unless the player clears the box.
    CtlBtnSetChecked(box, 1);
    const CtlBtnCreateParam ok{TextEncodeId(TEXT_OK)};
    FrameCreate(m_frameId, 0x24100, ACT_ACCESS_CHILD_OK, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&ok), nullptr);
    const CtlBtnCreateParam cancel{TextEncodeId(TEXT_CANCEL)};
    FrameCreate(m_frameId, 0x22100, ACT_ACCESS_CHILD_CANCEL, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&cancel),
                nullptr);
    // The size matches the form's rows: the link ends at 150 + 40 = 190, and the buttons span 80
    // to 300 of the 380 width.
    FrameRegisterForm(m_frameId, u"ActDlgAccessCode", 380, 190, uint32_t(std::size(s_accessForm)), s_accessForm);
    // Focus goes to the code field so that the player can type at once.
    FrameSetFocus(edit);
}

void CActDlgAccessCode::OnChildNotify(const FrameNotifyMsg* notify) {
    switch (notify->childCode) {
    case ACT_ACCESS_CHILD_LINK:
        if (notify->notifyId == CTL_TEXTML_NOTIFY_LINK_CLICK)
            ActLoginGetServices().openUrlById(URL_ACCOUNT);
        return;
    case ACT_ACCESS_CHILD_OK:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Disabled before the code is sent, so a second click cannot send it again. Nothing
            // here enables it again; the dialog now waits for the login event or a cancel.
            FrameEnable(Child(ACT_ACCESS_CHILD_OK), 0);
            char16_t code[ACCESS_READ_CHARS + 1] = {};
            CtlEditGetText(Child(ACT_ACCESS_CHILD_EDIT), code, ACCESS_READ_CHARS + 1);
            // The code is passed as a pointer to a local buffer that is cleared right after, so
            // the service has to take what it needs before it returns.
            ActPostLoginGetServices().portalSecondaryAuth(code, CtlBtnIsChecked(Child(ACT_ACCESS_CHILD_REMEMBER)));
            // Writing through a volatile pointer keeps the compiler from removing the clearing as
            // dead stores. All 17 places are cleared, terminator included.
            volatile char16_t* wipe = code;
            for (uint32_t i = 0; i < ACCESS_READ_CHARS + 1; ++i)
                wipe[i] = 0;
        }
        return;
    case ACT_ACCESS_CHILD_CANCEL:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED && !m_closing) {
            FrameEnable(Child(ACT_ACCESS_CHILD_CANCEL), 0);
            m_closing = true;
            // The same code 6 as after a login event, so the parent cannot tell from it which of
            // the two ended the dialog.
            FrameNotifyParent(m_frameId, 6, 0, nullptr);
        }
        return;
    default:
        return;
    }
}

}  // namespace

// Selection and name messages are answered here, but only once the frame has its item object.
// Messages before that, and all others, go on to the general procedure, which runs the class's
// handlers.
int32_t ActChooseAccountItemProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->param && *hdr->param) {
        CActChooseAccountItem* item = UiCtlInstance<CActChooseAccountItem>::Ptr(hdr);
        switch (hdr->msgId) {
        case CTL_FRAME_LIST_ITEM_MSG_DESELECT:
            item->Select(false);
            return 0;
        case CTL_FRAME_LIST_ITEM_MSG_SELECT:
            item->Select(true);
            return 0;
        case ITEM_MSG_GET_NAME: {
            const ActAccountName* record = static_cast<const ActAccountName*>(msg);
            ASSERT_MSG(record && record->buffer && record->chars, "name");
            // One place is held back for the terminator: a 40-character name asked for with chars
            // 32 is cut to 31. The string's copy adds no terminator, so it is written separately.
            const size_t n = std::min<size_t>(item->m_name.size(), record->chars - 1);
            item->m_name.copy(record->buffer, n);
            record->buffer[n] = 0;
            return 0;
        }
        default:
            break;
        }
    }
    return UiCtlInstance<CActChooseAccountItem>::Proc(hdr, msg, out);
}

// ActDialogProc supplies the message handling shared by both dialogs; only the class differs.
int32_t ActDlgChooseAccountProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return ActDialogProc<CActDlgChooseAccount>(hdr, msg, out);
}

int32_t ActDlgAccessCodeProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return ActDialogProc<CActDlgAccessCode>(hdr, msg, out);
}
