// The frame system's controls drawn through the real front end and this
// back end on the OpenGL renderer with the real fonts: a dialog with a
// button, an edit box and a list, compared with a golden image and with the
// rectangles the frame system computed for them.
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame.h"
#include "engine/gr/dx9/dx9golden_fixture.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "sys/time/sysclock_testing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace goldenframe {

// The screen is 1024 x 768, where a UI unit is a pixel; the image is its
// top-left part.
constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;
constexpr uint32_t IMAGE_W = 256, IMAGE_H = 192;
constexpr TextStringId LITERAL = 1;

HGrDevice s_device = nullptr;
std::vector<std::function<void()>> s_inTurn;
std::vector<uint32_t>* s_capture = nullptr;

void RunInTurn(const EventInfo*, const void*) {
    std::vector<std::function<void()>> work;
    work.swap(s_inTurn);
    for (auto& fn : work)
        fn();
}

// After the frame system drew and presented the frame: the back buffer
// still holds it.
void CaptureAfterRender(const EventInfo*, const void*) {
    if (!s_capture)
        return;
    Dx9GoldenTest::Capture(s_device, IMAGE_W, IMAGE_H, s_capture);
    s_capture = nullptr;
}

void OnStart(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, RunInTurn, 1000);
    FrameInitialize(s_device);
    EventAddHandler(EVENT_FRAME, CaptureAfterRender, -1000);
}

uint32_t At(const GlImage& image, uint32_t x, uint32_t y) { return image.At(x, y); }

class GoldenFrameTest : public Dx9GoldenTest {
protected:
    void SetUp() override {
        Dx9GoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A quit message an earlier test's window left would end the game
        // context in its first turn.
        SysMsg msg;
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
        }
        m_clock = std::make_unique<SysFakeClock>();
        m_mode = std::make_unique<EventManualMode>();
        m_gr = MakeHiddenDevice(SCREEN_W, SCREEN_H);
        ASSERT_NE(m_gr, nullptr);
        m_window = EventTestCreateGameWindow(int32_t(SCREEN_W), int32_t(SCREEN_H));
        s_device = m_gr;
        EventContextCreate(OnStart, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetString(LITERAL, u"%str1%");
        s_inTurn.push_back([this] {
            m_turnStrings = std::make_unique<CTextSourceFake>();
            m_turnStrings->SetString(LITERAL, u"%str1%");
        });
        Step();
    }
    void TearDown() override {
        if (IsSkipped())
            return;
        s_inTurn.push_back([this] {
            m_turnStrings.reset();
            FrameShutdown();
        });
        Step();
        TextReleaseBuffers();
        m_strings.reset();
        if (m_window && SysIsWindow(m_window))
            SysDestroyWindow(m_window);
        m_mode.reset();
        SysMsg msg;
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
        }
        if (m_gr)
            HandleClose(m_gr);
        m_gr = s_device = nullptr;
        m_clock.reset();
        Dx9Test::TearDown();
    }

    void Step(uint32_t ms = 16) {
        m_clock->AdvanceMs(ms);
        EventTestRunTurn();
    }
    // The frame the next turn draws.
    GlImage NextFrame() {
        std::vector<uint32_t> argb;
        s_capture = &argb;
        Step();
        EXPECT_EQ(argb.size(), size_t(IMAGE_W) * IMAGE_H);
        return ImageOf(argb, IMAGE_W, IMAGE_H);
    }
    static FrameId Make(FrameId parent, FrameProc proc, uint32_t styles, FramePoint pos, FrameSize size,
                        uintptr_t createParam = 0) {
        FrameId id = FrameCreate(parent, styles, 0, proc, createParam, nullptr);
        FrameSetRect(id, pos, size);
        return id;
    }

    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    std::unique_ptr<CTextSourceFake> m_strings;
    std::unique_ptr<CTextSourceFake> m_turnStrings;
    SysHwnd m_window = nullptr;
};

