// The game view's one-choice windows: the trade window (floating dialog
// 53), the NPC dialog (25) and mission selection (42), with the small
// controls the trade window is built from (the carts, the gold display and
// the gold edit). Each window turns what the player does into exactly one
// request of its game client and never sends a choice twice.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Trade window

enum GmTradeState : uint32_t {
    TRADE_STATE_NONE = 0,        // the prompt is shown
    TRADE_STATE_EDIT = 1,        // the own offer is open for changes
    TRADE_STATE_SUBMITTED = 2,   // the own offer is fixed
    TRADE_STATE_ACCEPTED = 3,    // the server confirmed the own acceptance
    TRADE_STATE_LOCKED = 4,      // the own acceptance completed the deal
    TRADE_STATE_CLOSING = 5,     // the cancel is confirmed
};

// The request in flight.
enum GmTradeTransaction : uint32_t {
    TRADE_TRANSACT_NONE = 0,
    TRADE_TRANSACT_CANCEL = 1,
    TRADE_TRANSACT_ACCEPT = 2,
    TRADE_TRANSACT_UNACCEPT = 3,
    TRADE_TRANSACT_OFFER_ITEM = 4,
    TRADE_TRANSACT_REVOKE_ITEM = 5,
    TRADE_TRANSACT_SUBMIT = 6,
    TRADE_TRANSACT_RETRACT = 7,
};

constexpr uint32_t PARTNER_FLAG_CHANGED = 0x1;
constexpr uint32_t PARTNER_FLAG_SUBMITTED = 0x2;

enum GmTradeChild : int32_t {
    TRADE_CHILD_BTN_MODIFY = 0,
    TRADE_CHILD_BTN_CANCEL = 1,
    TRADE_CHILD_BTN_ACCEPT = 2,
    TRADE_CHILD_TXT_PARTNER_OFFER = 3,
    TRADE_CHILD_TXT_PARTNER_MODIFYING = 4,
    TRADE_CHILD_TXT_WARN_MODIFIED = 5,
    TRADE_CHILD_TXT_PLAYER_OFFER = 6,
    TRADE_CHILD_CART_PARTNER = 7,
    TRADE_CHILD_CART_PLAYER = 8,
    TRADE_CHILD_GOLD_PARTNER = 9,
    TRADE_CHILD_GOLD_EDIT_PLAYER = 10,
    TRADE_CHILD_CONFIRM = 11,
    TRADE_CHILD_TXT_PROMPT = 12,
    TRADE_CHILD_BTN_DECLINE = 13,
    TRADE_CHILD_BTN_VIEW = 14,
};

enum GmTradeMsgId : uint32_t {
    TRADE_MSG_VIEW = 70,            // a repeated request with the same partner opens the trade
    TRADE_MSG_IS_OPEN = 71,         // out uint32_t: 1 once the prompt is left
    TRADE_MSG_GET_PARTNER = 72,     // out uint32_t: the partner's player id
    TRADE_MSG_GET_INFO = 73,        // out GmTradeInfo
};

// The creation record is the trade-opened record {incoming, partner player}.
int32_t GmTradeProc(const FrameMsgHdr* hdr, void* msg, void* out);

// What a test reads of a trade window.
struct GmTradeInfo {
    uint32_t state;
    uint32_t transaction;
    uint32_t partnerFlags;
    uint32_t partnerItemCount;
    uint32_t partnerPlayerId;
    uint32_t revokeQueueCount;
};
bool GmTradeGetInfo(FrameId window, GmTradeInfo* info);

// The trade cart: up to TRADE_CART_SLOTS items in a row.
constexpr uint32_t TRADE_CART_SLOTS = 7;
enum GmTradeCartMsgId : uint32_t {
    TRADE_CART_MSG_ADD = 70,          // msg: const GmTradeCartEntry*; no notice
    TRADE_CART_MSG_KEEP_DROP = 71,    // the item dropped last stays
    TRADE_CART_MSG_CLEAR = 72,        // every item leaves (a notice for each)
    TRADE_CART_MSG_UNDO_DROP = 73,    // the item dropped last goes again, without notice
    TRADE_CART_MSG_READ_ONLY = 74,    // value: nonzero keeps the player's hands off
    TRADE_CART_MSG_LOCK = 75,         // value: 1 keeps every item in the cart
    TRADE_CART_MSG_GET_COUNT = 76,    // out uint32_t: items in the cart
    TRADE_CART_MSG_GET_ENTRY = 77,    // msg: index; out GmTradeCartEntry
};
enum GmTradeCartNotifyId : uint32_t {
    TRADE_CART_NOTIFY_DROPPED = 6,    // param: const GmTradeCartEntry*
    TRADE_CART_NOTIFY_LEFT = 7,       // param: const GmTradeCartEntry*
};
struct GmTradeCartEntry {
    uint32_t itemId;
    uint32_t count;
};
// Styles: 0x1000 shows another's items (nothing can be dropped in).
constexpr uint32_t TRADE_CART_STYLE_PARTNER = 0x1000;
int32_t GmTradeCartProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The player drops an item (what a drag of an item ends in); false when the
// cart takes none now.
bool GmTradeCartDrop(FrameId cart, uint32_t itemId, uint32_t count);
// The player takes the item at index out of the cart.
bool GmTradeCartTakeOut(FrameId cart, uint32_t index);
// An item left the inventory: a cart that holds it lets it go.
void GmTradeCartItemGone(FrameId cart, uint32_t itemId);

