// The trade window: the partner's request prompt and the trade proper. The
// window keeps no trade data; it turns each action of the player into one
// request of the trade client, locks its controls while that request waits
// and unlocks them when the answer comes.
#include "ui/game/trade/gmtrade.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avinterface.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlbtn.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/comm/commcli.h"
#include "game/item/itemcli.h"
#include "game/item/itemtype.h"
#include "game/trade/tradecli.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/controls/uictltextshy.h"
#include "ui/uimsg.h"

#include <algorithm>
#include <cstdio>
#include <deque>

namespace {

// Texts.
constexpr uint32_t TEXT_SEPARATOR = 2;
constexpr uint32_t TEXT_LIST_SEPARATOR = 9;
constexpr uint32_t TEXT_DECLINE = 19;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_CONFIRM_YES = 25;
constexpr uint32_t TEXT_CONFIRM_NO = 26;
constexpr uint32_t TEXT_ACCEPT = 35;
constexpr uint32_t TEXT_TITLE = 1099;
constexpr uint32_t TEXT_SUMMARY_PARTNER = 1100;
constexpr uint32_t TEXT_SUMMARY_OWN = 1101;
constexpr uint32_t TEXT_MODIFY = 1102;
constexpr uint32_t TEXT_PARTNER_ACCEPTED = 1103;
constexpr uint32_t TEXT_PARTNER_OFFER = 1104;
constexpr uint32_t TEXT_PARTNER_CHANGED = 1105;
constexpr uint32_t TEXT_PLAYER_OFFER = 1106;
constexpr uint32_t TEXT_SUBMIT = 1107;
constexpr uint32_t TEXT_PROMPT = 1108;
constexpr uint32_t TEXT_VIEW = 1109;
constexpr uint32_t TEXT_CONFIRM_FIRST = 1110;
constexpr uint32_t TEXT_CANCELLED = 1113;
constexpr uint32_t TEXT_WARN_MODIFIED = 40466;
constexpr uint32_t TEXT_PARTNER_MODIFYING = 73528;
constexpr uint32_t TEXT_CONFIRM_CUSTOMIZED = 77619;
constexpr uint32_t TEXT_CONFIRM_QUESTION = 77620;
constexpr uint32_t TEXT_EMPTY = 100298;

constexpr uint32_t CHAT_CHANNEL_TRADE = 10;
constexpr uint32_t SOUND_CANCELLED = 134907;
constexpr uint32_t SOUND_COMPLETED = 134909;
constexpr uint32_t SOUND_FLAGS = 0x2042;

// Both item flags are tested against the flags word that ItemFlags returns; an item without data
// yields 0 and so counts as neither.
constexpr uint32_t ITEM_FLAG_STACKABLE = 0x80000;
constexpr uint32_t ITEM_FLAG_CONFIRM_FIRST = 0x40000000;
// The plain form is requested with a count of 0, the counted form with the quantity in the offer.
constexpr uint32_t ITEM_NAME_PLAIN = 1;
constexpr uint32_t ITEM_NAME_WITH_COUNT = 1027;

constexpr uint32_t WARN_COLOR = 0xFFFC423B;
constexpr uint32_t WARN_TEXT_VALUE = 8;
constexpr float ROW_HEIGHT = 14;
constexpr float BUTTON_MIN_WIDTH = 100;

// VIEWED goes to the parent when the prompt turns into the trade face. ENDED goes out when a deal
// completes, or when a cancel closes a window that had left the prompt.
constexpr uint32_t NOTIFY_PARENT_TRADE_ENDED = 6;
constexpr uint32_t NOTIFY_PARENT_TRADE_VIEWED = 7;

// Each message here has its case in OnUiMessage. GmTradeProc forwards only ids from
// UI_MSG_TRADE_CANCELLED to UI_MSG_TRADE_REQUEST_ACCEPTED, so a new message needs an entry here, a
// case there and an id inside that range.
constexpr uint32_t s_subscriptions[] = {
    UI_MSG_TRADE_CANCELLED,        UI_MSG_TRADE_FLAGS_CHANGED,   UI_MSG_TRADE_COMPLETED,
    UI_MSG_TRADE_PARTNER_NOTICE,   UI_MSG_TRADE_PARTNER_OFFER_RESET, UI_MSG_TRADE_STATUS_3,
    UI_MSG_TRADE_OFFER_COUNT,      UI_MSG_TRADE_REQUEST_REJECTED, UI_MSG_TRADE_REQUEST_ACCEPTED,
};

// One side's offer as the trade client reports it. The entries pointer is borrowed: it is read
// right after the fetch and not freed here.
struct Offer {
    uint32_t gold = 0;
    uint32_t count = 0;
    const TradeCliOfferEntry* entries = nullptr;
};

// After this call a count above 0 guarantees a non-null entries pointer, so callers index the
// entries without a check of their own. A count of 3 with null entries becomes 0, while the gold
// is kept.
Offer PartnerOffer() {
    Offer offer;
    TradeCliGetPartnerOffer(&offer.gold, &offer.count, &offer.entries);
    if (offer.count && !offer.entries)
        offer.count = 0;
    return offer;
}

// Gives the same guarantee for the player's side. The gold in it is the amount already offered,
// which may differ from what the edit field shows.
Offer OwnOffer() {
    Offer offer;
    TradeCliGetOwnOffer(&offer.gold, &offer.count, &offer.entries);
    if (offer.count && !offer.entries)
        offer.count = 0;
    return offer;
}

uint32_t ItemFlags(uint32_t itemId) {
    ItemCliData data{};
    return ItemCliGetData(itemId, &data) ? data.flags : 0;
}

// Returns 0 when the frame could not be created, in which case the minimum width flag is skipped.
FrameId CreateButton(FrameId parent, int32_t code, uint32_t text, const char16_t* name) {
    const CtlBtnCreateParam param{TextEncodeId(text)};
    const FrameId button = FrameCreate(parent, 0x20300, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&param), name);
    if (button)
        FrameSetClassFlags(button, UiCtlBtnProc, UI_BTN_FLAG_MIN_WIDTH_100, 0);
    return button;
}

// The text must already be coded. The proc can be replaced, as the warning does with
// UiCtlTextShyProc, because both kinds take the same create parameter here.
FrameId CreateText(FrameId parent, int32_t code, uint32_t styles, const char16_t* coded, const char16_t* name,
                   FrameProc proc = CtlTextProc) {
    const CtlTextCreateParam param{coded};
    return FrameCreate(parent, styles, code, proc, reinterpret_cast<uintptr_t>(&param), name);
}

