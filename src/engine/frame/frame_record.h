// The frame record and the frame system's internal calls between its parts.
// Only the frame system's own files include this header.
//
// A record is made of parts, each owned by one file of the frame system
// (named beside each part). Creation and destruction call every part's set-up
// and tear-down hooks in a fixed order; the state setter calls the state
// hooks. A part that has nothing to do yet keeps empty hooks in its file.
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/container/hash.h"
#include "base/rtl/container/list.h"
#include "engine/frame/frame.h"

#include <cstdint>

struct Frame;
struct FrameRelation;

// frame_render.cpp: the frame's entry in the render cache.
struct FrameRenderPart {
    uint32_t m_level = 0;   // draw level, assigned when the hit list is built
};
// frame_content.cpp: content layers and opacity.
struct FrameContentPart;
// The dimming quad behind a modal frame; it fades in once.
struct FrameDimRecord {
    FrameContentPart* part = nullptr;
    float elapsed = 0;
    HGrModel model = nullptr;
    TLink m_link;   // in the dim list while fading in
};
struct FrameContentPart {
    Frame* frame = nullptr;
    float fadeDuration = 0;
    float fadeElapsed = 0;
    uint32_t fadeFlags = 0;
    float sourceOpacity = 0;
    float targetOpacity = 0;
    uint32_t invalid = ~0u;   // bit n: layer n must be repainted
    FrameDimRecord* dim = nullptr;
    uint32_t layerCount = 0;  // layers in use: up to the highest one that had models
    TArray<HGrModel> layers[FRAME_CONTENT_LAYERS];
    float opacity = 1;
    uint32_t paintedTick = 0; // the content tick that last repainted it
    TLink m_fadeLink;
    TLink m_dirtyLink;
};
// frame_cursor.cpp: the frame's own cursor, or none.
struct FrameCursorArt;
struct FrameCursorPart {
    FrameCursorArt* m_art = nullptr;
};
// frame_form.cpp: the control spec and form applied to the frame.
struct FrameFormBinding {
    int32_t m_ctlSpec = -1;
    int32_t m_formHash = -1;
};
// frame_key.cpp: a held key (in the frame's dispatch list and the key's
// held record) or a registration (in the frame's register list and the key's
// registration list).
struct FrameKeyNode {
    uint32_t key;
    uint32_t flags;
    Frame* frame;
    TLink m_frameLink;
    TLink m_keyLink;
};
struct FrameKeyPart {
    TList<FrameKeyNode> m_dispatchList{&FrameKeyNode::m_frameLink};
    TList<FrameKeyNode> m_registerList{&FrameKeyNode::m_frameLink};
};
// frame_layout.cpp: the frame's child layout nodes.
struct FrameLayoutNode {
    uint32_t childCode;
    uint32_t flags;
    uint32_t siblingKey;
    float value1[2];
    float value2[2];
};
struct FrameLayoutPart {
    TArray<FrameLayoutNode> m_nodes;
};
// frame_mouse.cpp: one press of a button on a frame, from the press to the
// release (in the frame's list and the global press list, oldest first).
struct FrameMousePress {
    uint32_t button;
    Frame* frame;
    TLink m_frameLink;
    TLink m_globalLink;
};
// The frame's mouse mask, the buttons pressed on it and still held, and
// their press records.
struct FrameMousePart {
    uint32_t m_buttonState = 0;
    uint32_t mask = FRAME_MOUSE_MASK_DEFAULT;
    TList<FrameMousePress> m_dispatchList{&FrameMousePress::m_frameLink};
};

// frame_class.cpp: one class of the frame's stack. Entries are separate
// blocks so that the instance slot a handler was given stays put while
// classes are added during its call.
struct FrameClassEntry {
    FrameProc proc;
    uintptr_t param;
    uint32_t flags;
};

// frame_bus.cpp: one subscription of a frame to a message id.
struct FrameSubscription {
    Frame* frame;
    uint32_t msgId;
    TLink m_entryLink;   // in the id's subscriber list, or a running dispatch's list
    TLink m_frameLink;   // in the frame's own list
};

// Message part (frame_class.cpp, frame_bus.cpp, frame_id.cpp).
struct FrameMsgPart {
    TArray<FrameClassEntry*> m_classes;
    int32_t m_childCode = 0;
    FrameId m_id = 0;
    TList<FrameSubscription> m_subscriptions{&FrameSubscription::m_frameLink};
};

