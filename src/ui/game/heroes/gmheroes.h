// The command panels of the player's heroes and pets: one floating dialog
// per hero commander slot ("AgentCommander0" to "AgentCommander6") with the
// hero's portrait, bars, three behaviour buttons and a target button, and
// one per pet ("PetCommanderPlayer", "PetCommanderHero0" to "...Hero6")
// with the pet's portrait, bar and three behaviour buttons.
//
// The panels read the heroes, pets and bundles through gmheroworld.h and
// send their orders through it; the agents and the selection come from the
// agent views.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>
#include <vector>

// UI messages of the panels.
constexpr uint32_t UI_MSG_AGENT_COMMANDER_CLOSED = 0x10000181;      // value: the agent
constexpr uint32_t UI_MSG_AGENT_COMMANDER_IS_OPEN = 0x10000182;     // UiMsgAgentCommanderIsOpen*
constexpr uint32_t UI_MSG_AGENT_COMMANDER_OPENED = 0x10000183;      // value: the agent
constexpr uint32_t UI_MSG_HERO_COMMANDER_RENUMBERED = 0x10000184;   // value: the agent
constexpr uint32_t UI_MSG_PET_NUMBER_QUERY = 0x100001A4;            // UiMsgPetNumberQuery*
constexpr uint32_t UI_MSG_PET_PANEL_CLOSED = 0x100001AB;            // value: the pet
constexpr uint32_t UI_MSG_PET_PANEL_OPENED = 0x100001AE;            // value: the pet
struct UiMsgAgentCommanderIsOpen {
    uint32_t agent;
    uint32_t* isOpen;   // set to 1 by the agent's panel
};
struct UiMsgPetNumberQuery {
    uint32_t pet;
    uint32_t number;    // the party window answers; 0 when nobody does
};

// Children of a hero command panel.
constexpr int32_t HERO_PANEL_CHILD_MODE0 = 0;   // to 2: the behaviour buttons
constexpr int32_t HERO_PANEL_CHILD_DOLL = 3;
constexpr int32_t HERO_PANEL_CHILD_EFFECTS = 4;
constexpr int32_t HERO_PANEL_CHILD_SKILLBAR = 5;
constexpr int32_t HERO_PANEL_CHILD_BAR_UPPER = 6;
constexpr int32_t HERO_PANEL_CHILD_BAR_LOWER = 7;
constexpr int32_t HERO_PANEL_CHILD_TARGET = 8;
constexpr int32_t HERO_PANEL_CHILD_EFFECTS2 = 9;

// Children of a pet command panel.
constexpr int32_t PET_PANEL_CHILD_MODE0 = 0;    // to 2: the behaviour buttons
constexpr int32_t PET_PANEL_CHILD_DOLL = 4;
constexpr int32_t PET_PANEL_CHILD_EFFECTS = 5;
constexpr int32_t PET_PANEL_CHILD_BAR = 6;
constexpr int32_t PET_PANEL_CHILD_EFFECTS2 = 7;

// Control messages: the agent (value) and a behaviour button's mode.
constexpr uint32_t HERO_PANEL_MSG_AGENT = 70;
constexpr uint32_t HERO_PANEL_MSG_MODE = 71;

// The hero panel; message 70 with the agent shows it.
int32_t GmAgentCommanderProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmAgentCommanderAiModeProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmAgentCommanderTargetProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The pet panel; its create parameter is the pet agent. Message 70 answers
// the pet through its out word.
int32_t GmPetCommanderProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmPetModeButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The image a panel button shows now: 2 x mode (+1 active) for a behaviour
// button; 0 free, 1 locked, 2 disabled, 3 carrying a bundle for the target
// button.
uint32_t GmHeroButtonImage(FrameId button);
// The coded text of a panel button's tooltip (empty: none).
const char16_t* GmHeroButtonTip(FrameId button);

// ---- The skill dialogs

// The server ends a capture offer (no record).
constexpr uint32_t UI_MSG_SKILL_CAPTURE_CLOSE = 0x10000053;

