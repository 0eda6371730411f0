// Event contexts, their turns and the scheduler.
#include "engine/event/evt_test_util.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/context/clienttime.h"
#include "engine/event/evt_internal.h"
#include "sys/debug/debug.h"
#include "sys/kernel/thread.h"
#include "sys/time/sysclock.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

using namespace evttest;

namespace {

// The start-up sequence's part for the platform layer, once for the program.
class EventEnvironment : public ::testing::Environment {
public:
    void SetUp() override { IoApiInit(); }
};
const ::testing::Environment* s_environment = ::testing::AddGlobalTestEnvironment(new EventEnvironment);

using Context = EventTest;

EventContext* Game() { return EventTestGameContext(); }

void Post(uint32_t code, const std::string& text = "") {
    ASSERT_EQ(EventPost(Game(), 77, code, text.data(), uint32_t(text.size())), 1u);
}

std::vector<uint32_t> MessageCodes() {
    std::vector<uint32_t> codes;
    for (const Ev& ev : Of(EVENT_MESSAGE))
        codes.push_back(ev.Word(0));
    return codes;
}

// --- Creation and the start event ----------------------------------------

struct StartSeen {
    EventStartHead head;
    std::string data;
    uint32_t mode;
    uint32_t contextMs;
    uint64_t contextFileTime;
    uint32_t interactive;
};
StartSeen s_start;

void RecordStart(const EventInfo* info, const void* payload) {
    std::memcpy(&s_start.head, payload, sizeof(s_start.head));
    s_start.data.assign(static_cast<const char*>(payload) + sizeof(EventStartHead), info->bytes - sizeof(EventStartHead));
    s_start.mode = info->mode;
    s_start.contextMs = TimeGetMs();
    s_start.contextFileTime = TimeGetFileTime();
    s_start.interactive = PropIsInteractive();
}

TEST_F(Context, TheStartEventStartsTheContextsClock) {
    std::string login(1140, 'L');
    login[0] = 'a';
    const uint32_t createdMs = ExeTimeGetMs();
    const uint64_t createdFileTime = ExeTimeGetFileTime();
    EventContextCreate(RecordStart, uint32_t(login.size()), login.data());
    EXPECT_TRUE(m_mode->SchedulerRegistered());
    EXPECT_TRUE(PropIsDefault()) << "the caller's context is current again";
    m_clock->AdvanceMs(500);
    ASSERT_TRUE(EventTestRunTurn());
    EXPECT_EQ(s_start.head.ms, createdMs);
    EXPECT_EQ(s_start.head.fileTimeLow | uint64_t(s_start.head.fileTimeHigh) << 32, createdFileTime);
    EXPECT_EQ(s_start.head.bytes, 1140u);
    EXPECT_EQ(s_start.data, login);
    EXPECT_EQ(s_start.mode, EVENT_MODE_SOURCE);
    EXPECT_EQ(s_start.contextMs, createdMs) << "the context's clock starts at its creation";
    EXPECT_EQ(s_start.contextFileTime, createdFileTime);
    EXPECT_EQ(s_start.interactive, 1u);
}

TEST_F(Context, CreationAssertsItsMisuse) {
    EXPECT_ASSERT(EventContextCreate(nullptr, 0, nullptr), "createHandler");
    EXPECT_ASSERT(EventContextGetActive(), "PropContextGet()");
    EXPECT_ASSERT(EventContextIsPlayback(), "context");
    EXPECT_ASSERT(EventContextClose(), "context");
    EXPECT_ASSERT(EventPost(nullptr, 0, 0, nullptr, 0), "contextPtr");
    EXPECT_ASSERT(EventPlaybackSignal(nullptr, 1), "context");
    EXPECT_ASSERT(EventScheduleIdle(0, 0), "threadId");
    Rec().onStart = [] {
        EXPECT_ASSERT(EventContextCreate(StartAndRecord, 0, nullptr), "!PropContextGet()");
        EXPECT_EQ(EventContextIsPlayback(), 0u);
        EXPECT_NE(EventContextGetActive(), nullptr);
        EventPlaybackSignal(EventContextGetActive(), 5);
    };
    Start();
}

// In a process of its own (the threadsafe style runs the case in a fresh
// copy of the program): a property context made before any event context,
// as a test fixture or a tool's world makes one, has no event state, and
// making and dropping it neither registers the scheduler with the workers
// nor asks for the exit.
TEST(EventSlotDeathTest, PropertyContextsOfAProgramWithoutEventContextsHaveNoEventState) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
            PropContextSet(context);
            const bool slotless = EventCurrentContext() == nullptr && EventContextCount() == 0;
            PropContextSet(nullptr);
            PropContextDestroy(context);
            std::fprintf(stderr, "%s\n", slotless ? "no event state" : "an event slot");
            std::fflush(stderr);
            _exit(slotless ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "no event state");
}

