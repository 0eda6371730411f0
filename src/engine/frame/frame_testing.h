// The harness of every frame system test. Linked as engine_frame_testing;
// never in the product.
//
// FrameTest runs the frame system on a game context in the event system's
// manual mode, on a fake clock, with the recording graphics front end and a
// headless game window of 1024 x 768. Step(ms) runs one turn of the context
// and then checks the frame system's invariants. Input is injected as the
// window messages the OS would send. Every test ends with FrameShutdown and
// a leak check: no frame id and no graphics object may be left.
//
// Recording classes: RecClass(n) (n < REC_CLASSES) is a class procedure
// that logs each message it receives and answers it through the lambda the
// test set with RecOn (else it passes the message to its base). RecSetBase
// gives a class its base class for the class stack.
#pragma once

#include "base/rtl/log/log_testing.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame.h"
#include "engine/gr/readback/grreadback_testing.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace frametest {

constexpr uint32_t REC_CLASSES = 8;

// One message as a recording class received it.
struct Msg {
    uint32_t cls;           // the recording class's number
    FrameId frame;
    uint32_t msgId;
    uintptr_t word;         // the message pointer itself (value messages)
    uint32_t classIndex;    // hdr.reserved
    uint32_t flags;         // hdr.flags
    // Notifications (46, 47): what the record said.
    FrameId child = 0;
    uint32_t notifyId = 0;
    bool operator==(const Msg& other) const = default;
};

using Handler = std::function<int32_t(const FrameMsgHdr* hdr, void* msg, void* out)>;

FrameProc RecClass(uint32_t n);
// The class's base in the class stack, and what the base gets.
void RecSetBase(uint32_t n, FrameProc base, uint32_t baseFlags = 0, uintptr_t baseCreateParam = 0);
// Styles the class sets and clears during its class set-up.
void RecSetStyles(uint32_t n, uint32_t set, uint32_t clear = 0);
// Answers msgId for class n; the handler replaces the base call.
void RecOn(uint32_t n, uint32_t msgId, Handler handler);
// Every message class n received, in order (all classes: RecLog()).
std::vector<Msg>& RecLog();
std::vector<Msg> RecLogOf(uint32_t n);
// The message ids a frame received, through any recording class,
// optionally without the class messages 4, 5 and 6.
std::vector<uint32_t> RecIds(FrameId frame);
void RecClear();
// Forgets handlers, bases and the log.
void RecReset();

// The content of a frame as its layers hold it now: each model with its
// layer, layer by layer in the order it was added. The handles stay valid
// until the frame repaints those layers.
struct ContentModel {
    uint32_t layer;
    HGrModel model;
};
std::vector<ContentModel> ContentModels(FrameId frame);

// A frame of recording class n under parent (0: the root).
FrameId MakeFrame(FrameId parent, uint32_t n = 0, uint32_t styles = 0, int32_t code = 0,
                  const char16_t* name = nullptr, uintptr_t createParam = 0);

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One turn of the game context, ms after the previous one, then the
    // invariant check.
    void Step(uint32_t ms = 16);
    // Runs fn inside the next turn, with the game context current.
    void InTurn(std::function<void()> fn);
    // OS input: client pixels, y down from the window's top.
    void Mouse(int32_t x, int32_t y);
    // Buttons 0 left, 1 middle, 2 right, 3 and 4 the extra ones.
    void Press(uint32_t button = 0);
    void Release(uint32_t button = 0);
    // An event of the input layer as it is (the input method's, say), for
    // the next turn.
    void PostEvent(uint32_t id, const void* payload, uint32_t bytes);
    // The wheel turned by delta (120 a notch) where the mouse is.
    void Wheel(int32_t delta);
    // While a frame has captured the mouse (FrameCaptureMouse): the mouse
    // moved by (dx, dy) pixels, y down, from where the capture holds it.
    void MouseRelative(int32_t dx, int32_t dy);
    void Key(uint32_t virtualKey, uint32_t scanCode, bool down);
    void Char(char16_t character);
    // The game window's client size changes (0 is allowed: a minimised window).
    void Resize(uint32_t width, uint32_t height);
    // The keyboard's Caps Lock light, as the OS input queue reports it.
    void SetCapsLock(bool on);
    // The rectangle (UI units) that the frame's models covered in the last
    // frame the device ended; none when nothing of it was drawn.
    std::optional<GrReadbackRect> DrawnRect(FrameId frame);
    // A picture of the last drawn frame (see GrReadbackWritePpm) in the test's
    // temporary folder; TearDown writes one for a failed test.
    std::string WriteDrawnPicture(const char* name);
    // FrameShutdown and the leak check, once; TearDown does it if the test
    // did not.
    void Shutdown();

    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    std::unique_ptr<LogCapture> m_log;
    HGrDevice m_device = nullptr;
    // The program's default archive, empty: the product reads its art
    // through an open archive, where art named by file id is not found.
    HHandle m_archive = nullptr;
    SysHwnd m_window = nullptr;
    int32_t m_mouseX = 0;
    int32_t m_mouseY = 0;
    uint32_t m_buttons = 0;
    bool m_shutdown = false;
    // The device's capabilities at start-up: a test fixture that wants the
    // software cursor clears GR_CAPS_HW_CURSOR in its constructor.
    uint32_t m_caps = GR_CAPS_HW_CURSOR;
};

}  // namespace frametest
