// The frame system: the tree of UI frames, their classes and messages, and
// the UI message bus.
//
// Every window, control, popup and overlay is a frame, addressed by a
// FrameId. A frame's behaviour is a stack of class procedures (most derived
// on top); messages to the frame go to the topmost class that is
// dispatchable, which may pass them down with FrameCallBaseProc.
//
// Conventions of the whole interface:
// - An operation that takes a frame id asserts it is nonzero ("frameId")
//   unless it says that 0 names the root, then resolves it ("Validate(id)").
//   Only FrameIsValid, FrameDestroy, FrameDestroyChildren and
//   FrameCallBaseProc accept an id that is no longer valid.
// - Sends are synchronous and may re-enter the frame system: any handler may
//   create or destroy any frame. Code that goes on after a send re-checks
//   its frame with FrameIsValid.
// - Everything runs on the game context's thread, without locks.
#pragma once

#include "engine/gr/fnt/grfont.h"
#include "engine/gr/gr.h"

#include <cstdint>

using FrameId = uint32_t;

template <class T>
class TArray;

// ---------------------------------------------------------------------------
// State and styles

constexpr uint32_t FRAME_STATE_CHILD_OFFSET = 0x1;
constexpr uint32_t FRAME_STATE_CLIPPED = 0x2;
constexpr uint32_t FRAME_STATE_CREATED = 0x4;
constexpr uint32_t FRAME_STATE_DESTROYING = 0x8;
constexpr uint32_t FRAME_STATE_DISABLED = 0x10;
constexpr uint32_t FRAME_STATE_FOCUS = 0x20;
constexpr uint32_t FRAME_STATE_HOVER = 0x40;
constexpr uint32_t FRAME_STATE_DROP_HOVER = 0x80;
constexpr uint32_t FRAME_STATE_HIDDEN = 0x200;
constexpr uint32_t FRAME_STATE_OWN_OPACITY = 0x400;
constexpr uint32_t FRAME_STATE_LAID_OUT = 0x800;
constexpr uint32_t FRAME_STATE_NO_DRAW_MSG = 0x1000;
constexpr uint32_t FRAME_STATE_LAYOUT_DIRTY = 0x2000;
constexpr uint32_t FRAME_STATE_INPUT_BLOCKABLE = 0x4000;
constexpr uint32_t FRAME_STATE_MOVING = 0x8000;
constexpr uint32_t FRAME_STATE_SIZING = 0x10000;
constexpr uint32_t FRAME_STATE_TRANSPARENT = 0x20000;
// A frame with any of these bits counts as hidden.
constexpr uint32_t FRAME_STATE_HIDE_MASK = FRAME_STATE_CLIPPED | FRAME_STATE_HIDDEN | FRAME_STATE_TRANSPARENT;

constexpr uint32_t FRAME_STYLE_HIDDEN = 0x1;
constexpr uint32_t FRAME_STYLE_DISABLED = 0x2;
constexpr uint32_t FRAME_STYLE_EPHEMERAL = 0x8;
constexpr uint32_t FRAME_STYLE_MODAL = 0x10;
constexpr uint32_t FRAME_STYLE_POPUP = 0x20;
constexpr uint32_t FRAME_STYLE_VIEW = 0x40;
constexpr uint32_t FRAME_STYLE_FILL_PARENT = 0x80;
constexpr uint32_t FRAME_STYLE_RELAYOUT_PARENT = 0x100;
constexpr uint32_t FRAME_STYLE_SIZE_TO_PARENT = 0x200;
constexpr uint32_t FRAME_STYLE_OVERLAY = 0x400;

// ---------------------------------------------------------------------------
// Messages

enum FrameMsgId : uint32_t {
    FRAME_MSG_PAINT = 1,
    FRAME_MSG_ACTIVATE = 2,
    FRAME_MSG_CHAR = 3,
    FRAME_MSG_CLASS_INIT = 4,
    FRAME_MSG_CLASS_REGISTER = 5,
    FRAME_MSG_CLASS_UNREGISTER = 6,
    FRAME_MSG_CLOSE_QUERY = 7,
    FRAME_MSG_PAINT_LAYERS = 8,
    FRAME_MSG_CREATE = 9,
    FRAME_MSG_CREATED = 10,
    FRAME_MSG_DESTROY = 11,
    FRAME_MSG_ENABLE = 12,
    FRAME_MSG_DEVICE_CHANGED = 13,
    FRAME_MSG_GET_MARGINS = 19,
    FRAME_MSG_HIT_TEST = 20,
    FRAME_MSG_NC_HIT_TEST = 21,
    FRAME_MSG_IME_CANDIDATES = 22,
    FRAME_MSG_IME_CANDIDATES_CLOSE = 23,
    FRAME_MSG_IME_CANDIDATES_CHANGE = 24,
    FRAME_MSG_IME_STATUS = 25,
    FRAME_MSG_IME_READING_CLOSE = 26,
    FRAME_MSG_IME_READING = 27,
    FRAME_MSG_IME_SELECTION = 28,
    FRAME_MSG_IME_COMPOSITION = 29,
    FRAME_MSG_KEY_DOWN = 30,
    FRAME_MSG_FOCUS = 31,
    FRAME_MSG_KEY_UP = 32,
    FRAME_MSG_OPACITY = 33,
    FRAME_MSG_MOUSE_DOWN = 34,
    FRAME_MSG_MOUSE_HOVER = 35,
    FRAME_MSG_DRAG_END = 36,
    FRAME_MSG_DRAG_MOVE = 37,
    FRAME_MSG_DROP = 38,
    FRAME_MSG_DRAG_HOVER = 39,
    FRAME_MSG_DRAG_OVER = 40,
    FRAME_MSG_NONCLIENT = 41,
    FRAME_MSG_MOUSE_MOVE = 42,
    FRAME_MSG_MOUSE_DELTA = 43,
    FRAME_MSG_MOUSE_UP = 44,
    FRAME_MSG_MOUSE_WHEEL = 45,
    FRAME_MSG_CHILD_NOTIFY = 46,
    FRAME_MSG_NOTIFY = 47,
    FRAME_MSG_MOVED = 48,
    FRAME_MSG_DRAW = 49,
    FRAME_MSG_SHOW = 50,
    FRAME_MSG_SIZE = 51,
    FRAME_MSG_MEASURE = 52,
    FRAME_MSG_TEXT_STYLE = 53,
    FRAME_MSG_TEXT_DECODED = 54,
    FRAME_MSG_TIMER = 55,
    FRAME_MSG_MOVE_BEGIN = 56,
    FRAME_MSG_MOVE_END = 57,
    FRAME_MSG_SIZE_BEGIN = 58,
    FRAME_MSG_SIZE_END = 59,
    FRAME_MSG_UPDATE = 60,
    FRAME_MSG_TICK = 61,
    FRAME_MSG_IME_LANGUAGE_CHANGED = 62,
    FRAME_MSG_KEYMAP_CHANGED = 63,
    FRAME_MSG_LANGUAGE_CHANGED = 64,
    FRAME_MSG_MOUSE_FOCUS_CHANGED = 65,
    FRAME_MSG_POSTED = 66,
    FRAME_MSG_RENDER = 67,
    FRAME_MSG_RENDER_DONE = 68,
    FRAME_MSG_SCREEN_CHANGED = 69,
    // Ids from here on belong to controls, windows and the game modules.
    FRAME_MSG_EX = 70,
};

