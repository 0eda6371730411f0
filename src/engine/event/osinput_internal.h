// The OS input queue's test support; no other module includes this.
#pragma once

#include <cstdint>

// Back to the first state: an empty queue, no relative mode, no held
// buttons, no leave tracking.
void OsInputResetState();
bool OsInputIsRelative();
// Bytes of message records in the queue, read or not.
uint32_t OsInputQueuedBytes();