// The window is a small state machine. The prompt is state NONE; viewing leads to EDIT, a
// submitted offer to SUBMITTED and the player's acceptance to ACCEPTED, while LOCKED and CLOSING
// lead to the end. Requests change the state only once they are answered, and just one request may
// be outstanding at a time.
class CDlgTrade : public CUiFrame {
public:
    // SUBMITTED is set when the partner's offer is complete and cleared when they reopen it, which
    // also sets CHANGED for the rest of the window's life. The flags are kept up to date behind
    // the prompt too, so that View can build the right face.
    uint32_t m_partnerFlags = 0;
    // The last count the server sent, stored even while no status text is there to show it.
    uint32_t m_partnerItemCount = 0;
    // 0 when the opening message named no valid agent; the texts then go through the fallback of
    // PartnerCodedName.
    uint32_t m_partnerPlayerId = 0;
    // Removals still to be done, oldest first, as item ids. An entry of 0 stands for no item: it
    // only asks that the offer be reopened for editing, after the player lowered the gold. The
    // front entry stays in place while its request is in flight and is popped by ApplyOutcome.
    std::deque<uint32_t> m_revokeQueue;
    uint32_t m_tradeState = TRADE_STATE_NONE;
    // The request whose answer the window waits for, or NONE. StartRequest sets it and
    // ApplyOutcome clears it.
    uint32_t m_tradeTransaction = TRADE_TRANSACT_NONE;

    void OnCreate(uintptr_t createParam) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnCloseQuery(uint32_t* veto) override;
    void OnLayout(const FrameMsgSize* size) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;

    void View();
    void OnUiMessage(uint32_t msgId, const void* record);

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    // The prompt and the trade face have different children, so a code without a frame is skipped
    // silently here and in the two helpers below.
    void Enable(int32_t code, bool enable) const {
        if (FrameId child = Child(code))
            FrameEnable(child, enable ? 1 : 0);
    }
    void Show(int32_t code, bool show) const {
        if (FrameId child = Child(code))
            FrameShow(child, show ? 1 : 0);
    }
    void Send(int32_t code, uint32_t msgId, uintptr_t value) const {
        if (FrameId child = Child(code))
            CtlSendValue(child, msgId, value);
    }
    const char16_t* PartnerCodedName() const;
    // Both offers must be on the table. Once the player has accepted, the state is ACCEPTED and
    // this turns false, so the same deal is not accepted twice.
    bool AcceptEnabled() const {
        return m_tradeState == TRADE_STATE_SUBMITTED && (m_partnerFlags & PARTNER_FLAG_SUBMITTED);
    }

    void BuildTradeFace();
    void RefreshPartner();
    void RefreshStatus();
    void StartRequest(uint32_t transaction);
    bool Request(uint32_t transaction, bool sent);
    void ApplyOutcome(bool ok);
    void FinishRequest(bool ok);
    void ProcessRevokeQueue();
    void Unlock();
    void AcceptWithConfirmation();
    void Accept();
    void RequestClose();
    void Close(bool leftPrompt, uint32_t sound);
    void Completed();
    void Arrange(FrameRect margins, FrameSize* occupied);
};

// The name is looked up anew at each call, so one that arrives late appears in the texts set after
// that.
const char16_t* CDlgTrade::PartnerCodedName() const {
    if (const char16_t* name = CharCliPlayerGetName(m_partnerPlayerId))
        return name;
    // The partner went before their name arrived: the texts show no name
    // rather than the window failing.
    return TextEncodeFromCoded(u"");
}

// Opens with one of two faces: the request prompt when the answered field is set, otherwise the
// trade itself. The prompt is later replaced by View, which repeats the steps of the second
// branch.
void CDlgTrade::OnCreate(uintptr_t createParam) {
    const auto* opened = reinterpret_cast<const UiMsgTradeOpened*>(createParam);
    ASSERT_MSG(opened, "msg.createParam");
    // The trade client names the partner by agent; the window and the game
    // view speak of the partner's player.
    m_partnerPlayerId = opened->agentId && AvValidate(opened->agentId) ? AvCharGetPlayerId(opened->agentId) : 0;
    // Subscribing does not depend on the face: the partner's flags and item count may change while
    // the prompt is still up.
    for (uint32_t msgId : s_subscriptions)
        FrameSubscribeMsg(m_frameId, msgId);
    if (opened->answered) {
        m_tradeState = TRADE_STATE_NONE;
        CreateText(m_frameId, TRADE_CHILD_TXT_PROMPT, 0x40300,
                   TextEncode(TEXT_PROMPT, TEXT_PARAM_SEGMENT_FIRST, PartnerCodedName(), 0), u"TxtPrompt");
        CreateButton(m_frameId, TRADE_CHILD_BTN_VIEW, TEXT_VIEW, u"BtnView");
        CreateButton(m_frameId, TRADE_CHILD_BTN_DECLINE, TEXT_DECLINE, u"BtnDecline");
    } else {
        // The state has to leave NONE before the face is built, because BuildTradeFace ends in
        // RefreshPartner, which asserts it.
        m_tradeState = TRADE_STATE_EDIT;
        TradeCliSetPartnerName(CharCliPlayerGetNameString(m_partnerPlayerId));
        BuildTradeFace();
    }
    // A missing name is only logged; the window opens all the same.
    if (const char16_t* name = CharCliPlayerGetName(m_partnerPlayerId); !name)
        LogMsg(LOG_SEVERITY_ERROR, "Trade: partner player %u has no name", m_partnerPlayerId);
    FrameSetTitle(m_frameId, TextEncode(TEXT_TITLE, TEXT_PARAM_SEGMENT_FIRST, PartnerCodedName(), 0));
}

