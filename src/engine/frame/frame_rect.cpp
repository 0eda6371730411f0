// The rect part of a frame: placement, sizes and the computed rects.
//
// Edits only change the placement and queue the frame; the layout pass
// computes the rects, so a burst of edits costs one layout.
#include "core/error/error.h"
#include "base/rtl/math/math.h"
#include "engine/frame/frame_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 16-bit sizes and offsets: a value beyond the range sticks at its end.
int16_t ClampToInt16(int64_t value) { return int16_t(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX)); }

// Without a parent there is no client rect to measure against, so the screen stands in. With one,
// the size comes from the parent's last computed client rect, so a parent edit still waiting for
// layout does not show here.
FrameSize ParentClientSize(const Frame* frame) {
    const Frame* parent = FrameGetParentRecord(frame);
    if (!parent) {
        FrameSize screen;
        FrameRectScreen(&screen.width, &screen.height);
        return screen;
    }
    return {FrameRectWidth(parent->rect.client), FrameRectHeight(parent->rect.client)};
}

// One axis of the placement rect: the two edges relative to the parent's
// client start, from the edge values and the anchors on that axis.
void PlaceAxis(bool lowAnchor, bool highAnchor, float low, float high, float extent, float* edge0, float* edge1) {
    // With both anchors, high is a margin from the far edge: extent 200, low 10 and high 30 give
    // edges 10 and 170, and margins too big for the extent give zero length, not a negative one.
    // With the high anchor alone both values count back from the far edge: 50 and 20 give 150 and
    // 180. With neither they count outward from the middle: 40 and 40 give 60 and 140.
    if (lowAnchor && highAnchor) {
        *edge0 = low;
        *edge1 = std::max(extent - high, low);
    } else if (lowAnchor) {
        *edge0 = low;
        *edge1 = high;
    } else if (highAnchor) {
        *edge0 = extent - low;
        *edge1 = extent - high;
    } else {
        *edge0 = extent / 2 - low;
        *edge1 = extent / 2 + high;
    }
}

// The placement rect inside a parent client of the given size.
inline FrameRect PlacementIn(const FrameRectPart& part, FrameSize parent) {
    FrameRect r;
    PlaceAxis(part.anchors & FRAME_ANCHOR_LEFT, part.anchors & FRAME_ANCHOR_RIGHT, part.left, part.right,
              parent.width, &r.left, &r.right);
    PlaceAxis(part.anchors & FRAME_ANCHOR_BOTTOM, part.anchors & FRAME_ANCHOR_TOP, part.bottom, part.top,
              parent.height, &r.bottom, &r.top);
    // Edges in the wrong order collapse onto the high edge. The axis then has zero length, which
    // FrameCalcRect takes as a size still to be found.
    r.left = std::min(r.left, r.right);
    r.bottom = std::min(r.bottom, r.top);
    return r;
}

// The default size: the frame's own, an unset axis taking the default of
// the frame's control in its form (none for a frame that is no form control).
inline FrameUSize DefSizeOf(const Frame* frame) {
    const FrameRectPart& part = frame->rect;
    // A negative stored size counts as zero, that is, as unset.
    FrameUSize out{uint32_t(std::max<int16_t>(part.defSize[0], 0)), uint32_t(std::max<int16_t>(part.defSize[1], 0))};
    if ((!out.width || !out.height) && frame->form.m_ctlSpec != -1) {
        uint32_t formW, formH;
        FormGetCtlDefSize(frame, &formW, &formH);
        // Filled per axis, so a size set on the frame wins over the control's default even when
        // the other axis has to come from the form.
        if (!out.width)
            out.width = formW;
        if (!out.height)
            out.height = formH;
    }
    return out;
}

