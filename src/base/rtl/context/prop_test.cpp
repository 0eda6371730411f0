/*
 * Tests the life of property contexts: which slot callbacks run, in what order, and which context
 * is current meanwhile and afterwards. The fixture registers templated callbacks on three borrowed
 * slots; they log each call to a shared list and the tests compare that list. Callback tables and
 * the default context are process-wide, so whatever a test puts there has to be taken out again.
 */
#include "base/rtl/context/prop.h"

#include "testing/zv_test.h"

#include <string>
#include <thread>
#include <vector>

namespace {

// Slots no module of this library uses; the tests borrow them.
constexpr unsigned SLOT_A = 20;
constexpr unsigned SLOT_B = 21;
constexpr unsigned SLOT_C = 23;

// The callbacks are plain function pointers without a user argument, so they report through this
// global.
std::vector<std::string> s_calls;
// One address per slot serves as its module state. It is not null, tells the slots apart and needs
// no freeing.
int s_values[PROP_SLOTS];

// The slot number is a template parameter because a create callback receives no arguments; each
// instantiation is a function of its own.
template <unsigned Index>
void* CreateSlot() {
    // Create callbacks run with their new context current.
    EXPECT_NE(PropContextGet(), nullptr);
    s_calls.push_back("create " + std::to_string(Index));
    return &s_values[Index];
}

template <unsigned Index>
void DestroySlot(void* value) {
    EXPECT_EQ(value, &s_values[Index]);
    // While the callback runs, the context being destroyed is current and its slot still holds the
    // value.
    EXPECT_EQ(PropContextGet()->slot[Index], value);
    s_calls.push_back("destroy " + std::to_string(Index));
}

class PropTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_calls.clear();
        PropRegisterSlotCreate(SLOT_A, CreateSlot<SLOT_A>);
        PropRegisterSlotDestroy(SLOT_A, DestroySlot<SLOT_A>);
        PropRegisterSlotCreate(SLOT_C, CreateSlot<SLOT_C>);
        PropRegisterSlotDestroy(SLOT_C, DestroySlot<SLOT_C>);
        // Slot B has a destroy callback but no create callback: it stays null
        // unless its module sets it, and null slots are not destroyed.
        PropRegisterSlotDestroy(SLOT_B, DestroySlot<SLOT_B>);
    }
    void TearDown() override {
        // Callbacks left registered would also run for contexts that later tests create.
        for (unsigned slot : {SLOT_A, SLOT_B, SLOT_C}) {
            PropRegisterSlotCreate(slot, nullptr);
            PropRegisterSlotDestroy(slot, nullptr);
        }
        PropContextSet(nullptr);
    }
};

// Slots are created upwards and destroyed downwards, so a module can still reach the slots below
// its own while it is being destroyed.
TEST_F(PropTest, CreateAndDestroyRunCallbacksInSlotOrder) {
    PropContext* context = PropContextCreate(0);
    EXPECT_EQ(PropContextGet(), nullptr);   // the caller's context comes back
    EXPECT_EQ(s_calls, (std::vector<std::string>{"create 20", "create 23"}));
    EXPECT_EQ(context->slot[SLOT_A], &s_values[SLOT_A]);
    // Null here, since slot B has no create callback, which is also why no entry for 21 appears in
    // either list.
    EXPECT_EQ(context->slot[SLOT_B], nullptr);
    EXPECT_EQ(context->slot[SLOT_C], &s_values[SLOT_C]);
    EXPECT_EQ(context->nonInteractive, 1u);

    s_calls.clear();
    PropContextDestroy(context);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"destroy 23", "destroy 20"}));
    EXPECT_EQ(PropContextGet(), nullptr);
}

// Destruction goes by what the slot holds, not by who filled it: slot B, set by hand, is destroyed
// in its place between 23 and 20.
TEST_F(PropTest, SetSlotIsDestroyedWithTheContext) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    PropContextSetSlot(SLOT_B, &s_values[SLOT_B]);
    EXPECT_EQ(PropContextGetSlot(SLOT_B), &s_values[SLOT_B]);
    s_calls.clear();
    // The context is current while it is destroyed. Restoring it would leave the thread with a
    // freed pointer, so the thread ends up with none.
    PropContextDestroy(context);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"destroy 23", "destroy 21", "destroy 20"}));
    EXPECT_EQ(PropContextGet(), nullptr);   // the destroyed context was current
}

TEST_F(PropTest, NoModuleStateContextHasNullSlotsAndRunsNoCallback) {
    PropContext* context = PropContextCreate(PROP_CREATE_NO_MODULE_STATE);
    EXPECT_TRUE(s_calls.empty());
    for (unsigned slot = 0; slot < PROP_SLOTS; ++slot)
        EXPECT_EQ(context->slot[slot], nullptr) << slot;
    // The destroy callbacks are registered, but each slot is null, so none of them runs.
    PropContextDestroy(context);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(PropTest, DestroyRestoresAnotherCurrentContext) {
    PropContext* other = PropContextCreate(PROP_CREATE_NO_MODULE_STATE);
    PropContext* doomed = PropContextCreate(0);
    PropContextSet(other);
    // Destroying makes the doomed context current for its callbacks, then has to bring back the
    // caller's.
    PropContextDestroy(doomed);
    EXPECT_EQ(PropContextGet(), other);
    PropContextSet(nullptr);
    PropContextDestroy(other);
}

TEST_F(PropTest, InteractiveFlagAndDefaultContext) {
    EXPECT_TRUE(PropIsDefault());
    EXPECT_EQ(PropIsInteractive(), 1u);   // the default context is interactive
    EXPECT_EQ(GetContextSafe(), GetContextSafe());
    EXPECT_NE(GetContextSafe(), nullptr);

    PropContext* game = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContext* worker = PropContextCreate(0);
    PropContextSet(game);
    EXPECT_FALSE(PropIsDefault());
    EXPECT_EQ(GetContextSafe(), game);
    EXPECT_EQ(PropIsInteractive(), 1u);
    // The worker was created without the flag, so the answer changes with the current context
    // alone.
    PropContextSet(worker);
    EXPECT_EQ(PropIsInteractive(), 0u);
    PropContextSet(nullptr);
    PropContextDestroy(worker);
    PropContextDestroy(game);
}

TEST_F(PropTest, CurrentContextIsPerThread) {
    PropContext* mine = PropContextCreate(0);
    PropContextSet(mine);
    // Both results start at the opposite of what is expected, so the checks fail if the thread
    // does not write them.
    PropContext* seen = mine;
    bool seenDefault = false;
    std::thread other([&] {
        seen = PropContextGet();
        seenDefault = PropIsDefault() && PropIsInteractive() == 1;
    });
    other.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_TRUE(seenDefault);
    EXPECT_EQ(PropContextGet(), mine);
    PropContextSet(nullptr);
    PropContextDestroy(mine);
}

TEST_F(PropTest, SlotAccessOnTheDefaultContext) {
    EXPECT_EQ(PropContextGetSlot(SLOT_B), nullptr);
    PropContextSetSlot(SLOT_B, &s_values[SLOT_B]);
    EXPECT_EQ(GetContextSafe()->slot[SLOT_B], &s_values[SLOT_B]);
    // The default context outlives the test, so the slot is put back to null.
    PropContextSetSlot(SLOT_B, nullptr);
    // PROP_SLOTS is the first index past the end.
    EXPECT_ASSERT(PropContextGetSlot(PROP_SLOTS), "index < PROP_SLOTS");
}

}  // namespace
