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
#include "engine/gr/img/imgdds.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "testing/zv_test.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlskin.h"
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

// ---- Generated art --------------------------------------------------------------
// Plain shapes in the game's colours at each art file's size: enough for a
// window to look like one; the real art is content of the archive.

using Pixel = std::function<uint32_t(uint32_t x, uint32_t y)>;

struct ArtFile {
    uint32_t id;
    uint32_t width, height;
    Pixel pixel;
};

uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float ca = float(a >> shift & 0xFF), cb = float(b >> shift & 0xFF);
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// A framed panel: a border of the given width, a fill that darkens
// downward, corners cut round.
Pixel Panel(uint32_t w, uint32_t h, uint32_t fillTop, uint32_t fillBottom, uint32_t border, uint32_t borderWidth) {
    return [=](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
        const uint32_t cx = std::min(x, w - 1 - x), cy = std::min(y, h - 1 - y);
        if (cx + cy < 2)
            return 0;
        if (edge < borderWidth)
            return border;
        return Mix(fillTop, fillBottom, float(y) / float(h));
    };
}

// Cells of size cw x ch side by side, each drawn by its own pixel function.
Pixel Cells(uint32_t cw, uint32_t ch, std::vector<Pixel> cells) {
    return [=](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t cell = x / cw;
        if (cell >= cells.size() || y >= ch)
            return 0;
        return cells[cell](x % cw, y);
    };
}

Pixel Cross(uint32_t size, uint32_t ink, uint32_t back) {
    return [=](uint32_t x, uint32_t y) -> uint32_t {
        const int32_t d1 = int32_t(x) - int32_t(y), d2 = int32_t(x) + int32_t(y) - int32_t(size - 1);
        const bool inside = x >= 3 && y >= 3 && x + 3 < size && y + 3 < size;
        if (inside && (std::abs(d1) <= 1 || std::abs(d2) <= 1))
            return ink;
        return x >= 1 && y >= 1 && x + 1 < size && y + 1 < size ? back : 0;
    };
}

Pixel CheckBox(uint32_t size, bool checked, uint32_t border, uint32_t fill, uint32_t mark) {
    return [=](uint32_t x, uint32_t y) -> uint32_t {
        if (x < 2 || y < 2 || x + 2 >= size || y + 2 >= size)
            return 0;
        if (x < 4 || y < 4 || x + 4 >= size || y + 4 >= size)
            return border;
        if (checked) {
            // A tick: down from the left to the bottom middle, up to the right.
            const float fx = float(x) / float(size), fy = float(y) / float(size);
            const float low = fx < 0.45f ? 0.5f + (fx - 0.25f) : 0.7f - (fx - 0.45f) * 1.3f;
            if (fx > 0.25f && fx < 0.78f && std::fabs(fy - low) < 0.09f)
                return mark;
        }
        return fill;
    };
}

// A triangle pointing up, down, left or right.
Pixel Arrow(uint32_t size, uint32_t direction, uint32_t ink, uint32_t back) {
    return [=](uint32_t x, uint32_t y) -> uint32_t {
        const float c = float(size - 1) / 2;
        float along = 0, across = 0;
        switch (direction) {
        case 0: along = float(y); across = std::fabs(float(x) - c); break;                 // up
        case 1: along = float(size - 1 - y); across = std::fabs(float(x) - c); break;      // down
        case 2: along = float(x); across = std::fabs(float(y) - c); break;                 // left
        default: along = float(size - 1 - x); across = std::fabs(float(y) - c); break;     // right
        }
        if (along >= 4 && along <= 11 && across <= (along - 4) * 0.6f)
            return ink;
        return x >= 1 && y >= 1 && x + 1 < size && y + 1 < size ? back : 0;
    };
}

constexpr uint32_t BRONZE = 0xFFA08A58, BRONZE_LIGHT = 0xFFD8C48A, DARK = 0xFF1C2028, SLATE = 0xFF343A46;
constexpr uint32_t GREY = 0xFF5A5A5A;