enum FrameNotifyId : uint32_t {
    FRAME_NOTIFY_CLOSE = 1,
    FRAME_NOTIFY_CREATED = 2,
    FRAME_NOTIFY_DESTROYING = 3,
    FRAME_NOTIFY_SIZE = 4,
    FRAME_NOTIFY_MOUSE_DOWN = 5,
    FRAME_NOTIFY_EX = 6,
};

// Set by the frame system only: the class receives messages sent to the frame.
constexpr uint32_t CLASS_FLAG_DISPATCHABLE = 0x80000000;

// What every class procedure receives with a message.
struct FrameMsgHdr {
    FrameId frameId;     // 0 for the class registration messages
    uint32_t msgId;
    uintptr_t* param;    // this class's instance slot in the frame (0 when the class is added)
    uint32_t styles;     // the frame's styles at the time of the call
    uint32_t flags;      // this class entry's flags
    uint32_t reserved;   // the class entry's index; the base walk starts below it
};

// Both pointers may be null; their meaning is fixed per message id.
using FrameProc = int32_t (*)(const FrameMsgHdr* hdr, void* msg, void* out);

// Message records.
struct FrameRect {
    float left, bottom, right, top;
};

struct FrameClassInitMsg {
    FrameId parentId;
    uint32_t* styles;            // the class may add or remove styles
    uintptr_t createParam;
    // Out: the class's base, with the flags and create parameter it gets.
    FrameProc baseProc;
    uint32_t baseFlags;
    uintptr_t baseCreateParam;
};

struct FramePaintMsg {
    uint32_t first;
    uint32_t second;
    FrameRect rect;
    uint32_t layer;              // 0..9
    HGrModel* model;             // out: the made model; may be null
};

struct FrameNotifyMsg {
    FrameId childId;
    int32_t childCode;
    uint32_t notifyId;
    uintptr_t param;
    void* out;                   // may be null
};

struct FrameTextMsg {
    const char16_t* text;
    uint32_t count;
    FrameRect rect;
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    const void* data;
    const void* list;
};

// ---------------------------------------------------------------------------
// Creation, destruction and state

// parentId 0 is the root. childCode is the code under which the parent
// finds the child; name (optional) goes into the parent's name table.
FrameId FrameCreate(FrameId parentId, uint32_t styles, int32_t childCode, FrameProc frameProc,
                    uintptr_t createParam, const char16_t* name);
void FrameDestroy(FrameId frameId);
void FrameDestroyChildren(FrameId frameId);
// A polite close that the class or the parent may veto.
void FrameClose(FrameId frameId);
uint32_t FrameIsValid(FrameId frameId);
void FrameValidate(FrameId frameId);

uint32_t FrameIsDestroying(FrameId frameId);
uint32_t FrameIsEnabled(FrameId frameId);
uint32_t FrameHasFocus(FrameId frameId);
uint32_t FrameIsUnderMouse(FrameId frameId);
uint32_t FrameIsShown(FrameId frameId);
uint32_t FrameIsEnabledInTree(FrameId frameId);
uint32_t FrameIsVisible(FrameId frameId);

// Unchanged: the current value (1 or 0) and nothing is sent. Changed: the
// result of FRAME_MSG_ENABLE / FRAME_MSG_SHOW, which carries the new value.
int32_t FrameEnable(FrameId frameId, uint32_t enable);
int32_t FrameShow(FrameId frameId, uint32_t show);
void FrameSetAlwaysInput(FrameId frameId, uint32_t flag);
void FrameSetOwnOpacity(FrameId frameId, uint32_t flag);
void FrameEnableDrawMsg(FrameId frameId, uint32_t enable);
// Clears (clear 1) or sets (clear 0) the frame's FRAME_STATE_NO_DRAW_MSG bit:
// a screen kept under another one stops drawing while it is covered.
void FrameSetStateFlag1000(FrameId frameId, uint32_t clear);
void FrameSetUserData(FrameId frameId, uint32_t value);
uint32_t FrameGetUserData(FrameId frameId);
uint32_t FrameTestStyles(FrameId frameId, uint32_t mask);
int32_t FrameGetCode(FrameId frameId);
// The whole state word, for diagnostics and tests.
uint32_t FrameGetState(FrameId frameId);

// ---------------------------------------------------------------------------
// Classes and dispatch

int32_t FrameSendMsg(FrameId frameId, uint32_t msgId, void* msg, void* out);
int32_t FrameSendTextMsg(FrameId frameId, uint32_t msgId, const char16_t* text, uint32_t count,
                         const FrameRect* rect, uint32_t value1, uint32_t value2, uint32_t value3,
                         const void* data, const void* list);
int32_t FrameSendPaint(FrameId frameId, uint32_t first, uint32_t second, const FrameRect* rect, uint32_t layer,
                       HGrModel* out);
int32_t FrameCallBaseProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t FrameNotifyParent(FrameId childId, uint32_t notifyId, uintptr_t param, void* out);
uint32_t FrameAddClass(FrameId frameId, FrameProc proc, uint32_t flags);
void FrameSetClass(FrameId frameId, uint32_t index, FrameProc proc, uint32_t flags);
void FrameRemoveClass(FrameId frameId, uint32_t index);
void FrameSetClassFlags(FrameId frameId, FrameProc subclassFrameProc, uint32_t set, uint32_t clear);
uint32_t FrameHasClass(FrameId frameId, FrameProc proc);
// The frame system's default class: paints a quad of each layer's colour.
int32_t FrameDefProc(const FrameMsgHdr* hdr, void* msg, void* out);

// ---------------------------------------------------------------------------
// The UI message bus

void FrameSubscribeMsg(FrameId frameId, uint32_t msgId);
void FrameUnsubscribeMsg(FrameId frameId, uint32_t msgId);
// Ids of FRAME_MSG_EX and above; every subscriber gets the same msg and out.
void FrameBroadcastMsg(uint32_t msgId, void* msg, void* out);

// ---------------------------------------------------------------------------
// The tree

enum FrameRelationId : uint32_t {
    FRAME_REL_DEPTH_FIRST = 0,
    FRAME_REL_CHILD_FIRST = 1,
    FRAME_REL_DEPTH_NEXT = 2,
    FRAME_REL_CHILD_LAST = 3,
    FRAME_REL_DEPTH_PREV = 4,
    FRAME_REL_CHILD_NEXT = 5,
    FRAME_REL_CHILD_PREV = 6,
    FRAME_REL_DEPTH_LAST = 7,
};

FrameId FrameGetParent(FrameId frameId);
FrameId FrameGetChild(FrameId parentId, int32_t childCode);
FrameId FrameGetRelative(FrameId frameId, uint32_t relation, FrameId otherId);
// The frame's top-level ancestor: the child of the root that holds it (the
// frame itself when it is one); 0 for the root.
FrameId FrameGetTopLevel(FrameId frameId);
uint32_t FrameContains(FrameId frameId, FrameId otherId);
void FrameSetPriority(FrameId frameId, int32_t priority);
void FrameSetOrder(FrameId frameId, uint32_t order, FrameId siblingId);
void FrameActivate(FrameId frameId);