// One axis of an anchored placement from a position and size.
void AnchorAxis(bool lowAnchor, bool highAnchor, float pos, float size, float extent, float* low, float* high) {
    // The inverse of PlaceAxis, so the stored values give back the same edges at the same extent.
    // With extent 200, position 60 and size 80, the centred case stores 40 and 40, the
    // high-anchored case 140 and 60, and the stretched case 60 and 60.
    if (lowAnchor && highAnchor) {
        *low = pos;
        *high = extent - pos - size;
    } else if (lowAnchor) {
        *low = pos;
        *high = pos + size;
    } else if (highAnchor) {
        *low = extent - pos;
        *high = extent - pos - size;
    } else {
        *low = extent / 2 - pos;
        *high = pos + size - extent / 2;
    }
}

// A width or height edit on one axis; a stretched axis follows the parent.
void ResizeAxis(bool lowAnchor, bool highAnchor, float size, float* low, float* high) {
    // A negative size becomes 1, but zero passes through: on an axis that is not stretched it
    // leaves a zero length, which makes the layout pass find the size itself.
    if (size < 0)
        size = 1;
    // Both values are margins here, so there is no length to store and the edit changes nothing.
    if (lowAnchor && highAnchor)
        return;
    // The anchored edge stays put and the other one moves. Under a high anchor, low is the longer
    // distance from the far edge: 140 and 60 resized to 100 become 160 and 60.
    if (lowAnchor) {
        *high = *low + size;
    } else if (highAnchor) {
        *low = *high + size;
    } else {
        // Half the difference is how far the frame's middle lies from the parent's, and it is
        // kept. Low 40 and high 60 are 10 off centre; a size of 50 gives 15 and 35, still 10 off.
        float centre = (*high - *low) / 2;
        *low = size / 2 - centre;
        *high = size / 2 + centre;
    }
}

// Id zero stands for the root frame, so queries built on this accept it.
Frame* ResolveOrRoot(FrameId frameId) { return frameId ? FrameResolve(frameId) : FrameGetRoot(); }

// Rounding for the form's integer arithmetic. Form values come with
// downloaded content, so sizes and positions built from them stay inside
// the range the rounding takes rather than assert.
uint32_t FormUnsigned(float value) { return MathRoundToUnsigned(std::clamp(value, 0.0f, 4194303.0f)); }
int32_t FormInt(float value) { return MathRoundToInt(std::clamp(value, -2097151.0f, 2097151.0f)); }

}  // namespace

// A new frame starts with the form anchor alone. While that bit is set, FrameCalcRect ignores the
// placed position and uses the form control's position, or the parent's client start for a frame
// without a control.
void FrameRectInit(Frame* frame) {
    frame->rect.frame = frame;
    frame->rect.anchors = FRAME_ANCHOR_FORM;
    FrameLayoutQueue(frame);
}
void FrameRectStyleInit(Frame*) {}
// Takes the frame out of the layout queue, which would otherwise still link to it after it is
// gone.
void FrameRectDestroy(Frame* frame) { frame->rect.m_queueLink.Unlink(); }

void FrameRectScreen(float* width, float* height) { FrameGetUiSize(width, height); }

