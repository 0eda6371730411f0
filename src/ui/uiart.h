// Shared art of the UI's screens, drawn into a frame's content from fixed
// art files.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// The loading banner's art (archive file id): its left 3/4 is drawn
// mirrored on the right.
constexpr uint32_t UI_ART_BANNER = 205455;
constexpr float UI_ART_BANNER_HEIGHT = 128;
constexpr float UI_ART_BANNER_END = 384;

// The standard bottom band along the bottom of a frame of that size, in a
// content layer (call while the frame paints that layer): a 384-unit left
// part showing the art's first 3/4, a middle stretching one column of it
// and a 384-unit right part showing the same 3/4 mirrored; under 768 units
// of width both ends take half the width each and show correspondingly
// more of the art (U = (width / 2) / 384).
void UiArtBannerModelCreate(FrameId frameId, FrameSize size, uint32_t layer);
// A frame that is only the bottom band, transparent to the mouse: the
// loading and login screens' band.
int32_t UiArtBandProc(const FrameMsgHdr* hdr, void* msg, void* out);
