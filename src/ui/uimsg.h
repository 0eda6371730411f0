// UI messages: the ids that game modules and windows broadcast with
// FrameBroadcastMsg (0x10000000 and up) and the records the game windows
// read. Each id appears once, under the name of the module that sends it;
// where a window's own name for an id differs, the comment beside it says
// so, so that a reader finds it under either.
//
// A record belongs to its sender and is valid only during the broadcast.
// Words that hold a pointer are pointer-sized here. Some messages pass one
// value in place of a record (read with UiMsgValue). Every value in these
// records that reached the sender from a server is unchecked as far as the
// receiver knows: an id may name no agent, an index may lie past a table.
#pragma once

#include "client/pref/pref.h"               // UI_MSG_PREF_*_CHANGED and their records
#include "engine/agentview/agentview.h"      // the agent views' messages
#include "game/account/accountcli.h"         // the account client's messages
#include "game/char/charuimsg.h"           // the character client's messages
#include "game/char/charcli.h"                // the character client's messages
#include "game/cinematic/cinematicuimsg.h"    // the cinematic client's messages
#include "game/comm/commuimsg.h"              // the chat line shown
#include "game/gadget/gadgetuimsg.h"          // the gadget client's words
#include "game/party/partyuimsg.h"            // the party client's
#include "game/mission/missionui.h"          // the mission client's messages
#include "game/trade/tradecli.h"             // the trade client's messages
#include "ui/controls/uictlplace.h"           // the layout page's messages

#include <cstdint>

constexpr uint32_t UI_MSG_FIRST = 0x10000000;

// The word of a message that passes one value in place of a record.
inline uint32_t UiMsgValue(const void* msg) { return uint32_t(reinterpret_cast<uintptr_t>(msg)); }
inline void* UiMsgWord(uintptr_t value) { return reinterpret_cast<void*>(value); }

// ---- Agents and their views ------------------------------------------------
// UI_MSG_AGENT_VIEW_CREATED, _DESTROYED, _CONDITION_CHANGED, _SELECTION_CHANGED,
// UI_MSG_CONTROLLED_AGENT_SET, UI_MSG_AGENT_INIT_REPORTING and
// UI_MSG_ITEM_PICKED_UP are the agent views' (agentview.h). The game view
// answers UI_MSG_ITEM_PICKED_UP with its first-item hint.

// ---- The account ------------------------------------------------------------
// UI_MSG_ACCOUNT_* (features, heroes, PvP unlocks, skills, the notice text)
// and UI_MSG_PROMOTION_ENDED, _STARTED and _WARNING are the account
// client's (accountcli.h); the game view shows the unlocks as blurbs and the
// promotions as hints.

// ---- Selection requests, carried out by the game view ---------------------

constexpr uint32_t UI_MSG_AGENT_ACTION = 0x100000B1;    // UiMsgGameSelect {flags, agent}
constexpr uint32_t UI_MSG_PLAYER_ACTION = 0x100000B2;   // UiMsgGameSelect {flags, player}
constexpr uint32_t UI_GAME_SELECT_DBL_CLICK = 1;
constexpr uint32_t UI_GAME_SELECT_DUE_TO_CLICK = 2;
constexpr uint32_t UI_GAME_SELECT_NO_INTERACT = 4;
struct UiMsgGameSelect {
    uint32_t flags;   // UI_GAME_SELECT_*
    uint32_t id;      // agent or player
};

// A mission status element's accept button asks the party to enter the
// mission its status carried (the value: the mission).
constexpr uint32_t UI_MSG_MISSION_ENTER_ASKED = 0x100001A2;

// The trade core action asks the game view to start a trade with the agent
// (record: UiMsgAgentChanged).
constexpr uint32_t UI_MSG_TRADE_START = 0x100001A0;

// ---- Maps and the game connection --------------------------------------------
// The mission client's messages (UI_MSG_MISSION_*, UI_MSG_SHOW_MESSAGE and the
// tournaments') are in its own header. The game windows call _CONNECTING
// (0x1000010F) UI_MSG_MAP_CHANGE_BEGIN and read it as {map, reuse, tracking}:
// its {mission, seamless, fromServer} by position.

// ---- Messages of clients still to come ---------------------------------------
// The character client and the trade client own these; each takes its lines
// over when it comes, and this header then includes the client's header.

