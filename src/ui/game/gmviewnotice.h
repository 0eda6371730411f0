// The game view's answers to the game modules' notices: the UI messages it
// subscribes to when it is made, and what each one opens, closes, feeds,
// prints or plays. The ids below are those whose senders are not in the
// tree yet; each sender takes its lines over when it comes (ui/uimsg.h says
// where the others are; this header includes none of theirs). A record belongs
// to its sender and is valid only during the broadcast: the view copies what it
// keeps.
#pragma once

#include "engine/frame/frame.h"
#include "game/cinematic/cinematicuimsg.h"
#include "game/party/partyuimsg.h"

#include <cstdint>

// ---- Agents and their views
// --------------------------------------------------- The floating texts end:
// value, the agent.
constexpr uint32_t UI_MSG_AGENT_FLOAT_TEXT_END = 0x1000000E;
constexpr uint32_t UI_MSG_AGENT_FLOAT_NUMBER_END = 0x10000010;
constexpr uint32_t UI_MSG_AGENT_FLOAT_LABEL_END = 0x10000012;
// The animation monitor's diagnostic record (forwarded as it stands).
constexpr uint32_t UI_MSG_ANIM_MONITOR_OPEN = 0x10000015;
// A speech bubble over an agent: {code, coded text, milliseconds, flag};
// its end: value, the code.
constexpr uint32_t UI_MSG_MONOLOG = 0x10000017;
constexpr uint32_t UI_MSG_MONOLOG_END = 0x10000018;
struct UiMsgMonolog {
    uint32_t code;  // below GM_VIEW_MONOLOG_CODES: the bubble's child is 0x2000000
                    // + code
    const char16_t* codedText;
    uint32_t milliseconds;
    uint32_t flag;
};
constexpr uint32_t GM_VIEW_MONOLOG_CODES = 0x1000000;
// The player whose character keyboard-and-mouse walking moves (value).
constexpr uint32_t UI_MSG_WALK_PLAYER = 0x10000021;
// The hover agent of another window (value; 0: none).
constexpr uint32_t UI_MSG_AGENT_HOVER = 0x10000185;
// The agent-bound watcher's own update (what the view forwards of
// UI_MSG_AGENT_LABEL_UPDATE).
constexpr uint32_t UI_MSG_AGENT_LABEL_REFRESH = 0x1000001C;
// A player's agent made or changed links: value, the player.
// (UI_MSG_PLAYER_LINK_CHANGED of game/char/charcli.h.)

// ---- Camera and screen
// ------------------------------------------------------------
constexpr uint32_t UI_MSG_SCREEN_EFFECT = 0x10000034;
struct UiMsgScreenEffect {
    uint32_t effect;  // GM_VIEW_SCREEN_EFFECTS of them
    float intensity;
};
constexpr uint32_t GM_VIEW_SCREEN_EFFECTS = 9;
// The view query (UI_MSG_CAMERA_QUERY, three out-pointers), the shake
// (UI_MSG_CAMERA_SHAKE) and the swaying shake (UI_MSG_CAMERA_SHAKE_WAVE,
// three floats) are the cinematic client's (game/cinematic/cinematicuimsg.h);
// the view hands the query and the sway to the camera.
// A shake from a ground point; UI_MSG_AGENT_PULSE (aveffect.h) is the one
// from an agent.
constexpr uint32_t UI_MSG_CAMERA_SHAKE_AT = 0x10000073;
struct UiMsgCameraShakeAt {
    float amplitude;
    float seconds;
    float x, y;
};
// The orbit camera starts (the player went down); its end is
// UI_MSG_AGENT_RESURRECTED (aveffect.h).
constexpr uint32_t UI_MSG_AGENT_DOWN = 0x1000008B;

// ---- Agents' spoken lines
// An agent's line as a panel with its portrait and name (the agent dialogue
// window) waits in one of the two dialogue queues: the create record.
struct GmAgentDialogueCreate {
    uint32_t agentId;
    const char16_t* codedSpeaker;
    const char16_t* codedText;
    uint32_t milliseconds;   // 0: by the text's length
};
constexpr int32_t GM_VIEW_CONTROL_DIALOGUE = 92;          // "NpcDialogue1": the other agents' lines
constexpr int32_t GM_VIEW_CONTROL_DIALOGUE_OWN = 93;      // "NpcDialogue2": the controlled character's
constexpr uint32_t GM_VIEW_DIALOGUE_STYLE_MIRRORED = 0x1000;   // the portrait on the right

