// The game view's module state, shared by the files that handle its parts
// (creation, update and render, notices, keys, selection).
#pragma once

#include "base/rtl/math/math.h"
#include "ui/game/gmview.h"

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
    GmViewPlace place;
};

GmViewState& GmViewGetState();
void GmViewCreateHud(FrameId view, const GmViewPlace& place);
void GmViewCameraSetup(FrameId view);