// frame_rect.cpp: placement, sizes and computed rects. The link is the
// frame's place in the layout queue (frame_layout.cpp).
struct FrameRectPart {
    Frame* frame = nullptr;
    TLink m_queueLink;
    uint32_t anchors = 0;
    float left = 0, bottom = 0, right = 0, top = 0;
    FrameRect client{};
    FrameRect clip{};
    FrameRect outer{};
    // Stored in 16 bits: every store clamps to the 16-bit range.
    int16_t maxSize[2] = {};
    int16_t defSize[2] = {};
    int16_t childOffset[2] = {};
};

// frame_tree.cpp: the relation part. Iteration markers are relation parts
// that belong to no frame and have no parent.
struct FrameCodeKey {
    FrameRelation* m_parent;
    int32_t m_code;
    uint32_t GetHash() const;
    bool operator==(const FrameCodeKey& other) const {
        return m_parent == other.m_parent && m_code == other.m_code;
    }
};
struct FrameNameKey {
    FrameRelation* m_parent;
    uint32_t m_hash;
    uint32_t GetHash() const;
    bool operator==(const FrameNameKey& other) const {
        return m_parent == other.m_parent && m_hash == other.m_hash;
    }
};
struct FrameCodeNode : FrameCodeKey {
    CHashLink m_link;
    FrameRelation* m_owner;
};
struct FrameNameNode : FrameNameKey {
    CHashLink m_link;
    FrameRelation* m_owner;
};

struct FrameRelation {
    Frame* m_frame = nullptr;   // null for an iteration marker
    FrameCodeNode m_keyCode{};  // {parent, child code}; its link is the code-table link
    FrameNameNode m_keyName{};  // {parent, name hash}; its link is the name-table link
    TList<FrameRelation> m_childList{&FrameRelation::m_childLink};
    TList<FrameRelation> m_depthList{&FrameRelation::m_depthLink};
    int32_t m_priority = 0;
    TLink m_childLink;
    TLink m_depthLink;

    FrameRelation* GetParent() const { return m_keyCode.m_parent; }
};

// frame_text.cpp: the text style, inherited from the parent.
struct FrameTextStylePart {
    uint32_t style = 0;
};
// frame_timer.cpp: one timer of a frame, from the timer pool.
struct FrameTimerNode {
    uint32_t code;
    float seconds;
    float elapsed;
    TLink m_link;
};
// The frame's timers (the newest first) and its link in the list of frames
// that have timers. frame is null for the marker of an advance pass.
struct FrameTimerPart {
    Frame* frame = nullptr;
    TLink m_link;
    TList<FrameTimerNode> m_timers{&FrameTimerNode::m_link};
};
// frame_tooltip.cpp
struct FrameTooltip;

struct Frame {
    FrameRenderPart render;
    FrameContentPart content;
    FrameCursorPart cursor;
    FrameFormBinding form;
    FrameKeyPart key;
    FrameLayoutPart layout;
    FrameMousePart mouse;
    FrameMsgPart msg;
    FrameRectPart rect;
    FrameRelation relation;
    uint32_t state = 0;
    uint32_t styles = 0;
    FrameTextStylePart textStyle;
    FrameTimerPart timer;
    FrameTooltip* tooltip = nullptr;
    uint32_t userValue = 0;
    // Set when the class destruction begins: from then on a nested destroy of
    // this frame is ignored, so that no step runs twice on the record.
    bool m_finalPhase = false;
    // Set when the frame's destruction had to wait for a child whose own
    // destruction is further up the stack; that child's end resumes it.
    bool m_destroyPending = false;
};

// ---------------------------------------------------------------------------
// Ids (frame_id.cpp)

// Allocates the id for frame and enters it in the table.
FrameId FrameIdAlloc(Frame* frame);
// The id becomes invalid at once; it is handed out again after the next tick.
void FrameIdRelease(FrameId id);
// At a tick with positive elapsed time: pending ids become free.
void FrameIdTick();
// With no frame left: the table starts again, the next frame getting id 1.
void FrameIdReset();
// The id table as the lookup reads it (kept by frame_id.cpp). Every message
// send is followed by a lookup that checks the frame survived it, so the
// lookup is inline.
struct FrameIdView {
    Frame* const* entries;   // entry 0 is null; a released id holds FrameIdReleasedMark()
    uint32_t count;
};
extern FrameIdView g_frameIds;
inline Frame* FrameIdReleasedMark() { return reinterpret_cast<Frame*>(~uintptr_t(0)); }
// Null when the id is 0, out of range, free or released.
inline Frame* FrameIdLookup(FrameId id) {
    if (id >= g_frameIds.count)
        return nullptr;
    Frame* frame = g_frameIds.entries[id];
    return frame == FrameIdReleasedMark() ? nullptr : frame;
}
// Asserts "frameId" and "Validate(id)".
Frame* FrameResolve(FrameId id);
// For the invariant check: the table's size and its entries.
uint32_t FrameIdTableCount();
Frame* FrameIdTableEntry(uint32_t id);
bool FrameIdIsReleased(uint32_t id);
bool FrameIdIsFree(uint32_t id);

