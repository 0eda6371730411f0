// The skill image's overlay children (gmskimageeffect.cpp, gmskcapture.cpp)
// and what the control shares with them.
#pragma once

#include "engine/frame/frame.h"
#include "ui/game/skills/gmskimage.h"

#include <cstdint>

// Overlay messages the control sends.
constexpr uint32_t GM_SKILL_OVERLAY_MSG_SET = 70;    // each overlay's first message
constexpr uint32_t GM_SKILL_OVERLAY_MSG_SET2 = 71;   // its second
// Notification of the clock overlay when its time has run out.
constexpr uint32_t GM_SKILL_CLOCK_NOTIFY_DONE = 6;

int32_t GmSkillMarkAProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillRechargeProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillCaptureProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillDurationProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillVeilProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillOverlayBProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillKeyProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillLoadingProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillOverlayCProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillAnimationProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillMarkDProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillWarningProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillClockProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillMarksProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmSkillOverlayEProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The image a key label shows for a key id; -1 for none.
int32_t GmSkillKeyImage(uint32_t key);
// The weapon requirement's mark and the provided and required combo marks,
// by index (the lists' images).
constexpr uint32_t GM_SKILL_PROVIDED_LINK_NONE = 6;
constexpr uint32_t GM_SKILL_COMBO_NONE = 6;
constexpr uint32_t GM_SKILL_WEAPON_NONE = 9;
