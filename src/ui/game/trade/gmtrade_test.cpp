// The trade window against a model of the trade client: the states and the
// requests in flight as tables, the revoke queue, the confirmation lists,
// gold bounds, the summary, and seeded random event sequences.
#include "ui/game/trade/gmtrade.h"

#include "engine/agentview/agentview_testing.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "game/trade/tradecli.h"
#include "ui/controls/uictltextshy.h"
#include "ui/game/uigame_testing.h"
#include "ui/uimsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using uigametest::UiGameTextOf;

// The partner has an agent id and a different player id, so a mix-up of the two shows: the window
// is opened with agent 40, and TRADE_MSG_GET_PARTNER has to answer player 4.
constexpr uint32_t PARTNER_AGENT = 40;
constexpr uint32_t PARTNER_PLAYER = 4;
constexpr uint32_t SWORD = 70;
constexpr uint32_t ARROWS = 71;
constexpr uint32_t RING = 72;

// The trade client as the server drives it: one request at a time, the
// own offer changed only by accepted requests, a cancel without a session
// sending nothing.
struct TradeModel {
    // With no session a "Cancel" succeeds but records nothing and leaves nothing pending, so no
    // answer will ever follow it.
    bool session = true;
    // True from an accepted request until Reply. While it is set, every further request is turned
    // down, which is what forces the window to send its removals one after another.
    bool pending = false;
    bool refuse = false;          // refuses every request although idle
    // The operation and its two arguments are kept so that Reply can apply them to the offer
    // later. The offer does not change when the request is sent.
    std::string pendingOp;
    uint32_t arg1 = 0;
    uint32_t arg2 = 0;
    uint32_t ownGold = 0;
    uint32_t partnerGold = 0;
    std::vector<TradeCliOfferEntry> own;
    std::vector<TradeCliOfferEntry> partner;
    std::vector<std::string> sent;
};
// The callbacks below capture nothing and find the model through this pointer. It has to be set
// for as long as the fake is installed, because they dereference it unchecked.
TradeModel* s_model = nullptr;

// Writes a request the way the expected lists spell it: OfferItem with 70 and 1 becomes
// "OfferItem(70,1)", RetractItem and OfferGold show one argument, and the other operations show
// their bare name.
std::string Describe(const char* op, uint32_t a1, uint32_t a2) {
    const std::string name(op);
    if (name == "OfferItem")
        return name + "(" + std::to_string(a1) + "," + std::to_string(a2) + ")";
    if (name == "RetractItem" || name == "OfferGold")
        return name + "(" + std::to_string(a1) + ")";
    return name;
}

const TradeCliFake s_modelFake = {
    .reset = nullptr,
    .request =
        [](const char* op, uint32_t a1, uint32_t a2) {
            TradeModel& m = *s_model;
            // The order of these checks matters. A pending request blocks even a cancel, while a
            // cancel without a session succeeds even when refuse is set, since that test comes
            // after it.
            if (m.pending)
                return false;
            const std::string name(op);
            if (name == "Cancel" && !m.session)
                return true;
            if (m.refuse)
                return false;
            // An item can only be retracted once an accepted OfferItem has put it into the own
            // offer, so tests must answer the offer before they take the item out.
            if (name == "RetractItem" &&
                std::none_of(m.own.begin(), m.own.end(), [a1](const TradeCliOfferEntry& e) { return e.itemId == a1; }))
                return false;
            m.sent.push_back(Describe(op, a1, a2));
            m.pending = true;
            m.pendingOp = name;
            m.arg1 = a1;
            m.arg2 = a2;
            return true;
        },
    .isRequestPending = [] { return s_model->pending; },
    .getOffer =
        [](bool partner, uint32_t* gold, uint32_t* count, const TradeCliOfferEntry** entries) {
            // Bound by reference because the entries handed out point into the model's own vector.
            // They are good only until a test or Reply changes that offer.
            const auto& offer = partner ? s_model->partner : s_model->own;
            *gold = partner ? s_model->partnerGold : s_model->ownGold;
            *count = uint32_t(offer.size());
            *entries = offer.empty() ? nullptr : offer.data();
        },
    .setPartnerName = nullptr,
    .isPartnerName = nullptr,
};

