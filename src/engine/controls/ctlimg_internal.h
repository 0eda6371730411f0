// Between the image and image-list controls only.
#pragma once

#include "engine/frame/frame.h"

// Both are made mouse-transparent; a parent that turns their mouse on hears
// of presses, hovers and drag ends through this.
void CtlImgNotifyMouse(const FrameMsgHdr* hdr, void* msg);
