// The heads-up status windows of the game view: the agent status control
// (a name line with health and energy bars, used for the player's own bars,
// the target window, hero, pet and party rows) and the target window that
// shows the current target under a tinted tooltip frame.
//
// The windows read the agents through the agent views' selection calls and
// through the values gmtargetworld.h names; they ask nothing of the server
// but the party call of a target and the selection requests they broadcast.
#pragma once

#include "engine/frame/frame.h"
#include "ui/game/gmviewnotice.h"

#include <cstdint>

// Styles of the agent status control (frame style bits).
constexpr uint32_t AGENT_STATUS_STYLE_NO_DOT = 0x1000;          // the name line gets 0x1100
constexpr uint32_t AGENT_STATUS_STYLE_THIN = 0x2000;
constexpr uint32_t AGENT_STATUS_STYLE_CORE_ACTIONS = 0x4000;    // the core-action menu as child 0
constexpr uint32_t AGENT_STATUS_STYLE_HOVER_SELECT = 0x8000;    // the bars show hover and selection
constexpr uint32_t AGENT_STATUS_STYLE_SHOW_ENERGY = 0x10000;
constexpr uint32_t AGENT_STATUS_STYLE_SHOW_HEALTH = 0x20000;
constexpr uint32_t AGENT_STATUS_STYLE_TRACK_VIEW = 0x40000;     // flag 8 follows the agent's view
constexpr uint32_t AGENT_STATUS_STYLE_BARS_ONLY = 0x80000;      // numbers on the bars, target calls
constexpr uint32_t AGENT_STATUS_STYLE_VIEW_COLOR = 0x100000;    // health colour from the view
constexpr uint32_t AGENT_STATUS_STYLE_FAINT = 0x200000;
constexpr uint32_t AGENT_STATUS_STYLE_FULL_IF_NONE = 0x400000;  // no character: a full health bar

// Flags of a status control (GmAgentStatusGetFlags).
constexpr uint32_t AGENT_STATUS_FLAG_DEAD = 0x1;
constexpr uint32_t AGENT_STATUS_FLAG_COLLAPSED = 0x2;
constexpr uint32_t AGENT_STATUS_FLAG_HOVER = 0x4;
constexpr uint32_t AGENT_STATUS_FLAG_NO_VIEW = 0x8;
constexpr uint32_t AGENT_STATUS_FLAG_SELECTED = 0x10;

// Children of a status control.
constexpr int32_t AGENT_STATUS_CHILD_CORE_ACTIONS = 0;
constexpr int32_t AGENT_STATUS_CHILD_MARKER = 1;
constexpr int32_t AGENT_STATUS_CHILD_NAME = 2;
constexpr int32_t AGENT_STATUS_CHILD_HEALTH = 3;
constexpr int32_t AGENT_STATUS_CHILD_ENERGY = 4;
constexpr int32_t AGENT_STATUS_CHILD_DOT = 5;

// The bars' full scale.
constexpr uint32_t AGENT_STATUS_BAR_MAX = 2048;

// Messages of the status control; the values travel as the message word.
enum GmAgentStatusMsgId : uint32_t {
    AGENT_STATUS_MSG_SET_AGENT = 70,
    AGENT_STATUS_MSG_SET_SHOWN = 71,      // 0 collapses, 1 expands
    AGENT_STATUS_MSG_SET_PLAYER = 72,
    AGENT_STATUS_MSG_SET_SELECTED = 73,
    AGENT_STATUS_MSG_NAME_VALUE_1 = 74,   // passed to the name line as 75
    AGENT_STATUS_MSG_NAME_VALUE_2 = 75,   // passed to the name line as 76
};
// What the control tells its parent: selected by a click or by the
// selection while on an outpost (the word: 1).
constexpr uint32_t AGENT_STATUS_NOTIFY_SELECTED = 6;

// Name-line colours.
constexpr uint32_t AGENT_STATUS_COLOR_COLLAPSED = 0xFF808080;
constexpr uint32_t AGENT_STATUS_COLOR_DEAD = 0xFFA0A0A0;
constexpr uint32_t AGENT_STATUS_COLOR_NO_VIEW = 0xFFC0C0C0;
constexpr uint32_t AGENT_STATUS_COLOR_SELECTED = 0xFFFFEB46;
constexpr uint32_t AGENT_STATUS_COLOR_NORMAL = 0xFFFFFFFF;