// What the placement alone asks for, relative to the parent's client start. Default sizes,
// measuring and the form are not applied, so an axis can have zero length here and still get a
// size from FrameCalcRect.
FrameRect FrameRectPlacement(const Frame* frame) {
    if (!FrameGetParentRecord(frame)) {
        FrameRect screen{};
        FrameRectScreen(&screen.right, &screen.top);
        return screen;
    }
    return PlacementIn(frame->rect, ParentClientSize(frame));
}
// Every case of FrameCalcRect; the common one has its own path there.
[[gnu::noinline]] static bool CalcRectFull(Frame* frame, FrameRect* out) {
    // The screen is read only where a case needs it (once, before any
    // message is sent), and the parent found once.
    float screenW = 0, screenH = 0;
    bool screenRead = false;
    auto readScreen = [&] {
        if (!screenRead)
            FrameRectScreen(&screenW, &screenH);
        screenRead = true;
    };
    Frame* parent = FrameGetParentRecord(frame);
    if (!parent) {
        readScreen();
        *out = {0, 0, screenW, screenH};
        return true;
    }
    // The parent's client rect is taken as it is: placement, default size and the parent's child
    // offset have no effect on such a frame.
    if (frame->styles & FRAME_STYLE_FILL_PARENT) {
        *out = parent->rect.client;
        return true;
    }
    // Kept because measuring sends messages whose handlers may destroy the frame; afterwards the
    // id shows whether the pointer still stands for the same frame.
    FrameId id = frame->msg.m_id;
    const FrameRect& parentClient = parent->rect.client;
    FrameRect placed = PlacementIn(frame->rect, {FrameRectWidth(parentClient), FrameRectHeight(parentClient)});
    float w = FrameRectWidth(placed);
    float h = FrameRectHeight(placed);
    // A zero axis is one whose size is still to be found. The form is asked first and measuring
    // comes second; an axis that already has a size keeps it through both.
    if (w == 0 || h == 0) {
        uint32_t formW, formH;
        FormGetSize(frame, FormUnsigned(FrameRectWidth(parentClient)), FormUnsigned(FrameRectHeight(parentClient)),
                    &formW, &formH);
        if (w == 0)
            w = float(formW);
        if (h == 0)
            h = float(formH);
    }
    if (w == 0 || h == 0) {
        // The screen has to be read before FrameMeasure sends its messages.
        readScreen();
        FrameSize measured{};
        // A known axis bounds the measuring of the other: with a width of 200 and no height, the
        // frame is offered 200 by the screen's height.
        FrameMeasure(&measured, id, {w ? w : screenW, h ? h : screenH});
        // The frame went away during measuring. It must not be touched any more, and out stays
        // unwritten.
        if (FrameIdLookup(id) != frame)
            return false;
        if (w == 0)
            w = measured.width;
        if (h == 0)
            h = measured.height;
    }
    // The default size acts as a minimum on every frame that gets this far, not as a mere
    // fallback: a placed width of 50 with a default of 80 becomes 80.
    FrameUSize def = DefSizeOf(frame);
    w = std::max(w, float(def.width));
    h = std::max(h, float(def.height));
    const FrameRectPart& part = frame->rect;
    float dx = 0, dy = 0;
    if (!(part.anchors & FRAME_ANCHOR_FORM)) {
        dx = placed.left;
        dy = placed.bottom;
        // The placed height is tested because h has been filled in by now. An anchor line at 180
        // and a height of 40 put the bottom edge at 140.
        if ((part.anchors & FRAME_ANCHOR_TOP) && FrameRectHeight(placed) == 0)
            dy = placed.bottom - h;   // hangs below its anchor line
    } else if (frame->form.m_ctlSpec != -1) {
        // The form measures down from the parent's top-left corner.
        int32_t fx, fy;
        readScreen();
        // The parent's top edge is passed as its distance from the top of the screen, since the
        // form counts downward while frame rects count up from the bottom.
        FormGetPosition(frame, FormInt(parentClient.left), FormInt(screenH - parentClient.top),
                        FormUnsigned(FrameRectWidth(parentClient)), FormUnsigned(FrameRectHeight(parentClient)),
                        FormUnsigned(w), FormUnsigned(h), &fx, &fy);
        dx = float(fx);
        // Turns the form's downward offset into a bottom edge: in a client 300 high, an offset of
        // 20 and a height of 50 give 230.
        dy = FrameRectHeight(parentClient) - float(fy) - h;
    }
    FrameRect r;
    // Both style bits are needed. Such a frame is centred on the screen, whatever its placement or
    // its parent's child offset: on a screen 1000 wide, a width of 400 starts at 300.
    if ((frame->styles & (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP)) == (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP)) {
        readScreen();
        r.left = screenW / 2 - w / 2;
        r.bottom = screenH / 2 - h / 2;
    } else {
        // The parent's child offset is added here, on top of the position found above, so
        // scrolling a parent leaves its children's placements unchanged.
        r.left = float(parent->rect.childOffset[0]) + parent->rect.client.left + dx;
        r.bottom = float(parent->rect.childOffset[1]) + parent->rect.client.bottom + dy;
    }
    r.right = r.left + w;
    r.top = r.bottom + h;
    r.left = std::min(r.left, r.right);
    r.bottom = std::min(r.bottom, r.top);
    *out = r;
    return true;
}