// ---- Chat lines and queued notices
// -----------------------------------------------
// The account client's UI_MSG_ACCOUNT_FEATURE (accountcli.h) names a feature below these.
constexpr uint32_t UI_ACCOUNT_FEATURES = 132;
constexpr uint32_t UI_MSG_PLAYER_CHAT_MESSAGE = 0x10000081;
struct UiMsgPlayerChatMessage {
    uint32_t channel;
    const char16_t* codedText;
    uint32_t playerId;
};
constexpr uint32_t UI_MSG_CHAT_WINDOW_LINE = 0x10000090;  // record: for the chat window
constexpr uint32_t UI_MSG_UNLOCK_ITEM = 0x100000C0;
struct UiMsgUnlock {
    uint32_t id;
    uint32_t value;  // UI_MSG_UNLOCK_ITEM: 0 says nothing new
};
// The guild client's invitations and roster presence and the friend list's
// presence are named in their clients' headers (guildcli.h, friendcli.h).
constexpr uint32_t UI_MSG_HINT = 0x100000DF;
struct UiMsgHint {
    uint32_t hint;
    uint32_t value;
};
constexpr uint32_t UI_MSG_HINT_DONE = 0x100000E0;  // {hint}
// The party client's notices (game/party/partyuimsg.h) the view answers:
// its refusals print on the error channel, and a search entry that marked
// the player's own prints its name.

// ---- Windows and dialogs
// ---------------------------------------------------------------
constexpr uint32_t UI_MSG_ANNOUNCEMENT = 0x10000028;  // record: the coded text itself
constexpr uint32_t UI_MSG_ACCOUNT_INVENTORY_OPEN = 0x10000040;
constexpr uint32_t UI_MSG_AUTO_TOURN_OPEN = 0x10000041;
constexpr uint32_t UI_MSG_FEAT_BOARD_OPEN = 0x10000042;
constexpr uint32_t UI_MSG_HAIR_STYLE_OPEN = 0x10000043;
constexpr uint32_t UI_MSG_HAIR_STYLE_OPEN2 = 0x10000193;
constexpr uint32_t UI_MSG_MERCENARY_ROSTER_OPEN = 0x10000044;
constexpr uint32_t UI_MSG_STORE_NOTICE_ON = 0x10000045;
constexpr uint32_t UI_MSG_NPC_LEAVE = 0x1000004F;
constexpr uint32_t UI_MSG_SKILL_CAPTURE_OPEN = 0x10000052;
constexpr uint32_t UI_MSG_CHAR_STAT_CHANGED = 0x10000066;  // value: the statistic
// The credits of a chapter come as UI_MSG_MISSION_VALUE_401 (missionui.h).
constexpr uint32_t UI_MSG_SKILL_PLACE_OPEN = 0x100000A3;
struct UiMsgSkillPlaceOpen {
    uint32_t kind;
    uint32_t agentId;
};
constexpr uint32_t UI_MSG_VENDOR_OPEN = 0x100000B3;
struct UiMsgVendorOpen {
    uint32_t kind;  // 6: the NPC's own window; 8 and 9: the large vendor
    uint32_t agentId;
    uint32_t value;
    uint32_t reset;
};
constexpr uint32_t UI_MSG_ITEM_USE_SOURCE = 0x10000100;  // {a, b}
constexpr uint32_t UI_MSG_UPGRADE_TARGET = 0x100001A1;   // {a, owner, item, c}
constexpr uint32_t UI_MSG_ITEM_USE_ON_AGENT = 0x1000019D;
struct UiMsgItemUseOnAgent {
    uint32_t itemId;
    uint32_t agentId;
};
constexpr uint32_t UI_MSG_ITEM_MOVE = 0x1000019E;
struct UiMsgItemMove {
    uint32_t itemId;
    uint32_t bag;
    uint32_t slot;
    uint32_t split;
};
constexpr uint32_t UI_MSG_QUEST_COMPLETE_FIRST = 0x10000150;  // to 0x10000154
constexpr uint32_t UI_MSG_SCORE_SUMMARY = 0x10000158;
constexpr uint32_t UI_MSG_AUTO_TOURN_TOGGLE = 0x1000016A;
constexpr uint32_t UI_MSG_CREDITS_DIALOG = 0x1000016B;
constexpr uint32_t UI_MSG_AUTO_TOURN_FEED = 0x10000187;
constexpr uint32_t UI_MSG_DECK_BUILDER_TOGGLE = 0x1000018D;  // {value}
constexpr uint32_t UI_MSG_DYE_OPEN = 0x10000190;
constexpr uint32_t UI_MSG_HERO_PANEL_CLOSE = 0x10000197;    // {hero}
constexpr uint32_t UI_MSG_HERO_PANEL_OPEN = 0x10000198;     // {hero}
constexpr uint32_t UI_MSG_HERO_PANEL_TOGGLE = 0x10000199;   // {hero}
constexpr uint32_t UI_MSG_ACTIONS_SUPPRESSED = 0x1000019B;  // out: uint32_t
constexpr uint32_t UI_MSG_PARTY_BATTLE_SHOW = 0x100001A3;   // value: show
constexpr uint32_t UI_MSG_PET_PANEL_CLOSE = 0x100001AA;     // {pet}
constexpr uint32_t UI_MSG_PET_PANEL_QUERY = 0x100001AC;     // {pet, out}
struct UiMsgPetPanelQuery {
    uint32_t pet;
    uint32_t shown;
};
constexpr uint32_t UI_MSG_PET_PANEL_OPEN = 0x100001AD;    // {pet}
constexpr uint32_t UI_MSG_PET_PANEL_TOGGLE = 0x100001AF;  // {pet}
constexpr uint32_t UI_MSG_TEMPLATE_CLOSE = 0x100001B4;    // value: the template kind
constexpr uint32_t UI_MSG_TEMPLATE_IS_OPEN = 0x100001B5;  // value: kind; out: uint32_t
constexpr uint32_t UI_MSG_TEMPLATE_LOAD = 0x100001B6;     // {which, ...}
constexpr uint32_t UI_MSG_TEMPLATE_MANAGE = 0x100001B7;
constexpr uint32_t UI_MSG_TEMPLATE_SAVE = 0x100001B8;  // {which, ...}
constexpr uint32_t UI_MSG_TEMPLATE_CODE = 0x100001B9;  // {..., which}

