// The trade client: one session, the two offers, the one request that may
// wait for the server's answer, and the trade messages of the game channel.
// A test's fake answers first where it has the member.
#include "game/trade/tradecli.h"

#include "base/rtl/log/log.h"
#include "game/comm/commcli.h"
#include "game/trade/trademsg.h"
#include "game/trade/trademsgs.h"
#include "net/msg/msgchannel.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Request kinds, as TradeCliGetPending reports them.
enum : uint32_t {
    // These numbers leave the module through TradeCliGetPending, so renumbering them changes what
    // its callers read.
    PENDING_NONE = 0,
    PENDING_CANCEL = 1,
    PENDING_SUBMIT = 2,
    PENDING_OFFER_ITEM = 3,
    PENDING_ACCEPT = 4,
    PENDING_RETRACT_ITEM = 5,
    PENDING_UNSET_GOLD = 6,
    PENDING_OFFER_GOLD = 7,
};

enum : uint32_t {
    STATUS_ACCEPTED = 0,
    STATUS_REJECTED = 1,
    STATUS_CANCELLED = 2,
    STATUS_LOCKED = 3,
    // Shares the value 0 with STATUS_ACCEPTED but belongs to another message: OnOfferCount
    // compares with it, OnStatus does not.
    STATUS_OFFER_COUNT = 0,
};

// One side's offer. Own entries are added only once the server has accepted them, while the
// partner's arrive through OnPartnerItem.
struct Offer {
    uint32_t gold = 0;
    std::vector<TradeCliOfferEntry> entries;
    void Clear() {
        gold = 0;
        entries.clear();
        // clear alone keeps the capacity; this asks the vector to give the memory back as well.
        entries.shrink_to_fit();
    }
};

// The session. pending and its two arguments form a single request slot: the kind decides what the
// arguments mean, item id and quantity for the two item requests, the amount in pendingArg1 for
// offered gold. They count only while pending is not PENDING_NONE.
struct TradeContext {
    uint32_t flags = 0;
    uint32_t pending = PENDING_NONE;
    uint32_t pendingArg1 = 0;
    uint32_t pendingArg2 = 0;
    Offer own;
    Offer partner;
    std::u16string partnerName;
    bool hasPartnerName = false;
};
TradeContext s_trade;

const TradeCliFake* s_fake = nullptr;

// Fetches one function of the fake, or null if no fake is set or that member is empty. A fake may
// therefore replace some functions and leave the others live.
template <class TMember>
TMember Fake(TMember TradeCliFake::*member) {
    return s_fake ? s_fake->*member : nullptr;
}

MsgConn* s_conn = nullptr;
TradeMsgSendFunc s_connSend = nullptr;

template <class TRecord>
void Send(const TRecord& record) {
    // Does nothing until TradeCliSetMsgConn has supplied both a connection and a send function;
    // the caller is not told.
    if (s_conn && s_connSend)
        s_connSend(s_conn, sizeof record, &record);
}

void Broadcast(uint32_t msgId, void* msg = nullptr) { CommCliBroadcast(msgId, msg); }

// Remembers a request about to be sent; false while another waits.
bool Start(uint32_t kind, uint32_t arg1 = 0, uint32_t arg2 = 0) {
    if (s_trade.pending != PENDING_NONE)
        return false;
    // OnStatus reads only a status code, so this slot is the only link between an answer and its
    // request. A second request in flight could not be told apart from the first.
    s_trade.pending = kind;
    s_trade.pendingArg1 = arg1;
    s_trade.pendingArg2 = arg2;
    return true;
}

// Finds the first own entry with this id, or null. The pointer leads into the vector and holds
// only until the list changes.
const TradeCliOfferEntry* OwnEntry(uint32_t itemId) {
    for (const TradeCliOfferEntry& entry : s_trade.own.entries)
        if (entry.itemId == itemId)
            return &entry;
    return nullptr;
}