// ---------------------------------------------------------------------------
// Timers
//
// A timer fires once: the frame receives FRAME_MSG_TIMER after seconds of
// the frame system's time, which runs by the real elapsed time of each
// render. Setting a code that is already running adds a second timer; to
// restart one, kill it first. A timer set while timers are being served
// (also from a FRAME_MSG_TIMER) starts counting at the next render.

struct FrameMsgTimer {
    uint32_t code;
    float elapsed;   // the time counted when it expired: at least its seconds
};

// seconds is finite and not negative.
void FrameSetTimer(FrameId frameId, uint32_t code, float seconds);
// Removes every timer of the frame with code.
void FrameKillTimer(FrameId frameId, uint32_t code);

// ---------------------------------------------------------------------------
// Start-up and shutdown (on the game context's thread)

// Binds the frame system to the game context (its tick, render, screen-size
// and posted-message events) and the device, and makes the root frame.
void FrameInitialize(HGrDevice device);
// Destroys every frame and leaves the game context.
void FrameShutdown();
// The device the frame system draws with (null before FrameInitialize).
HGrDevice FrameGetDevice();

// FRAME_MSG_TICK: smoothed and real elapsed seconds.
struct FrameMsgTick {
    float smoothed;
    float real;
};
// FRAME_MSG_RENDER: the elapsed time to animate by (at most a second).
struct FrameMsgRender {
    float elapsed;
};

// The UI scale step (-1 to 2, 0 normal): changing it recomputes the screen
// metrics and lays out every frame again.
void FrameSetUiScale(int32_t scale);
int32_t FrameGetUiScale();
uint32_t FrameIsUiScaleAuto();

// A counter: input is enabled while it is 0 or more. Nonzero increments,
// zero decrements; while disabled, frames that block input are neither drawn
// nor hit.
void FrameEnableInput(uint32_t enable);
uint32_t FrameIsInputEnabled();

// The event layer's input state. FrameIsKeyDownAsync answers the Caps Lock
// toggle only.
void FrameCaptureMouse(uint32_t button);
uint32_t FrameIsButtonDown(uint32_t button);
uint32_t FrameIsKeyDown(uint32_t key);
uint32_t FrameIsKeyDownAsync(uint32_t key);

// Screen metrics: one pixel in UI units (1 at 1024 x 768 and above), and
// the UI's width and height in units.
float FrameGetPixelScale();
void FrameGetUiSize(float* width, float* height);
uint32_t FrameIsScreenValid();
// Up to the next pixel boundary, unless within 0.01 pixel above one.
float FrameRoundToPixel(float x);
// Each coordinate to the nearest pixel.
void FrameRoundPointToPixel(float* x, float* y);

// ---------------------------------------------------------------------------
// Rectangles, anchors and margins
//
// UI units, origin at the screen's bottom-left, y upward. A frame is placed
// relative to its parent's client area by anchor flags and four edge values;
// per axis (horizontal shown, vertical alike with bottom/top):
//   left and right anchors: left and right are margins from the parent's edges
//   left only:              left and right are x of the frame's two edges
//   right only:             both are distances back from the parent's right edge
//   neither:                distances before and past the parent's centre
// With FRAME_ANCHOR_TOP alone, the values are measured downward from the
// parent's top. Edits never move a frame at once: they queue it for the next
// layout pass.

constexpr uint32_t FRAME_ANCHOR_FORM = 0x1;
constexpr uint32_t FRAME_ANCHOR_LEFT = 0x2;
constexpr uint32_t FRAME_ANCHOR_BOTTOM = 0x4;
constexpr uint32_t FRAME_ANCHOR_RIGHT = 0x8;
constexpr uint32_t FRAME_ANCHOR_TOP = 0x10;

struct FramePlacement {
    uint32_t anchors;
    float left, bottom, right, top;
};

struct FramePoint {
    float x, y;
};
struct FrameSize {
    float width, height;
};
struct FrameUSize {
    uint32_t width, height;
};

// FRAME_MSG_MEASURE: the frame writes its desired content size into *size.
struct FrameMsgMeasure {
    float width, height;   // available inside the margins
    FrameSize* size;
};
// FRAME_MSG_DEVICE_CHANGED (broadcast): the graphics device went to another
// display mode (full screen, window, hidden; GrDeviceGetMode), found when a
// frame is drawn.
struct FrameMsgDeviceChanged {
    uint32_t oldMode, newMode;
};
// FRAME_MSG_SIZE: the client size, and the outer rect relative to the
// client's bottom-left.
struct FrameMsgSize {
    float width, height;
    FrameRect outer;
};
// FRAME_MSG_MOVED: the outer bottom-left relative to the parent's client
// bottom-left, the outer size and the parent's client size.
struct FrameMsgMoved {
    float x, y;
    float width, height;
    float parentWidth, parentHeight;
};

void FrameSetRect(FrameId frameId, FramePoint pos, FrameSize size);
void FrameSetRectAnchored(FrameId frameId, FramePoint pos, FrameSize size, uint32_t anchors);
void FrameSetPos(FrameId frameId, FramePoint pos);
void FrameSetSize(FrameId frameId, FrameSize size);
void FrameSetWidth(FrameId frameId, float width);
void FrameSetHeight(FrameId frameId, float height);
void FrameSetPlacement(FrameId frameId, const FramePlacement* placement);
void FrameGetPlacement(FrameId frameId, FramePlacement* placement);
// 0 names the root; every out may be null.
void FrameGetRects(FrameId frameId, FramePoint* pos, FrameSize* size, FrameSize* parentSize, uint32_t* anchors);
void FrameGetMargins(FrameRect* margins, FrameId frameId);
void FrameGetClipRect(FrameRect* rect, FrameId frameId);
void FrameGetClientRect(FrameRect* rect, FrameId frameId);
void FrameGetOuterRect(FrameRect* rect, FrameId frameId);
// The desired outer size within available (0: unlimited).
void FrameMeasure(FrameSize* out, FrameId frameId, FrameSize available);
void FrameGetDesiredSize(FrameSize* out, FrameId frameId);
// Default (least) size, largest size for interactive resizing and the
// scroll offset of the children are kept in 16 bits: values beyond
// -32768..32767 are clamped when stored (never wrapped).
void FrameGetDefSize(FrameUSize* out, FrameId frameId);
void FrameSetDefSize(FrameId frameId, FrameUSize size);
void FrameSetMaxSize(FrameId frameId, FrameUSize size);
void FrameGetMaxSize(FrameUSize* out, FrameId frameId);
void FrameSetChildOffset(FrameId frameId, float x, float y);
// point in srcFrameId's client space to dstFrameId's (0 names the root).
void FrameMapPoint(FramePoint* out, FrameId srcFrameId, FramePoint point, FrameId dstFrameId);
// From -1..1 across the client area.
void FrameMapNormalizedPoint(FramePoint* out, FrameId frameId, FramePoint point);
void FrameGetScreenSize(FrameSize* out);

