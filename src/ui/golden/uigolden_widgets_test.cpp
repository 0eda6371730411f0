// The game's widgets as a player sees them: the four progress bar looks
// empty, at 37 % and full with rate arrows, an open drop menu over a list
// in the game's list skin, and edit boxes with the focus and caret and with
// a selection, drawn through the real front end and the Direct3D 9 back end
// on the OpenGL renderer with generated art and the real fonts, compared
// with a golden image.
#include "base/file/file.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame.h"
#include "engine/gr/dx9/dx9golden_fixture.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "testing/zv_test.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictlprogress.h"
#include "ui/controls/uictlskin.h"
#include "ui/golden/uiart_testing.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uigoldenwidgets {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;
constexpr uint32_t IMAGE_W = 512, IMAGE_H = 400;
constexpr TextStringId LITERAL = 1;

// ---- The scene -------------------------------------------------------------------

HGrDevice s_device = nullptr;
std::vector<std::function<void()>> s_inTurn;
std::vector<uint32_t>* s_capture = nullptr;

void RunInTurn(const EventInfo*, const void*) {
    std::vector<std::function<void()>> work;
    work.swap(s_inTurn);
    for (auto& fn : work)
        fn();
}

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

std::u16string ProgramPath(const std::string& linuxPath) {
    std::u16string path;
    for (char c : linuxPath)
        path += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return path;
}

class UiGoldenWidgetsTest : public Dx9GoldenTest {
protected:
    void SetUp() override {
        Dx9GoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SysMsg msg;
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
        }
        // The art in an archive of the test's own, the default archive.
        GrTestingStartFileLayer();
        m_archive = ArchiveOpen(ProgramPath(ZvTestTempDir() + "/art.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        for (const UiArtFile& file : UiArtGameSkins()) {
            const std::vector<uint8_t> bytes = UiArtDds(file);
            HFile out = ArchiveFileOpen(nullptr, file.fileId, 0, FILE_OPEN_WRITE, nullptr);
            ASSERT_NE(out, nullptr) << file.fileId;
            FileWrite(out, bytes.data(), uint32_t(bytes.size()));
            HandleClose(out);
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
        if (m_archive)
            HandleClose(m_archive);
        Dx9Test::TearDown();
    }

    void Step(uint32_t ms = 16) {
        m_clock->AdvanceMs(ms);
        EventTestRunTurn();
    }
    GlImage NextFrame() {
        std::vector<uint32_t> argb;
        s_capture = &argb;
        Step();
        EXPECT_EQ(argb.size(), size_t(IMAGE_W) * IMAGE_H);
        return ImageOf(argb, IMAGE_W, IMAGE_H);
    }
    static FrameId Make(FrameId parent, FrameProc proc, uint32_t styles, FramePoint pos, FrameSize size,
                        int32_t code = 0, uintptr_t createParam = 0) {
        FrameId id = FrameCreate(parent, styles, code, proc, createParam, nullptr);
        FrameSetRect(id, pos, size);
        return id;
    }
    // Screen pixels, y down from the top, of a point of the frame's client.
    void MouseTo(FrameId frame, float x, float y) {
        FramePoint screen{};
        FrameMapPoint(&screen, frame, {x, y}, 0);
        const int32_t px = int32_t(std::lround(screen.x)), py = int32_t(SCREEN_H) - int32_t(std::lround(screen.y));
        SysPostMessage(m_window, SYS_WM_MOUSEMOVE, 0, intptr_t(uint16_t(px) | uint32_t(uint16_t(py)) << 16));
    }
    static const char16_t* Literal(const char16_t* text) {
        return TextEncode(LITERAL, TEXT_PARAM_LITERAL_FIRST, text, 0);
    }

    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    std::unique_ptr<CTextSourceFake> m_strings;
    std::unique_ptr<CTextSourceFake> m_turnStrings;
    SysHwnd m_window = nullptr;
    HArchive m_archive = nullptr;
    std::vector<std::u16string> m_texts;   // coded texts that must outlive their controls' creation
};


// The drop menu's button look of the test: the game's button face, and the
// button's value as that many rows of a glyph.
int32_t MenuButtonSkin(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
        if (paint->first == UI_CTL_DROP_MENU_PAINT_FACE_OPEN || paint->first == UI_CTL_DROP_MENU_PAINT_FACE_CLOSED) {
            FrameSetContentArtNine(hdr->frameId, &paint->rect,
                                   UiArtName(paint->first == UI_CTL_DROP_MENU_PAINT_FACE_OPEN ? 134704 : 134705),
                                   {32, 32}, 7, 0, paint->layer, paint->model);
            return 0;
        }
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The menu's owner fills it with three entries and a separator.
std::vector<std::u16string>* s_menuTexts = nullptr;
int32_t MenuOwnerProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId == UI_CTL_DROP_MENU_NOTIFY_FILL && s_menuTexts) {
            UiCtlDropMenuAddEntry(note->childId, 1, {nullptr, nullptr, 0, (*s_menuTexts)[0].c_str()});
            UiCtlDropMenuAddEntry(note->childId, 2, {nullptr, nullptr, 0, (*s_menuTexts)[1].c_str()});
            UiCtlDropMenuAddSeparator(note->childId);
            UiCtlDropMenuAddEntry(note->childId, 3, {nullptr, nullptr, 0, (*s_menuTexts)[2].c_str()}, false);
            return 0;
        }
    }
    // A frame of no look of its own.
    if (hdr->msgId == FRAME_MSG_PAINT)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