// ---------------------------------------------------------------------------
// Records (frame_create.cpp)

// One setter for every state change: new = (set | (old & ~clear)) ^ toggle;
// then the state hooks of the parts run.
void FrameStateChange(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle);
inline bool FrameStateHideChanged(uint32_t oldState, uint32_t newState) {
    return !(oldState & FRAME_STATE_HIDE_MASK) != !(newState & FRAME_STATE_HIDE_MASK);
}
// The root frame: made by FrameInitialize, no classes, no messages.
FrameId FrameCreateRoot();
Frame* FrameGetRoot();
// Close with the result the non-client close and the drag frame need:
// 1 when the frame was closed (or vanished during the queries), 0 when kept.
uint32_t FrameCloseQuery(FrameId frameId);

// ---------------------------------------------------------------------------
// Classes and dispatch (frame_class.cpp)

// Builds the class stack (steps before the classes' creation).
void FrameClassBuildStack(Frame* frame, FrameId parentId, FrameProc proc, uintptr_t createParam,
                          TArray<uintptr_t>* createParams);
// Sends FRAME_MSG_CREATE to each class, base first.
void FrameClassCreateAll(Frame* frame, const TArray<uintptr_t>& createParams);
// Sends FRAME_MSG_DESTROY to each class, topmost first, and frees the stack.
void FrameClassDestroyAll(Frame* frame);
// To the topmost dispatchable class; 0 when none. Inline: the layout pass
// sends three messages to every frame it lays out, and the top class is
// almost always the one.
inline int32_t FrameSendInternal(Frame* frame, uint32_t msgId, void* msg, void* out) {
    ASSERT(msgId != FRAME_MSG_CREATE);
    ASSERT(msgId != FRAME_MSG_DESTROY);
    const TArray<FrameClassEntry*>& classes = frame->msg.m_classes;
    for (uint32_t index = classes.Count(); index-- > 0;) {
        FrameClassEntry* entry = classes[index];
        if (entry->proc && (entry->flags & CLASS_FLAG_DISPATCHABLE)) {
            FrameMsgHdr hdr{frame->msg.m_id, msgId, &entry->param, frame->styles, entry->flags, index};
            return entry->proc(&hdr, msg, out);
        }
    }
    return 0;
}
int32_t FrameNotifyInternal(Frame* child, uint32_t notifyId, uintptr_t param, void* out);
// When the last frame is gone: unregisters every class.
void FrameClassTableEmpty();
uint32_t FrameClassTableCount();

// ---------------------------------------------------------------------------
// Bus (frame_bus.cpp)

void FrameBusRemoveFrame(Frame* frame);
// The frame system's own broadcasts (ids 60 to 69 included).
void FrameBusDispatch(uint32_t msgId, void* msg, void* out);
// Every subscription: for the invariant check.
void FrameBusCheck();

// ---------------------------------------------------------------------------
// Tree (frame_tree.cpp)

void FrameRelationInit(Frame* frame, Frame* parent, int32_t code, const char16_t* name);
// Popup and overlay registration, once the class stack settled the styles.
void FrameRelationStyleInit(Frame* frame);
// Leaving the popup and overlay tables (destruction step 7).
void FrameRelationLeaveTables(Frame* frame);
void FrameRelationDestroy(Frame* frame);
inline Frame* FrameGetParentRecord(const Frame* frame) {
    FrameRelation* parent = frame->relation.GetParent();
    return parent ? parent->m_frame : nullptr;
}
// The last child in child-list order, markers passed over.
Frame* FrameGetLastChild(const Frame* frame);
// For the form loader: the child registered under (parent, name hash).
Frame* FrameFindChildByNameHash(Frame* parent, uint32_t hash);
int32_t FrameGetPriority(const Frame* frame);
// For the render cache: the frame related to sibling (a child of parent),
// and whether its priority differs from sibling's.
Frame* FrameGetRelatedLayer(Frame* parent, uint32_t relation, Frame* sibling, bool* layerChanged);
// Appends the overlay and popup frames in table order.
void FrameGetOverlays(TArray<Frame*>* array);
void FrameGetPopups(TArray<Frame*>* array);
// Iteration markers for walkers that must survive destruction.
void FrameMarkerInit(FrameRelation* marker);
Frame* FrameMarkerStep(Frame* parent, FrameRelation* marker, uint32_t relation);
void FrameMarkerRelease(FrameRelation* marker);
void FrameTreeCheck();
// The tooltip and drag frames that the popup order treats apart; 0 when none.
extern FrameId g_frameDragFrame;