// Creates the children of the trade face, then brings them in line with what is already known of
// the partner. It expects a state other than NONE and none of these children to exist yet.
void CDlgTrade::BuildTradeFace() {
    const char16_t* partner = PartnerCodedName();
    // The button starts with the submit text because both callers have just set the state to EDIT;
    // Unlock swaps the text when the state changes.
    CreateButton(m_frameId, TRADE_CHILD_BTN_MODIFY, TEXT_SUBMIT, u"BtnModify");
    CreateButton(m_frameId, TRADE_CHILD_BTN_CANCEL, TEXT_CANCEL, u"BtnCancel");
    CreateButton(m_frameId, TRADE_CHILD_BTN_ACCEPT, TEXT_ACCEPT, u"BtnAccept");
    CreateText(m_frameId, TRADE_CHILD_TXT_PARTNER_OFFER, 0x20300,
               TextEncode(TEXT_PARTNER_OFFER, TEXT_PARAM_SEGMENT_FIRST, partner, 0), u"TxtPartnerOffer");
    FrameCreate(m_frameId, 0x80300, TRADE_CHILD_GOLD_PARTNER, GmGoldProc, 0, u"GoldPartner");
    // The count in this text starts at 0; RefreshStatus below writes the real one if the partner
    // has not submitted yet.
    if (const FrameId modifying = CreateText(
            m_frameId, TRADE_CHILD_TXT_PARTNER_MODIFYING, 0x24300,
            TextEncode(TEXT_PARTNER_MODIFYING, TEXT_PARAM_SEGMENT_FIRST, partner, TEXT_PARAM_NUMBER_FIRST, 0u, 0),
            u"TxtPartnerModifying"))
        FrameAddClass(modifying, UiCtlTipProc, 0);
    if (const FrameId warn = CreateText(m_frameId, TRADE_CHILD_TXT_WARN_MODIFIED, 0x24300,
                                        TextEncodeId(TEXT_WARN_MODIFIED), u"TxtWarnModified", UiCtlTextShyProc)) {
        FrameAddClass(warn, UiCtlTipProc, 0);
        CtlTextSetColor(warn, WARN_COLOR);
        CtlTextSetTextFlags(warn, WARN_TEXT_VALUE);
        FrameSetPriority(warn, 1);
        // The text is told what to watch by child code, not by frame id; the partner's cart is
        // only created further down.
        CtlSendValue(warn, UI_CTL_TEXT_SHY_MSG_WATCH, TRADE_CHILD_CART_PARTNER);
    }
    CreateText(m_frameId, TRADE_CHILD_TXT_PLAYER_OFFER, 0x20300, TextEncodeId(TEXT_PLAYER_OFFER), u"TxtPlayerOffer");
    FrameCreate(m_frameId, 0x4300, TRADE_CHILD_GOLD_EDIT_PLAYER, GmGoldEditProc, 0, u"GoldEditPlayer");
    FrameCreate(m_frameId, 0x1300, TRADE_CHILD_CART_PARTNER, GmTradeCartProc, 0, u"CartPartner");
    FrameCreate(m_frameId, 0x300, TRADE_CHILD_CART_PLAYER, GmTradeCartProc, 0, u"CartPlayer");
    // The state is EDIT at this point, so the button starts disabled whatever the partner has
    // done.
    Enable(TRADE_CHILD_BTN_ACCEPT, AcceptEnabled());
    RefreshPartner();
    // With a submitted offer RefreshPartner has just hidden the status text, so there is nothing
    // to rewrite.
    if (!(m_partnerFlags & PARTNER_FLAG_SUBMITTED))
        RefreshStatus();
}

// Shows either the status text or the partner's offer, never both, and refills gold and cart from
// the trade client. It can be repeated at will because nothing is added to the old contents.
void CDlgTrade::RefreshPartner() {
    ASSERT_MSG(m_tradeState != TRADE_STATE_NONE, "m_tradeState != TRADE_STATE_NONE");
    const bool submitted = (m_partnerFlags & PARTNER_FLAG_SUBMITTED) != 0;
    Show(TRADE_CHILD_TXT_PARTNER_MODIFYING, !submitted);
    Show(TRADE_CHILD_TXT_PARTNER_OFFER, submitted);
    Show(TRADE_CHILD_GOLD_PARTNER, submitted);
    Show(TRADE_CHILD_CART_PARTNER, submitted);
    // The warning needs both flags. A first submission has SUBMITTED alone and shows none; a
    // reopened offer has CHANGED alone and shows none; the next submission has both, and the
    // warning appears over the new offer.
    Show(TRADE_CHILD_TXT_WARN_MODIFIED, submitted && (m_partnerFlags & PARTNER_FLAG_CHANGED));
    const Offer offer = PartnerOffer();
    Send(TRADE_CHILD_GOLD_PARTNER, GOLD_MSG_SET, offer.gold);
    const FrameId cart = Child(TRADE_CHILD_CART_PARTNER);
    if (!cart)
        return;
    // The cart is emptied first, or a second refresh would list the same items twice.
    CtlSendCommand(cart, TRADE_CART_MSG_CLEAR);
    for (uint32_t i = 0; i < offer.count; ++i) {
        // The entry lives for one pass of the loop, so the pointer sent to the cart is good only
        // during that send.
        const GmTradeCartEntry entry{offer.entries[i].itemId, offer.entries[i].quantity};
        CtlSendPointer(cart, TRADE_CART_MSG_ADD, &entry);
    }
}

// Rewrites the status text with the partner's name and item count. Both texts get the same
// arguments, so the choice between them depends only on whether the partner has ever reopened the
// offer.
void CDlgTrade::RefreshStatus() {
    const FrameId status = Child(TRADE_CHILD_TXT_PARTNER_MODIFYING);
    if (NEVER(!status))
        return;
    const uint32_t text = (m_partnerFlags & PARTNER_FLAG_CHANGED) ? TEXT_PARTNER_CHANGED : TEXT_PARTNER_MODIFYING;
    CtlTextSetCodedText(status, TextEncode(text, TEXT_PARAM_SEGMENT_FIRST, PartnerCodedName(), TEXT_PARAM_NUMBER_FIRST,
                                           m_partnerItemCount, 0));
}

// Records the request and locks the controls of whichever face is up. A request must not start
// while another waits, since the answer carries no id and is matched to m_tradeTransaction alone.
void CDlgTrade::StartRequest(uint32_t transaction) {
    ASSERT_MSG(m_tradeTransaction == TRADE_TRANSACT_NONE, "m_tradeTransaction == TRADE_TRANSACT_NONE");
    m_tradeTransaction = transaction;
    if (m_tradeState != TRADE_STATE_NONE) {
        Send(TRADE_CHILD_CART_PLAYER, TRADE_CART_MSG_READ_ONLY, 1);
        Enable(TRADE_CHILD_GOLD_EDIT_PLAYER, false);
        Enable(TRADE_CHILD_BTN_ACCEPT, false);
        Enable(TRADE_CHILD_BTN_CANCEL, false);
        Enable(TRADE_CHILD_BTN_MODIFY, false);
    } else {
        Enable(TRADE_CHILD_BTN_VIEW, false);
        Enable(TRADE_CHILD_BTN_DECLINE, false);
    }
}

