/*
 * Runs the frame system inside a test and records what its frame classes receive. Messages reach
 * templated recorder procedures that log them in one shared state, then pass them to a test's
 * handler or on to the base procedure. The fixture builds a fake clock, a recording device and a
 * window, starts the frame system in a first event turn and stops it in a last one. Input helpers
 * post window messages, and queued work waits in a shared list, so a test must run a turn before
 * it can expect their effect.
 */
#include "engine/frame/frame_testing.h"
#include "engine/frame/framestart_testing.h"

#include "base/file/file.h"
#include "base/rtl/context/prop.h"
#include "engine/frame/frame_record.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"
#include "sys/user/user_testing.h"

#include <cstdio>
#include <map>

namespace frametest {

namespace {

struct RecClassDef {
    FrameProc base = nullptr;
    uint32_t baseFlags = 0;
    uintptr_t baseCreateParam = 0;
    uint32_t setStyles = 0;
    uint32_t clearStyles = 0;
    std::map<uint32_t, Handler> handlers;
};

// Shared by the recorder classes, so the log keeps one arrival order across them.
struct RecState {
    RecClassDef classes[REC_CLASSES];
    std::vector<Msg> log;
};

// Built on first use and kept for the life of the process, which is why RecReset has to clear it
// between tests.
RecState& Rec() {
    static RecState s_rec;
    return s_rec;
}

// A frame procedure carries no state pointer, so the class number is compiled in as N: each
// instantiation is a distinct function that finds its own definition.
template <uint32_t N>
int32_t RecProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    RecClassDef& def = Rec().classes[N];
    Msg entry{N, hdr->frameId, hdr->msgId, reinterpret_cast<uintptr_t>(msg), hdr->reserved, hdr->flags};
    if ((hdr->msgId == FRAME_MSG_NOTIFY || hdr->msgId == FRAME_MSG_CHILD_NOTIFY) && msg) {
        const FrameNotifyMsg* notify = static_cast<const FrameNotifyMsg*>(msg);
        entry.child = notify->childId;
        entry.notifyId = notify->notifyId;
    }
    // For a create message the logged word is the value msg points at, the create parameter; with
    // a null msg it stays 0. Other messages keep the pointer itself as a number.
    if (hdr->msgId != FRAME_MSG_NOTIFY && hdr->msgId != FRAME_MSG_CHILD_NOTIFY && hdr->msgId != FRAME_MSG_CLASS_INIT)
        entry.word = hdr->msgId == FRAME_MSG_CREATE && msg ? *static_cast<const uintptr_t*>(msg) : entry.word;
    if (hdr->msgId == FRAME_MSG_CLASS_INIT)
        entry.word = 0;
    // Logged before any handler or base procedure runs, so messages sent from inside a handler
    // appear after the one that caused them.
    Rec().log.push_back(entry);
    // The definition is handed over here. Styles are set first and cleared second, so a bit in
    // both masks ends up clear: styles 1, set 6, clear 3 gives 7 and then 4.
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        FrameClassInitMsg* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = def.base;
        init->baseFlags = def.baseFlags;
        init->baseCreateParam = def.baseCreateParam;
        *init->styles = (*init->styles | def.setStyles) & ~def.clearStyles;
    }
    auto it = def.handlers.find(hdr->msgId);
    if (it != def.handlers.end()) {
        // Running the copy keeps the closure and its captures alive even if RecOn overwrites or
        // erases the map entry during the call.
        Handler copy = it->second;   // the handler may replace itself
        return copy(hdr, msg, out);
    }
    // A handler replaces the base procedure unless it calls it itself; without one the message
    // goes down the chain. A message with no frame id has no frame to continue with and returns 0.
    if (hdr->frameId)
        return FrameCallBaseProc(hdr, msg, out);
    return 0;
}

constexpr FrameProc s_procs[REC_CLASSES] = {RecProc<0>, RecProc<1>, RecProc<2>, RecProc<3>,
                                            RecProc<4>, RecProc<5>, RecProc<6>, RecProc<7>};

// The device the start handler hands to the frame system, and the work
// queued for the next turn.
HGrDevice s_startDevice = nullptr;
void (*s_start)(HGrDevice) = FrameInitialize;
void (*s_stop)() = FrameShutdown;
std::vector<std::function<void()>> s_inTurn;

// The list is swapped out before running, so work that queues more work neither disturbs this loop
// nor runs in the same turn; the addition waits for the next one.
void RunInTurn(const EventInfo*, const void*) {
    std::vector<std::function<void()>> work;
    work.swap(s_inTurn);
    for (auto& fn : work)
        fn();
}