// ---------------------------------------------------------------------------
// Margin placement: children placed one after another in a shrinking
// rectangle (left, bottom, right, top).

constexpr uint32_t FRAME_MARGINS_BOTTOM = 0x1;
constexpr uint32_t FRAME_MARGINS_CENTER = 0x2;
constexpr uint32_t FRAME_MARGINS_LEFT = 0x4;
constexpr uint32_t FRAME_MARGINS_RIGHT = 0x8;
constexpr uint32_t FRAME_MARGINS_TOP = 0x10;
constexpr uint32_t FRAME_MARGINS_FILL_WIDTH = 0x20;
constexpr uint32_t FRAME_MARGINS_FILL_HEIGHT = 0x40;
constexpr uint32_t FRAME_MARGINS_CONSUME_X = 0x80;
constexpr uint32_t FRAME_MARGINS_CONSUME_Y = 0x100;
// The edges FrameMarginsInset moves: bottom, left, right, top.
constexpr uint32_t FRAME_MARGINS_EDGE_FLAGS = 0x1d;

struct FrameMarginsParams {
    static constexpr uint32_t INPUT_WIDTH = 0x1;          // width given exactly
    static constexpr uint32_t INPUT_WIDTH_MAX = 0x2;      // width at most the given one
    static constexpr uint32_t INPUT_WIDTH_MIN = 0x4;      // width at least the given one
    static constexpr uint32_t INPUT_HEIGHT = 0x8;
    static constexpr uint32_t INPUT_HEIGHT_MAX = 0x10;
    static constexpr uint32_t INPUT_HEIGHT_MIN = 0x20;
    static constexpr uint32_t INPUT_ILLEGAL_BIT_FIRST = 0x40;
    uint32_t inputMask = 0;
    float width = 0, height = 0;
    // Out: where the frame went (or would go).
    float outX = 0, outY = 0, outWidth = 0, outHeight = 0;
};

// Sizes and places the frame in margins by flags and cuts the space it took
// off margins. params may be null.
void FramePlaceMargins(FrameId frameId, uint32_t flags, FrameRect* margins, FrameMarginsParams* params);
// The same without moving the frame; the size it would take is added to
// occupied (summed on a consumed axis, the largest on the other).
void FramePlaceMarginsOccupied(FrameId frameId, uint32_t flags, FrameRect* margins, FrameSize* occupied,
                               FrameMarginsParams* params);
// Moves each edge of marginsFlags inward by amount, never past the opposite one.
void FrameMarginsInset(float amount, uint32_t marginsFlags, FrameRect* margins);
void FrameMarginsInsetOccupied(float amount, uint32_t marginsFlags, FrameRect* margins, FrameSize* occupied);

// ---------------------------------------------------------------------------
// The layout pass

// Sets the frame's layout-dirty state and queues it.
void FrameInvalidateLayout(FrameId frameId);
// The frame's content size changed.
void FrameInvalidateSize(FrameId frameId);
// Every frame's rects are computed again at the next layout pass.
void FrameInvalidateAllRects();
// The layout pass: run by the render event before the UI is drawn. One pass
// does a bounded amount of work: frames that keep queueing each other are
// logged once and carried to the next frame.
void FrameUpdateLayout();
// A child layout node: childCode's frame is placed by flags against the
// sibling node with code siblingKey (-1: the node added before).
void FrameLayoutAdd(FrameId frameId, int32_t childCode, uint32_t flags, int32_t siblingKey);

// ---------------------------------------------------------------------------
// Drawing: content layers, opacity and the render cache
//
// What a frame shows is a set of graphics models in ten content layers.
// Layers 0 to 3 and 9 move with the frame and are clipped by its parent's
// clip (the frame clip); layers 4 to 8 are clipped by the frame's own clip
// rect (the client clip). Layer 6 takes the frame's text, layer 7 is the
// focus layer (the caret: shown only while the frame has the keyboard focus,
// blinking), layer 0 is painted first with FRAME_MSG_PAINT.
//
// Layers are filled lazily: an invalidation marks layers, and once per
// rendered frame each frame with marked layers drops their models and gets
// FRAME_MSG_PAINT_LAYERS, during which (and only then) its classes add new
// content with the FrameSetContent... calls. Rects are in the frame's client
// coordinates and are snapped to pixels first. Where an out model pointer is
// given the caller gets a handle of its own to the model.

constexpr uint32_t FRAME_CONTENT_LAYERS = 10;
// The layers clipped by the frame clip; the others by the client clip.
constexpr uint32_t FRAME_LAYERS_FRAME_CLIP = 0x20F;
constexpr uint32_t FRAME_LAYERS_CLIENT_CLIP = 0x1F0;
constexpr uint32_t FRAME_LAYER_TEXT = 6;
constexpr uint32_t FRAME_LAYER_FOCUS = 7;

// FRAME_MSG_PAINT_LAYERS: the layers to repaint, the client size, the
// client rect and the outer rect, both relative to the client's bottom-left,
// and the non-client elements under the mouse and pressed (FRAME_NC_*).
struct FrameMsgPaintLayers {
    uint32_t layers;
    float width, height;
    FrameRect client;
    FrameRect outer;
    uint32_t trackElement;
    uint32_t clickElement;
};

// FRAME_MSG_DRAW, to frames of FRAME_STYLE_VIEW: draw custom content into
// the viewport (fractions of the screen, as just set) by elapsed seconds.
struct FrameMsgDraw {
    FrameRect viewport;
    float elapsed;
};

// Fade flags.
constexpr uint32_t FRAME_FADE_DESTROY = 0x1;   // destroy the frame when the fade ends
constexpr uint32_t FRAME_FADE_FOCUS = 0x2;     // give it the keyboard focus when it ends
constexpr uint32_t FRAME_FADE_FROM_SOURCE = 0x4;   // start at the source opacity, not the current one

// The material flags of the interface's own materials: the plain layer
// fills, art quads, image-list pages, the cursor and the controls' looks.
constexpr uint32_t FRAME_MATERIAL_FLAGS = GR_MATERIAL_OVERLAY_FLAGS;

void FrameSetContentMaterial(FrameId frameId, const FrameRect* rect, HGrMaterial material, FramePoint texSize,
                             FramePoint texStart, uint32_t layer, HGrModel* outModel);
// The region texPos..texPos + texSize (pixels from the image's top-left) of
// an art file of artDims (powers of two, x >= y). An empty rect adds
// nothing and gives a null model.
void FrameSetContentArt(FrameId frameId, const FrameRect* rect, const char* artFilename, GrDims artDims,
                        GrDims texPos, GrDims texSize, uint32_t texOp, uint32_t materialFlags, uint32_t layer,
                        HGrModel* outModel);
// Nine-part art: the borders (left, bottom, right, top, in pixels) keep
// their size, the middle stretches.
void FrameSetContentArtTiled(FrameId frameId, const FrameRect* rect, const FrameRect* borders,
                             const char* artFilename, GrDims artDims, uint32_t texOp, uint32_t materialFlags,
                             uint32_t layer, HGrModel* outModel);