// A request the trade client refused although it was idle: its state and
// the window's went apart (the server may set the trade's flags at any
// time). The window takes it as a failed answer, so that it unlocks and
// shows the outcome, instead of waiting for a reply that never comes.
bool CDlgTrade::Request(uint32_t transaction, bool sent) {
    // The value of sent comes from the trade client call written in the argument list, which C++
    // evaluates before this body runs. The call has therefore been made by the time the
    // transaction is recorded here.
    StartRequest(transaction);
    if (!sent) {
        LogMsg(LOG_SEVERITY_ERROR, "Trade: the trade client refused request %u in state %u", transaction, m_tradeState);
        // This does not go through FinishRequest, which would run ProcessRevokeQueue and so
        // re-enter the loop that may have called Request. The false result lets that loop go on by
        // itself.
        ApplyOutcome(false);
        Unlock();
        return false;
    }
    return true;
}

// Ends the current transaction. A failed answer leaves the state where it was, so Unlock then
// brings back the controls as they were before the request.
void CDlgTrade::ApplyOutcome(bool ok) {
    switch (m_tradeTransaction) {
    case TRADE_TRANSACT_CANCEL:
        if (ok)
            m_tradeState = TRADE_STATE_CLOSING;
        break;
    case TRADE_TRANSACT_ACCEPT:
        if (ok)
            m_tradeState = TRADE_STATE_ACCEPTED;
        break;
    // Taking back an acceptance and taking back an offer both lead straight to EDIT; an unaccept
    // does not stop at SUBMITTED.
    case TRADE_TRANSACT_UNACCEPT:
    case TRADE_TRANSACT_RETRACT:
        if (ok)
            m_tradeState = TRADE_STATE_EDIT;
        break;
    case TRADE_TRANSACT_SUBMIT:
        if (ok)
            m_tradeState = TRADE_STATE_SUBMITTED;
        break;
    // The cart already shows the dropped item while the request waits; the answer decides whether
    // it stays or is undone.
    case TRADE_TRANSACT_OFFER_ITEM:
        Send(TRADE_CHILD_CART_PLAYER, ok ? TRADE_CART_MSG_KEEP_DROP : TRADE_CART_MSG_UNDO_DROP, 0);
        break;
    // The entry leaves the queue on failure as well, so a refused item is not requested again and
    // does not block those behind it.
    case TRADE_TRANSACT_REVOKE_ITEM:
        ASSERT_MSG(!m_revokeQueue.empty(), "m_revokeQueue.Count()");
        m_revokeQueue.pop_front();
        break;
    default:
        ASSERT_MSG(false, "No valid case for switch variable 'm_tradeTransaction'");
        break;
    }
    m_tradeTransaction = TRADE_TRANSACT_NONE;
}

// Handles the answer to the current request: apply it, close if it confirmed a cancel, otherwise
// start the next queued removal or unlock. An answer that arrives while no request is recorded is
// ignored.
void CDlgTrade::FinishRequest(bool ok) {
    if (m_tradeTransaction == TRADE_TRANSACT_NONE)
        return;
    // This must be read before ApplyOutcome. A declined prompt goes from NONE to CLOSING there,
    // and afterwards it would look like a trade that had been viewed.
    const bool leftPrompt = m_tradeState != TRADE_STATE_NONE;
    ApplyOutcome(ok);
    if (m_tradeState == TRADE_STATE_CLOSING) {
        // Close destroys the window, so nothing may follow it here.
        Close(leftPrompt, SOUND_CANCELLED);
        return;
    }
    ProcessRevokeQueue();
    if (!m_revokeQueue.empty() && m_tradeTransaction != TRADE_TRANSACT_NONE)
        return;   // the controls stay locked for the next queued request
    // If the queue has just started another request, its lock must stay; that request's own answer
    // will come back here and unlock.
    if (m_tradeTransaction == TRADE_TRANSACT_NONE)
        Unlock();
}

// Sets the controls purely from the state, so it fits after success and failure alike. Only EDIT
// leaves the cart and the gold field open to changes.
void CDlgTrade::Unlock() {
    if (m_tradeState == TRADE_STATE_NONE) {
        Enable(TRADE_CHILD_BTN_VIEW, true);
        Enable(TRADE_CHILD_BTN_DECLINE, true);
        return;
    }
    const bool edit = m_tradeState == TRADE_STATE_EDIT;
    Send(TRADE_CHILD_CART_PLAYER, TRADE_CART_MSG_READ_ONLY, edit ? 0 : 1);
    Enable(TRADE_CHILD_GOLD_EDIT_PLAYER, edit);
    Enable(TRADE_CHILD_BTN_CANCEL, true);
    Enable(TRADE_CHILD_BTN_MODIFY, true);
    // States other than EDIT, SUBMITTED and ACCEPTED keep this text; in those OnChildNotify
    // ignores a click on the button.
    uint32_t text = TEXT_EMPTY;
    if (edit)
        text = TEXT_SUBMIT;
    else if (m_tradeState == TRADE_STATE_SUBMITTED || m_tradeState == TRADE_STATE_ACCEPTED)
        text = TEXT_MODIFY;
    if (FrameId modify = Child(TRADE_CHILD_BTN_MODIFY))
        CtlBtnSetCodedText(modify, TextEncodeId(text));
    Enable(TRADE_CHILD_BTN_ACCEPT, AcceptEnabled());
}

// Works the queue one request at a time. Items can only be taken out in EDIT, so other states are
// first led back there. With the state ACCEPTED and item 5 queued, the first call sends the
// unaccept; its success gives EDIT, FinishRequest calls again and the removal of 5 is sent; that
// answer pops 5 and the controls unlock.
void CDlgTrade::ProcessRevokeQueue() {
    if (m_revokeQueue.empty() || TradeCliIsRequestPending())
        return;
    // A refused request pops its own entry; the loop carries on with the
    // next one so that nothing stays queued without a request in flight.
    while (!m_revokeQueue.empty() && m_tradeTransaction == TRADE_TRANSACT_NONE) {
        switch (m_tradeState) {
        case TRADE_STATE_EDIT:
            // In EDIT an entry of 0 has what it asked for, so it is dropped without a request. A
            // queue of 0, 0, 7 goes straight to item 7.
            while (!m_revokeQueue.empty() && m_revokeQueue.front() == 0)
                m_revokeQueue.pop_front();
            if (m_revokeQueue.empty())
                return;
            // The front entry is only read here. When the client refuses, Request has already
            // popped it through ApplyOutcome, so the loop moves on.
            if (!Request(TRADE_TRANSACT_REVOKE_ITEM, TradeCliRetractItem(m_revokeQueue.front())))
                continue;
            return;
        case TRADE_STATE_SUBMITTED:
            if (!Request(TRADE_TRANSACT_RETRACT, TradeCliUnsetGold()))
                m_revokeQueue.clear();   // the offer cannot be reopened: nothing queued can be done
            return;
        case TRADE_STATE_ACCEPTED:
            // TradeCliAccept is the call paired with UNACCEPT, both here and on the modify button;
            // success brings the state back to EDIT. The player's own acceptance goes through
            // TradeCliSubmit instead.
            if (!Request(TRADE_TRANSACT_UNACCEPT, TradeCliAccept()))
                m_revokeQueue.clear();
            return;
        default:
            // The server locked the deal while removals were queued:
            // nothing can leave the offer any more.
            LogMsg(LOG_SEVERITY_ERROR, "Trade: %u queued removals dropped in state %u", uint32_t(m_revokeQueue.size()),
                   m_tradeState);
            m_revokeQueue.clear();
            return;
        }
    }
}