// What the view asks of modules that are not in the tree yet: the start-up
// installs what exists, tests install recorders; a null member is skipped
// (the notice then does the rest of its work).
struct GmViewNoticeCalls {
    // Keyboard-and-mouse walking.
    void (*walkSetPlayer)(uint32_t playerId);
    void (*walkCancelAutoRun)();
    void (*walkStop)();
    // Every agent view hidden (a cinematic plays) or shown again.
    void (*agentsShow)(bool shown);
    // The map's labels and the caption label of a notice (record: a
    // UiMsgShowMessage).
    void (*labelsShow)();
    void (*labelsHide)();
    void (*labelNotice)(FrameId parent, int32_t code, const void* record);
    // The commander entries of the local player's heroes.
    void (*heroCommanderCreate)(uint32_t hero);
    void (*heroCommanderRemove)(uint32_t hero);
    void (*heroCommanderRebuild)();
    // Items: use on an agent, move to a bag slot, the use confirmations and
    // the upgrade handshake's questions, stale icon records.
    void (*itemUseOnAgent)(uint32_t itemId, uint32_t agentId);
    void (*itemMoveToBag)(uint32_t itemId, uint32_t quantity, uint32_t bag, uint32_t slot);
    void (*itemUseConfirmAlt)();
    void (*itemRequestUpgradeTarget)(uint32_t owner, uint32_t itemId);
    void (*itemRequestUpgradeItem)(uint32_t owner, uint32_t itemId);
    void (*iconMarkStale)(uint32_t itemId);
    uint32_t (*itemType)(uint32_t itemId);
    // The client-side friend categories (met in a party, traded with).
    void (*addPlayerToFriendCategory)(uint32_t playerId, uint32_t category);
    // Account unlocks of a type: how many are available, the type's name.
    uint32_t (*accountUnlocksAvailable)(uint32_t type);
    uint32_t (*accountUnlockTypeName)(uint32_t type);
    // Notices whose words their receivers read: the camera's requests, the
    // skill list context's attribute notices.
    void (*cameraNotice)(uint32_t msgId, const void* msg);
    void (*skillListNotice)(uint32_t msgId, const void* msg);
    // The post-processing passes (all of them or none): whether they run,
    // the levels, tint and pulse effects, and the fades of their weight.
    bool (*postProcInitialized)();
    void (*postProcLevels)(float a, float b);
    void (*postProcTint)(float strength, uint32_t argb, float fade);
    void (*postProcPulse)(float a, float b, float c);
    void (*postProcFadeIn)(float seconds);
    void (*postProcFadeOut)(float seconds);
    // The character client's lists: the agent of a party-search entry (0:
    // none) and the link value of a player's party entry (1: near).
    uint32_t (*partySearchAgent)(uint32_t index);
    uint32_t (*playerLinkValue)(uint32_t playerId);
    // Heroes and pets: a hero's agent (0: not in play), the hero whose
    // agent it is (0: none), a pet's owner (false: no such pet).
    uint32_t (*heroAgent)(uint32_t hero);
    uint32_t (*heroOfAgent)(uint32_t agentId);
    bool (*petOwner)(uint32_t pet, uint32_t* owner);
    // The first pet the agent owns (0: none).
    uint32_t (*firstPetOf)(uint32_t owner);
    // A statistic's value as the character client keeps it.
    uint32_t (*statValue)(uint32_t stat);
    // A quest's coded name (null or empty: none).
    const char16_t* (*questName)(uint32_t quest);
};
void GmViewSetNoticeCalls(const GmViewNoticeCalls* calls);
// The live modules' calls (ui_game_live): what exists of them now.
const GmViewNoticeCalls* GmViewLiveNoticeCalls();

// The person notices' context joins the game-UI context, and the
// announcement's window is registered (at start-up, before the context is
// made).
void GmViewNoticeRegister();

// The words kept from one notice for a later one, as tests see them.
struct GmViewKeptWords {
    uint32_t useSource[2];
    uint32_t upgrade[4];  // target item, inventory owner, upgrade item, value
    uint32_t merchantAgent;
};
GmViewKeptWords GmViewGetKeptWords();