// Nine-part art with every border a third of the art.
void FrameSetContentArtNine(FrameId frameId, const FrameRect* rect, const char* artFilename, GrDims artDims,
                            uint32_t texOp, uint32_t materialFlags, uint32_t layer, HGrModel* outModel);
struct FrameOutlineParams {
    FrameId frame;
    FrameRect rect;
    uint32_t argb;
    uint32_t pattern;   // bit i set: pixel i of every 32 along an edge is drawn (-1 solid)
    uint32_t layer;
    HGrModel* model;    // may be null
};
void FrameSetContentOutline(const FrameOutlineParams* params);
// The layer takes a reference to each model.
void FrameSetContentModels(FrameId frameId, uint32_t modelCount, const HGrModel* models, uint32_t layer);

void FrameInvalidate(FrameId frameId);
void FrameInvalidateLayers(FrameId frameId, uint32_t layerMask);

// The frame's own opacity 0..1; what it shows is drawn with the product of
// its own and its ancestors' up to its top-level frame. A frame whose
// product is 0 is transparent: not drawn and not hit.
void FrameSetOpacity(FrameId frameId, float opacity);
float FrameGetOpacity(FrameId frameId);
// Moves the opacity from source to target over seconds, starting from the
// current opacity's place on that way (FRAME_FADE_FROM_SOURCE: from source).
void FrameFadeOpacity(FrameId frameId, float sourceOpacity, float targetOpacity, float seconds, uint32_t flags);

// ---------------------------------------------------------------------------
// Image lists: equal-sized images in a grid on power-of-two texture pages,
// with up to two layers blended into one material per page. A list is
// loaded from one art file (page 0 of layer 0, holding imageCount images)
// or made empty and filled by copying from textures or other lists. Image
// positions are pixels from a page's top-left. Lists are shared objects:
// the list lives while handles to it exist.

using HFrameImageList = HHandle;

// kind: the pixel format of the layer's pages; texOp and flags go to the
// page materials. artDims is the art file's size (at least an image).
HFrameImageList FrameImageListCreate(uint32_t kind, uint32_t texOp, uint32_t flags, GrDims imgDims, GrDims artDims,
                                     const char* artFilename, uint32_t imageCount);
// Pages are the image size rounded up to a power of two; sides of 1 to 512
// only (otherwise null and a log line).
HFrameImageList FrameImageListCreateEmpty(uint32_t kind, uint32_t texOp, uint32_t flags, GrDims imgDims);
// Adds the second layer; a list has at most two.
void FrameImageListPushLayer(HFrameImageList imgList, uint32_t kind, uint32_t texOp, uint32_t flags);
// The newest freed index, else the next one never handed out.
uint32_t FrameImageListAllocIndex(HFrameImageList imgList);
void FrameImageListFreeIndex(HFrameImageList imgList, uint32_t index);
FramePoint FrameImageListGetDims(HFrameImageList imgList);
// A new reference to the material of the image's page, and the image's
// texture-space size and position (half a texel inside on every side).
HGrMaterial FrameImageListGetImage(HFrameImageList imgList, uint32_t index, FramePoint* texDims, FramePoint* texPos);
// A new ARGB 8888 texture of the image with its layers composed.
HGrTexture FrameImageListGetArgb(HFrameImageList imgList, uint32_t index, FramePoint* imgDims, FramePoint* imgPos);
// In the three copying calls bit 1 of flags selects the destination layer
// and bit 0 blends instead of copying; bltFlags go to the texture copy.
void FrameImageListCopy(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList, uint32_t srcIndex,
                        uint32_t flags);
void FrameImageListBlt(HFrameImageList imgList, uint32_t index, GrPoint offset, HGrTexture srcTexture,
                       const GrRect* srcRect, uint32_t bltFlags, uint32_t flags);
// The image-sized region of srcTexture that starts at srcPos.
void FrameImageListDraw(HFrameImageList imgList, uint32_t index, HGrTexture srcTexture, GrPoint srcPos,
                        uint32_t bltFlags, uint32_t flags);
// For page materials made from now on.
void FrameImageListSetMaterialFlags(HFrameImageList imgList, uint32_t flags, uint32_t sortOrder);

// Image index of the list as content: a quad over rect with the image.
void FrameSetContentImage(FrameId frameId, const FrameRect* rect, HFrameImageList imgList, uint32_t index,
                          uint32_t layer, HGrModel* outModel);

// The art textures stay cached by file name until this.
void FrameFlushArtCache();

// For FRAME_MSG_DRAW handlers: a perspective projection for the frame's clip
// rect (flags: the perspective type; nonzero also adjusts fov for 4:3).
void FrameSetViewProjection(FrameId frameId, float fov, float zFar, uint32_t flags);

// ---------------------------------------------------------------------------
// Mouse
//
// Buttons are numbered as the OS input queue numbers them: 0 left, 1 middle,
// 2 right. A frame's mouse mask says what it takes; the bit of button n is
// 1 << n. A new frame takes the left button and hover (17); mask 0 makes it
// transparent to the mouse while its children are still hit.

constexpr uint32_t FRAME_MOUSE_BUTTON_LEFT = 0;
constexpr uint32_t FRAME_MOUSE_BUTTON_MIDDLE = 1;
constexpr uint32_t FRAME_MOUSE_BUTTON_RIGHT = 2;
constexpr uint32_t FRAME_MOUSE_MASK_LEFT = 1u << FRAME_MOUSE_BUTTON_LEFT;
constexpr uint32_t FRAME_MOUSE_MASK_MIDDLE = 1u << FRAME_MOUSE_BUTTON_MIDDLE;
constexpr uint32_t FRAME_MOUSE_MASK_RIGHT = 1u << FRAME_MOUSE_BUTTON_RIGHT;
constexpr uint32_t FRAME_MOUSE_MASK_DROP = 0x8;
constexpr uint32_t FRAME_MOUSE_MASK_HOVER = 0x10;
constexpr uint32_t FRAME_MOUSE_MASK_WHEEL = 0x20;
constexpr uint32_t FRAME_MOUSE_MASK_DEFAULT = FRAME_MOUSE_MASK_LEFT | FRAME_MOUSE_MASK_HOVER;
// The frame's class answers FRAME_MSG_NC_HIT_TEST for points outside the
// frame's outer rect as well (a grip or a shadow reaching beyond it), so it
// is asked wherever its clip holds the point. Without it a frame is asked
// only about points inside its outer rect: outside it the result stays 0.
constexpr uint32_t FRAME_MOUSE_MASK_HIT_OUTSIDE = 0x40;

// FRAME_MSG_HIT_TEST and FRAME_MSG_NC_HIT_TEST: the point relative to the
// client (outer) bottom-left, the client (outer) size, and the result the
// frame may change: 0 miss, 1 client, other values non-client parts.
struct FrameMsgHitTest {
    float x, y;
    float width, height;
    uint32_t* result;
};

