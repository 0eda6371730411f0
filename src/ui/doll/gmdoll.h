// The character doll: a control that shows one character's figure in a
// frame. Creation and selection, the inventory's equipment view, the
// stylist and the dye previews put one in their layout and feed it an
// appearance, items and a pose; the player turns the figure with the mouse
// and zooms towards the pose's point. The doll draws the figure with its own
// camera, the shared pair of character lights and, with
// GM_DOLL_STYLE_BACKGROUND, a scrolling ring backdrop.
//
// A doll in a view frame (FRAME_STYLE_VIEW) draws into its viewport on
// FRAME_MSG_DRAW. A doll in any other frame is a portrait: it draws its
// figure into a texture of its own, framed for the pose's part of the body
// (3 the upper body, 4 the face, 5 the head with its hair), and lays that
// over the frame; the appearance pickers of character creation show one
// per choice.
//
// Game context only.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/composite/composite.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"

#include <cstdint>

enum : uint32_t {
    // msg: const float*, seconds: a view doll holds its animation that long;
    // a portrait restarts its idle animation that far in.
    GM_DOLL_MSG_IDLE_PHASE = 70,
    GM_DOLL_MSG_APPEARANCE = 71,       // msg: the appearance word (by value)
    GM_DOLL_MSG_BACKDROP_COLOR = 72,   // msg: const GmDollBackdropColor*
    GM_DOLL_MSG_PART_MASK = 73,        // msg: the parts shown (by value, as int32_t)
    GM_DOLL_MSG_SHOW_COMPOSITE = 74,   // msg: const GmDollComposite* or null
    GM_DOLL_MSG_SHOW_MODEL = 75,       // msg: const GmDollComposite* or null
    GM_DOLL_MSG_SET_ITEM = 76,         // msg: const GmDollItem*
    GM_DOLL_MSG_CAMERA = 77,           // msg: const GmDollCamera*
    GM_DOLL_MSG_OPACITY = 78,          // msg: const float*, 0..1
    GM_DOLL_MSG_LOOK = 79,             // msg: const GmDollLook* or null
    GM_DOLL_MSG_TEAM_COLOR = 80,       // msg: the team colour value (by value)
    GM_DOLL_MSG_DISPLAY_FLAGS = 81,    // msg: const GmDollDisplayFlags*
    GM_DOLL_MSG_VIEW = 82,             // msg: const GmDollView*: the pose
    GM_DOLL_MSG_ANIMATION = 83,        // msg: const GmDollAnimation*
};

// Notifications to the parent.
constexpr uint32_t GM_DOLL_NOTIFY_MOUSE_DOWN = 6;   // param: const FrameMsgMouse*
constexpr uint32_t GM_DOLL_NOTIFY_HOVER = 7;        // param: the hover flag

// Frame styles the doll reads.
constexpr uint32_t GM_DOLL_STYLE_BACKGROUND = 4096;
constexpr uint32_t GM_DOLL_STYLE_COMPOSITE_FLAG = 8192;
constexpr uint32_t GM_DOLL_STYLE_COMPACT = 0x4000;
constexpr uint32_t GM_DOLL_STYLE_CLEAR_FIRST = 0x8000;
constexpr uint32_t GM_DOLL_STYLE_KIND7 = 0x10000;
constexpr uint32_t GM_DOLL_STYLE_ITEMS_LOCKED = 0x20000;

// Display flags (message 81).
constexpr uint32_t GM_DOLL_DISPLAY_PLAIN = 0x1;
constexpr uint32_t GM_DOLL_DISPLAY_HIDE_4 = 0x2;
constexpr uint32_t GM_DOLL_DISPLAY_HIDE_7 = 0x4;
constexpr uint32_t GM_DOLL_DISPLAY_HIDE_8 = 0x8;

struct GmDollBackdropColor {
    uint8_t rgba[4];
    uint32_t immediate;
};
struct GmDollComposite {
    HComposite composite;
};
struct GmDollItem {
    uint32_t item, slot, dye;
};
struct GmDollCamera {
    uint32_t a;      // turning with the mouse
    uint32_t b;      // the turning cursor
    uint32_t view;   // the doll's pose kind
};
struct GmDollView {
    uint32_t view;   // pose kind
    uint32_t live;   // immediate: no glide
};
struct GmDollLook {
    uint8_t bytes[28];
};
struct GmDollDisplayFlags {
    uint32_t clear, set;
};
struct GmDollAnimation {
    uint32_t id, a, b;
};