void CDlgTrade::Accept() {
    // The trade client's accept is its submit: the request that tells the
    // server the player takes the deal as it stands.
    if (TradeCliIsRequestPending() || m_tradeTransaction != TRADE_TRANSACT_NONE)
        return;
    Request(TRADE_TRANSACT_ACCEPT, TradeCliSubmit());
}

// Accepts at once when nothing in the partner's offer calls for a question. Otherwise it lists the
// items in question in a message box and leaves; the yes button reaches Accept later through
// OnChildNotify.
void CDlgTrade::AcceptWithConfirmation() {
    const Offer offer = PartnerOffer();
    TArray<char16_t> first;
    TArray<char16_t> customized;
    for (uint32_t i = 0; i < offer.count; ++i) {
        const uint32_t itemId = offer.entries[i].itemId;
        TArray<char16_t>* list = nullptr;
        // The flag is checked first, so an item that is flagged and also customized is listed
        // once, in the first list.
        if (ItemFlags(itemId) & ITEM_FLAG_CONFIRM_FIRST)
            list = &first;
        else if (ItemCliIsCustomized(itemId))
            list = &customized;
        if (!list)
            continue;
        const char16_t* name = ItemCliGetName(itemId, ITEM_NAME_PLAIN, 0);
        if (!name)
            continue;
        // The separator goes in front of every name but the first, so the list neither begins nor
        // ends with one.
        if (list->Count())
            TextAppendBufId(list, TEXT_SEPARATOR);
        TextAppendBufCoded(list, name);
    }
    if (!first.Count() && !customized.Count()) {
        Accept();
        return;
    }
    TArray<char16_t> message;
    if (first.Count()) {
        // The list was built without an end mark; it needs the closing zero before its pointer can
        // serve as a text segment.
        first.Add(0);
        TextAppendBuf(&message, TEXT_CONFIRM_FIRST, TEXT_PARAM_SEGMENT_FIRST, first.Ptr(), 0);
        TextAppendBufId(&message, TEXT_SEPARATOR);
        TextAppendBufId(&message, TEXT_SEPARATOR);
    }
    if (customized.Count()) {
        customized.Add(0);
        TextAppendBuf(&message, TEXT_CONFIRM_CUSTOMIZED, TEXT_PARAM_SEGMENT_FIRST, customized.Ptr(), 0);
        TextAppendBufId(&message, TEXT_SEPARATOR);
        TextAppendBufId(&message, TEXT_SEPARATOR);
    }
    const char16_t* coded = TextAppendBufId(&message, TEXT_CONFIRM_QUESTION);
    // The box has a fixed child code, so one left open from an earlier press is replaced, and its
    // item list with it.
    if (FrameId old = Child(TRADE_CHILD_CONFIRM))
        FrameDestroy(old);
    const FrameId box = FrameCreate(m_frameId, 0x294030, TRADE_CHILD_CONFIRM, UiDlgMsgProc,
                                    reinterpret_cast<uintptr_t>(coded), nullptr);
    if (!box)
        return;
    FrameAddClass(box, UiCtlDlgProc, 0);
    // BTN6 is the yes button; OnChildNotify acts on this one alone, and any other answer leaves
    // the deal unaccepted.
    DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN6, TextEncodeId(TEXT_CONFIRM_YES));
    DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN4, TextEncodeId(TEXT_CONFIRM_NO));
}

// Sends the cancel request for both faces. While another request waits the attempt is dropped, not
// queued, so the player has to close the window again.
void CDlgTrade::RequestClose() {
    if (TradeCliIsRequestPending() || m_tradeTransaction != TRADE_TRANSACT_NONE)
        return;
    if (!Request(TRADE_TRANSACT_CANCEL, TradeCliCancel()))
        return;
    // Without a running trade the trade client sends nothing and no answer
    // will come: the cancel is done at once, or the window would stay
    // locked for good.
    if (!TradeCliIsRequestPending())
        FinishRequest(true);
}

// Ends the window after a cancel. leftPrompt says that the trade face had been shown, so the
// partner name given to the trade client must be cleared and the parent told; a window still at
// its prompt has done neither. Callers must not touch the object afterwards.
void CDlgTrade::Close(bool leftPrompt, uint32_t sound) {
    if (leftPrompt) {
        TradeCliSetPartnerName(nullptr);
        FrameNotifyParent(m_frameId, NOTIFY_PARENT_TRADE_ENDED, 0, nullptr);
    }
    if (sound == SOUND_CANCELLED)
        CommCliDisplayText(CHAT_CHANNEL_TRADE, TextEncodeId(TEXT_CANCELLED));
    // The frame id and the sound path are held in locals, because the members go with the window
    // in FrameDestroy.
    const FrameId frameId = m_frameId;
    char16_t path[3];
    FormatArchiveFileId(sound, path);
    FrameDestroy(frameId);
    SndPlay(path, SOUND_FLAGS);
}