// The result is written only when this returns true. False means the frame was destroyed while
// being measured, so the caller must drop its pointer.
bool FrameCalcRect(Frame* frame, FrameRect* out) {
    // The pass runs this for every queued frame. Most have a parent, a
    // placed size on both axes, no form control and are no centred modal
    // popup: nothing to measure, ask the form or read the screen for, so
    // no message can be sent. Their path is CalcRectFull's for that case,
    // step for step.
    const Frame* parent = FrameGetParentRecord(frame);
    if (!parent || (frame->styles & FRAME_STYLE_FILL_PARENT) || frame->form.m_ctlSpec != -1 ||
        (frame->styles & (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP)) == (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP))
        return CalcRectFull(frame, out);
    const FrameRect& parentClient = parent->rect.client;
    const FrameRectPart& part = frame->rect;
    FrameRect placed = PlacementIn(part, {FrameRectWidth(parentClient), FrameRectHeight(parentClient)});
    float w = FrameRectWidth(placed);
    float h = FrameRectHeight(placed);
    // A missing size may need the form or messages, so the full path starts over. Nothing has been
    // written or sent up to here.
    if (w == 0 || h == 0)
        return CalcRectFull(frame, out);
    // The same minimum as DefSizeOf gives, without its form step: a frame with a form control has
    // already gone to the full path.
    w = std::max(w, float(uint32_t(std::max<int16_t>(part.defSize[0], 0))));
    h = std::max(h, float(uint32_t(std::max<int16_t>(part.defSize[1], 0))));
    // A placed height is not zero: a top-anchored frame does not hang here.
    float dx = 0, dy = 0;
    if (!(part.anchors & FRAME_ANCHOR_FORM)) {
        dx = placed.left;
        dy = placed.bottom;
    }
    FrameRect r;
    // This arithmetic has to stay equal to CalcRectFull's, or a frame would shift when it moves
    // from one path to the other.
    r.left = float(parent->rect.childOffset[0]) + parentClient.left + dx;
    r.bottom = float(parent->rect.childOffset[1]) + parentClient.bottom + dy;
    r.right = r.left + w;
    r.top = r.bottom + h;
    r.left = std::min(r.left, r.right);
    r.bottom = std::min(r.bottom, r.top);
    *out = r;
    return true;
}

