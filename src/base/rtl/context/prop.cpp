#include "base/rtl/context/prop.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"

#include <cstdlib>

namespace {

// Constant-initialised: static initialisers of other files may register and
// set slots before this file's own initialisers have run.
PropContext s_defaultContext;
PropSlotCreateProc s_create[PROP_SLOTS];
PropSlotDestroyProc s_destroy[PROP_SLOTS];
thread_local PropContext* t_current;

// At process exit the default context's module state goes the way of every
// other context's. Callbacks are cleared as they run, so nothing runs twice.
void PropDestroyDefaultContext() {
    PropContext* context = GetContextSafe();
    ASSERT(context == &s_defaultContext);
    for (unsigned index = PROP_SLOTS; index-- > 0;) {
        PropSlotDestroyProc destroy = s_destroy[index];
        s_destroy[index] = nullptr;
        if (destroy && context->slot[index])
            destroy(context->slot[index]);
    }
}

struct PropExitRegistrar {
    PropExitRegistrar() { std::atexit(PropDestroyDefaultContext); }
} s_exitRegistrar;

}  // namespace

PropContext* PropContextGet() { return t_current; }

PropContext* GetContextSafe() { return t_current ? t_current : &s_defaultContext; }

void PropContextSet(PropContext* context) { t_current = context; }

bool PropIsDefault() { return t_current == nullptr; }

void PropRegisterSlotCreate(unsigned index, PropSlotCreateProc create) {
    ASSERT(index < PROP_SLOTS);
    s_create[index] = create;
}

void PropRegisterSlotDestroy(unsigned index, PropSlotDestroyProc destroy) {
    ASSERT(index < PROP_SLOTS);
    s_destroy[index] = destroy;
}

PropContext* PropContextCreate(uint32_t flags) {
    PropContext* context = static_cast<PropContext*>(MEM_ALLOC_ZERO(sizeof(PropContext)));
    context->nonInteractive = (flags & PROP_CREATE_INTERACTIVE) ? 0 : 1;
    if (!(flags & PROP_CREATE_NO_MODULE_STATE)) {
        // Create callbacks find their own context current, so that they can
        // reach the slots created before theirs.
        PropContext* previous = t_current;
        t_current = context;
        for (unsigned index = 0; index < PROP_SLOTS; ++index) {
            if (s_create[index])
                context->slot[index] = s_create[index]();
        }
        t_current = previous;
    }
    return context;
}

void PropContextDestroy(PropContext* context) {
    ASSERT(context);
    PropContext* previous = t_current;
    t_current = context;
    for (unsigned index = PROP_SLOTS; index-- > 0;) {
        if (s_destroy[index] && context->slot[index])
            s_destroy[index](context->slot[index]);
    }
    t_current = previous == context ? nullptr : previous;
    ASSERT(context != GetContextSafe());
    MemFree(context);
}

void* PropContextGetSlot(unsigned index) {
    ASSERT(index < PROP_SLOTS);
    return GetContextSafe()->slot[index];
}

void PropContextSetSlot(unsigned index, void* value) {
    ASSERT(index < PROP_SLOTS);
    GetContextSafe()->slot[index] = value;
}

uint32_t PropIsInteractive() { return GetContextSafe()->nonInteractive ? 0 : 1; }