// One side of a finished deal as a chat line: the names (with counts for
// stacks), then the gold; nothing when the side offered nothing.
void ShowSummary(uint32_t text, const char16_t* partner, const Offer& offer) {
    TArray<char16_t> list;
    for (uint32_t i = 0; i < offer.count; ++i) {
        const uint32_t itemId = offer.entries[i].itemId;
        // An item without data has flags 0 and is listed by its plain name, without a count.
        const bool stack = (ItemFlags(itemId) & ITEM_FLAG_STACKABLE) != 0;
        const char16_t* name = stack ? ItemCliGetName(itemId, ITEM_NAME_WITH_COUNT, offer.entries[i].quantity)
                                     : ItemCliGetName(itemId, ITEM_NAME_PLAIN, 0);
        if (!name)
            continue;
        if (list.Count())
            TextAppendBufId(&list, TEXT_LIST_SEPARATOR);
        TextAppendBufCoded(&list, name);
    }
    // Gold closes the list. An offer of two items and 50 gold gives name, separator, name,
    // separator, gold; an offer of gold alone has no separator.
    if (offer.gold) {
        if (list.Count())
            TextAppendBufId(&list, TEXT_LIST_SEPARATOR);
        TextAppendBufCoded(&list, ItemGoldText(offer.gold, false));
    }
    if (!list.Count())
        return;
    list.Add(0);
    // The partner's name is the first segment and the list the second, for both summary texts.
    CommCliDisplayText(CHAT_CHANNEL_TRADE,
                       TextEncode(text, TEXT_PARAM_SEGMENT_FIRST, partner, TEXT_PARAM_SEGMENT_FIRST + 1, list.Ptr(), 0));
}

// Prints both sides of the deal, then takes the window down. The offers are read from the trade
// client first, while the window and the partner name are still in place.
void CDlgTrade::Completed() {
    // The name is copied into a string of its own, so both lines use the same text however long
    // the looked-up pointer stays good.
    const std::u16string partner = PartnerCodedName();
    ShowSummary(TEXT_SUMMARY_PARTNER, partner.c_str(), PartnerOffer());
    ShowSummary(TEXT_SUMMARY_OWN, partner.c_str(), OwnOffer());
    TradeCliSetPartnerName(nullptr);
    FrameNotifyParent(m_frameId, NOTIFY_PARENT_TRADE_ENDED, 0, nullptr);
    char16_t path[3];
    FormatArchiveFileId(SOUND_COMPLETED, path);
    FrameDestroy(m_frameId);
    SndPlay(path, SOUND_FLAGS);
}

// Turns the prompt into the trade face. This happens once: the state leaves NONE here and no code
// sets it back.
void CDlgTrade::View() {
    if (NEVER(m_tradeState != TRADE_STATE_NONE))
        return;
    m_tradeState = TRADE_STATE_EDIT;
    // The prompt's children have to go, not merely be hidden: Arrange picks the prompt layout as
    // soon as the prompt text exists.
    for (int32_t code : {TRADE_CHILD_TXT_PROMPT, TRADE_CHILD_BTN_DECLINE, TRADE_CHILD_BTN_VIEW})
        if (FrameId child = Child(code))
            FrameDestroy(child);
    BuildTradeFace();
    TradeCliSetPartnerName(CharCliPlayerGetNameString(m_partnerPlayerId));
    FrameNotifyParent(m_frameId, NOTIFY_PARENT_TRADE_VIEWED, 0, nullptr);
}

void CDlgTrade::OnCloseQuery(uint32_t* veto) {
    // The window ends only when the server confirmed the cancel.
    if (veto)
        *veto = 1;
    RequestClose();
}

// Turns the player's actions into requests. New offers and acceptances are turned away while a
// request waits; only removals are queued.
void CDlgTrade::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!notify)
        return;
    // Either side may still be waiting: the trade client for a reply, or this window for the
    // message that ends its transaction. Both must be idle before a new request.
    const bool busy = TradeCliIsRequestPending() || m_tradeTransaction != TRADE_TRANSACT_NONE;
    switch (notify->childCode) {
    case TRADE_CHILD_BTN_MODIFY:
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED || busy)
            return;
        switch (m_tradeState) {
        case TRADE_STATE_EDIT: {
            // The gold goes to the trade client only now, with the submission; edits made in EDIT
            // need no request of their own.
            const uint32_t gold = CtlSendGet<uint32_t>(Child(TRADE_CHILD_GOLD_EDIT_PLAYER), GOLD_EDIT_MSG_GET);
            Request(TRADE_TRANSACT_SUBMIT, TradeCliOfferGold(gold));
            return;
        }
        case TRADE_STATE_SUBMITTED:
            Request(TRADE_TRANSACT_RETRACT, TradeCliUnsetGold());
            return;
        case TRADE_STATE_ACCEPTED:
            Request(TRADE_TRANSACT_UNACCEPT, TradeCliAccept());
            return;
        default:
            // Locked: the server may lock the deal while the button is
            // still enabled; the deal can no longer change.
            return;
        }
    // Neither button sends anything itself. The cancel request is made by RequestClose, which is
    // reached from OnCloseQuery.
    case TRADE_CHILD_BTN_CANCEL:
    case TRADE_CHILD_BTN_DECLINE:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameClose(m_frameId);
        return;
    case TRADE_CHILD_BTN_ACCEPT:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED && !busy)
            AcceptWithConfirmation();
        return;
    case TRADE_CHILD_BTN_VIEW:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED && m_tradeState == TRADE_STATE_NONE)
            View();
        return;
    case TRADE_CHILD_CART_PLAYER: {
        const auto* entry = reinterpret_cast<const GmTradeCartEntry*>(notify->param);
        if (!entry)
            return;
        if (notify->notifyId == TRADE_CART_NOTIFY_DROPPED) {
            // The cart already shows the dropped item, so a drop that cannot be requested now has
            // to be undone there.
            if (busy) {
                Send(TRADE_CHILD_CART_PLAYER, TRADE_CART_MSG_UNDO_DROP, 0);
                return;
            }
            Request(TRADE_TRANSACT_OFFER_ITEM, TradeCliOfferItem(entry->itemId, entry->count));
        } else if (notify->notifyId == TRADE_CART_NOTIFY_LEFT) {
            if (m_tradeState == TRADE_STATE_LOCKED)
                return;
            // Removals are queued even while a request waits. ProcessRevokeQueue then returns at
            // once, and FinishRequest picks the entry up after the answer.
            m_revokeQueue.push_back(entry->itemId);
            ProcessRevokeQueue();
        }
        return;
    }
    case TRADE_CHILD_GOLD_EDIT_PLAYER: {
        if (notify->notifyId != GOLD_EDIT_NOTIFY_CHANGED)
            return;
        // In EDIT the amount is read at submission, and a locked deal can no longer change. A
        // queue with entries will already lead the offer back to EDIT, so another marker is not
        // needed.
        if (m_tradeState == TRADE_STATE_LOCKED || m_tradeState == TRADE_STATE_EDIT || !m_revokeQueue.empty())
            return;
        // Only a lower amount reopens the offer. With 500 offered, typing 300 queues the marker 0,
        // while typing 600 does nothing.
        if (uint32_t(notify->param) < OwnOffer().gold) {
            m_revokeQueue.push_back(0);
            ProcessRevokeQueue();
        }
        return;
    }
    case TRADE_CHILD_CONFIRM:
        // The question may still be open when another request started: the
        // acceptance waits for the player to press Accept again.
        if (notify->notifyId == DLG_MSG_NOTIFY_BTN6 && !busy && m_tradeState == TRADE_STATE_SUBMITTED)
            Accept();
        return;
    default:
        return;
    }
}

