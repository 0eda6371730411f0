// Handler dispatch and context timers, on a game context in manual mode.
#include "engine/event/evt_test_util.h"

#include "base/os/exe/exetime.h"
#include "base/rtl/context/clienttime.h"
#include "sys/time/sysclock.h"

#include <string>

using namespace evttest;

namespace {

using Dispatch = EventTest;

// Handlers that write their letter into a trace and do what the test set.
std::string s_trace;
std::function<void(char)> s_action;

template <char LETTER>
void Letter(const EventInfo* info, const void*) {
    s_trace += LETTER;
    if (s_action)
        s_action(LETTER);
    if (LETTER == 'S')
        *info->stop = 1;
}

void PostMessage(uint32_t code) { EventPost(EventTestGameContext(), 0, code, nullptr, 0); }

class DispatchTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        s_trace.clear();
        s_action = nullptr;
    }
    void TearDown() override {
        s_action = nullptr;
        EventTest::TearDown();
    }
    // Registers on the context from inside its start handler, then runs one
    // turn with one message posted.
    std::string RunOnce(std::function<void()> registrations) {
        Rec().onStart = std::move(registrations);
        Start();
        s_trace.clear();
        PostMessage(1);
        EXPECT_TRUE(Turn());
        return s_trace;
    }
};

TEST_F(DispatchTest, HigherPriorityFirstEqualInRegistrationOrder) {
    EXPECT_EQ(RunOnce([] {
                  EventAddHandler(EVENT_MESSAGE, Letter<'a'>, 0);
                  EventAddHandler(EVENT_MESSAGE, Letter<'b'>, 1);
                  EventAddHandler(EVENT_MESSAGE, Letter<'c'>, 0);
                  EventAddHandler(EVENT_MESSAGE, Letter<'d'>, -5);
                  EventAddHandler(EVENT_MESSAGE, Letter<'e'>, 1);
              }),
              "beacd");
}

TEST_F(DispatchTest, StopFlagHidesTheEventFromLowerPriorities) {
    EXPECT_EQ(RunOnce([] {
                  EventAddHandler(EVENT_MESSAGE, Letter<'a'>, 2);
                  EventAddHandler(EVENT_MESSAGE, Letter<'S'>, 1);
                  EventAddHandler(EVENT_MESSAGE, Letter<'b'>, 0);
              }),
              "aS");
    // The recorder (priority -1000) did not see it either.
    EXPECT_TRUE(Of(EVENT_MESSAGE).empty());
}

