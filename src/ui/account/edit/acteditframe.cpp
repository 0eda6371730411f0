// The account edit screen: by the kind of account, it explains what can be
// changed and sends the player to the account web page for the change, or
// shows the account's content list.
#include "ui/account/edit/actedit.h"

#include "core/error/error.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "net/cli/gcaccount.h"
#include "ui/account/elements/actelements.h"
#include "ui/account/screens/actscreens.h"
#include "ui/art/uiartframes.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/shell/uiapi.h"
#include "ui/store/storebtn.h"
#include "ui/uiinterfacestate.h"

#include <iterator>

namespace {

// Runs the account edit screen as a small state machine whose children come from a table of rows.
// The account's kind and the frame's styles choose the first state, and ApplyState then makes,
// shows, hides and places children to match. A choice button only stores a link as the next state;
// the Next button acts on it, either opening a web page or moving to that state. Each of these
// changes ends in ApplyState, so the state object alone decides what is on screen.
constexpr uint32_t TEXT_EXPLAIN = 136;
constexpr uint32_t TEXT_ACCOUNT_NAME = 137;
constexpr uint32_t TEXT_PASSWORD = 140;
constexpr uint32_t TEXT_ADDRESS = 138;
constexpr uint32_t TEXT_SERVICE = 41047;
constexpr uint32_t EXPLAIN_TEXT_STYLE = 8;
constexpr uint32_t EXPLAIN_BANNER_STYLE = 8;
constexpr uint32_t CHOICE_BTN_STYLES = 0x40000;
constexpr uint32_t URL_ACCOUNT_WEB = 17;
constexpr uint32_t URL_SERVICE = 34;
constexpr uint32_t SERVICE_LINK = 1;

// These numbers are also bit positions in a row's stateMask: state 15 is tested as bit 15, 0x8000.
// Renumbering one means changing the masks with it.
constexpr int32_t STATE_CHOICE = 15, STATE_CONTENT = 16, STATE_COIN = 18, STATE_COIN_NEXT = 19, STATE_SERVICE = 21,
                  STATE_CONTENT_ONLY = 23;

const char16_t* FormOf(int32_t state) {
    switch (state) {
    case STATE_CHOICE: return u"ActEdit-TypeDefault";
    case STATE_COIN:
    case STATE_COIN_NEXT: return u"ActEdit-TypeCoin";
    case STATE_SERVICE: return u"ActEdit-TypeService";
    // The two content states end up here, and the base form is the one that has a place for the
    // content list.
    default: return u"ActEdit-Base";
    }
}

// Where the children go unless the layout files have the forms.
constexpr uint32_t TOP = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP;
constexpr uint32_t BOTTOM = FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM;
constexpr uint32_t BOTTOM_RIGHT = FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM;
// Laid out for 1024 by 768: a button 300 wide at 362 is centred, since 362 + 300 + 362 = 1024, and
// the bar at 688 with height 80 ends at 768.
const FrameFormControl s_choiceForm[] = {
    {ACT_EDIT_CHILD_TITLE, 0, 24, 1024, 40, TOP, 0, 0},
    {ACT_EDIT_CHILD_EXPLAIN, 212, 90, 600, 120, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {ACT_EDIT_CHILD_ACCOUNT_NAME, 362, 230, 300, 32, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {ACT_EDIT_CHILD_PASSWORD, 362, 272, 300, 32, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {ACT_EDIT_CHILD_ADDRESS, 362, 314, 300, 32, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {ACT_EDIT_CHILD_SERVICE, 212, 370, 600, 80, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {ACT_EDIT_CHILD_BOTTOM_BAR, 0, 688, 1024, 80, BOTTOM, 0, 0},
    {ACT_EDIT_CHILD_NEXT, 860, 708, 140, 32, BOTTOM_RIGHT, 0, 0},
};
// The content child gets 620 by 300, the size its own form is registered with, centred by 202 on
// each side.
const FrameFormControl s_baseForm[] = {
    {ACT_EDIT_CHILD_TITLE, 0, 24, 1024, 40, TOP, 0, 0},
    {ACT_EDIT_CHILD_CONTENT, 202, 90, 620, 300, FRAME_FORM_ANCHOR_TOP, 0, 0},
    {ACT_EDIT_CHILD_BOTTOM_BAR, 0, 688, 1024, 80, BOTTOM, 0, 0},
    {ACT_EDIT_CHILD_NEXT, 860, 708, 140, 32, BOTTOM_RIGHT, 0, 0},
};

// Makes the child for one row and returns 0 for a code it does not know, which ApplyState takes as
// a row to skip.
FrameId MakeChild(FrameId frame, const ActNamedRow& row, int32_t state) {
    switch (row.code) {
    case ACT_EDIT_CHILD_BOTTOM_BAR:
        return FrameCreate(frame, 0, row.code, BottomBarProc, 0, row.name);
    case ACT_EDIT_CHILD_NEXT:
        return FrameCreate(frame, 0, row.code, BtnNextProc, 0, row.name);
    case ACT_EDIT_CHILD_TITLE:
        // The title gets the coded text directly as its create parameter, while the text and
        // button children get the address of a block.
        return FrameCreate(frame, 0, row.code, ActStateTitleProc, reinterpret_cast<uintptr_t>(TextEncodeId(ActEditTitle(state))),
                           row.name);
    case ACT_EDIT_CHILD_EXPLAIN: {
        const CtlTextCreateParam text{TextEncodeId(TEXT_EXPLAIN)};
        const FrameId child = FrameCreate(frame, 0, row.code, CtlTextProc, reinterpret_cast<uintptr_t>(&text), row.name);
        FrameSetTextStyle(child, EXPLAIN_TEXT_STYLE);
        ActTitleBannerAdd(child, EXPLAIN_BANNER_STYLE);
        return child;
    }
    case ACT_EDIT_CHILD_ACCOUNT_NAME:
    case ACT_EDIT_CHILD_PASSWORD:
    case ACT_EDIT_CHILD_ADDRESS: {
        const uint32_t textId = row.code == ACT_EDIT_CHILD_ACCOUNT_NAME ? TEXT_ACCOUNT_NAME
                                : row.code == ACT_EDIT_CHILD_PASSWORD   ? TEXT_PASSWORD
                                                                        : TEXT_ADDRESS;
        // A local that is gone when the case ends, so its address is good only during FrameCreate.
        const CtlBtnCreateParam button{TextEncodeId(textId)};
        return FrameCreate(frame, CHOICE_BTN_STYLES, row.code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&button),
                           row.name);
    }
    case ACT_EDIT_CHILD_SERVICE: {
        // The text is ours; only its link is followed.
        const CtlTextMlCreateParam text{TextEncodeId(TEXT_SERVICE)};
        return FrameCreate(frame, 0, row.code, CtlTextMlProc, reinterpret_cast<uintptr_t>(&text), row.name);
    }
    case ACT_EDIT_CHILD_CONTENT:
        return FrameCreate(frame, 0, row.code, ActEdContentProc, 0, row.name);
    default:
        return 0;
    }
}

class CActEdit : public CUiFrame {
public:
    void OnCreate(uintptr_t) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnLanguageChanged(const FrameMsgLanguageChanged*) override { ApplyState(); }

private:
    void ApplyState();

    // Holds the current state and the link waiting for Next; with no choice made the link is NONE.
    UiInterfaceState m_state{ACT_EDIT_STATES};
};

void CActEdit::OnCreate(uintptr_t) {
    // Three form names share one table, so the choice, coin and service states have the same
    // default places. Registration must come before ApplyState, which applies a form by name.
    for (const char16_t* form : {u"ActEdit-TypeDefault", u"ActEdit-TypeCoin", u"ActEdit-TypeService"})
        FrameRegisterForm(m_frameId, form, 1024, 768, uint32_t(std::size(s_choiceForm)), s_choiceForm);
    FrameRegisterForm(m_frameId, u"ActEdit-Base", 1024, 768, uint32_t(std::size(s_baseForm)), s_baseForm);
    // A mask of all bits asks for the whole style word, from which ActEditFirstState works out the
    // first state together with the kind.
    const uint32_t styles = FrameTestStyles(m_frameId, ~0u);
    m_state.SetState(ActEditFirstState(styles, ActEditGetServices().accountKind()));
    ApplyState();
}

// Can be run again at any time: children are made once, on the first state that needs them, and
// afterwards only shown, hidden or updated. Creation, a choice, a move by Next and a change of
// language all come through here.
void CActEdit::ApplyState() {
    const int32_t state = m_state.GetState();
    ASSERT_MSG(m_state.ValidateState(state), "m_state.ValidateState(state)");
    const ActNamedRow* rows = nullptr;
    const size_t count = ActEditRows(&rows);
    const bool hasNext = m_state.GetNextState() != UiInterfaceState::NONE;
    for (size_t i = 0; i < count; ++i) {
        const ActNamedRow& row = rows[i];
        FrameId child = FrameGetChild(m_frameId, row.code);
        // The shift binds tighter than the and, so this tests the bit numbered by the state. A
        // child outside the state is hidden and kept, ready for a return to it.
        if (!(row.stateMask >> state & 1)) {
            if (child)
                FrameShow(child, 0);
            continue;
        }
        if (!child) {
            child = MakeChild(m_frameId, row, state);
            if (!child)
                continue;
            // Priority and border are set once, at creation; repeating the border on later passes
            // would add the panel class again.
            if (row.priority)
                FrameSetPriority(child, row.priority);
            if (row.border)
                FrameAddClass(child, UiArtPanelProc, 0);
        }
        FrameShow(child, 1);
        if (row.focus) {
            // Focus is left alone when it already lies in this child, so a repeated pass does not
            // pull it from a control inside.
            const FrameId focus = FrameGetFocus();
            if (!focus || !FrameContains(child, focus))
                FrameSetFocus(child);
        }
        // Rows marked needsNext are disabled until a link is set, so Next cannot be clicked before
        // a choice.
        if (row.needsNext)
            FrameEnable(child, hasNext ? 1 : 0);
    }
    // The title is made once with its first state's text, so later states and languages have to
    // send it the new one.
    if (const FrameId title = FrameGetChild(m_frameId, ACT_EDIT_CHILD_TITLE))
        FrameSendMsg(title, ACT_STATE_TITLE_MSG_SET_TEXT, const_cast<char16_t*>(TextEncodeId(ActEditTitle(state))), nullptr);
    // Comes last so that children made in this pass are there to be placed.
    FrameApplyForm(m_frameId, FormOf(state));
}

void CActEdit::OnChildNotify(const FrameNotifyMsg* notify) {
    switch (notify->childCode) {
    case ACT_EDIT_CHILD_ACCOUNT_NAME:
    case ACT_EDIT_CHILD_PASSWORD:
    case ACT_EDIT_CHILD_ADDRESS:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Stores where Next would lead without going there; the pass that follows enables the
            // Next button.
            m_state.SetNextState(ActEditChoiceLink(notify->childCode, m_state.GetState()));
            ApplyState();
        }
        return;
    case ACT_EDIT_CHILD_NEXT: {
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        const int32_t link = m_state.GetNextState();
        if (link == UiInterfaceState::NONE)
            return;
        // The changes themselves are made on the account web page.
        if (ActEditLinkOpensWeb(link)) {
            // The state and the link both stay as they are, so clicking Next again opens the page
            // again.
            ActEditGetServices().openUrlById(URL_ACCOUNT_WEB);
            return;
        }
        // Moves to the stored link; the new state may need children that do not exist yet, which
        // ApplyState then makes.
        m_state.Next();
        ApplyState();
        return;
    }
    case ACT_EDIT_CHILD_SERVICE:
        // Both the event and the link number must match, so other links in the text do nothing.
        if (notify->notifyId == CTL_TEXTML_NOTIFY_LINK_CLICK && notify->param == SERVICE_LINK)
            ActEditGetServices().openUrlById(URL_SERVICE);
        return;
    case ACT_EDIT_CHILD_CONTENT:
        // Passed on under this screen's own number: the list's 6 becomes 7 for the parent.
        if (notify->notifyId == ACT_CONTENT_NOTIFY_STORE)
            FrameNotifyParent(m_frameId, ACT_EDIT_NOTIFY_STORE, 0, nullptr);
        return;
    default:
        return;
    }
}

}  // namespace

int32_t ActEditProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CActEdit>::Proc(hdr, msg, out);
}
