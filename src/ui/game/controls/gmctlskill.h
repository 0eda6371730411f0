// The skill list and the small skill controls around it.
//
// The skill list (GmCtlSkillListProc) shows skill entries grouped under
// collapsible headers, by one of eight grouping strategies that the sort
// method picks, in one of three view modes, with the sort, view and
// sealed-deck menu buttons, a label and a card of the selected skill. Its
// owners (the deck builder, the capture and tome dialogs, the build
// template windows) fill it with entries and hear the player's choices.
// Whether a group is open is remembered per user of the list (the player's
// character and each hero) in the skill list context, which outlives the
// windows and is emptied with the game-UI context.
//
// The small controls: the skill card (icon, name, figures, description),
// the skill stat (one figure with its icon and tooltip), the skill progress
// bar (an icon and a timed bar), the selection highlight and the game edit
// box that gives the focus up on its confirm keys.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// ---- Shared numbers

constexpr uint32_t GM_CTL_SKILL_LIST_PREF_TYPES = 5;   // 5 itself: none
constexpr uint32_t SKILL_LIST_SORT_METHODS = 8;        // 8 itself: none yet
constexpr uint32_t SKILL_LIST_VIEW_MODES = 3;          // 3 itself: none
constexpr uint32_t SKILL_LIST_USERS = 39;              // the player, then heroes 0 to 37
constexpr uint32_t GM_CTL_SKILL_STAT_TYPES = 10;
// What a dragged skill carries: GmSkillDragData.
constexpr uint32_t GM_CTL_SKILL_DRAG_KIND = 8;
// An entry's item code inside a group: skill + copy x 65536, both below.
constexpr uint32_t GM_SKILL_LIST_CODE_LIMIT = 0x10000;
// The preference values the lists follow, and the sealed-deck filter's.
constexpr uint32_t GM_SKILL_LIST_PREF_SORT_METHOD = 17;
constexpr uint32_t GM_SKILL_LIST_PREF_VIEW_MODE = 18;

enum GmSkillListSortMethod : uint32_t {
    SKILL_LIST_SORT_ATTRIBUTE = 0,
    SKILL_LIST_SORT_CHAPTER = 1,
    SKILL_LIST_SORT_COST = 2,
    SKILL_LIST_SORT_ELITE = 3,
    SKILL_LIST_SORT_PROFESSION = 4,
    SKILL_LIST_SORT_RECHARGE = 5,
    SKILL_LIST_SORT_TYPE = 6,
    SKILL_LIST_SORT_ACTIVATION = 7,
};
enum GmSkillListViewMode : uint32_t {
    SKILL_LIST_VIEW_LARGE = 0,   // 84 x 84 icons in a grid
    SKILL_LIST_VIEW_SMALL = 1,   // 44 x 44 icons in a grid
    SKILL_LIST_VIEW_ROWS = 2,    // one row per entry: icon, name, figures
    SKILL_LIST_VIEW_NONE = 3,
};

// The unit passed in and out: the skill and a word of the owner's, whose
// low three bits are the entry flags.
struct GmSkillListEntry {
    uint32_t skillId;
    uint32_t flags;
    bool operator==(const GmSkillListEntry&) const = default;
};
constexpr uint32_t GM_SKILL_ENTRY_FLAG_DESATURATED = 0x1;   // also keeps the tag out of the name
constexpr uint32_t GM_SKILL_ENTRY_FLAG_TAG_A = 0x2;         // tag string 903
constexpr uint32_t GM_SKILL_ENTRY_FLAG_TAG_B = 0x4;         // tag string 904
constexpr uint32_t GM_SKILL_ENTRY_FLAGS = 0x7;

struct GmSkillDragData {
    uint32_t skillId;
    uint32_t agentId;
    uint32_t kind;   // GM_CTL_SKILL_DRAG_KIND
};