// FRAME_MSG_MOUSE_DOWN, _MOVE, _DELTA, _UP and _WHEEL. The position is in
// the receiver's client coordinates (a FRAME_STYLE_VIEW frame: -1..1 across
// its client area); _DELTA carries the motion in UI units; _WHEEL's button
// is the wheel delta.
struct FrameMsgMouse {
    uint32_t button;
    uint32_t doubleClick;
    float x, y;
    uint32_t underMouse;    // 1 when the receiver is the frame under the mouse
    uint32_t buttonState;   // the receiver's held buttons after this message
    uint32_t modifiers;     // EVENT_MODIFIER_* bits
};

// FRAME_MSG_DRAG_END and _MOVE to the source, FRAME_MSG_DROP and _OVER to
// the target. A target accepts by setting *dropResultOut non-zero in
// FRAME_MSG_DRAG_OVER; the source reads the outcome in dropResult.
struct FrameMsgDrag {
    float x, y;
    uint32_t kind;
    const void* data;
    int32_t dropResult;      // to the source
    int32_t* dropResultOut;  // to the target
    uint32_t modifiers;
    uint32_t doubleClick;
};

// Broadcast FRAME_MSG_MOUSE_FOCUS_CHANGED.
struct FrameMsgMouseFocusChanged {
    FrameId focus;      // the new hover frame, or 0
    FrameId oldFocus;   // the old one, 0 when it no longer exists
};

// Drag flags: bit 0 clear, the drag ends when its button comes up; set, when
// the button goes down (a click-to-pick, click-to-drop drag).
constexpr uint32_t FRAME_DRAG_CLICK = 0x1;

// mask = set | (mask & ~clear); returns the new mask.
uint32_t FrameSetMouseFlags(FrameId frameId, uint32_t set, uint32_t clear);
// Starts a drag from sourceId (a running one ends first with result 0).
// With dataBytes the data is copied and owned until the drag ends, else the
// pointer itself is passed along.
void FrameDragBegin(FrameId sourceId, uint32_t button, uint32_t flags, uint32_t kind, const void* data,
                    uint32_t dataBytes);
// Ends the running drag with drop result 0.
void FrameDragCancel();
// The frame under the mouse (the hover frame), 0 when none.
FrameId FrameGetMouseFocus();

// ---------------------------------------------------------------------------
// Non-client elements
//
// The parts of a window outside its client area, alike for every class: a
// title and a hotkey label (coded text, decoded for display), and elements
// that a press of the left button grabs. The class names the element under
// a point in FRAME_MSG_NC_HIT_TEST and draws the elements; the frame system
// tracks the pressed and the hovered element, moves the frame while its
// title bar is dragged, resizes it while a border is dragged (never below
// 10 units, within its default and largest size) and closes it when the
// close button is released over itself.

constexpr uint32_t FRAME_NC_NONE = 0;
constexpr uint32_t FRAME_NC_CLIENT = 1;
constexpr uint32_t FRAME_NC_CLOSE = 2;
constexpr uint32_t FRAME_NC_TOP_LEFT = 4;
constexpr uint32_t FRAME_NC_TOP_RIGHT = 5;
constexpr uint32_t FRAME_NC_BOTTOM_RIGHT = 6;
constexpr uint32_t FRAME_NC_BOTTOM_LEFT = 7;
constexpr uint32_t FRAME_NC_TOP = 8;
constexpr uint32_t FRAME_NC_RIGHT = 9;
constexpr uint32_t FRAME_NC_BOTTOM = 10;
constexpr uint32_t FRAME_NC_LEFT = 11;
constexpr uint32_t FRAME_NC_TITLE = 12;

// FRAME_MSG_NONCLIENT: the pressed (click) or hovered (track) element
// changed. value is the double-click flag of the mouse event behind the
// change (0 when tracking was cancelled); bit n of changed is set for every
// element n that stopped or started being either.
struct FrameMsgNonClient {
    uint32_t value;
    uint32_t changed;
    uint32_t click;
    uint32_t track;
};

// Stores the coded text and starts decoding it; the frame's layers are
// invalidated when the decoded text arrives.
void FrameSetTitle(FrameId frameId, const char16_t* encodedTitle);
void FrameSetHotkeyText(FrameId frameId, const char16_t* encodedHotkey);
// The decoded text; the empty string while it is still being decoded or
// when the frame has none. Valid until the text is set again or the frame
// is destroyed.
const char16_t* FrameGetTitle(FrameId frameId);
const char16_t* FrameGetHotkeyText(FrameId frameId);

// ---------------------------------------------------------------------------
// Cursors
//
// Six system cursors (0 the normal arrow, 2 to 5 the sizing borders) and a
// cursor of each frame's own. The frame under the mouse shows its own
// cursor, or system cursor 0 when it has none; over no frame the current
// system cursor shows. Cursor images are 32 x 32 with a hot spot in pixels
// from their top-left. Until an art file is given every system cursor is a
// built-in arrow. The device shows the cursor itself when it can, else the
// frame system draws it over the UI.

constexpr uint32_t FRAME_CURSORS = 6;

// The frame's cursor becomes a clean copy of system cursor `cursor`.
void FrameSetCursor(FrameId frameId, uint32_t cursor);
// The frame's cursor becomes the art file's image; it shows at once, even
// when the mouse is elsewhere.
void FrameSetCursorFile(FrameId frameId, const char* fileName, int32_t hotX, int32_t hotY);
// The frame shows the cursor of whatever it lies over again.
void FrameClearCursor(FrameId frameId);
// Draws the texture over the frame's cursor image (a frame without a cursor
// of its own starts from system cursor 0). Overlays add up until the cursor
// is set again or a drag ends.
void FrameSetCursorOverlay(FrameId frameId, HGrTexture texture);
void FrameSetCursorOverlayFile(FrameId frameId, const char* fileName);
void FrameSetSysCursorFile(uint32_t cursor, const char* fileName, int32_t hotX, int32_t hotY);
// The system cursor shown over no frame.
void FrameSetSysCursor(uint32_t cursor);
// A nesting counter: the cursor is visible while shows minus hides is 0
// or more (1 shows, 0 hides).
void FrameShowCursor(uint32_t show);
// The frame that follows the cursor during a drag: a popup under the root,
// transparent to the mouse, whose point `offset` (from its bottom-left
// corner) stays under the cursor. One at a time.
FrameId FrameDragFrameCreate(uint32_t styles, FrameProc frameProc, uintptr_t createParam, FrameSize size,
                             FramePoint offset);
// Closes the drag frame as FrameClose does and forgets it (even when its
// class keeps it): 1 when it was closed, 0 when it was kept or there was
// none.
uint32_t FrameDragFrameEnd();

// ---------------------------------------------------------------------------
// Tooltips
//
// A frame's tooltip is a frame description (class, styles, create data)
// that the frame system creates as a popup when the mouse comes over the
// frame and destroys when the mouse goes elsewhere. The tip is placed once,
// next to its owner: the anchor flags choose a point of the owner's outer
// rect, the align flags the point of the tip put on it, then the offset is
// added. In both: FRAME_TIP_LEFT or _RIGHT (neither: the centre) and
// FRAME_TIP_BOTTOM or _TOP (neither: the middle).

