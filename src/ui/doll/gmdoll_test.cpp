// The character doll in a view frame, on a recording figure that stands in
// for the composites: messages 70 to 83, the yaw and zoom glides stepped on
// the fake clock, poses (pending until the figure is ready, unknown ones
// kept out), the turn and zoom by mouse, the held animation, the lights it
// sets and the backdrop.
#include "ui/doll/gmdoll.h"

#include "base/rtl/log/log_testing.h"
#include "base/rtl/shared/handle.h"
#include "download/dnarchive.h"
#include "download/dnarchive_testing.h"
#include "download/download.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "game/char/charcli.h"
#include "game/item/itemcli.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"
#include "ui/doll/uicharmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- The recording figure.

struct FigureScript {
    // Starts true so that poses apply at once; a test sets it false before making its doll to keep
    // a pose pending.
    bool ready = true;
    std::vector<GrVector3> points;   // of every action point id
    // Reported for axis 0 only; the other axes answer 0, which the figure interface reads as
    // unknown.
    float extent = 0;
    // One string per logged call, in call order and from all figures together, so tests with
    // several dolls clear it between them.
    std::vector<std::string> calls;
    std::vector<float> animated;     // the seconds of each Animate
    // Kept here and not in the figure, so a scale set by one doll is what the next doll's figure
    // reports.
    float scale = 1;
    uint32_t created = 0;
    uint32_t lastKind = 0;
};
// Borrowed from the running fixture. Figures and the factory use it without a null check, so
// TearDown destroys the frames before it clears this.
FigureScript* s_figure = nullptr;