// --- One turn -------------------------------------------------------------

TEST_F(Context, ATurnRunsTickPostedEventsTimersThenTheFrame) {
    Start();
    Rec().hooks[EVENT_TICK] = [](const EventInfo*, const void*) { EventAddTimer(0.0f, RecordAll, 1); };
    Post(1, "one");
    Post(2);
    Post(3, std::string(20000, 'x'));
    ASSERT_TRUE(Turn(20));
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{EVENT_TICK, EVENT_MESSAGE, EVENT_MESSAGE, EVENT_MESSAGE, EVENT_TIMER,
                                            EVENT_FRAME}));
    EXPECT_EQ(MessageCodes(), (std::vector<uint32_t>{1, 2, 3}));
    const Ev first = Of(EVENT_MESSAGE)[0];
    EXPECT_EQ(first.mode, EVENT_MODE_SOURCE);
    EXPECT_EQ(first.Word(1), 77u);
    EXPECT_EQ(first.Word(2), 3u);
    EXPECT_EQ(std::string(first.payload.begin() + 12, first.payload.end()), "one");
    EXPECT_EQ(Of(EVENT_MESSAGE)[2].payload.size(), 12u + 20000u);
    EXPECT_EQ(Of(EVENT_TICK)[0].Word(), 20u);
    EXPECT_EQ(Of(EVENT_FRAME)[0].Word(), 20u);
    EXPECT_TRUE(Of(EVENT_FRAME)[0].extra);
    EXPECT_FALSE(Of(EVENT_TICK)[0].extra);
}

// The drain takes the queue as it stands when it begins: what its own
// handlers and the frame handlers post waits for the next turn. The tick
// comes before the drain, so what the tick's handlers post is drained in
// the same turn.
TEST_F(Context, EventsPostedDuringTheDrainArriveInTheNextTurn) {
    Start();
    Rec().hooks[EVENT_TICK] = [](const EventInfo*, const void*) { Post(10); };
    Rec().hooks[EVENT_MESSAGE] = [](const EventInfo*, const void* payload) {
        uint32_t code;
        std::memcpy(&code, payload, 4);
        if (code < 12)
            Post(code + 1);
    };
    Rec().hooks[EVENT_FRAME] = [](const EventInfo*, const void*) { Post(20); };
    ASSERT_TRUE(Turn());
    EXPECT_EQ(MessageCodes(), std::vector<uint32_t>{10});
    Rec().log.clear();
    ASSERT_TRUE(Turn());
    // 11 and 20 from the last turn, in posting order, then this tick's 10.
    EXPECT_EQ(MessageCodes(), (std::vector<uint32_t>{11, 20, 10}));
    Rec().log.clear();
    Rec().hooks.erase(EVENT_TICK);
    Rec().hooks.erase(EVENT_FRAME);
    ASSERT_TRUE(Turn());
    EXPECT_EQ(MessageCodes(), (std::vector<uint32_t>{12, 11, 20}));
    Rec().log.clear();
    ASSERT_TRUE(Turn());
    EXPECT_EQ(MessageCodes(), std::vector<uint32_t>{12});
    Rec().log.clear();
    ASSERT_TRUE(Turn());
    EXPECT_TRUE(MessageCodes().empty());
}

// The frame record reaches the frame handlers with its words cleared and
// the wait reset, every time.
TEST_F(Context, TheFrameRecordIsResetBeforeEveryFrame) {
    Start();
    std::vector<EventFrame> seen;
    Rec().hooks[EVENT_FRAME] = [&seen](const EventInfo* info, const void*) {
        EventFrame* frame = static_cast<EventFrame*>(info->extra);
        seen.push_back(*frame);
        frame->word[0] = 5;
        frame->word[1] = 6;
        frame->waitMs = 7;
    };
    ASSERT_TRUE(Turn());
    ASSERT_TRUE(Turn());
    ASSERT_EQ(seen.size(), 2u);
    for (const EventFrame& frame : seen) {
        EXPECT_EQ(frame.word[0], 0u);
        EXPECT_EQ(frame.word[1], 0u);
        EXPECT_EQ(frame.waitMs, 600000u);
    }
}

