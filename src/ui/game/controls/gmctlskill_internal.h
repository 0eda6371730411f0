// What the skill list's files share: the skill tooltip, the drag of a
// skill, the row words they read.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The first scaled word of a row that keeps energy while maintained.
constexpr uint32_t GM_SKILL_UPKEEP_WORD = 0x20000;
// A row flag that colours the skill's name apart, and an elite name.
constexpr uint32_t GM_SKILL_FLAG_SPECIAL = 0x2000000;
constexpr uint32_t GM_SKILL_NAME_SPECIAL_ARGB = 0xFFB932E6;
constexpr uint32_t GM_SKILL_NAME_ELITE_ARGB = 0xFFE6B932;

// The skill tooltip's class, once the game view's windows registered it
// (null: none yet, the controls show no tooltip).
FrameProc GmSkillTooltipProc();
// Puts the skill tooltip on a frame (none without a skill).
void GmSkillSetTooltip(FrameId frameId, uint32_t skill, uint32_t agent);
// Whether a UI message is one a skill's description follows (the agent's
// attributes, the title tracks, the concise-description preference); when
// it is, *changed says whether the description of the skill at the agent's
// rank changed with it.
bool GmSkillDescriptionMsg(uint32_t msgId, const void* msg, uint32_t skill, uint32_t agent, bool* changed);
// Where the frame's middle lies in root coordinates, and the root's size:
// the controls place tooltips and bars toward the screen's wider side.
void GmSkillFrameCentre(FrameId frameId, FramePoint* centre, FrameSize* root);
// A drag of the skill from frameId: the icon size is asked of the parent
// with sizeNotify (56 x 56 unless it answers), the floating icon made and
// the drag of kind 8 started with {skill, agent, 8}.
void GmSkillDragBegin(FrameId frameId, uint32_t button, uint32_t skill, uint32_t agent, uint32_t flags,
                      uint32_t sizeNotify);
