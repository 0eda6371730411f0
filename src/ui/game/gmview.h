// The game view: the root window of play (child 6 of the Game frame). It
// covers the screen, draws the world through the game camera and owns the
// heads-up windows and floating dialogs as children with fixed codes.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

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
    uint32_t ownWorld;     // the world of the player's own mission (the world map's)
};
void GmViewSetPlaceQuery(GmViewPlace (*query)());
GmViewPlace GmViewGetPlace();

int32_t GmViewProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The world the view shows and picks in: the agent views, the map and the
// post-processing passes. The start-up installs the live calls
// (GmViewLiveWorldCalls, gmviewlive.h); tests install recorders. A null
// member is skipped.
struct GmViewWorldCalls {
    // The agent views' step by the frame's smoothed time (the agent model
    // advances with them).
    void (*agentsStep)(float seconds);
    // The camera the agent views fade and cycle from.
    void (*agentsCamera)(const CVector3& eye, const CVector3& target);
    // The agent views' models of the frame, each with a reference of its own
    // (released through releaseModels once drawn).
    void (*agentsCollect)(float seconds, TArray<HGrModel>* models);
    void (*releaseModels)(TArray<HGrModel>* models);
    // The map follows the camera and the models' view is set; false when no
    // map is current (nothing of the world is drawn then).
    bool (*mapUpdate)(float seconds, const CVector3& eye, const CVector3& target);
    // The map's main pass: the map's models join models (which holds the
    // agent views' models; withModelList hands those to the map's renderer
    // as well) and all are bound to the current view. Answers whether
    // post-processing needs its extra input; clear and clearColor receive
    // the pass's clearing.
    bool (*mapPass)(float seconds, TArray<HGrModel>* models, bool withModelList, uint32_t* clear,
                    uint32_t* clearColor);
    // Draws the models, through the post-processing passes when effects
    // is set, else plainly.
    void (*postProcess)(TArray<HGrModel>* models, uint32_t clear, uint32_t clearColor, bool effects);
    // The agent under a point of the screen (-1..1 both ways, y up) among
    // the view types of filter; 0 for none.
    uint32_t (*pick)(float x, float y, uint32_t filter);
    void (*setHover)(uint32_t agent);
    uint32_t (*viewType)(uint32_t agent);
    uint32_t (*allegiance)(uint32_t agent);
    // The controlled player may make PvP items (its player flag 11).
    bool (*controlledMakesPvpItems)();
};
void GmViewSetWorldCalls(const GmViewWorldCalls* calls);
const GmViewWorldCalls& GmViewGetWorldCalls();

void GmViewGetSize(float* out);
int32_t GmViewSetControlShown(FrameId view, int32_t controlCode, bool shown, uint32_t showType);
void GmViewSetHudShown(FrameId view, uint32_t showType, bool shown);
void GmViewDestroyChildren(FrameId view, int32_t code);
// The world map overlay (child 133): its user value is one of these.
constexpr uint32_t GM_VIEW_WORLD_MAP_SHOWING = 0;
constexpr uint32_t GM_VIEW_WORLD_MAP_HIDING = 1;
constexpr uint32_t GM_VIEW_WORLD_MAP_SHOWN = 2;
void GmViewShowWorldMap(FrameId view, bool show);
void GmViewToggleWorldMap(FrameId view);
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
// The name the view gave a child of its own (a heads-up window or a
// floating dialog, as its tables name it: "Chat", "Inventory"); null for
// any other frame. For tools that show or drive the view by name.
const char16_t* GmViewChildName(FrameId child);
