// The placement container: a mouse-transparent frame that fills the space
// it is given and keeps each child at the child's own desired size, pinned
// to whichever edge (or the centre) of the container lies nearest the
// matching edge of the container's parent. A window placed near the top
// right of the screen thus grows its content from that corner.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Messages of the container.
enum UiPlacementMsgId : uint32_t {
    // UiPlacementItemCreate; out: FrameId of the new child (may be null).
    UI_PLACEMENT_MSG_CREATE_ITEM = FRAME_MSG_EX,
    // The child code as the message word: destroys that child.
    UI_PLACEMENT_MSG_DESTROY_ITEM = FRAME_MSG_EX + 1,
    // The child code as the message word; out: FrameId (0 when none).
    UI_PLACEMENT_MSG_GET_ITEM = FRAME_MSG_EX + 2,
};

struct UiPlacementItemCreate {
    uint32_t styles;
    int32_t childCode;
    FrameProc classProc;
    uintptr_t createParam;
};

// Children are created with these styles added to the caller's: they size
// themselves and tell the container when they change.
constexpr uint32_t UI_PLACEMENT_ITEM_STYLES = FRAME_STYLE_RELAYOUT_PARENT | FRAME_STYLE_SIZE_TO_PARENT;

// The anchor flags the container keeps (UI_ANCHOR_* of ui/shell/uiapi.h):
// left or right, top or bottom, neither for centred on that axis.
int32_t UiPlacementContainerProc(const FrameMsgHdr* hdr, void* msg, void* out);

FrameId UiPlacementContainerCreateItem(FrameId container, uint32_t styles, int32_t childCode, FrameProc classProc,
                                       uintptr_t createParam);
FrameId UiPlacementContainerGetItem(FrameId container, int32_t childCode);
