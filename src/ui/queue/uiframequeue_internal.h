// The queues' shared state, for the tests of this folder.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <vector>

// The registry's queues in serving order.
std::vector<FrameId> UiFrameQueueRegistry();
uint32_t UiFrameQueueGetSequence();
void UiFrameQueueSetSequence(uint32_t sequence);
