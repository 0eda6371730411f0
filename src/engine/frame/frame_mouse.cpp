// Mouse routing: the hit test over the render cache's hit list, the hover
// frame, captured buttons, the wheel, drag and drop and ephemeral popups.
//
// Every frame a button went down on holds a press record until that button
// comes up, and gets the moves meanwhile, so a drag out of a control keeps
// reaching it. Module state names frames by id: any send may destroy any
// frame, and a stale id simply resolves to nothing.
#include "core/error/error.h"
#include "engine/event/event.h"
#include "engine/event/osinput.h"
#include "engine/frame/frame_record.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

struct MouseEvent {
    uint32_t button;
    uint32_t doubleClick;
    float x, y;   // fractions of the window, y up; infinity: no position
    uint32_t buttons;
    uint32_t modifiers;
};

TList<FrameMousePress> s_presses{&FrameMousePress::m_globalLink};
FrameId s_focus = 0;
FrameId s_nonclientFocus = 0;
FrameId s_ephemeral = 0;
FrameId s_dragSource = 0;
FrameId s_dragTarget = 0;
uint32_t s_dragButton = 0;
uint32_t s_dragFlags = 0;
uint32_t s_dragKind = 0;
const void* s_dragData = nullptr;
void* s_dragCopy = nullptr;
int32_t s_dropResult = 0;
MouseEvent s_last{EVENT_MOUSE_MOTION, 0, INFINITY, INFINITY, 0, 0};
bool s_rehit = false;
// An ephemeral popup another one replaced while it was still being created
// (from its own create handler): it closes at the next tick.
FrameId s_closeLater = 0;

Frame* Lookup(FrameId id) { return id ? FrameIdLookup(id) : nullptr; }
FrameId IdOf(const Frame* frame) { return frame ? frame->msg.m_id : 0; }

bool HasPosition(const MouseEvent& evt) { return !std::isinf(evt.x) && !std::isinf(evt.y); }

FramePoint ScreenPoint(const MouseEvent& evt) {
    float width, height;
    FrameRectScreen(&width, &height);
    return {evt.x * width, evt.y * height};
}

// The point in the frame's client coordinates, or its view coordinates.
FramePoint ClientPoint(const Frame* frame, const MouseEvent& evt) {
    FramePoint p = ScreenPoint(evt);
    const FrameRect& client = frame->rect.client;
    p.x -= client.left;
    p.y -= client.bottom;
    if (frame->styles & FRAME_STYLE_VIEW) {
        float w = FrameRectWidth(client);
        float h = FrameRectHeight(client);
        p.x = w > 0 ? p.x / w * 2 - 1 : 0;
        p.y = h > 0 ? p.y / h * 2 - 1 : 0;
    }
    return p;
}

bool Inside(const FrameRect& r, FramePoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.bottom && p.y < r.top;
}

bool EnabledToTop(FrameId id) { return id && FrameIdLookup(id) && FrameIsEnabledInTree(id); }

// A popup still being created cannot be destroyed yet: it goes at the next
// tick instead.
void CloseEphemeral(FrameId id) {
    if (Lookup(id)->state & FRAME_STATE_CREATED)
        FrameDestroy(id);
    else
        s_closeLater = id;
}

