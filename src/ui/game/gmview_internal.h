// The game view's module state, shared by the files that handle its parts
// (creation, update and render, notices, keys, selection).
#pragma once

#include "base/rtl/math/math.h"
#include "ui/game/gmview.h"
#include "ui/game/gmviewdlg.h"

#include <cstdint>

enum GmViewFlag : uint32_t {
    GM_VIEW_FLAG_CURSOR_KNOWN = 0x1,
    GM_VIEW_FLAG_NAME_PINNED = 0x2,
    GM_VIEW_FLAG_INTRO_MADE = 0x10,
    GM_VIEW_FLAG_LABELS_HELD = 0x20,
    GM_VIEW_FLAG_NO_LABELS = 0x40,
    GM_VIEW_FLAG_NO_CLICK_INTERACT = 0x80,
    GM_VIEW_FLAG_HOVER_PICK = 0x100,
    GM_VIEW_FLAG_HOVER_REDUCED = 0x200,
    GM_VIEW_FLAG_NO_CLICK_WALK = 0x400,
    GM_VIEW_FLAG_MODEL_LIST = 0x800,
    GM_VIEW_FLAG_POSTPROC_INPUT = 0x1000,
    GM_VIEW_FLAG_ALL_NAMES = 0x4000,
    GM_VIEW_FLAG_FOE_NAMES = 0x8000,
    GM_VIEW_FLAG_HUD_CINEMATIC = 0x40000,
    GM_VIEW_FLAG_WORLD_MAP_FULL = 0x80000,
};

struct GmViewState {
    FrameId frame;
    uint32_t flags;
    uint8_t showTypes[GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM];
    CVector3 eye;
    CVector3 target;
    float fov;
    CVector3 setupEye;       // as of the last camera set-up
    CVector3 setupTarget;
    bool setupDone;
    bool cameraKnown;   // the camera has updated once
    float width;
    float height;
    CVector2 cursor;
    uint32_t merchantAgent;
    uint32_t lastTradePressMs;
    uint32_t spawnedParties;
    float failedInteractions;
    uint32_t frameCounter;
    uint32_t pickedType;    // the view type under the cursor at the last pick
    bool worldReady;        // this frame's map update found a map
    bool frustumValid;      // the last drawn frame's camera passed the frustum check
    // The camera whose invalid frustum was logged last: the view checks
    // every frame it draws, but a camera that stays put is logged once.
    CVector3 loggedEye;
    CVector3 loggedTarget;
    float loggedFov;
    bool frustumLogged;
    float renderSeconds;    // this frame's render time
    GmViewPlace place;
};

GmViewState& GmViewGetState();
void GmViewCreateHud(FrameId view, const GmViewPlace& place);
// The heads-up windows that show the controlled agent's effects get it
// (again when it changes: the view is made before the agent appears).
void GmViewGiveHudAgent(FrameId view, uint32_t agent);
// The names of the heads-up row and of the floating dialog under a child
// code; null when no row has it.
const char16_t* GmViewHudName(int32_t code);
const char16_t* GmViewDialogName(int32_t code);
void GmViewCameraSetup(FrameId view);
// The layout forms' design screen.
constexpr float GM_VIEW_DESIGN_WIDTH = 1024.0f;
constexpr float GM_VIEW_DESIGN_HEIGHT = 768.0f;
// The coded text that carries one literal.
constexpr uint32_t GM_VIEW_LITERAL_TEXT = 8;
// Picking runs on every GM_VIEW_PICK_PERIOD-th frame.
constexpr uint32_t GM_VIEW_PICK_PERIOD = 4;
constexpr uint32_t GM_VIEW_PICK_FILTER = 0x40026DB;
constexpr uint32_t GM_VIEW_PICK_FILTER_GADGETS = 0x200;
constexpr uint32_t GM_VIEW_PICK_FILTER_NOT_OBSERVING = 0x2000000;
constexpr uint32_t GM_VIEW_CURSOR_FOE = 9077;
constexpr uint32_t GM_VIEW_CURSOR_AGENT = 9075;
// The world's parts of the frame (gmviewrender.cpp): the render message
// gathers the agents' models and moves the map with the camera, the draw
// message picks and draws through the post-processing passes.
void GmViewRenderWorld(float seconds);
void GmViewDrawWorld(FrameId view);
void GmViewDropWorldModels();
// The eight corners of the current view's frustum must lie in the world's
// reach; a camera that breaks it is logged and the view transform falls
// back to identity (the frame is still drawn).
bool GmViewCheckFrustum();
// Whether an invalid frustum of the current camera is still to be logged:
// true once per eye, target and field of view (bit for bit, so that a
// camera at NaN is not logged every frame either).
bool GmViewFrustumLogDue();

// The view's timers.
constexpr uint32_t GM_VIEW_TIMER_ERROR_FADE = 0;
constexpr uint32_t GM_VIEW_TIMER_WORLD_MAP = 1;
// Timer 1 ran out: the overlay is fully shown.
void GmViewOnWorldMapTimer(FrameId view);
// The customisable heads-up windows (gmviewhud.cpp): their placement from
// the window preferences, and the layout page's question.
void GmViewPlaceCustomisable(FrameId view, bool observer);
// A window preference changed: its window takes the new place and shows.
void GmViewPlaceCustomisableByPref(FrameId view, bool observer, uint32_t pref);
void GmViewAnswerCustomizeQuery(FrameId view, bool observer, void* out);
// The view's input (gmviewinput.h): keys, mouse, drops and the selection
// requests. Made with the view and ended before it; the procedure offers
// every message first (true: handled, with the result to return).
void GmViewInputCreate(FrameId view);
void GmViewInputDestroy(FrameId view);
bool GmViewInputMsg(const FrameMsgHdr* hdr, void* msg, void* out, int32_t* result);
// The game modules' notices (gmviewnotice.h): subscribed with the view,
// offered every message after the input (true: handled).
void GmViewNoticeCreate(FrameId view);
void GmViewNoticeDestroy();
bool GmViewNoticeMsg(const FrameMsgHdr* hdr, void* msg, void* out, int32_t* result);
