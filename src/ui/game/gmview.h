// The game view: the root window of play (child 6 of the Game frame). It
// covers the screen, draws the world through the game camera and owns the
// heads-up windows and floating dialogs as children with fixed codes.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

constexpr int32_t GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM = 134;
constexpr uint32_t GM_VIEW_SHOW_TYPES = 4;
enum GmViewShowType : uint32_t {
    GM_VIEW_SHOW_PLAYER = 0,
    GM_VIEW_SHOW_CINEMATIC = 1,
    GM_VIEW_SHOW_WORLD_MAP = 2,
    GM_VIEW_SHOW_LAYOUT = 3,
};
constexpr int32_t GM_VIEW_CONTROL_LETTERBOX = 1;
constexpr int32_t GM_VIEW_CONTROL_PERF = 7;
constexpr int32_t GM_VIEW_CONTROL_PARTY_MAIN = 89;
constexpr int32_t GM_VIEW_CONTROL_TRADE_BUTTON = 112;
constexpr int32_t GM_VIEW_CONTROL_WEAPON_BAR = 113;
constexpr int32_t GM_VIEW_CONTROL_WORLD_MAP = 133;
constexpr int32_t GM_VIEW_CONTROL_PARTY_SPAWNED = 134;

// Game-start flags word (the Game frame's create parameter).
constexpr uint32_t GM_VIEW_START_IN_CINEMATIC = 0x1;

// Where the view starts, as the mission and login clients tell it; the
// start-up installs the query (GmViewSetPlaceQuery), tests script it.
struct GmViewPlace {
    bool observer;
    bool outpost;          // not world 1, map type not 19 or 13, no mission flags 0x80010
    bool gameMap;
    bool chapter5Mission;
    uint32_t region;       // the mission's region
    uint32_t missionFlags;
    bool hideMapLabels;    // map type 4 or a non-zero label column
    bool perfOverlay;      // command-line switch 22
    uint32_t controlledAgent;
};
void GmViewSetPlaceQuery(GmViewPlace (*query)());
GmViewPlace GmViewGetPlace();

int32_t GmViewProc(const FrameMsgHdr* hdr, void* msg, void* out);

void GmViewGetSize(float* out);
int32_t GmViewSetControlShown(FrameId view, int32_t controlCode, bool shown, uint32_t showType);
void GmViewSetHudShown(FrameId view, uint32_t showType, bool shown);
void GmViewDestroyChildren(FrameId view, int32_t code);
// The show-type byte of a direct child (bit n: hidden for reason n).
uint8_t GmViewGetShowTypes(int32_t controlCode);
uint32_t GmViewGetFlags();

// The procedures of the windows the view makes, by name ("GmSkillBarProc");
// filled at start-up by the window modules. A name nobody registered gets
// UiPlaceholderProc and one log line.
void GmViewRegisterProc(const char* name, FrameProc proc);
void GmViewClearProcs();
FrameProc GmViewFindProc(const char* name);   // null when absent
FrameProc GmViewProcOrPlaceholder(const char* name);
// Stands for every window that is not built yet: an empty frame.
int32_t UiPlaceholderProc(const FrameMsgHdr* hdr, void* msg, void* out);