constexpr uint32_t FRAME_TIP_BOTTOM = 0x1;
constexpr uint32_t FRAME_TIP_LEFT = 0x2;
constexpr uint32_t FRAME_TIP_RIGHT = 0x4;
constexpr uint32_t FRAME_TIP_TOP = 0x8;
// The default: the tip's bottom-left corner on the owner's top-right one.
constexpr uint32_t FRAME_TIP_ANCHOR_DEFAULT = FRAME_TIP_RIGHT | FRAME_TIP_TOP;
constexpr uint32_t FRAME_TIP_ALIGN_DEFAULT = FRAME_TIP_LEFT | FRAME_TIP_BOTTOM;

// With createBytes the create data is copied (later changes of the
// caller's buffer do not reach the tip), else the pointer itself is passed.
void FrameSetTooltip(FrameId frameId, uint32_t styles, FrameProc frameProc, const void* createParam,
                     uint32_t createBytes);
void FrameSetTooltipParams(FrameId frameId, uint32_t anchorFlags, uint32_t alignFlags, FramePoint offset);
uint32_t FrameHasTooltip(FrameId frameId);
// Removes the tip (its placement stays); an open tip closes.
void FrameClearTooltip(FrameId frameId);

// ---------------------------------------------------------------------------
// Keyboard focus

// Moves the keyboard focus to the frame (0: none). 0 when nothing changed,
// the focus was cleared or the frame vanished meanwhile; nonzero when the old
// focus frame's handler set a focus of its own; else the new frame's answer
// to FRAME_MSG_FOCUS (whose message word is 1 gained, 0 lost).
uint32_t FrameSetFocus(FrameId frameId);
FrameId FrameGetFocus();

// Key registrations (hot keys): a registered frame may get a key before the
// focus frame. Key codes are the input events' 0..116, or the logical codes
// of 117 and above that the remap table binds OS keys to.
constexpr uint32_t FRAME_KEY_PRIORITY = 0x01;        // beats the focus frame and plain registrations
constexpr uint32_t FRAME_KEY_ALT = 0x02;
constexpr uint32_t FRAME_KEY_ANY_MODIFIERS = 0x04;   // the modifiers are not tested
constexpr uint32_t FRAME_KEY_CTRL = 0x08;
constexpr uint32_t FRAME_KEY_REPEAT = 0x10;          // auto-repeats are delivered too
constexpr uint32_t FRAME_KEY_SHIFT = 0x20;
constexpr uint32_t FRAME_KEY_REGISTERED = 0x40;      // set by the frame system on key registrations
constexpr uint32_t FRAME_KEY_REMAP_COUNT = 117;

// FRAME_MSG_KEY_DOWN and FRAME_MSG_KEY_UP (word: repeat 0 or 0x4000 on a
// down, the release word on an up); FRAME_MSG_CHAR.
struct FrameMsgKey {
    uint32_t key;
    uint32_t word;
    uint32_t modifiers;
};
struct FrameMsgChar {
    char16_t character;
    uint32_t repeat;
    uint32_t modifiers;
};

void FrameRegisterKey(FrameId frameId, uint32_t key, uint32_t flags);
void FrameUnregisterKey(FrameId frameId, uint32_t key, uint32_t flags);
// Every key and character registration of the frame.
void FrameUnregisterKeys(FrameId frameId);
// One character registration per frame: a new one replaces the old.
void FrameRegisterChars(FrameId frameId, uint32_t flags);
void FrameUnregisterChars(FrameId frameId);
// count is FRAME_KEY_REMAP_COUNT; entry i is the key OS key i stands for.
void FrameSetKeyRemap(uint32_t count, const uint32_t* table);
void FrameGetKeyRemap(uint32_t count, uint32_t* table);
// From *enumIndex upward: 1 with *osKey at the next OS key bound to key, 0
// at the end. Start with 0.
uint32_t FrameEnumKeys(uint32_t key, uint32_t* enumIndex, uint32_t* osKey);
// While a frame captures all keys it gets every key down (as the key itself,
// never remapped) ahead of the registrations and the focus frame, as long as
// it can take keys; flags are registration flags (FRAME_KEY_REPEAT: repeats
// too, which the focus frame always gets). One frame at a time: a new
// capture replaces the old one. Releasing a frame that does not capture
// changes nothing; destroying the frame ends its capture.
void FrameCaptureAllKeys(FrameId frameId, uint32_t flags);
void FrameReleaseAllKeys(FrameId frameId);
// Whether a toggle key is on; the input layer knows Caps Lock only.
uint32_t FrameIsKeyToggled(uint32_t key);

// FRAME_MSG_KEY_DOWN's out is a uint32_t a control may set to say it used
// the key ("consumed"); the frame system passes one, starting at 0.

// Input-method messages, to the focus frame. The pointers are valid during
// the message only.
struct FrameMsgImeCandidates {    // FRAME_MSG_IME_CANDIDATES and _CHANGE
    uint32_t record[8];           // the input method's candidate record
    const void* strings;          // its packed strings
};
struct FrameMsgImeReading {       // FRAME_MSG_IME_READING
    uint32_t record[4];           // {horizontal, count, error index, bytes}
    const void* characters;
};
struct FrameMsgImeStatus {        // FRAME_MSG_IME_STATUS
    uint32_t status;
    uint32_t language;
};
struct FrameMsgImeSelection {     // FRAME_MSG_IME_SELECTION
    uint32_t caret, start, end;
};
struct FrameMsgImeComposition {   // FRAME_MSG_IME_COMPOSITION
    uint32_t start, end, cursor;
    uint32_t composing, interim;
    const char16_t* text;
    uint32_t textLength;          // in UTF-16 units with the terminator
    const uint32_t* clauses;      // {start, end, attribute} each; null without
    uint32_t clauseCount;
};
// Broadcast FRAME_MSG_IME_LANGUAGE_CHANGED.
struct FrameMsgImeLanguageChanged {
    uint32_t previous;
    uint32_t language;
};

// ---------------------------------------------------------------------------
// Text styles, text layout and drawing
//
// A frame's text style indexes a global table of styles, each naming a font
// (by font index, below), font flags and a colour. A new frame takes its
// parent's style. Text is UTF-16 and may come from anywhere (chat, names,
// servers): any text lays out in bounded time.

constexpr uint32_t FRAME_TEXT_STYLE_DEFAULT = 0xFFFFFFFF;   // the frame's own style

// Layout flags. Horizontally right wins over centred; vertically bottom wins
// over centred. Without any the text starts at the top left.
constexpr uint32_t FRAME_TEXT_CENTER = 0x1;
constexpr uint32_t FRAME_TEXT_RIGHT = 0x2;
constexpr uint32_t FRAME_TEXT_VCENTER = 0x4;
constexpr uint32_t FRAME_TEXT_BOTTOM = 0x8;
constexpr uint32_t FRAME_TEXT_SINGLE_LINE = 0x10;   // no wrapping, no newline handling

// One laid-out line: where its text starts, the characters drawn and
// consumed (the consumed ones include the space or newline the line broke
// at), and its rect.
struct FrameTextLine {
    const char16_t* text;
    uint32_t drawn;
    uint32_t consumed;
    FrameRect rect;
};