// UI messages of the skill lists.
constexpr uint32_t UI_MSG_SKILL_LIST_GROUP_EXPANDED = 0x100001B3;    // UiMsgSkillListGroupExpanded*
struct UiMsgSkillListGroupExpanded {
    uint32_t agent;
    uint32_t prefType;
    uint32_t sortMethod;
    uint32_t groupKey;
    uint32_t expanded;
};
// The sealed-deck button's choice, for the deck builder.
constexpr uint32_t UI_MSG_SEALED_DECK_FILTER = 0x1000018F;           // UiMsgSealedDeckFilter*
struct UiMsgSealedDeckFilter {
    uint32_t prefValue34;
    uint32_t prefValue35;
    uint32_t prefFlags[5];   // flags 73 to 77
    uint32_t value;          // the button's
};

// ---- The skill list context

// Starts and ends the context (the program's start-up and its end; tests).
void SkillListContextStartup();
void SkillListContextShutdown();
bool SkillListContextExists();
// Installs the context into the program: started now, emptied with the
// game-UI context (GmContextClear on every map change).
void GmSkillListInstall();

// The user slot of an agent: 0 for the controlled agent, hero id + 1 for a
// hero; SKILL_LIST_USERS for an agent that has none (no memory is kept).
uint32_t SkillListContextUserSlot(uint32_t agent);
// 1 (open) when the agent is 0 or pref type is 5.
uint32_t SkillListContextGetExpanded(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey);
void SkillListContextSetExpanded(uint32_t prefType, uint32_t sortMethod, uint32_t groupKey, uint32_t state,
                                 uint32_t agent);
void SkillListContextToggleExpanded(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey);
// The attribute group opens when the agent's rank leaves 0, closes when it
// goes back to 0.
void SkillListContextUpdateAttribute(uint32_t agent, uint32_t attribute);
void SkillListContextUpdateUser(uint32_t agent);
void SkillListContextUpdateAll();
void SkillListContextReset();
// For the local player's attribute records: {agent, player id}.
void SkillListContextOnAttributes(uint32_t agent, uint32_t playerId);
// A group's state when no record says otherwise.
uint32_t SkillListContextDefaultExpanded(uint32_t prefType, uint32_t sortMethod, uint32_t groupKey);
// The group key of a skill's attribute (a) or title track (t): a below 51,
// 51 with neither, 52 + t with a title track.
uint32_t SkillListAttribGroupKey(uint32_t attribute, uint32_t title);

// ---- Grouping strategies

// The group of a skill under a sort method: its key (the group's code in
// the list), its sort code (groups run by ascending sort code, then by
// title) and its title (coded text in the rotating buffers). agent: the
// list's agent (0 none), read by the profession strategy.
struct GmSkillListGroupDesc {
    uint32_t key;
    uint32_t sortCode;
    const char16_t* title;
};
void GmSkillListGroupOf(uint32_t sortMethod, uint32_t skillId, uint32_t agent, GmSkillListGroupDesc* out);

// ---- The skill list control

constexpr uint32_t GM_CTL_SKILL_LIST_STYLE_COMPACT = 0x1000;   // no card; groups and entries compact

enum GmCtlSkillListChild : int32_t {
    GM_SKILL_LIST_CHILD_GROUPS = 0,
    GM_SKILL_LIST_CHILD_SEALED = 1,
    GM_SKILL_LIST_CHILD_SORT = 2,
    GM_SKILL_LIST_CHILD_VIEW = 3,
    GM_SKILL_LIST_CHILD_CARD = 4,
    GM_SKILL_LIST_CHILD_LABEL = 5,
};

