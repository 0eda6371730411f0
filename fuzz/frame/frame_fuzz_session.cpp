#include "frame_fuzz_session.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/gr/fnt/grfontfixed_testing.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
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

// The assertion handler, the file layer's platform part and the image
// formats (the frame system opens texture files, and solid materials are
// textures), and the test font as the fonts' source
// (chosen while no font exists).
void InstallOnce() {
    static bool s_once = [] {
        ErrorSetAssertHandler(FuzzAbortOnAssert);
        IoApiInit();
        ImgRegisterAll();
        GrFontFixedRegister();
        GrFontSelectSource("fixed");
        return true;
    }();
    (void)s_once;
}

void CheckNothingLeft(const char* target) {
    if (FrameGetLiveCount())
        FuzzFail(target, "frames left after shutdown", FrameGetLiveCount(), 0);
    const uint32_t graphics = GrTestLiveObjects() + GrFontFixedLiveCount();
    if (graphics)
        FuzzFail(target, "graphics objects left after shutdown", graphics, 0);
}

void ResetGraphics() {
    GrTestReset();
    GrTestSetCaps(0);
}

// Everything an input made goes before the input ends: libFuzzer checks
// each input for leaks only while its allocations and frees balance, and
// stops checking (and slows down) when state carries over to the next.
void ReleaseSession() {
    HandleClose(s_device);
    s_device = nullptr;
    ResetGraphics();
    GrFontFixedResetModels();
    SysUserTestReset();
}

}  // namespace

CFrameFuzzSession::CFrameFuzzSession(const char* target) : m_target(target) {
    InstallOnce();
    SysUserTestReset();
    ResetGraphics();
    m_clock.emplace();
    m_mode.emplace();
    s_device = GrTestDeviceCreate();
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
    ReleaseSession();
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
    InstallOnce();
    SysUserTestReset();
    ResetGraphics();
    s_start = start;
    {
        SysFakeClock clock;
        EventManualMode mode;
        s_device = GrTestDeviceCreate();
        EventContextCreate(OnStartOnly, 0, nullptr);
        if (!EventTestRunTurn())
            FuzzFail(target, "the context did not start", 0, 0);
        CheckNothingLeft(target);
    }
    ReleaseSession();
}

HGrDevice FrameFuzzDevice() { return s_device; }