// 0 miss, 1 client, other values the non-client part the frame reports.
// clipChecked: the hit index found the point inside the frame's clip.
uint32_t FrameHit(Frame* frame, FramePoint p, bool clipChecked) {
    if (!clipChecked && !Inside(FrameRenderFrameClip(frame), p))
        return 0;
    FrameId id = frame->msg.m_id;
    const FrameRect outer = frame->rect.outer;
    uint32_t result = Inside(outer, p) ? 1 : 0;
    if (!result && !(frame->mouse.mask & FRAME_MOUSE_MASK_HIT_OUTSIDE))
        return 0;
    FrameMsgHitTest nc{p.x - outer.left, p.y - outer.bottom, FrameRectWidth(outer), FrameRectHeight(outer), &result};
    FrameSendInternal(frame, FRAME_MSG_NC_HIT_TEST, &nc, nullptr);
    frame = FrameIdLookup(id);
    if (!frame)
        return 0;
    if (result == 1) {
        const FrameRect client = frame->rect.client;
        FrameMsgHitTest hit{p.x - client.left, p.y - client.bottom, FrameRectWidth(client), FrameRectHeight(client),
                            &result};
        FrameSendInternal(frame, FRAME_MSG_HIT_TEST, &hit, nullptr);
        if (!FrameIdLookup(id))
            return 0;
    }
    return result;
}

// From the top of the draw order down; a modal frame that is not hit stops
// the walk, so nothing below it takes the mouse. The hit index skips the
// frames that cannot hold the point.
FrameId HitTest(const MouseEvent& evt, uint32_t mask, uint32_t* part) {
    *part = 0;
    if (!HasPosition(evt))
        return 0;
    FramePoint p = ScreenPoint(evt);
    uint32_t count;
    Frame* const* list = FrameRenderGetHitList(&count);
    bool checked;
    for (uint32_t i = count; FrameHitIndexNext(p, i, &i, &checked);) {
        Frame* frame = list[i];
        uint32_t result = 0;
        if ((frame->mouse.mask & mask) == mask) {
            FrameId id = frame->msg.m_id;
            result = FrameHit(frame, p, checked);
            // The hit-test messages may have changed the tree: go on in the
            // list as it is now, whose entries are all live frames.
            list = FrameRenderGetHitList(&count);
            if (result) {
                *part = result;
                return id;
            }
            frame = FrameIdLookup(id);
            if (i > count)
                i = count;
            if (!frame)
                continue;
        }
        if (frame->styles & FRAME_STYLE_MODAL)
            return 0;
    }
    return 0;
}

FrameMousePress* FindPress(Frame* frame, uint32_t button) {
    TList<FrameMousePress>& list = frame->mouse.m_dispatchList;
    for (FrameMousePress* press = list.Head(); press; press = list.Next(press))
        if (press->button == button)
            return press;
    return nullptr;
}

void FreePress(FrameMousePress* press) {
    press->m_frameLink.Unlink();
    press->m_globalLink.Unlink();
    delete press;
}

void SendMouse(Frame* frame, uint32_t msgId, const MouseEvent& evt, bool underMouse) {
    uint32_t bit = evt.button < 32 ? 1u << evt.button : 0;
    if (msgId == FRAME_MSG_MOUSE_DOWN) {
        if (!FindPress(frame, evt.button)) {
            FrameMousePress* press = new FrameMousePress{evt.button, frame, {}, {}};
            frame->mouse.m_dispatchList.Link(press, LIST_LINK_BEFORE);
            s_presses.Link(press, LIST_LINK_BEFORE);
        }
        frame->mouse.m_buttonState |= bit;
    } else if (msgId == FRAME_MSG_MOUSE_UP) {
        ASSERT_MSG(frame->mouse.m_buttonState & bit, "m_buttonState & (1 << evt.button)");
        frame->mouse.m_buttonState &= ~bit;
    }
    FramePoint p{evt.x, evt.y};
    if (msgId != FRAME_MSG_MOUSE_DELTA)
        p = ClientPoint(frame, evt);
    FrameMsgMouse record{evt.button, evt.doubleClick & 1, p.x, p.y, underMouse ? 1u : 0u,
                         frame->mouse.m_buttonState, evt.modifiers};
    FrameId id = frame->msg.m_id;
    FrameSendInternal(frame, msgId, &record, nullptr);
    if (msgId == FRAME_MSG_MOUSE_DOWN)
        if (Frame* alive = FrameIdLookup(id))
            FrameNotifyInternal(alive, FRAME_NOTIFY_MOUSE_DOWN, reinterpret_cast<uintptr_t>(&record), nullptr);
}