enum GmCtlSkillListMsgId : uint32_t {
    GM_SKILL_LIST_MSG_CLEAR = 70,
    GM_SKILL_LIST_MSG_ADD = 71,             // msg: const GmSkillListEntry*
    GM_SKILL_LIST_MSG_REMOVE = 72,          // msg: skill id
    GM_SKILL_LIST_MSG_IS_EMPTY = 73,        // out: uint32_t*
    GM_SKILL_LIST_MSG_GET_SELECTION = 74,   // out: GmSkillListEntry*
    GM_SKILL_LIST_MSG_GET_COPIES = 75,      // msg: skill id; out: uint32_t*
    GM_SKILL_LIST_MSG_SELECT = 76,          // msg: skill id
    GM_SKILL_LIST_MSG_SET_AGENT = 77,       // msg: agent id
    GM_SKILL_LIST_MSG_SET_FILTER = 78,      // msg: the owner's filter bits
    GM_SKILL_LIST_MSG_SET_PREF_TYPE = 79,   // msg: pref type
    GM_SKILL_LIST_MSG_SET_LABEL = 80,       // msg: coded text
};
enum GmCtlSkillListNotifyId : uint32_t {
    GM_SKILL_LIST_NOTIFY_DRAG_SIZE = 6,     // value as raised; out: FrameSize* (preset 56 x 56)
    GM_SKILL_LIST_NOTIFY_DRAG_ALLOW = 7,    // value as raised; out: uint32_t* (preset 0)
    GM_SKILL_LIST_NOTIFY_SELECTION = 8,     // value: const GmSkillListEntry* (zeros: none)
};

int32_t GmCtlSkillListProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The list's state, for tests and diagnostics.
struct GmSkillListState {
    uint32_t agent;
    uint32_t filter;
    uint32_t prefType;
    uint32_t sortMethod;
    uint32_t viewMode;
};
constexpr uint32_t GM_SKILL_LIST_MSG_GET_STATE = 81;   // out: GmSkillListState*

// Menu buttons (children 1 to 3): a drop menu of rows of one mode.
enum GmSkillListMenuMode : uint32_t {
    GM_SKILL_MENU_MODE_SORT = 3,     // values: the sort methods; notification 8
    GM_SKILL_MENU_MODE_VIEW = 4,     // values: the view modes; notification 9
    GM_SKILL_MENU_MODE_SEALED = 5,   // values 0 and 1; notification 9
};
enum GmSkillListMenuMsgId : uint32_t {
    GM_SKILL_MENU_MSG_SET_SORT = 72,     // msg: value (mode 3)
    GM_SKILL_MENU_MSG_SET_VIEW = 73,     // msg: value (mode 4)
    GM_SKILL_MENU_MSG_SET_SEALED = 74,   // msg: value (mode 5)
    GM_SKILL_MENU_MSG_GET_ROW = 75,      // out: GmSkillMenuRow* (tests)
};
constexpr uint32_t GM_SKILL_MENU_NOTIFY_SORT = 8;
constexpr uint32_t GM_SKILL_MENU_NOTIFY_VALUE = 9;
struct GmSkillMenuRow {
    uint32_t mode;
    uint32_t value;
    uint32_t icon;
    uint32_t name;      // string ids
    uint32_t tooltip;
};
int32_t GmCtlSkillListMenuButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The look of the menu buttons and of their rows' icons (a drop-menu
// button whose value is the row icon).
int32_t GmCtlSkillListMenuSkinProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The rows a mode offers, in the order the menu lists them; the count.
uint32_t GmSkillListMenuRows(uint32_t mode, GmSkillMenuRow* rows, uint32_t max);
// The image of the 36-icon sheet for a row icon (0 to 16) and paint kind
// (4 open, 5 closed), enabled or not.
uint32_t GmSkillListMenuIconImage(uint32_t rowIcon, uint32_t paintKind, bool enabled);

// ---- Groups and entries (items of the list's frame lists)

