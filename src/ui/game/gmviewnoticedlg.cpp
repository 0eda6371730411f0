// The game view's answers to the notices that open, close and feed its
// windows and floating dialogs: vendors, trade, items and the upgrade
// handshake, the party, heroes and pets, templates.
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avinterface.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charuimsg.h"
#include "game/friend/friendcli.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "game/item/itemui.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/trade/tradecli.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/gmcontext.h"
#include "ui/game/gmviewinput_internal.h"
#include "ui/game/gmviewnotice_internal.h"
#include "ui/icons/uiicon.h"
#include "ui/uimsg.h"

namespace {

constexpr int32_t CONTROL_LABEL_NOTICE = 5;
constexpr uint32_t MISSION_FLAG_NO_STAT_DIALOG = 0x40000;
constexpr uint32_t MISSION_WITHOUT_STAT_DIALOG = 212;
constexpr uint32_t STAT_LEVEL_PROGRESS = 9;
constexpr uint32_t STAT_LEVEL_PROGRESS_VALUE = 2;
constexpr uint32_t VENDOR_KIND_NPC = 6;
constexpr uint32_t VENDOR_KIND_LARGE_FIRST = 8;
constexpr uint32_t VENDOR_KIND_LARGE_LAST = 9;
constexpr uint32_t VENDOR_PREF_WINDOW = 92;
constexpr uint32_t VENDOR_LARGE_CLASS_FLAGS = 4;
constexpr uint32_t TEXT_VENDOR_UNKNOWN = 3;
constexpr uint32_t TRADE_SOUND_FILE = 134899;
constexpr uint32_t TRADE_SOUND_FLAGS = 0x2042;
// Indexed by bag slot when UI_MSG_BAG_ADDED arrives: slot 0 sets preference flag 61 and slot 4
// sets 79. The jump to 79 is why this is a table and not a sum; a slot of 5 or more sets nothing.
constexpr uint32_t BAG_SLOT_PREF_FLAGS[] = {61, 62, 63, 64, 79};
constexpr uint32_t FIRST_ITEM_PREF_FLAG = 48;
constexpr uint32_t WORLD_WITH_ITEM_HINT = 1;
// An item of one of these types ends FirstItemHint before the preference is cleared, so the hint
// stays pending for a later item.
constexpr uint32_t ITEM_TYPES_WITHOUT_HINT[] = {6, 20};
constexpr uint32_t PARTY_WINDOW_PREF_FLAG = 36;
constexpr uint32_t PARTY_SEARCH_PREF_WINDOW = 73;
constexpr uint32_t OUTPOST_PARTY_FLAGS = 0x80000;
// Compared with the index field of the party result record, while PARTY_ERROR_WITH_TEXT is
// compared with its code field. The two numbers are not alternatives for one field.
constexpr uint32_t PARTY_ERROR_CODE = 8;
constexpr uint32_t PARTY_ERROR_WITH_TEXT = 80;
constexpr uint32_t CREDITS_DIALOG_CLASS_FLAGS = 0x59;
constexpr uint32_t CREDITS_DIALOG_CHAPTER = 5;
constexpr float CREDITS_DIALOG_SIZE = 300;
constexpr float CREDITS_DIALOG_X = 362;
constexpr float CREDITS_DIALOG_Y = 234;
constexpr uint32_t FRIEND_CATEGORY_MET = FRIEND_CATEGORY_PARTY_MET;
// The two click preferences are stored inverted in the view state, as NO_ flags, while the two
// name preferences below are stored as they are.
constexpr uint32_t PREF_FLAG_CLICK_INTERACTS = 21;
constexpr uint32_t PREF_FLAG_CLICK_WALKS = 23;
constexpr uint32_t PREF_FLAG_ALL_NAMES = 89;
constexpr uint32_t PREF_FLAG_FOE_NAMES = 90;

// The ids that GmViewNoticeDialogIds hands out. Each one has a case in GmViewNoticeDialogMsg, so
// an id added here needs a case there, or it falls to the default and returns false.
const uint32_t SUBSCRIBED[] = {
    UI_MSG_ANNOUNCEMENT,
    UI_MSG_SHOW_MESSAGE,
    UI_MSG_CHAR_ATTRIB_REMOVED,
    UI_MSG_CHAR_ATTRIBS_UPDATED,
    UI_MSG_ACCOUNT_INVENTORY_OPEN,
    UI_MSG_AUTO_TOURN_OPEN,
    UI_MSG_FEAT_BOARD_OPEN,
    UI_MSG_HAIR_STYLE_OPEN,
    UI_MSG_HAIR_STYLE_OPEN2,
    UI_MSG_MERCENARY_ROSTER_OPEN,
    UI_MSG_STORE_NOTICE_ON,
    UI_MSG_NPC_LEAVE,
    UI_MSG_SKILL_CAPTURE_OPEN,
    UI_MSG_CHAR_STAT_CHANGED,
    UI_MSG_VOTE_OPEN,
    UI_MSG_MISSION_VALUE_401,
    UI_MSG_SKILL_PLACE_OPEN,
    UI_MSG_NOTICE_TEXT,
    UI_MSG_VENDOR_OPEN,
    UI_MSG_MISSION_REGION_CHANGED,
    UI_MSG_GUILD_INFO,
    UI_MSG_GUILD_CLEARED,
    UI_MSG_BAG_ADDED,
    UI_MSG_ITEM_REMOVED,
    UI_MSG_ITEM_DELETED,
    UI_MSG_ITEM_UPDATED,
    UI_MSG_ITEM_FILES_READY,
    UI_MSG_BOOK_OPEN,
    UI_MSG_ITEM_PICKED_UP,
    UI_MSG_TOOL_USE_END,
    UI_MSG_TOOL_USE_PROMPT,
    UI_MSG_TOOL_USE_PROMPT_VALUE,
    UI_MSG_ITEM_USE_SOURCE,
    UI_MSG_SKILL_TOME_OPEN,
    UI_MSG_UPGRADE_TARGET,
    UI_MSG_UPGRADE_START,
    UI_MSG_UPGRADE_OPEN,
    UI_MSG_UPGRADE_CLOSE,
    UI_MSG_ITEM_USE_ON_AGENT,
    UI_MSG_ITEM_MOVE,
    UI_MSG_TRADE_START,
    UI_MSG_TRADE_OPENED,
    UI_MSG_PARTY_OWN_SET,
    UI_MSG_PARTY_BUILD_MODE,
    UI_MSG_PARTY_HERO_ADDED,
    UI_MSG_PARTY_HERO_REMOVED,
    UI_MSG_HERO_DEACTIVATED,
    UI_MSG_PARTY_PLAYER_ADDED,
    UI_MSG_PARTY_LOCKED,
    UI_MSG_PARTY_FLAG8,
    UI_MSG_PARTY_FLAG5,
    UI_MSG_PARTY_STATE,
    UI_MSG_PARTY_RESULT,
    UI_MSG_PREF_FLAG_CHANGED,
    UI_MSG_PROMOTION_ENDED,
    UI_MSG_PROMOTION_STARTED,
    UI_MSG_PROMOTION_WARNING,
    UI_MSG_QUEST_COMPLETE_FIRST,
    UI_MSG_QUEST_COMPLETE_FIRST + 1,
    UI_MSG_QUEST_COMPLETE_FIRST + 2,
    UI_MSG_QUEST_COMPLETE_FIRST + 3,
    UI_MSG_QUEST_COMPLETE_FIRST + 4,
    UI_MSG_SCORE_SUMMARY,
    UI_MSG_AUTO_TOURN_TOGGLE,
    UI_MSG_CREDITS_DIALOG,
    UI_MSG_AUTO_TOURN_FEED,
    UI_MSG_DECK_BUILDER_TOGGLE,
    UI_MSG_DYE_OPEN,
    UI_MSG_HELP_OPEN,
    UI_MSG_HERO_PANEL_CLOSE,
    UI_MSG_HERO_PANEL_OPEN,
    UI_MSG_HERO_PANEL_TOGGLE,
    UI_MSG_ACTIONS_SUPPRESSED,
    UI_MSG_PARTY_BATTLE_SHOW,
    UI_MSG_PET_PANEL_CLOSE,
    UI_MSG_PET_PANEL_OPEN,
    UI_MSG_PET_PANEL_TOGGLE,
    UI_MSG_TEMPLATE_CLOSE,
    UI_MSG_TEMPLATE_IS_OPEN,
    UI_MSG_TEMPLATE_LOAD,
    UI_MSG_TEMPLATE_MANAGE,
    UI_MSG_TEMPLATE_SAVE,
    UI_MSG_TEMPLATE_CODE,
};

// Words that must outlive one notice: the item use source and the four words of the upgrade
// handshake. The merchant's agent is kept in the view state instead and is only merged into the
// copy that GmViewGetKeptWords returns.
GmViewKeptWords s_kept{};

// Entries of this table can be null, so the handlers test a call before making it. Where a hook is
// missing, that step is skipped or counts as a zero answer.
const GmViewNoticeCalls& Calls() { return GmViewNotices(); }
// For notices whose pointer is itself the number. GmViewRead, by contrast, reads a record behind
// the pointer; swapping the two would use a number as an address or an address as a number.
uint32_t Value(const void* msg) { return UiMsgValue(msg); }
uintptr_t Param(const void* record) { return reinterpret_cast<uintptr_t>(record); }

// Dialog numbers and child codes differ by a fixed base, so dialog n is the view's child
// GM_VIEW_DIALOG_CODE_FIRST + n. Callers treat a zero result as "not open".
FrameId Dialog(FrameId view, uint32_t dialog) {
    return FrameGetChild(view, GM_VIEW_DIALOG_CODE_FIRST + int32_t(dialog));
}
// Only the address of the record is passed on, not its contents. A caller that hands over a local
// must count on the window copying what it needs while it is made.
FrameId Open(FrameId view, uint32_t dialog, const void* record = nullptr) {
    return GmViewShowFloatingDialog(view, dialog, true, Param(record));
}
void Close(FrameId view, uint32_t dialog) { GmViewShowFloatingDialog(view, dialog, false, 0); }
// The close comes first so that the open does not meet a window built from the previous record.
FrameId Reopen(FrameId view, uint32_t dialog, const void* record) {
    Close(view, dialog);
    return Open(view, dialog, record);
}

bool PartyFlag7() { return PartyCliTestFlag7(); }

void ShowMapLabelsUnlessHeld() {
    // The no-labels flag is cleared even while the labels are held; the hold only keeps them from
    // being shown at this point. With the flag already clear nothing happens, so repeated guild
    // notices do not show the labels again.
    GmViewState& state = GmViewGetState();
    if (!(state.flags & GM_VIEW_FLAG_NO_LABELS))
        return;
    state.flags &= ~GM_VIEW_FLAG_NO_LABELS;
    if (!(state.flags & GM_VIEW_FLAG_LABELS_HELD) && Calls().labelsShow)
        Calls().labelsShow();
}

void MarkStale(uint32_t item) {
    if (Calls().iconMarkStale)
        Calls().iconMarkStale(item);
}

void FriendCategory(uint32_t player, uint32_t category) {
    if (Calls().addPlayerToFriendCategory)
        Calls().addPlayerToFriendCategory(player, category);
}

// ---- Merchants and NPCs
// ------------------------------------------------------------

void NpcDialog(FrameId view, const void* msg) {
    const auto notice = GmViewRead<UiMsgNoticeText>(msg);
    const char16_t* text = GmViewNoticeText(notice.codedText, "NPC dialog");
    // A notice without usable text means the conversation is over: the dialog closes and nothing
    // is opened. The remembered merchant agent is left as it was on this path.
    if (!text || !text[0]) {
        Close(view, GM_DLG_NPC_INTERACT);
        return;
    }
    GmViewCloseNpcDialogs(view);
    Open(view, GM_DLG_NPC_INTERACT, msg);
    // UI_MSG_NPC_LEAVE compares this agent with the selected target to decide whether the NPC
    // dialogs should close.
    GmViewGetState().merchantAgent = notice.agentId;
}

void Vendor(FrameId view, const void* msg) {
    const auto vendor = GmViewRead<UiMsgVendorOpen>(msg);
    // Kind 6 has a dialog of its own; the other kinds share GM_DLG_VENDOR, in a small or a large
    // shape.
    const uint32_t dialog = vendor.kind == VENDOR_KIND_NPC ? GM_DLG_VENDOR_NPC_INTERACT : GM_DLG_VENDOR;
    // A reset starts a new conversation: the old dialog closes before the lookup below, and the
    // agent is remembered. Without a reset the merchant agent is not touched, and an open dialog
    // is simply fed again.
    if (vendor.reset) {
        Close(view, dialog);
        GmViewGetState().merchantAgent = vendor.agentId;
        GmViewCloseNpcDialogs(view);
    }
    const bool large = vendor.kind == VENDOR_KIND_LARGE_FIRST || vendor.kind == VENDOR_KIND_LARGE_LAST;
    FrameId frame = Dialog(view, dialog);
    // An open vendor only hears of the record; a small one that turns
    // large is made again as a large one.
    if (frame && (vendor.kind == VENDOR_KIND_NPC || FrameGetUserData(frame) == 1 || !large)) {
        FrameSendMsg(frame, GM_VIEW_MSG_FEED, const_cast<void*>(msg), nullptr);
        return;
    }
    if (frame)
        Close(view, dialog);
    frame = Open(view, dialog);
    if (!frame)
        return;
    if (vendor.kind != VENDOR_KIND_NPC) {
        // This mark is what the test above reads on the next vendor notice, so it has to be set
        // for both shapes.
        FrameSetUserData(frame, large ? 1 : 0);
        if (large) {
            FrameApplyForm(view, u"GmView-Vendor-Big");
            FrameSetClassFlags(frame, UiCtlDlgProc, VENDOR_LARGE_CLASS_FLAGS, 0);
        } else {
            // The form is applied first and the placement stored under preference window 92 after
            // it, so the stored one has the last word. A large vendor takes its place from its
            // form alone.
            FrameApplyForm(view, u"GmView-Vendor");
            PrefWindow window{};
            PrefGetWindow(VENDOR_PREF_WINDOW, &window);
            FramePlacement placement{};
            PrefWindowToPlacement(&window, &placement);
            FrameSetPlacement(frame, &placement);
        }
    }
    // An agent that is no longer valid gives no name. That case, and a name that fails validation,
    // both end in the title from TEXT_VENDOR_UNKNOWN.
    const char16_t* name = AvValidate(vendor.agentId) ? CharCliAgentGetName(vendor.agentId) : nullptr;
    // The name is nested: a title decodes a whole text, not a bare name.
    FrameSetTitle(frame, name && TextValidateCoded(name)
                             ? TextEncode(GM_VIEW_LITERAL_TEXT, TEXT_PARAM_SEGMENT_FIRST, name, 0u)
                             : TextEncodeId(TEXT_VENDOR_UNKNOWN));
    // The dialog was opened without a record, so a new window gets the vendor data here, by the
    // same message that feeds one already open.
    FrameSendMsg(frame, GM_VIEW_MSG_FEED, const_cast<void*>(msg), nullptr);
}

// ---- Trade
// -----------------------------------------------------------------------------

void TradeRequest(FrameId view, const void* msg) {
    const uint32_t agent = GmViewRead<UiMsgAgentChanged>(msg).agentId;
    // The target may have gone since the button was pressed.
    if (!agent || !AvValidate(agent))
        return GmViewNoticeRefused("AvValidate(targetAgentId)", UI_MSG_TRADE_START, agent);
    // With a trade window up, the window is asked for its partner's player id, and the target
    // agent is turned into a player id to match. An agent without a player is refused before the
    // running trade is touched.
    if (FrameId trade = Dialog(view, GM_DLG_TRADE)) {
        const uint32_t player = AvCharGetPlayerId(agent);
        if (!player)
            return GmViewNoticeRefused("targetPlayerId", UI_MSG_TRADE_START, agent);
        // Zero stands for no answer. The target's player id is known to be non-zero here, so a
        // window that does not reply counts as trading with someone else.
        uint32_t partner = 0;
        FrameSendMsg(trade, GM_VIEW_MSG_PARTNER, nullptr, &partner);
        // If the window shows player 12 and the target is player 15, the window closes, the
        // running trade is cancelled and only then is the new one requested. If both are 15, no
        // request is sent and the window gets an empty feed.
        if (partner != player) {
            Close(view, GM_DLG_TRADE);
            TradeCliCancel();
            CharCliRequestTrade(agent);
        } else {
            FrameSendMsg(trade, GM_VIEW_MSG_FEED, nullptr, nullptr);
        }
        return;
    }
    CharCliRequestTrade(agent);
}

void TradeOpened(FrameId view, const void* msg) {
    const auto opened = GmViewRead<UiMsgTradeOpened>(msg);
    if (Dialog(view, GM_DLG_TRADE))
        // A second opening while the window is up: the window follows the
        // trade client on its own.
        return;
    const uint32_t agent = opened.agentId;
    if (!agent || !AvValidate(agent))
        return;
    FriendCategory(AvCharGetPlayerId(agent), FRIEND_CATEGORY_TRADED);
    const char16_t* form = u"GmView-Trade";
    // The answered case plays the sound and uses the prompt form, leaving the inventory alone.
    // Otherwise the inventory opens beside the trade and the trade button is hidden.
    if (opened.answered) {
        GmViewPlayFile(TRADE_SOUND_FILE, TRADE_SOUND_FLAGS);
        form = u"GmView-Trade-Prompt";
    } else {
        Open(view, GM_DLG_INVENTORY);
        GmViewSetControlShown(view, GM_VIEW_CONTROL_TRADE_BUTTON, false, GM_VIEW_SHOW_PLAYER);
    }
    Open(view, GM_DLG_TRADE, msg);
    // The form is applied to the whole view, after the trade window exists, as the vendor, book
    // and redirect windows also do.
    FrameApplyForm(view, form);
}

// ---- Items
// -------------------------------------------------------------------------------

void FirstItemHint(FrameId view, const void* msg) {
    const uint32_t item = GmViewRead<uint32_t>(msg);
    // The preference flag means the hint is still due. It is cleared at the end of this function,
    // so the hint is given once.
    if (!item || !PrefGetFlag(FIRST_ITEM_PREF_FLAG))
        return;
    if (MissionCliGetMissionWorld() == WORLD_WITH_ITEM_HINT) {
        // An item that does not validate, or a missing hook, gives type 0. That is not one of the
        // excluded types, so the hint goes ahead.
        const uint32_t type = ItemCliValidate(item) && Calls().itemType ? Calls().itemType(item) : 0;
        if (type == ITEM_TYPES_WITHOUT_HINT[0] || type == ITEM_TYPES_WITHOUT_HINT[1])
            return;
        if (FrameId inventory = Open(view, GM_DLG_INVENTORY))
            FrameSendMsg(inventory, GM_VIEW_MSG_PARTNER, nullptr, nullptr);
    }
    // Outside the hint's world this is reached without opening a window: the first item picked up
    // there uses up the hint silently.
    PrefSetFlag(FIRST_ITEM_PREF_FLAG, 0);
}

void SkillTome(FrameId view, const void* msg) {
    struct Tome {
        uint32_t item, a, b;
    };
    const auto tome = GmViewRead<Tome>(msg);
    // The old window closes before the item is checked, so a notice for an item that does not
    // validate still removes the tome shown before.
    Close(view, GM_DLG_SKILL_TOME);
    if (!ItemCliValidate(tome.item))
        return;
    // The title is replaced only when the item's name validates as coded text; otherwise the
    // window keeps the title it was made with.
    if (FrameId frame = Open(view, GM_DLG_SKILL_TOME, &tome))
        if (const char16_t* name = ItemCliGetName(tome.item, 0, 0); name && TextValidateCoded(name))
            FrameSetTitle(frame, TextEncode(GM_VIEW_LITERAL_TEXT, TEXT_PARAM_SEGMENT_FIRST, name, 0u));
}

void ItemMove(FrameId view, const void* msg) {
    const auto move = GmViewRead<UiMsgItemMove>(msg);
    if (!ItemCliValidate(move.itemId))
        return GmViewNoticeRefused("item to move", UI_MSG_ITEM_MOVE, move.itemId);
    // A split moves nothing here. It replaces an earlier split window and hands the new one the
    // item and its destination.
    if (move.split) {
        if (FrameId split = FrameGetChild(view, GM_VIEW_CONTROL_SPLIT))
            FrameDestroy(split);
        struct {
            // This record lives only to the end of the block, so the window procedure has to take
            // the three words while the frame is being created.
            uint32_t item, bag, slot;
        } param{move.itemId, move.bag, move.slot};
        FrameId split = FrameCreate(view, 32, GM_VIEW_CONTROL_SPLIT, GmViewProcOrPlaceholder("GmItemSplitProc"),
                                    Param(&param), nullptr);
        (void)split;
        return;
    }
    // A move without a split takes the whole stack: the quantity is read from the item client at
    // this moment, not from the notice.
    if (Calls().itemMoveToBag)
        Calls().itemMoveToBag(move.itemId, ItemCliGetQuantity(move.itemId), move.bag, move.slot);
}

// ---- Party, heroes and pets
// ---------------------------------------------------------------

// The party window starts over with the party as it now is (a view
// without one gets none).
void RemakePartyWindow(FrameId view) {
    if (!FrameGetChild(view, GM_VIEW_CONTROL_PARTY_MAIN))
        return;
    // The old window has to go first because the new one takes the same child code.
    GmViewDestroyChildren(view, GM_VIEW_CONTROL_PARTY_MAIN);
    FrameCreate(view, 0, GM_VIEW_CONTROL_PARTY_MAIN, GmViewProcOrPlaceholder("PtFrameProc"), 0, u"Party");
}

void PartyChanged(FrameId view, const void* msg) {
    const uint32_t party = GmViewRead<uint32_t>(msg);
    const uint32_t controlled = AvGetControlledAgent();
    const uint32_t count = PartyCliGetSlotCount(party);
    // Members are added to the met category if they have a valid agent and are not the controlled
    // character. The walk ends at the first slot that cannot be read, but the rebuilding below
    // still runs.
    for (uint32_t i = 0; i < count; ++i) {
        PartyCliSlot slot{};
        if (!PartyCliGetSlot(party, i, &slot))
            break;
        const uint32_t agent = CharCliPlayerGetAgent(slot.id);
        if (agent && AvValidate(agent) && agent != controlled)
            FriendCategory(slot.id, FRIEND_CATEGORY_MET);
    }
    RemakePartyWindow(view);
    if (Calls().heroCommanderRebuild)
        Calls().heroCommanderRebuild();
}

// The hero's panel, by its commander slot; GM_DLG_COUNT when the hero has
// no usable entry (the server spoke of a hero the player has no slot for).
uint32_t HeroPanel(uint32_t msgId, uint32_t hero) {
    const GmHeroCommanderEntry* entry = GmHeroCommanderFind(hero);
    if (!entry) {
        GmViewNoticeRefused("commander", msgId, hero);
        return GM_DLG_COUNT;
    }
    // The bound keeps the sum below inside the block of agent commander dialogs. Without it a
    // larger slot would name an unrelated dialog.
    if (entry->slot >= GM_DLG_AGENT_COMMANDERS) {
        GmViewNoticeRefused("commander->slotIndex < DLG_AGENT_COMMANDERS", msgId, entry->slot);
        return GM_DLG_COUNT;
    }
    // The panels are numbered in slot order, so a hero in slot 2 has dialog
    // GM_DLG_AGENT_COMMANDER0 + 2. PetPanelOpen relies on the same offset.
    return GM_DLG_AGENT_COMMANDER0 + entry->slot;
}

void HeroPanelOpen(FrameId view, uint32_t msgId, uint32_t hero) {
    const uint32_t dialog = HeroPanel(msgId, hero);
    if (dialog == GM_DLG_COUNT)
        return;
    // Slot and agent are both settled before anything is opened, so a refused hero leaves no empty
    // panel behind.
    const uint32_t agent = Calls().heroAgent ? Calls().heroAgent(hero) : 0;
    if (!agent)
        return GmViewNoticeRefused("heroData->agentId", msgId, hero);
    // The panel is fed the hero's agent id, not the hero id that the notice carried.
    if (FrameId panel = Open(view, dialog))
        FrameSendMsg(panel, GM_VIEW_MSG_FEED, UiMsgWord(agent), nullptr);
}

void HeroPanel(FrameId view, uint32_t msgId, const void* msg) {
    const uint32_t hero = GmViewRead<uint32_t>(msg);
    switch (msgId) {
    case UI_MSG_HERO_PANEL_CLOSE: {
        // Closing also goes through the commander entry, so a hero whose entry is already gone can
        // no longer be matched to a panel. HeroLeft and HeroDeactivated depend on this order.
        const uint32_t dialog = HeroPanel(msgId, hero);
        if (dialog != GM_DLG_COUNT)
            if (FrameId panel = Dialog(view, dialog))
                FrameClose(panel);
        return;
    }
    case UI_MSG_HERO_PANEL_OPEN:
        return HeroPanelOpen(view, msgId, hero);
    // The remaining id is the toggle: an open panel closes, and a missing one takes the same path
    // as an open request, with the same refusals.
    default: {
        const uint32_t dialog = HeroPanel(msgId, hero);
        if (dialog == GM_DLG_COUNT)
            return;
        if (FrameId panel = Dialog(view, dialog))
            FrameClose(panel);
        else
            HeroPanelOpen(view, msgId, hero);
        return;
    }
    }
}

void HeroJoined(const void* msg) {
    const auto joined = GmViewRead<PartyCliHeroMsg>(msg);
    // The skill list hears of each hero that joins the party, whoever owns it; only the commander
    // slot below is reserved for the local player's own.
    if (const auto notice = Calls().skillListNotice)
        notice(UI_MSG_PARTY_HERO_ADDED, msg);
    // An owner of 0 is ruled out first, so a hero without an owner cannot match a local player id
    // that is itself still 0.
    if (joined.ownerPlayerId && joined.ownerPlayerId == MissionCliGetPlayerId() && Calls().heroCommanderCreate)
        Calls().heroCommanderCreate(joined.agentId);
}

void HeroLeft(const void* msg) {
    const auto left = GmViewRead<PartyCliHeroRemovedMsg>(msg);
    if (!left.ownerPlayerId || left.ownerPlayerId != MissionCliGetPlayerId())
        return;
    UiMsgAgentChanged hero{left.agentId};
    // The broadcast comes before the commander entry is removed. HeroPanel finds the panel through
    // that entry, so the other order would leave the panel open with no way to look it up.
    FrameBroadcastMsg(UI_MSG_HERO_PANEL_CLOSE, &hero, nullptr);
    if (Calls().heroCommanderRemove)
        Calls().heroCommanderRemove(left.agentId);
}

// The character client knows only the local player's heroes: one that
// leaves the map frees its commander slot (one that comes takes a slot,
// gmviewnotice.cpp).
void HeroDeactivated(const void* msg) {
    if (!msg)
        return GmViewNoticeRefused("hero record", UI_MSG_HERO_DEACTIVATED, 0);
    const auto hero = GmViewRead<CharCliHero>(msg);
    UiMsgAgentChanged closed{hero.hero};
    // The panel closes before the slot is freed, for the same reason as in HeroLeft. No owner test
    // is needed here.
    FrameBroadcastMsg(UI_MSG_HERO_PANEL_CLOSE, &closed, nullptr);
    if (Calls().heroCommanderRemove)
        Calls().heroCommanderRemove(hero.hero);
}

// A pet panel answers with the pet it shows, whatever it was asked.
bool PetPanelShows(FrameId panel, uint32_t pet) {
    // Starts at 0, so a panel that gives no answer does not match a real pet id.
    uint32_t shown = 0;
    FrameSendMsg(panel, GM_VIEW_MSG_FEED, UiMsgWord(pet), &shown);
    return shown == pet;
}

void PetPanelsClose(FrameId view, uint32_t pet) {
    // The range covers the player's pet panel and the seven hero ones, and relies on their dialog
    // numbers being consecutive. It does not stop at the first match, so each panel showing the
    // pet closes.
    for (uint32_t dialog = GM_DLG_PET_COMMANDER_PLAYER; dialog <= GM_DLG_PET_COMMANDER_HERO0 + 6; ++dialog)
        if (FrameId panel = Dialog(view, dialog))
            if (PetPanelShows(panel, pet))
                Close(view, dialog);
}

void PetPanelOpen(FrameId view, uint32_t msgId, uint32_t pet) {
    uint32_t owner = 0;
    if (!Calls().petOwner || !Calls().petOwner(pet, &owner))
        return GmViewNoticeRefused("success", msgId, pet);
    uint32_t dialog = GM_DLG_PET_COMMANDER_PLAYER;
    // A pet of the controlled agent uses the player's panel. For another owner the path runs from
    // owner agent to hero to commander slot, and a failure at one of these steps opens nothing.
    if (owner != AvGetControlledAgent()) {
        const uint32_t hero = Calls().heroOfAgent ? Calls().heroOfAgent(owner) : 0;
        if (!hero)
            return GmViewNoticeRefused("pet owner", msgId, owner);
        const uint32_t panel = HeroPanel(msgId, hero);
        if (panel == GM_DLG_COUNT)
            return;
        // The hero's slot is carried over to the pet panels: a hero in slot 3 has panel
        // GM_DLG_AGENT_COMMANDER0 + 3, so its pet gets GM_DLG_PET_COMMANDER_HERO0 + 3.
        dialog = GM_DLG_PET_COMMANDER_HERO0 + (panel - GM_DLG_AGENT_COMMANDER0);
    }
    // The pet id itself travels in the pointer, since Open turns the pointer back into a plain
    // number. It must not be read as an address.
    Open(view, dialog, reinterpret_cast<const void*>(uintptr_t(pet)));
}

// ---- Templates
// ---------------------------------------------------------------------------

void TemplateDialog(FrameId view, uint32_t dialog, const void* msg, bool reopen) {
    // Without reopen, a dialog that is already up stays as it is and the new record is dropped.
    // Only the template code dialogs ask for a reopen, so that a newly received code replaces the
    // one shown.
    if (reopen)
        Close(view, dialog);
    if (!Dialog(view, dialog))
        Open(view, dialog, msg);
}

// ---- Windows
// -----------------------------------------------------------------------------

void PromotionHint(FrameId view, uint32_t kind, const void* msg) {
    // Asked before the old hint is destroyed. It decides at the end whether the new one fades in,
    // so a hint that replaces another appears at once instead of fading again.
    const bool existed = FrameGetChild(view, GM_VIEW_CONTROL_PROMOTION) != 0;
    GmViewDestroyChildren(view, GM_VIEW_CONTROL_PROMOTION);
    struct {
        // Kind is the distance of the message id from UI_MSG_PROMOTION_ENDED. The record pointer
        // is passed through without a copy.
        uint32_t kind;
        const void* record;
    } param{kind, msg};
    FrameId hint = FrameCreate(view, kind == 0 ? 816 : 800, GM_VIEW_CONTROL_PROMOTION,
                               GmViewProcOrPlaceholder("GmPromotionProc"), Param(&param), nullptr);
    if (!hint)
        return;
    FrameSetMouseFlags(hint, 17, 0);
    float size[2]{};
    GmViewGetSize(size);
    // Kind 0 is centred and the others sit near the left edge. In a view of 1024 by 768, kind 0
    // goes to (337, 320) and the others to (25, 570), both 350 by 128.
    if (kind == 0)
        FrameSetRect(hint, {(size[0] - 350) / 2, (size[1] - 128) / 2}, {350, 128});
    else
        FrameSetRect(hint, {25, size[1] - 198}, {350, 128});
    if (!existed)
        FrameFadeOpacity(hint, 0, 1, 0.5f, FRAME_FADE_FROM_SOURCE);
}

void PrefFlagChanged(FrameId view, const void* msg) {
    const auto change = GmViewRead<PrefMsgValue>(msg);
    GmViewState& state = GmViewGetState();
    auto set = [&](uint32_t flag, bool on) {
        if (on)
            state.flags |= flag;
        else
            state.flags &= ~flag;
    };
    switch (change.pref) {
    case PREF_FLAG_CLICK_INTERACTS:
        set(GM_VIEW_FLAG_NO_CLICK_INTERACT, !change.value);
        break;
    case PREF_FLAG_CLICK_WALKS:
        set(GM_VIEW_FLAG_NO_CLICK_WALK, !change.value);
        break;
    case PREF_FLAG_ALL_NAMES:
    case PREF_FLAG_FOE_NAMES:
        set(change.pref == PREF_FLAG_ALL_NAMES ? GM_VIEW_FLAG_ALL_NAMES : GM_VIEW_FLAG_FOE_NAMES, change.value != 0);
        // The mask is computed from the whole set of view flags, so the changed flag has to be
        // stored first. The map and observing states go in too, because the preferences alone do
        // not decide the mask.
        AvSetLabelFilterA(GmViewNamePlateMask(state.flags, GmViewInputGameMap(), GmViewInputObserving()));
        break;
    default:
        // The selection, camera and walking options are their owners' to
        // follow.
        break;
    }
    (void)view;
}

void PartyError(FrameId view, const void* msg) {
    const auto error = GmViewRead<PartyCliBattleResultMsg>(msg);
    // Other result indexes are ignored, and so is the whole notice while party flag 7 is off. In
    // both cases an error box already on screen stays.
    if (!PartyFlag7() || error.index != PARTY_ERROR_CODE)
        return;
    GmViewDestroyChildren(view, GM_VIEW_CONTROL_PARTY_ERROR);
    // Only code 80 brings its own text. For other codes the box is still created, with a null text
    // as its parameter.
    const char16_t* text =
        error.code == PARTY_ERROR_WITH_TEXT ? GmViewNoticeText(error.codedText, "party error") : nullptr;
    FrameCreate(view, 0, GM_VIEW_CONTROL_PARTY_ERROR, GmViewProcOrPlaceholder("UiErrorBoxProc"), Param(text), nullptr);
}

void CreditsDialog(FrameId view) {
    // This window has its own child code, apart from the credits that UI_MSG_MISSION_VALUE_401
    // opens with the same procedure, so the two do not block each other. A second request while it
    // is up does nothing.
    if (FrameGetChild(view, GM_VIEW_CONTROL_CREDITS_DIALOG))
        return;
    FrameId credits =
        FrameCreate(view, 0x1020, GM_VIEW_CONTROL_CREDITS_DIALOG, GmViewProcOrPlaceholder("CreditsProc"), 0, nullptr);
    if (!credits)
        return;
    FrameAddClass(credits, UiCtlDlgProc, CREDITS_DIALOG_CLASS_FLAGS);
    FrameSetRect(credits, {CREDITS_DIALOG_X, CREDITS_DIALOG_Y}, {CREDITS_DIALOG_SIZE, CREDITS_DIALOG_SIZE});
    // The fixed chapter goes in through the same feed message that gives the other credits window
    // the mission's value.
    FrameSendMsg(credits, GM_VIEW_MSG_FEED, UiMsgWord(CREDITS_DIALOG_CHAPTER), nullptr);
}

}  // namespace