// The tick carries the time since the last turn: at most 600000 ms, and
// nothing when the clock went back.
TEST_F(Context, ElapsedTimeIsClampedAndNeverNegative) {
    Start();
    ASSERT_TRUE(Turn(700000));
    EXPECT_EQ(Of(EVENT_TICK).back().Word(), 600000u);
    // Woken at a time before its last turn, the context runs with 0.
    EventContext* game = Game();
    const uint32_t last = game->lastRunTime;
    EventWakeAll(last - 10);
    EventSetFrameRate(0);
    Rec().log.clear();
    EXPECT_EQ(EventScheduleIdle(last - 5, 2), 0u);
    ASSERT_EQ(Of(EVENT_TICK).size(), 1u);
    EXPECT_EQ(Of(EVENT_TICK)[0].Word(), 0u);
    EXPECT_EQ(Game()->lastRunTime, last - 5);
}

TEST_F(Context, MapIdIsKept) {
    Rec().onStart = [] { EventContextSetMapId(42); };
    Start();
    EXPECT_EQ(Game()->mapId, 42u);
    EXPECT_ASSERT(EventContextSetMapId(1), "context");
}

// --- The end of a context ---------------------------------------------------

void CountGameEnd() { Rec().log.push_back(Ev{0xE0D, 0, {}, false}); }

TEST_F(Context, ClosingEndsTheContextAtTheEndOfItsTurn) {
    Rec().onStart = [] { EventSetGameEndProc(CountGameEnd); };
    Start();
    Rec().hooks[EVENT_TICK] = [](const EventInfo*, const void*) {
        EventContextClose();
        // Refused once the close event is queued.
        EXPECT_EQ(EventPost(EventContextGetActive(), 0, 9, nullptr, 0), 0u);
        EXPECT_EQ(EventContextGetActive()->queue.Post(EVENT_CLOSE, 0, nullptr), 0u);
    };
    Post(1);
    EXPECT_FALSE(Turn());
    // The queued events before the close are handled; no frame follows.
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{EVENT_TICK, EVENT_MESSAGE, EVENT_CLOSE, 0xE0D}));
    EXPECT_EQ(EventContextCount(), 0u);
    EXPECT_EQ(Game(), nullptr);
    EXPECT_EQ(m_mode->ShutdownSignals(), 1u);
    EXPECT_FALSE(m_mode->SchedulerRegistered());
    EXPECT_TRUE(PropIsDefault());
    EXPECT_EQ(EventScheduleIdle(ExeTimeGetMs(), 2), 0xFFFFFFFFu);
}

TEST_F(Context, AnExitRequestClosesAtTheNextTurn) {
    Start();
    Post(1);
    EventRequestExit();
    EXPECT_EQ(m_mode->ShutdownSignals(), 0u);
    EXPECT_FALSE(Turn());
    // Closed at once: what was queued is not dispatched.
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{EVENT_CLOSE}));
    EXPECT_EQ(m_mode->ShutdownSignals(), 1u);
}

TEST_F(Context, AnExitRequestWithoutContextsSignalsTheShutdownAtOnce) {
    EventRequestExit();
    EXPECT_EQ(m_mode->ShutdownSignals(), 1u);
}

PropContext* s_created = nullptr;
void* SeeCreation() {
    s_created = PropContextGet();
    return nullptr;
}

TEST_F(Context, AContextCreatedAfterTheExitRequestIsNeverScheduled) {
    EventRequestExit();
    PropRegisterSlotCreate(PROP_SLOTS - 1, SeeCreation);
    EventContextCreate(StartAndRecord, 0, nullptr);
    PropRegisterSlotCreate(PROP_SLOTS - 1, nullptr);
    EXPECT_EQ(EventContextCount(), 1u);
    EXPECT_EQ(Game(), nullptr);
    EXPECT_FALSE(EventTestRunTurn());
    EXPECT_EQ(EventScheduleIdle(ExeTimeGetMs(), 2), 0xFFFFFFFFu);
    EXPECT_TRUE(Rec().log.empty());
    ASSERT_NE(s_created, nullptr);
    PropContextDestroy(s_created);   // what the product never does
    EXPECT_EQ(EventContextCount(), 0u);
}

// --- Pacing ------------------------------------------------------------------