// The create parameter of a status control is its first agent (0: none).
int32_t GmAgentStatusProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The party marker (child 1 of a status control).
int32_t GmAgentStatusMarkerProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The name line (child 2): the agent's or the party player's coded name,
// in the colour the control sends (message 71, by pointer).
int32_t GmAgentNameLabelProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The status dot (child 5): the agent's status as the agent views announce
// it (UI_MSG_AGENT_STATUS_DOT), none after a change of agent.
int32_t GmStatusDotProc(const FrameMsgHdr* hdr, void* msg, void* out);
uint32_t GmStatusDotGetValue(FrameId dot);
uint32_t GmAgentStatusGetAgent(FrameId control);
uint32_t GmAgentStatusGetFlags(FrameId control);

// The target window (the game view's "Target") and its close button.
constexpr int32_t AGENT_SELECTION_CHILD_STATUS = 0;
constexpr int32_t AGENT_SELECTION_CHILD_CHROME = 1;
constexpr int32_t AGENT_SELECTION_CHILD_CLOSE = 2;
// The tooltip chrome's tint message: the word is the ARGB tint (0: none).
constexpr uint32_t AGENT_SELECTION_MSG_TINT = 0x7FFFFFFF;
int32_t GmAgentSelectionProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmAgentSelectionCloseProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Puts these windows into the game view's registry under the names its
// heads-up table and the other windows create them by.
void GmTargetRegisterProcs();

// The cinematic letterbox (the game view's child 1): black bars that crop
// the screen towards a 1.85:1 picture while a cinematic runs, the Skip
// button with the votes, subtitles, captions and a colour layer for fades.
constexpr int32_t LETTERBOX_CHILD_SKIP = 0;
constexpr int32_t LETTERBOX_CHILD_BAR_BOTTOM = 1;
constexpr int32_t LETTERBOX_CHILD_BAR_TOP = 2;
constexpr int32_t LETTERBOX_CHILD_FADE = 3;
constexpr int32_t LETTERBOX_CHILD_CAPTION = 4;
constexpr int32_t LETTERBOX_CHILD_SKIP_COUNT = 5;
constexpr int32_t LETTERBOX_CHILD_SUBTITLE = 6;
// Letterbox style: play starts inside a cinematic, the screen black.
constexpr uint32_t LETTERBOX_STYLE_START_BLACK = 0x1000;
int32_t GmCinematicEffectsProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The height of each bar over a root frame of width x height.
float GmCinematicBarHeight(float width, float height);
// The bars' margins {0, barH, 0, barH} (left, bottom, right, top) over the
// UI's size, for windows that keep clear of them.
void GmCinematicGetBarMargins(FrameRect* margins);

// The agent dialogue window: one spoken line of an agent with its portrait
// and name, queued into one of the game view's two dialogue queues
// ("NpcDialogue1" with styles 0, "NpcDialogue2" with style
// AGENT_DIALOGUE_STYLE_MIRRORED). The create parameter points to one.
// (GmAgentDialogueCreate: gmviewnotice.h, where the game view makes them.)
constexpr uint32_t AGENT_DIALOGUE_STYLE_MIRRORED = GM_VIEW_DIALOGUE_STYLE_MIRRORED;   // the portrait on the right
constexpr int32_t AGENT_DIALOGUE_CHILD_NAME = 0;
constexpr int32_t AGENT_DIALOGUE_CHILD_TEXT = 1;
constexpr int32_t AGENT_DIALOGUE_CHILD_PORTRAIT = 2;
enum GmAgentDialogueMsgId : uint32_t {
    AGENT_DIALOGUE_MSG_SHOW = 70,     // the queue lets it show
    AGENT_DIALOGUE_MSG_HIDE = 71,     // out: uint32_t, set to 0
    AGENT_DIALOGUE_MSG_HURRY = 72,    // another line waits
};
// The longest a line stays, whatever its text or the server says.
constexpr float AGENT_DIALOGUE_MAX_SECONDS = 30.0f;
int32_t GmAgentDialogueProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The display time of the window (0 until the text is decoded).
float GmAgentDialogueGetSeconds(FrameId window);