// The count must point to valid storage, as it is written without a test. The returned array is
// static, so it stays valid and is not the caller's to free.
const uint32_t* GmViewNoticeDialogIds(uint32_t* count) {
    *count = uint32_t(std::size(SUBSCRIBED));
    return SUBSCRIBED;
}

GmViewKeptWords& GmViewNoticeKept() { return s_kept; }
// The kept state lies in two places, and both are cleared together so that a stale merchant or
// upgrade does not carry over.
void GmViewNoticeForgetKept() {
    s_kept = GmViewKeptWords{};
    GmViewGetState().merchantAgent = 0;
}
// Returns a snapshot, whereas GmViewNoticeKept gives access to the live words. The merchant agent
// is filled in from the view state, where the handlers store it.
GmViewKeptWords GmViewGetKeptWords() {
    GmViewKeptWords kept = s_kept;
    kept.merchantAgent = GmViewGetState().merchantAgent;
    return kept;
}

// Depending on the id, msg is a record, a coded text or the number itself, so each case must read
// it in its own way. The result is true for a notice dealt with here, even a refused one. It is
// false for unknown ids and for the guild and preference notices, whose work is done all the same.
// Only two queries write to out.
bool GmViewNoticeDialogMsg(FrameId view, uint32_t msgId, void* msg, void* out) {
    switch (msgId) {
    case UI_MSG_ANNOUNCEMENT:
        // The message is the coded text itself, not a record holding it. Text that cannot be used
        // leaves the current announcement on screen.
        if (GmViewNoticeText(static_cast<const char16_t*>(msg), "announcement"))
            Reopen(view, GM_DLG_ANNOUNCEMENT, msg);
        return true;
    case UI_MSG_SHOW_MESSAGE:
        if (Calls().labelNotice)
            Calls().labelNotice(view, CONTROL_LABEL_NOTICE, msg);
        return true;
    case UI_MSG_CHAR_ATTRIB_REMOVED:
    case UI_MSG_CHAR_ATTRIBS_UPDATED:
        if (Calls().skillListNotice)
            Calls().skillListNotice(msgId, msg);
        return true;
    case UI_MSG_ACCOUNT_INVENTORY_OPEN:
        Reopen(view, GM_DLG_INV_ACCOUNT, msg);
        return true;
    case UI_MSG_AUTO_TOURN_OPEN:
        Reopen(view, GM_DLG_AUTO_TOURN, msg);
        return true;
    case UI_MSG_FEAT_BOARD_OPEN:
        // A board that is already open is left alone. A new one gets the notice under its original
        // id instead of the general feed message.
        if (!Dialog(view, GM_DLG_FEAT_BOARD))
            if (FrameId board = Open(view, GM_DLG_FEAT_BOARD))
                FrameSendMsg(board, msgId, msg, nullptr);
        return true;
    case UI_MSG_HAIR_STYLE_OPEN:
    case UI_MSG_HAIR_STYLE_OPEN2:
        Open(view, GM_DLG_HAIR_STYLE);
        return true;
    case UI_MSG_MERCENARY_ROSTER_OPEN:
        Open(view, GM_DLG_MERCENARY_ROSTER);
        return true;
    case UI_MSG_STORE_NOTICE_ON:
        FrameBroadcastMsg(UI_MSG_SHOW_STORE_NOTICE, UiMsgWord(1), nullptr);
        return true;
    case UI_MSG_NPC_LEAVE:
        // The dialogs stay if the player still has the merchant selected; walking is stopped in
        // both cases.
        if (AvSelectGetTarget() != GmViewGetState().merchantAgent)
            GmViewCloseNpcDialogs(view);
        if (Calls().walkStop)
            Calls().walkStop();
        return true;
    case UI_MSG_SKILL_CAPTURE_OPEN:
        Reopen(view, GM_DLG_SKILL_CAPTURE, msg);
        return true;
    case UI_MSG_CHAR_STAT_CHANGED: {
        const uint32_t stat = Value(msg);
        // These missions never open the deck builder from here, and without the stat hook there is
        // no value to test. Otherwise it opens when stat 9 changes and now reads exactly 2.
        if ((MissionCliGetMissionFlags() & MISSION_FLAG_NO_STAT_DIALOG) ||
            MissionCliGetMission() == MISSION_WITHOUT_STAT_DIALOG || !Calls().statValue)
            return true;
        if (stat == STAT_LEVEL_PROGRESS && Calls().statValue(stat) == STAT_LEVEL_PROGRESS_VALUE)
            Open(view, GM_DLG_DECK_BUILDER);
        return true;
    }
    case UI_MSG_VOTE_OPEN: {
        // The window keeps what it needs of the record while it is made.
        UiMsgVoteOpen vote = GmViewRead<UiMsgVoteOpen>(msg);
        Open(view, GM_DLG_VOTE, &vote);
        return true;
    }
    case UI_MSG_MISSION_VALUE_401:
        // Only the first notice has an effect while the credits are up: a later value is not
        // passed to the existing window.
        if (!FrameGetChild(view, GM_VIEW_CONTROL_CREDITS)) {
            FrameId credits =
                FrameCreate(view, 128, GM_VIEW_CONTROL_CREDITS, GmViewProcOrPlaceholder("CreditsProc"), 0, nullptr);
            if (credits) {
                FrameSetPriority(credits, -4);
                FrameSendMsg(credits, GM_VIEW_MSG_FEED, UiMsgWord(GmViewRead<UiMsgMissionValue>(msg).value), nullptr);
            }
        }
        return true;
    case UI_MSG_SKILL_PLACE_OPEN:
        GmViewCloseNpcDialogs(view);
        Open(view, GM_DLG_SKILL_PLACE, msg);
        GmViewGetState().merchantAgent = GmViewRead<UiMsgSkillPlaceOpen>(msg).agentId;
        return true;
    case UI_MSG_NOTICE_TEXT:
        NpcDialog(view, msg);
        return true;
    case UI_MSG_VENDOR_OPEN:
        Vendor(view, msg);
        return true;
    case UI_MSG_MISSION_REGION_CHANGED:
        // The mission client sends the district number itself, not a record
        // holding it.
        GmViewFeedDistrict(view, UiMsgValue(msg));
        return true;
    case UI_MSG_GUILD_INFO:
    case UI_MSG_GUILD_CLEARED:
        ShowMapLabelsUnlessHeld();
        return false;
    case UI_MSG_BAG_ADDED: {
        const uint32_t slot = GmViewWordAt(msg, 1);
        if (slot < std::size(BAG_SLOT_PREF_FLAGS))
            PrefSetFlag(BAG_SLOT_PREF_FLAGS[slot], 1);
        return true;
    }
    case UI_MSG_ITEM_REMOVED:
        // The item id is the second word of a removal record but the first word of a deletion
        // record, hence the two cases.
        MarkStale(GmViewWordAt(msg, 1));
        return true;
    case UI_MSG_ITEM_DELETED:
        MarkStale(GmViewRead<uint32_t>(msg));
        return true;
    case UI_MSG_ITEM_UPDATED:
    case UI_MSG_ITEM_FILES_READY: {
        const uint32_t item = GmViewRead<uint32_t>(msg);
        // Marked before the broadcast, so a listener that redraws its icon at once finds it
        // already marked as stale.
        MarkStale(item);
        FrameBroadcastMsg(UI_MSG_ICON_UPDATED, UiMsgWord(item), nullptr);
        return true;
    }
    case UI_MSG_BOOK_OPEN: {
        GmViewCloseNpcDialogs(view);
        FrameId book = FrameGetChild(view, GM_VIEW_CONTROL_BOOK);
        // The form is applied only when the book is made; one that is already open keeps its place
        // and just gets the new record.
        if (!book) {
            book = FrameCreate(view, 32, GM_VIEW_CONTROL_BOOK, GmViewProcOrPlaceholder("BkMainProc"), 0, u"Book");
            FrameApplyForm(view, u"GmView");
        }
        if (book)
            FrameSendMsg(book, GM_VIEW_MSG_FEED, msg, nullptr);
        return true;
    }
    case UI_MSG_ITEM_PICKED_UP:
        FirstItemHint(view, msg);
        return true;
    case UI_MSG_TOOL_USE_END:
        if (FrameId salvage = Dialog(view, GM_DLG_SALVAGE))
            if (FrameIsShown(salvage))
                Close(view, GM_DLG_SALVAGE);
        return true;
    case UI_MSG_TOOL_USE_PROMPT:
    case UI_MSG_TOOL_USE_PROMPT_VALUE:
        if (Calls().itemUseConfirmAlt)
            Calls().itemUseConfirmAlt();
        return true;
    case UI_MSG_ITEM_USE_SOURCE: {
        s_kept.useSource[0] = GmViewWordAt(msg, 0);
        s_kept.useSource[1] = GmViewWordAt(msg, 1);
        return true;
    }
    case UI_MSG_SKILL_TOME_OPEN:
        SkillTome(view, msg);
        return true;
    case UI_MSG_UPGRADE_TARGET: {
        // The record's words are stored in the order the upgrade dialog wants, not in the order
        // they arrive. Words 1 to 3 of 7, 40 and 41 become upgrade = {40, 7, 41}, and the target
        // request goes out as (7, 40).
        s_kept.upgrade[1] = GmViewWordAt(msg, 1);
        s_kept.upgrade[0] = GmViewWordAt(msg, 2);
        s_kept.upgrade[2] = GmViewWordAt(msg, 3);
        if (Calls().itemRequestUpgradeTarget)
            Calls().itemRequestUpgradeTarget(s_kept.upgrade[1], s_kept.upgrade[0]);
        return true;
    }
    case UI_MSG_UPGRADE_START: {
        // Second step, which needs the words stored by UI_MSG_UPGRADE_TARGET. Continuing that
        // example with word 1 equal to 3, the item request is (7, 41) and the kept words are {40,
        // 7, 41, 3}.
        s_kept.upgrade[3] = GmViewWordAt(msg, 1);
        if (Calls().itemRequestUpgradeItem)
            Calls().itemRequestUpgradeItem(s_kept.upgrade[1], s_kept.upgrade[2]);
        return true;
    }
    case UI_MSG_UPGRADE_OPEN: {
        // The open notice's own content is not read: the dialog is built from what the two earlier
        // steps kept. If they did not come first, it gets zeros or the words of the previous
        // upgrade.
        uint32_t words[4] = {s_kept.upgrade[0], s_kept.upgrade[1], s_kept.upgrade[2], s_kept.upgrade[3]};
        Open(view, GM_DLG_INV_UPGRADE, words);
        return true;
    }
    case UI_MSG_UPGRADE_CLOSE:
        if (FrameId upgrade = Dialog(view, GM_DLG_INV_UPGRADE))
            if (FrameIsShown(upgrade))
                Close(view, GM_DLG_INV_UPGRADE);
        return true;
    case UI_MSG_ITEM_USE_ON_AGENT: {
        const auto use = GmViewRead<UiMsgItemUseOnAgent>(msg);
        // The comma runs the refusal and then returns true, so a refused notice still counts as
        // handled.
        if (!use.itemId)
            return GmViewNoticeRefused("msg.sourceItemId", msgId, 0), true;
        if (!use.agentId)
            return GmViewNoticeRefused("msg.targetAgentId", msgId, 0), true;
        if (Calls().itemUseOnAgent)
            Calls().itemUseOnAgent(use.itemId, use.agentId);
        return true;
    }
    case UI_MSG_ITEM_MOVE:
        ItemMove(view, msg);
        return true;
    case UI_MSG_TRADE_START:
        TradeRequest(view, msg);
        return true;
    case UI_MSG_TRADE_OPENED:
        TradeOpened(view, msg);
        return true;
    case UI_MSG_PARTY_OWN_SET:
        PartyChanged(view, msg);
        return true;
    case UI_MSG_PARTY_BUILD_MODE:
        if (GmViewRead<uint32_t>(msg) == 0 && PartyFlag7())
            Close(view, GM_DLG_PARTY_BATTLE);
        return true;
    case UI_MSG_PARTY_HERO_ADDED:
        HeroJoined(msg);
        return true;
    case UI_MSG_PARTY_HERO_REMOVED:
        HeroLeft(msg);
        return true;
    case UI_MSG_HERO_DEACTIVATED:
        HeroDeactivated(msg);
        return true;
    case UI_MSG_PARTY_PLAYER_ADDED: {
        const uint32_t player = GmViewRead<PartyCliPlayerMsg>(msg).playerId;
        const uint32_t agent = CharCliPlayerGetAgent(player);
        // The same filter as in PartyChanged, applied to a single newcomer.
        if (agent && AvValidate(agent) && agent != AvGetControlledAgent())
            FriendCategory(player, FRIEND_CATEGORY_MET);
        return true;
    }
    case UI_MSG_PARTY_LOCKED:
        if (GmViewRead<uint32_t>(msg)) {
            // Both are needed: the preference records the search window as hidden, and the close
            // takes down the one on screen.
            PrefSetWindowVisible(PARTY_SEARCH_PREF_WINDOW, false);
            Close(view, GM_DLG_PARTY_SEARCH);
        }
        return true;
    case UI_MSG_PARTY_FLAG8:
        RemakePartyWindow(view);
        // The remade window does not inherit whether the old one was shown, so this is set again
        // from the player's preference.
        GmViewSetControlShown(view, GM_VIEW_CONTROL_PARTY_MAIN, PrefGetFlag(PARTY_WINDOW_PREF_FLAG) != 0,
                              GM_VIEW_SHOW_PLAYER);
        Open(view, GM_DLG_MAP_WINDOW);
        return true;
    case UI_MSG_PARTY_FLAG5: {
        GmViewDestroyChildren(view, GM_VIEW_CONTROL_REDIRECT);
        if (FrameId prompt = FrameCreate(view, 0, GM_VIEW_CONTROL_REDIRECT, GmViewProcOrPlaceholder("PtRedirectProc"),
                                         0, u"DlgRedirect"))
            FrameSetPriority(prompt, 2);
        FrameApplyForm(view, u"GmView-Popup");
        return true;
    }
    case UI_MSG_PARTY_STATE: {
        const uint32_t value = GmViewRead<uint32_t>(msg);
        const GmViewPlace& place = GmViewGetState().place;
        // Only outposts whose mission has the 0x80000 flag follow the party state; elsewhere the
        // notice is swallowed.
        if (!place.outpost || !(place.missionFlags & OUTPOST_PARTY_FLAGS))
            return true;
        GmViewSetControlShown(view, GM_VIEW_CONTROL_PARTY_MAIN, value == 0, GM_VIEW_SHOW_PLAYER);
        // The battle dialog opens only when the value is 0, the party client reports a state,
        // party flag 7 is on and no error box is up. An error therefore holds the dialog back
        // until its box is gone.
        if (value == 0 && PartyCliGetPartyState() && !FrameGetChild(view, GM_VIEW_CONTROL_PARTY_ERROR) && PartyFlag7())
            Open(view, GM_DLG_PARTY_BATTLE);
        return true;
    }
    case UI_MSG_PARTY_RESULT:
        PartyError(view, msg);
        return true;
    case UI_MSG_PREF_FLAG_CHANGED:
        PrefFlagChanged(view, msg);
        return false;
    case UI_MSG_PROMOTION_ENDED:
    case UI_MSG_PROMOTION_STARTED:
    case UI_MSG_PROMOTION_WARNING:
        PromotionHint(view, msgId - UI_MSG_PROMOTION_ENDED, msg);
        return true;
    case UI_MSG_QUEST_COMPLETE_FIRST:
    case UI_MSG_QUEST_COMPLETE_FIRST + 1:
    case UI_MSG_QUEST_COMPLETE_FIRST + 2:
    case UI_MSG_QUEST_COMPLETE_FIRST + 3:
    case UI_MSG_QUEST_COMPLETE_FIRST + 4:
        // The five ids share one window, and the first to arrive creates it. The window is sent
        // the original id, so it can tell them apart; later ones are dropped while it exists.
        if (!FrameGetChild(view, GM_VIEW_CONTROL_QUEST_COMPLETE)) {
            FrameId window = FrameCreate(view, 128, GM_VIEW_CONTROL_QUEST_COMPLETE,
                                         GmViewProcOrPlaceholder("GmQuestCompleteProc"), 0, nullptr);
            if (window) {
                FrameSetPriority(window, 6);
                FrameSendMsg(window, msgId, msg, nullptr);
            }
        }
        return true;
    case UI_MSG_SCORE_SUMMARY:
        // An open summary is fed the record, while a new one receives it as its creation parameter
        // and needs no feed.
        if (FrameId summary = FrameGetChild(view, GM_VIEW_CONTROL_SCORE_SUMMARY)) {
            FrameSendMsg(summary, GM_VIEW_MSG_FEED, msg, nullptr);
        } else if (FrameId made = FrameCreate(view, 256, GM_VIEW_CONTROL_SCORE_SUMMARY,
                                              GmViewProcOrPlaceholder("ScoreSummaryProc"), Param(msg), nullptr)) {
            FrameSetPriority(made, 3);
        }
        return true;
    case UI_MSG_AUTO_TOURN_TOGGLE:
        GmViewToggleFloatingDialog(view, GM_DLG_AUTO_TOURN, 0);
        return true;
    case UI_MSG_CREDITS_DIALOG:
        CreditsDialog(view);
        return true;
    case UI_MSG_AUTO_TOURN_FEED:
        if (FrameId tourn = Open(view, GM_DLG_AUTO_TOURN))
            FrameSendMsg(tourn, GM_VIEW_MSG_FEED, msg, nullptr);
        return true;
    case UI_MSG_DECK_BUILDER_TOGGLE: {
        // The dialog copies the value while it is made.
        uint32_t value = GmViewRead<uint32_t>(msg);
        GmViewToggleFloatingDialog(view, GM_DLG_DECK_BUILDER, Param(&value));
        return true;
    }
    case UI_MSG_DYE_OPEN:
        Open(view, GM_DLG_DYE, msg);
        return true;
    case UI_MSG_HELP_OPEN:
        Open(view, GM_DLG_HELP_GUIDE);
        return true;
    case UI_MSG_HERO_PANEL_CLOSE:
    case UI_MSG_HERO_PANEL_OPEN:
    case UI_MSG_HERO_PANEL_TOGGLE:
        HeroPanel(view, msgId, msg);
        return true;
    case UI_MSG_ACTIONS_SUPPRESSED:
        if (out)
            *static_cast<uint32_t*>(out) = (GmViewGetState().flags & GM_VIEW_FLAG_SUPPRESS_ACTIONS) ? 1 : 0;
        return true;
    case UI_MSG_PARTY_BATTLE_SHOW:
        // The message is the number itself: zero hides the dialog and other values show it.
        // Without party flag 7 neither happens.
        if (PartyFlag7())
            GmViewShowFloatingDialog(view, GM_DLG_PARTY_BATTLE, Value(msg) != 0, 0);
        return true;
    case UI_MSG_PET_PANEL_CLOSE:
        PetPanelsClose(view, GmViewRead<uint32_t>(msg));
        return true;
    case UI_MSG_PET_PANEL_OPEN:
        PetPanelOpen(view, msgId, GmViewRead<uint32_t>(msg));
        return true;
    case UI_MSG_PET_PANEL_TOGGLE: {
        // The view keeps no record of which pets are on show, so it asks by broadcast and the
        // answer lands in query.shown. That starts at 0, so silence means not shown and the panel
        // opens.
        UiMsgPetPanelQuery query{GmViewRead<uint32_t>(msg), 0};
        FrameBroadcastMsg(UI_MSG_PET_PANEL_QUERY, &query, &query.shown);
        if (query.shown)
            PetPanelsClose(view, query.pet);
        else
            PetPanelOpen(view, msgId, query.pet);
        return true;
    }
    case UI_MSG_TEMPLATE_CLOSE: {
        const uint32_t kind = Value(msg);
        // The kind is checked before it is turned into a dialog number. UI_MSG_TEMPLATE_IS_OPEN
        // makes the same check but answers 0 for a kind out of range instead of refusing it.
        if (kind >= GM_DLG_TEMPLATE_KINDS)
            return GmViewNoticeRefused("template kind", msgId, kind), true;
        Close(view, GmViewTemplateDialog(kind));
        return true;
    }
    case UI_MSG_TEMPLATE_IS_OPEN: {
        const uint32_t kind = Value(msg);
        if (out)
            *static_cast<uint32_t*>(out) =
                kind < GM_DLG_TEMPLATE_KINDS && Dialog(view, GmViewTemplateDialog(kind)) ? 1 : 0;
        return true;
    }
    case UI_MSG_TEMPLATE_LOAD:
        // Loading is ignored while GmViewInputGameMap holds; saving, managing and template codes
        // have no such condition. A first word of 1 picks the equipment dialog, and other values
        // pick the skill one.
        if (!GmViewInputGameMap())
            TemplateDialog(view,
                           GmViewRead<uint32_t>(msg) == 1 ? GM_DLG_TEMPLATES_LOAD_EQUIP : GM_DLG_TEMPLATES_LOAD_SKILL,
                           msg, false);
        return true;
    case UI_MSG_TEMPLATE_MANAGE:
        if (!Dialog(view, GM_DLG_TEMPLATES_MANAGE))
            Open(view, GM_DLG_TEMPLATES_MANAGE, msg);
        return true;
    case UI_MSG_TEMPLATE_SAVE:
        TemplateDialog(view, GmViewRead<uint32_t>(msg) == 1 ? GM_DLG_TEMPLATES_SAVE_EQUIP : GM_DLG_TEMPLATES_SAVE_SKILL,
                       msg, false);
        return true;
    case UI_MSG_TEMPLATE_CODE:
        // Here the kind is the second word of the record, unlike in the load and save notices,
        // which carry it in the first.
        TemplateDialog(view, GmViewWordAt(msg, 1) == 1 ? GM_DLG_TEMPLATES_CODE_EQUIP : GM_DLG_TEMPLATES_CODE_SKILL, msg,
                       true);
        return true;
    default:
        return false;
    }
}