// The fixture plays both the player and the server. Drop, Click and SetGold act on the window's
// children, the window's requests land in m_model, and Reply or Notice broadcasts what the server
// would say. Requests are recorded in sent, while the notifications the window gives its parent
// are collected in s_notified.
class GmTradeTest : public uigametest::UiGameTest {
public:
    void SetUp() override {
        UiGameTest::SetUp();
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"Trade");
        // The model has to be in place before the fake is installed on the line after next, as the
        // fake's callbacks read it through this pointer.
        s_model = &m_model;
        // The list is static because ParentProc is a static callback, so it outlives each test and
        // must be emptied here.
        s_notified.clear();
        TradeCliSetFake(&s_modelFake);
        AvFakeAgent partner{PARTNER_AGENT};
        partner.playerId = PARTNER_PLAYER;
        AvFakeAddAgent(partner);
        World().Character(PARTNER_AGENT).playerId = PARTNER_PLAYER;
        World().Character(PARTNER_AGENT).name = u"Ann";
        // The name ids 500 to 502 come back in the expected texts as #500, #501 and #502. The
        // arrows are a stack of 20, the other two are single items.
        World().items[SWORD] = {SWORD, 1, TextEncodeId(500)};
        World().items[ARROWS] = {ARROWS, 20, TextEncodeId(501), 0x80000};
        World().items[RING] = {RING, 1, TextEncodeId(502)};
        World().gold = 5000;
        m_parent = FrameCreate(0, 0, 3, ParentProc, 0, u"Parent");
    }
    void TearDown() override {
        // Several tests leave their window open. The frames go first, while the fake and the model
        // still exist, so a window that asks the trade client something on its way out still gets
        // an answer.
        if (m_parent && FrameIsValid(m_parent))
            FrameDestroy(m_parent);
        TradeCliSetFake(nullptr);
        s_model = nullptr;
        m_strings.reset();
        UiGameTest::TearDown();
    }

    static int32_t ParentProc(const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
            const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
            // 71 is the child code Open gives the trade window, so only that window's
            // notifications count. The tests expect 7 when a prompt is viewed and 6 when an opened
            // trade window closes.
            if (notify->childCode == 71 && notify->notifyId >= FRAME_NOTIFY_EX)
                s_notified.push_back(notify->notifyId);
        }
        return FrameCallBaseProc(hdr, msg, out);
    }

    FrameId Open(bool incoming) {
        // The creation parameter points at this local, so the window has to take what it needs
        // from it during FrameCreate. An incoming trade starts at the prompt, an outgoing one
        // directly in edit.
        const UiMsgTradeOpened opened{incoming ? 1u : 0u, PARTNER_AGENT};
        m_win = FrameCreate(m_parent, 0, 71, GmTradeProc, reinterpret_cast<uintptr_t>(&opened), u"DlgTrade");
        return m_win;
    }
    // m_win keeps its old id after the window closes itself, so the id alone proves nothing and
    // the frame has to be asked for too.
    bool Alive() const { return m_win && FrameIsValid(m_win); }
    // Call this only while the window is alive. Otherwise the expectation fails and the zeroed
    // struct comes back.
    GmTradeInfo Info() const {
        GmTradeInfo info{};
        EXPECT_TRUE(GmTradeGetInfo(m_win, &info));
        return info;
    }
    // Gives 0 for a closed window as well as for a missing child. Click, Enabled, Drop and SetGold
    // rely on this to do nothing once the window is gone.
    FrameId Child(int32_t code) const { return Alive() ? FrameGetChild(m_win, code) : 0; }
    bool Enabled(int32_t code) const { return Child(code) && FrameIsEnabled(Child(code)); }
    // As a player can: a disabled button does not click.
    void Click(int32_t code) {
        if (FrameId child = Child(code); child && FrameIsEnabled(child))
            FrameNotifyParent(child, CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
    }
    // The server's answer to the request in flight.
    void Reply(bool ok) {
        TradeModel& m = m_model;
        // Only an accepted request touches the offer. A reply with nothing pending changes no data
        // but is still broadcast, so the random test also feeds the window answers it never asked
        // for.
        if (ok && m.pending) {
            if (m.pendingOp == "OfferItem")
                m.own.push_back({m.arg1, m.arg2});
            else if (m.pendingOp == "RetractItem")
                std::erase_if(m.own, [&](const TradeCliOfferEntry& e) { return e.itemId == m.arg1; });
            else if (m.pendingOp == "OfferGold")
                m.ownGold = m.arg1;
            else if (m.pendingOp == "UnsetGold")
                m.ownGold = 0;
        }
        // Cleared before the broadcast because the window may send its next queued request while
        // it handles the answer. With the flag still set the model would refuse that request.
        m.pending = false;
        FrameBroadcastMsg(ok ? UI_MSG_TRADE_REQUEST_ACCEPTED : UI_MSG_TRADE_REQUEST_REJECTED, nullptr, nullptr);
    }
    // The message carries the address of a word. UI_MSG_TRADE_OFFER_COUNT with 3, for example,
    // ends up as the 3 in the status text; other messages are sent with 0.
    void Notice(uint32_t msgId, uint32_t word = 0) { FrameBroadcastMsg(msgId, &word, nullptr); }
    // Enters through the same function the cart calls for a mouse drop, so the cart's own checks
    // apply: a duplicate, a full cart or a drop still waiting for its answer sends nothing.
    void Drop(uint32_t item, uint32_t count = 1) { GmTradeCartDrop(Child(TRADE_CHILD_CART_PLAYER), item, count); }
    // The amount travels in the message pointer itself, not behind it.
    void SetGold(uint32_t gold) {
        if (Child(TRADE_CHILD_GOLD_EDIT_PLAYER))
            FrameSendMsg(Child(TRADE_CHILD_GOLD_EDIT_PLAYER), GOLD_EDIT_MSG_SET, reinterpret_cast<void*>(uintptr_t(gold)),
                     nullptr);
    }
    uint32_t CartCount(int32_t code) const {
        uint32_t count = 0;
        FrameSendMsg(Child(code), TRADE_CART_MSG_GET_COUNT, nullptr, &count);
        return count;
    }

    // Into a state, the partner's offer complete where it matters.
    void Reach(uint32_t state) {
        // The window is brought to each state by the same clicks and answers a real trade needs.
        // Requests made on the way stay in sent, so callers clear it before they check anything.
        // Callers that run several cases also reset the model first, since a request left pending
        // would block the steps here.
        if (state == TRADE_STATE_NONE) {
            Open(true);
            return;
        }
        Open(false);
        if (state == TRADE_STATE_EDIT)
            return;
        // Marks the partner's offer as complete. The accept button, which is pressed below,
        // depends on it: after a partner reset it stays disabled until this notice comes.
        Notice(UI_MSG_TRADE_FLAGS_CHANGED);
        // A non-zero amount goes into the submitted offer, so Reply leaves 100 as the model's own
        // gold.
        SetGold(100);
        Click(TRADE_CHILD_BTN_MODIFY);
        Reply(true);
        if (state == TRADE_STATE_SUBMITTED)
            return;
        Click(TRADE_CHILD_BTN_ACCEPT);
        // The lock notice arrives in place of the answer to the accept, so the model still has
        // that request pending when this returns.
        if (state == TRADE_STATE_LOCKED) {
            Notice(UI_MSG_TRADE_STATUS_3);
            return;
        }
        Reply(true);
    }

    // Public so that the table's callbacks, which get a plain GmTradeTest pointer, can use it. A
    // test derived from the fixture could not reach a protected member that way.
    TradeModel m_model;
    std::unique_ptr<CTextSourceFake> m_strings;
    FrameId m_parent = 0;
    FrameId m_win = 0;
    static std::vector<uint32_t> s_notified;
};
std::vector<uint32_t> GmTradeTest::s_notified;

