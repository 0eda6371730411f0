// The account creation wizard: the start panel, the address page and the
// e-mail page on the interface state machine, then the creation request
// and, after it succeeded, the address request.
#include "ui/account/create/actcreate.h"

#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frame_posted.h"
#include "engine/text/text.h"
#include "net/cli/gcapi.h"
#include "ui/account/elements/actelements.h"
#include "ui/account/screens/actscreens.h"
#include "ui/art/uiartframes.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/dialog/dlgnetcancel.h"
#include "ui/error/uierror.h"
#include "ui/store/storebtn.h"
#include "ui/uiinterfacestate.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_CREATE = 447;
constexpr uint32_t TEXT_CREATED = 298;
constexpr uint32_t NOTIFY_CANCEL = 7;
constexpr float CLOSE_FADE_SECONDS = 0.25f;
constexpr uint32_t RESULT_OK = 0;
constexpr uint32_t RESULT_CANCELLED = 1;
constexpr uint32_t CANCEL_CREATE = 0;
constexpr uint32_t CONTACT_FIELDS = 7;

// The address record's fields as the contact request takes them.
constexpr uint32_t s_contactOffsets[CONTACT_FIELDS] = {4, 60, 116, 180, 244, 268, 324};
// Lengths in UTF-16 units, while the offsets are in bytes, so each field ends where the next
// begins: 4 + 2 * 28 = 60, and 180 + 2 * 32 = 244. A change to one table needs the matching change
// in the other, and a length above 32 needs a larger buffer in SendAddress.
constexpr uint32_t s_contactChars[CONTACT_FIELDS] = {28, 28, 32, 32, 12, 28, 28};

ActCreateServices s_services{};

// The gaps are filled on a copy at each call, so a test can replace one function and keep the real
// ones for the rest, and s_services keeps its nulls.
ActCreateServices Services() {
    ActCreateServices s = s_services;
    if (!s.createAccount)
        s.createAccount = GcCreateAccount;
    if (!s.setContactDetails)
        s.setContactDetails = GcSetContactDetails;
    if (!s.apiCancel)
        s.apiCancel = GcApiCancel;
    if (!s.logout)
        s.logout = GcLogout;
    return s;
}

