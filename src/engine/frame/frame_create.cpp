// Frame records: creation, destruction, closing and the state word.
//
// Creation and destruction run every part's hooks in record order. Each
// step that sends a message may re-enter the frame system, so destruction
// re-checks the frame's id after each one.
#include "core/error/error.h"
#include "engine/frame/frame_record.h"

namespace {

Frame* s_root = nullptr;

// Step 2 of creation: every part in record order.
Frame* NewRecord(Frame* parent, uint32_t styles, int32_t childCode, const char16_t* name) {
    Frame* frame = new Frame;
    FrameRenderInit(frame);
    FrameContentInit(frame);
    FrameCursorInit(frame);
    frame->form = FrameFormBinding{};
    FrameKeyInit(frame);
    FrameLayoutInit(frame);
    FrameMouseInit(frame);
    frame->msg.m_childCode = childCode;
    frame->msg.m_id = FrameIdAlloc(frame);
    FrameRectInit(frame);
    FrameRelationInit(frame, parent, childCode, name);
    frame->state = FRAME_STATE_INPUT_BLOCKABLE;
    frame->styles = styles;
    FrameTextStyleInit(frame, parent);
    FrameTimerInit(frame);
    frame->tooltip = nullptr;
    frame->userValue = 0;
    return frame;
}

// Destroys the children that handlers made under a frame in its final phase;
// the frame's own record cannot go meanwhile (its final phase ignores nested
// destroys).
void DestroyLateChildren(Frame* frame) {
    while (Frame* child = FrameGetLastChild(frame)) {
        FrameId childId = child->msg.m_id;
        FrameDestroy(childId);
        ASSERT(FrameIdLookup(childId) != child);
    }
}

// Step 9 of destruction.
void TearDownParts(Frame* frame) {
    FrameKeyDestroyFirst(frame);
    FrameMouseDestroyFirst(frame);
    FrameTextStyleDestroy(frame);
    FrameTooltipDestroy(frame);
    FrameTimerDestroy(frame);
    // The steps above reach other frames' handlers (the tooltip's frame
    // goes), which may have made children here.
    DestroyLateChildren(frame);
    FrameRelationDestroy(frame);
    FrameRectDestroy(frame);
    FrameNonClientDestroy(frame);
    FrameBusRemoveFrame(frame);
    if (frame == s_root)
        s_root = nullptr;
    FrameIdRelease(frame->msg.m_id);
    FrameMouseDestroySecond(frame);
    FrameLayoutDestroy(frame);
    FrameKeyDestroySecond(frame);
    FrameCursorDestroy(frame);
    FrameContentDestroy(frame);
    FrameRenderDestroy(frame);
    delete frame;
}

uint32_t TestState(FrameId frameId, uint32_t mask) { return (FrameResolve(frameId)->state & mask) ? 1 : 0; }

}  // namespace

Frame* FrameGetRoot() { return s_root; }

FrameId FrameCreateRoot() {
    ASSERT(!s_root);
    Frame* frame = NewRecord(nullptr, 0, 0, nullptr);
    s_root = frame;
    FrameContentStyleInit(frame);
    FrameKeyStyleInit(frame);
    FrameMouseStyleInit(frame);
    FrameRectStyleInit(frame);
    FrameStateChange(frame, FRAME_STATE_CREATED, 0, 0);
    return frame->msg.m_id;
}

FrameId FrameCreate(FrameId parentId, uint32_t styles, int32_t childCode, FrameProc frameProc,
                    uintptr_t createParam, const char16_t* name) {
    Frame* parent = parentId ? FrameResolve(parentId) : s_root;
    ASSERT_MSG(parent, "s_codeTable.Head()");
    Frame* frame = NewRecord(parent, styles, childCode, name);
    FrameId id = frame->msg.m_id;

    TArray<uintptr_t> createParams;
    FrameClassBuildStack(frame, parent->msg.m_id, frameProc, createParam, &createParams);
    FrameContentStyleInit(frame);
    FrameKeyStyleInit(frame);
    FrameMouseStyleInit(frame);
    FrameRectStyleInit(frame);
    FrameRelationStyleInit(frame);
    uint32_t set = 0;
    if (frame->styles & FRAME_STYLE_HIDDEN)
        set |= FRAME_STATE_HIDDEN;
    if (frame->styles & FRAME_STYLE_DISABLED)
        set |= FRAME_STATE_DISABLED;
    if (set)
        FrameStateChange(frame, set, 0, 0);
    FrameClassCreateAll(frame, createParams);

    // A frame cannot be destroyed before it is created, so the record is
    // still there; from here on handlers may end it.
    FrameStateChange(frame, FRAME_STATE_CREATED, 0, 0);
    // The frame or an ancestor was destroyed meanwhile (by a handler, or
    // the frame system's own tooltip or popup handling) and waited for this
    // frame's creation: the frame goes now, and the ancestor after it.
    if (frame->m_destroyPending || parent->m_destroyPending) {
        FrameDestroy(id);
        return id;
    }
    FrameNotifyInternal(frame, FRAME_NOTIFY_CREATED, 0, nullptr);
    if (Frame* alive = FrameIdLookup(id))
        FrameSendInternal(alive, FRAME_MSG_CREATED, nullptr, nullptr);
    if (Frame* alive = FrameIdLookup(id))
        FrameLayoutOnCreated(alive);
    return id;
}

