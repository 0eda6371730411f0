// The effect monitor: a strip of icons for what affects one agent (the
// skills whose effects are on it and its morale) or, in upkeep mode, for the
// effects the agent maintains on others. The game view makes it as its
// "Effects" and "SkillUpkeep" heads-up windows and gives it the controlled
// agent; the hero and pet panels make small ones for their agents.
//
// Icons sort into groups (morale first, then the skills by their type),
// lowest groups nearest the screen corner the monitor sits in; a timed
// effect counts down on its icon and blinks before it runs out.
#pragma once

#include "engine/frame/frame.h"
#include "game/char/charcli.h"

#include <cstdint>

// Monitor styles (frame style bits).
constexpr uint32_t EFFECT_STYLE_FILL = 0x1000;     // measure takes the whole available size
constexpr uint32_t EFFECT_STYLE_UPKEEP = 0x2000;   // the agent's maintained effects
constexpr uint32_t EFFECT_STYLE_SMALL = 0x4000;    // small icons (the panels' rows)

// Monitor messages; the values travel as the message word, the icon size
// as a const float*.
constexpr uint32_t EFFECT_MSG_SET_AGENT = 70;
constexpr uint32_t EFFECT_MSG_SET_ICON_SIZE = 71;
constexpr float EFFECT_ICON_SIZE_DEFAULT = 52.0f;

// Icon messages (from the monitor) and notifications (to it).
constexpr uint32_t EFFECT_ICON_MSG_FLOAT = 70;
constexpr uint32_t EFFECT_ICON_MSG_PLACEMENT = 71;     // the placement bits
constexpr uint32_t EFFECT_ICON_MSG_ADD_TARGET = 72;    // const CharCliBuffTarget*
constexpr uint32_t EFFECT_NOTIFY_ACTIVATE = 6;
constexpr uint32_t EFFECT_NOTIFY_REMOVE = 7;

// Icon child codes.
constexpr int32_t CTL_EFFECT_MISSION = 1;
constexpr int32_t CTL_EFFECT_COUNTER = 2;
constexpr int32_t CTL_EFFECT_MORALE = 3;
constexpr int32_t CTL_EFFECT_SKILL_FIRST = 4;
constexpr int32_t CTL_EFFECT_SKILL_TERM = 0x1000004;
constexpr int32_t CTL_EFFECT_UPKEEP_FIRST = 0x1000004;
constexpr int32_t CTL_EFFECT_UPKEEP_TERM = 0x2000004;

// Sort groups; an icon not yet activated has none.
constexpr uint32_t EFFECT_SORT_UNASSIGNED = 14;

// Placement bits: the monitor's centre in the right half of the screen, in
// its lower half, and the monitor taller than wide.
constexpr uint32_t EFFECT_PLACE_RIGHT = 1;
constexpr uint32_t EFFECT_PLACE_LOWER = 2;
constexpr uint32_t EFFECT_PLACE_VERTICAL = 4;

// The skill image child of a skill or upkeep icon, and the morale icon's
// picture and text.
constexpr int32_t EFFECT_SKILL_CHILD_IMAGE = 0;
constexpr int32_t EFFECT_UPKEEP_CHILD_IMAGE = 1;
constexpr int32_t EFFECT_MORALE_CHILD_IMAGE = 1;
constexpr int32_t EFFECT_MORALE_CHILD_TEXT = 2;

// What the monitor reads of the world; the start-up installs the live
// answers (GmEffectUseLiveWorld), tests their own. A null member answers
// nothing.
struct GmEffectWorld {
    bool (*targetBuff)(uint32_t agent, uint32_t* cursor, CharCliBuffTarget* out);
    bool (*sourceBuff)(uint32_t agent, uint32_t* cursor, CharCliBuffSource* out);
    uint32_t (*morale)(uint32_t agent);          // 100: neither boost nor penalty
    uint32_t (*skillType)(uint32_t skill);       // 0: no such skill
    uint32_t (*nowMs)();
    bool (*agentExists)(uint32_t agent);
    void (*selectAgent)(uint32_t agent);
};
void GmEffectSetWorld(const GmEffectWorld* world);
void GmEffectUseLiveWorld();

int32_t GmEffectProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmEffectSkillProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmEffectUpkeepProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmEffectMoraleProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The game view's registry gets the monitor by name.
void GmEffectRegisterProcs();

// The sort group of an icon code (a skill's by its type); group 14 and a
// logged error for a skill type that has none.
uint32_t GmEffectSortGroup(int32_t code, uint32_t skillType);
// When a timed effect of that many seconds starts blinking.
float GmEffectBlinkStart(float seconds);
// A skill icon's entries, shown rank and timing (out: GmEffectSkillState*).
constexpr uint32_t EFFECT_SKILL_MSG_GET_STATE = 73;
struct GmEffectSkillState {
    uint32_t targets;
    uint32_t shownRank;
    float duration, elapsed, longest, blinkStart;
};