// Applies the trade client's messages. The first two answer the window's own request; the others
// report what the server or the partner did and may come at any time, even behind the prompt or
// while a request waits.
void CDlgTrade::OnUiMessage(uint32_t msgId, const void* record) {
    switch (msgId) {
    case UI_MSG_TRADE_REQUEST_ACCEPTED:
        FinishRequest(true);
        return;
    case UI_MSG_TRADE_REQUEST_REJECTED:
        FinishRequest(false);
        return;
    case UI_MSG_TRADE_CANCELLED:
        // This needs no request of the player's: the window closes in whatever state it is, and at
        // the prompt the parent is not told.
        Close(m_tradeState != TRADE_STATE_NONE, SOUND_CANCELLED);
        return;
    case UI_MSG_TRADE_COMPLETED:
        Completed();
        return;
    case UI_MSG_TRADE_FLAGS_CHANGED:   // the partner's offer is complete
        m_partnerFlags |= PARTNER_FLAG_SUBMITTED;
        if (m_tradeState != TRADE_STATE_NONE) {
            // While a request waits the button stays locked; Unlock works out its state again from
            // the new flag.
            if (m_tradeTransaction == TRADE_TRANSACT_NONE)
                Enable(TRADE_CHILD_BTN_ACCEPT, m_tradeState == TRADE_STATE_SUBMITTED);
            RefreshPartner();
        }
        return;
    case UI_MSG_TRADE_PARTNER_NOTICE:   // the partner accepted
        CommCliDisplayText(CHAT_CHANNEL_TRADE,
                           TextEncode(TEXT_PARTNER_ACCEPTED, TEXT_PARAM_SEGMENT_FIRST, PartnerCodedName(), 0));
        return;
    case UI_MSG_TRADE_PARTNER_OFFER_RESET:   // the partner is changing the offer
        // SUBMITTED goes and CHANGED comes in one step, the other bits being kept. AcceptEnabled
        // is false from here until the partner submits again.
        m_partnerFlags = (m_partnerFlags & ~PARTNER_FLAG_SUBMITTED) | PARTNER_FLAG_CHANGED;
        if (m_tradeState != TRADE_STATE_NONE) {
            // An acceptance held for the old offer only. The player's own offer still stands, so
            // the state drops to SUBMITTED, not to EDIT.
            if (m_tradeState == TRADE_STATE_ACCEPTED)
                m_tradeState = TRADE_STATE_SUBMITTED;
            RefreshPartner();
            Enable(TRADE_CHILD_BTN_ACCEPT, AcceptEnabled() && m_tradeTransaction == TRADE_TRANSACT_NONE);
            RefreshStatus();
        }
        return;
    case UI_MSG_TRADE_STATUS_3:   // the deal is locked until the result
        // A deal the player has not even viewed cannot be locked: the
        // prompt stays as it is rather than losing its face.
        if (m_tradeState == TRADE_STATE_NONE) {
            LogMsg(LOG_SEVERITY_ERROR, "Trade: a lock arrived while the request prompt is shown");
            return;
        }
        // From here AcceptEnabled is false, the modify button does nothing and items leaving the
        // cart are not queued.
        m_tradeState = TRADE_STATE_LOCKED;
        Send(TRADE_CHILD_CART_PLAYER, TRADE_CART_MSG_LOCK, 1);
        Send(TRADE_CHILD_GOLD_EDIT_PLAYER, GOLD_EDIT_MSG_FOLLOW, 0);
        return;
    case UI_MSG_TRADE_OFFER_COUNT:
        if (!record)
            return;
        m_partnerItemCount = *static_cast<const uint32_t*>(record);
        // With a submitted offer the status text is hidden, so the count is only stored.
        if (m_tradeState != TRADE_STATE_NONE && !(m_partnerFlags & PARTNER_FLAG_SUBMITTED))
            RefreshStatus();
        return;
    default:
        return;
    }
}