TEST_F(GoldenFrameTest, ADialogWithAButtonAnEditBoxAndAList) {
    // The dialog near the screen's top left (UI y runs up from the bottom).
    FrameId dialog = Make(0, FrameDefProc, 0, {16, SCREEN_H - 176.0f}, {224, 160});
    FrameId button = Make(dialog, CtlTextBtnProc, 0, {12, 12}, {80, 20});
    CtlTextBtnSetText(button, u"OK", 16);
    FrameId edit = Make(dialog, CtlEditProc, 0, {12, 124}, {200, 24});
    CtlEditSetText(edit, u"Name");
    FrameId list = Make(dialog, CtlListProc, 0, {12, 44}, {200, 72});
    for (const char16_t* row : {u"Alpha", u"Beta", u"Gamma"}) {
        CtlListItem item{};
        item.fieldMask = CTL_LIST_FIELD_TEXT;
        item.text = const_cast<char16_t*>(TextEncode(LITERAL, TEXT_PARAM_LITERAL_FIRST, row, 0));
        CtlListInsertRow(list, &item);
    }
    for (int i = 0; i < 4; ++i)
        Step();
    const GlImage image = NextFrame();
    GlExpectGolden("dx9_frame_dialog", image);

    // Where the frame system placed each control, in image pixels: its
    // rectangle as set, the client area with the margins around it.
    struct Box {
        int32_t x0, y0, x1, y1;   // x1, y1 exclusive; rows from the top
        bool Holds(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    };
    auto placed = [](FrameId id) {
        FrameSize size{};
        FrameGetRects(id, nullptr, &size, nullptr, nullptr);
        FrameRect margins{};
        FrameGetMargins(&margins, id);
        FramePoint low{};
        FrameMapPoint(&low, id, {-margins.left, -margins.bottom}, 0);
        const int32_t x = int32_t(std::lround(low.x)), y = int32_t(std::lround(low.y));
        return Box{x, int32_t(SCREEN_H) - y - int32_t(std::lround(size.height)), x + int32_t(std::lround(size.width)),
                   int32_t(SCREEN_H) - y};
    };
    const Box boxes[] = {placed(button), placed(edit), placed(list)};
    const char* names[] = {"button", "edit box", "list"};

    // Every pixel drawn lies in a control, and every control drew some.
    uint32_t inside[3] = {};
    for (uint32_t y = 0; y < IMAGE_H; ++y)
        for (uint32_t x = 0; x < IMAGE_W; ++x) {
            if (!At(image, x, y))
                continue;
            bool found = false;
            for (uint32_t i = 0; i < 3; ++i)
                if (boxes[i].Holds(int32_t(x), int32_t(y))) {
                    ++inside[i];
                    found = true;
                }
            EXPECT_TRUE(found) << "pixel " << x << ", " << y << " outside every control";
        }
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_GT(inside[i], 20u) << names[i];

    // The edit box's background fills its rectangle inside a border of one
    // pixel, to the pixel.
    const Box& e = boxes[1];
    const uint32_t fill = At(image, uint32_t(e.x1 - 2), uint32_t(e.y0 + 1));
    EXPECT_NE(fill, 0u);
    EXPECT_EQ(At(image, uint32_t(e.x0 + 1), uint32_t(e.y1 - 2)), fill) << "bottom-left corner";
    EXPECT_EQ(At(image, uint32_t(e.x1 - 2), uint32_t(e.y0 + 1)), fill) << "top-right corner";
    const uint32_t middle = uint32_t(e.y0 + e.y1) / 2;
    EXPECT_EQ(At(image, uint32_t(e.x0), middle), 0u) << "its left border";
    EXPECT_EQ(At(image, uint32_t(e.x1 - 1), middle), 0u) << "its right border";
    EXPECT_EQ(At(image, uint32_t(e.x1 - 8), uint32_t(e.y0)), 0u) << "its top border";
    EXPECT_EQ(At(image, uint32_t(e.x1 - 8), uint32_t(e.y1 - 1)), 0u) << "its bottom border";
}

}  // namespace goldenframe