// ---------------------------------------------------------------------------
// The tick (frame_init.cpp)

// Tick smoothing: short frames (under a quarter second) are averaged, and the
// carry keeps the sum of smoothed times equal to the sum of real ones; a long
// frame passes through with the carry.
struct FrameTickClock {
    float average = 0.03f;
    float carry = 0;
};
// The smoothed seconds for a frame of real seconds.
float FrameTickSmooth(FrameTickClock* clock, float real);

// ---------------------------------------------------------------------------
// Part hooks, each defined in its part's file

// The state bits the parts' OnState hooks react to: a change of no other bit
// calls none of them. A hook that comes to watch another bit adds it here.
constexpr uint32_t FRAME_STATE_OBSERVED =
    FRAME_STATE_HIDE_MASK | FRAME_STATE_INPUT_BLOCKABLE | FRAME_STATE_FOCUS | FRAME_STATE_DISABLED;

void FrameRenderInit(Frame* frame);
void FrameRenderOnState(Frame* frame, uint32_t state, uint32_t changed);
void FrameRenderDestroy(Frame* frame);
// The render cache's hit list must be rebuilt (popup order, priorities).
void FrameRenderInvalidateHitList();
// Every visible frame in draw order, lowest draw level first (rebuilt when
// invalid); the mouse router tests them from the end. The array holds until
// the next invalidation.
Frame* const* FrameRenderGetHitList(uint32_t* count);
// The frame's draw level (the hit list rebuilt first when invalid).
uint32_t FrameRenderGetDrawLevel(Frame* frame);
// Models of a content layer changed: the command list is built again.
void FrameRenderDropCommandList();
// Rebuilds what is invalid and draws the UI on the frame system's device.
void FrameRenderSetDevice(HGrDevice device);
void FrameRenderDraw(float elapsed);
// The clip of a frame's layers 0 to 3 and 9 (its parent's clip rect, or the
// screen for a top-level frame or the root) and of layers 4 to 8 (its own
// clip rect), both snapped outward to pixels.
FrameRect FrameRenderFrameClip(const Frame* frame);
FrameRect FrameRenderClientClip(const Frame* frame);
FrameRect FrameSnapOutward(FrameRect rect);
inline bool FrameIsTopLevel(const Frame* frame) {
    return frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY);
}

// frame_model.cpp: the model builders; each model holds the only references
// to its parts. The quad keeps its own reference to material.
HGrMaterial FrameModelArtMaterial(const char* artFilename, uint32_t texOp, uint32_t flags);
HGrModel FrameModelQuad(const FrameRect* rect, FramePoint texA, FramePoint texB, HGrMaterial material);
HGrModel FrameModelArtQuad(const FrameRect* rect, const char* artFilename, GrDims artDims, GrDims texPos,
                           GrDims texSize, uint32_t texOp, uint32_t flags);
HGrModel FrameModelNine(const FrameRect* rect, const FrameRect* borders, const char* artFilename, GrDims artDims,
                        uint32_t texOp, uint32_t flags);
HGrModel FrameModelOutline(const FrameRect* rect, uint32_t argb, uint32_t pattern);

void FrameContentInit(Frame* frame);
void FrameContentStyleInit(Frame* frame);
void FrameContentOnState(Frame* frame, uint32_t state, uint32_t changed);
void FrameContentDestroy(Frame* frame);
// Puts one quad of material over rect into a content layer (as
// FrameSetContentMaterial does); the quad's model, or null.
HGrModel FrameContentAddMaterialQuad(Frame* frame, uint32_t layer, const FrameRect* rect, HGrMaterial material);
// Adds models to a layer being painted; the layer takes over the handles.
void FrameContentAddModels(Frame* frame, uint32_t layer, uint32_t count, const HGrModel* models);
// Once per rendered frame, after the UI render broadcast: repaints, fades,
// the caret blink and the modal dims.
void FrameContentTick(float elapsed);
// What the layout pass and the non-client part ask of a frame's content:
// 0 and 2 invalidate every layer, 1 and 3 reposition them, 4 invalidates
// the layers of mask.
void FrameContentInvalidateElement(Frame* frame, uint32_t element, uint32_t mask);
// Appends every model of the frame's content layers (for the tests' DrawnRect).
void FrameContentGetModels(Frame* frame, TArray<HGrModel>* models);