// The trade ends: every own item is announced as gone before the final
// message, and nothing of the session stays.
void End(uint32_t finalMsg) {
    // The loop runs over a copy, so a listener that changes the own list during a broadcast cannot
    // invalidate it.
    const std::vector<TradeCliOfferEntry> own = s_trade.own.entries;
    for (const TradeCliOfferEntry& entry : own) {
        UiMsgTradeItem item{entry.itemId};
        Broadcast(UI_MSG_TRADE_ITEM_REMOVED, &item);
    }
    Broadcast(finalMsg);
    // Cleared only after the final message, so the flags and both offers are still in place while
    // it is broadcast.
    s_trade.flags = 0;
    s_trade.pending = PENDING_NONE;
    s_trade.own.Clear();
    s_trade.partner.Clear();
}

// Applies the waiting request to the session. A cancel or submit needs no change here beyond
// freeing the slot: the submitted flag was set when the request went out, and a cancelled trade is
// wound up by its own status.
void Accepted() {
    switch (s_trade.pending) {
    case PENDING_OFFER_ITEM: {
        // Offering item 500 with quantity 3 left 500 and 3 in the arguments, and now {500, 3}
        // joins the list. This comes before the broadcast, so a listener that reads the own offer
        // finds the item.
        s_trade.own.entries.push_back({s_trade.pendingArg1, s_trade.pendingArg2});
        UiMsgTradeItem item{s_trade.pendingArg1};
        Broadcast(UI_MSG_TRADE_ITEM_ADDED, &item);
        s_trade.pendingArg1 = s_trade.pendingArg2 = 0;
        break;
    }
    case PENDING_ACCEPT:
        s_trade.flags &= ~(TRADE_FLAG_GOLD_SET | TRADE_FLAG_SUBMITTED);
        s_trade.pendingArg1 = 0;
        break;
    case PENDING_RETRACT_ITEM: {
        auto& entries = s_trade.own.entries;
        // Id and quantity must both match, and only the first match goes. If none is left, no
        // removal is announced.
        auto found = std::find_if(entries.begin(), entries.end(), [](const TradeCliOfferEntry& e) {
            return e.itemId == s_trade.pendingArg1 && e.quantity == s_trade.pendingArg2;
        });
        if (found != entries.end()) {
            entries.erase(found);
            UiMsgTradeItem item{s_trade.pendingArg1};
            Broadcast(UI_MSG_TRADE_ITEM_REMOVED, &item);
        }
        s_trade.pendingArg1 = s_trade.pendingArg2 = 0;
        break;
    }
    case PENDING_UNSET_GOLD:
        s_trade.flags &= ~TRADE_FLAG_GOLD_SET;
        s_trade.pendingArg1 = 0;
        break;
    case PENDING_OFFER_GOLD:
        // The amount enters the offer only now, although TRADE_FLAG_GOLD_SET has been up since the
        // request was sent.
        s_trade.own.gold = s_trade.pendingArg1;
        s_trade.pendingArg1 = 0;
        break;
    default:
        break;
    }
    // The slot is freed before the closing broadcast, so a listener may start the next request
    // from it. During the item broadcasts above the slot is still taken.
    s_trade.pending = PENDING_NONE;
    Broadcast(UI_MSG_TRADE_REQUEST_ACCEPTED);
}

// Takes back the flags that Request set ahead of the answer, for a submit and for offered gold.
// The own item list needs no repair, since it changes only in Accepted and when the trade is
// cleared.
void Rejected() {
    switch (s_trade.pending) {
    case PENDING_SUBMIT:
        s_trade.flags &= ~TRADE_FLAG_SUBMITTED;
        break;
    case PENDING_OFFER_ITEM:
    case PENDING_RETRACT_ITEM:
        s_trade.pendingArg1 = s_trade.pendingArg2 = 0;
        break;
    case PENDING_OFFER_GOLD:
        s_trade.flags &= ~TRADE_FLAG_GOLD_SET;
        s_trade.pendingArg1 = 0;
        break;
    default:
        break;
    }
    s_trade.pending = PENDING_NONE;
    Broadcast(UI_MSG_TRADE_REQUEST_REJECTED);
}

// ---- Handlers ----