// The gold display: message 70 shows an amount.
enum : uint32_t { GOLD_MSG_SET = 70 };
int32_t GmGoldProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The gold edit: message 70 {1 or 0} starts or stops following the gold the
// character carries (style 0x4000 follows from the start), which caps the
// amount; message 71 reads the amount; 72 sets it. Notification 6 {amount}
// on every change, a cap's too.
enum : uint32_t {
    GOLD_EDIT_MSG_FOLLOW = 70,
    GOLD_EDIT_MSG_GET = 71,
    GOLD_EDIT_MSG_SET = 72,
};
constexpr uint32_t GOLD_EDIT_STYLE_FOLLOW = 0x4000;
constexpr uint32_t GOLD_EDIT_NOTIFY_CHANGED = 6;
int32_t GmGoldEditProc(const FrameMsgHdr* hdr, void* msg, void* out);
// A carried-gold change reaches the edits that follow it.
void GmGoldEditCarriedChanged(FrameId edit);

// ---------------------------------------------------------------------------
// NPC dialog: the creation record is the notice-text record {source, agent,
// coded text} (UiMsgNoticeText); the answers arrive as agent-dialogue
// notices {type, coded text, value, extra}.

enum GmNpcChild : int32_t {
    GM_NPC_CHILD_NAME = 0,
    GM_NPC_CHILD_BUTTON = 1,   // every bottom button
    GM_NPC_CHILD_VIEW = 2,
};
enum GmNpcPageChild : int32_t {
    GM_NPC_PAGE_CHILD_TEXT = 0,
    GM_NPC_PAGE_CHILD_ANSWER = 1,
    GM_NPC_PAGE_CHILD_LINK = 2,
};
enum GmNpcEntryChild : int32_t {
    GM_NPC_ENTRY_CHILD_TEXT = 0,
    GM_NPC_ENTRY_CHILD_ICON = 1,
    GM_NPC_ENTRY_CHILD_SKILL = 2,
};
enum : uint32_t {
    GM_NPC_PAGE_MSG_CHOOSE = 70,     // value: the choice (sent unless the page was answered)
    GM_NPC_PAGE_MSG_ANSWERED = 71,   // out uint32_t
    GM_NPC_ENTRY_MSG_CLICK = 70,     // as a click of the player
};
constexpr uint32_t GM_NPC_ENTRY_NOTIFY_CLICKED = 6;   // param: const GmNpcAnswer*
constexpr uint32_t GM_NPC_TYPE_BUTTON = 12;
constexpr uint32_t GM_NPC_TYPE_SKILL = 27;   // extra: the skill
constexpr uint32_t GM_NPC_TYPE_URL = 28;     // extra: the URL table's id
constexpr uint32_t GM_NPC_TYPES = 29;
struct GmNpcAnswer {
    uint32_t type;
    uint32_t value;
    uint32_t extra;
};
enum GmNpcIconKind : uint32_t {
    GM_NPC_ICON_NONE = 0,
    GM_NPC_ICON_LARGE = 1,   // 32 x 32
    GM_NPC_ICON_SMALL = 2,   // 16 x 16
    GM_NPC_ICON_SKILL = 3,   // index: the skill
};
struct GmNpcIcon {
    uint32_t kind;
    uint32_t index;   // of the normal image; the highlighted one follows it
};
// The icon of an entry type (with the skill of type 27).
GmNpcIcon GmNpcEntryIcon(uint32_t type, uint32_t extra);
int32_t GmNpcProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmNpcPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmNpcEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);

// ---------------------------------------------------------------------------
// Mission selection: the creation record points to a GmSelectMissionCreate
// (the party window's list and foe options); the choice goes to the parent
// as notification 6 with a GmSelectMissionAnswer.

struct GmFoeOption {
    uint32_t value;
    uint32_t nameText;
    uint32_t descriptionText;
};
struct GmSelectMissionCreate {
    const uint32_t* missions;   // map ids; ids outside the game's table are left out
    uint32_t missionCount;
    const GmFoeOption* foes;    // at least one
    uint32_t foeCount;
};
struct GmSelectMissionAnswer {
    uint32_t mission;
    uint32_t foeValue;
};
enum GmSelectMissionChild : int32_t {
    GM_SELECT_MISSION_CHILD_SELECT = 0,
    GM_SELECT_MISSION_CHILD_CANCEL = 1,
    GM_SELECT_MISSION_CHILD_LIST = 2,    // a view; its page is the frame list of items (code = mission, 0 random)
    GM_SELECT_MISSION_CHILD_FOES = 3,
};
enum GmMissionItemChild : int32_t {
    GM_MISSION_ITEM_CHILD_HIGHLIGHT = 0,
    GM_MISSION_ITEM_CHILD_DESCRIPTION = 1,
    GM_MISSION_ITEM_CHILD_NAME = 2,
    GM_MISSION_ITEM_CHILD_THUMB = 3,
};
enum GmFoeChild : int32_t {
    GM_FOE_CHILD_LIST = 0,
    GM_FOE_CHILD_DESCRIPTION = 1,
    GM_FOE_CHILD_LABEL = 2,
    GM_FOE_CHILD_MISSION = 3,
};
enum : uint32_t {
    GM_FOE_MSG_VALUE = 70,          // out uint32_t: the chosen option's value (index 0: a random one)
    GM_FOE_MSG_SHOW_MISSION = 71,   // value: the mission whose name the panel shows
};
constexpr uint32_t GM_SELECT_MISSION_NOTIFY_CHOSEN = 6;   // param: const GmSelectMissionAnswer*
constexpr uint32_t GM_MISSION_ITEM_NOTIFY_CHOSEN = 8;     // a double click
int32_t GmSelectMissionProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSelectMissionItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSelectMissionFoeProc(const FrameMsgHdr* hdr, void* msg, void* out);

// ---------------------------------------------------------------------------
// Puts the windows into the game view's registry under the names its
// floating-dialog table creates them by.
void GmTradeRegisterProcs();
