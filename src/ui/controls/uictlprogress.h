// The game's progress bars: four looks for the engine's progress bar
// (engine/controls/ctlprogress.h). A window creates a bar with one of the
// classes below as its class and drives it with the engine control's
// messages (value, maximum, percentage, rate, label) and with the look's own
// messages listed here.
//
//   UiCtlProgressActionProc  loading screen, skill progress, timed actions:
//                            one of four bar arts in a frame, a text, a
//                            cross-fade between arts and a pulse.
//   UiCtlProgressFillProc    mission progress: a tinted fill with a marker,
//                            a tinted frame and rate arrows.
//   UiCtlProgressThinProc    effect and skill durations: two rectangles and
//                            a flash.
//   UiCtlProgressProc        stat bars (health, energy, experience...): one
//                            of ten stat arts or a team colour, a secondary
//                            value, a frame, text, rate arrows and overlays.
//
// A maximum of 0 draws an empty bar; a value above the maximum a full one.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// ---- The action bar ----
enum UiCtlProgressActionMsgId : uint32_t {
    UI_CTL_PROGRESS_ACTION_MSG_PULSE = 80,   // a bright pulse over the bar
    UI_CTL_PROGRESS_ACTION_MSG_PULSE_ALT = 81,   // the other pulse art
    UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN = 82,   // msg: skin 0 to 3, or 4 (none: placeholder)
};
constexpr uint32_t UI_CTL_PROGRESS_ACTION_SKINS = 4;

// ---- The mission bar ----
enum UiCtlProgressFillMsgId : uint32_t {
    UI_CTL_PROGRESS_FILL_MSG_SET_BORDER_COLOR = 80,   // msg: const uint32_t* ARGB (fades in 0.5 s)
    UI_CTL_PROGRESS_FILL_MSG_SET_FILL_COLOR = 81,   // msg: const uint32_t* ARGB (fades in 0.5 s)
    UI_CTL_PROGRESS_FILL_MSG_SET_RATE_ARROWS = 82,   // msg: int32_t, < 0 falling, > 0 rising
};

// ---- The thin bar ----
enum UiCtlProgressThinMsgId : uint32_t {
    UI_CTL_PROGRESS_THIN_MSG_FLASH = 80,
    UI_CTL_PROGRESS_THIN_MSG_SET_COLOR = 81,   // msg: const uint32_t* ARGB
};

// ---- The stat bar ----
enum UiCtlProgressStatMsgId : uint32_t {
    UI_CTL_PROGRESS_MSG_SET_OVERLAY = 80,   // msg: flag 1 on (not 0) or off
    UI_CTL_PROGRESS_MSG_SET_SECONDARY = 81,   // msg: value, UI_CTL_PROGRESS_NO_SECONDARY for none
    UI_CTL_PROGRESS_MSG_SET_RATE_ARROWS = 82,   // msg: int32_t, < 0 falling, > 0 rising
    UI_CTL_PROGRESS_MSG_SET_OVERLAY_ALT = 83,   // msg: flag 2 on or off
    UI_CTL_PROGRESS_MSG_SET_SKIN = 84,   // msg: UI_CTL_PROGRESS_STAT_*
    UI_CTL_PROGRESS_MSG_SET_COLOR_ID = 85,   // msg: team colour 0 to 7, or UI_CTL_PROGRESS_NO_COLOR_ID
};
constexpr uint32_t UI_CTL_PROGRESS_STAT_SKINS = 9;   // skins 0 to 8, and 9: none
constexpr uint32_t UI_CTL_PROGRESS_STAT_TEAM_HEALTH = 5;   // the skin a team colour recolours
constexpr uint32_t UI_CTL_PROGRESS_NO_COLOR_ID = 8;
constexpr uint32_t UI_CTL_PROGRESS_NO_SECONDARY = 0xFFFFFFFF;
// Styles of the stat bar.
constexpr uint32_t UI_CTL_PROGRESS_STYLE_WIDE_FRAME = 0x10000;   // the wide frame, no margins
constexpr uint32_t UI_CTL_PROGRESS_STYLE_TEXT_ALWAYS = 0x8000;   // text even on a low or vertical bar
constexpr uint32_t UI_CTL_PROGRESS_STYLE_FAINT = 0x20000;   // drawn at alpha 60, no fades

int32_t UiCtlProgressActionProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlProgressFillProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlProgressThinProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlProgressProc(const FrameMsgHdr* hdr, void* msg, void* out);

// ---- The drawing the looks share ----

// A bar's art: a horizontal strip whose columns left of the fill edge show
// the filled part, those right of it the empty part, and columns
// edgeStart to edgeEnd the edge itself.
struct UiCtlProgressFillSource {
    HGrMaterial material;
    float uMin, vMin, uMax, vMax;   // the art's place in the material's texture
    uint32_t width, height;   // the art in texels
    uint32_t edgeStart, edgeEnd;   // texel columns
};

// Rises from 0 at t = d to 1 at t = 0 (1 when d <= 0): a fade's progress
// from its time left.
float UiCtlProgressSmoothStep(float t, float d);
// A colour fade of 0.5 s with t seconds left: from at 0.5, to at 0.
uint32_t UiCtlProgressBlendColor(float t, uint32_t from, uint32_t to);
// The bar of value out of max over rect: the art one unit per texel with
// its edge where the value puts it, its end columns stretched to the
// rect's ends. An interface model of the source's material, or null for an
// empty rect. The caller owns it.
HGrModel UiCtlProgressBuildBar(const FrameRect& rect, const UiCtlProgressFillSource& source, uint32_t value,
                               uint32_t max);
// The look of a bar without art: magenta filled, purple empty.
HGrModel UiCtlProgressBuildPlaceholder(const FrameRect& rect, uint32_t value, uint32_t max);
// The part of the bar that is filled: 0 with a maximum of 0, at most 1.
float UiCtlProgressRatio(uint32_t value, uint32_t max);
// Rate arrows beside a centred text of textWidth (0: none), into layer:
// |arrows| of them, rising (right-pointing, from the middle rightward) or
// falling; only those that fit inside rect are drawn.
void UiCtlProgressDrawRateArrows(FrameId frameId, uint32_t layer, const FrameRect& rect, int32_t arrows,
                                 float arrowHeight, float textWidth);