template <class TRecord>
const TRecord& As(const void* record) {
    // An unchecked cast: the record type a handler names must belong to the message id under which
    // TradeMsgHandler returns that handler.
    return *static_cast<const TRecord*>(record);
}

int OnRequest(const void* record, void*) {   // 0
    const uint32_t agent = As<TradeRecvRequest>(record).agent;
    s_trade.flags |= TRADE_FLAG_OPEN;
    // The request is answered at once with the agent it came from, without asking the user.
    TradeSendAnswer answer{};
    answer.agent = agent;
    Send(answer);
    // The first value is 1 here and 0 in OnOpened, which lets a listener tell the two ways of
    // opening apart.
    UiMsgTradeOpened opened{1, agent};
    Broadcast(UI_MSG_TRADE_OPENED, &opened);
    return 1;
}

int OnStatus(const void* record, void*) {   // 1
    // End clears the open flag together with the slot, so a status that arrives after the end
    // finds nothing to settle.
    if (!(s_trade.flags & TRADE_FLAG_OPEN))
        return 1;
    switch (As<TradeRecvStatus>(record).status) {
    case STATUS_ACCEPTED:
        Accepted();
        break;
    case STATUS_REJECTED:
        Rejected();
        break;
    case STATUS_CANCELLED:
        End(UI_MSG_TRADE_CANCELLED);
        break;
    case STATUS_LOCKED:
        // Only passed on; a waiting request keeps its slot.
        Broadcast(UI_MSG_TRADE_STATUS_3);
        break;
    default:
        break;   // later statuses mean nothing to this client
    }
    return 1;
}

int OnOfferCount(const void* record, void*) {   // 2
    const auto& msg = As<TradeRecvOfferCount>(record);
    // The status is always the offer-count status; another is a server
    // fault that changes nothing here.
    if (msg.status != STATUS_OFFER_COUNT) {
        LogMsg(LOG_SEVERITY_ERROR, "Trade: offer count with status %u dropped", uint32_t(msg.status));
        return 1;
    }
    UiMsgTradeOfferCount count{msg.count};
    Broadcast(UI_MSG_TRADE_OFFER_COUNT, &count);
    return 1;
}

int OnFlags(const void* record, void*) {   // 3
    // Replaces the whole word, including the open bit and the flags that Request sets locally.
    s_trade.flags = As<TradeRecvFlags>(record).flags;
    Broadcast(UI_MSG_TRADE_FLAGS_CHANGED);
    return 1;
}

int OnPartnerItem(const void* record, void*) {   // 4
    const auto& msg = As<TradeRecvPartnerItem>(record);
    // Entries are appended as they come: a repeated item id makes a second entry, and nothing is
    // broadcast.
    s_trade.partner.entries.push_back({msg.item, msg.quantity});
    return 1;
}

int OnOpened(const void* record, void*) {   // 5
    s_trade.flags |= TRADE_FLAG_OPEN;
    UiMsgTradeOpened opened{0, As<TradeRecvOpened>(record).agent};
    Broadcast(UI_MSG_TRADE_OPENED, &opened);
    return 1;
}

int OnPartnerNotice(const void*, void*) {   // 6
    Broadcast(UI_MSG_TRADE_PARTNER_NOTICE);
    return 1;
}

int OnPartnerWithdrawn(const void*, void*) {   // 7
    s_trade.partner.Clear();
    // Without this flag Accept is refused until the player submits again. OnPartnerReset sends the
    // same broadcast but leaves the flag alone.
    s_trade.flags &= ~TRADE_FLAG_SUBMITTED;
    Broadcast(UI_MSG_TRADE_PARTNER_OFFER_RESET);
    return 1;
}

int OnPartnerReset(const void*, void*) {   // 8
    s_trade.partner.Clear();
    Broadcast(UI_MSG_TRADE_PARTNER_OFFER_RESET);
    return 1;
}

int OnCompleted(const void*, void*) {   // 9
    End(UI_MSG_TRADE_COMPLETED);
    return 1;
}

}  // namespace