// Each state with a request in flight, answered done or failed: the state
// after, whether the window is still there, and what the player can press.
TEST_F(GmTradeTest, RequestsInFlightByStateAndAnswer) {
    // One row is one request: start sends it from state, transaction and request say what must be
    // in flight, and ok is the server's answer. The last four flags are the buttons and the gold
    // edit afterwards, and they are compared only when the window survives outside the prompt.
    struct Case {
        const char* name;
        uint32_t state;
        std::function<void(GmTradeTest*)> start;
        uint32_t transaction;
        std::string request;
        bool ok;
        uint32_t stateAfter;
        bool alive;
        bool modify, cancel, accept, gold;
    };
    auto click = [](int32_t code) { return [code](GmTradeTest* t) { t->Click(code); }; };
    auto drop = [](GmTradeTest* t) { t->Drop(SWORD); };
    // The sword has to be in the accepted offer before it can be retracted. Clearing sent then
    // leaves "RetractItem(70)" as the only request the case sees.
    auto takeOut = [](GmTradeTest* t) {
        t->Drop(SWORD);
        t->Reply(true);
        t->m_model.sent.clear();
        GmTradeCartTakeOut(t->Child(TRADE_CHILD_CART_PLAYER), 0);
    };
    // The request names do not match the transactions: accepting sends "Submit", taking the
    // acceptance back sends "Accept", and submitting is an OfferGold even when the amount is 0. A
    // failed answer returns to the state the request started from. A successful unaccept goes back
    // to edit, not to submitted, and the gold edit is usable only in edit.
    const Case cases[] = {
        {"decline, done", TRADE_STATE_NONE, click(TRADE_CHILD_BTN_DECLINE), TRADE_TRANSACT_CANCEL, "Cancel", true,
         TRADE_STATE_CLOSING, false, false, false, false, false},
        {"decline, failed", TRADE_STATE_NONE, click(TRADE_CHILD_BTN_DECLINE), TRADE_TRANSACT_CANCEL, "Cancel", false,
         TRADE_STATE_NONE, true, false, false, false, false},
        {"cancel in edit, done", TRADE_STATE_EDIT, click(TRADE_CHILD_BTN_CANCEL), TRADE_TRANSACT_CANCEL, "Cancel", true,
         TRADE_STATE_CLOSING, false, false, false, false, false},
        {"cancel in edit, failed", TRADE_STATE_EDIT, click(TRADE_CHILD_BTN_CANCEL), TRADE_TRANSACT_CANCEL, "Cancel",
         false, TRADE_STATE_EDIT, true, true, true, false, true},
        {"submit, done", TRADE_STATE_EDIT, click(TRADE_CHILD_BTN_MODIFY), TRADE_TRANSACT_SUBMIT, "OfferGold(0)", true,
         TRADE_STATE_SUBMITTED, true, true, true, false, false},
        {"submit, failed", TRADE_STATE_EDIT, click(TRADE_CHILD_BTN_MODIFY), TRADE_TRANSACT_SUBMIT, "OfferGold(0)", false,
         TRADE_STATE_EDIT, true, true, true, false, true},
        {"offer an item, done", TRADE_STATE_EDIT, drop, TRADE_TRANSACT_OFFER_ITEM, "OfferItem(70,1)", true,
         TRADE_STATE_EDIT, true, true, true, false, true},
        {"offer an item, failed", TRADE_STATE_EDIT, drop, TRADE_TRANSACT_OFFER_ITEM, "OfferItem(70,1)", false,
         TRADE_STATE_EDIT, true, true, true, false, true},
        {"revoke an item, done", TRADE_STATE_EDIT, takeOut, TRADE_TRANSACT_REVOKE_ITEM, "RetractItem(70)", true,
         TRADE_STATE_EDIT, true, true, true, false, true},
        {"revoke an item, failed", TRADE_STATE_EDIT, takeOut, TRADE_TRANSACT_REVOKE_ITEM, "RetractItem(70)", false,
         TRADE_STATE_EDIT, true, true, true, false, true},
        {"retract, done", TRADE_STATE_SUBMITTED, click(TRADE_CHILD_BTN_MODIFY), TRADE_TRANSACT_RETRACT, "UnsetGold", true,
         TRADE_STATE_EDIT, true, true, true, false, true},
        {"retract, failed", TRADE_STATE_SUBMITTED, click(TRADE_CHILD_BTN_MODIFY), TRADE_TRANSACT_RETRACT, "UnsetGold",
         false, TRADE_STATE_SUBMITTED, true, true, true, true, false},
        {"accept, done", TRADE_STATE_SUBMITTED, click(TRADE_CHILD_BTN_ACCEPT), TRADE_TRANSACT_ACCEPT, "Submit", true,
         TRADE_STATE_ACCEPTED, true, true, true, false, false},
        {"accept, failed", TRADE_STATE_SUBMITTED, click(TRADE_CHILD_BTN_ACCEPT), TRADE_TRANSACT_ACCEPT, "Submit", false,
         TRADE_STATE_SUBMITTED, true, true, true, true, false},
        {"cancel when submitted, failed", TRADE_STATE_SUBMITTED, click(TRADE_CHILD_BTN_CANCEL), TRADE_TRANSACT_CANCEL,
         "Cancel", false, TRADE_STATE_SUBMITTED, true, true, true, true, false},
        {"unaccept, done", TRADE_STATE_ACCEPTED, click(TRADE_CHILD_BTN_MODIFY), TRADE_TRANSACT_UNACCEPT, "Accept", true,
         TRADE_STATE_EDIT, true, true, true, false, true},
        {"unaccept, failed", TRADE_STATE_ACCEPTED, click(TRADE_CHILD_BTN_MODIFY), TRADE_TRANSACT_UNACCEPT, "Accept",
         false, TRADE_STATE_ACCEPTED, true, true, true, false, false},
        {"cancel when accepted, done", TRADE_STATE_ACCEPTED, click(TRADE_CHILD_BTN_CANCEL), TRADE_TRANSACT_CANCEL,
         "Cancel", true, TRADE_STATE_CLOSING, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, so s_model keeps pointing at it. Offers, gold and a pending flag from
        // the previous row would otherwise change what Reach can do.
        m_model = {};
        s_notified.clear();
        Reach(c.state);
        ASSERT_EQ(Info().state, c.state);
        // Drops the requests Reach itself made, so the comparison below holds exactly the one the
        // case starts.
        m_model.sent.clear();
        s_notified.clear();
        c.start(this);
        ASSERT_EQ(Info().transaction, c.transaction);
        EXPECT_EQ(m_model.sent, std::vector<std::string>{c.request});
        // Locked while the request waits.
        for (int32_t code : {TRADE_CHILD_BTN_MODIFY, TRADE_CHILD_BTN_CANCEL, TRADE_CHILD_BTN_ACCEPT,
                             TRADE_CHILD_GOLD_EDIT_PLAYER, TRADE_CHILD_BTN_VIEW, TRADE_CHILD_BTN_DECLINE})
            EXPECT_FALSE(Enabled(code)) << code;
        Reply(c.ok);
        ASSERT_EQ(Alive(), c.alive);
        if (!c.alive) {
            const bool leftPrompt = c.state != TRADE_STATE_NONE;
            // Declining at the prompt closes the window without a word to the parent, while
            // cancelling an opened trade reports 6.
            EXPECT_EQ(s_notified, leftPrompt ? std::vector<uint32_t>{6} : std::vector<uint32_t>{});
            continue;
        }
        const GmTradeInfo info = Info();
        EXPECT_EQ(info.state, c.stateAfter);
        EXPECT_EQ(info.transaction, uint32_t(TRADE_TRANSACT_NONE));
        if (c.state == TRADE_STATE_NONE) {
            EXPECT_TRUE(Enabled(TRADE_CHILD_BTN_VIEW));
            EXPECT_TRUE(Enabled(TRADE_CHILD_BTN_DECLINE));
        } else {
            EXPECT_EQ(Enabled(TRADE_CHILD_BTN_MODIFY), c.modify);
            EXPECT_EQ(Enabled(TRADE_CHILD_BTN_CANCEL), c.cancel);
            EXPECT_EQ(Enabled(TRADE_CHILD_BTN_ACCEPT), c.accept);
            EXPECT_EQ(Enabled(TRADE_CHILD_GOLD_EDIT_PLAYER), c.gold);
        }
        // Surviving windows are destroyed here because Reach creates a new one under the same
        // parent and child code for the next row.
        FrameDestroy(m_win);
    }
}

// What each action sends in each state with nothing in flight (empty: it
// sends nothing).
TEST_F(GmTradeTest, ActionsByState) {
    struct Case {
        uint32_t state;
        std::string accept, modify, drop, cancel;
    };
    // Only edit takes drops, and only submitted takes an accept. In the locked state nothing gets
    // through, not even a close. The modify button sends something different in each of the three
    // other states: submit, retract or unaccept.
    const Case cases[] = {
        {TRADE_STATE_EDIT, "", "OfferGold(0)", "OfferItem(70,1)", "Cancel"},
        {TRADE_STATE_SUBMITTED, "Submit", "UnsetGold", "", "Cancel"},
        {TRADE_STATE_ACCEPTED, "", "Accept", "", "Cancel"},
        {TRADE_STATE_LOCKED, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        struct Action {
            std::function<void()> act;
            std::string expected;
        };
        const Action actions[] = {
            {[this] { Click(TRADE_CHILD_BTN_ACCEPT); }, c.accept},
            {[this] { Click(TRADE_CHILD_BTN_MODIFY); }, c.modify},
            {[this] { Drop(SWORD); }, c.drop},
            {[this] { FrameClose(m_win); }, c.cancel},
        };
        // Each action gets a fresh trade. Run in one window, the first request would stay pending
        // and hide whatever the following actions send.
        for (const Action& action : actions) {
            m_model = {};
            Reach(c.state);
            m_model.sent.clear();
            // The close goes through FrameClose instead of the button. It turns into a "Cancel"
            // request, and the window must still be there afterwards because no answer has come
            // yet.
            action.act();
            std::vector<std::string> expected;
            if (!action.expected.empty())
                expected.push_back(action.expected);
            EXPECT_EQ(m_model.sent, expected);
            EXPECT_TRUE(Alive()) << "a close request is vetoed until the server confirms it";
            FrameDestroy(m_win);
        }
    }
}

TEST_F(GmTradeTest, TheAnswersOfTheWindowAndTheView) {
    Open(true);
    // At the prompt the window exists but does not count as open. Only viewing replaces the prompt
    // with the carts, flips this answer to 1 and tells the parent with 7.
    EXPECT_EQ(CtlSendGet<uint32_t>(m_win, TRADE_MSG_IS_OPEN), 0u);
    EXPECT_EQ(CtlSendGet<uint32_t>(m_win, TRADE_MSG_GET_PARTNER), PARTNER_PLAYER);
    EXPECT_TRUE(Child(TRADE_CHILD_TXT_PROMPT));
    FrameSendMsg(m_win, TRADE_MSG_VIEW, nullptr, nullptr);
    EXPECT_EQ(Info().state, uint32_t(TRADE_STATE_EDIT));
    EXPECT_FALSE(Child(TRADE_CHILD_TXT_PROMPT));
    EXPECT_TRUE(Child(TRADE_CHILD_CART_PLAYER));
    EXPECT_EQ(CtlSendGet<uint32_t>(m_win, TRADE_MSG_IS_OPEN), 1u);
    EXPECT_EQ(s_notified, std::vector<uint32_t>{7});
    EXPECT_TRUE(m_model.sent.empty()) << "viewing sends nothing to the server";
}

TEST_F(GmTradeTest, ARemovalWhileAcceptedUnacceptsThenRevokesAndUnlocksAfterTheLast) {
    Open(false);
    // Each drop is answered before the next one, since the cart holds back a second drop until the
    // first is settled and the model takes one request at a time.
    Drop(SWORD);
    Reply(true);
    Drop(RING);
    Reply(true);
    Notice(UI_MSG_TRADE_FLAGS_CHANGED);
    Click(TRADE_CHILD_BTN_MODIFY);
    Reply(true);
    Click(TRADE_CHILD_BTN_ACCEPT);
    Reply(true);
    ASSERT_EQ(Info().state, uint32_t(TRADE_STATE_ACCEPTED));
    m_model.sent.clear();
    // The cart lets items go only when the player may change the offer; an
    // item that left the inventory goes anyway.
    GmTradeCartItemGone(Child(TRADE_CHILD_CART_PLAYER), SWORD);
    // The first removal has already sent the unaccept, so this one only joins the queue. That
    // gives one request and two queued removals.
    GmTradeCartItemGone(Child(TRADE_CHILD_CART_PLAYER), RING);
    EXPECT_EQ(m_model.sent, std::vector<std::string>{"Accept"});
    EXPECT_EQ(Info().revokeQueueCount, 2u);
    // The answer to the unaccept lets the first retraction out from within the broadcast, and each
    // further answer releases the next. The window stays locked through all three requests, so the
    // player cannot act between two removals.
    Reply(true);
    EXPECT_EQ(m_model.sent, (std::vector<std::string>{"Accept", "RetractItem(70)"}));
    EXPECT_FALSE(Enabled(TRADE_CHILD_BTN_CANCEL)) << "still locked for the queued removal";
    Reply(true);
    EXPECT_EQ(m_model.sent, (std::vector<std::string>{"Accept", "RetractItem(70)", "RetractItem(72)"}));
    EXPECT_FALSE(Enabled(TRADE_CHILD_BTN_CANCEL));
    Reply(true);
    EXPECT_EQ(Info().revokeQueueCount, 0u);
    EXPECT_EQ(Info().state, uint32_t(TRADE_STATE_EDIT));
    EXPECT_TRUE(Enabled(TRADE_CHILD_BTN_CANCEL));
    EXPECT_TRUE(Enabled(TRADE_CHILD_GOLD_EDIT_PLAYER));
}

TEST_F(GmTradeTest, ConfirmationListsOnlyWhenThePartnerOffersFlaggedOrCustomizedItems) {
    struct Case {
        const char* name;
        std::vector<TradeCliOfferEntry> partner;
        std::u16string question;   // empty: accepted at once
    };
    // These two items get one property each, so every list in the question can be tied to its
    // cause: flag 0x40000000 for one and customized for the other. The arrows' own flag 0x80000
    // must not trigger the question.
    World().items[SWORD].flags = 0x40000000;
    World().items[RING].customized = true;
    World().items[80] = {80, 1, TextEncodeId(503), 0x40000000};
    // In the last row the ring is offered first, yet the flagged sword (#500) is listed first
    // under #1110 and the customized ring (#502) follows under #77619. The order comes from the
    // kind of item, not from the offer.
    const Case cases[] = {
        {"no items", {}, u""},
        {"plain items", {{ARROWS, 20}}, u""},
        {"a flagged item", {{SWORD, 1}, {ARROWS, 20}}, u"#1110(#500)+#2+#2+#77620"},
        {"two flagged items", {{SWORD, 1}, {80, 1}}, u"#1110(#500+#2+#503)+#2+#2+#77620"},
        {"flagged and customized", {{RING, 1}, {SWORD, 1}}, u"#1110(#500)+#2+#2+#77619(#502)+#2+#2+#77620"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_model = {};
        Reach(TRADE_STATE_SUBMITTED);
        // Set without any notice to the window, so the question has to be built from the offer as
        // it stands when accept is pressed.
        m_model.partner = c.partner;
        m_model.sent.clear();
        Click(TRADE_CHILD_BTN_ACCEPT);
        const FrameId box = Child(TRADE_CHILD_CONFIRM);
        if (c.question.empty()) {
            EXPECT_FALSE(box);
            EXPECT_EQ(m_model.sent, std::vector<std::string>{"Submit"});
        } else {
            ASSERT_TRUE(box);
            EXPECT_TRUE(m_model.sent.empty());
            TArray<char16_t> text;
            CtlTextMlGetCodedText(FrameGetChild(box, DLG_MSG_CHILD_TEXT), &text);
            EXPECT_EQ(UiGameTextOf(text.Ptr()), c.question);
            // Confirming in the box is what finally sends "Submit". Until then nothing may have
            // reached the trade client.
            FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN6, 0, nullptr);
            EXPECT_EQ(m_model.sent, std::vector<std::string>{"Submit"});
        }
        FrameDestroy(m_win);
    }
}

TEST_F(GmTradeTest, GoldFollowsTheCarriedGoldAndALoweredSubmittedAmountReopensTheOffer) {
    Open(false);
    // 9000 wanted against 5000 carried leaves 5000 in the edit.
    SetGold(9000);
    EXPECT_EQ(CtlSendGet<uint32_t>(Child(TRADE_CHILD_GOLD_EDIT_PLAYER), GOLD_EDIT_MSG_GET), 5000u)
        << "capped by the carried gold";
    SetGold(300);
    EXPECT_TRUE(m_model.sent.empty()) << "in edit a new amount waits for the submit";
    Click(TRADE_CHILD_BTN_MODIFY);
    EXPECT_EQ(m_model.sent, std::vector<std::string>{"OfferGold(300)"});
    Reply(true);
    ASSERT_EQ(Info().state, uint32_t(TRADE_STATE_SUBMITTED));
    // Following is switched on explicitly so that the next loss of gold also reaches the amount
    // already submitted.
    FrameSendMsg(Child(TRADE_CHILD_GOLD_EDIT_PLAYER), GOLD_EDIT_MSG_FOLLOW, reinterpret_cast<void*>(uintptr_t(1)),
                 nullptr);
    // 200 carried is less than the 300 offered, so the edit lowers its amount and reports the
    // change. The window answers by retracting the submitted gold, and once that is accepted the
    // offer is open for editing again.
    World().gold = 200;
    FrameBroadcastMsg(0x100000EA, nullptr, nullptr);
    EXPECT_EQ(m_model.sent, (std::vector<std::string>{"OfferGold(300)", "UnsetGold"}));
    Reply(true);
    EXPECT_EQ(Info().state, uint32_t(TRADE_STATE_EDIT));
    EXPECT_EQ(Info().revokeQueueCount, 0u);
    EXPECT_TRUE(Enabled(TRADE_CHILD_BTN_MODIFY));
}

TEST_F(GmTradeTest, ACancelWithoutARunningTradeClosesAtOnce) {
    // The model now lets a cancel succeed without making it pending. The window has to notice that
    // no answer is on its way and close by itself, unlike a close during a running trade, which
    // waits.
    m_model.session = false;
    Open(false);
    FrameClose(m_win);
    EXPECT_FALSE(Alive());
    EXPECT_TRUE(m_model.sent.empty());
    EXPECT_EQ(s_notified, std::vector<uint32_t>{6});
    EXPECT_EQ(World().chatShown, (std::vector<uigametest::UiGameChatLine>{{10, u"#1113"}}));
}

TEST_F(GmTradeTest, ARequestTheTradeClientRefusesIsAFailedAnswer) {
    Open(false);
    Drop(SWORD);
    Reply(true);
    // Set only after the sword is in the offer, so the steps below can try a submit, a new drop
    // and a removal against a client that is idle but refuses.
    m_model.refuse = true;
    Click(TRADE_CHILD_BTN_MODIFY);
    EXPECT_EQ(Info().transaction, uint32_t(TRADE_TRANSACT_NONE));
    EXPECT_EQ(Info().state, uint32_t(TRADE_STATE_EDIT));
    EXPECT_TRUE(Enabled(TRADE_CHILD_BTN_MODIFY));
    // The ring gets a slot first and is then refused during the drop itself, which leaves only the
    // sword in the cart.
    Drop(RING);
    EXPECT_EQ(CartCount(TRADE_CHILD_CART_PLAYER), 1u) << "the refused drop went back out of the cart";
    // The cart lets the sword go and the retraction is refused. The queue must still run empty, or
    // the window would stay locked for a request that was never sent.
    GmTradeCartTakeOut(Child(TRADE_CHILD_CART_PLAYER), 0);
    EXPECT_EQ(Info().revokeQueueCount, 0u);
    EXPECT_TRUE(Enabled(TRADE_CHILD_BTN_CANCEL));
}

TEST_F(GmTradeTest, ThePartnerChangingTheOfferWhileAcceptedFallsBackAndWarns) {
    Reach(TRADE_STATE_ACCEPTED);
    m_model.partner = {{SWORD, 1}};
    // The reset withdraws the partner's offer from view: accept is disabled, the partner's cart
    // hidden, and the status text counts from 0 until the next count notice.
    Notice(UI_MSG_TRADE_PARTNER_OFFER_RESET);
    EXPECT_EQ(Info().state, uint32_t(TRADE_STATE_SUBMITTED));
    EXPECT_FALSE(Enabled(TRADE_CHILD_BTN_ACCEPT));
    EXPECT_FALSE(FrameIsShown(Child(TRADE_CHILD_CART_PARTNER)));
    TArray<char16_t> status;
    CtlTextGetCodedText(Child(TRADE_CHILD_TXT_PARTNER_MODIFYING), &status);
    EXPECT_EQ(UiGameTextOf(status.Ptr()), u"#1105(\"Ann\",0)");
    Notice(UI_MSG_TRADE_OFFER_COUNT, 3);
    CtlTextGetCodedText(Child(TRADE_CHILD_TXT_PARTNER_MODIFYING), &status);
    EXPECT_EQ(UiGameTextOf(status.Ptr()), u"#1105(\"Ann\",3)");
    // With the offer complete again the cart returns along with the warning that it changed, and
    // the player may accept anew.
    Notice(UI_MSG_TRADE_FLAGS_CHANGED);
    EXPECT_TRUE(FrameIsShown(Child(TRADE_CHILD_CART_PARTNER)));
    EXPECT_TRUE(FrameIsShown(Child(TRADE_CHILD_TXT_WARN_MODIFIED)));
    EXPECT_EQ(CartCount(TRADE_CHILD_CART_PARTNER), 1u);
    EXPECT_TRUE(Enabled(TRADE_CHILD_BTN_ACCEPT));
}

TEST_F(GmTradeTest, TheCompletionSummaryListsBothSides) {
    struct Case {
        const char* name;
        std::vector<TradeCliOfferEntry> partner, own;
        uint32_t partnerGold, ownGold;
        std::vector<uigametest::UiGameChatLine> lines;
    };
    // A side that gave nothing gets no line; #1100 is what the partner gave and #1101 what the
    // player gave. Gold is split at 1000: 999 shows as #2498(999), 1000 as #2499(1), and 1500 as
    // #2501(1,500), which is one thousand and 500 left over.
    const Case cases[] = {
        {"items with a stack and gold on one side",
         {{SWORD, 1}, {ARROWS, 20}},
         {},
         1500,
         0,
         {{10, u"#1100(\"Ann\",#500+#9+#501+#9+#2501(1,500))"}}},
        {"gold only on both", {}, {}, 999, 1000, {{10, u"#1100(\"Ann\",#2498(999))"}, {10, u"#1101(\"Ann\",#2499(1))"}}},
        {"nothing", {}, {}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_model = {};
        World().chatShown.clear();
        s_notified.clear();
        Open(false);
        // The offers are filled in after the window opened and without a notice, so the summary
        // must read them from the trade client when the completion arrives.
        m_model.partner = c.partner;
        m_model.own = c.own;
        m_model.partnerGold = c.partnerGold;
        m_model.ownGold = c.ownGold;
        Notice(UI_MSG_TRADE_COMPLETED);
        EXPECT_FALSE(Alive());
        EXPECT_EQ(World().chatShown, c.lines);
        EXPECT_EQ(s_notified, std::vector<uint32_t>{6});
    }
}

// Any order of the trade client's events: no assertion, and the window is
// never locked without a request in flight.
TEST_F(GmTradeTest, SeededRandomEventsNeverAssertNorLockTheWindowForGood) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        // The generator restarts from the seed each round, so the seed in the trace and the step
        // in the message are enough to find a failing sequence again.
        std::mt19937 random(seed);
        m_model = {};
        Open(random() % 2 == 0);
        for (int step = 0; step < 200; ++step) {
            // A trade may end at any step. The round then goes on with a new window and a clean
            // model, which also clears refuse and any pending request.
            if (!Alive()) {
                m_model = {};
                Open(random() % 2 == 0);
            }
            switch (random() % 16) {
            case 0: Click(TRADE_CHILD_BTN_MODIFY); break;
            case 1: Click(TRADE_CHILD_BTN_ACCEPT); break;
            case 2: Click(TRADE_CHILD_BTN_VIEW); break;
            // Closing is tried in about one step of 64, so that most trades live long enough to
            // reach the later states.
            case 3: if (random() % 4 == 0) FrameClose(m_win); break;
            case 4: Drop(random() % 2 ? SWORD : RING, 1 + random() % 3); break;
            // Indexes 0 to 2 often lie past the end of the cart, which has to be refused without
            // harm.
            case 5: GmTradeCartTakeOut(Child(TRADE_CHILD_CART_PLAYER), random() % 3); break;
            case 6: GmTradeCartItemGone(Child(TRADE_CHILD_CART_PLAYER), random() % 2 ? SWORD : RING); break;
            // Amounts run up to 5999 and so sometimes exceed the 5000 carried, which exercises the
            // cap.
            case 7: SetGold(random() % 6000); break;
            // Two of sixteen events are answers, two thirds of them accepted. Many arrive with no
            // request in flight, and the window must bear that too.
            case 8: case 9: Reply(random() % 3 != 0); break;
            case 10: Notice(UI_MSG_TRADE_FLAGS_CHANGED); break;
            case 11: Notice(UI_MSG_TRADE_PARTNER_OFFER_RESET); break;
            case 12: if (random() % 4 == 0) Notice(UI_MSG_TRADE_STATUS_3); break;
            case 13: Notice(UI_MSG_TRADE_OFFER_COUNT, random()); break;
            case 14: m_model.refuse = random() % 5 == 0; break;
            case 15:
                if (random() % 8 == 0)
                    Notice(random() % 2 ? UI_MSG_TRADE_CANCELLED : UI_MSG_TRADE_COMPLETED);
                else if (FrameId box = Child(TRADE_CHILD_CONFIRM))
                    FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN6, 0, nullptr);
                else
                    Notice(UI_MSG_TRADE_PARTNER_NOTICE);
                break;
            }
            // Info would fail on a closed window, so the checks are skipped and the next step
            // opens a new one.
            if (!Alive())
                continue;
            const GmTradeInfo info = Info();
            // If the window believes a request is running, the model must have one pending.
            // Otherwise no answer would ever release it.
            if (info.transaction != TRADE_TRANSACT_NONE) {
                ASSERT_TRUE(m_model.pending) << "step " << step << ": waiting for an answer that cannot come";
            }
            // The prompt and the locked state are left out because the check relies on an enabled
            // cancel button, and the locked state gives the player no way to act.
            if (info.transaction == TRADE_TRANSACT_NONE && info.state != TRADE_STATE_LOCKED &&
                info.state != TRADE_STATE_NONE) {
                ASSERT_TRUE(Enabled(TRADE_CHILD_BTN_CANCEL)) << "step " << step << ": locked with nothing in flight";
            }
            ASSERT_LE(info.state, uint32_t(TRADE_STATE_LOCKED));
        }
        if (Alive())
            FrameDestroy(m_win);
    }
}

}  // namespace

