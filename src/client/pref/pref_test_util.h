// Shared by the preference tests: the store loaded over fake services, in a
// game context that the test turns by hand on the fake clock.
#pragma once

#include "base/file/file.h"
#include "base/rtl/str/strfile_testing.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace preftest {

// A UI message reduced to one shape, so that tests can compare value and window messages alike.
struct Msg {
    uint32_t id;
    uint32_t pref;
    uint32_t value;   // the value or index; the window's flags
};

// What the fakes record and what they answer. SetUp replaces it whole, so nothing carries over
// from one test to the next.
struct World {
    std::vector<std::vector<uint8_t>> account;     // records sent, in order
    std::vector<std::vector<uint8_t>> character;
    std::vector<Msg> msgs;
    int32_t region = -1;
    uint32_t defaultKeys[PREF_KEYS];
    std::function<void()> todo;
};

// The host's callbacks are plain function pointers and can hold no state, so they reach it here.
// Being static in an inline function, it is one object for all files that include this header.
inline World& W() {
    static World s_world;
    return s_world;
}

inline const uint32_t* DefaultKeys() { return W().defaultKeys; }
inline int32_t HomeRegion() { return W().region; }
// Copies the bytes, so a test can look at the record after the call has returned.
inline void SendAccount(uint32_t bytes, const void* data) {
    auto p = static_cast<const uint8_t*>(data);
    W().account.emplace_back(p, p + bytes);
}
inline void SendCharacter(uint32_t bytes, const void* data) {
    auto p = static_cast<const uint8_t*>(data);
    W().character.emplace_back(p, p + bytes);
}
inline void Observe(uint32_t id, const void* record) {
    // The id alone tells which type the record has; a message with another layout needs its own
    // branch before the cast below.
    if (id == UI_MSG_PREF_WINDOW_CHANGED) {
        auto msg = static_cast<const PrefMsgWindow*>(record);
        W().msgs.push_back({id, msg->pref, msg->window->flags});
    } else {
        auto msg = static_cast<const PrefMsgValue*>(record);
        W().msgs.push_back({id, msg->pref, msg->value});
    }
}
inline const PrefHost s_host = {DefaultKeys, HomeRegion, SendAccount, SendCharacter, nullptr, nullptr};

inline void RunTodo(const EventInfo*, const void*) {
    if (W().todo) {
        // Taken out and cleared before the call, so it runs in one turn only and may itself set
        // work for a later one.
        std::function<void()> todo = std::move(W().todo);
        W().todo = nullptr;
        todo();
    }
}
inline void Start(const EventInfo*, const void*) { EventAddHandler(EVENT_TICK, RunTodo, 0); }

inline std::u16string ProfilePath() {
    char16_t path[3];
    FormatArchiveFileId(3, path);
    return std::u16string(path, 2);
}

class PrefTest : public ::testing::Test {
protected:
    void SetUp() override {
        StrFileFakeInstall();
        ParamTestingParse(u"zv");
        PrefTestingReset();
        W() = World{};
        // Must follow the assignment above, which zeroes the array.
        for (uint32_t i = 0; i < PREF_KEYS; ++i)
            W().defaultKeys[i] = 1000 + i;
        PrefSetHost(&s_host);
        PrefTestingObserve(Observe);
        m_mode = std::make_unique<EventManualMode>();
    }
    void TearDown() override {
        // The event mode ends first, while the host and the store it may still use are in place.
        m_mode.reset();
        PrefTestingObserve(nullptr);
        PrefSetHost(nullptr);
        PrefTestingReset();
        StrFileFakeUninstall();
        ParamTestingReset();
    }

    // PrefLoad on this thread as start-up does, then the game context.
    void Load() {
        PrefLoad();
        EventContextCreate(Start, 0, nullptr);
        // This first turn lets Start register RunTodo; without it the first Do would have no
        // handler. A failure here leaves only Load, not the test that called it.
        ASSERT_TRUE(EventTestRunTurn());
        W().msgs.clear();
    }
    // Runs fn inside the next turn, ms from now.
    void Do(std::function<void()> fn, uint32_t ms = 0) {
        W().todo = std::move(fn);
        Turn(ms);
    }
    void Turn(uint32_t ms) {
        // The whole step is one jump followed by one turn, so work due in between runs late, at
        // the new time.
        m_clock.AdvanceMs(ms);
        EventTestRunTurn();
    }

    SysFakeClock m_clock;
    std::unique_ptr<EventManualMode> m_mode;
};

}  // namespace preftest