// Destroys the frame's children, last first. False when the frame must not
// go on: it vanished, its final phase began elsewhere, or a child cannot go
// yet because its own destruction or creation is further up the stack (its
// handler destroyed an ancestor); the frame then waits for that child.
static bool DestroyChildrenOf(Frame* frame, FrameId frameId) {
    while (Frame* child = FrameGetLastChild(frame)) {
        FrameId childId = child->msg.m_id;
        // A child still being created goes when its creation is done.
        if (!(child->state & FRAME_STATE_CREATED)) {
            frame->m_destroyPending = true;
            return false;
        }
        FrameDestroy(childId);
        if (!FrameIdLookup(frameId) || frame->m_finalPhase)
            return false;
        if (FrameIdLookup(childId) == child && FrameGetLastChild(frame) == child) {
            frame->m_destroyPending = true;
            return false;
        }
    }
    return true;
}

void FrameDestroy(FrameId frameId) {
    ASSERT(frameId);
    Frame* frame = FrameIdLookup(frameId);
    if (!frame || frame->m_finalPhase)
        return;
    ASSERT_MSG(frame->state & FRAME_STATE_CREATED, "frame->state.Test(FRAME_STATE_CREATED)");
    bool wasDestroying = frame->state & FRAME_STATE_DESTROYING;
    FrameStateChange(frame, FRAME_STATE_DESTROYING, 0, 0);
    if (!wasDestroying) {
        FrameNotifyInternal(frame, FRAME_NOTIFY_DESTROYING, 0, nullptr);
        if (!FrameIdLookup(frameId))
            return;
    }
    if (frame->m_finalPhase || !DestroyChildrenOf(frame, frameId))
        return;
    frame->m_destroyPending = false;
    // From here on a nested destroy of this frame is ignored: the popup
    // handover below already sends messages.
    frame->m_finalPhase = true;
    FrameRelationLeaveTables(frame);
    FrameClassDestroyAll(frame);
    // Children made by the classes' destroy handlers go with the frame.
    DestroyLateChildren(frame);
    FrameLayoutOnDestroying(frame);
    Frame* parent = FrameGetParentRecord(frame);
    FrameId parentId = parent ? parent->msg.m_id : 0;
    TearDownParts(frame);
    // A parent whose destruction waited for this frame goes on now.
    // One still being created goes when its creation ends.
    if (parent && FrameIdLookup(parentId) == parent && parent->m_destroyPending &&
        (parent->state & FRAME_STATE_CREATED)) {
        parent->m_destroyPending = false;
        FrameDestroy(parentId);
    }
}

void FrameDestroyChildren(FrameId frameId) {
    ASSERT(frameId);
    Frame* frame = FrameIdLookup(frameId);
    if (!frame)
        return;
    while (Frame* child = FrameGetLastChild(frame)) {
        FrameId childId = child->msg.m_id;
        FrameDestroy(childId);
        if (!FrameIdLookup(frameId))
            return;
        if (FrameIdLookup(childId) == child && FrameGetLastChild(frame) == child)
            return;   // that child's destruction is further up the stack
    }
}

uint32_t FrameCloseQuery(FrameId frameId) {
    Frame* frame = FrameResolve(frameId);
    uint32_t veto = 0;
    FrameSendInternal(frame, FRAME_MSG_CLOSE_QUERY, nullptr, &veto);
    frame = FrameIdLookup(frameId);
    if (!frame)
        return 1;
    if (veto)
        return 0;
    FrameNotifyInternal(frame, FRAME_NOTIFY_CLOSE, 0, &veto);
    if (!FrameIdLookup(frameId))
        return 1;
    if (veto)
        return 0;
    FrameDestroy(frameId);
    return 1;
}

void FrameClose(FrameId frameId) { FrameCloseQuery(frameId); }

