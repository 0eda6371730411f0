// The skill image: the square icon control every skill on screen is shown
// with (skill bar, effect monitor, tooltips, lists, cards, capture and
// vendor windows). It draws the skill's icon inside a frame cell of a
// shared atlas, optionally desaturated, and lays the skill's passing
// states over it as child frames: recharge, duration bar, countdown clock,
// key label, requirement marks, capture, a veil and plain marks. Icon
// textures come from one reference-counted cache (gmsktexcache.h).
//
// Driven only through the messages below. Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Styles.
constexpr uint32_t GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME = 0x1000;   // the cell and bar colour follow the type
constexpr uint32_t GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS = 0x2000;

enum GmCtlSkillImageMsgId : uint32_t {
    GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE = 70,          // -
    GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL = 71,        // out: GmSkillImageIconModel*
    GM_CTL_SKILL_IMAGE_MSG_SET_AGENT = 72,             // msg: agent id
    GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE = 73,          // msg: const GmSkillImageRecharge* (null: none)
    GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER = 74,  // msg: const float* seconds
    GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_A = 75,           // msg: bool
    GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED = 76,       // msg: bool
    GM_CTL_SKILL_IMAGE_MSG_SET_DURATION = 77,          // msg: const GmSkillImageTimes* (null: none)
    GM_CTL_SKILL_IMAGE_MSG_SHOW_VEIL = 78,             // msg: bool
    GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_B = 79,        // msg: bool
    GM_CTL_SKILL_IMAGE_MSG_SET_KEY = 80,               // msg: key id <= GM_SKILL_IMAGE_NO_KEY
    GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_C = 81,        // msg: bool
    GM_CTL_SKILL_IMAGE_MSG_SHOW_ANIMATION = 82,        // msg: bool
    GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_D = 83,           // msg: bool
    GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK = 84,             // msg: const GmSkillImageTimes* (null: none)
    GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_E = 85,        // msg: bool
    GM_CTL_SKILL_IMAGE_MSG_SET_WARN = 86,              // msg: bool
    GM_CTL_SKILL_IMAGE_MSG_SET_SKILL = 87,             // msg: skill id
};

// The key ids (KEYS); this one removes the key label.
constexpr uint32_t GM_SKILL_IMAGE_NO_KEY = 117;

struct GmSkillImageRecharge {
    uint32_t current, total;
};
struct GmSkillImageTimes {
    float remaining, total;   // seconds
};
struct GmSkillImageIconModel {
    HGrModel model;   // a clone the caller closes
    uint32_t zero[2];
    float one[2];
};

// The overlay children by code.
enum GmSkillOverlay : int32_t {
    GM_SKILL_OVERLAY_MARK_A = 0,
    GM_SKILL_OVERLAY_RECHARGE = 1,
    GM_SKILL_OVERLAY_CAPTURE = 2,
    GM_SKILL_OVERLAY_DURATION = 3,
    GM_SKILL_OVERLAY_VEIL = 4,
    GM_SKILL_OVERLAY_B = 5,
    GM_SKILL_OVERLAY_KEY = 6,
    GM_SKILL_OVERLAY_LOADING = 7,
    GM_SKILL_OVERLAY_C = 8,
    GM_SKILL_OVERLAY_ANIMATION = 9,
    GM_SKILL_OVERLAY_MARK_D = 10,
    GM_SKILL_OVERLAY_WARNING = 11,
    GM_SKILL_OVERLAY_CLOCK = 12,
    GM_SKILL_OVERLAY_MARKS = 13,
    GM_SKILL_OVERLAY_E = 14,
};
constexpr int32_t GM_SKILL_OVERLAYS = 15;

// Overlay messages a test may send to read an overlay's state.
constexpr uint32_t GM_SKILL_MARKS_MSG_GET_FAILED = 70;   // out: int32_t
struct GmSkillMarks {
    uint32_t providedLink, combo, weapon, failed;
};
constexpr uint32_t GM_SKILL_MARKS_MSG_GET = 72;          // out: GmSkillMarks* (the stored marks)
constexpr uint32_t GM_SKILL_RECHARGE_MSG_GET = 72;       // out: GmSkillRechargeState*
struct GmSkillRechargeState {
    float fraction;
    uint32_t animationFrame;
    float remaining;
    float nextBlink;
    uint32_t solid;
};

int32_t GmCtlSkillImageProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Takes the icon files into the cache without a reference.
void SkillImageIconCachePreload(uint32_t count, const uint32_t* fileIds);
// Trims the icon cache to 100 textures (when the game screen goes).
void SkillImageIconCacheTrim();
// A quad model (layer class 6) over rect with material, the top-left
// corner at uvPos and the bottom-right at uvPos + uvSize; the caller closes
// it.
HGrModel SkillImageCreateQuadModel(const FrameRect& rect, HGrMaterial material, FramePoint uvPos, FramePoint uvSize);