// Maps a message id to its handler, null for an unknown id. TradeMsgRegister hands this function
// to the channel.
MsgHandler TradeMsgHandler(uint32_t id) {
    switch (id) {
    case TRADE_SMSG_REQUEST: return OnRequest;
    case TRADE_SMSG_STATUS: return OnStatus;
    case TRADE_SMSG_OFFER_COUNT: return OnOfferCount;
    case TRADE_SMSG_FLAGS: return OnFlags;
    case TRADE_SMSG_PARTNER_ITEM: return OnPartnerItem;
    case TRADE_SMSG_OPENED: return OnOpened;
    case TRADE_SMSG_PARTNER_NOTICE: return OnPartnerNotice;
    case TRADE_SMSG_PARTNER_WITHDRAWN: return OnPartnerWithdrawn;
    case TRADE_SMSG_PARTNER_RESET: return OnPartnerReset;
    case TRADE_SMSG_COMPLETED: return OnCompleted;
    default: return nullptr;
    }
}

namespace {

// The requests of the live module.
bool Request(const char* operation, uint32_t arg1, uint32_t arg2) {
    // Operations are named by text because a fake's request function receives the same name. The
    // strings must match those in the TradeCli functions below; an unknown one ends in false.
    const std::string op(operation);
    if (!(s_trade.flags & TRADE_FLAG_OPEN)) {
        // Without a session the server's answer would be ignored and the
        // request would wait for good: nothing is sent. A cancel has
        // nothing to cancel and succeeds.
        return op == "Cancel";
    }
    if (op == "Cancel") {
        if (!Start(PENDING_CANCEL))
            return false;
        Send(TradeSendCancel{});
        return true;
    }
    if (op == "Submit") {
        if (!Start(PENDING_SUBMIT))
            return false;
        // Set before the answer comes; Rejected clears it again.
        s_trade.flags |= TRADE_FLAG_SUBMITTED;
        Send(TradeSendSubmit{});
        return true;
    }
    if (op == "OfferItem") {
        if (!Start(PENDING_OFFER_ITEM, arg1, arg2))
            return false;
        TradeSendOfferItem msg{};
        msg.item = arg1;
        // The quantity goes out as one byte and is capped, so 300 is sent as 255 instead of
        // wrapping to 44.
        msg.quantity = uint8_t(std::min<uint32_t>(arg2, 255));
        Send(msg);
        return true;
    }
    if (op == "Accept") {
        // The slot is tested here already, so the result of Start below needs no look. The same
        // holds for the three requests that follow.
        if (s_trade.pending != PENDING_NONE || !(s_trade.flags & TRADE_FLAG_SUBMITTED))
            return false;
        Start(PENDING_ACCEPT);
        Send(TradeSendAccept{});
        return true;
    }
    if (op == "RetractItem") {
        const TradeCliOfferEntry* entry = OwnEntry(arg1);
        if (s_trade.pending != PENDING_NONE || !entry)
            return false;
        // The quantity comes from the stored entry, not from the caller, because Accepted later
        // looks for exactly this pair of id and quantity.
        Start(PENDING_RETRACT_ITEM, entry->itemId, entry->quantity);
        TradeSendRetractItem msg{};
        msg.item = entry->itemId;
        msg.quantity = uint8_t(std::min<uint32_t>(entry->quantity, 255));
        Send(msg);
        return true;
    }
    if (op == "UnsetGold") {
        if (s_trade.pending != PENDING_NONE || !(s_trade.flags & TRADE_FLAG_GOLD_SET))
            return false;
        Start(PENDING_UNSET_GOLD);
        Send(TradeSendUnsetGold{});
        return true;
    }
    if (op == "OfferGold") {
        // The flag goes up when gold is offered, so changing an amount takes an accepted UnsetGold
        // first.
        if (s_trade.pending != PENDING_NONE || (s_trade.flags & TRADE_FLAG_GOLD_SET))
            return false;
        Start(PENDING_OFFER_GOLD, arg1);
        s_trade.flags |= TRADE_FLAG_GOLD_SET;
        TradeSendOfferGold msg{};
        msg.gold = arg1;
        Send(msg);
        return true;
    }
    return false;
}

bool Call(const char* operation, uint32_t arg1 = 0, uint32_t arg2 = 0) {
    if (auto fn = Fake(&TradeCliFake::request))
        return fn(operation, arg1, arg2);
    return Request(operation, arg1, arg2);
}

void Offer(bool partner, uint32_t* gold, uint32_t* count, const TradeCliOfferEntry** entries) {
    // The outputs are cleared before the fake runs, so one that leaves them alone reports an empty
    // offer.
    if (auto fn = Fake(&TradeCliFake::getOffer)) {
        *gold = 0;
        *count = 0;
        *entries = nullptr;
        fn(partner, gold, count, entries);
        return;
    }
    // Callers get a pointer into the session's vector, not a copy; it must not be used after that
    // offer changes. An empty list gives null.
    const auto& offer = partner ? s_trade.partner : s_trade.own;
    *gold = offer.gold;
    *count = uint32_t(offer.entries.size());
    *entries = offer.entries.empty() ? nullptr : offer.entries.data();
}

}  // namespace