TEST_F(UiGoldenWidgetsTest, ProgressBarsADropMenuOverAListAndEditBoxes) {
    FrameId panel = Make(0, FrameDefProc, 0, {0, SCREEN_H - float(IMAGE_H)}, {float(IMAGE_W), float(IMAGE_H)});
    FrameAddClass(panel, UiCtlBackgroundProc, UI_BACKGROUND_FLAG_DARK);

    // Rows of bars: each look empty, at 37 % and full.
    const FrameProc looks[4] = {UiCtlProgressActionProc, UiCtlProgressFillProc, UiCtlProgressThinProc,
                                UiCtlProgressProc};
    const float heights[4] = {20, 18, 6, 18};
    const uint32_t values[3] = {0, 37, 100};
    for (uint32_t look = 0; look < 4; ++look) {
        for (uint32_t column = 0; column < 3; ++column) {
            FrameId bar = Make(panel, looks[look], 0, {16 + float(column) * 164, 360 - float(look) * 30},
                               {150, heights[look]}, int32_t(100 + 3 * look + column));
            CtlProgressSetMax(bar, 100);
            CtlProgressSetCurrent(bar, values[column]);
            if (look == 0)
                FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, reinterpret_cast<void*>(uintptr_t(column)),
                             nullptr);
            if (look == 1) {
                const uint32_t fill = 0xFF60A0FF, border = 0xFFD8C48A;
                FrameSendMsg(bar, UI_CTL_PROGRESS_FILL_MSG_SET_FILL_COLOR, const_cast<uint32_t*>(&fill), nullptr);
                FrameSendMsg(bar, UI_CTL_PROGRESS_FILL_MSG_SET_BORDER_COLOR, const_cast<uint32_t*>(&border),
                             nullptr);
                if (column == 1)
                    FrameSendMsg(bar, UI_CTL_PROGRESS_FILL_MSG_SET_RATE_ARROWS, reinterpret_cast<void*>(intptr_t(-2)),
                                 nullptr);
            }
            if (look == 2) {
                const uint32_t color = 0xFF50C050;
                FrameSendMsg(bar, UI_CTL_PROGRESS_THIN_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
            }
            if (look == 3) {
                FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_SKIN, reinterpret_cast<void*>(uintptr_t(column)), nullptr);
                if (column == 1)
                    FrameSendMsg(bar, UI_CTL_PROGRESS_MSG_SET_RATE_ARROWS, reinterpret_cast<void*>(intptr_t(3)),
                                 nullptr);
            }
        }
    }

    // A list in the game's list skin with its second row selected, and a
    // drop menu open over it.
    m_texts = {Literal(u"Sword"), Literal(u"Shield"), Literal(u"Bow"),   Literal(u"Staff"),
               Literal(u"Sort by name"), Literal(u"Sort by type"), Literal(u"Reset")};
    FrameId list = Make(panel, UiCtlListSkinProc, 0, {16, 120}, {220, 110}, 200);
    for (uint32_t i = 0; i < 4; ++i) {
        CtlListItem item{};
        item.fieldMask = CTL_LIST_FIELD_TEXT;
        item.text = const_cast<char16_t*>(m_texts[i].c_str());
        CtlListInsertRow(list, &item);
    }
    FrameSendMsg(list, CTL_LIST_MSG_SET_SELECTION, reinterpret_cast<void*>(1), nullptr);
    std::vector<std::u16string> menuTexts(m_texts.begin() + 4, m_texts.end());
    s_menuTexts = &menuTexts;
    FrameId owner = Make(panel, MenuOwnerProc, 0, {200, 120}, {200, 120}, 201);
    static UiCtlDropMenuCreate s_create{UiCtlDropMenuButtonProc, 0};
    FrameId menu = Make(owner, UiCtlDropMenuProc, 0, {0, 90}, {24, 24}, 1, reinterpret_cast<uintptr_t>(&s_create));
    FrameAddClass(UiCtlDropMenuGetButton(menu), MenuButtonSkin, 0);

    // Edit boxes: one with the focus and its caret, one with a selection.
    FrameId focused = Make(panel, UiCtlEditProc, 0, {260, 60}, {230, 26}, 202);
    CtlEditSetText(focused, u"Focused");
    FrameId selected = Make(panel, UiCtlEditProc, CTL_EDIT_STYLE_KEEP_SELECTION, {260, 24}, {230, 26}, 203);
    CtlEditSetText(selected, u"Selection");
    CtlEditSetSelection(selected, 2, 7);

    for (int i = 0; i < 4; ++i)
        Step();
    s_inTurn.push_back([=] {
        const FrameId button = UiCtlDropMenuGetButton(menu);
        FrameSendMsg(button, UI_CTL_DROP_MENU_BUTTON_MSG_SET_OPEN, reinterpret_cast<void*>(1), nullptr);
        FrameNotifyParent(button, UI_CTL_DROP_MENU_BUTTON_NOTIFY_OPENED, 0, nullptr);
        FrameSetFocus(focused);
        CtlEditSetSelection(focused, 3, 3);
    });
    // Art files load in the background and are polled every few frames;
    // the caret blinks every half second: the picture is taken while it
    // shows.
    for (int i = 0; i < 70; ++i)
        Step();
    const GlImage image = NextFrame();
    GlExpectGolden("ui_game_widgets", image);
    s_menuTexts = nullptr;
}

}  // namespace uigoldenwidgets
