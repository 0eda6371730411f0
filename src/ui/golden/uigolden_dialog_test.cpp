// A standard game dialog as a player sees it: title with its hot-key label,
// close button, tab strip, skinned buttons (normal, hot, pressed,
// disabled), a check box, a scrolling list, an edit box and an open text
// tooltip, drawn through the real front end and the Direct3D 9 back end on
// the OpenGL renderer with generated art in a test archive and the real
// fonts, compared with a golden image.
#include "base/file/file.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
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
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlskin.h"
#include "ui/golden/uiart_testing.h"
#include "ui/uitip.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uigolden {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;
constexpr uint32_t IMAGE_W = 512, IMAGE_H = 400;
constexpr TextStringId LITERAL = 1;
constexpr TextStringId LIST = 2;
constexpr const char16_t* LIST_TEXT =
    u"Alpha<br>Beta<br>Gamma<br>Delta<br>Epsilon<br>Zeta<br>Eta<br>Theta<br>Iota<br>Kappa";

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

class UiGoldenDialogTest : public Dx9GoldenTest {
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
        m_strings->SetString(LIST, LIST_TEXT);
        s_inTurn.push_back([this] {
            m_turnStrings = std::make_unique<CTextSourceFake>();
            m_turnStrings->SetString(LITERAL, u"%str1%");
            m_turnStrings->SetString(LIST, LIST_TEXT);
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

TEST_F(UiGoldenDialogTest, AStandardDialogWithTheSkinnedControlsAndATooltip) {
    // The dialog near the screen's top left (UI y runs up from the bottom).
    FrameId dialog = Make(0, FrameDefProc, 0, {16, SCREEN_H - 16 - 360.0f}, {460, 360});
    FrameAddClass(dialog, UiCtlDlgProc, UI_DLG_FLAG_CLOSE | UI_DLG_FLAG_NO_ESCAPE | UI_DLG_FLAG_TITLE);
    FrameSetTitle(dialog, Literal(u"Options"));
    FrameSetHotkeyText(dialog, Literal(u"O"));

    // The tab strip over the upper part.
    FrameId pages = Make(dialog, UiCtlPageProc, 0, {0, 220}, {432, 100});
    static CtlBtnCreateParam tabs[2];
    m_texts = {Literal(u"General"), Literal(u"Sound"), Literal(u"Normal"), Literal(u"Hot"), Literal(u"Pressed"),
               Literal(u"Disabled"), Literal(u"Show names"), Literal(u"Tooltip text on the game's chrome")};
    for (uint32_t i = 0; i < 2; ++i) {
        tabs[i].codedText = m_texts[i].c_str();
        const CtlPageDesc desc{reinterpret_cast<uintptr_t>(&tabs[i]), 0, intptr_t(i + 1), FrameDefProc, 0};
        CtlPageAddPage(pages, &desc);
    }

    // Buttons: normal, hot (the mouse over it), pressed (checked), disabled.
    static CtlBtnCreateParam labels[5];
    FrameId buttons[4];
    for (uint32_t i = 0; i < 4; ++i) {
        labels[i].codedText = m_texts[2 + i].c_str();
        buttons[i] = Make(dialog, UiCtlBtnProc, UI_BTN_STYLE_FACE | (i == 2 ? CTL_BTN_STYLE_CHECK : 0),
                          {float(i) * 106, 176}, {100, 30}, int32_t(10 + i), reinterpret_cast<uintptr_t>(&labels[i]));
    }
    CtlBtnSetChecked(buttons[2], 1);
    FrameEnable(buttons[3], 0);

    // A check box.
    labels[4].codedText = m_texts[6].c_str();
    FrameId check = Make(dialog, UiCtlBtnProc, CTL_BTN_STYLE_CHECK, {0, 140}, {200, 24}, 20,
                         reinterpret_cast<uintptr_t>(&labels[4]));
    CtlBtnSetChecked(check, 1);

    // A list of lines in a view with the game's scroll bar.
    const CtlViewPageDesc page{0, CtlTextMlProc, 0};
    FrameId list = Make(dialog, UiCtlViewProc, CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_SCROLL_ALWAYS, {0, 40},
                        {250, 92}, 21, reinterpret_cast<uintptr_t>(&page));
    CtlTextMlSetCodedText(CtlViewGetPage(list), TextEncodeId(LIST));

    // An edit box.
    FrameId edit = Make(dialog, UiCtlEditProc, 0, {0, 4}, {250, 26}, 22);
    CtlEditSetText(edit, u"Name");

    // An open text tooltip beside the list.
    FrameId tip = Make(0, UiTipTextProc, 0, {300, SCREEN_H - 16 - 360 + 70.0f}, {160, 60}, 0,
                       reinterpret_cast<uintptr_t>(m_texts[7].c_str()));

    for (int i = 0; i < 4; ++i)
        Step();
    MouseTo(buttons[1], 50, 15);
    // Art files load in the background and are polled every few frames.
    for (int i = 0; i < 40; ++i)
        Step();
    const GlImage image = NextFrame();
    GlExpectGolden("ui_game_dialog", image);
    (void)tip;
}

}  // namespace uigolden
