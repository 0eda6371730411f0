/*
 * Moves a current index through a table of next and prev links held per state. Forward links are
 * set beforehand, while the way back is written during Next and ReplaceState. Targets are
 * range-checked when a move is made, not when a link is stored.
 */
#include "ui/uiinterfacestate.h"

#include "core/error/error.h"

// The table must have its size before SetState, which validates against it.
UiInterfaceState::UiInterfaceState(uint32_t stateCount, int32_t initialState)
    : m_links(stateCount, Link{NONE, NONE}) {
    SetState(initialState);
}

UiInterfaceState::UiInterfaceState(uint32_t stateCount) : m_links(stateCount, Link{NONE, NONE}) {}

const UiInterfaceState::Link& UiInterfaceState::From(int32_t fromState) const {
    ASSERT_MSG(ValidateState(fromState), "ValidateState(fromState)");
    return m_links[uint32_t(fromState)];
}

UiInterfaceState::Link& UiInterfaceState::From(int32_t fromState) {
    ASSERT_MSG(ValidateState(fromState), "ValidateState(fromState)");
    return m_links[uint32_t(fromState)];
}

int32_t UiInterfaceState::GetNextState() const { return From(m_state).next; }

int32_t UiInterfaceState::GetPrevState() const { return From(m_state).prev; }

void UiInterfaceState::SetNextState(int32_t toState) { SetStateNext(m_state, toState); }

// Only fromState must be in range; storing NONE as toState clears the link.
void UiInterfaceState::SetStateNext(int32_t fromState, int32_t toState) {
    Link& link = From(fromState);
    ASSERT_MSG(fromState != toState, "fromState != toState");
    link.next = toState;
}

void UiInterfaceState::SetStatePrev(int32_t fromState, int32_t toState) {
    Link& link = From(fromState);
    ASSERT_MSG(fromState != toState, "fromState != toState");
    link.prev = toState;
}

void UiInterfaceState::SetState(int32_t newState) {
    ASSERT_MSG(ValidateState(newState), "ValidateState(newState)");
    m_state = newState;
}

int32_t UiInterfaceState::Next() {
    const int32_t newState = From(m_state).next;
    ASSERT_MSG(ValidateState(newState), "ValidateState(newState)");
    // Overwrites any earlier way back: a state reached from 0 and later from 2 then returns to 2.
    SetStatePrev(newState, m_state);
    m_state = newState;
    return m_state;
}

int32_t UiInterfaceState::Back() {
    const int32_t newState = From(m_state).prev;
    ASSERT_MSG(ValidateState(newState), "ValidateState(newState)");
    m_state = newState;
    return m_state;
}

// With 0 -> 1 and 1 current, replacing by 3 gives 0 -> 3 and 3 back to 0. State 3 keeps its own
// next link, and state 1 keeps both of its links.
uint32_t UiInterfaceState::ReplaceState(int32_t newState) {
    if (newState == m_state)
        return 0;
    ASSERT_MSG(ValidateState(newState), "ValidateState(newState)");
    const int32_t prev = From(m_state).prev;
    // The first state of a chain has no predecessor to relink.
    if (ValidateState(prev))
        SetStateNext(prev, newState);
    ASSERT_MSG(newState != prev, "newState != prev");
    m_links[uint32_t(newState)].prev = prev;
    m_state = newState;
    return 1;
}