// At 60 frames per second the period is 16666 us. The context's last turn
// began at frame start F and took 2 ms: 14666 us of the period remain, so
// it is due at F + 14 ms. Each row calls the scheduler once at F + at.
struct PaceCase {
    const char* name;
    uint64_t atUs;
    uint32_t worker;
    uint32_t result;
    std::vector<uint32_t> sleeps;   // ms; 0 is a yield
    bool runs;
};

TEST(EventPacing, TheSchedulerSleepsYieldsOrSpinsToTheFrame) {
    const PaceCase cases[] = {
        {"12 ms before due: sleep", 2000, 2, 0, {1}, false},
        {"2 ms before due: sleep", 12000, 2, 0, {1}, false},
        {"1 ms before due: yield", 13000, 2, 0, {0}, false},
        {"due, 2666 us left: yield", 14000, 2, 0, {0}, false},
        {"266 us left: yield", 16400, 2, 0, {0}, false},
        {"216 us left: spin and run", 16450, 2, 0, {1}, true},
        {"period over: run", 20000, 2, 0, {1}, true},
        {"the other worker", 16450, 1, 1, {}, false},
        {"the other worker, early", 2000, 1, 1, {}, false},
    };
    for (const PaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        SysFakeClock clock;
        EventManualMode mode;
        Rec() = Recording{};
        uint32_t frames = 0;
        Rec().onStart = [&clock] { clock.AdvanceMs(2); };   // the turn's work
        Rec().hooks[EVENT_FRAME] = [&frames](const EventInfo*, const void*) { ++frames; };

        EXPECT_EQ(EventScheduleIdle(ExeTimeGetMs(), 2), 0xFFFFFFFFu) << "no context yet";
        EXPECT_TRUE(clock.Sleeps().empty());
        EventContextCreate(StartAndRecord, 0, nullptr);
        EventSetFrameRate(60);
        clock.AdvanceMs(17);
        const uint64_t frameStart = clock.NowNs();
        // The start turn: its period began at once (the last began at
        // creation, 17 ms ago).
        EXPECT_EQ(EventScheduleIdle(ExeTimeGetMs(), 2), 0u);
        ASSERT_EQ(Rec().log.size(), 1u);
        EXPECT_EQ(Game()->priority.DueTime(), Game()->lastRunTime + 14);
        EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{1});
        clock.ClearSleeps();

        clock.AdvanceNs(frameStart + c.atUs * 1000 - clock.NowNs());
        const uint32_t now = ExeTimeGetMs();
        clock.SetReadStepNs(1000);   // a spin sees time pass
        EXPECT_EQ(EventScheduleIdle(now, c.worker), c.result);
        clock.SetReadStepNs(0);
        EXPECT_EQ(clock.Sleeps(), c.sleeps);
        EXPECT_EQ(frames, c.runs ? 1u : 0u);
        if (c.runs && c.atUs < 16667) {
            EXPECT_GE(clock.NowNs(), frameStart + 16666000) << "spun to the end of the period";
        }
        Rec().hooks.clear();
        Rec().onStart = nullptr;
    }
}

TEST(EventPacing, UnpacedTheContextRunsAtEveryCallWithoutSleeping) {
    SysFakeClock clock;
    EventManualMode mode;
    Rec() = Recording{};
    EventContextCreate(StartAndRecord, 0, nullptr);
    for (int call = 0; call < 4; ++call)
        EXPECT_EQ(EventScheduleIdle(ExeTimeGetMs(), 2), 0u);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{EVENT_START, EVENT_TICK, EVENT_FRAME, EVENT_TICK, EVENT_FRAME,
                                            EVENT_TICK, EVENT_FRAME}));
    EXPECT_TRUE(clock.Sleeps().empty());
    // Worker 2 saw it first: worker 1 is told to leave it.
    EXPECT_EQ(EventScheduleIdle(ExeTimeGetMs(), 1), 1u);
    EXPECT_EQ(Game()->owner, 2u);
    Rec() = Recording{};
}

TEST(EventPacing, FrameRateSetsThePeriod) {
    SysFakeClock clock;
    EventManualMode mode;
    Rec() = Recording{};
    Rec().hooks[EVENT_FRAME] = [&clock](const EventInfo*, const void*) { clock.AdvanceMs(5); };
    EventContextCreate(StartAndRecord, 0, nullptr);
    EventSetFrameRate(30);   // 33333 us
    clock.AdvanceMs(40);
    EventScheduleIdle(ExeTimeGetMs(), 2);   // start turn
    clock.AdvanceMs(40);
    clock.SetReadStepNs(1000);
    EventScheduleIdle(ExeTimeGetMs(), 2);   // a frame of 5 ms
    clock.SetReadStepNs(0);
    EXPECT_EQ(Game()->priority.DueTime(), Game()->lastRunTime + 28);
    Rec() = Recording{};
}

