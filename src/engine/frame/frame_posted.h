// FRAME_MSG_POSTED: a message posted to the game context (a client event of
// the client core, say) as the frame system hands it to the frames that
// subscribed to it: its code, source and bytes, valid during the call.
#pragma once

#include <cstdint>

struct FramePostedMsg {
    uint32_t code;
    uint32_t source;
    uint32_t bytes;
    const void* data;
};
