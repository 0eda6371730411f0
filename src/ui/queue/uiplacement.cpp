// The placement container.
#include "ui/queue/uiplacement.h"

#include "core/error/error.h"
#include "ui/shell/uiapi.h"

namespace {

// The instance slot holds the anchor flags themselves: the container has no
// other state.
uint32_t& AnchorFlags(const FrameMsgHdr* hdr) {
    // The reference points into the slot itself, so OnMoved can assign through it and OnLayout
    // later reads the same value.
    ASSERT_MSG(hdr->param, "hdr.param");
    return *reinterpret_cast<uint32_t*>(hdr->param);
}

// Turns the container's rectangle within its parent into anchor flags. A 200 x 100 container at
// (800, 500) in a 1000 x 600 parent comes out as right and top.
void OnMoved(const FrameMsgHdr* hdr, const FrameMsgMoved* moved) {
    const uint32_t flags = UiPlacementGetAnchor({moved->x, moved->y}, {moved->width, moved->height},
                                                {moved->parentWidth, moved->parentHeight}, 0);
    // Child positions are relative to the container, so a move that leaves the anchor unchanged
    // needs no new layout.
    if (flags == AnchorFlags(hdr))
        return;
    // Stored before the invalidation because OnLayout takes the anchor from the slot, not from an
    // argument.
    AnchorFlags(hdr) = flags;
    FrameInvalidateLayout(hdr->frameId);
}

// Frame coordinates grow upwards: a child pinned to the top sits at
// height - its height, one pinned to the bottom at 0.
void OnLayout(const FrameMsgHdr* hdr, const FrameMsgSize* size) {
    const uint32_t flags = AnchorFlags(hdr);
    const float w = size->width, h = size->height;
    for (FrameId child = FrameGetRelative(hdr->frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(hdr->frameId, FRAME_REL_CHILD_NEXT, child)) {
        // Each child is measured against the whole container, not against space left over by its
        // siblings, so children with the same anchor overlap.
        FrameSize desired = {0, 0};
        FrameMeasure(&desired, child, {w, h});
        // Centred unless a flag says otherwise: a 40-wide child in a width of 200 gets 100 - 20 =
        // 80. Left is tested before right and would win if both were set.
        float x = w * 0.5f - desired.width * 0.5f;
        if (flags & UI_ANCHOR_LEFT)
            x = 0;
        else if (flags & UI_ANCHOR_RIGHT)
            x = w - desired.width;
        float y = h * 0.5f - desired.height * 0.5f;
        if (flags & UI_ANCHOR_TOP)
            y = h - desired.height;
        else if (flags & UI_ANCHOR_BOTTOM)
            y = 0;
        // Nothing clamps the result: a 240-wide child pinned right in a width of 200 starts at x =
        // -40 and sticks out on the left.
        FrameSetRect(child, {x, y}, desired);
    }
}

FrameId ItemOf(FrameId container, int32_t childCode) { return FrameGetChild(container, childCode); }

}  // namespace

int32_t UiPlacementContainerProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        // No flags means centred on both axes, which holds until the first FRAME_MSG_MOVED that
        // yields an anchor.
        AnchorFlags(hdr) = 0;
        return 0;
    case FRAME_MSG_MOVED:
        OnMoved(hdr, static_cast<const FrameMsgMoved*>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        OnLayout(hdr, static_cast<const FrameMsgSize*>(msg));
        return 0;
    // Echoing the offered size is what makes the container fill its space, whatever its children
    // measure.
    case FRAME_MSG_MEASURE: {
        auto* measure = static_cast<FrameMsgMeasure*>(msg);
        *measure->size = {measure->width, measure->height};
        return 0;
    }
    case UI_PLACEMENT_MSG_CREATE_ITEM: {
        const auto* item = static_cast<const UiPlacementItemCreate*>(msg);
        ASSERT_MSG(item, "msg");
        const FrameId child = FrameCreate(hdr->frameId, item->styles | UI_PLACEMENT_ITEM_STYLES, item->childCode,
                                          item->classProc, item->createParam, nullptr);
        if (out)
            *static_cast<FrameId*>(out) = child;
        return 0;
    }
    case UI_PLACEMENT_MSG_DESTROY_ITEM: {
        // The message word is the code itself, not an address. It must not be dereferenced, and
        // the narrowing cast restores negative codes.
        const FrameId child = ItemOf(hdr->frameId, int32_t(reinterpret_cast<intptr_t>(msg)));
        ASSERT_MSG(child, "itemFrame");
        FrameDestroy(child);
        return 0;
    }
    case UI_PLACEMENT_MSG_GET_ITEM:
        ASSERT_MSG(out, "itemFrame");
        *static_cast<FrameId*>(out) = ItemOf(hdr->frameId, int32_t(reinterpret_cast<intptr_t>(msg)));
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

FrameId UiPlacementContainerCreateItem(FrameId container, uint32_t styles, int32_t childCode, FrameProc classProc,
                                       uintptr_t createParam) {
    UiPlacementItemCreate item = {styles, childCode, classProc, createParam};
    // Stays 0, the "no frame" value, if the container's procedure does not write an id.
    FrameId child = 0;
    FrameSendMsg(container, UI_PLACEMENT_MSG_CREATE_ITEM, &item, &child);
    return child;
}

FrameId UiPlacementContainerGetItem(FrameId container, int32_t childCode) {
    FrameId child = 0;
    FrameSendMsg(container, UI_PLACEMENT_MSG_GET_ITEM, reinterpret_cast<void*>(intptr_t(childCode)), &child);
    return child;
}