// The capture dialog ("DlgSkillCapture"); its create parameter points to
// the offer as the character client broadcasts it: the bosses as the first
// list, the skills as the second (CharCliIntListMsg).
constexpr int32_t SKILL_CAPTURE_CHILD_CAPTURE = 0;
constexpr int32_t SKILL_CAPTURE_CHILD_CANCEL = 1;
constexpr int32_t SKILL_CAPTURE_CHILD_BOSSES = 2;
constexpr int32_t SKILL_CAPTURE_CHILD_SKILLS = 3;
constexpr int32_t SKILL_CAPTURE_CHILD_LABEL = 4;
constexpr int32_t SKILL_CAPTURE_CHILD_STATUS = 5;
constexpr uint32_t SKILL_CAPTURE_TEXT_NO_ACCESS = 71304;
int32_t GmSkCaptureProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The place dialog ("DlgSkillPlace"); its create parameter points to
// uint32_t[3] {skill, agent, owned}.
constexpr int32_t SKILL_PLACE_CHILD_TITLE = 0;
constexpr int32_t SKILL_PLACE_CHILD_LEARNED = 1;
constexpr int32_t SKILL_PLACE_CHILD_INFO = 2;
constexpr int32_t SKILL_PLACE_CHILD_NO_ROOM = 3;
constexpr int32_t SKILL_PLACE_CHILD_LATER = 4;
constexpr int32_t SKILL_PLACE_CHILD_EQUIP = 5;
constexpr int32_t SKILL_PLACE_CHILD_CANCEL = 6;
constexpr int32_t SKILL_PLACE_CHILD_BORDER = 7;
constexpr int32_t SKILL_PLACE_CHILD_NEW_ICON = 8;
constexpr int32_t SKILL_PLACE_CHILD_SLOT1 = 9;   // to 16
// A slot was clicked (the first notice a frame may raise of its own).
constexpr uint32_t SKILL_PLACE_SLOT_NOTIFY_CLICKED = 6;
constexpr uint32_t SKILL_PLACE_MSG_GET_SLOT = 70;   // out: int32_t, the chosen slot (-1: none)
int32_t GmSkPlaceProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillPlaceSlotProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The tome dialog ("SkillTome"); its create parameter points to
// uint32_t[3] {tome item, profession, elite}.
constexpr int32_t SKILL_TOME_CHILD_LEARN = 0;
constexpr int32_t SKILL_TOME_CHILD_CANCEL = 1;
constexpr int32_t SKILL_TOME_CHILD_SKILLS = 2;
constexpr int32_t SKILL_TOME_CHILD_TEXT = 3;
int32_t GmSkTomeProc(const FrameMsgHdr* hdr, void* msg, void* out);

// ---- The skill bar ("SkillBar" of the heads-up windows; the hero panels'
// and the deck builder's bars)

// Style bits of the bar; the first three pass on to its eight slots.
constexpr uint32_t SKILL_SLOT_STYLE_ALWAYS_TOOLTIP = 0x1000;
constexpr uint32_t SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON = 0x2000;   // a click opens the deck builder
constexpr uint32_t SKILL_SLOT_STYLE_PLAYER_BAR = 0x4000;            // key labels; a click uses the skill
constexpr uint32_t SKILL_BAR_STYLE_BACKGROUND = 0x8000;
constexpr uint32_t SKILL_BAR_STYLE_SINGLE_ROW = 0x10000;
constexpr uint32_t SKILL_BAR_MSG_GET_ICON_DIMS = 70;   // out: FrameSize, the first slot's
constexpr uint32_t SKILL_BAR_MSG_SET_AGENT = 71;       // value: the agent
constexpr uint32_t SKILL_SLOT_MSG_SET_AGENT = 70;      // value: the agent
constexpr uint32_t SKILL_SLOT_MSG_SET_MODE = 71;       // uint32_t[2] {edge < 4, type < 2}
int32_t GmSkillBarProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillSlotProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The bar's cells for the room it has: columns, rows and the icon's side.
struct GmSkillBarShape {
    uint32_t columns, rows;
    float icon;
};
GmSkillBarShape GmSkillBarLayout(float width, float height, bool singleRow);

// ---- The deck builder ("DeckBuilder")

// The agent the deck builder shows changed (value: the agent, 0 when it
// closed); asked for it (out: uint32_t).
constexpr uint32_t UI_MSG_DECK_BUILDER_AGENT_CHANGED = 0x1000018B;
constexpr uint32_t UI_MSG_DECK_BUILDER_GET_AGENT = 0x1000018C;

constexpr int32_t DECK_BUILDER_CHILD_ATTRIBS = 0;
constexpr int32_t DECK_BUILDER_CHILD_PROFESSIONS = 1;
constexpr int32_t DECK_BUILDER_CHILD_DIVIDER = 2;
constexpr int32_t DECK_BUILDER_CHILD_LABEL = 3;
constexpr int32_t DECK_BUILDER_CHILD_ROSTER = 4;
constexpr int32_t DECK_BUILDER_CHILD_DECK = 5;
constexpr int32_t DECK_BUILDER_CHILD_TEMPLATES = 6;
// Children of the deck.
constexpr int32_t DECK_CHILD_TOGGLE = 0;
constexpr int32_t DECK_CHILD_VIEW = 1;       // the bar page in a scroll view
constexpr int32_t DECK_CHILD_BAR = 2;
constexpr int32_t DECK_CHILD_LIST = 3;
constexpr int32_t DECK_CHILD_EMPTY = 4;      // while the list is empty
constexpr int32_t DECK_CHILD_NOT_HERE = 5;   // outside outposts
// The deck's agent (out: uint32_t).
constexpr uint32_t DECK_MSG_GET_AGENT = 0x7FFFFFF2;