// Every frame holding a press of a still-held button gets the message once,
// however many of its buttons are held.
void SendCaptured(uint32_t msgId, const MouseEvent& evt, FrameId hitId) {
    if (!evt.buttons)
        return;
    TList<FrameMousePress> pending{&FrameMousePress::m_globalLink};
    TList<FrameMousePress> aside{&FrameMousePress::m_globalLink};
    pending.MoveRange(&s_presses, nullptr, nullptr, LIST_LINK_BEFORE);
    while (FrameMousePress* press = pending.Head()) {
        if (press->button >= 32 || !(evt.buttons & (1u << press->button))) {
            s_presses.Link(press, LIST_LINK_BEFORE);
            continue;
        }
        Frame* frame = press->frame;
        TList<FrameMousePress>& own = frame->mouse.m_dispatchList;
        for (FrameMousePress* other = own.Head(); other; other = own.Next(other))
            if (other != press)
                aside.Link(other, LIST_LINK_BEFORE);
        s_presses.Link(press, LIST_LINK_BEFORE);
        SendMouse(frame, msgId, evt, frame->msg.m_id == hitId);
    }
    s_presses.MoveRange(&aside, nullptr, nullptr, LIST_LINK_BEFORE);
}

void ChangeHover(FrameId next) {
    FrameId old = s_focus;
    ASSERT_MSG(old != next, "currFocus[0] != nextFocus");
    if (Frame* frame = Lookup(old)) {
        FrameStateChange(frame, 0, FRAME_STATE_HOVER, 0);
        FrameSendInternal(frame, FRAME_MSG_MOUSE_HOVER, nullptr, nullptr);
        // A handler moved the hover focus itself: its move stands.
        if (s_focus != old)
            return;
    }
    Frame* frame = Lookup(next);
    s_focus = frame ? next : 0;
    if (frame) {
        FrameStateChange(frame, FRAME_STATE_HOVER, 0, 0);
        FrameSendInternal(frame, FRAME_MSG_MOUSE_HOVER, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    }
    FrameMsgMouseFocusChanged changed{Lookup(s_focus) ? s_focus : 0, Lookup(old) ? old : 0};
    FrameBusDispatch(FRAME_MSG_MOUSE_FOCUS_CHANGED, &changed, nullptr);
    FrameCursorActivate(Lookup(s_focus));
}

FrameNonClientEvent NonClientEvent(const MouseEvent& evt) { return {evt.doubleClick, evt.x, evt.y, evt.buttons}; }

// The non-client part lets go of the old frame before it tracks the new one.
void SetNonClientFocus(FrameId next) {
    FrameId old = s_nonclientFocus;
    s_nonclientFocus = 0;
    if (old)
        FrameNonClientCancel(old);
    s_nonclientFocus = Lookup(next) ? next : 0;
    FrameNonClientSetFocus(s_nonclientFocus);
}

// The frame under the mouse whatever part of it is hit; the hover frame
// follows it when its client area is hit.
void UpdateFocus(FrameId hitId, uint32_t part) {
    if (hitId != s_nonclientFocus)
        SetNonClientFocus(hitId);
    FrameId hover = part == 1 ? s_nonclientFocus : 0;
    if (hover != s_focus)
        ChangeHover(hover);
}

FrameMsgDrag DragRecord(const Frame* frame, const MouseEvent& evt) {
    FramePoint p = HasPosition(evt) ? ClientPoint(frame, evt) : FramePoint{INFINITY, INFINITY};
    return {p.x, p.y, s_dragKind, s_dragData, s_dropResult, &s_dropResult, evt.modifiers, evt.doubleClick & 1};
}

void SendDrag(FrameId id, uint32_t msgId, const MouseEvent& evt) {
    if (Frame* frame = Lookup(id)) {
        FrameMsgDrag record = DragRecord(frame, evt);
        FrameSendInternal(frame, msgId, &record, nullptr);
    }
}

void ChangeDropTarget(FrameId next) {
    FrameId old = s_dragTarget;
    s_dragTarget = next;
    if (Frame* frame = Lookup(old)) {
        FrameStateChange(frame, 0, FRAME_STATE_DROP_HOVER, 0);
        FrameSendInternal(frame, FRAME_MSG_DRAG_HOVER, nullptr, nullptr);
    }
    if (s_dragTarget != next)
        return;
    if (Frame* frame = Lookup(next)) {
        FrameStateChange(frame, FRAME_STATE_DROP_HOVER, 0, 0);
        FrameSendInternal(frame, FRAME_MSG_DRAG_HOVER, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    } else {
        s_dragTarget = 0;
    }
}

void EndDrag(const MouseEvent& evt) {
    FrameId source = s_dragSource;
    if (!source)
        return;
    FrameMsgDrag record{};
    if (Frame* frame = Lookup(source))
        record = DragRecord(frame, evt);
    void* copy = s_dragCopy;
    s_dragSource = 0;
    s_dragCopy = nullptr;
    s_dragData = nullptr;
    if (Frame* frame = Lookup(source))
        FrameSendInternal(frame, FRAME_MSG_DRAG_END, &record, nullptr);
    std::free(copy);
    FrameCursorClearOverlay();
    if (s_dragTarget && !s_dragSource)
        ChangeDropTarget(0);
    s_rehit = true;
}

// On every press and release during a drag: true when the drag ended.
bool DragEndCheck(const MouseEvent& evt) {
    ASSERT_MSG(s_dragSource, "s_dragSource");
    bool held = s_dragButton < 32 && (evt.buttons & (1u << s_dragButton));
    if (held != bool(s_dragFlags & FRAME_DRAG_CLICK))
        return false;
    if (FrameId target = s_dragTarget) {
        s_dropResult = 0;
        SendDrag(target, FRAME_MSG_DRAG_OVER, evt);
        if (s_dropResult && s_dragSource)
            SendDrag(target, FRAME_MSG_DROP, evt);
    }
    EndDrag(evt);
    return true;
}

void MoveLogic(const MouseEvent& evt) {
    s_rehit = false;
    uint32_t part;
    if (s_dragSource) {
        FrameId hit = HitTest(evt, FRAME_MOUSE_MASK_DROP, &part);
        FrameTooltipOffer(Lookup(hit));
        if (!EnabledToTop(hit))
            hit = 0;
        if (hit != s_dragTarget)
            ChangeDropTarget(hit);
        s_dropResult = 0;
        if (s_dragTarget)
            SendDrag(s_dragTarget, FRAME_MSG_DRAG_OVER, evt);
        SendDrag(s_dragSource, FRAME_MSG_DRAG_MOVE, evt);
        return;
    }
    FrameId hit = HitTest(evt, FRAME_MOUSE_MASK_HOVER, &part);
    FrameTooltipOffer(Lookup(hit));
    if (!EnabledToTop(hit))
        hit = 0;
    if (evt.buttons) {
        SendCaptured(FRAME_MSG_MOUSE_MOVE, evt, hit);
    } else {
        UpdateFocus(hit, hit ? part : 0);
        if (Frame* frame = Lookup(s_focus))
            SendMouse(frame, FRAME_MSG_MOUSE_MOVE, evt, true);
    }
    if (Lookup(s_nonclientFocus))
        FrameNonClientMove(s_nonclientFocus, NonClientEvent(evt), s_nonclientFocus == hit ? part : 0);
}

// Releases every press of the frame, its drag and its hover; stops when the
// frame dies meanwhile (its destruction releases the rest).
void ReleaseFrame(FrameId id) {
    while (Frame* frame = Lookup(id)) {
        FrameMousePress* press = frame->mouse.m_dispatchList.Head();
        if (!press)
            break;
        MouseEvent evt = s_last;
        evt.button = press->button;
        FreePress(press);
        SendMouse(frame, FRAME_MSG_MOUSE_UP, evt, false);
    }
    if (!Lookup(id))
        return;
    if (s_dragSource == id) {
        s_dropResult = 0;
        EndDrag(s_last);
    }
    if (s_dragTarget == id) {
        s_dragTarget = 0;
        if (Frame* frame = Lookup(id))
            FrameStateChange(frame, 0, FRAME_STATE_DROP_HOVER, 0);
    }
    if (s_focus == id)
        ChangeHover(0);
    if (s_nonclientFocus == id)
        SetNonClientFocus(0);
}

MouseEvent ReadEvent(const EventInfo* info, const void* payload) {
    EventMousePayload raw{};
    std::memcpy(&raw, payload, info->bytes < sizeof(raw) ? info->bytes : sizeof(raw));
    return {raw.button, raw.doubleClick, raw.x, raw.y, raw.buttons, raw.modifiers};
}

// Keeps where the mouse is and which buttons are held for the moves the
// frame system makes up itself (the tick's hit test, drags, releases).
void Remember(const MouseEvent& evt) {
    s_last.x = evt.x;
    s_last.y = evt.y;
    s_last.buttons = evt.buttons;
    s_last.modifiers = evt.modifiers;
}

// The fourth and fifth buttons are keys 110 and 111.
constexpr uint32_t BUTTON_KEY_BASE = 107;
constexpr uint32_t BUTTONS_AS_KEYS_END = 5;

void OnButtonDown(const EventInfo* info, const void* payload) {
    MouseEvent evt = ReadEvent(info, payload);
    if (evt.button >= 3) {
        if (evt.button < BUTTONS_AS_KEYS_END)
            FrameKeyDown(evt.button + BUTTON_KEY_BASE, 0, evt.modifiers);
        return;
    }
    Remember(evt);
    if (s_dragSource && DragEndCheck(evt))
        return;
    uint32_t part;
    FrameId hit = HitTest(evt, 1u << evt.button, &part);
    if (hit && Lookup(hit))
        FrameActivate(hit);
    if (s_ephemeral && Lookup(s_ephemeral)) {
        // The popup's owner keeps it (a drop list's button toggles it
        // itself); the root is nobody's owner: a press on empty space closes it.
        Frame* owner = FrameGetParentRecord(Lookup(s_ephemeral));
        bool keep = hit && Lookup(hit) &&
                    (FrameContains(s_ephemeral, hit) || (hit == IdOf(owner) && owner != FrameGetRoot()));
        if (!keep)
            CloseEphemeral(s_ephemeral);
    }
    if (evt.buttons == (1u << evt.button)) {
        if (!EnabledToTop(hit))
            hit = 0;
        UpdateFocus(hit, hit ? part : 0);
    }
    if (Frame* frame = Lookup(s_focus))
        SendMouse(frame, FRAME_MSG_MOUSE_DOWN, evt, true);
    if (Lookup(s_nonclientFocus))
        FrameNonClientPress(s_nonclientFocus, NonClientEvent(evt), s_nonclientFocus == hit ? part : 0);
}

void OnButtonUp(const EventInfo* info, const void* payload) {
    MouseEvent evt = ReadEvent(info, payload);
    s_dropResult = 0;
    if (evt.button >= 3) {
        if (evt.button < BUTTONS_AS_KEYS_END)
            FrameKeyUp(evt.button + BUTTON_KEY_BASE, 0, evt.modifiers);
        return;
    }
    Remember(evt);
    if (s_dragSource)
        DragEndCheck(evt);
    uint32_t part;
    FrameId hit = HitTest(evt, 1u << evt.button, &part);
    if (Lookup(s_nonclientFocus))
        FrameNonClientRelease(s_nonclientFocus, NonClientEvent(evt), s_nonclientFocus == hit ? part : 0);
    for (;;) {
        FrameMousePress* press = s_presses.Head();
        while (press && press->button != evt.button)
            press = s_presses.Next(press);
        if (!press)
            break;
        Frame* frame = press->frame;
        FreePress(press);
        SendMouse(frame, FRAME_MSG_MOUSE_UP, evt, frame->msg.m_id == hit);
    }
}

void OnMove(const EventInfo* info, const void* payload) {
    MouseEvent evt = ReadEvent(info, payload);
    FrameCursorOnMouseMove(evt.x, evt.y);
    MoveLogic(evt);
    Remember(evt);
}

void OnRelative(const EventInfo* info, const void* payload) {
    MouseEvent evt = ReadEvent(info, payload);
    float width, height;
    FrameRectScreen(&width, &height);
    evt.x *= width;
    evt.y *= height;
    s_last.buttons = evt.buttons;
    SendCaptured(FRAME_MSG_MOUSE_DELTA, evt, 0);
}

void OnWheel(const EventInfo* info, const void* payload) {
    MouseEvent evt = ReadEvent(info, payload);
    uint32_t part;
    FrameId hit = HitTest(evt, FRAME_MOUSE_MASK_WHEEL, &part);
    if (!EnabledToTop(hit))
        return;
    SendMouse(Lookup(hit), FRAME_MSG_MOUSE_WHEEL, evt, true);
}

void OnLeave(const EventInfo*, const void*) {
    // The position is gone too, so that a later re-hit-test does not bring
    // the hover back to where the mouse was.
    s_last.x = INFINITY;
    s_last.y = INFINITY;
    if (s_focus)
        ChangeHover(0);
}

struct Handler {
    uint32_t id;
    void (*fn)(const EventInfo*, const void*);
};
constexpr Handler s_handlers[] = {
    {EVENT_MOUSE_RELATIVE, OnRelative}, {EVENT_MOUSE_DOWN, OnButtonDown}, {EVENT_MOUSE_LEAVE, OnLeave},
    {EVENT_MOUSE_MOVE, OnMove},         {EVENT_MOUSE_UP, OnButtonUp},     {EVENT_MOUSE_WHEEL, OnWheel},
};

}  // namespace

void FrameMouseRegisterHandlers(bool add) {
    for (const Handler& handler : s_handlers) {
        if (add)
            EventAddHandler(handler.id, handler.fn, 0);
        else
            EventRemoveHandler(handler.id, handler.fn);
    }
    s_last = MouseEvent{EVENT_MOUSE_MOTION, 0, INFINITY, INFINITY, 0, 0};
    s_rehit = false;
    s_closeLater = 0;
}

void FrameMouseRehit() { s_rehit = true; }

FrameId FrameMouseHitTest(float x, float y, uint32_t mask) {
    MouseEvent evt{EVENT_MOUSE_MOTION, 0, x, y, 0, 0};
    uint32_t part;
    return HitTest(evt, mask, &part);
}

void FrameMouseTick() {
    if (FrameId id = std::exchange(s_closeLater, 0))
        if (Frame* frame = Lookup(id); frame && (frame->state & FRAME_STATE_CREATED))
            FrameDestroy(id);
    if (s_rehit)
        MoveLogic(s_last);
}

uint32_t FrameMouseCancelKey(uint32_t key) {
    if (key != OS_KEY_ESCAPE)
        return 0;
    if (s_dragSource) {
        FrameDragCancel();
        return 1;
    }
    if (s_ephemeral && Lookup(s_ephemeral)) {
        CloseEphemeral(s_ephemeral);
        return 1;
    }
    return 0;
}

void FrameMouseInit(Frame* frame) {
    frame->mouse.m_buttonState = 0;
    frame->mouse.mask = FRAME_MOUSE_MASK_DEFAULT;
    s_rehit = true;
}

void FrameMouseStyleInit(Frame* frame) {
    if (!(frame->styles & FRAME_STYLE_EPHEMERAL))
        return;
    FrameId id = frame->msg.m_id;
    if (s_ephemeral && Lookup(s_ephemeral) && !FrameContains(s_ephemeral, id))
        CloseEphemeral(s_ephemeral);
    s_ephemeral = id;
}

void FrameMouseOnState(Frame* frame, uint32_t state, uint32_t changed) {
    if (changed & FRAME_STATE_HIDE_MASK)
        s_rehit = true;
    if ((changed & state & FRAME_STATE_DISABLED) && !(state & FRAME_STATE_DESTROYING))
        ReleaseFrame(frame->msg.m_id);
}

void FrameMouseDestroyFirst(Frame* frame) {
    FrameId id = frame->msg.m_id;
    if (s_closeLater == id)
        s_closeLater = 0;
    ReleaseFrame(id);
    if (s_ephemeral == id) {
        s_ephemeral = 0;
        for (Frame* up = FrameGetParentRecord(frame); up; up = FrameGetParentRecord(up))
            if (up->styles & FRAME_STYLE_EPHEMERAL) {
                s_ephemeral = up->msg.m_id;
                break;
            }
    }
    s_rehit = true;
}

void FrameMouseDestroySecond(Frame* frame) {
    FrameId id = frame->msg.m_id;
    ASSERT_MSG(!frame->mouse.m_dispatchList.Head(), "!m_dispatchList.Head()");
    ASSERT_MSG(s_dragSource != id, "s_dragSource != this");
    ASSERT_MSG(s_dragTarget != id, "s_dragTarget != this");
    ASSERT_MSG(s_ephemeral != id, "s_ephemeral != this");
    ASSERT_MSG(s_focus != id, "s_focus != this");
    ASSERT_MSG(s_nonclientFocus != id, "s_nonclientFocus != this");
    ASSERT_MSG(!frame->mouse.m_buttonState, "!m_buttonState");
}

uint32_t FrameSetMouseFlags(FrameId frameId, uint32_t set, uint32_t clear) {
    Frame* frame = FrameResolve(frameId);
    uint32_t mask = set | (frame->mouse.mask & ~clear);
    if ((mask ^ frame->mouse.mask) & FRAME_MOUSE_MASK_HIT_OUTSIDE)
        FrameHitIndexInvalidate();
    frame->mouse.mask = mask;
    return mask;
}

void FrameDragBegin(FrameId sourceId, uint32_t button, uint32_t flags, uint32_t kind, const void* data,
                    uint32_t dataBytes) {
    ASSERT_MSG(sourceId, "sourceFrameId");
    // A frame whose parts are being torn down (a handler that runs while it
    // goes asks for it) has nothing left to drag: its drag ended already.
    if (FrameResolve(sourceId)->m_finalPhase)
        return;
    if (s_dragSource) {
        s_dropResult = 0;
        EndDrag(s_last);
        // The old source's handler began a drag of its own: that one stands.
        if (s_dragSource)
            return;
    }
    Frame* source = FrameIdLookup(sourceId);
    if (!source || source->m_finalPhase)
        return;
    s_dragSource = sourceId;
    s_dragButton = button;
    s_dragFlags = flags;
    s_dragKind = kind;
    s_dropResult = -1;
    if (dataBytes) {
        s_dragCopy = std::malloc(dataBytes);
        std::memcpy(s_dragCopy, data, dataBytes);
        s_dragData = s_dragCopy;
    } else {
        s_dragData = data;
    }
    if (s_focus != sourceId)
        ChangeHover(sourceId);
    if (s_dragSource)
        MoveLogic(s_last);
}

void FrameDragCancel() {
    s_dropResult = 0;
    EndDrag(s_last);
}

FrameId FrameGetMouseFocus() { return Lookup(s_focus) ? s_focus : 0; }
