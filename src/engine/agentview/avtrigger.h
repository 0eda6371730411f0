// Timed triggers of the agent views on one shared clock, and the pooled
// records of the character views' queued actions and effects.
//
// The clock counts seconds in double from the views' start. Fire times stay
// in double too, with a creation sequence for equal times (the queue is a
// four-way heap of those keys): a long session
// (days of play) keeps the triggers' order and their timing to well under a
// millisecond, where single floats would lump triggers a frame apart
// together or fire them out of order. Game thread only.
#pragma once

#include "base/rtl/container/list.h"
#include "engine/agent/agent.h"

#include <cstdint>

class CTrigger;
struct ActionChar;
struct EffectChar;

constexpr uint32_t TRIGGER_TYPE_GHOST_DESTROY_FINAL = 11;
constexpr uint32_t TRIGGER_TYPE_GHOST_DESTROY_START = 12;
constexpr uint32_t TRIGGER_TYPE_SEQUENCE_CHANGE = 17;

constexpr uint32_t ACTION_GHOST_CHANGE_SEQUENCE = 28;

using TriggerCallback = void (*)(CTrigger* trigger);

struct ActionChar {
    uint32_t code;
    AgentId agent;
    double created;   // the trigger clock when it was made
    TLink queueLink;
    TLink sequenceLink;
    TLink triggerLink;
    TList<EffectChar> effects;
    // The action's own words; sequence is the one ACTION_GHOST_CHANGE_SEQUENCE plays.
    uint32_t sequence;
    uint32_t words[12];

    ActionChar();
};

struct EffectChar {
    TLink queueLink;
    TLink effectLink;
    uint32_t code;
    AgentId agent;
    uint32_t words[12];
    // The action that holds it back (it sits in that action's list).
    ActionChar* owner;
};

class CTrigger {
public:
    CTrigger();
    ~CTrigger();
    CTrigger(const CTrigger&) = delete;
    CTrigger& operator=(const CTrigger&) = delete;

    uint32_t GetType() const { return m_type; }
    double FireTime() const { return m_fireTime; }
    bool IsQueued() const { return m_slot != NOT_QUEUED; }

    static constexpr uint32_t NOT_QUEUED = 0xFFFFFFFF;
    // The queue keeps the fire time beside the record's slot; this is the
    // record's copy, and the slot that names it in the queue.
    double m_fireTime = 0;
    uint32_t m_slot = NOT_QUEUED;
    TLink m_ownerLink;
    AgentId m_agent = 0;
    uint32_t m_fired = 0;
    uint32_t m_type = 0;
    TriggerCallback m_callback = nullptr;
    uintptr_t m_value = 0;
    void* m_object = nullptr;
    TList<ActionChar> m_actions{&ActionChar::triggerLink};
};

// The clock's start (0) and its seconds.
void TriggersReset();
double TriggersClock();
// Moves the clock (tests; a long session's hours and days).
void TriggersSetClock(double seconds);

// Fires after delay seconds; delivered to the agent's view (OnTrigger) or,
// for agent 0, to the callback.
CTrigger* TriggerCreate(uint32_t type, float delay, uintptr_t value, void* object, AgentId agent);
CTrigger* TriggerCreateCallback(uint32_t type, float delay, uintptr_t value, void* object,
                                TriggerCallback callback);
// Takes it out of the queue and its owner's list; one that has not fired
// yet is destroyed (its actions unlinked, not freed).
void TriggerCancel(CTrigger* trigger);
// Delivers it now and frees it.
void TriggerFire(CTrigger* trigger);
// Once a frame: the clock moves on and every trigger due fires, earliest
// first.
void TriggersAdvance(float seconds);
// Every queued trigger goes undelivered; the pool and the queue are freed.
void TriggersShutdown();
uint32_t TriggersPending();

ActionChar* ActionCharAlloc();
void ActionCharFree(ActionChar* action);
EffectChar* EffectCharAlloc();
void EffectCharFree(EffectChar* effect);
void CharPoolsShutdown();