void OnStart(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, RunInTurn, 1000);
    s_start(s_startDevice);
}

}  // namespace

// Null selects the default for that side. The choice outlives a test, since neither SetUp nor
// TearDown resets it.
void FrameTestSetStartUp(void (*start)(HGrDevice), void (*stop)()) {
    s_start = start ? start : FrameInitialize;
    s_stop = stop ? stop : FrameShutdown;
}

FrameProc RecClass(uint32_t n) {
    ASSERT(n < REC_CLASSES);
    return s_procs[n];
}

// Read only while FRAME_MSG_CLASS_INIT is handled, so call it before making the class's first
// frame; a later call has no effect until that message comes again.
void RecSetBase(uint32_t n, FrameProc base, uint32_t baseFlags, uintptr_t baseCreateParam) {
    RecClassDef& def = Rec().classes[n];
    def.base = base;
    def.baseFlags = baseFlags;
    def.baseCreateParam = baseCreateParam;
}

void RecSetStyles(uint32_t n, uint32_t set, uint32_t clear) {
    Rec().classes[n].setStyles = set;
    Rec().classes[n].clearStyles = clear;
}

// An empty handler removes the entry, and the message then falls through to the base procedure
// again.
void RecOn(uint32_t n, uint32_t msgId, Handler handler) {
    if (handler)
        Rec().classes[n].handlers[msgId] = std::move(handler);
    else
        Rec().classes[n].handlers.erase(msgId);
}

// The live log, not a copy: it grows as messages arrive, so references to its elements do not
// survive a turn. RecLogOf returns a copy instead.
std::vector<Msg>& RecLog() { return Rec().log; }

std::vector<Msg> RecLogOf(uint32_t n) {
    std::vector<Msg> out;
    for (const Msg& m : Rec().log)
        if (m.cls == n)
            out.push_back(m);
    return out;
}

// Ids in arrival order over the recorder classes. Where one recorder is the base of another, a
// message passed down is listed once for each class it reaches.
std::vector<uint32_t> RecIds(FrameId frame) {
    std::vector<uint32_t> ids;
    for (const Msg& m : Rec().log)
        if (m.frame == frame)
            ids.push_back(m.msgId);
    return ids;
}

void RecClear() { Rec().log.clear(); }

void RecReset() {
    for (RecClassDef& def : Rec().classes)
        def = RecClassDef{};
    Rec().log.clear();
}

FrameId MakeFrame(FrameId parent, uint32_t n, uint32_t styles, int32_t code, const char16_t* name,
                  uintptr_t createParam) {
    return FrameCreate(parent, styles, code, RecClass(n), createParam, name);
}

void FrameTest::SetUp() {
    ASSERT_EQ(SysUserTestReset(), 0u) << "windows left by an earlier test";
    RecReset();
    GrReadbackReset();
    if (!ArchiveHasDefault()) {
        std::u16string path;
        // Going through uint8_t keeps a byte above 0x7f from being sign-extended: 0xE9 becomes
        // 0x00E9, not 0xFFE9.
        for (char c : ZvTestTempDir() + "/frame_test.dat")
            path += c == '/' ? u'\\' : char16_t(uint8_t(c));
        m_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(m_archive) << "the test's archive";
        ArchiveSetDefault(m_archive);
    }
    GrTestSetCaps(m_caps);
    m_log = std::make_unique<LogCapture>();
    m_clock = std::make_unique<SysFakeClock>();
    m_mode = std::make_unique<EventManualMode>();
    m_device = GrReadbackDeviceCreate();
    m_window = EventTestCreateGameWindow(1024, 768);
    // OnStart takes no device argument and reads this variable, so it must be set before the turn
    // that runs the start handler.
    s_startDevice = m_device;
    EventContextCreate(OnStart, 0, nullptr);
    ASSERT_TRUE(EventTestRunTurn());
    ASSERT_TRUE(FrameIsValid(1));
    FrameCheckInvariants();
}