enum GmCtlSkillListGroupMsgId : uint32_t {
    GM_SKILL_GROUP_MSG_CLEAR_SELECTION = 70,
    GM_SKILL_GROUP_MSG_SELECT_FIRST = 71,
    GM_SKILL_GROUP_MSG_ADD = 72,            // msg: const GmSkillListEntry*
    GM_SKILL_GROUP_MSG_REMOVE = 73,         // msg: skill id
    GM_SKILL_GROUP_MSG_IS_EMPTY = 74,       // out: uint32_t*
    GM_SKILL_GROUP_MSG_GET_TITLE = 75,      // out: TArray<char16_t>* (decoded)
    GM_SKILL_GROUP_MSG_GET_SELECTION = 76,  // out: GmSkillListEntry*
    GM_SKILL_GROUP_MSG_GET_COPIES = 77,     // msg: skill id; out: uint32_t*
    GM_SKILL_GROUP_MSG_GET_ENTRIES = 78,    // out: TArray<GmSkillListEntry>* (appended)
    GM_SKILL_GROUP_MSG_GET_SORT_CODE = 79,  // out: uint32_t*
    GM_SKILL_GROUP_MSG_SELECT_SKILL = 80,   // msg: skill id
    GM_SKILL_GROUP_MSG_SET_AGENT = 81,      // msg: agent id
    GM_SKILL_GROUP_MSG_SET_VIEW_MODE = 82,  // msg: view mode
    GM_SKILL_GROUP_MSG_SET_EXPANDED = 83,   // msg: 0 or 1
    GM_SKILL_GROUP_MSG_GET_EXPANDED = 84,   // out: uint32_t* (tests)
};
enum GmCtlSkillListGroupNotifyId : uint32_t {
    GM_SKILL_GROUP_NOTIFY_SELECTING = 7,
    GM_SKILL_GROUP_NOTIFY_CLEARED = 8,
    GM_SKILL_GROUP_NOTIFY_DRAG_SIZE = 9,
    GM_SKILL_GROUP_NOTIFY_DRAG_ALLOW = 10,
    GM_SKILL_GROUP_NOTIFY_TOGGLED = 11,
    GM_SKILL_GROUP_NOTIFY_TITLE_DECODED = 12,
    GM_SKILL_GROUP_NOTIFY_SELECTED = 13,    // value: const GmSkillListEntry*
};
enum GmSkillListGroupChild : int32_t {
    GM_SKILL_GROUP_CHILD_HEADER = 0,
    GM_SKILL_GROUP_CHILD_ENTRIES = 1,
};
// The group's create record; the title is copied.
struct GmSkillListGroupCreate {
    uint32_t sortCode;
    const char16_t* title;   // coded text; null: no header
};
int32_t GmCtlSkillListGroupProc(const FrameMsgHdr* hdr, void* msg, void* out);