std::vector<ArtFile> GameArt() {
    std::vector<ArtFile> art;
    auto panel = [&](uint32_t id, uint32_t w, uint32_t h, uint32_t top, uint32_t bottom, uint32_t border,
                     uint32_t width) { art.push_back({id, w, h, Panel(w, h, top, bottom, border, width)}); };
    // Dialog frames and the title band.
    for (uint32_t id : {134710u, 134712u, 134711u, 293020u, 293021u})
        panel(id, 128, 128, 0xF0262B36, 0xF0181B22, BRONZE, 4);
    panel(158484, 128, 128, 0x00000000, 0x00000000, BRONZE, 4);
    panel(134731, 128, 32, 0xFF6A5630, 0xFF2E2616, BRONZE_LIGHT, 2);
    // Close buttons: normal, hover, pressed.
    art.push_back({134733, 64, 16,
                   Cells(16, 16, {Cross(16, 0xFFC8B890, 0xFF602018), Cross(16, 0xFFFFE8B0, 0xFF902818),
                                  Cross(16, 0xFFFFFFFF, 0xFF401008)})});
    // Button faces: plain, checked or pushed, disabled, the default face,
    // and the small set; the hover highlight.
    panel(134705, 32, 32, 0xFF4A5262, 0xFF2A2F3A, BRONZE, 2);
    panel(134704, 32, 32, 0xFF22262E, 0xFF3A404C, BRONZE_LIGHT, 2);
    panel(134703, 32, 32, 0xFF333333, 0xFF262626, GREY, 2);
    panel(134702, 32, 32, 0xFF5A4A2A, 0xFF3A2E18, BRONZE_LIGHT, 2);
    panel(195338, 32, 32, 0xFF3A2E18, 0xFF5A4A2A, BRONZE_LIGHT, 2);
    panel(134709, 32, 32, 0xFF4A5262, 0xFF2A2F3A, BRONZE, 1);
    panel(134708, 32, 32, 0xFF22262E, 0xFF3A404C, BRONZE_LIGHT, 1);
    panel(134707, 32, 32, 0xFF333333, 0xFF262626, GREY, 1);
    art.push_back({134700, 32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
                       const uint32_t edge = std::min(std::min(x, 31 - x), std::min(y, 31 - y));
                       return edge < 2 ? 0x90FFE8B0 : 0x30FFFFFF;
                   }});
    // Check marks: unchecked, unchecked pushed, checked, checked pushed,
    // disabled checked, disabled unchecked.
    art.push_back({134699, 128, 32,
                   Cells(21, 21, {CheckBox(21, false, BRONZE, DARK, 0), CheckBox(21, false, BRONZE_LIGHT, SLATE, 0),
                                  CheckBox(21, true, BRONZE, DARK, 0xFFF0E0A0),
                                  CheckBox(21, true, BRONZE_LIGHT, SLATE, 0xFFFFFFFF),
                                  CheckBox(21, true, GREY, 0xFF2A2A2A, 0xFF808080),
                                  CheckBox(21, false, GREY, 0xFF2A2A2A, 0)})});
    // Tabs and the page body.
    panel(134721, 32, 32, 0xFF4A4430, 0xFF262B36, BRONZE_LIGHT, 2);
    panel(134722, 32, 32, 0xFF2A2E38, 0xFF1E2129, BRONZE, 1);
    panel(134720, 32, 32, 0xFF262B36, 0xFF1E2129, BRONZE, 2);
    // Scroll bars: arrows (start, end, start pressed, end pressed), thumbs,
    // tracks; the second set for horizontal bars.
    art.push_back({134723, 64, 16,
                   Cells(16, 16, {Arrow(16, 0, BRONZE_LIGHT, SLATE), Arrow(16, 1, BRONZE_LIGHT, SLATE),
                                  Arrow(16, 0, 0xFFFFFFFF, DARK), Arrow(16, 1, 0xFFFFFFFF, DARK)})});
    art.push_back({134724, 64, 16,
                   Cells(16, 16, {Arrow(16, 2, BRONZE_LIGHT, SLATE), Arrow(16, 3, BRONZE_LIGHT, SLATE),
                                  Arrow(16, 2, 0xFFFFFFFF, DARK), Arrow(16, 3, 0xFFFFFFFF, DARK)})});
    panel(134725, 16, 16, BRONZE_LIGHT, BRONZE, 0xFF5A4A2A, 1);
    panel(134726, 16, 16, BRONZE_LIGHT, BRONZE, 0xFF5A4A2A, 1);
    panel(134727, 16, 16, 0xFF101216, 0xFF181B20, 0xFF2A2E36, 1);
    panel(134728, 16, 16, 0xFF101216, 0xFF181B20, 0xFF2A2E36, 1);
    // Tooltip chrome, panels, lists, sliders, hints.
    panel(143005, 32, 32, 0xF0141820, 0xF00C0E12, BRONZE_LIGHT, 2);
    panel(284000, 32, 32, 0x00000000, 0x00000000, BRONZE_LIGHT, 2);
    for (uint32_t id : {134696u, 134697u, 134698u, 156340u, 191395u, 144524u, 164469u, 142998u})
        panel(id, id == 164469 ? 512 : 32, 32, 0xC0181B22, 0xC0101216, 0xFF3A3A3A, 1);
    for (uint32_t id : {134713u, 134715u, 300838u})
        panel(id, 128, 32, 0xFF2A2F3A, 0xFF1C2028, id == 300838 ? GREY : BRONZE, 2);
    return art;
}

std::vector<uint8_t> Dds(const ArtFile& file) {
    std::vector<uint32_t> pixels(size_t(file.width) * file.height);
    for (uint32_t y = 0; y < file.height; ++y)
        for (uint32_t x = 0; x < file.width; ++x)
            pixels[size_t(y) * file.width + x] = file.pixel(x, y);
    void* bits[1] = {pixels.data()};
    TArray<uint8_t> out;
    ImgDdsWrite(bits, nullptr, GR_FORMAT_ARGB8888, {file.width, file.height}, 1, &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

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
        for (const ArtFile& file : GameArt()) {
            const std::vector<uint8_t> bytes = Dds(file);
            HFile out = ArchiveFileOpen(nullptr, file.id, 0, FILE_OPEN_WRITE, nullptr);
            ASSERT_NE(out, nullptr) << file.id;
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
