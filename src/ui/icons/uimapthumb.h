// A small square control that shows a map's thumbnail picture, with a
// border and a caption unless its styles leave them out.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Styles: no border, no caption.
constexpr uint32_t UI_CTL_MAP_THUMB_STYLE_NO_BORDER = 0x1000;
constexpr uint32_t UI_CTL_MAP_THUMB_STYLE_NO_CAPTION = 0x2000;
// The message word is a map id: shows that map.
constexpr uint32_t UI_CTL_MAP_THUMB_MSG_SET_MAP = FRAME_MSG_EX;
enum UiCtlMapThumbChild : int32_t {
    UI_CTL_MAP_THUMB_PICTURE = 0,
    UI_CTL_MAP_THUMB_CAPTION = 1,
};
constexpr uint32_t UI_CTL_MAP_THUMB_CAPTION_TEXT = 691;
constexpr uint32_t UI_CTL_MAP_THUMB_DEFAULT_PICTURE = 164483;   // map 0's
constexpr uint32_t UI_CTL_MAP_THUMB_NO_PICTURE_COLOR = 0xFFFF00FF;

// The create parameter points to a map id (uint32_t); MISSIONS (877) is
// no map yet.
int32_t UiCtlMapThumbProc(const FrameMsgHdr* hdr, void* msg, void* out);
void UiCtlMapThumbSetMap(FrameId frameId, uint32_t map);