// A due time past a wrap of the clock is still ahead of a time before it:
// the scheduler sleeps instead of asking again at once for the rest of the
// frame.
TEST(EventPacing, ADueTimePastTheWrapIsAhead) {
    SysFakeClock clock;
    EventManualMode mode;
    Rec() = Recording{};
    EventContextCreate(StartAndRecord, 0, nullptr);
    EventSetFrameRate(60);
    EventWakeAll(0x00000005);
    EXPECT_EQ(EventScheduleIdle(0xFFFFFFFE, 2), 0u);
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{1}) << "7 ms ahead";
    EXPECT_TRUE(Rec().log.empty());
    Rec() = Recording{};
}

// --- Threads -----------------------------------------------------------------

// Producers on other threads post while the context runs its turns: every
// message arrives once, each producer's in its order.
TEST_F(Context, MessagesFromOtherThreadsArriveInTheirOrder) {
    Start();
    constexpr uint32_t PRODUCERS = 3;
    constexpr uint32_t EACH = 3000;
    EventContext* game = Game();
    std::atomic<uint32_t> finished{0};
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < PRODUCERS; ++p)
        producers.emplace_back([&, p] {
            for (uint32_t i = 0; i < EACH; ++i)
                EXPECT_EQ(EventPost(game, p, i, &i, sizeof(i)), 1u);
            ++finished;
        });
    std::vector<uint32_t> next(PRODUCERS, 0);
    uint32_t received = 0;
    Rec().hooks[EVENT_MESSAGE] = [&](const EventInfo*, const void* payload) {
        const uint32_t* words = static_cast<const uint32_t*>(payload);
        ASSERT_LT(words[1], PRODUCERS);
        EXPECT_EQ(words[0], next[words[1]]);
        next[words[1]] = words[0] + 1;
        ++received;
    };
    while (finished.load() < PRODUCERS || received < PRODUCERS * EACH) {
        ASSERT_TRUE(Turn(1));
        Rec().log.clear();
    }
    for (std::thread& t : producers)
        t.join();
    EXPECT_EQ(received, PRODUCERS * EACH);
}

// The product's way: the first context starts the workers, one of them runs
// every turn, and the main thread leaves IoRun when the context ends.
std::atomic<uint32_t> s_workerFrames{0};
std::atomic<uint32_t> s_turnThread{0};
std::atomic<bool> s_otherThread{false};

void WorkerFrame(const EventInfo*, const void*) {
    const uint32_t me = SysGetCurrentThreadId();
    uint32_t expected = 0;
    if (!s_turnThread.compare_exchange_strong(expected, me) && expected != me)
        s_otherThread = true;
    if (++s_workerFrames == 20)
        EventContextClose();
}

void WorkerStart(const EventInfo*, const void*) {
    EventSetFrameRate(0);
    EventAddHandler(EVENT_FRAME, WorkerFrame, 0);
}

TEST(EventWorkers, TheGameContextRunsOnOneWorkerUntilItEnds) {
    s_workerFrames = 0;
    s_turnThread = 0;
    s_otherThread = false;
    EventContextCreate(WorkerStart, 0, nullptr);
    IoRun();
    EXPECT_EQ(s_workerFrames.load(), 20u);
    EXPECT_FALSE(s_otherThread.load());
    EXPECT_NE(s_turnThread.load(), SysGetCurrentThreadId());
    EXPECT_EQ(EventContextCount(), 0u);
    EventSchedulerReset();   // the ended context requested the exit
    EventOsResetState();
}

// --- The turn's guard ---------------------------------------------------------

std::vector<std::pair<std::string, std::string>> s_sections;
int s_filterCalls = 0;

void AppendSection(const char* section, const char* text) { s_sections.emplace_back(section, text); }
int CrashFilter(const SysExceptionRecord*, SysContext*) {
    ++s_filterCalls;
    return SYS_EXCEPTION_EXECUTE_HANDLER;
}
const EventCrashHooks s_hooks = {AppendSection, CrashFilter};