// Holds no state of its own: each call is logged to, or answered from, the shared script, which a
// test can change while the doll lives.
class CRecordingFigure : public CGmDollFigure {
public:
    bool SetAppearance(uint32_t appearance) override {
        Log("appearance " + std::to_string(appearance));
        // True means this figure can show any word, so a changed appearance never forces a new
        // figure.
        return true;
    }
    void ApplyLook(bool plain, const GmDollLook* look, uint32_t teamColor) override {
        // Gives "look plain", "look 5" for a team colour alone, or "look override 5" when a record
        // comes with it. The record's bytes are not logged.
        Log(plain ? "look plain" : "look " + std::string(look ? "override " : "") + std::to_string(teamColor));
    }
    void SetPartMask(int32_t mask) override { Log("mask " + std::to_string(mask)); }
    void PlayAnimation(uint32_t id, uint32_t a, uint32_t b) override {
        Log("play " + std::to_string(id) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    void SetSlotItem(uint32_t slot, uint32_t item, uint32_t dye) override {
        Log("slot " + std::to_string(slot) + " " + std::to_string(item) + " " + std::to_string(dye));
    }
    HModel Model() override { return nullptr; }
    bool IsReady() override { return s_figure->ready; }
    // Leaves the model list empty: the tests look at the seconds passed and the doll's own drawn
    // count, not at drawn models.
    void Animate(float seconds, TArray<HGrModel>*) override { s_figure->animated.push_back(seconds); }
    void Restart(float) override { Log("restart"); }
    // Ignores the id, so every pose finds the same points whatever action point its table row
    // names. The points are appended, not replaced.
    void GetActionPoints(uint32_t, TArray<GrVector3>* points) override {
        for (const GrVector3& point : s_figure->points)
            points->Add(point);
    }
    float GetScale() override { return s_figure->scale; }
    void SetScale(float scale) override {
        s_figure->scale = scale;
        Log("scale");
    }
    float GetExtent(uint32_t axis) override { return axis == 0 ? s_figure->extent : 0; }
    void SetFade(uint8_t fade) override { Log("fade " + std::to_string(fade)); }

private:
    static void Log(const std::string& call) { s_figure->calls.push_back(call); }
};

// Logs its arguments in order, so kind 6, flags 0 and word 1234 become "create 6 0 1234". This is
// the first entry a new figure leaves.
CGmDollFigure* MakeRecordingFigure(uint32_t kind, uint32_t flags, uint32_t appearance) {
    ++s_figure->created;
    s_figure->lastKind = kind;
    s_figure->calls.push_back("create " + std::to_string(kind) + " " + std::to_string(flags) + " " +
                              std::to_string(appearance));
    return new CRecordingFigure;
}

// ---- Items for the dressing.
std::map<uint32_t, uint32_t>* s_liveItems = nullptr;   // id -> flags
// Both callbacks look in s_liveItems at call time, so a test decides which items exist by filling
// m_items, even after the fake is installed.
const ItemCliFake s_itemFake = {
    .validate = [](uint32_t id) { return s_liveItems->count(id) != 0; },
    .getData =
        [](uint32_t id, ItemCliData* data) {
            // An unknown id leaves the caller's record untouched. Item 14 would get 1014 in the
            // first field, 2 in the second and its flags from the map in the third.
            if (!s_liveItems->count(id))
                return false;
            *data = {id + 1000, 2, s_liveItems->at(id), 0};
            return true;
        },
};

// OnStart gets no argument from the fixture, so the device reaches it through this global.
HGrDevice s_device = nullptr;
// Work waiting for the next tick. Frame calls need the game context, so tests queue them here
// instead of calling directly.
std::vector<std::function<void()>> s_inTurn;

void RunInTurn(const EventInfo*, const void*) {
    std::vector<std::function<void()>> work;
    // The queue is emptied before anything runs, so a function that queues more does not disturb
    // this loop; the new work waits for the next tick.
    work.swap(s_inTurn);
    for (auto& fn : work)
        fn();
}

void OnStart(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, RunInTurn, 1000);
    FrameInitialize(s_device);
}

// Runs a real event context, window and frame system on a fake clock, one turn at a time. Test
// bodies stand outside the context, so they act through InTurn followed by Step, which the helpers
// below combine.
class GmDollTest : public ::testing::Test {
protected:
    // The order matters: the figure script, item fake and factory are in place before a doll can
    // exist, and the clock and manual mode before the context that runs on them.
    void SetUp() override {
        ASSERT_EQ(SysUserTestReset(), 0u);
        GrRegisterAll();
        ImgRegisterAll();
        GrTestReset();
        GrTestingStartFileLayer();
        DownloadSetEnabled(false);
        ASSERT_TRUE(DnArchiveTestingOpen());
        s_figure = &m_figure;
        s_liveItems = &m_items;
        ItemCliSetFake(&s_itemFake);
        GmDollSetFigureFactory(MakeRecordingFigure);
        m_log = std::make_unique<LogCapture>();
        m_clock = std::make_unique<SysFakeClock>();
        m_mode = std::make_unique<EventManualMode>();
        m_device = GrTestDeviceCreate();
        m_window = EventTestCreateGameWindow(1024, 768);
        // Must be set before the context is created, because OnStart hands it to FrameInitialize.
        s_device = m_device;
        EventContextCreate(OnStart, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
    }
    void TearDown() override {
        // gtest calls TearDown even after a failed ASSERT in SetUp. Without m_mode neither the
        // window nor the context was made, so there is nothing of theirs to take down.
        if (!m_mode)
            return;
        // Frames go first and the frame system after them, both inside a turn; the Step below is
        // what runs this.
        InTurn([this] {
            for (FrameId frame : m_frames)
                if (FrameIsValid(frame))
                    FrameDestroy(frame);
            FrameShutdown();
        });
        Step();
        // Leftover functions may hold references into this fixture and must not run in the next
        // test.
        s_inTurn.clear();
        if (m_window && SysIsWindow(m_window))
            SysDestroyWindow(m_window);
        m_mode.reset();
        SysMsg msg;
        // Empties the thread's message queue, so input posted here cannot reach the next test's
        // window.
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
        }
        HandleClose(m_device);
        s_device = nullptr;
        m_clock.reset();
        m_log.reset();
        // Dolls share the pair of character lights by count; a remainder here means that a
        // destroyed doll did not give up its use.
        EXPECT_EQ(UiCharModelLightUsers(), 0u);
        GrTestReset();
        EXPECT_EQ(GrTestLiveObjects(), 0u) << GrTestDescribeLive();
        DnArchiveRelease();
        DnArchiveSetFolder(u"");
        DownloadSetEnabled(true);
        GmDollSetFigureFactory(nullptr);
        ItemCliSetFake(nullptr);
        s_figure = nullptr;
        s_liveItems = nullptr;
    }
    // Moves the clock first, so the turn sees the time as passed. With 0 the turn still runs and
    // handles queued work, but glides and animation get no time.
    void Step(uint32_t ms = 16) {
        m_clock->AdvanceMs(ms);
        EventTestRunTurn();
        FrameCheckInvariants();
    }
    // Only queues. Lambdas that capture locals by reference need a Step before those locals go out
    // of scope.
    void InTurn(std::function<void()> fn) { s_inTurn.push_back(std::move(fn)); }

