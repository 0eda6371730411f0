#include "frame_fuzz_session.h"

#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/gr/fake/grfont_testing.h"
#include "engine/gr/fake/gr_testing.h"
#include "sys/user/user_testing.h"
#include "testing/fuzz_input.h"

namespace {

HGrDevice s_device = nullptr;
bool s_shutdown = false;

// The frame system goes inside a turn: its teardown sends messages that
// need the context current.
void RunShutdown(const EventInfo*, const void*) {
    if (s_shutdown)
        FrameShutdown();
    s_shutdown = false;
}

void OnStart(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, RunShutdown, 100);
    FrameInitialize(s_device);
}

void (*s_start)() = nullptr;

void OnStartOnly(const EventInfo*, const void*) { s_start(); }

void InstallAssertHandler() {
    static bool s_once = [] {
        ErrorSetAssertHandler(FuzzAbortOnAssert);
        return true;
    }();
    (void)s_once;
}

void CheckNothingLeft(const char* target) {
    if (FrameGetLiveCount())
        FuzzFail(target, "frames left after shutdown", FrameGetLiveCount(), 0);
    if (GrFakeLiveObjects())
        FuzzFail(target, "graphics objects left after shutdown", GrFakeLiveObjects(), 0);
}

// Everything an input made goes before the input ends: libFuzzer checks
// each input for leaks only while its allocations and frees balance, and
// stops checking (and slows down) when state carries over to the next.
void ReleaseFakes() {
    HandleClose(s_device);
    s_device = nullptr;
    GrFakeReset();
    GrFakeFontResetModels();
    SysUserTestReset();
}

}  // namespace

CFrameFuzzSession::CFrameFuzzSession(const char* target) : m_target(target) {
    InstallAssertHandler();
    SysUserTestReset();
    GrFakeReset();
    m_clock.emplace();
    m_mode.emplace();
    s_device = GrFakeDeviceCreate();
    EventContextCreate(OnStart, 0, nullptr);
    if (!EventTestRunTurn())
        FuzzFail(m_target, "the context did not start", 0, 0);
    const uint32_t screen[2] = {1024, 768};
    Post(EVENT_WINDOW_SIZE, screen, sizeof(screen));
    Turn();
}

CFrameFuzzSession::~CFrameFuzzSession() {
    m_mode.reset();
    m_clock.reset();
    ReleaseFakes();
}

void CFrameFuzzSession::Turn(uint32_t ms) {
    m_clock->AdvanceMs(ms);
    EventTestRunTurn();
}

void CFrameFuzzSession::Post(uint32_t id, const void* payload, uint32_t bytes) {
    if (!EventTestPost(id, bytes, payload))
        FuzzFail(m_target, "post refused", id, bytes);
}

void CFrameFuzzSession::Finish() {
    s_shutdown = true;
    Turn();
    CheckNothingLeft(m_target);
}

void FrameFuzzRunAtStart(const char* target, void (*start)()) {
    InstallAssertHandler();
    SysUserTestReset();
    GrFakeReset();
    s_start = start;
    {
        SysFakeClock clock;
        EventManualMode mode;
        s_device = GrFakeDeviceCreate();
        EventContextCreate(OnStartOnly, 0, nullptr);
        if (!EventTestRunTurn())
            FuzzFail(target, "the context did not start", 0, 0);
        CheckNothingLeft(target);
    }
    ReleaseFakes();
}

HGrDevice FrameFuzzDevice() { return s_device; }