TEST_F(DispatchTest, HandlersChangeTheListWhileItIsWalked) {
    struct Case {
        const char* name;
        std::function<void(char)> action;
        const char* first;    // the first dispatch
        const char* second;   // the next one
    };
    const Case cases[] = {
        {"removes itself", [](char c) { if (c == 'b') EventRemoveHandler(EVENT_MESSAGE, Letter<'b'>); }, "abc", "ac"},
        {"removes the next", [](char c) { if (c == 'a') EventRemoveHandler(EVENT_MESSAGE, Letter<'b'>); }, "ac", "ac"},
        {"removes one run already", [](char c) { if (c == 'b') EventRemoveHandler(EVENT_MESSAGE, Letter<'a'>); },
         "abc", "bc"},
        {"adds a lower one: it runs now", [](char c) { if (c == 'a') EventAddHandler(EVENT_MESSAGE, Letter<'d'>, -1); },
         "abcd", "abcd"},
        {"adds a higher one: it runs next time",
         [](char c) { if (c == 'b') EventAddHandler(EVENT_MESSAGE, Letter<'d'>, 9); }, "abc", "dabc"},
        {"removes all", [](char c) {
             if (c == 'a') {
                 EventRemoveHandler(EVENT_MESSAGE, Letter<'a'>);
                 EventRemoveHandler(EVENT_MESSAGE, Letter<'b'>);
                 EventRemoveHandler(EVENT_MESSAGE, Letter<'c'>);
             }
         }, "a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        s_action = c.action;
        EXPECT_EQ(RunOnce([] {
                      EventAddHandler(EVENT_MESSAGE, Letter<'a'>, 3);
                      EventAddHandler(EVENT_MESSAGE, Letter<'b'>, 2);
                      EventAddHandler(EVENT_MESSAGE, Letter<'c'>, 1);
                  }),
                  c.first);
        s_action = nullptr;
        s_trace.clear();
        PostMessage(2);
        ASSERT_TRUE(Turn());
        EXPECT_EQ(s_trace, c.second);
    }
}

TEST_F(DispatchTest, RemovingWhatIsNotThereDoesNothing) {
    EXPECT_EQ(RunOnce([] {
                  EventRemoveHandler(EVENT_MESSAGE, Letter<'a'>);
                  EventAddHandler(EVENT_MESSAGE, Letter<'a'>, 0);
                  EventAddHandler(EVENT_MESSAGE, Letter<'a'>, 0);
                  EventRemoveHandler(EVENT_MESSAGE, Letter<'a'>);   // one of the two
                  EventRemoveHandler(EVENT_CHAR, Letter<'a'>);
              }),
              "a");
}

TEST_F(DispatchTest, RegistrationsAssertTheirMisuse) {
    EXPECT_ASSERT(EventAddHandler(EVENT_MESSAGE, Letter<'a'>, 0), "context");
    EXPECT_ASSERT(EventAddTimer(1.0f, Letter<'a'>, 0), "context");
    Rec().onStart = [] {
        EXPECT_ASSERT(EventAddHandler(EVENTS, Letter<'a'>, 0), "id < EVENTS");
        EXPECT_ASSERT(EventAddHandler(EVENT_TIMER, Letter<'a'>, 0), "id != EVENT_TIMER");
        EXPECT_ASSERT(EventAddHandler(EVENT_MESSAGE, nullptr, 0), "handler");
        EXPECT_ASSERT(EventRemoveHandler(EVENTS, Letter<'a'>), "id < EVENTS");
        EXPECT_ASSERT(EventAddTimer(1.0f, nullptr, 0), "handler");
    };
    Start();
}

// --- Timers ---------------------------------------------------------------

struct Fired {
    uintptr_t argument;
    float seconds;
    uint32_t contextMs;
};
std::vector<Fired> s_fired;

void TimerFired(const EventInfo* info, const void* payload) {
    EXPECT_EQ(info->id, uint32_t(EVENT_TIMER));
    EXPECT_EQ(info->mode, 0u);
    EXPECT_EQ(info->bytes, sizeof(EventTimerPayload));
    const EventTimerPayload* timer = static_cast<const EventTimerPayload*>(payload);
    s_fired.push_back({timer->argument, timer->seconds, TimeGetMs()});
}

class TimerTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        s_fired.clear();
        s_trace.clear();
    }

    // Starts the context so that its clock reads start.
    void StartAt(uint32_t start) {
        const uint32_t offset = ExeTimeGetMs() - SysTimeGetTime();
        m_clock->SetTickMs(start - offset);
        ASSERT_EQ(ExeTimeGetMs(), start);
        Start();
        m_start = start;
    }

    uint32_t m_start = 0;
};