enum GmCtlSkillListEntryMsgId : uint32_t {
    GM_SKILL_ENTRY_MSG_DESELECT = 70,
    GM_SKILL_ENTRY_MSG_SELECT = 71,
    GM_SKILL_ENTRY_MSG_GET_NAME = 72,       // out: TArray<char16_t>* (decoded, terminated)
    GM_SKILL_ENTRY_MSG_GET_ENTRY = 73,      // out: GmSkillListEntry*
    GM_SKILL_ENTRY_MSG_SET_AGENT = 74,      // msg: agent id
    GM_SKILL_ENTRY_MSG_SET_VIEW_MODE = 75,  // msg: view mode
};
enum GmCtlSkillListEntryNotifyId : uint32_t {
    GM_SKILL_ENTRY_NOTIFY_SELECT = 7,
    GM_SKILL_ENTRY_NOTIFY_DRAG_SIZE = 8,     // out: FrameSize*
    GM_SKILL_ENTRY_NOTIFY_DRAG_ALLOW = 9,    // out: uint32_t*
    GM_SKILL_ENTRY_NOTIFY_NAME_DECODED = 10,
};
enum GmSkillListEntryChild : int32_t {
    GM_SKILL_ENTRY_CHILD_SELECTION = 0,
    GM_SKILL_ENTRY_CHILD_IMAGE = 1,
    GM_SKILL_ENTRY_CHILD_STAT_COST = 2,
    GM_SKILL_ENTRY_CHILD_STAT_ACTIVATION = 3,
    GM_SKILL_ENTRY_CHILD_STAT_RECHARGE = 4,
    GM_SKILL_ENTRY_CHILD_STAT_EXTRA = 5,
    GM_SKILL_ENTRY_CHILD_NAME = 6,
    GM_SKILL_ENTRY_CHILD_TAG = 7,
};
int32_t GmCtlSkillListEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The entry size of a view mode (FRAME_MSG_MEASURE; width 0 in the row
// mode takes the whole offer).
FrameSize GmSkillListEntrySize(uint32_t viewMode);
// The grid of view modes 0 and 1: columns n = floor(width / cell), at least
// 1, starting at x = (width - n x cell) / 2.
struct GmSkillListGrid {
    uint32_t columns;
    float x0;
};
GmSkillListGrid GmSkillListGridOf(float width, float cellWidth);

// ---- Small controls

// The skill card.
enum GmCtlSkillCardMsgId : uint32_t {
    GM_SKILL_CARD_MSG_SET_AGENT = 70,   // msg: agent id
    GM_SKILL_CARD_MSG_SET_FLAGS = 71,   // msg: entry flags
    GM_SKILL_CARD_MSG_SET_SKILL = 72,   // msg: skill id (0: none)
};
enum GmSkillCardChild : int32_t {
    GM_SKILL_CARD_CHILD_ICON = 0,
    GM_SKILL_CARD_CHILD_STAT_COST = 1,
    GM_SKILL_CARD_CHILD_STAT_ACTIVATION = 2,
    GM_SKILL_CARD_CHILD_STAT_RECHARGE = 3,
    GM_SKILL_CARD_CHILD_STAT_EXTRA = 4,
    GM_SKILL_CARD_CHILD_DESC = 5,
    GM_SKILL_CARD_CHILD_TAG = 6,
    GM_SKILL_CARD_CHILD_NAME = 7,
};
constexpr uint32_t GM_SKILL_CARD_NOTIFY_DRAG_SIZE = 6;    // out: FrameSize*
constexpr uint32_t GM_SKILL_CARD_NOTIFY_DRAG_ALLOW = 7;   // out: uint32_t*
int32_t GmCtlSkillCardProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The skill stat: create record {skill id, stat type}.
struct GmSkillStatCreate {
    uint32_t skillId;
    uint32_t statType;   // below GM_CTL_SKILL_STAT_TYPES
};
enum GmSkillStatType : uint32_t {
    GM_SKILL_STAT_NONE = 0,
    GM_SKILL_STAT_ADRENALINE = 1,
    GM_SKILL_STAT_FIVE = 2,
    GM_SKILL_STAT_ENERGY = 3,
    GM_SKILL_STAT_SACRIFICE = 4,
    GM_SKILL_STAT_ACTIVATION = 5,
    GM_SKILL_STAT_RECHARGE = 6,
    GM_SKILL_STAT_UPKEEP = 7,
    GM_SKILL_STAT_NONE_B = 8,
    GM_SKILL_STAT_ROW_VALUE = 9,
};
enum GmSkillStatChild : int32_t {
    GM_SKILL_STAT_CHILD_ICON = 0,
    GM_SKILL_STAT_CHILD_TEXT = 1,
};
// A stat type's icon (of the 11-image sheet) and tooltip string; the value
// text of a skill (coded, rotating buffers).
uint32_t GmSkillStatIcon(uint32_t statType);
uint32_t GmSkillStatTooltip(uint32_t statType);
const char16_t* GmSkillStatValueText(uint32_t skillId, uint32_t statType);
// The figures a skill shows, by position: the cost (energy or adrenaline),
// the activation, the recharge and the extra figure (upkeep, sacrifice or
// the row value); GM_CTL_SKILL_STAT_TYPES where the skill has none.
struct GmSkillStatSet {
    uint32_t cost, activation, recharge, extra;
};
GmSkillStatSet GmSkillStatsOf(uint32_t skillId);
int32_t GmCtlSkillStatProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The skill tooltip (the game view's "GmTipSkillProc"), set on its owner
// with FrameSetTooltip and this record: the skill's name and figures, its
// description at the rank the power type names, and the hero hint.
enum GmTipSkillPower : uint32_t {
    GM_TIP_SKILL_POWER_AGENT = 0,     // the agent's rank, followed as it changes
    GM_TIP_SKILL_POWER_GENERAL = 1,   // the general description
    GM_TIP_SKILL_POWER_RANK = 2,      // the rank in value
};
constexpr uint32_t GM_TIP_SKILL_FLAG_DISABLE_AI_HINT = 1;   // never with the next
constexpr uint32_t GM_TIP_SKILL_FLAG_ENABLE_AI_HINT = 2;
struct GmTipSkillCreate {
    uint32_t skillId;   // not 0
    uint32_t flags;
    uint32_t powerType;
    uint32_t agentId;
    uint32_t value;
};
int32_t GmTipSkillProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The skill progress bar.
constexpr uint32_t GM_SKILL_PROGRESS_STYLE_NO_ICON = 0x1000;
enum GmCtlSkillProgressMsgId : uint32_t {
    GM_SKILL_PROGRESS_MSG_FLASH = 70,
    GM_SKILL_PROGRESS_MSG_FLASH_FULL = 71,
    GM_SKILL_PROGRESS_MSG_STOP = 72,
    GM_SKILL_PROGRESS_MSG_GET_SKILL = 73,   // out: uint32_t*
    GM_SKILL_PROGRESS_MSG_SET_SKILL = 74,   // msg: skill id
    GM_SKILL_PROGRESS_MSG_COUNT_UP = 75,    // msg: const float* seconds
};
enum GmSkillProgressChild : int32_t {
    GM_SKILL_PROGRESS_CHILD_ICON = 0,
    GM_SKILL_PROGRESS_CHILD_FLASH = 1,      // over the icon
    GM_SKILL_PROGRESS_CHILD_STOP_BAR = 2,   // over the bar
    GM_SKILL_PROGRESS_CHILD_STOP_ICON = 3,  // over the icon
    GM_SKILL_PROGRESS_CHILD_BAR = 4,
};
int32_t GmCtlSkillProgressProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The overlay children's create record.
struct GmSkillProgressOverlayCreate {
    uint32_t artFile;
    float fadeIn, opacity, fadeOut;   // seconds, 0..1, seconds (infinite: stays)
};
int32_t GmCtlSkillProgressOverlayProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The selection highlight.
enum GmCtlSelectionMsgId : uint32_t {
    GM_SELECTION_MSG_SET_HOVER = 70,      // msg: 0 or not
    GM_SELECTION_MSG_SET_SELECTED = 71,   // msg: 0 or not
    GM_SELECTION_MSG_GET_STATE = 72,      // out: uint32_t* (bit 0 hover, bit 1 selected)
};
int32_t GmCtlSelectionProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The game edit box: the focus goes when the edit raises notification 9,
// 10 or 11 (Enter, Escape, Tab), unless the class's flags keep it
// (FrameSetClassFlags; the low frame styles are the frame system's).
constexpr uint32_t GM_CTL_EDIT_STYLE_KEEP_FOCUS_9 = 0x1;
constexpr uint32_t GM_CTL_EDIT_STYLE_KEEP_FOCUS_10 = 0x2;
constexpr uint32_t GM_CTL_EDIT_STYLE_KEEP_FOCUS_11 = 0x4;
int32_t GmCtlEditProc(const FrameMsgHdr* hdr, void* msg, void* out);