// Chat window (ui/game/chat): text another window adds to the line being
// typed (value: the text); the game-master examine requests it turns typed
// commands into; the help guide and the vote window it opens.
constexpr uint32_t UI_MSG_CHAT_INSERT_TEXT = 0x10000189;
constexpr uint32_t UI_MSG_EXAMINE_TARGET = 0x10000191;
constexpr uint32_t UI_MSG_EXAMINE_MODE_TOGGLE = 0x10000192;
constexpr uint32_t UI_MSG_HELP_OPEN = 0x10000196;
// Opens the vote window about a player; the name is at most 20 units.
constexpr uint32_t UI_MSG_VOTE_OPEN = 0x1000006D;
struct UiMsgVoteOpen {
    uint32_t leechAllowed;   // 0: the leech reason cannot be chosen
    const char16_t* name;
};
// The help guide's lists of recently visited maps and seen skills changed.
constexpr uint32_t UI_MSG_HELP_RECENT_MISSIONS_CHANGED = 0x10000194;
constexpr uint32_t UI_MSG_HELP_RECENT_SKILLS_CHANGED = 0x10000195;
// The character client's notices the help guide follows: a character's
// skill bar or professions changed (UI_MSG_SKILLBAR_CHANGED and
// UI_MSG_CHAR_PROFESSION_CHANGED of game/char/charuimsg.h; the record starts
// with the agent), a quest of the quest log changed or went, a mission
// entry was added.
struct UiMsgAgentChanged {
    uint32_t agentId;
};
constexpr uint32_t UI_MSG_QUEST_UPDATED = 0x10000149;
constexpr uint32_t UI_MSG_QUEST_REMOVED = 0x1000014D;
constexpr uint32_t UI_MSG_MISSION_ENTRY_ADDED = 0x10000155;
// Words of an object (the gadget client's UI_MSG_GADGET_TEXT,
// game/gadget/gadgetuimsg.h) or of a character: the NPC dialog opens on
// them (the game windows call 0x100000A4 UI_MSG_NPC_DIALOG_OPEN).
constexpr uint32_t UI_MSG_NOTICE_TEXT = 0x100000A4;
constexpr uint32_t UI_NOTICE_FROM_GADGET = 0;
constexpr uint32_t UI_NOTICE_FROM_CHARACTER = 1;
struct UiMsgNoticeText {
    uint32_t source;              // UI_NOTICE_FROM_*
    uint32_t agentId;
    const char16_t* codedText;    // null when there are no words
};

// A player of a party changed its flags (the party marker of the status
// bars reads flag 2 through the party client).
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAGS = 0x10000033;
struct UiMsgPartyPlayerFlags {
    uint32_t partyIndex;   // PARTY_OWN: the player's own party
    uint32_t playerId;
};
// The character picked up a bundle, or dropped it (the windows call them
// UI_MSG_AGENT_BUNDLE_ADDED and _REMOVED).
constexpr uint32_t UI_MSG_BUNDLE_PICKED_UP = 0x10000031;
struct UiMsgBundlePickedUp {
    uint32_t agentId;
    uint32_t itemId;
};
constexpr uint32_t UI_MSG_BUNDLE_DROPPED = 0x10000032;
struct UiMsgBundleDropped {
    uint32_t agentId;
};
// A line said by an agent, for the chat log and the speech bubbles (the
// windows call it UI_MSG_CHAT_SPEECH); noBubble keeps the game view from
// showing it over the agent.
constexpr uint32_t UI_MSG_AGENT_CHAT_MESSAGE = 0x1000007F;
struct UiMsgAgentChatMessage {
    uint32_t channel;
    const char16_t* codedText;
    const char16_t* codedSpeaker;
    uint32_t agentId;
    uint32_t noBubble;
};
// The blurb lines the character client collects.
constexpr uint32_t UI_MSG_BLURB_ADD = 0x100000A9;
constexpr uint32_t UI_BLURB_HEADING = 0x1;
constexpr uint32_t UI_BLURB_NEW = 0x2;
struct UiMsgBlurbAdd {
    const char16_t* codedText;
    uint32_t flags;   // UI_BLURB_*
};
constexpr uint32_t UI_MSG_BLURB_CLEAR = 0x100000AA;
// The animation an agent plays, for the diagnostic monitor; the agent views
// send the removal when a monitored view goes.
constexpr uint32_t UI_MSG_ANIM_MONITOR_UPDATE = 0x10000054;
struct UiMsgAnimMonitorUpdate {
    uint32_t agentId;
    const char16_t* codedName;
    const char16_t* codedSequence;
    const char16_t* codedAnimation;
};
constexpr uint32_t UI_MSG_ANIM_MONITOR_REMOVE = 0x10000082;
struct UiMsgAnimMonitorRemove {
    uint32_t agentId;
};

// Trade: the trade client's messages stand in game/trade/tradecli.h.

// ---- Tooltips ---------------------------------------------------------------------
// A factory tip's create record (UiTipFactoryParam, ui/uitip.h) starts with
// the factory itself, a whole pointer; windows put their data after it.

// ---- Dialogs ----------------------------------------------------------------------
// UI_MSG_DIALOG_MOVED (0x10000083, {frame}) is the standard game dialog's,
// in ui/controls/uictldlg.h: the player moved or resized a dialog.

// ---- Heads-up layout ------------------------------------------------------------------
// UI_MSG_FRAME_QUEUE_CHANGED (0x1000009A, {shown}) is the frame queues'
// (ui/queue/uiframequeue.h); UI_MSG_ICON_UPDATED (0x10000172, the item id)
// the icon caches' (ui/icons/uiicon.h); UI_MSG_GUILD_EMBLEM_CHANGED
// (0x100000DE) the guild client's (game/guild/guildcli.h).


