// Window objects: which handler each frame message reaches, the object's
// life in the class slot, and the programming errors of the template.
#include "engine/controls/ctl_test_util.h"
#include "ui/controls/uictlinstance.h"

#include <string>
#include <vector>

namespace {

using frametest::RecClass;
using frametest::RecLogOf;
using frametest::RecOn;

// What the object saw, in order, shared by every probe object of a test.
std::vector<std::string> s_objectLog;
int s_liveObjects = 0;

class CProbeWindow : public CUiFrame {
public:
    CProbeWindow() { ++s_liveObjects; }
    ~CProbeWindow() override {
        --s_liveObjects;
        s_objectLog.push_back("destructor");
    }
    void OnUpdate(const void*) override { Log("OnUpdate"); }
    void OnTimeStep(const FrameMsgTick*) override { Log("OnTimeStep"); }
    void OnPaint(const FramePaintMsg*) override { Log("OnPaint"); }
    void OnChar(const FrameMsgChar*) override { Log("OnChar"); }
    void OnCloseQuery(uint32_t*) override { Log("OnCloseQuery"); }
    void OnBuildContent(const FrameMsgPaintLayers*) override { Log("OnBuildContent"); }
    void OnCreate(uintptr_t createParam) override { Log("OnCreate " + std::to_string(createParam)); }
    void OnDestroy() override { Log("OnDestroy"); }
    void OnEnable(uint32_t) override { Log("OnEnable"); }
    void OnGetMargins(FrameRect*) override { Log("OnGetMargins"); }
    void OnKeyDown(const FrameMsgKey*) override { Log("OnKeyDown"); }
    void OnKeymapChanged() override { Log("OnKeymapChanged"); }
    void OnLanguageChanged(const FrameMsgLanguageChanged*) override { Log("OnLanguageChanged"); }
    void OnMouseDown(const FrameMsgMouse*) override { Log("OnMouseDown"); }
    void OnMouseHover(uint32_t) override { Log("OnMouseHover"); }
    void OnMouseMove(const FrameMsgMouse*) override { Log("OnMouseMove"); }
    void OnMouseUp(const FrameMsgMouse*) override { Log("OnMouseUp"); }
    void OnClientNotify(const void*) override { Log("OnClientNotify"); }
    void OnChildNotify(const FrameNotifyMsg*) override { Log("OnChildNotify"); }
    void OnNotify(const FrameNotifyMsg*, void* out) override { Log(out ? "OnNotify out" : "OnNotify"); }
    void OnRectChanged(const FrameMsgMoved*) override { Log("OnRectChanged"); }
    void OnRender(const FrameMsgRender*) override { Log("OnRender"); }
    void OnDraw(const FrameMsgDraw*) override { Log("OnDraw"); }
    void OnShow(uint32_t) override { Log("OnShow"); }
    void OnLayout(const FrameMsgSize*) override { Log("OnLayout"); }
    void OnMeasure(const FrameMsgMeasure*) override { Log("OnMeasure"); }
    void OnTextDecoded(const FrameMsgTextDecoded*) override { Log("OnTextDecoded"); }
    void OnTimer(const FrameMsgTimer*) override { Log("OnTimer"); }

private:
    void Log(const std::string& what) { s_objectLog.push_back(what); }
};

constexpr uint32_t PROBE_MSG_GET_OBJECT = FRAME_MSG_EX + 30;

// The window class: recording class 1 is its base.
int32_t ProbeWindowProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        static_cast<FrameClassInitMsg*>(msg)->baseProc = RecClass(1);
        return 0;
    case PROBE_MSG_GET_OBJECT:
        *static_cast<CUiFrame**>(out) = UiCtlInstance<CProbeWindow>::Ptr(hdr);
        return 0;
    default:
        break;
    }
    return UiCtlInstance<CProbeWindow>::Proc(hdr, msg, out);
}

// A class that overrides nothing.
class CPlainWindow : public CUiFrame {};
int32_t PlainWindowProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        static_cast<FrameClassInitMsg*>(msg)->baseProc = RecClass(1);
        return 0;
    }
    return UiCtlInstance<CPlainWindow>::Proc(hdr, msg, out);
}

class UiCtlInstanceTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_objectLog.clear();
        s_liveObjects = 0;
    }
    void TearDown() override {
        CtlTest::TearDown();
        EXPECT_EQ(s_liveObjects, 0);
    }
};

