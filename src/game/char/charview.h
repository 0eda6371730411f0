// What the character messages make the character views do: the views are
// a module above the character client, so the program (or a test) hands
// their entry points in here. An empty entry does nothing.
#pragma once

#include "engine/agent/agent.h"

#include <cstdint>

struct CharViewCalls {
    void (*setAttackSpeed)(AgentId agent, float interval, float modifier);
    // The status dot over an agent (0 clears it).
    void (*statusDot)(AgentId agent, uint32_t value);
    // A character's projectile toward a point of a plane, flying that long.
    void (*skillEffect)(AgentId agent, const float point[2], uint32_t plane, float flightTime, uint32_t effectId,
                        uint32_t projectileId);
    // The arrival of a projectile the view waits for.
    void (*projectileHit)(AgentId agent, uint32_t projectileId, uint32_t value);
    // Runs the callback once the views' action sequence reaches it (at once
    // when it is empty; at once, too, without views).
    void (*runWhenActionsDone)(void (*callback)(void* context), void* context);
    // The observer's view: the agent it follows, or a map marker.
    void (*setControlledAgent)(AgentId agent);
    void (*setObserveMarker)(uint32_t marker);
    // The manual target (0: none).
    void (*selectSetTarget)(AgentId agent);
    AgentId (*selectGetManualTarget)();
    // Loads an effect's model ahead of its use.
    void (*preloadEffect)(uint32_t effectId);
};
// The calls installed (empty members when none).
const CharViewCalls& CharCliGetViewCalls();
void CharCliSetViewCalls(const CharViewCalls* calls);