// Due times are compared by the sign of their difference, so timers keep
// their order and fire on time across both wraps of the 32-bit clock.
TEST_F(TimerTest, FireInOrderAndOnTimeAcrossTheWraps) {
    for (uint32_t start : {0x7FFFFF00u, 0xFFFFFF00u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(start);
        TearDown();
        SetUp();
        const float delays[] = {1.0f, 0.1f, 0.255f, 0.256f, 0.3f, 0.0005f, 2.5f};
        Rec().onStart = [&delays] {
            for (uintptr_t i = 0; i < std::size(delays); ++i)
                EventAddTimer(delays[i], TimerFired, i);
        };
        StartAt(start);
        for (int turn = 0; turn < 200 && s_fired.size() < std::size(delays); ++turn)
            ASSERT_TRUE(Turn(16));
        ASSERT_EQ(s_fired.size(), std::size(delays));
        const uintptr_t order[] = {5, 1, 2, 3, 4, 0, 6};
        uint32_t last = start;
        for (size_t i = 0; i < std::size(order); ++i) {
            const Fired& f = s_fired[i];
            EXPECT_EQ(f.argument, order[i]);
            const uint32_t due = start + uint32_t(int64_t(delays[f.argument] * 1000.0f));
            // The first turn whose context time reached the due time.
            EXPECT_GE(int32_t(f.contextMs - due), 0) << i;
            EXPECT_LE(int32_t(f.contextMs - due), 16) << i;
            EXPECT_GE(int32_t(f.contextMs - last), 0);
            last = f.contextMs;
            EXPECT_FLOAT_EQ(f.seconds, float(f.contextMs - start) / 1000.0f);
        }
    }
}

// 0.0005 s truncates to 0 ms: due at once, fired by the timer step of the
// same turn when a queued event's handler adds it.
TEST_F(TimerTest, AnImmediateTimerFiresInTheTurnThatAddedIt) {
    Start();
    Rec().hooks[EVENT_MESSAGE] = [](const EventInfo*, const void*) { EventAddTimer(0.0005f, TimerFired, 7); };
    PostMessage(1);
    ASSERT_TRUE(Turn());
    ASSERT_EQ(s_fired.size(), 1u);
    EXPECT_EQ(s_fired[0].argument, 7u);
    EXPECT_EQ(s_fired[0].seconds, 0.0f);
    // And before the frame event of that turn.
    std::vector<uint32_t> ids = Ids({EVENT_MESSAGE, EVENT_FRAME});
    EXPECT_EQ(ids, (std::vector<uint32_t>{EVENT_MESSAGE, EVENT_FRAME}));
}

// A timer handler that adds a timer due at once would otherwise be called
// again and again inside one timer step: such a timer waits for the next
// turn.
void Rearm(const EventInfo* info, const void* payload) {
    TimerFired(info, payload);
    EventAddTimer(0.0f, Rearm, static_cast<const EventTimerPayload*>(payload)->argument + 1);
}

TEST_F(TimerTest, TimersAddedByTimersWaitForTheNextTurn) {
    Rec().onStart = [] { EventAddTimer(0.0f, Rearm, 0); };
    Start();
    for (uintptr_t turn = 0; turn < 3; ++turn) {
        ASSERT_TRUE(Turn());
        ASSERT_EQ(s_fired.size(), turn + 1);
        EXPECT_EQ(s_fired.back().argument, turn);
    }
}

TEST_F(TimerTest, RemovedTimersNeverFire) {
    Rec().onStart = [] {
        EventAddTimer(0.01f, TimerFired, 1);
        EventAddTimer(0.01f, TimerFired, 2);
        EventAddTimer(0.02f, Letter<'x'>, 2);
        EventAddTimer(0.01f, TimerFired, 3);
        EventRemoveTimer(TimerFired, 2);
        EventRemoveTimer(Letter<'x'>, 2);
        EventRemoveTimer(TimerFired, 9);   // none: nothing
    };
    Start();
    ASSERT_TRUE(Turn(50));
    ASSERT_EQ(s_fired.size(), 2u);
    EXPECT_EQ(s_fired[0].argument, 1u);
    EXPECT_EQ(s_fired[1].argument, 3u);
    EXPECT_EQ(s_trace, "");
}

// A timer a handler removes while the timers fire (its own timer gone
// already) and one added then are both handled: the second waits.
TEST_F(TimerTest, TimersChangedWhileFiring) {
    Rec().onStart = [] {
        EventAddTimer(0.01f, Rearm, 10);
        EventAddTimer(0.02f, TimerFired, 99);
    };
    Start();
    ASSERT_TRUE(Turn(16));   // fires 10, which adds 11 for the next turn
    ASSERT_EQ(s_fired.size(), 1u);
    // Remove the re-armed timer from a queued event's handler.
    Rec().hooks[EVENT_MESSAGE] = [](const EventInfo*, const void*) { EventRemoveTimer(Rearm, 11); };
    PostMessage(1);
    ASSERT_TRUE(Turn(16));   // 99 is due now; 11 is gone
    ASSERT_EQ(s_fired.size(), 2u);
    EXPECT_EQ(s_fired[1].argument, 99u);
    ASSERT_TRUE(Turn(16));
    EXPECT_EQ(s_fired.size(), 2u);
}

}  // namespace
