// The navigation of multi-step screens (account and login screens, the
// store): a current state and, per state, where Next goes and where Back
// returns. It knows nothing of frames; its users map states to pages.
// Every misuse (a state out of range, a link to itself, moving along a link
// that is not set) is a programming error.
#pragma once

#include <cstdint>
#include <vector>

class UiInterfaceState {
public:
    static constexpr int32_t NONE = -1;

    UiInterfaceState(uint32_t stateCount, int32_t initialState);
    // Without a current state until SetState.
    explicit UiInterfaceState(uint32_t stateCount);

    bool ValidateState(int32_t state) const { return uint32_t(state) < m_links.size(); }
    int32_t GetState() const { return m_state; }
    int32_t GetNextState() const;
    int32_t GetPrevState() const;

    void SetNextState(int32_t toState);
    void SetStateNext(int32_t fromState, int32_t toState);
    void SetStatePrev(int32_t fromState, int32_t toState);
    void SetState(int32_t newState);

    // Follows the current state's next link and remembers the way back.
    int32_t Next();
    // Follows the prev link; the links stay, so a Next returns again.
    int32_t Back();
    // Puts newState where the current state stands in the chain: 1 when it
    // changed, 0 when newState was current already.
    uint32_t ReplaceState(int32_t newState);

private:
    struct Link {
        int32_t next;
        int32_t prev;
    };
    const Link& From(int32_t fromState) const;
    Link& From(int32_t fromState);

    int32_t m_state = NONE;
    std::vector<Link> m_links;
};