// The animation monitor (the game view's "AnimMonitor"): a diagnostic list
// of agents with the sequence and animation each plays, one row per agent.
constexpr int32_t ANIM_MONITOR_CHILD_LIST = 5;
int32_t GmAnimMonitorProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmAnimMonitorRowProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The blurb window: the character client's short list of lines (a heading
// and bulleted lines) for 21 s, inside the game view's "Blurb" queue.
constexpr int32_t BLURB_CHILD_LIST = 0;
constexpr int32_t BLURB_ROW_CHILD_TEXT = 0;
constexpr int32_t BLURB_ROW_CHILD_BULLET = 1;
constexpr float BLURB_SHOW_SECONDS = 21.0f;
int32_t GmBlurbProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmBlurbRowProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The bundle window (the game view's "Bundle"): a button while the
// controlled character carries a bundle; pressing it drops the bundle.
constexpr int32_t BUNDLE_CHILD_BUTTON = 0;
int32_t GmBundleProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The mission status panel (the game view's "MissionStatus", a placement
// container with this class on top): up to three small status elements
// over the match's score box. Element 3 is the mission clock the mission
// client starts and clears (UI_MSG_MISSION_COUNTDOWN_START/_CLEAR).
constexpr int32_t MISSION_STATUS_CHILD_SCORE = 0;
constexpr int32_t MISSION_STATUS_CHILD_PARTY = 1;
constexpr int32_t MISSION_STATUS_CHILD_WAIT = 2;
constexpr int32_t MISSION_STATUS_CHILD_CLOCK = 3;
int32_t GmMissionStatusProc(const FrameMsgHdr* hdr, void* msg, void* out);

// A status element: a text, an optional clock and buttons.
constexpr int32_t MISSION_ELEMENT_CHILD_ACCEPT = 0;
constexpr int32_t MISSION_ELEMENT_CHILD_CANCEL = 1;
constexpr int32_t MISSION_ELEMENT_CHILD_JOIN = 2;
constexpr int32_t MISSION_ELEMENT_CHILD_CLOCK = 3;
constexpr int32_t MISSION_ELEMENT_CHILD_TEXT = 4;
constexpr uint32_t MISSION_ELEMENT_TINT = 0x1;      // with the tooltip chrome: tinted red
constexpr uint32_t MISSION_ELEMENT_ACCEPT = 0x2;
constexpr uint32_t MISSION_ELEMENT_BLINK = 0x4;     // set by the element itself
constexpr uint32_t MISSION_ELEMENT_CANCEL = 0x8;
constexpr uint32_t MISSION_ELEMENT_TOOLTIP = 0x10;  // the tooltip chrome, else a plain one
constexpr uint32_t MISSION_ELEMENT_JOIN = 0x40;
constexpr uint32_t MISSION_TIMER_NONE = 0;
constexpr uint32_t MISSION_TIMER_COUNTDOWN = 1;
constexpr uint32_t MISSION_TIMER_COUNTUP = 2;
constexpr uint32_t MISSION_TIMER_GAME_CLOCK = 3;   // the mission client's clock
// Message 70 of an element: what it shows from now on.
constexpr uint32_t MISSION_ELEMENT_MSG_SET = 70;
// out: double, the clock's seconds (-1 without a clock).
constexpr uint32_t MISSION_ELEMENT_MSG_GET_SECONDS = 71;
struct GmMissionElementSet {
    uint32_t clockSeconds;   // 0 unless a timer is given
    uint32_t reserved;
    uint32_t flags;          // MISSION_ELEMENT_*
    const char16_t* codedText;   // may be null or empty
    uint32_t timerType;      // MISSION_TIMER_*
    uint32_t value;          // carried into the button broadcasts
};
int32_t GmMissionStatusElementProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The element's clock in seconds (-1: no element or no clock).
double GmMissionStatusElementSeconds(FrameId element);