// Rows top down, each only when its frames are shown; placed (occupied
// null) or measured.
void CDlgTrade::Arrange(FrameRect margins, FrameSize* occupied) {
    // The gap between rows is half the height of the window's text: 7 for a text height of 14.
    const float g = FrameGetTextStyleHeight(m_frameId) / 2;
    // A child that is missing and one that is hidden both give 0, so neither takes up space.
    auto shown = [this](int32_t code) -> FrameId {
        const FrameId child = Child(code);
        return child && FrameIsShown(child) ? child : 0;
    };
    // Layout and measuring share the row code through these two helpers, which keeps the measured
    // size in step with the real arrangement.
    auto place = [&](FrameId child, uint32_t flags, FrameMarginsParams* params) {
        if (occupied)
            FramePlaceMarginsOccupied(child, flags, &margins, occupied, params);
        else
            FramePlaceMargins(child, flags, &margins, params);
    };
    auto inset = [&](float amount, uint32_t edges) {
        if (occupied)
            FrameMarginsInsetOccupied(amount, edges, &margins, occupied);
        else
            FrameMarginsInset(amount, edges, &margins);
    };
    FrameMarginsParams minButton;
    minButton.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
    minButton.width = BUTTON_MIN_WIDTH;
    if (const FrameId prompt = Child(TRADE_CHILD_TXT_PROMPT)) {
        const FrameId decline = Child(TRADE_CHILD_BTN_DECLINE);
        const FrameId view = Child(TRADE_CHILD_BTN_VIEW);
        if (NEVER(!decline || !view))
            return;
        place(prompt, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_Y, nullptr);
        inset(g, FRAME_MARGINS_TOP);
        // Both buttons take their width from the right edge, so decline, placed first, is the
        // rightmost and view sits to its left.
        place(decline, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X, &minButton);
        place(view, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X, &minButton);
        return;
    }
    const FrameId offerText = shown(TRADE_CHILD_TXT_PARTNER_OFFER);
    const FrameId goldPartner = shown(TRADE_CHILD_GOLD_PARTNER);
    if (offerText || goldPartner) {
        FrameMarginsParams row;
        row.inputMask = FrameMarginsParams::INPUT_HEIGHT_MIN;
        row.height = ROW_HEIGHT;
        if (offerText)
            place(offerText, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &row);
        // The same parameters serve both frames: the text treats ROW_HEIGHT as a minimum, the gold
        // as its exact height.
        row.inputMask = FrameMarginsParams::INPUT_HEIGHT;
        if (goldPartner)
            place(goldPartner, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT, &row);
        // Text and gold share one row and neither consumes height, so the row is taken off once
        // here, together with the gap.
        inset(ROW_HEIGHT + g, FRAME_MARGINS_TOP);
    }
    if (const FrameId modifying = shown(TRADE_CHILD_TXT_PARTNER_MODIFYING))
        place(modifying, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_Y, nullptr);
    if (const FrameId cart = shown(TRADE_CHILD_CART_PARTNER)) {
        FrameMarginsParams where;
        place(cart, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y, &where);
        // The warning is laid over the partner's cart with the very rectangle the cart was given.
        // It adds no space of its own, so measuring skips it.
        if (const FrameId warn = shown(TRADE_CHILD_TXT_WARN_MODIFIED); warn && !occupied)
            FrameSetRect(warn, {where.outX, where.outY}, {where.outWidth, where.outHeight});
    }
    inset(g, FRAME_MARGINS_TOP);
    const FrameId ownText = shown(TRADE_CHILD_TXT_PLAYER_OFFER);
    const FrameId goldEdit = shown(TRADE_CHILD_GOLD_EDIT_PLAYER);
    // The own row is as high as its taller frame: heights of 16 and 20 take 20 plus the gap. With
    // both frames hidden nothing is taken.
    float rowHeight = 0;
    FrameMarginsParams where;
    if (ownText) {
        place(ownText, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &where);
        rowHeight = std::max(rowHeight, where.outHeight);
    }
    if (goldEdit) {
        place(goldEdit, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT, &where);
        rowHeight = std::max(rowHeight, where.outHeight);
    }
    if (rowHeight > 0)
        inset(rowHeight + g, FRAME_MARGINS_TOP);
    if (const FrameId cart = shown(TRADE_CHILD_CART_PLAYER))
        place(cart, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y, nullptr);
    // The buttons keep to the bottom edge when the window is taller than
    // its rows.
    for (int32_t code : {TRADE_CHILD_BTN_CANCEL, TRADE_CHILD_BTN_MODIFY, TRADE_CHILD_BTN_ACCEPT})
        if (const FrameId button = shown(code))
            place(button, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_X, &minButton);
}

void CDlgTrade::OnLayout(const FrameMsgSize* size) {
    if (size)
        Arrange({0, 0, size->width, size->height}, nullptr);
}

void CDlgTrade::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->size)
        return;
    FrameSize occupied{0, 0};
    // Measuring uses the real width but a span of 10000 in height, from -10000 to 0, so that the
    // rows have room while their occupied size is added up.
    Arrange({0, -10000, measure->width, 0}, &occupied);
    *measure->size = occupied;
}

using Instance = UiCtlInstance<CDlgTrade>;

// The header's param points to the slot that holds the object. Null means there is no window
// object at the moment, and GmTradeProc then leaves the message to Instance.
CDlgTrade* Object(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? reinterpret_cast<CDlgTrade*>(*hdr->param) : nullptr;
}

}  // namespace

// Entry point for the window's messages. Class messages come first, as they need no object; then
// those handled here, which return 1; the rest go to Instance, which also receives everything
// while no object exists.
int32_t GmTradeProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        static_cast<FrameClassInitMsg*>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_ACTIVATE:
        return 0;
    default:
        break;
    }
    CDlgTrade* trade = Object(hdr);
    if (!trade)
        return Instance::Proc(hdr, msg, out);
    // The handlers below may end the window; nothing of it is touched after
    // them, and the base classes do not see these messages.
    switch (hdr->msgId) {
    case FRAME_MSG_CLOSE_QUERY:
        trade->OnCloseQuery(static_cast<uint32_t*>(out));
        return 1;
    case FRAME_MSG_CHILD_NOTIFY:
        trade->OnChildNotify(static_cast<const FrameNotifyMsg*>(msg));
        return 1;
    case TRADE_MSG_VIEW:
        // The view message clicks the button instead of calling View, so it passes the same check
        // as the player's click. Once the trade face is up the button is gone and nothing happens.
        if (FrameId view = FrameGetChild(hdr->frameId, TRADE_CHILD_BTN_VIEW))
            CtlBtnClick(view);
        return 1;
    case TRADE_MSG_IS_OPEN:
        // Open means that the trade face is up; a window still at its prompt answers 0.
        if (out)
            *static_cast<uint32_t*>(out) = trade->m_tradeState != TRADE_STATE_NONE ? 1 : 0;
        return 1;
    case TRADE_MSG_GET_PARTNER:
        if (out)
            *static_cast<uint32_t*>(out) = trade->m_partnerPlayerId;
        return 1;
    case TRADE_MSG_GET_INFO:
        if (out)
            *static_cast<GmTradeInfo*>(out) = {trade->m_tradeState, trade->m_tradeTransaction, trade->m_partnerFlags,
                                               trade->m_partnerItemCount, trade->m_partnerPlayerId,
                                               uint32_t(trade->m_revokeQueue.size())};
        return 1;
    default:
        break;
    }
    // Everything in this range except UI_MSG_TRADE_OPENED ends here, including ids that
    // OnUiMessage has no case for.
    if (hdr->msgId >= UI_MSG_TRADE_CANCELLED && hdr->msgId <= UI_MSG_TRADE_REQUEST_ACCEPTED &&
        hdr->msgId != UI_MSG_TRADE_OPENED) {
        trade->OnUiMessage(hdr->msgId, msg);
        return 1;
    }
    return Instance::Proc(hdr, msg, out);
}

// Returns false when the window is gone or did not answer. The state is preset to ~0u, which a
// trade window overwrites with its own; if it is still there after the send, nothing filled the
// record.
bool GmTradeGetInfo(FrameId window, GmTradeInfo* info) {
    if (!window || !FrameIsValid(window) || !info)
        return false;
    *info = {};
    info->state = ~0u;
    FrameSendMsg(window, TRADE_MSG_GET_INFO, nullptr, info);
    return info->state != ~0u;
}
