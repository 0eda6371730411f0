// Shared by the event system's tests: a game context in manual mode on the
// fake clock, whose every event is recorded, and hooks that run test code
// inside its handlers.
#pragma once

#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/event/evtos.h"
#include "engine/event/osinput.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "sys/user/user_testing.h"

#include "testing/zv_test.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace evttest {

struct Ev {
    uint32_t id;
    uint32_t mode;
    std::vector<uint8_t> payload;
    bool extra;

    template <class T>
    T As() const {
        T value{};
        EXPECT_EQ(payload.size(), sizeof(T)) << "event " << id;
        std::memcpy(&value, payload.data(), std::min(payload.size(), sizeof(T)));
        return value;
    }
    uint32_t Word(size_t index = 0) const {
        uint32_t word = 0;
        if (payload.size() >= (index + 1) * 4)
            std::memcpy(&word, payload.data() + index * 4, 4);
        return word;
    }
};

using Hook = std::function<void(const EventInfo* info, const void* payload)>;

struct Recording {
    std::vector<Ev> log;
    std::map<uint32_t, Hook> hooks;   // by id, run after the event is logged
    std::function<void()> onStart;
};

inline Recording& Rec() {
    static Recording s_recording;
    return s_recording;
}

inline void RecordAll(const EventInfo* info, const void* payload) {
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    Rec().log.push_back({info->id, info->mode, std::vector<uint8_t>(bytes, bytes + info->bytes), info->extra != nullptr});
    auto hook = Rec().hooks.find(info->id);
    if (hook != Rec().hooks.end()) {
        Hook copy = hook->second;   // the hook may replace itself
        copy(info, payload);
    }
}

// Registers the recorder for every id but the start event, at priority
// -1000, so that handlers of a test (priority 0 and up) run before it.
inline void StartAndRecord(const EventInfo* info, const void* payload) {
    for (uint32_t id = 0; id < EVENT_TIMER; ++id)
        if (id != EVENT_START)
            EventAddHandler(id, RecordAll, -1000);
    Rec().log.push_back({info->id, info->mode, {}, false});
    (void)payload;
    if (Rec().onStart)
        Rec().onStart();
}

// The ids logged, optionally only those listed.
inline std::vector<uint32_t> Ids(std::initializer_list<uint32_t> only = {}) {
    std::vector<uint32_t> ids;
    for (const Ev& ev : Rec().log)
        if (only.size() == 0 || std::find(only.begin(), only.end(), ev.id) != only.end())
            ids.push_back(ev.id);
    return ids;
}

inline std::vector<Ev> Of(uint32_t id) {
    std::vector<Ev> out;
    for (const Ev& ev : Rec().log)
        if (ev.id == id)
            out.push_back(ev);
    return out;
}

// Ids without the tick and frame events, which every turn has.
inline std::vector<uint32_t> InputIds() {
    std::vector<uint32_t> ids;
    for (const Ev& ev : Rec().log)
        if (ev.id != EVENT_TICK && ev.id != EVENT_FRAME && ev.id != EVENT_START)
            ids.push_back(ev.id);
    return ids;
}

class EventTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SysUserTestReset(), 0u) << "windows left by an earlier test";
        m_clock = std::make_unique<SysFakeClock>();
        m_mode = std::make_unique<EventManualMode>();
        Rec() = Recording{};
    }

    void TearDown() override {
        // Hooks may hold the test body's locals; the last turn must not run them.
        Rec().hooks.clear();
        Rec().onStart = nullptr;
        DestroyWindow();
        m_mode.reset();
        Rec() = Recording{};
        SysMsg msg;
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
        }
        m_clock.reset();
        EXPECT_EQ(SysUserTestReset(), 0u) << "windows left by this test";
    }

    // Creates the game context and runs its first turn (the start event).
    void Start(uint32_t bytes = 0, const void* data = nullptr) {
        EventContextCreate(StartAndRecord, bytes, data);
        ASSERT_TRUE(EventTestRunTurn());
        ASSERT_EQ(Rec().log.size(), 1u);
        ASSERT_EQ(Rec().log[0].id, uint32_t(EVENT_START));
        Rec().log.clear();
    }

    // With the game window first: its size and place arrive in the start
    // turn, before the start event.
    void StartWithWindow(int32_t width = 1000, int32_t height = 500) {
        m_window = EventTestCreateGameWindow(width, height);
        EventContextCreate(StartAndRecord, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
        Rec().log.clear();
    }

    bool Turn(uint32_t ms = 16) {
        m_clock->AdvanceMs(ms);
        return EventTestRunTurn();
    }

    void DestroyWindow() {
        if (m_window && SysIsWindow(m_window))
            SysDestroyWindow(m_window);
        m_window = nullptr;
    }

    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    SysHwnd m_window = nullptr;
};

}  // namespace evttest