// Anchored left and bottom, so the rect keeps its position and size when the parent is resized.
void FrameSetRect(FrameId frameId, FramePoint pos, FrameSize size) {
    FrameSetRectAnchored(frameId, pos, size, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
}

void FrameSetRectAnchored(FrameId frameId, FramePoint pos, FrameSize size, uint32_t anchors) {
    ASSERT(frameId);
    Frame* frame = FrameResolve(frameId);
    // A parentless frame fills the screen in FrameCalcRect, so a placement would have no effect.
    if (!FrameGetParentRecord(frame))
        return;
    // The edge values are worked out against the parent's present size and follow it later through
    // the anchors. In a parent 200 wide, a right-anchored frame at 150 with width 40 stores 50 and
    // 10; once the parent is 300 wide it sits at 250.
    FrameSize parent = ParentClientSize(frame);
    FrameRectPart& part = frame->rect;
    // Replaces the whole mask: unless the caller passes the form anchor too, the form no longer
    // positions the frame.
    part.anchors = anchors;
    AnchorAxis(anchors & FRAME_ANCHOR_LEFT, anchors & FRAME_ANCHOR_RIGHT, pos.x, size.width, parent.width, &part.left,
               &part.right);
    AnchorAxis(anchors & FRAME_ANCHOR_BOTTOM, anchors & FRAME_ANCHOR_TOP, pos.y, size.height, parent.height,
               &part.bottom, &part.top);
    FrameLayoutQueue(frame);
}

void FrameSetPos(FrameId frameId, FramePoint pos) {
    ASSERT(frameId);
    Frame* frame = FrameResolve(frameId);
    // Must be read before the anchors and edges change, as the placed size is computed from them.
    FrameRect placed = FrameRectPlacement(frame);
    FrameRectPart& part = frame->rect;
    // A stretched or centred frame becomes a fixed one here. An axis of zero placed length stays
    // at zero, so its size is still found by the layout pass.
    part.anchors = FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM;
    part.left = pos.x;
    part.bottom = pos.y;
    part.right = pos.x + FrameRectWidth(placed);
    part.top = pos.y + FrameRectHeight(placed);
    FrameLayoutQueue(frame);
}

void FrameSetWidth(FrameId frameId, float width) {
    ASSERT(frameId);
    Frame* frame = FrameResolve(frameId);
    FrameRectPart& part = frame->rect;
    // On an axis stretched between both anchors this leaves the placement as it was. The anchors
    // themselves are not changed by a size edit.
    ResizeAxis(part.anchors & FRAME_ANCHOR_LEFT, part.anchors & FRAME_ANCHOR_RIGHT, width, &part.left, &part.right);
    FrameLayoutQueue(frame);
}

void FrameSetHeight(FrameId frameId, float height) {
    ASSERT(frameId);
    Frame* frame = FrameResolve(frameId);
    FrameRectPart& part = frame->rect;
    ResizeAxis(part.anchors & FRAME_ANCHOR_BOTTOM, part.anchors & FRAME_ANCHOR_TOP, height, &part.bottom, &part.top);
    FrameLayoutQueue(frame);
}

void FrameSetSize(FrameId frameId, FrameSize size) {
    // The axes are handled apart, so a frame stretched in width and fixed in height takes just the
    // height.
    FrameSetWidth(frameId, size.width);
    FrameSetHeight(frameId, size.height);
}

void FrameSetPlacement(FrameId frameId, const FramePlacement* placement) {
    ASSERT(frameId);
    ASSERT_MSG(placement, "position");
    Frame* frame = FrameResolve(frameId);
    FrameRectPart& part = frame->rect;
    // The values are stored as given, in the meaning PlaceAxis has for these anchors: with left
    // and right both set, right is a margin, not a coordinate. FrameSetRectAnchored is the call
    // that converts from a position and size.
    part.anchors = placement->anchors;
    part.left = placement->left;
    part.bottom = placement->bottom;
    part.right = placement->right;
    part.top = placement->top;
    FrameLayoutQueue(frame);
}

void FrameGetPlacement(FrameId frameId, FramePlacement* placement) {
    ASSERT(frameId);
    ASSERT_MSG(placement, "position");
    // Returns the stored edge values, not the computed rects, so passing the result back to
    // FrameSetPlacement restores the same placement.
    const FrameRectPart& part = FrameResolve(frameId)->rect;
    *placement = {part.anchors, part.left, part.bottom, part.right, part.top};
}

// Position and sizes come from the last computed rects, while the anchors are the current ones, so
// after an edit the two may disagree until the layout pass has run. A null output is skipped.
void FrameGetRects(FrameId frameId, FramePoint* pos, FrameSize* size, FrameSize* parentSize, uint32_t* anchors) {
    Frame* frame = ResolveOrRoot(frameId);
    const Frame* parent = FrameGetParentRecord(frame);
    const FrameRect& outer = frame->rect.outer;
    if (pos) {
        *pos = {outer.left, outer.bottom};
        if (parent) {
            // The rects share one space, so the parent's client start is taken off: an outer left
            // of 150 in a client starting at 100 gives 50.
            pos->x -= parent->rect.client.left;
            pos->y -= parent->rect.client.bottom;
        } else {
            *pos = {0, 0};
        }
    }
    if (size)
        *size = {FrameRectWidth(outer), FrameRectHeight(outer)};
    if (parentSize)
        *parentSize = ParentClientSize(frame);
    if (anchors)
        *anchors = frame->rect.anchors;
}

// Cleared before the message is sent, so a frame that does not answer it has no margins.
void FrameGetMargins(FrameRect* margins, FrameId frameId) {
    ASSERT(frameId);
    *margins = {};
    FrameSendInternal(FrameResolve(frameId), FRAME_MSG_GET_MARGINS, nullptr, margins);
}

void FrameGetClipRect(FrameRect* rect, FrameId frameId) { *rect = ResolveOrRoot(frameId)->rect.clip; }
void FrameGetClientRect(FrameRect* rect, FrameId frameId) { *rect = ResolveOrRoot(frameId)->rect.client; }
void FrameGetOuterRect(FrameRect* rect, FrameId frameId) { *rect = ResolveOrRoot(frameId)->rect.outer; }

// Finds the size the frame wants, margins included. The measure message is asked first, then the
// form, then the layout nodes, and a later source fills just the axes the earlier ones left at
// zero.
void FrameMeasure(FrameSize* out, FrameId frameId, FrameSize available) {
    ASSERT(frameId);
    Frame* frame = FrameResolve(frameId);
    FrameUSize def{};
    FrameGetDefSize(&def, frameId);
    // Zero or less means no limit, for which a very large space is offered. Otherwise the space is
    // at least the default size: 50 available with a default of 80 measures at 80, the least
    // FrameCalcRect would give the frame.
    float aw = available.width <= 0 ? 100000.0f : std::max(available.width, float(def.width));
    float ah = available.height <= 0 ? 100000.0f : std::max(available.height, float(def.height));
    FrameRect m{};
    FrameSendInternal(frame, FRAME_MSG_GET_MARGINS, nullptr, &m);
    // A handler may have destroyed the frame, so it is looked up again after each message; if it
    // is gone, the result is zero and the pointer is not used further.
    if (FrameIdLookup(frameId) != frame) {
        *out = {0, 0};
        return;
    }
    // Margins are taken off before asking and added back at the end: 300 available with margins of
    // 10 on both sides offers 280. Margins larger than the space leave zero, not a negative size.
    float innerW = std::max(aw - m.left - m.right, 0.0f);
    float innerH = std::max(ah - m.bottom - m.top, 0.0f);
    FrameSize content{};
    FrameMsgMeasure msg{innerW, innerH, &content};
    FrameSendInternal(frame, FRAME_MSG_MEASURE, &msg, nullptr);
    if (FrameIdLookup(frameId) != frame) {
        *out = {0, 0};
        return;
    }
    if (content.width == 0 || content.height == 0) {
        uint32_t formW, formH;
        FormGetDefSize(frame, &formW, &formH);
        // The form's default is cut to the space inside the margins, so it cannot exceed what was
        // offered.
        if (content.width == 0)
            content.width = std::min(innerW, float(formW));
        if (content.height == 0)
            content.height = std::min(innerH, float(formH));
    }
    if (content.width == 0 || content.height == 0) {
        FrameSize nodes{};
        FrameLayoutMeasureNodes(frame, innerW, innerH, &nodes.width, &nodes.height);
        if (content.width == 0)
            content.width = nodes.width;
        if (content.height == 0)
            content.height = nodes.height;
    }
    *out = {content.width + m.left + m.right, content.height + m.bottom + m.top};
}

// Zero available on both axes asks for the size without any limit.
void FrameGetDesiredSize(FrameSize* out, FrameId frameId) { FrameMeasure(out, frameId, {0, 0}); }

void FrameGetDefSize(FrameUSize* out, FrameId frameId) {
    ASSERT(frameId);
    *out = DefSizeOf(FrameResolve(frameId));
}

void FrameSetDefSize(FrameId frameId, FrameUSize size) {
    ASSERT(frameId);
    Frame* frame = FrameResolve(frameId);
    // Clamping rather than casting matters: 40000 sticks at 32767, where a plain cast would turn
    // negative and read back as unset.
    int16_t w = ClampToInt16(size.width);
    int16_t h = ClampToInt16(size.height);
    // The clamped values are compared, so setting the same size again, or another one beyond the
    // range, queues no layout.
    if (w == frame->rect.defSize[0] && h == frame->rect.defSize[1])
        return;
    frame->rect.defSize[0] = w;
    frame->rect.defSize[1] = h;
    FrameLayoutQueue(frame);
}

void FrameSetMaxSize(FrameId frameId, FrameUSize size) {
    ASSERT(frameId);
    Frame* frame = FrameResolve(frameId);
    int16_t w = ClampToInt16(size.width);
    int16_t h = ClampToInt16(size.height);
    if (w == frame->rect.maxSize[0] && h == frame->rect.maxSize[1])
        return;
    frame->rect.maxSize[0] = w;
    frame->rect.maxSize[1] = h;
    FrameLayoutQueue(frame);
}

void FrameGetMaxSize(FrameUSize* out, FrameId frameId) {
    ASSERT(frameId);
    const FrameRectPart& part = FrameResolve(frameId)->rect;
    // Negative values read as zero, as they do for the default size.
    out->width = uint32_t(std::max<int16_t>(part.maxSize[0], 0));
    out->height = uint32_t(std::max<int16_t>(part.maxSize[1], 0));
}

void FrameSetChildOffset(FrameId frameId, float x, float y) {
    ASSERT(frameId);
    Frame* frame = FrameResolve(frameId);
    // Rounded in 64 bits, then clamped: a huge scroll sticks at the end.
    int16_t ox = ClampToInt16(std::llround(std::clamp(x, -1e9f, 1e9f)));
    int16_t oy = ClampToInt16(std::llround(std::clamp(y, -1e9f, 1e9f)));
    FrameRectPart& part = frame->rect;
    // The state bit tells an offset set to zero from one never set, so the first call goes through
    // even when both values are zero.
    bool wasSet = frame->state & FRAME_STATE_CHILD_OFFSET;
    if (wasSet && part.childOffset[0] == ox && part.childOffset[1] == oy)
        return;
    part.childOffset[0] = ox;
    part.childOffset[1] = oy;
    if (!wasSet) {
        FrameStateChange(frame, FRAME_STATE_CHILD_OFFSET, 0, 0);
        FrameLayoutQueue(frame);
    }
    // FrameCalcRect adds the offset into the children's own rects, so the children need a new
    // layout when it changes. List entries without a frame are passed over.
    for (FrameRelation* child = frame->relation.m_childList.Head(); child; child = frame->relation.m_childList.Next(child))
        if (child->m_frame)
            FrameLayoutQueue(child->m_frame);
}

void FrameMapPoint(FramePoint* out, FrameId srcFrameId, FramePoint point, FrameId dstFrameId) {
    Frame* src = ResolveOrRoot(srcFrameId);
    Frame* dst = ResolveOrRoot(dstFrameId);
    // Compared after resolving, so id zero and the root's own id count as the same frame.
    // Otherwise the point goes through the space the client rects share: 5 in a client starting at
    // 100 is 75 in one starting at 30.
    if (src == dst) {
        ASSERT_MSG(false, "srcFrameId != dstFrameId");
        *out = {0, 0};
        return;
    }
    *out = {point.x + src->rect.client.left - dst->rect.client.left,
            point.y + src->rect.client.bottom - dst->rect.client.bottom};
}

// Maps -1 to 1 on each axis onto the client's size, relative to its own corner: at a width of 200,
// -1 gives 0, 0 gives 100 and 1 gives 200.
void FrameMapNormalizedPoint(FramePoint* out, FrameId frameId, FramePoint point) {
    const FrameRect& client = ResolveOrRoot(frameId)->rect.client;
    *out = {(point.x + 1) / 2 * FrameRectWidth(client), (point.y + 1) / 2 * FrameRectHeight(client)};
}

void FrameGetScreenSize(FrameSize* out) { FrameRectScreen(&out->width, &out->height); }