// UI_MSG_CUSTOMIZE_QUERY (0x10000169, out UiMsgCustomizeQuery),
// UI_MSG_CUSTOMIZE_END (0x10000174) and UI_MSG_CUSTOMIZE_MODE (0x10000175,
// {on}) are the layout page's and its placement controls'
// (ui/controls/uictlplace.h).

// ---- The UI shell --------------------------------------------------------------------------

// UI_MSG_CHAR_LISTS_CLEARED is the character client's (charcli.h): a game
// world starts (the Root and Game frames read it so, beside
// UI_MSG_AGENT_INIT_REPORTING).
// A game world is being entered (either word non-zero) or was left (both 0).
constexpr uint32_t UI_MSG_GAME_ENTER = 0x10000050;
struct UiMsgGameEnter {
    uint32_t entering;
    uint32_t reconnecting;
};
// The cinematic client's UI messages (UI_MSG_CINEMATIC_*, the view query
// UI_MSG_CAMERA_QUERY and the camera shakes) are its own
// (game/cinematic/cinematicuimsg.h). The letterbox bars:
constexpr uint32_t UI_MSG_CINEMATIC_BARS = 0x10000078;   // value: 1 on, 0 off
constexpr uint32_t UI_MSG_GAME_LINK_CLOSE = 0x1000008D;
// Leave the world: {leaving, to character select}.
constexpr uint32_t UI_MSG_SHELL_RESET = 0x1000009B;
struct UiMsgShellReset {
    uint32_t leaving;
    uint32_t toCharSelect;
};
constexpr uint32_t UI_MSG_RATING_TIMER_START = 0x10000142;
constexpr uint32_t UI_MSG_RATING_TIMER_STOP = 0x10000143;
// Out: a uint32_t that the character creation answers non-zero.
constexpr uint32_t UI_MSG_CHAR_CREATE_IS_CANCELED = 0x10000167;
constexpr uint32_t UI_MSG_CHAR_CREATE_IS_BUSY = 0x10000168;
constexpr uint32_t UI_MSG_QUIT_DIALOG_OPEN = 0x1000016C;
constexpr uint32_t UI_MSG_OPTIONS_TOGGLE = 0x1000016D;
// Out: a uint32_t preset to UI_STATE_NONE, which the Game frame answers.
constexpr uint32_t UI_MSG_GET_STATE = 0x10000170;
constexpr uint32_t UI_MSG_PLAY_REQUEST_ENDED = 0x10000171;
// Play requests the game windows ask of the Game frame.
constexpr uint32_t UI_MSG_PLAY_START_CHARACTER = 0x1000016F;   // the start-up's character enters
constexpr uint32_t UI_MSG_PLAY_TRAVEL_HALL = 0x10000176;        // to the guild halls' map
constexpr uint32_t UI_MSG_PLAY_TRAVEL_PLACE = 0x10000177;       // record: the 16-byte identifier
constexpr uint32_t UI_MSG_PLAY_TRAVEL_OWN = 0x10000178;         // to the player's own mission
constexpr uint32_t UI_MSG_PLAY_TRAVEL_DEFAULT = 0x10000179;     // to the default destination
constexpr uint32_t UI_MSG_PLAY_TRAVEL_DISTRICT = 0x1000017A;    // record: UiMsgPlayTravelDistrict
struct UiMsgPlayTravelDistrict {
    uint32_t mission;
    int32_t region;
    int32_t language;
    uint32_t district;
};
// The top-level UI states (UiGetState).
constexpr uint32_t UI_STATE_ACCOUNT_EDIT = 0;
constexpr uint32_t UI_STATE_PREGAME_LOGIN = 1;
constexpr uint32_t UI_STATE_PREGAME_CHAR_SELECT = 2;
constexpr uint32_t UI_STATE_PREGAME_CHAR_CREATE_PREPARE = 3;
constexpr uint32_t UI_STATE_CHAR_CREATE = 4;
constexpr uint32_t UI_STATE_PREGAME = 5;
constexpr uint32_t UI_STATE_STORE = 6;
constexpr uint32_t UI_STATE_LOADING = 7;
constexpr uint32_t UI_STATE_GAME = 8;
constexpr uint32_t UI_STATE_GAME_FLAGGED = 9;
constexpr uint32_t UI_STATE_NONE = 10;
// The Root's store notice dialog: shown while the value is not 0 (value),
// and the value last set (out). Not the account client's notice text,
// UI_MSG_ACCOUNT_NOTICE (accountcli.h).
constexpr uint32_t UI_MSG_SHOW_STORE_NOTICE = 0x1000017E;
constexpr uint32_t UI_MSG_SHOW_STORE_NOTICE_GET = 0x10000180;
// Record: the address as narrow (UTF-8) text; the Root frame opens it after
// the confirmation the preferences ask for.
constexpr uint32_t UI_MSG_OPEN_URL = 0x1000017B;
constexpr uint32_t UI_MSG_URL_DECLINED = 0x1000017C;
constexpr uint32_t UI_MSG_URL_OPENED = 0x1000017D;

// One past the last id in use.
constexpr uint32_t UI_MSG_TERM = 0x100001BA;