void FrameStateChange(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle) {
    const FrameId id = frame->msg.m_id;
    uint32_t old = frame->state;
    uint32_t state = (set | (old & ~clear)) ^ toggle;
    frame->state = state;
    uint32_t changed = old ^ state;
    // The layout pass flips its own bits on every frame it places: telling
    // the parts of those would be most of the pass's work.
    if (!(changed & FRAME_STATE_OBSERVED))
        return;
    FrameRenderOnState(frame, state, changed);
    FrameContentOnState(frame, state, changed);
    // Hiding or disabling takes the focus and releases held keys and mouse
    // buttons: their handlers may end the frame, and then nothing is left
    // to tell.
    FrameKeyOnState(frame, state, changed);
    if (FrameIdLookup(id) != frame)
        return;
    FrameMouseOnState(frame, state, changed);
    if (FrameIdLookup(id) != frame)
        return;
    FrameTextStyleOnState(frame, state, changed);
}

uint32_t FrameIsDestroying(FrameId frameId) { return TestState(frameId, FRAME_STATE_DESTROYING); }
uint32_t FrameIsEnabled(FrameId frameId) { return !TestState(frameId, FRAME_STATE_DISABLED); }
uint32_t FrameHasFocus(FrameId frameId) { return TestState(frameId, FRAME_STATE_FOCUS); }
uint32_t FrameIsUnderMouse(FrameId frameId) { return TestState(frameId, FRAME_STATE_HOVER); }
uint32_t FrameIsShown(FrameId frameId) { return !TestState(frameId, FRAME_STATE_HIDDEN); }
uint32_t FrameGetState(FrameId frameId) { return FrameResolve(frameId)->state; }

uint32_t FrameIsEnabledInTree(FrameId frameId) {
    for (Frame* frame = FrameResolve(frameId); frame; frame = FrameGetParentRecord(frame)) {
        if (frame->state & FRAME_STATE_DISABLED)
            return 0;
        if (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            return 1;
    }
    return 1;
}

uint32_t FrameIsVisible(FrameId frameId) {
    for (Frame* frame = FrameResolve(frameId); frame; frame = FrameGetParentRecord(frame))
        if (frame->state & FRAME_STATE_HIDE_MASK)
            return 0;
    return 1;
}

int32_t FrameEnable(FrameId frameId, uint32_t enable) {
    Frame* frame = FrameResolve(frameId);
    bool enabled = !(frame->state & FRAME_STATE_DISABLED);
    if (enabled == (enable != 0))
        return enabled ? 1 : 0;
    FrameStateChange(frame, 0, 0, FRAME_STATE_DISABLED);
    // Disabling releases the frame's mouse buttons, whose handlers may end it.
    frame = FrameIdLookup(frameId);
    if (!frame)
        return 0;
    return FrameSendInternal(frame, FRAME_MSG_ENABLE, reinterpret_cast<void*>(uintptr_t(enable)), nullptr);
}

int32_t FrameShow(FrameId frameId, uint32_t show) {
    Frame* frame = FrameResolve(frameId);
    bool shown = !(frame->state & FRAME_STATE_HIDDEN);
    if (shown == (show != 0))
        return shown ? 1 : 0;
    FrameStateChange(frame, 0, 0, FRAME_STATE_HIDDEN);
    // Hiding takes the focus away, and the focus handler may end the frame.
    frame = FrameIdLookup(frameId);
    if (!frame)
        return 0;
    return FrameSendInternal(frame, FRAME_MSG_SHOW, reinterpret_cast<void*>(uintptr_t(show)), nullptr);
}

void FrameSetAlwaysInput(FrameId frameId, uint32_t flag) {
    Frame* frame = FrameResolve(frameId);
    if (flag)
        FrameStateChange(frame, FRAME_STATE_INPUT_BLOCKABLE, 0, 0);
    else
        FrameStateChange(frame, 0, FRAME_STATE_INPUT_BLOCKABLE, 0);
}

void FrameSetOwnOpacity(FrameId frameId, uint32_t flag) {
    Frame* frame = FrameResolve(frameId);
    if (flag)
        FrameStateChange(frame, FRAME_STATE_OWN_OPACITY, 0, 0);
    else
        FrameStateChange(frame, 0, FRAME_STATE_OWN_OPACITY, 0);
}

void FrameEnableDrawMsg(FrameId frameId, uint32_t enable) {
    Frame* frame = FrameResolve(frameId);
    if (enable)
        FrameStateChange(frame, 0, FRAME_STATE_NO_DRAW_MSG, 0);
    else
        FrameStateChange(frame, FRAME_STATE_NO_DRAW_MSG, 0, 0);
}

void FrameSetStateFlag1000(FrameId frameId, uint32_t clear) { FrameEnableDrawMsg(frameId, clear); }

void FrameSetUserData(FrameId frameId, uint32_t value) { FrameResolve(frameId)->userValue = value; }
uint32_t FrameGetUserData(FrameId frameId) { return FrameResolve(frameId)->userValue; }
uint32_t FrameTestStyles(FrameId frameId, uint32_t mask) { return FrameResolve(frameId)->styles & mask; }
int32_t FrameGetCode(FrameId frameId) { return FrameResolve(frameId)->msg.m_childCode; }