void FrameCursorInit(Frame* frame);
void FrameCursorDestroy(Frame* frame);
// The mouse moved to (x, y), fractions of the window with y up: the
// software cursor and the drag frame follow.
void FrameCursorOnMouseMove(float x, float y);
// The frame under the mouse changed (null: none): its cursor shows.
void FrameCursorActivate(Frame* frame);
// A drag ended: the overlay drawn over the shown cursor goes.
void FrameCursorClearOverlay();
// The render order's two steps: set the device cursor when it changed,
// and (after the UI) draw the software cursor.
void FrameCursorRenderTick();
void FrameCursorDraw(float elapsed);
// The screen size changed: the software cursor follows the pixel scale.
void FrameCursorOnScreenSize();
// The capture event's handler (add: 1 adds, 0 removes).
void FrameCursorRegisterHandlers(bool add);

void FrameKeyInit(Frame* frame);
void FrameKeyStyleInit(Frame* frame);
void FrameKeyOnState(Frame* frame, uint32_t state, uint32_t changed);
void FrameKeyDestroyFirst(Frame* frame);
void FrameKeyDestroySecond(Frame* frame);
// The key event handlers on the game context (add: 1 adds, 0 removes).
void FrameKeyRegisterHandlers(bool add);
// A key down or up from elsewhere (the extra mouse buttons).
void FrameKeyDown(uint32_t key, uint32_t repeat, uint32_t modifiers);
void FrameKeyUp(uint32_t key, uint32_t word, uint32_t modifiers);
// Where the press of an OS key went, while it is held.
constexpr uint32_t FRAME_KEY_PRESS_NONE = 0;         // no press came through yet
constexpr uint32_t FRAME_KEY_PRESS_DELIVERED = 1;
constexpr uint32_t FRAME_KEY_PRESS_TO_FOCUS = 2;     // to the frame that had the focus then
uint32_t FrameKeyGetPress(uint32_t osKey);

void FrameLayoutInit(Frame* frame);
void FrameLayoutDestroy(Frame* frame);
// Links the frame at the tail of the layout queue (moving it there when queued).
void FrameLayoutQueue(Frame* frame);
// After the frame is created and before it is destroyed: a frame that sizes
// or lays out its parent tells the parent.
void FrameLayoutOnCreated(Frame* frame);
void FrameLayoutOnDestroying(Frame* frame);
// The size the frame's child layout nodes need within (width, height).
void FrameLayoutMeasureNodes(Frame* frame, float width, float height, float* outWidth, float* outHeight);

void FrameMouseInit(Frame* frame);
void FrameMouseStyleInit(Frame* frame);
void FrameMouseOnState(Frame* frame, uint32_t state, uint32_t changed);
void FrameMouseDestroyFirst(Frame* frame);
void FrameMouseDestroySecond(Frame* frame);
// The mouse event handlers on the game context (add: 1 adds, 0 removes).
void FrameMouseRegisterHandlers(bool add);
// Run by the render after the layout pass: hit-tests again with the last
// mouse event when frames appeared, vanished or the drag ended.
void FrameMouseTick();
// Frames appeared, vanished or moved in the draw order: the next tick
// hit-tests again.
void FrameMouseRehit();
// The frame the mouse at (x, y) (fractions of the window, y up) hits for
// the mask, as every mouse event finds it; 0 when none.
FrameId FrameMouseHitTest(float x, float y, uint32_t mask);
// frame_hitindex.cpp: the hit-list positions that can hold a point.
// Dropped when the hit list, a frame's outer or clip rect or its
// hit-outside bit changes; rebuilt by the next query.
void FrameHitIndexInvalidate();
void FrameHitIndexFree();
// The highest position below `below` whose frame may be hit at screen point
// p, or a modal frame (which stops the walk); false when there is none.
// Frames left out are certainly missed, and not modal. checked: the point
// is known to lie in the frame's clip (and its outer rect, unless the frame
// is hit outside it); false when the index could not tell.
bool FrameHitIndexNext(FramePoint p, uint32_t below, uint32_t* position, bool* checked);
// The cancel key (code 9): cancels a running drag, else closes the
// ephemeral popup; 1 when it did either.
uint32_t FrameMouseCancelKey(uint32_t key);