constexpr uint32_t GM_DOLL_VIEW_BODY = 3;
constexpr uint32_t GM_DOLL_VIEW_FACE = 4;
constexpr uint32_t GM_DOLL_VIEW_HEAD = 5;
constexpr uint32_t GM_DOLL_POSE_NONE = 14;
constexpr uint32_t GM_DOLL_POSES = 14;
constexpr uint32_t GM_DOLL_PORTRAIT_SIZE = 128;
constexpr uint32_t GM_DOLL_SLOTS = ITEM_EQUIP_SLOTS;
// Animation ids from this one on are not played.
constexpr uint32_t GM_DOLL_ANIMATION_LIMIT = 3803;
// The turning cursor.
constexpr uint32_t GM_DOLL_CURSOR_ART = 122693;
// The backdrop's two textures.
constexpr uint32_t GM_DOLL_BACKDROP_ART_A = 122669;
constexpr uint32_t GM_DOLL_BACKDROP_ART_B = 122670;

int32_t GmDollProc(const FrameMsgHdr* hdr, void* msg, void* out);

// ---- The figure: what the doll asks of a character's composite.

class CGmDollFigure {
public:
    virtual ~CGmDollFigure() = default;
    // False when only a new figure can show the word.
    virtual bool SetAppearance(uint32_t appearance) = 0;
    // The look: plain (the composite's default), or the override record
    // (null: none) with the team colour (0: none).
    virtual void ApplyLook(bool plain, const GmDollLook* look, uint32_t teamColor) = 0;
    virtual void SetPartMask(int32_t mask) = 0;
    virtual void PlayAnimation(uint32_t id, uint32_t a, uint32_t b) = 0;
    virtual void SetSlotItem(uint32_t slot, uint32_t item, uint32_t dye) = 0;
    // The model the stances play on (null while there is none).
    virtual HModel Model() = 0;
    virtual bool IsReady() = 0;
    // Animates by seconds and appends the models to draw.
    virtual void Animate(float seconds, TArray<HGrModel>* list) = 0;
    // The animation starts again from its beginning (portraits: that far in).
    virtual void Restart(float phase) = 0;
    virtual void GetActionPoints(uint32_t id, TArray<GrVector3>* points) = 0;
    virtual float GetScale() = 0;
    virtual void SetScale(float scale) = 0;
    // The extent of the model along axis 0..2 at scale 1 (0: unknown).
    virtual float GetExtent(uint32_t axis) = 0;
    virtual void SetFade(uint8_t fade) = 0;
};
// A new figure: composite kind 6 or 7, creation flags, appearance word.
using GmDollFigureFactory = CGmDollFigure* (*)(uint32_t kind, uint32_t flags, uint32_t appearance);
// Null puts the character figure of the pregame back (the player composite
// once its data is there, the placeholder body until then).
void GmDollSetFigureFactory(GmDollFigureFactory factory);
// A figure over a composite someone else made (messages 74 and 75); the
// doll keeps a handle of its own.
CGmDollFigure* GmDollFigureOfComposite(HComposite composite);

// The pose table: one row per pose kind, data of the character art.
struct GmDollPose {
    uint32_t actionPoint;   // the model's action point the pose looks at
    float heightOffset;     // how far the point is lowered
    float fov;              // infinity: from the model's size
    uint32_t turn;          // turn to face the point
    float eyeHeight;        // added to the eye's height at full zoom
};
const GmDollPose* GmDollGetPose(uint32_t poseKind);

// For tests: what a doll frame holds (false when the frame is no doll).
struct GmDollState {
    uint32_t appearance;
    uint32_t view;            // the pose kind of message 77 (portraits: their framing)
    int32_t partMask;
    float opacity;
    bool portrait;            // it draws into a texture of its own
    uint32_t drawn;           // frames drawn so far
    bool figure;              // a figure exists
    bool givenFigure;         // the figure is a composite given by message 74/75
    float yaw, yawTarget;
    float zoom, zoomTarget;
    float fov, fovTarget;
    GrVector3 lookAt, lookAtTarget;
    GrVector3 eye;            // of the last drawn frame
    uint32_t pose;            // the applied pose kind
    uint32_t pendingPose;
    float hold;
    bool turning;
    uint32_t displayFlags;
    uint32_t teamColor;
    uint32_t items[GM_DOLL_SLOTS];
    uint32_t dyes[GM_DOLL_SLOTS];
    bool backdrop;
    float backdropTime;
    float backdropColor[4];
};
bool GmDollGetState(FrameId frameId, GmDollState* state);