// Drops the session silently: unlike End it broadcasts nothing, and the server is not told either.
void TradeCliReset() {
    if (auto fn = Fake(&TradeCliFake::reset)) {
        fn();
        return;
    }
    s_trade.own.Clear();
    s_trade.partner.Clear();
    s_trade.flags = 0;
    s_trade.pending = PENDING_NONE;
    s_trade.pendingArg1 = 0;
}

bool TradeCliCancel() { return Call("Cancel"); }
bool TradeCliSubmit() { return Call("Submit"); }
bool TradeCliAccept() { return Call("Accept"); }
bool TradeCliUnsetGold() { return Call("UnsetGold"); }
bool TradeCliOfferItem(uint32_t itemId, uint32_t quantity) { return Call("OfferItem", itemId, quantity); }
bool TradeCliRetractItem(uint32_t itemId) { return Call("RetractItem", itemId); }
bool TradeCliOfferGold(uint32_t gold) { return Call("OfferGold", gold); }

bool TradeCliIsRequestPending() {
    if (auto fn = Fake(&TradeCliFake::isRequestPending))
        return fn();
    return s_trade.pending != PENDING_NONE;
}

void TradeCliGetOwnOffer(uint32_t* gold, uint32_t* count, const TradeCliOfferEntry** entries) {
    Offer(false, gold, count, entries);
}

void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TradeCliOfferEntry** entries) {
    Offer(true, gold, count, entries);
}

void TradeCliSetPartnerName(const char16_t* name) {
    if (auto fn = Fake(&TradeCliFake::setPartnerName)) {
        fn(name);
        return;
    }
    // The flag separates no name from an empty one. After a null name TradeCliIsPartnerName
    // answers false even for an empty string.
    s_trade.hasPartnerName = name != nullptr;
    s_trade.partnerName = name ? name : u"";
}

bool TradeCliIsPartnerName(const char16_t* name) {
    if (auto fn = Fake(&TradeCliFake::isPartnerName))
        return fn(name);
    return s_trade.hasPartnerName && name && s_trade.partnerName == name;
}

// Only the pointer is kept, so the fake must outlive its use. Null brings the live module back.
void TradeCliSetFake(const TradeCliFake* fake) { s_fake = fake; }

// This and TradeCliGetPending read the live session even while a fake is set.
uint32_t TradeCliGetFlags() { return s_trade.flags; }
uint32_t TradeCliGetPending() { return s_trade.pending; }

void TradeMsgRegister() {
    MsgChannelRegisterModule(TRADE_MSG_CHANNEL, TradeMsgSendTable(), TradeMsgRecvTable(), TradeMsgHandler);
}

void TradeCliSetMsgConn(MsgConn* conn, TradeMsgSendFunc send) {
    // A null send function also drops the connection, so passing null for it detaches the client.
    s_conn = send ? conn : nullptr;
    s_connSend = send;
}