// Runs once, so a test may call it early to check the shutdown and TearDown will not repeat it.
// The stop function is queued to run inside an event turn, and the leak counts are read after that
// turn.
void FrameTest::Shutdown() {
    if (m_shutdown)
        return;
    m_shutdown = true;
    InTurn([] { s_stop(); });
    m_clock->AdvanceMs(16);
    EventTestRunTurn();
    EXPECT_EQ(FrameGetLiveCount(), 0u) << "frames left";
    EXPECT_EQ(FrameClassTableCount(), 0u) << "classes left registered";
    // The device keeps the last cursor the frame system gave it until it is
    // set again: the device's reference, not one the frames left.
    GrDeviceSetCursor(m_device, nullptr, nullptr);
    EXPECT_EQ(GrReadbackLiveObjects(), 0u) << "graphics objects left: " << GrReadbackDescribeLive();
}

// Returns the path written, or an empty string when no frame was recorded or the write failed.
std::string FrameTest::WriteDrawnPicture(const char* name) {
    if (GrReadbackFrames().empty())
        return "";
    std::string path = ZvTestTempDir() + "/" + name + ".ppm";
    float width = 0;
    float height = 0;
    FrameGetUiSize(&width, &height);
    return GrReadbackWritePpm(GrReadbackFrames().back(), path.c_str(), uint32_t(width), uint32_t(height)) ? path : "";
}

void FrameTest::TearDown() {
    // The picture needs the UI size from the frame system, so it is written before shutdown.
    if (HasFailure() && !m_shutdown) {
        std::string path = WriteDrawnPicture(::testing::UnitTest::GetInstance()->current_test_info()->name());
        if (!path.empty())
            std::printf("the last frame drawn: %s\n", path.c_str());
    }
    // Handlers may hold the test body's locals; shutdown must not run them.
    Shutdown();
    RecReset();
    s_inTurn.clear();
    // The test itself may already have destroyed the window.
    if (m_window && SysIsWindow(m_window))
        SysDestroyWindow(m_window);
    m_window = nullptr;
    m_mode.reset();
    SysMsg msg;
    // Drains what is still queued so that no message carries over into the next test.
    while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
    }
    // Drops the fixture's reference; the count reaches zero only if nobody else still holds the
    // device.
    HandleClose(m_device);
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_DEVICE), 0u) << "the device outlived the context";
    HandleCloseSafe(m_archive);
    m_archive = nullptr;
    m_clock.reset();
    m_log.reset();
    EXPECT_EQ(SysUserTestReset(), 0u) << "windows left by this test";
}

// Time moves before the turn, so the turn sees ms as elapsed; the invariants are checked on the
// state it leaves.
void FrameTest::Step(uint32_t ms) {
    m_clock->AdvanceMs(ms);
    EventTestRunTurn();
    FrameCheckInvariants();
}

// Runs in the next turn, in the order queued. Anything captured by reference must live until then.
void FrameTest::InTurn(std::function<void()> fn) { s_inTurn.push_back(std::move(fn)); }

// Client coordinates, remembered for later Press, Release and Wheel calls. Each is cut to 16 bits
// so a negative x cannot spill into y: (-1, 2) packs to 0x0002FFFF.
void FrameTest::Mouse(int32_t x, int32_t y) {
    m_mouseX = x;
    m_mouseY = y;
    SysPostMessage(m_window, SYS_WM_MOUSEMOVE, m_buttons, intptr_t(uint16_t(x) | uint32_t(uint16_t(y)) << 16));
}

namespace {

// The two X buttons share their messages, so which tells them apart in the high word of wParam; it
// is 0 for the others.
struct ButtonMessages {
    uint32_t down, up, mask, which;
};
constexpr ButtonMessages s_buttonMessages[5] = {
    {SYS_WM_LBUTTONDOWN, SYS_WM_LBUTTONUP, SYS_MK_LBUTTON, 0},
    {SYS_WM_MBUTTONDOWN, SYS_WM_MBUTTONUP, SYS_MK_MBUTTON, 0},
    {SYS_WM_RBUTTONDOWN, SYS_WM_RBUTTONUP, SYS_MK_RBUTTON, 0},
    {SYS_WM_XBUTTONDOWN, SYS_WM_XBUTTONUP, SYS_MK_XBUTTON1, SYS_XBUTTON1},
    {SYS_WM_XBUTTONDOWN, SYS_WM_XBUTTONUP, SYS_MK_XBUTTON2, SYS_XBUTTON2},
};

}  // namespace

void FrameTest::Press(uint32_t button) {
    ASSERT(button < 5);
    const ButtonMessages& b = s_buttonMessages[button];
    // Updated before posting: a down message includes its own button in the mask, while Release
    // clears the bit first so that an up message does not.
    m_buttons |= b.mask;
    SysPostMessage(m_window, b.down, m_buttons | b.which << 16,
                   intptr_t(uint16_t(m_mouseX) | uint32_t(uint16_t(m_mouseY)) << 16));
}