// Optional outputs of a layout, each given by its flag.
constexpr uint32_t FRAME_TEXT_PARAM_BOUNDS = 0x1;
constexpr uint32_t FRAME_TEXT_PARAM_CONSUMED = 0x2;
constexpr uint32_t FRAME_TEXT_PARAM_LINES = 0x4;
// In: where the text goes on from (x from the rect's left, y down from its
// top, as negative values); out: where the next text would go on.
constexpr uint32_t FRAME_TEXT_PARAM_CURSOR = 0x8;
struct FrameTextParams {
    uint32_t flags;
    FrameRect* bounds;
    uint32_t* consumed;
    TArray<FrameTextLine>* lines;   // the lines are appended
    FramePoint* cursor;
};

// FRAME_MSG_TEXT_DECODED: the string is valid during the message only.
struct FrameMsgTextDecoded {
    uint32_t cookie;
    const char16_t* string;
};

void FrameSetTextStyle(FrameId frameId, uint32_t style);
// Writes style's record, growing the table with opaque white records. The
// colour's alpha must not be 0. name (may be null) is copied.
void FrameSetTextStyleData(uint32_t style, uint32_t fontIndex, uint32_t fontFlags, uint32_t argb,
                           const char16_t* name);
// The first style named name (case of A-Z ignored), or -1.
int32_t FrameFindTextStyle(const char16_t* name);
// The font height of the frame's style, of a style, in UI units.
float FrameGetTextStyleHeight(FrameId frameId);
float FrameTextStyleHeight(uint32_t style);
// Lays count characters of text (-1: up to its terminator) out in rect:
// with models, one text model per line is appended (the caller owns them).
// style -1 is the frame's; argb with alpha 0 is the style's colour. The
// style's and the font's flags are added to fontFlags. params or models
// must be given.
void FrameDrawText(FrameId frameId, const char16_t* text, uint32_t count, const FrameRect* rect, uint32_t layoutFlags,
                   uint32_t style, uint32_t fontFlags, uint32_t argb, FrameTextParams* params,
                   TArray<HGrModel>* models);
// The same without models: the size of the laid-out text, (0, 0) when
// nothing was laid out. params may be null.
void FrameMeasureText(FrameSize* out, FrameId frameId, const char16_t* text, uint32_t count, const FrameRect* rect,
                      uint32_t layoutFlags, uint32_t style, uint32_t fontFlags, FrameTextParams* params);
// Decodes coded text for the frame, which later receives
// FRAME_MSG_TEXT_DECODED with cookie. A pending decode of the same frame and
// cookie is dropped first; destroying the frame drops its decodes.
void FrameDecodeText(FrameId frameId, const char16_t* codedText, uint32_t cookie);

// Text as content, during the frame's paint: laid out with the frame's
// style (argb alpha 0: the style's colour) into layer; the line models also
// go to models when given, as handles of the caller's own.
void FrameAddTextContent(FrameId frameId, const char16_t* text, uint32_t count, const FrameRect* rect,
                         uint32_t layoutFlags, uint32_t fontFlags, uint32_t argb, FrameTextParams* params,
                         TArray<HGrModel>* models, uint32_t layer);
// The same from a record, in the style's colour, into the text layer.
struct FrameTextContent {
    const char16_t* text;
    uint32_t count;
    FrameRect rect;
    uint32_t layoutFlags;
    uint32_t fontFlags;
    FrameTextParams* params;
    TArray<HGrModel>* models;   // may be null
};
void FrameAddTextContentRecord(FrameId frameId, const FrameTextContent* record);

// ---------------------------------------------------------------------------
// Frame fonts
//
// Text styles name fonts by index. Fonts are described per text language
// and UI scale step at start-up and made on first use; a lookup that finds
// no description falls back to a lower index, to the highest registered
// one, to language 0, to the nearest scale step and last to the built-in
// font. The cache is rebuilt when the language or the UI scale changes.

// A glyph file's characters, first to last inclusive.
struct FrameFontRange {
    uint32_t first;
    uint32_t last;
};

// extents: the glyph cell in pixels; extents.y is the font height and must
// not be 0. fileCount 0 means the built-in font; a file name may be null
// (that file is skipped). A slot registers its files once.
void FrameRegisterFont(uint32_t language, uint32_t scale, uint32_t fontIndex, uint32_t flags, GrDims extents,
                       uint32_t fileCount, const char16_t* const* fileNames, const FrameFontRange* ranges);
// Every out may be null. The font is a new handle the caller closes; the
// height is in UI units.
void FrameGetFont(uint32_t fontIndex, HGrFont* font, float* height, uint32_t* flags);
// How much larger the current language and scale step draw than the base
// fonts (1 for the base; 0.9 for step -1, 0.8 for -2).
float FrameGetFontScale();
// The UI text language: unless flags bit 0 is set, the fonts are rebuilt
// and every frame laid out again; then FRAME_MSG_LANGUAGE_CHANGED goes out
// with {language, flags bit 1}.
void FrameSetLanguage(uint32_t language, uint32_t flags);
struct FrameMsgLanguageChanged {
    uint32_t language;
    uint32_t flag;
};

// ---------------------------------------------------------------------------
// Forms: window layouts as data
//
// A form names a design size and, per control, a rectangle in design
// coordinates (y down from the form's top), anchor letters and a default
// size. A frame that applies a form gives each child whose name (or, for a
// form registered from code, whose child code) matches a control that
// control's placement; the layout then places the child from the parent's
// real size. Form files come from downloaded content: whatever does not fit
// is logged and skipped, the rest loads.

constexpr uint32_t FRAME_FORM_ANCHOR_BOTTOM = 0x1;
constexpr uint32_t FRAME_FORM_ANCHOR_LEFT = 0x2;
constexpr uint32_t FRAME_FORM_ANCHOR_RIGHT = 0x4;
constexpr uint32_t FRAME_FORM_ANCHOR_TOP = 0x8;
constexpr uint32_t FRAME_FORM_ANCHOR_SCREEN = 0x10;

// A control of a form registered from code.
struct FrameFormControl {
    int32_t childCode;
    int32_t x, y;
    int32_t width, height;
    uint32_t anchors;   // FRAME_FORM_ANCHOR_*
    int32_t defWidth, defHeight;
};

// Loads every form of a form file (a profile; an archive path is allowed).
void FrameLoadFormFile(const char16_t* fileName);
// Registers the form unless one of that name exists, then applies it to
// the frame (0: the root).
void FrameRegisterForm(FrameId frameId, const char16_t* formName, int32_t designWidth, int32_t designHeight,
                       uint32_t controlCount, const FrameFormControl* controls);
// Binds the frame (0: the root) and its matching children to the form;
// nothing happens when no form has that name.
void FrameApplyForm(FrameId frameId, const char16_t* formName);

// Debug check of the frame system's own structures: table and records
// agree, at most one frame has the focus, every list holds each frame once,
// no subscription or popup belongs to a dead frame. Asserts on the first
// fault found.
void FrameCheckInvariants();
// Frames that hold an id (the root included).
uint32_t FrameGetLiveCount();
