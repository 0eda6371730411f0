// The observer inside the module: what the server's follow messages call.
#pragma once

#include <cstdint>

bool CharObserverFollowAgent(uint32_t agentId, uint32_t select);
bool CharObserverFollowMarker(uint32_t marker);