TEST_F(Context, TheGuardStepsOverBreakpointsAndReportsTheRest) {
    s_sections.clear();
    s_filterCalls = 0;
    EventSetCrashHooks(&s_hooks);
    static const uint8_t code[] = {0xCC, 0x90, 0xCC, 0xC3, 0xCC, 0xCC};
    struct Case {
        const char* name;
        uint32_t exception;
        uintptr_t address;
        int result;
    };
    const Case cases[] = {
        {"breakpoint before other code", SYS_EXCEPTION_BREAKPOINT, uintptr_t(&code[0]), -1},
        {"breakpoint before a return", SYS_EXCEPTION_BREAKPOINT, uintptr_t(&code[2]), 0},
        {"two breakpoints", SYS_EXCEPTION_BREAKPOINT, uintptr_t(&code[4]), 0},
        {"breakpoint where nothing can be read", SYS_EXCEPTION_BREAKPOINT, 16, -1},
        {"access violation", SYS_EXCEPTION_ACCESS_VIOLATION, uintptr_t(&code[0]), 0},
    };
    // Outside a turn the guard is not there.
    SysExceptionRecord record{};
    SysContext registers{};
    record.code = SYS_EXCEPTION_ACCESS_VIOLATION;
    EXPECT_EQ(EventTurnExceptionFilter(&record, &registers), 0);
    EXPECT_TRUE(s_sections.empty());

    Rec().onStart = [] { EventContextSetMapId(7); };
    Start();
    Rec().hooks[EVENT_FRAME] = [&cases](const EventInfo*, const void*) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SysExceptionRecord record{};
            record.code = c.exception;
            record.address = c.address;
            SysContext registers{};
            registers.rip = c.address;
            const size_t reports = s_sections.size();
            EXPECT_EQ(EventTurnExceptionFilter(&record, &registers), c.result);
            if (c.result == -1) {
                EXPECT_EQ(registers.rip, c.address + 1);
                EXPECT_EQ(s_sections.size(), reports);
            } else {
                EXPECT_EQ(registers.rip, c.address);
                EXPECT_EQ(s_sections.size(), reports + 1);
            }
        }
    };
    ASSERT_TRUE(Turn(3723000));   // 1 h 2 min 3 s after creation
    ASSERT_EQ(s_sections.size(), 3u);
    EXPECT_EQ(s_sections[0].first, "Game Context");
    EXPECT_EQ(s_sections[0].second, "MapId: 7\r\nFlags: 0x41\r\nElapsedTime: 01:02:03\r\n");
    EXPECT_EQ(s_filterCalls, 3);
    EventSetCrashHooks(nullptr);
}

// A real breakpoint inside a turn, with the guard in the process's handler.
int GuardOnly(const SysExceptionRecord* record, SysContext* context) {
    return EventTurnExceptionFilter(record, context) == SYS_EXCEPTION_CONTINUE_EXECUTION
               ? SYS_EXCEPTION_CONTINUE_EXECUTION
               : SYS_EXCEPTION_EXECUTE_HANDLER;
}

void SayToStderr(const char* section, const char* text) {
    std::fprintf(stderr, "[%s]\n%s", section, text);
    std::fflush(stderr);
}
const EventCrashHooks s_stderrHooks = {SayToStderr, nullptr};

__attribute__((noinline)) void BreakAndGoOn() { asm volatile("int3\n\tnop" ::: "memory"); }
__attribute__((noinline)) void BreakBeforeReturn() { asm volatile("int3\n\tret" ::: "memory"); }

class GuardDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GuardDeathTest, ABreakpointInATurnIsSteppedOverOthersEndTheProcess) {
    auto run = [](void (*fault)()) {
        SysFakeClock clock;
        EventManualMode mode;
        SysDebugInstall(GuardOnly);
        EventSetCrashHooks(&s_stderrHooks);
        Rec() = Recording{};
        Rec().hooks[EVENT_FRAME] = [fault](const EventInfo*, const void*) {
            fault();
            std::fprintf(stderr, "went on\n");
        };
        EventContextCreate(StartAndRecord, 0, nullptr);
        EventTestRunTurn();
        EventTestRunTurn();
        _exit(7);
    };
    EXPECT_EXIT(run(BreakAndGoOn), ::testing::ExitedWithCode(7), "went on");
    EXPECT_EXIT(run(BreakBeforeReturn), ::testing::KilledBySignal(SIGTRAP),
                "\\[Game Context\\]\nMapId: 0\r\nFlags: 0x41\r\nElapsedTime: 00:00:00");
}

}  // namespace