// The window's create parameter: null, or a record whose first word is the
// agent to show.
int32_t GmDeckBuilderProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmDeckBuilderDeckProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmDeckBuilderBarPageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmDeckBuilderToggleProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmDeckBuilderAttribProc(const FrameMsgHdr* hdr, void* msg, void* out);

// A sealed deck: the seed (0: none), the pool size, the five chapter flags
// and whether every profession's skills are offered.
struct GmDeckSealed {
    uint32_t seed;
    uint32_t count;
    uint32_t chapters[5];
    uint32_t allProfessions;
};
// The skills the deck offers the agent, in the order they are listed.
void GmDeckBuilderFill(uint32_t agent, const GmDeckSealed& sealed, std::vector<uint32_t>* out);
// The secondary professions the agent may choose, as the list shows them,
// and the index of the current one (-1: none).
struct GmDeckProfession {
    uint32_t profession;
    std::u16string coded;
};
void GmDeckBuilderProfessions(uint32_t agent, std::vector<GmDeckProfession>* out, int32_t* selected);

// ---- The friends window ("Friends")

constexpr uint32_t FRIENDS_GROUPS = 5;
// The groups: online and offline friends, ignored players, players met in
// parties, players traded with.
constexpr int32_t FRIENDS_CHILD_BODY = 0;
constexpr int32_t FRIENDS_CHILD_REAUTH = 1;   // while not authenticated
// Tells the window the authentication changed: the list or the prompt
// again.
constexpr uint32_t FRIENDS_MSG_AUTHENTICATED = 70;
constexpr int32_t FRIENDS_STATUS_CHILD_NAME = 0;
constexpr int32_t FRIENDS_STATUS_CHILD_LABEL = 1;
constexpr int32_t FRIENDS_STATUS_CHILD_LIST = 2;
constexpr int32_t FRIEND_ENTRY_CHILD_ACTIONS = 0;
constexpr int32_t FRIEND_ENTRY_CHILD_NAME = 1;
constexpr int32_t FRIEND_ENTRY_CHILD_STATUS = 2;
// The entry's record (out: const FriendCliEntry*).
constexpr uint32_t FRIEND_ENTRY_MSG_GET = 0x7FFFFFF3;
// An entry's actions (the action button's notification 9 and a double click).
enum GmFriendAction : uint32_t {
    FRIEND_ACTION_WHISPER = 0,
    FRIEND_ACTION_ADD_FRIEND = 1,
    FRIEND_ACTION_REMOVE = 2,
    FRIEND_ACTION_IGNORE = 3,
    FRIEND_ACTION_UNIGNORE = 4,
    FRIEND_ACTION_RENAME = 5,
};
struct FriendCliEntry;
struct GmFriendEntryCreate {
    const FriendCliEntry* entry;
    uint32_t group;
};
int32_t GmFriendsListProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmFriendsBodyProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmFriendsStatusProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Create parameter: the group (0 to 4).
int32_t GmFriendsGroupProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Create parameter: a GmFriendEntryCreate.
int32_t GmFriendEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The rename dialog of an entry (the group's child 5); create parameter:
// the entry.
constexpr int32_t FRIENDS_GROUP_CHILD_RENAME = 5;
constexpr int32_t FRIEND_RENAME_CHILD_OK = 0;
constexpr int32_t FRIEND_RENAME_CHILD_CANCEL = 1;
constexpr int32_t FRIEND_RENAME_CHILD_CURRENT_LABEL = 2;
constexpr int32_t FRIEND_RENAME_CHILD_CURRENT = 3;
constexpr int32_t FRIEND_RENAME_CHILD_NEW_LABEL = 4;
constexpr int32_t FRIEND_RENAME_CHILD_NEW = 5;
constexpr int32_t FRIEND_RENAME_CHILD_WARNING = 6;
int32_t GmFriendRenameProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The local player's heroes' commander slots (the game view's notices call
// these as heroes join and leave).
void GmHeroCommanderAdd(uint32_t hero);
void GmHeroCommanderRemove(uint32_t hero);

// Puts the panels and dialogs into the game view's registry.
void GmHeroesRegisterProcs();
