// The drag-model control: shows one ready-made graphics model in its frame,
// such as the picture that follows the cursor while something is dragged.
// It never takes the mouse. A class of its own, without a base: it handles
// only its own messages.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum CtlDragModelMsgId : uint32_t {
    // msg: a pointer to the model handle to show (a null handle: none). The
    // control keeps a handle of its own.
    CTL_DRAG_MODEL_MSG_SET_MODEL = 70,
};

// The create parameter is null or a pointer to the model handle to show.
int32_t CtlDragModelProc(const FrameMsgHdr* hdr, void* msg, void* out);
