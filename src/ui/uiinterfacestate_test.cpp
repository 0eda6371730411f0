// The navigation state machine of multi-step screens.
#include "testing/zv_test.h"
#include "ui/uiinterfacestate.h"

namespace {

TEST(UiInterfaceStateTest, NextAndBackWalkTheChainAndRememberTheWay) {
    UiInterfaceState machine(3, 0);
    machine.SetStateNext(0, 1);
    machine.SetStateNext(1, 2);
    EXPECT_EQ(machine.Next(), 1);
    EXPECT_EQ(machine.Next(), 2);
    EXPECT_EQ(machine.GetPrevState(), 1);
    EXPECT_EQ(machine.Back(), 1);
    EXPECT_EQ(machine.Back(), 0);
    // Back leaves the links: Next goes to 1 again.
    EXPECT_EQ(machine.Next(), 1);
    EXPECT_EQ(machine.GetNextState(), 2);
}

TEST(UiInterfaceStateTest, ReplaceStateTakesThePlaceInTheChain) {
    UiInterfaceState machine(4, 0);
    machine.SetNextState(1);
    machine.Next();
    EXPECT_EQ(machine.ReplaceState(3), 1u);
    EXPECT_EQ(machine.GetState(), 3);
    EXPECT_EQ(machine.GetPrevState(), 0);
    EXPECT_EQ(machine.Back(), 0);
    EXPECT_EQ(machine.GetNextState(), 3);
    // The replaced state keeps its own links.
    machine.SetState(1);
    EXPECT_EQ(machine.GetPrevState(), 0);

    // From the first state: nothing before it is linked, and the new
    // state's way back is none.
    UiInterfaceState first(3, 0);
    first.SetStatePrev(2, 1);
    EXPECT_EQ(first.ReplaceState(2), 1u);
    EXPECT_EQ(first.GetPrevState(), UiInterfaceState::NONE);
    EXPECT_EQ(first.GetNextState(), UiInterfaceState::NONE);

    // The current state again: nothing changes.
    EXPECT_EQ(first.ReplaceState(2), 0u);
    EXPECT_EQ(first.GetState(), 2);
}

TEST(UiInterfaceStateTest, MisuseIsFatal) {
    UiInterfaceState machine(3, 0);
    EXPECT_EQ(machine.GetNextState(), UiInterfaceState::NONE);
    EXPECT_ASSERT(machine.Next(), "ValidateState(newState)");
    EXPECT_ASSERT(machine.Back(), "ValidateState(newState)");
    EXPECT_ASSERT(machine.SetNextState(0), "fromState != toState");
    EXPECT_ASSERT(machine.SetStatePrev(3, 1), "ValidateState(fromState)");
    EXPECT_ASSERT(machine.SetState(-1), "ValidateState(newState)");
    EXPECT_ASSERT(UiInterfaceState(3, 3), "ValidateState(newState)");

    UiInterfaceState none(2);
    EXPECT_EQ(none.GetState(), UiInterfaceState::NONE);
    EXPECT_FALSE(none.ValidateState(-1));
    EXPECT_ASSERT(none.GetNextState(), "ValidateState(fromState)");
    EXPECT_ASSERT(none.Next(), "ValidateState(fromState)");
}

}  // namespace
