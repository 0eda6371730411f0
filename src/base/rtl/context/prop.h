// Property contexts: the per-module state of one unit of work.
//
// Each event context owns a property context and makes it current on the
// thread that runs it; a module finds its state in its numbered slot of the
// current context. A thread with no current context uses the process-wide
// default context (interactive, every slot null unless a module set it).
#pragma once

#include <cstdint>

constexpr unsigned PROP_SLOTS = 24;

// The slot each module owns. Slot 5 has no callbacks: the map loader fills it.
enum PropSlot : unsigned {
    PROP_SLOT_RANDOM = 0,
    PROP_SLOT_TIME = 1,
    PROP_SLOT_AGENT = 2,
    PROP_SLOT_EVENT = 3,
    PROP_SLOT_MAP = 5,
    PROP_SLOT_TEXT = 6,
    PROP_SLOT_FILE_CLIENT = 8,
    PROP_SLOT_MESSAGE = 9,
    PROP_SLOT_ACCOUNT = 10,
    PROP_SLOT_CHARACTER = 11,
    PROP_SLOT_CINEMATIC = 12,
    PROP_SLOT_GADGET = 14,
    PROP_SLOT_GUILD = 15,
    PROP_SLOT_ITEM = 16,
    PROP_SLOT_MISSION = 17,
    PROP_SLOT_PARTY = 19,
    PROP_SLOT_TRADE = 22,
};

struct PropContext {
    void* slot[PROP_SLOTS];    // module state, owned by the slot's module
    uint32_t nonInteractive;   // 0 only for the context that may touch the graphics device
};

// PropContextCreate flags.
constexpr uint32_t PROP_CREATE_INTERACTIVE = 1;
constexpr uint32_t PROP_CREATE_NO_MODULE_STATE = 2;   // no create callback runs

using PropSlotCreateProc = void* (*)();
using PropSlotDestroyProc = void (*)(void* value);

// The calling thread's context, or null when it has none.
PropContext* PropContextGet();
// The calling thread's context, or the default context when it has none.
PropContext* GetContextSafe();
void PropContextSet(PropContext* context);
// True when the calling thread has no current context.
bool PropIsDefault();

// Called from static initialisers only, before any context exists (tests
// also restore a slot with null).
void PropRegisterSlotCreate(unsigned index, PropSlotCreateProc create);
void PropRegisterSlotDestroy(unsigned index, PropSlotDestroyProc destroy);

// Creates a zero-filled context. Unless PROP_CREATE_NO_MODULE_STATE is given,
// every slot's create callback runs (0 to 23) with the new context current.
PropContext* PropContextCreate(uint32_t flags);
// Runs the destroy callbacks of the context's non-null slots (23 down to 0)
// with it current, then restores the caller's context and frees it.
void PropContextDestroy(PropContext* context);

void* PropContextGetSlot(unsigned index);             // of GetContextSafe()
void PropContextSetSlot(unsigned index, void* value);
// 1 for an interactive context; the default context is interactive.
uint32_t PropIsInteractive();