    FrameId Doll(uint32_t styles = 0) {
        FrameId doll = 0;
        InTurn([&] {
            // The child id grows with the number of dolls made, 100, 101 and so on, so dolls alive
            // together do not share one.
            doll = FrameCreate(0, FRAME_STYLE_VIEW | styles, int32_t(100 + m_frames.size()), GmDollProc, 0, nullptr);
            FrameSetRect(doll, {100, 100}, {400, 500});
        });
        Step();
        m_frames.push_back(doll);
        return doll;
    }
    template <class T>
    void Send(FrameId doll, uint32_t msgId, const T& record) {
        // The capture copies the record, so the message points at the lambda's own copy and a
        // temporary passed by the caller is fine. That copy is const in the lambda, hence the
        // cast.
        InTurn([=] { FrameSendMsg(doll, msgId, const_cast<T*>(&record), nullptr); });
        Step(0);
    }
    void SendValue(FrameId doll, uint32_t msgId, uintptr_t value) {
        // The value itself travels in the pointer argument. A 0 arrives as null, which is how a
        // look is taken back and a composite is cleared.
        InTurn([=] { FrameSendMsg(doll, msgId, reinterpret_cast<void*>(value), nullptr); });
        Step(0);
    }
    GmDollState State(FrameId doll) {
        GmDollState state{};
        // Fails the test if the frame is not a doll. Reading runs a turn of its own, so anything
        // waiting for the next turn may happen here, though no clock time passes.
        InTurn([&] { EXPECT_TRUE(GmDollGetState(doll, &state)); });
        Step(0);
        return state;
    }
    // A figure at the doll's feet whose head point stands 60 units up.
    FrameId PosedDoll(uint32_t pose) {
        // Up is negative z in this world, so z -60 is 60 units above the feet.
        m_figure.points = {{0, 0, -60}, {1, 0, -60}};
        const FrameId doll = Doll();
        SendValue(doll, GM_DOLL_MSG_APPEARANCE, CharCliAppearanceEncode(3, 1));
        // Names the pose kind that the doll may zoom to and allows turning. The pose itself is
        // applied only by a later GM_DOLL_MSG_VIEW.
        Send(doll, GM_DOLL_MSG_CAMERA, GmDollCamera{1, 0, pose});
        return doll;
    }
    // Real input: the mouse at a client point, buttons, motion and the wheel.
    void MouseAt(int32_t x, int32_t y) {
        // Remembered because Button and Wheel send their messages at the last point given here.
        m_mouseX = x, m_mouseY = y;
        // x goes in the low word and y in the high word. The uint16_t casts keep a negative
        // coordinate from spilling its sign bits into the other half.
        SysPostMessage(m_window, SYS_WM_MOUSEMOVE, m_buttons, intptr_t(uint16_t(x) | uint32_t(uint16_t(y)) << 16));
        Step();
    }
    // Button 0 is left, 1 middle and 2 right; the masks are the matching button bits of window
    // mouse messages.
    void Button(uint32_t button, bool down) {
        static const uint32_t masks[3] = {0x1, 0x10, 0x2};
        static const uint32_t downs[3] = {SYS_WM_LBUTTONDOWN, SYS_WM_MBUTTONDOWN, SYS_WM_RBUTTONDOWN};
        static const uint32_t ups[3] = {SYS_WM_LBUTTONUP, SYS_WM_MBUTTONUP, SYS_WM_RBUTTONUP};
        // Updated before posting, since the message carries the state after the change: a press
        // includes its own bit, a release does not.
        m_buttons = down ? m_buttons | masks[button] : m_buttons & ~masks[button];
        SysPostMessage(m_window, down ? downs[button] : ups[button], m_buttons,
                       intptr_t(uint16_t(m_mouseX) | uint32_t(uint16_t(m_mouseY)) << 16));
        Step();
    }
    void MouseRelative(int32_t dx, int32_t dy) {
        // Starts from the actual cursor, not from m_mouseX and m_mouseY, because a captured drag
        // holds the cursor and motion is measured from there. The remembered point stays as it
        // was.
        SysPoint point{};
        SysGetCursorPos(&point);
        point.x += dx;
        point.y += dy;
        SysScreenToClient(m_window, &point);
        SysPostMessage(m_window, SYS_WM_MOUSEMOVE, m_buttons, intptr_t(uint16_t(point.x) | uint32_t(uint16_t(point.y)) << 16));
        Step();
    }
    void Wheel(int32_t delta) {
        SysPoint point{m_mouseX, m_mouseY};
        // Wheel messages carry screen coordinates, unlike the other mouse messages, which use
        // client ones.
        SysClientToScreen(m_window, &point);
        // The delta is the signed high word above the button bits; 120 is one notch.
        SysPostMessage(m_window, SYS_WM_MOUSEWHEEL, m_buttons | uint32_t(uint16_t(int16_t(delta))) << 16,
                       intptr_t(uint16_t(point.x) | uint32_t(uint16_t(point.y)) << 16));
        Step();
    }