constexpr uint32_t TOP = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP;
constexpr uint32_t BOTTOM = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM;
constexpr uint32_t BOTTOM_LEFT = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_BOTTOM;
constexpr uint32_t BOTTOM_RIGHT = FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM;
// Positions are in the 1024 by 768 space given to FrameRegisterForm. The address and e-mail pages
// share one rectangle, as do Cancel with Prev and Next with Create, so the state masks of the rows
// decide which of them is seen there.
const FrameFormControl s_form[] = {
    {ACT_CREATE_CHILD_TITLE, 0, 24, 1024, 40, TOP, 0, 0},
    {ACT_CREATE_CHILD_START, 256, 200, 512, 200, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {ACT_CREATE_CHILD_ADDRESS, 212, 120, 600, 340, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {ACT_CREATE_CHILD_EMAIL, 212, 120, 600, 340, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {ACT_CREATE_CHILD_BOTTOM_BAR, 0, 688, 1024, 80, BOTTOM, 0, 0},
    {ACT_CREATE_CHILD_CANCEL, 24, 708, 140, 32, BOTTOM_LEFT, 0, 0},
    {ACT_CREATE_CHILD_PREV, 24, 708, 140, 32, BOTTOM_LEFT, 0, 0},
    {ACT_CREATE_CHILD_NEXT, 860, 708, 140, 32, BOTTOM_RIGHT, 0, 0},
    {ACT_CREATE_CHILD_CREATE, 860, 708, 140, 32, BOTTOM_RIGHT, 0, 0},
};

// Makes the child for one row, or returns 0 for a code it does not know, which ApplyState skips. A
// new row therefore needs a case here as well as a place in s_form.
FrameId MakeChild(FrameId frame, const ActNamedRow& row, int32_t state) {
    switch (row.code) {
    case ACT_CREATE_CHILD_ADDRESS: return FrameCreate(frame, 0, row.code, ActCrAddressProc, 0, row.name);
    case ACT_CREATE_CHILD_BOTTOM_BAR: return FrameCreate(frame, 0, row.code, BottomBarProc, 0, row.name);
    case ACT_CREATE_CHILD_EMAIL: return FrameCreate(frame, 0, row.code, ActCrEmailProc, 0, row.name);
    case ACT_CREATE_CHILD_CANCEL:
    case ACT_CREATE_CHILD_CREATE: {
        // The parameter lives on the stack and its address is passed on, so it is valid only until
        // this block returns.
        const CtlBtnCreateParam button{TextEncodeId(row.code == ACT_CREATE_CHILD_CANCEL ? TEXT_CANCEL : TEXT_CREATE)};
        return FrameCreate(frame, 0, row.code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&button), row.name);
    }
    case ACT_CREATE_CHILD_START: return FrameCreate(frame, 0, row.code, ActCreateStartProc, 0, row.name);
    case ACT_CREATE_CHILD_NEXT: return FrameCreate(frame, 0, row.code, BtnNextProc, 0, row.name);
    case ACT_CREATE_CHILD_PREV: return FrameCreate(frame, 0, row.code, BtnPrevProc, 0, row.name);
    // The title starts with the text of the state being entered; later states change it by message
    // from ApplyState.
    case ACT_CREATE_CHILD_TITLE: return FrameCreate(frame, 0, row.code, ActStateTitleProc, reinterpret_cast<uintptr_t>(TextEncodeId(ActCreateTitle(state))),
                           row.name);
    default: return 0;
    }
}

// The wizard's frame. Pages report whether their input is valid, which sets or clears the next
// link; the Next and Prev buttons move along the links, and ApplyState then brings the children in
// line with the state. Create sends the request, and its result comes back later as a posted
// message to OnClientNotify, which passes it to Created. Success sends the address and shows a
// notice whose closing ends the wizard; other results give the page back to the user.
class CActCreate : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnDestroy() override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnClientNotify(const void* posted) override;
    void OnLanguageChanged(const FrameMsgLanguageChanged*) override { ApplyState(); }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    void ApplyState();
    // Changes where Next would lead, without moving there. ApplyState has to follow, since it is
    // what enables or disables the controls that depend on the link.
    void SetNext(int32_t link) {
        m_state.SetNextState(link);
        ApplyState();
    }
    void EnableAll(bool enable);
    void Create();
    void Created(const uint8_t* record, uint32_t bytes);
    void SendAddress();
    void Close();

    UiInterfaceState m_state{ACT_CREATE_STATES, ACT_CREATE_STATE_START};
    uint32_t m_territory = 0;
    // Holds the password just for the length of Create; the wipes in Close and OnDestroy cover the
    // other ways out.
    ActEmailRecord m_email{};
    // Set by the first Close, because the frame lives on through its fade and could be asked to
    // close again.
    bool m_closing = false;
};

void CActCreate::OnCreate(uintptr_t createParam) {
    int32_t territory = 0;
    if (createParam)
        std::memcpy(&territory, reinterpret_cast<const void*>(createParam), sizeof territory);
    // A territory of -1 is stored as 0, the same as when no parameter was given.
    m_territory = territory == -1 ? 0 : uint32_t(territory);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
    // The result of the creation request arrives through this message.
    FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    // The form must be registered before ApplyState, which applies it by name.
    FrameRegisterForm(m_frameId, u"ActCreate-Base", 1024, 768, uint32_t(std::size(s_form)), s_form);
    ApplyState();
}

void CActCreate::OnDestroy() {
    ActEmailRecordWipe(&m_email);
    FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED);
    FrameUnsubscribeMsg(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
}

// Makes the children match the current state. It can be run at any time and as often as needed:
// children are made the first time a state shows them, and afterwards only shown, hidden or
// enabled. A hidden page is kept, not destroyed, so its input survives moving between pages and
// SendAddress can still read it.
void CActCreate::ApplyState() {
    const int32_t state = m_state.GetState();
    ASSERT_MSG(m_state.ValidateState(state), "m_state.ValidateState(state)");
    const ActNamedRow* rows = nullptr;
    const size_t count = ActCreateRows(&rows);
    const bool hasNext = m_state.GetNextState() != UiInterfaceState::NONE;
    for (size_t i = 0; i < count; ++i) {
        const ActNamedRow& row = rows[i];
        FrameId child = Child(row.code);
        // The shift binds tighter than the &, so this tests bit number state: a mask of 6 (binary
        // 110) shows the row in states 1 and 2 but not in 0.
        if (!(row.stateMask >> state & 1)) {
            if (child)
                FrameShow(child, 0);
            continue;
        }
        if (!child) {
            child = MakeChild(m_frameId, row, state);
            if (!child)
                continue;
            // Priority and border are set once, at creation; repeating the class call on each pass
            // would add the border again.
            if (row.priority)
                FrameSetPriority(child, row.priority);
            if (row.border)
                FrameAddClass(child, UiArtPanelProc, 0);
        }
        FrameShow(child, 1);
        if (row.focus) {
            // Focus moves only when it is outside this child. This code also runs whenever a page
            // reports its validity, and would otherwise pull the user out of the edit being typed
            // in.
            const FrameId focus = FrameGetFocus();
            if (!focus || !FrameContains(child, focus))
                FrameSetFocus(child);
        }
        if (row.needsNext)
            FrameEnable(child, hasNext ? 1 : 0);
    }
    if (const FrameId title = Child(ACT_CREATE_CHILD_TITLE))
        FrameSendMsg(title, ACT_STATE_TITLE_MSG_SET_TEXT, const_cast<char16_t*>(TextEncodeId(ActCreateTitle(state))), nullptr);
    FrameApplyForm(m_frameId, u"ActCreate-Base");
}

// Disabling is a plain sweep over the rows' children that exist. Enabling turns on too much, Next
// included even with no link, so ApplyState runs afterwards to correct it.
void CActCreate::EnableAll(bool enable) {
    const ActNamedRow* rows = nullptr;
    const size_t count = ActCreateRows(&rows);
    for (size_t i = 0; i < count; ++i)
        if (const FrameId child = Child(rows[i].code))
            FrameEnable(child, enable ? 1 : 0);
    if (enable)
        ApplyState();
}

void CActCreate::Create() {
    EnableAll(false);
    // This child also marks a request in progress: while it exists, further clicks on Create are
    // ignored.
    FrameCreate(m_frameId, 0, ACT_CREATE_CHILD_NET_WAIT, UiDlgNetCancelProc, 0, nullptr);
    // Cleared before the read, so that without an e-mail page the request gets empty strings and
    // not old data.
    ActEmailRecordWipe(&m_email);
    if (const FrameId page = Child(ACT_CREATE_CHILD_EMAIL))
        FrameSendMsg(page, ACT_CREATE_PAGE_MSG_READ, &m_email, nullptr);
    // Both texts are terminated whatever the page wrote. The e-mail keeps at most 63 characters;
    // the password keeps 101, since index 101 is the last of its 102 elements.
    m_email.email[ACT_EMAIL_RECORD_EMAIL_CHARS - 1] = 0;
    m_email.password[ACT_EMAIL_RECORD_PASSWORD_CHARS] = 0;
    Services().createAccount(m_email.email, m_email.password);
    // The request keeps a digest of its own: the password goes at once.
    ActEmailRecordWipe(&m_email);
}

void CActCreate::SendAddress() {
    const FrameId page = Child(ACT_CREATE_CHILD_ADDRESS);
    if (!page)
        return;
    uint8_t record[ACT_ADDRESS_RECORD_BYTES] = {};
    FrameSendMsg(page, ACT_CREATE_PAGE_MSG_READ, record, nullptr);
    // The longest field has 32 characters, so 33 leaves room for a terminator, which the zero fill
    // already provides.
    char16_t texts[CONTACT_FIELDS][33] = {};
    const char16_t* pointers[CONTACT_FIELDS];
    for (uint32_t k = 0; k < CONTACT_FIELDS; ++k) {
        // Copying stops at a zero or at the full field width, so a field that fills its space
        // needs no terminator in the record. For field 4 the reads cover bytes 244 to 267, 12
        // characters.
        for (uint32_t i = 0; i < s_contactChars[k]; ++i) {
            char16_t ch;
            // The record is a byte array with no promise of char16_t alignment, hence the copy
            // instead of a cast.
            std::memcpy(&ch, record + s_contactOffsets[k] + 2 * i, sizeof ch);
            if (!ch)
                break;
            texts[k][i] = ch;
        }
        pointers[k] = texts[k];
    }
    // The pointers refer to local arrays and are valid only during this call.
    Services().setContactDetails(pointers);
}

void CActCreate::Created(const uint8_t* record, uint32_t bytes) {
    // Removed for every outcome, since Create stays blocked while this child exists.
    if (const FrameId wait = Child(ACT_CREATE_CHILD_NET_WAIT))
        FrameDestroy(wait);
    // A missing or short record keeps this value, which matches neither known result and so ends
    // in the error box.
    uint32_t result = ~0u;
    if (record && bytes >= sizeof result)
        std::memcpy(&result, record, sizeof result);
    if (result == RESULT_OK) {
        if (const FrameId old = Child(ACT_CREATE_CHILD_NOTICE))
            FrameDestroy(old);
        // The rows' controls stay disabled behind the notice; closing it closes the wizard.
        UiErrorBoxCreate(m_frameId, ACT_CREATE_CHILD_NOTICE, TextEncodeId(TEXT_CREATED), 1, 0);
        if (m_state.GetState() == ACT_CREATE_STATE_EMAIL)
            SendAddress();
        return;
    }
    // The user asked for this, so no box is shown and the page comes back with its input.
    if (result == RESULT_CANCELLED) {
        EnableAll(true);
        return;
    }
    // An earlier box is removed first, so that its child code is free for the new one. The
    // controls come back when the user closes the box.
    if (const FrameId old = Child(ACT_CREATE_CHILD_ERROR))
        FrameDestroy(old);
    UiErrorShowRecord(m_frameId, ACT_CREATE_CHILD_ERROR, UI_ERROR_EVENT_ACCOUNT_CREATE, record, record ? bytes : 0);
}

void CActCreate::Close() {
    if (m_closing)
        return;
    m_closing = true;
    ActEmailRecordWipe(&m_email);
    // The edits are emptied now because the page stays alive until the fade ends, 0.25 seconds
    // later.
    if (const FrameId page = Child(ACT_CREATE_CHILD_EMAIL))
        FrameSendMsg(page, ACT_CREATE_EMAIL_MSG_CLEAR_PASSWORDS, nullptr, nullptr);
    FrameFadeOpacity(m_frameId, 1.0f, 0.0f, CLOSE_FADE_SECONDS, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
    FrameNotifyParent(m_frameId, ACT_CREATE_NOTIFY_CLOSED, 0, nullptr);
    Services().logout();
}

void CActCreate::OnChildNotify(const FrameNotifyMsg* notify) {
    const uint32_t id = notify->notifyId;
    switch (notify->childCode) {
    case ACT_CREATE_CHILD_START:
        if (id == ACT_CREATE_START_NOTIFY_CREATE)
            SetNext(ACT_CREATE_STATE_ADDRESS);
        return;
    case ACT_CREATE_CHILD_ADDRESS:
        if (id == ACT_CREATE_PAGE_NOTIFY_VALID)
            SetNext(ACT_CREATE_STATE_EMAIL);
        else if (id == ACT_CREATE_PAGE_NOTIFY_INVALID)
            SetNext(UiInterfaceState::NONE);
        return;
    case ACT_CREATE_CHILD_EMAIL:
        if (id == ACT_CREATE_PAGE_NOTIFY_VALID)
            SetNext(ACT_CREATE_STATE_CREATE);
        else if (id == ACT_CREATE_PAGE_NOTIFY_INVALID)
            SetNext(UiInterfaceState::NONE);
        return;
    case ACT_CREATE_CHILD_NEXT:
        // The link is checked again here, so a click with nowhere to go does nothing.
        if (id == CTL_BTN_NOTIFY_CLICKED && m_state.GetNextState() != UiInterfaceState::NONE) {
            m_state.Next();
            ApplyState();
        }
        return;
    case ACT_CREATE_CHILD_PREV:
        if (id == CTL_BTN_NOTIFY_CLICKED && m_state.GetPrevState() != UiInterfaceState::NONE) {
            m_state.Back();
            ApplyState();
        }
        return;
    case ACT_CREATE_CHILD_CREATE:
        if (id == CTL_BTN_NOTIFY_CLICKED && !Child(ACT_CREATE_CHILD_NET_WAIT))
            Create();
        return;
    case ACT_CREATE_CHILD_NET_WAIT:
        // This only asks for the cancel. The wait dialog remains until the result event reaches
        // Created, which may still report success if the request had already gone through.
        if (id == NOTIFY_CANCEL)
            Services().apiCancel(CANCEL_CREATE);
        return;
    case ACT_CREATE_CHILD_CANCEL:
        if (id == CTL_BTN_NOTIFY_CLICKED)
            Close();
        return;
    case ACT_CREATE_CHILD_NOTICE:
        if (id == UI_ERROR_NOTIFY_CLOSED)
            Close();
        return;
    case ACT_CREATE_CHILD_ERROR:
        if (id == UI_ERROR_NOTIFY_CLOSED)
            EnableAll(true);
        return;
    default:
        return;
    }
}

// Posted messages for other events also arrive here, so the code is checked before the data is
// read as a creation result.
void CActCreate::OnClientNotify(const void* msg) {
    const FramePostedMsg* posted = static_cast<const FramePostedMsg*>(msg);
    if (!posted || posted->code != GC_CLIENT_EVENT_CREATE_ACCOUNT)
        return;
    Created(static_cast<const uint8_t*>(posted->data), posted->data ? posted->bytes : 0);
}

}  // namespace

// The table is copied, so the caller's need not outlive the call; null brings back the real
// functions.
void ActCreateSetServices(const ActCreateServices* services) {
    s_services = services ? *services : ActCreateServices{};
}

int32_t ActCreateProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CActCreate>::Proc(hdr, msg, out);
}