TEST_F(UiCtlInstanceTest, EachFrameMessageReachesItsHandlerThenTheBase) {
    FrameId frame = Make(m_parent, ProbeWindowProc, 0, {10, 10}, {100, 50}, 0, 77);
    // Every id sent below is answered by the base recorder so that nothing
    // reaches the frame system's default class with a dummy record.
    const std::vector<std::pair<uint32_t, const char*>> routed = {
        {FRAME_MSG_UPDATE, "OnUpdate"},
        {FRAME_MSG_TICK, "OnTimeStep"},
        {FRAME_MSG_PAINT, "OnPaint"},
        {FRAME_MSG_CHAR, "OnChar"},
        {FRAME_MSG_CLOSE_QUERY, "OnCloseQuery"},
        {FRAME_MSG_PAINT_LAYERS, "OnBuildContent"},
        {FRAME_MSG_ENABLE, "OnEnable"},
        {FRAME_MSG_GET_MARGINS, "OnGetMargins"},
        {FRAME_MSG_KEY_DOWN, "OnKeyDown"},
        {FRAME_MSG_KEYMAP_CHANGED, "OnKeymapChanged"},
        {FRAME_MSG_LANGUAGE_CHANGED, "OnLanguageChanged"},
        {FRAME_MSG_MOUSE_DOWN, "OnMouseDown"},
        {FRAME_MSG_MOUSE_HOVER, "OnMouseHover"},
        {FRAME_MSG_MOUSE_MOVE, "OnMouseMove"},
        {FRAME_MSG_MOUSE_UP, "OnMouseUp"},
        {FRAME_MSG_POSTED, "OnClientNotify"},
        {FRAME_MSG_CHILD_NOTIFY, "OnChildNotify"},
        {FRAME_MSG_NOTIFY, "OnNotify out"},
        {FRAME_MSG_MOVED, "OnRectChanged"},
        {FRAME_MSG_RENDER, "OnRender"},
        {FRAME_MSG_DRAW, "OnDraw"},
        {FRAME_MSG_SHOW, "OnShow"},
        {FRAME_MSG_SIZE, "OnLayout"},
        {FRAME_MSG_MEASURE, "OnMeasure"},
        {FRAME_MSG_TEXT_DECODED, "OnTextDecoded"},
        {FRAME_MSG_TIMER, "OnTimer"},
    };
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id < 90; ++id)
        if (id != FRAME_MSG_CREATE && id != FRAME_MSG_DESTROY && id != FRAME_MSG_CLASS_INIT &&
            id != FRAME_MSG_CLASS_REGISTER && id != FRAME_MSG_CLASS_UNREGISTER)
            ids.push_back(id);
    ids.push_back(0x10000001);   // a UI bus message
    for (uint32_t id : ids)
        RecOn(1, id, [](const FrameMsgHdr*, void*, void*) { return 5; });
    CUiFrame* object = nullptr;
    FrameSendMsg(frame, PROBE_MSG_GET_OBJECT, nullptr, &object);
    uintptr_t slot = reinterpret_cast<uintptr_t>(object);

    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        s_objectLog.clear();
        frametest::RecClear();
        uint8_t record[64] = {};
        uint8_t outRecord[64] = {};
        // Frame messages below 70 come only from the frame system: call the
        // class as it would, with the object in a slot and the probe's
        // entry (index 1, above its base) as the place the base walk starts.
        FrameMsgHdr hdr{frame, id, &slot, 0, 0, 1};
        const int32_t result = ProbeWindowProc(&hdr, record, outRecord);
        // The base's answer is the procedure's answer, for every message.
        EXPECT_EQ(result, 5);
        ASSERT_EQ(RecLogOf(1).size(), 1u);
        EXPECT_EQ(RecLogOf(1)[0].msgId, id);
        std::vector<std::string> expected;
        for (const auto& [routedId, handler] : routed)
            if (routedId == id)
                expected.push_back(handler);
        EXPECT_EQ(s_objectLog, expected);
        // Ids of 68 and above are never routed to a handler.
        if (id >= 68) {
            EXPECT_TRUE(s_objectLog.empty());
        }
    }
    FrameDestroy(frame);
    Step();
}

TEST_F(UiCtlInstanceTest, TheObjectLivesInTheClassSlotFromCreateToDestroy) {
    FrameId frame = Make(m_parent, ProbeWindowProc, 0, {10, 10}, {100, 50}, 0, 77);
    EXPECT_EQ(s_liveObjects, 1);
    ASSERT_FALSE(s_objectLog.empty());
    // OnCreate right after construction, with the create argument.
    EXPECT_EQ(s_objectLog[0], "OnCreate 77");

    // The class's own message reaches the object through Ptr, without
    // dispatch and without the base.
    frametest::RecClear();
    CUiFrame* object = nullptr;
    FrameSendMsg(frame, PROBE_MSG_GET_OBJECT, nullptr, &object);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_frameId, frame);
    EXPECT_TRUE(RecLogOf(1).empty());

    s_objectLog.clear();
    FrameDestroy(frame);
    Step();
    // OnDestroy first; the frame system's base call does nothing for the
    // destroy message; then the destructor.
    // (The frame's own destroying notice reaches OnNotify before.)
    ASSERT_GE(s_objectLog.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(s_objectLog.end() - 2, s_objectLog.end()),
              (std::vector<std::string>{"OnDestroy", "destructor"}));
    EXPECT_EQ(s_liveObjects, 0);
}

TEST_F(UiCtlInstanceTest, AClassThatOverridesNothingPassesEverythingOn) {
    FrameId frame = Make(m_parent, PlainWindowProc, 0, {10, 10}, {100, 50});
    RecOn(1, FRAME_MSG_CLOSE_QUERY, [](const FrameMsgHdr*, void*, void* out) {
        *static_cast<uint32_t*>(out) = 1;
        return 0;
    });
    FrameClose(frame);   // vetoed by the base
    Step();
    EXPECT_TRUE(FrameIsValid(frame));
    FrameDestroy(frame);
    Step();
}

// The programming errors, on the class procedure itself.
TEST(UiCtlInstanceDeathTest, ProgrammingErrorsAreFatal) {
    uintptr_t slot = 0;
    FrameMsgHdr hdr{1, FRAME_MSG_CREATE, nullptr, 0, 0, 0};
    uintptr_t createParam = 0;
    EXPECT_ASSERT(UiCtlInstance<CPlainWindow>::Proc(&hdr, &createParam, nullptr), "hdr.param");
    EXPECT_ASSERT(UiCtlInstance<CPlainWindow>::Ptr(&hdr), "hdr.param");
    hdr.param = &slot;
    EXPECT_ASSERT(UiCtlInstance<CPlainWindow>::Ptr(&hdr), "ptr");
    CPlainWindow existing;
    slot = reinterpret_cast<uintptr_t>(&existing);
    EXPECT_ASSERT(UiCtlInstance<CPlainWindow>::Proc(&hdr, &createParam, nullptr), "!*hdr.param");
    EXPECT_EQ(UiCtlInstance<CPlainWindow>::Ptr(&hdr), &existing);
}

}  // namespace