namespace {

int32_t ShyParentProc(const FrameMsgHdr* hdr, void* msg, void* out) { return FrameCallBaseProc(hdr, msg, out); }

class UiCtlTextShyTest : public uigametest::UiGameTest {};

// The warning over the partner's cart fades while the mouse is over the cart
// and comes back when it leaves.
TEST_F(UiCtlTextShyTest, FadesWhileTheMouseIsOverTheWatchedSibling) {
    // Declared before the frames and destroyed after them, since the parent is destroyed at the
    // end of the body while this is still in scope.
    CTextSourceFake strings;
    strings.SetFallback(u"The offer changed!");
    const FrameId parent = FrameCreate(0, 0, 9, ShyParentProc, 0, nullptr);
    const FrameId cart = FrameCreate(parent, 0x300, 7, ShyParentProc, 0, nullptr);
    const FrameId inside = FrameCreate(cart, 0x300, 0, ShyParentProc, 0, nullptr);
    const CtlTextCreateParam text{TextEncodeId(40466)};
    const FrameId shy = FrameCreate(parent, 0x300, 5, UiCtlTextShyProc, reinterpret_cast<uintptr_t>(&text), nullptr);
    // The watched sibling is named by its child code, here the cart's 7, and not by its frame id.
    CtlSendValue(shy, UI_CTL_TEXT_SHY_MSG_WATCH, 7);
    float w = 0, h = 0;
    FrameGetUiSize(&w, &h);
    FrameSetRect(parent, {0, 0}, {w, h});
    // The cart fills the left half, its inner child the left quarter, and the text the upper right
    // quarter. Nothing overlaps except the child inside the cart, so each mouse position below has
    // one clear meaning.
    FrameSetRect(cart, {0, 0}, {w / 2, h});
    FrameSetRect(inside, {0, 0}, {w / 4, h});
    FrameSetRect(shy, {w / 2, 0}, {w / 2, h / 2});
    Step(16);
    Mouse(int32_t(w / 8), 10);   // over the child inside the cart
    // The fade takes time, so 30 steps of 16 are run before the opacity is compared.
    for (int i = 0; i < 30; ++i)
        Step(16);
    EXPECT_NEAR(FrameGetOpacity(shy), UI_CTL_TEXT_SHY_OPACITY, 0.01f);
    // 3/8 of the width lies right of the inner child, which ends at 1/4, but still left of the
    // cart's edge at 1/2. Moving from the child to the cart itself must not start the text coming
    // back.
    Mouse(int32_t(w * 3 / 8), 10);   // still over the cart
    Step(16);
    EXPECT_NEAR(FrameGetOpacity(shy), UI_CTL_TEXT_SHY_OPACITY, 0.01f);
    // Right of the cart and below the text, which ends at half the height, so the mouse is over
    // neither of them.
    Mouse(int32_t(w * 7 / 8), int32_t(h) - 10);   // off it
    for (int i = 0; i < 60; ++i)
        Step(16);
    EXPECT_NEAR(FrameGetOpacity(shy), 1.0f, 0.01f);
    FrameDestroy(parent);
}

}  // namespace