void FrameRectInit(Frame* frame);
void FrameRectStyleInit(Frame* frame);
void FrameRectDestroy(Frame* frame);
// The placement rect relative to the parent's client bottom-left.
FrameRect FrameRectPlacement(const Frame* frame);
// The outer rect the layout pass gives the frame; false when the frame was
// destroyed by a message sent meanwhile.
bool FrameCalcRect(Frame* frame, FrameRect* out);
// The screen in UI units.
void FrameRectScreen(float* width, float* height);
inline float FrameRectWidth(const FrameRect& r) { return r.right - r.left; }
inline float FrameRectHeight(const FrameRect& r) { return r.top - r.bottom; }

void FrameTextStyleInit(Frame* frame, const Frame* parent);
void FrameTextStyleOnState(Frame* frame, uint32_t state, uint32_t changed);
// Drops the frame's pending text decodes.
void FrameTextStyleDestroy(Frame* frame);
// The font settings the start-up part passes on: each stores the value and
// releases the font cache.
void FrameTextSetLanguage(int32_t language);
void FrameTextSetUiScale(int32_t scale);

// frame_font.cpp
void FrameFontSetLanguage(int32_t language);
void FrameFontSetScale(int32_t scale);
// Closes every cached font; the next lookup makes them again.
void FrameFontRelease();

// frame_form.cpp: what the layout asks of the frame's form binding. Sizes
// and positions are (0, 0) for a frame without a control spec; positions
// are in the parent's coordinates, y down from its top edge.
void FormGetDefSize(const Frame* frame, uint32_t* width, uint32_t* height);
void FormGetCtlDefSize(const Frame* frame, uint32_t* width, uint32_t* height);
void FormGetPosition(const Frame* frame, int32_t parentX, int32_t parentY, uint32_t parentWidth,
                     uint32_t parentHeight, uint32_t width, uint32_t height, int32_t* x, int32_t* y);
void FormGetSize(const Frame* frame, uint32_t parentWidth, uint32_t parentHeight, uint32_t* width,
                 uint32_t* height);
// For tests: no form at all (no frame may hold a spec then).
void FrameFormsClear();

void FrameTimerInit(Frame* frame);
void FrameTimerDestroy(Frame* frame);
// Once per render event, by the real elapsed seconds.
void FrameTimerAdvance(float seconds);
// With no frame left: the node pool goes back to the heap.
void FrameTimerReset();

void FrameTooltipDestroy(Frame* frame);
// The mouse is over the frame (null: none): its tooltip, if any, replaces
// the open one.
void FrameTooltipOffer(Frame* frame);

// frame_nonclient.cpp. The texts live in their own table, keyed by the
// frame; tear-down drops the entry and its pending decodes.
void FrameNonClientDestroy(Frame* frame);
// What the mouse router hands over of the event it routes.
struct FrameNonClientEvent {
    uint32_t doubleClick;
    float x, y;         // fractions of the window, y up; infinite: no position
    uint32_t buttons;   // held after the event
};
// The router's non-client focus (the frame under the mouse whatever part
// is hit) is the tracked frame: set with it, cleared by the cancel.
void FrameNonClientSetFocus(FrameId frameId);
// element: what the frame's hit test reported under the mouse, or 0.
void FrameNonClientPress(FrameId frameId, const FrameNonClientEvent& evt, uint32_t element);
void FrameNonClientMove(FrameId frameId, const FrameNonClientEvent& evt, uint32_t element);
void FrameNonClientRelease(FrameId frameId, const FrameNonClientEvent& evt, uint32_t element);
// The router lets go of the frame: tracking ends, a running drag with it.
void FrameNonClientCancel(FrameId frameId);
// The pressed and hovered elements of the tracked frame, (0, 0) for others.
void FrameNonClientGetState(FrameId frameId, uint32_t* clickElement, uint32_t* trackElement);
// Called by FrameSetLanguage: every title is decoded again (hotkey labels
// keep their text).
void FrameNonClientRedecodeTitles();
// For the invariant check and tests.
void FrameNonClientCheck();
uint32_t FrameNonClientEntryCount();