void FrameTest::Release(uint32_t button) {
    ASSERT(button < 5);
    const ButtonMessages& b = s_buttonMessages[button];
    m_buttons &= ~b.mask;
    SysPostMessage(m_window, b.up, m_buttons | b.which << 16,
                   intptr_t(uint16_t(m_mouseX) | uint32_t(uint16_t(m_mouseY)) << 16));
}

void FrameTest::PostEvent(uint32_t id, const void* payload, uint32_t bytes) {
    ASSERT(EventTestPost(id, bytes, payload));
}

// Unlike the other mouse messages, the wheel carries screen coordinates, hence the conversion. The
// delta is a signed 16-bit value in the high word: -120 becomes 0xFF88.
void FrameTest::Wheel(int32_t delta) {
    SysPoint point{m_mouseX, m_mouseY};
    SysClientToScreen(m_window, &point);
    SysPostMessage(m_window, SYS_WM_MOUSEWHEEL, m_buttons | uint32_t(uint16_t(int16_t(delta))) << 16,
                   intptr_t(uint16_t(point.x) | uint32_t(uint16_t(point.y)) << 16));
}

// Starts from the system cursor, not from the last Mouse call, and leaves the remembered position
// alone, so a following Press still uses the old one.
void FrameTest::MouseRelative(int32_t dx, int32_t dy) {
    SysPoint point{};
    SysGetCursorPos(&point);
    point.x += dx;
    point.y += dy;
    SysScreenToClient(m_window, &point);
    SysPostMessage(m_window, SYS_WM_MOUSEMOVE, m_buttons,
                   intptr_t(uint16_t(point.x) | uint32_t(uint16_t(point.y)) << 16));
}

void FrameTest::Key(uint32_t virtualKey, uint32_t scanCode, bool down) {
    // Repeat count 1 in the low word, scan code from bit 16; a release also sets bits 30 and 31.
    // Scan code 0x1E gives 0x001E0001 down and 0xC01E0001 up.
    uint32_t lParam = scanCode << 16 | 1;
    if (!down)
        lParam |= 0xC0000000u;
    SysPostMessage(m_window, down ? SYS_WM_KEYDOWN : SYS_WM_KEYUP, virtualKey, intptr_t(lParam));
}

void FrameTest::Char(char16_t character) { SysPostMessage(m_window, SYS_WM_CHAR, character, 1); }

void FrameTest::Resize(uint32_t width, uint32_t height) {
    SysPostMessage(m_window, SYS_WM_SIZE, 0, intptr_t(uint16_t(width) | uint32_t(uint16_t(height)) << 16));
}

void FrameTest::SetCapsLock(bool on) { SysUserOsSetKeyToggle(SYS_VK_CAPITAL, on); }

// Lists models by ascending layer, in stored order within each. The id must name a live frame, and
// no references are added to the handles returned.
std::vector<ContentModel> ContentModels(FrameId frameId) {
    const Frame* frame = FrameResolve(frameId);
    std::vector<ContentModel> out;
    for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
        for (HGrModel model : frame->content.layers[layer])
            out.push_back({layer, model});
    return out;
}

// The union of the frame's visible draws in the newest recorded frame, or nullopt if there are
// none. Draws {10, 10, 90, 40} and {100, 10, 180, 40} (left, bottom, right, top) give {10, 10,
// 180, 40}.
std::optional<GrReadbackRect> FrameTest::DrawnRect(FrameId frameId) {
    Frame* frame = FrameResolve(frameId);
    TArray<HGrModel> models;
    FrameContentGetModels(frame, &models);
    if (GrReadbackFrames().empty())
        return std::nullopt;
    std::optional<GrReadbackRect> rect;
    for (const GrReadbackDrawn& drawn : GrReadbackFrames().back().drawn)
        for (HGrModel model : models) {
            // The draw log names objects while the frame holds handles, so the handle is resolved
            // to its object before comparing.
            if (GrReadbackModelObject(model) != drawn.object || !drawn.visible)
                continue;
            if (!rect) {
                rect = drawn.rect;
                continue;
            }
            rect->left = std::min(rect->left, drawn.rect.left);
            rect->bottom = std::min(rect->bottom, drawn.rect.bottom);
            rect->right = std::max(rect->right, drawn.rect.right);
            rect->top = std::max(rect->top, drawn.rect.top);
        }
    return rect;
}

}  // namespace frametest
