// Tooltips: each frame may describe a tip frame that opens when the mouse
// comes over it and closes when the mouse goes to any other frame.
//
// At most one tip is open: the root's child with code -1. The owner whose
// tip is offered is held by id, since any send may destroy it.
#include "core/error/error.h"
#include "base/rtl/mem/mem.h"
#include "engine/frame/frame_record.h"

#include <cstring>

struct FrameTooltip {
    uint32_t styles;
    FrameProc proc;            // null: the frame shows no tip
    const void* createParam;   // the inline copy when createBytes > 0
    uint32_t createBytes;
    uint32_t anchor;
    uint32_t align;
    FramePoint offset;
    // createBytes of create data follow.
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

namespace {

constexpr int32_t TOOLTIP_CODE = -1;

// The owner offered last (0: none); its tip may or may not be open.
FrameId s_active = 0;

FrameTooltip* NewRecord(uint32_t bytes, const FrameTooltip* keep) {
    auto* record = static_cast<FrameTooltip*>(MEM_ALLOC_ZERO(sizeof(FrameTooltip) + bytes));
    record->anchor = keep ? keep->anchor : FRAME_TIP_ANCHOR_DEFAULT;
    record->align = keep ? keep->align : FRAME_TIP_ALIGN_DEFAULT;
    record->offset = keep ? keep->offset : FramePoint{0, 0};
    return record;
}

FrameId TipFrame() {
    if (!FrameGetRoot())
        return 0;
    FrameId id = FrameGetChild(0, TOOLTIP_CODE);
    return id && FrameIsValid(id) ? id : 0;
}

// A tip still being created (its own handlers, or a frame made under it,
// moved the mouse) cannot go yet: it goes as soon as its creation ends.
void DestroyTip() {
    FrameId tip = TipFrame();
    if (!tip)
        return;
    Frame* frame = FrameIdLookup(tip);
    if (!(frame->state & FRAME_STATE_CREATED)) {
        frame->m_destroyPending = true;
        return;
    }
    FrameDestroy(tip);
}

// The tip's bottom-left corner for a tip of (w, h) next to outer.
FramePoint Place(const FrameTooltip& t, const FrameRect& outer, float w, float h) {
    float ax = (t.anchor & FRAME_TIP_LEFT)    ? outer.left
               : (t.anchor & FRAME_TIP_RIGHT) ? outer.right
                                              : (outer.left + outer.right) * 0.5f;
    float ay = (t.anchor & FRAME_TIP_BOTTOM) ? outer.bottom
               : (t.anchor & FRAME_TIP_TOP)  ? outer.top
                                             : (outer.bottom + outer.top) * 0.5f;
    float x = (t.align & FRAME_TIP_LEFT) ? ax : (t.align & FRAME_TIP_RIGHT) ? ax - w : ax - 0.5f * w;
    float y = (t.align & FRAME_TIP_BOTTOM) ? ay : (t.align & FRAME_TIP_TOP) ? ay - h : ay - 0.5f * h;
    return {x + t.offset.x, y + t.offset.y};
}

void Show() {
    Frame* owner = s_active ? FrameIdLookup(s_active) : nullptr;
    if (!owner)
        return;
    FrameTooltip* t = owner->tooltip;
    if (!t || !t->proc)
        return;
    // One tip at a time: a tip due to go once created keeps the next one
    // back until the mouse moves on.
    if (TipFrame())
        return;
    FrameRect outer = owner->rect.outer;
    FrameId tip = FrameCreate(0, t->styles | FRAME_STYLE_POPUP, TOOLTIP_CODE, t->proc,
                              reinterpret_cast<uintptr_t>(t->createParam), nullptr);
    ASSERT_MSG(tip, "frame");
    if (!FrameIsValid(tip))
        return;
    FrameSetMouseFlags(tip, 0, ~0u);
    FrameSize size{};
    FrameMeasure(&size, tip, {0, 0});
    if (!FrameIsValid(tip))
        return;
    // The owner may be gone after the tip's own messages: the tip stays
    // where it was measured for.
    if (Frame* alive = FrameIdLookup(s_active); alive && alive->tooltip)
        FrameSetPos(tip, Place(*alive->tooltip, outer, size.width, size.height));
}

// After the frame's record changed: an open tip of it opens again.
void Reshow(FrameId frameId) {
    if (s_active != frameId)
        return;
    DestroyTip();
    if (s_active == frameId)
        Show();
}

}  // namespace

void FrameTooltipOffer(Frame* frame) {
    FrameId id = frame ? frame->msg.m_id : 0;
    if (id == s_active)
        return;
    FrameId tip = TipFrame();
    if (tip && id && FrameContains(tip, id))
        return;
    // The tip's destruction may run any handler: what was offered is
    // checked again before it is shown.
    DestroyTip();
    s_active = id;
    if (!id)
        return;
    if (!FrameIdLookup(id)) {
        s_active = 0;
        return;
    }
    Show();
}

void FrameTooltipDestroy(Frame* frame) {
    if (s_active && s_active == frame->msg.m_id) {
        s_active = 0;
        DestroyTip();
    }
    // The root goes last: no id of this run may be taken for a later one's.
    if (!FrameGetParentRecord(frame))
        s_active = 0;
    MemFree(frame->tooltip);
    frame->tooltip = nullptr;
}

void FrameSetTooltip(FrameId frameId, uint32_t styles, FrameProc frameProc, const void* createParam,
                     uint32_t createBytes) {
    ASSERT_MSG(frameId, "frameId");
    ASSERT_MSG(frameProc, "frameProc");
    ASSERT_MSG(!createBytes || createParam, "!createBytes || createParam");
    Frame* frame = FrameResolve(frameId);
    FrameTooltip* t = frame->tooltip;
    if (!t || t->createBytes < createBytes) {
        FrameTooltip* fresh = NewRecord(createBytes, t);
        MemFree(t);
        frame->tooltip = t = fresh;
    }
    t->styles = styles;
    t->proc = frameProc;
    t->createBytes = createBytes;
    if (createBytes) {
        std::memcpy(t->Data(), createParam, createBytes);
        t->createParam = t->Data();
    } else {
        t->createParam = createParam;
    }
    Reshow(frameId);
}

void FrameSetTooltipParams(FrameId frameId, uint32_t anchorFlags, uint32_t alignFlags, FramePoint offset) {
    ASSERT_MSG(frameId, "frameId");
    Frame* frame = FrameResolve(frameId);
    if (!frame->tooltip) {
        frame->tooltip = NewRecord(0, nullptr);
    }
    frame->tooltip->anchor = anchorFlags;
    frame->tooltip->align = alignFlags;
    frame->tooltip->offset = offset;
    Reshow(frameId);
}

uint32_t FrameHasTooltip(FrameId frameId) {
    ASSERT_MSG(frameId, "frameId");
    Frame* frame = FrameResolve(frameId);
    return frame->tooltip && frame->tooltip->proc ? 1 : 0;
}

void FrameClearTooltip(FrameId frameId) {
    ASSERT_MSG(frameId, "frameId");
    Frame* frame = FrameResolve(frameId);
    if (FrameTooltip* t = frame->tooltip) {
        t->styles = 0;
        t->proc = nullptr;
        t->createParam = nullptr;
        t->createBytes = 0;
    }
    if (s_active == frameId)
        DestroyTip();
}