    FigureScript m_figure;
    std::map<uint32_t, uint32_t> m_items;
    std::vector<FrameId> m_frames;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<SysFakeClock> m_clock;
    // Made late in SetUp, so TearDown also uses it as the sign that setup got this far.
    std::unique_ptr<EventManualMode> m_mode;
    HGrDevice m_device = nullptr;
    SysHwnd m_window = nullptr;
    int32_t m_mouseX = 0, m_mouseY = 0;
    uint32_t m_buttons = 0;
};

// The field of view at zoom 0, in radians, about 52 degrees. Poses blend from it towards their
// own.
constexpr float FOV = 0.9075712f;

TEST_F(GmDollTest, ADollStartsFacingTheViewerAndMakesItsFigureOnFirstNeed) {
    const FrameId doll = Doll();
    GmDollState state = State(doll);
    EXPECT_FALSE(state.figure);
    EXPECT_FLOAT_EQ(state.yaw, 3.14159265f / 2);
    EXPECT_FLOAT_EQ(state.fov, FOV);
    EXPECT_FLOAT_EQ(state.lookAt.z, -34.0f);
    EXPECT_EQ(state.view, GM_DOLL_POSE_NONE);
    EXPECT_EQ(UiCharModelLightUsers(), 1u);
    Step();
    EXPECT_EQ(State(doll).drawn, 0u) << "nothing is drawn without a figure";
    SendValue(doll, GM_DOLL_MSG_APPEARANCE, 1234);
    EXPECT_TRUE(State(doll).figure);
    ASSERT_GE(m_figure.calls.size(), 2u);
    EXPECT_EQ(m_figure.calls[0], "create 6 0 1234");
    // With neither a team colour nor an override record, the composite keeps its default look.
    EXPECT_EQ(m_figure.calls[1], "look plain");
    Step();
    EXPECT_GT(State(doll).drawn, 0u);
}

TEST_F(GmDollTest, StylesChooseTheCompositeKindAndTheFlag) {
    struct Row {
        uint32_t styles;
        std::string create;
    };
    const Row rows[] = {
        {0, "create 6 0 77"},
        {GM_DOLL_STYLE_KIND7, "create 7 0 77"},
        {GM_DOLL_STYLE_COMPOSITE_FLAG, "create 6 1 77"},
    };
    for (const Row& row : rows) {
        // Dolls from earlier rows live until TearDown and write to the same log, so it is cleared
        // to make this row's creation the first entry.
        m_figure.calls.clear();
        const FrameId doll = Doll(row.styles);
        SendValue(doll, GM_DOLL_MSG_APPEARANCE, 77);
        ASSERT_FALSE(m_figure.calls.empty());
        EXPECT_EQ(m_figure.calls[0], row.create) << row.styles;
    }
}

TEST_F(GmDollTest, TheLookFollowsOverrideTeamColourAndThePlainFlag) {
    const FrameId doll = Doll();
    SendValue(doll, GM_DOLL_MSG_APPEARANCE, 1);
    struct Step_ {
        std::function<void()> send;
        std::string look;
    };
    GmDollLook look{};
    look.bytes[0] = 9;
    // The steps build on each other. The plain flag hides the colour and the record without
    // dropping them, so clearing it brings back "look override 5"; with both gone the look is
    // plain again.
    const Step_ steps[] = {
        {[&] { SendValue(doll, GM_DOLL_MSG_TEAM_COLOR, 5); }, "look 5"},
        {[&] { Send(doll, GM_DOLL_MSG_LOOK, look); }, "look override 5"},
        {[&] { Send(doll, GM_DOLL_MSG_DISPLAY_FLAGS, GmDollDisplayFlags{0, GM_DOLL_DISPLAY_PLAIN}); }, "look plain"},
        {[&] { Send(doll, GM_DOLL_MSG_DISPLAY_FLAGS, GmDollDisplayFlags{GM_DOLL_DISPLAY_PLAIN, 0}); },
         "look override 5"},
        {[&] { SendValue(doll, GM_DOLL_MSG_LOOK, 0); }, "look 5"},
        {[&] { SendValue(doll, GM_DOLL_MSG_TEAM_COLOR, 0); }, "look plain"},
    };
    for (const Step_& step : steps) {
        m_figure.calls.clear();
        step.send();
        ASSERT_FALSE(m_figure.calls.empty());
        EXPECT_EQ(m_figure.calls.back(), step.look);
    }
}

TEST_F(GmDollTest, ItemsDressTheirSlotsUnlessLocked) {
    m_items = {{11, 0}, {12, 0}, {14, 0}};
    const FrameId doll = Doll();
    SendValue(doll, GM_DOLL_MSG_APPEARANCE, 1);
    m_figure.calls.clear();
    Send(doll, GM_DOLL_MSG_SET_ITEM, GmDollItem{14, 4, 3});
    Send(doll, GM_DOLL_MSG_SET_ITEM, GmDollItem{11, 0, 0});
    Send(doll, GM_DOLL_MSG_SET_ITEM, GmDollItem{99, 12, 0});   // no such slot
    // Entries read slot, item, dye. Filling slot 0 first empties slot 1, and the item for slot 12
    // leaves no entry at all.
    EXPECT_EQ(m_figure.calls, (std::vector<std::string>{"slot 4 14 3", "slot 1 0 0", "slot 0 11 0"}));
    // Hiding slot 4 takes its item off; showing it again puts it back.
    m_figure.calls.clear();
    Send(doll, GM_DOLL_MSG_DISPLAY_FLAGS, GmDollDisplayFlags{0, GM_DOLL_DISPLAY_HIDE_4});
    Send(doll, GM_DOLL_MSG_DISPLAY_FLAGS, GmDollDisplayFlags{GM_DOLL_DISPLAY_HIDE_4, 0});
    EXPECT_EQ(m_figure.calls, (std::vector<std::string>{"slot 4 0 0", "slot 4 14 3"}));
    // A locked doll takes no items.
    const FrameId locked = Doll(GM_DOLL_STYLE_ITEMS_LOCKED);
    // Item 14 is live, so only the style can keep it out.
    Send(locked, GM_DOLL_MSG_SET_ITEM, GmDollItem{14, 2, 0});
    EXPECT_EQ(State(locked).items[2], 0u);
}

TEST_F(GmDollTest, AnItemThatIsGoneComesOffWhenTheFigureIsMade) {
    m_items = {{14, 0}};
    const FrameId doll = Doll();
    Send(doll, GM_DOLL_MSG_SET_ITEM, GmDollItem{14, 3, 0});
    // Both items arrive before the figure exists. Item 15 is not in m_items, so validation refuses
    // it, while 14 must survive the making of the figure.
    Send(doll, GM_DOLL_MSG_SET_ITEM, GmDollItem{15, 2, 0});   // not live
    SendValue(doll, GM_DOLL_MSG_APPEARANCE, 1);
    const GmDollState state = State(doll);
    EXPECT_EQ(state.items[3], 14u);
    EXPECT_EQ(state.items[2], 0u);
}

TEST_F(GmDollTest, CompactDollsScaleTheFigureTo72Units) {
    m_figure.extent = 144;
    const FrameId doll = Doll(GM_DOLL_STYLE_COMPACT);
    SendValue(doll, GM_DOLL_MSG_APPEARANCE, 1);
    // 72 / 144 = 0.5.
    EXPECT_FLOAT_EQ(m_figure.scale, 0.5f);
    // A figure of no extent keeps its scale.
    m_figure.extent = 0;
    // The script still holds the 0.5 from the first doll, which would otherwise be read as this
    // doll's result.
    m_figure.scale = 1;
    const FrameId other = Doll(GM_DOLL_STYLE_COMPACT);
    SendValue(other, GM_DOLL_MSG_APPEARANCE, 1);
    EXPECT_FLOAT_EQ(m_figure.scale, 1.0f);
}

TEST_F(GmDollTest, APoseGlidesTheZoomAndLookAtOnTheClock) {
    const FrameId doll = PosedDoll(GM_DOLL_VIEW_FACE);
    // The kind matches the one given in the camera message, so the target is full zoom; live 0
    // makes it glide there.
    Send(doll, GM_DOLL_MSG_VIEW, GmDollView{GM_DOLL_VIEW_FACE, 0});
    GmDollState state = State(doll);
    EXPECT_EQ(state.pose, GM_DOLL_VIEW_FACE);
    EXPECT_FLOAT_EQ(state.zoomTarget, 1.0f);
    // The turns so far took no clock time, so the glide has hardly begun.
    EXPECT_LT(state.zoom, 0.05f);
    const GmDollPose* face = GmDollGetPose(GM_DOLL_VIEW_FACE);
    ASSERT_NE(face, nullptr);
    float last = 0;
    // 30 steps of 50 ms give the glide 1.5 seconds, and it must never move backwards on the way.
    for (int i = 0; i < 30; ++i) {
        Step(50);
        const float zoom = State(doll).zoom;
        EXPECT_GE(zoom, last - 1e-6f);
        last = zoom;
    }
    EXPECT_GT(last, 0.9f);
    // The framing follows the zoom to the pose's point and field of view.
    state = State(doll);
    // A straight blend by zoom: -34 at zoom 0, and at zoom 1 the point's -60 plus heightOffset,
    // which lowers it because down is positive z.
    EXPECT_NEAR(state.lookAt.z, -34.0f + (-60.0f + face->heightOffset + 34.0f) * state.zoom, 0.5f);
    EXPECT_NEAR(state.fov, FOV + (face->fov - FOV) * state.zoom, 0.01f);
    // Another pose zooms back out; pose 6 while posed only drops a full zoom.
    Send(doll, GM_DOLL_MSG_VIEW, GmDollView{GM_DOLL_VIEW_BODY, 1});
    state = State(doll);
    EXPECT_FLOAT_EQ(state.zoomTarget, 0.0f);
    EXPECT_NEAR(state.zoom, 0.0f, 1e-3f) << "immediate";
    // Back to full zoom at once, so that pose 6 has a zoom to drop.
    Send(doll, GM_DOLL_MSG_VIEW, GmDollView{GM_DOLL_VIEW_FACE, 1});
    EXPECT_NEAR(State(doll).zoom, 1.0f, 1e-3f);
    Send(doll, GM_DOLL_MSG_VIEW, GmDollView{6, 0});
    EXPECT_FLOAT_EQ(State(doll).zoomTarget, 0.0f);
}

TEST_F(GmDollTest, APoseWaitsForTheFigureAndUnknownPosesAreKeptOut) {
    // Set before the doll is made, so the pose message finds a figure that is not ready.
    m_figure.ready = false;
    const FrameId doll = PosedDoll(GM_DOLL_VIEW_HEAD);
    Send(doll, GM_DOLL_MSG_VIEW, GmDollView{GM_DOLL_VIEW_HEAD, 1});
    GmDollState state = State(doll);
    EXPECT_EQ(state.pendingPose, GM_DOLL_VIEW_HEAD);
    EXPECT_EQ(state.pose, GM_DOLL_POSE_NONE);
    m_figure.ready = true;
    Step();
    state = State(doll);
    EXPECT_EQ(state.pose, GM_DOLL_VIEW_HEAD);
    EXPECT_EQ(state.pendingPose, GM_DOLL_POSE_NONE);
    // The immediate flag waited along with the pose: one step after the figure is ready the zoom
    // is already full, with no glide.
    EXPECT_NEAR(state.zoom, 1.0f, 1e-3f);
    // A pose no table row names changes nothing.
    Send(doll, GM_DOLL_MSG_VIEW, GmDollView{40, 1});
    EXPECT_EQ(State(doll).pose, GM_DOLL_VIEW_HEAD);
    // An unknown kind here does not keep the old value, as it does in the view message; the stored
    // kind falls back to none.
    Send(doll, GM_DOLL_MSG_CAMERA, GmDollCamera{1, 0, 99});
    EXPECT_EQ(State(doll).view, GM_DOLL_POSE_NONE);
}

TEST_F(GmDollTest, TheEyeCirclesTheLookAtPointByYawAndZoom) {
    const FrameId doll = PosedDoll(GM_DOLL_POSE_NONE);
    Step();
    GmDollState state = State(doll);
    // Yaw pi/2, zoom 0: the eye stands 109.18 along +y and 13.4 above.
    EXPECT_NEAR(state.eye.x, state.lookAt.x, 1e-3f);
    // At yaw pi/2 the cosine is 0 and the sine 1, so the whole distance lies along y and x does
    // not change.
    EXPECT_NEAR(state.eye.y, state.lookAt.y + 109.18f, 1e-2f);
    EXPECT_NEAR(state.eye.z, state.lookAt.z - 13.405627f, 1e-3f);
}

TEST_F(GmDollTest, DraggingTurnsTheFigureAndZoomsOnlyWithAPose) {
    const FrameId doll = PosedDoll(GM_DOLL_VIEW_FACE);
    Send(doll, GM_DOLL_MSG_VIEW, GmDollView{GM_DOLL_VIEW_FACE, 1});
    // A pose other than the camera's kind sends the zoom to 0, which leaves the wheel room to zoom
    // in below.
    Send(doll, GM_DOLL_MSG_VIEW, GmDollView{GM_DOLL_VIEW_BODY, 1});
    MouseAt(300, 300);
    Button(0, true);
    Step();   // the capture holds the cursor
    const float yaw = State(doll).yaw;
    MouseRelative(50, 0);   // captured: the motion turns the figure
    GmDollState state = State(doll);
    EXPECT_LT(state.yaw, yaw);
    // A drag moves the yaw and its target together, so the turn follows the hand without a glide.
    EXPECT_FLOAT_EQ(state.yaw, state.yawTarget);
    Button(0, false);
    // With the right button held it does not turn.
    MouseAt(300, 300);
    Button(2, true);
    Step();
    const float held = State(doll).yaw;
    MouseRelative(50, 0);
    EXPECT_FLOAT_EQ(State(doll).yaw, held);
    Button(2, false);
    MouseAt(300, 300);
    // The wheel zooms with a pose...
    const float zoom = State(doll).zoom;
    Wheel(120);
    EXPECT_GT(State(doll).zoom, zoom);
    // ...and does nothing without one.
    Send(doll, GM_DOLL_MSG_CAMERA, GmDollCamera{1, 0, GM_DOLL_POSE_NONE});
    // Read after the camera message, so that only the wheel could make a difference.
    const float still = State(doll).zoom;
    Wheel(120);
    EXPECT_FLOAT_EQ(State(doll).zoom, still);
}

TEST_F(GmDollTest, HoldingFreezesTheAnimationForThatLong) {
    const FrameId doll = PosedDoll(GM_DOLL_POSE_NONE);
    const float seconds = 2.0f;
    Send(doll, GM_DOLL_MSG_IDLE_PHASE, seconds);
    m_figure.animated.clear();
    // 30 steps of 100 ms are 3 seconds; the 2 second hold covers about 20 of them and the last
    // ones animate again.
    for (int i = 0; i < 30; ++i)
        Step(100);
    ASSERT_GE(m_figure.animated.size(), 25u);
    uint32_t frozen = 0;
    // A held doll still calls Animate each frame, with exactly 0 seconds, so frozen frames can be
    // counted by value.
    for (float s : m_figure.animated)
        frozen += s == 0.0f;
    // The range around 20 leaves room for the frames at either end of the hold.
    EXPECT_GE(frozen, 19u);
    EXPECT_LE(frozen, 22u);
    EXPECT_GT(m_figure.animated.back(), 0.0f);
    // A part mask of -1 keeps the figure still.
    SendValue(doll, GM_DOLL_MSG_PART_MASK, uintptr_t(intptr_t(-1)));
    m_figure.animated.clear();
    Step(100);
    ASSERT_FALSE(m_figure.animated.empty());
    EXPECT_EQ(m_figure.animated.back(), 0.0f);
}

TEST_F(GmDollTest, FadeAnimationsAndTheRestReachTheFigure) {
    const FrameId doll = PosedDoll(GM_DOLL_POSE_NONE);
    m_figure.calls.clear();
    Send(doll, GM_DOLL_MSG_OPACITY, 0.5f);
    Send(doll, GM_DOLL_MSG_OPACITY, 7.0f);   // held to 1
    Send(doll, GM_DOLL_MSG_ANIMATION, GmDollAnimation{100, 1, 2});
    Send(doll, GM_DOLL_MSG_ANIMATION, GmDollAnimation{GM_DOLL_ANIMATION_LIMIT, 1, 2});
    SendValue(doll, GM_DOLL_MSG_PART_MASK, 3);
    // 0.5 x 255 is 127.5, cut to 127, and 7.0 is clamped to 1 and gives 255. The animation at the
    // limit itself leaves no entry, so the limit is exclusive.
    EXPECT_EQ(m_figure.calls, (std::vector<std::string>{"fade 127", "fade 255", "play 100 1 2", "mask 3"}));
}

TEST_F(GmDollTest, AGivenCompositeIsShownAndTheOwnFigureComesBack) {
    const FrameId doll = PosedDoll(GM_DOLL_POSE_NONE);
    EXPECT_EQ(m_figure.created, 1u);
    // Without a composite handle there is nothing to go back from.
    SendValue(doll, GM_DOLL_MSG_SHOW_COMPOSITE, 0);
    EXPECT_FALSE(State(doll).figure);
    SendValue(doll, GM_DOLL_MSG_APPEARANCE, 2);
    EXPECT_EQ(m_figure.created, 2u);
    EXPECT_FALSE(State(doll).givenFigure);
}

TEST_F(GmDollTest, TheLightsFollowTheView) {
    const FrameId doll = PosedDoll(GM_DOLL_POSE_NONE);
    // A frame has to be drawn before the lights are read, because the doll sets them for its own
    // view.
    Step();
    EXPECT_GT(State(doll).drawn, 0u);
    ASSERT_NE(UiCharModelLight(1), nullptr);
    const GrTestLightInfo fill = GrTestLight(UiCharModelLight(1));
    const GmDollState state = State(doll);
    SCOPED_TRACE(testing::Message() << "yaw " << state.yaw << " light " << fill.vector.x << " " << fill.vector.y << " "
                                    << fill.vector.z);
    // Light 1 shines along the view: yaw pi/2 looks down -y.
    EXPECT_NEAR(fill.vector.x, 0.0f, 1e-5f);
    // The eye stands on the +y side of the figure, so the direction from it to the figure is -y.
    EXPECT_NEAR(fill.vector.y, -1.0f, 0.01f);
    EXPECT_NEAR(fill.vector.z, 0.0f, 1e-5f);
    // Its colour 0xFF7DCDFF at 0.3232 x 1.5: blue, green, red.
    EXPECT_NEAR(fill.diffuse[0], 255 * 0.3232f * 1.5f / 255, 1e-4f);
    // 0x7D is 125, so red comes to 125 x 0.4848 / 255, about 0.238. Index 0 is blue and index 2
    // red.
    EXPECT_NEAR(fill.diffuse[2], 125 * 0.3232f * 1.5f / 255, 1e-4f);
    const GrTestLightInfo key = GrTestLight(UiCharModelLight(0));
    EXPECT_GT(std::fabs(key.vector.z), 0.1f) << "the key light is tilted out of the horizontal";
}

TEST_F(GmDollTest, TheBackdropScrollsAndTakesItsColour) {
    const FrameId doll = Doll(GM_DOLL_STYLE_BACKGROUND);
    SendValue(doll, GM_DOLL_MSG_APPEARANCE, 1);
    EXPECT_TRUE(State(doll).backdrop);
    Send(doll, GM_DOLL_MSG_BACKDROP_COLOR, GmDollBackdropColor{{255, 0, 0, 255}, 1});
    GmDollState state = State(doll);
    // Each byte is divided by 255, and with immediate set the colour is there without a glide.
    EXPECT_FLOAT_EQ(state.backdropColor[0], 1.0f);
    EXPECT_FLOAT_EQ(state.backdropColor[1], 0.0f);
    const float before = state.backdropTime;
    // Ten steps of 100 ms are one second, which should move the backdrop's time on by about 0.1.
    for (int i = 0; i < 10; ++i)
        Step(100);
    const float passed = State(doll).backdropTime - before;
    EXPECT_GT(passed, 0.05f) << "a tenth of the time passed";
    EXPECT_LT(passed, 0.11f);
    // A colour without immediate glides.
    Send(doll, GM_DOLL_MSG_BACKDROP_COLOR, GmDollBackdropColor{{0, 255, 0, 255}, 0});
    state = State(doll);
    // No clock time has passed since the message, so green cannot be most of the way there yet.
    EXPECT_LT(state.backdropColor[1], 0.5f);
    for (int i = 0; i < 30; ++i)
        Step(50);
    EXPECT_GT(State(doll).backdropColor[1], 0.9f);
    // A doll without the style has none.
    const FrameId plain = Doll();
    EXPECT_FALSE(State(plain).backdrop);
}

}  // namespace
