// The alert windows, headless: the two layouts, the focus and keys, the
// mouse and the link that keeps the window open, the hover check on a fake
// clock, the look of the buttons, both layouts against golden pictures drawn
// with the test font, and the modal calls end to end with a player on
// another thread.
#include "game/alert/alert.h"
#include "game/alert/alert_internal.h"

#include "base/os/oswindow.h"
#include "base/services/url.h"
#include "game/const/textdata.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A plain function pointer cannot carry state, so RecordOpen leaves the addresses here. The alert
// runs on the test's own thread, and the player thread does not touch the list.
std::vector<std::string> s_openedUrls;

int RecordOpen(const char* address) {
    s_openedUrls.push_back(address);
    return 42;
}

// Drives real alert windows with posted messages and a simulated pointer. The input helpers pump
// before they return, so a test can read the style bits of the controls straight after a call.
class AlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        SysUserSetWindowFolder(ZvTestTempDir().c_str());
        SysUserTestReset();
        s_openedUrls.clear();
        UrlSetLanguage(0);   // as the start-up does before any alert
        m_previousOpen = UrlSetShellOpen(RecordOpen);
    }
    // The window folder, the shell-open procedure and the input translation outlive a single
    // window, so they are put back here; otherwise they would leak into the next test. The
    // translation was installed by the alert's constructor.
    void TearDown() override {
        UrlSetShellOpen(m_previousOpen);
        OsWindowSetInputTranslation(nullptr);
        SysUserTestReset();
        SysUserSetWindowFolder(nullptr);
    }

    static void Pump(CAlertWnd* window) {
        SysMsg msg;
        // The peek leaves the message in the queue for OsWindowPumpMessages to take. The limit of
        // 200 ends the loop if handling a message keeps producing another one.
        for (int i = 0; i < 200 && SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_NOREMOVE); ++i)
            OsWindowPumpMessages(false);
        AlertWindowUpdate(window);
    }
    // Packs a key message's parameter as the system does: repeat count 1 in the low bits, then the
    // scan code, and for a release the two top bits (key was down, key is going up). The arrow
    // keys need the extended flag, since they share scan codes with the number pad.
    static intptr_t KeyParam(uint32_t vk, bool up) {
        const uint32_t scan = SysMapVirtualKeyEx(vk, SYS_MAPVK_VK_TO_VSC, SYS_HKL_US);
        const bool extended = vk >= SYS_VK_LEFT && vk <= SYS_VK_DOWN;
        return intptr_t((scan << SYS_KF_SCAN_SHIFT) | 1u | (up ? 0xC0000000u : 0u) |
                        (extended ? SYS_KF_EXTENDED : 0u));
    }
    // Down and up are both posted before the one pump, so a whole stroke is handled in a single
    // call. Leaving one half out lets a test look at the pressed state in between.
    static void Key(CAlertWnd* window, uint32_t vk, bool down = true, bool up = true) {
        if (down)
            SysPostMessage(window->Window(), SYS_WM_KEYDOWN, vk, KeyParam(vk, false));
        if (up)
            SysPostMessage(window->Window(), SYS_WM_KEYUP, vk, KeyParam(vk, true));
        Pump(window);
    }
    static void Mouse(CAlertWnd* window, uint32_t message, int32_t x, int32_t y) {
        // The position is packed with y in the high half and x in the low half, in client
        // coordinates. Posting a message does not move the pointer itself, a difference the hover
        // test makes use of.
        SysPostMessage(window->Window(), message, 0, intptr_t((uint32_t(y) << 16) | uint32_t(x)));
        Pump(window);
    }
    // Pumps between the two halves, so the press has left its mark before the release looks for
    // it.
    static void Click(CAlertWnd* window, int32_t x, int32_t y) {
        Mouse(window, SYS_WM_LBUTTONDOWN, x, y);
        Mouse(window, SYS_WM_LBUTTONUP, x, y);
    }
    static void CursorTo(CAlertWnd* window, int32_t x, int32_t y) {
        SysPoint point{x, y};
        // The pointer is placed in screen coordinates while the tests think in client ones. The
        // pump then delivers the move this causes.
        SysClientToScreen(window->Window(), &point);
        SysSetCursorPos(point.x, point.y);
        Pump(window);
    }
    // The buffer holds blue first, and the result is 0xRRGGBB without alpha, so the control colour
    // 0xFFFF3300 reads back as 0xFF3300. There is no bounds check; the point must lie inside the
    // window.
    static uint32_t At(const CAlertWnd* window, int32_t x, int32_t y) {
        const uint8_t* p = window->m_pixels + (size_t(y) * window->m_width + size_t(x)) * 3;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // Paints at once and not through AlertWindowUpdate, so it takes down the redraw mark itself.
    static void Paint(CAlertWnd* window) {
        window->m_redraw = false;
        window->Redraw();
    }
    // 0 means that nothing has the focus; the command ids start at 1.
    static uint32_t FocusedId(CAlertWnd* window) {
        AlertControl* c = AlertWindowFindControl(window, ALERT_STYLE_FOCUSED);
        return c ? c->id : 0;
    }
    static uint32_t DefaultId(CAlertWnd* window) {
        AlertControl* c = AlertWindowFindControl(window, ALERT_STYLE_CURRENT_DEFAULT);
        return c ? c->id : 0;
    }
    // The caller owns the window and must either delete it or hand it to AlertRun, which deletes
    // it, but not both.
    static CAlertWnd* Ask() {
        auto* window = new CAlertWnd;
        AlertBuildAsk(window, u"The first message", u"The second message", 2);
        return window;
    }
    static CAlertWnd* Show() {
        auto* window = new CAlertWnd;
        AlertBuildShow(window, u"The message", 1);
        return window;
    }

    UrlShellOpenProc m_previousOpen = nullptr;
};

TEST_F(AlertTest, TheTwoLayoutsHoldTheirControlsInListOrder) {
    struct Expect {
        EAlertControlKind kind;
        uint32_t id;
        SysRect rect;
        uint32_t style;   // before the focus is applied
        uint32_t colour0, colour1;
        std::u16string text;
    };
    char url[260];
    UrlGet(2, 260, url);
    // Widens the address byte by byte, which equals a real conversion from UTF-8 as long as the
    // address is plain ASCII.
    const std::u16string askLink(url, url + std::char_traits<char>::length(url));
    UrlGet(1, 260, url);
    const std::u16string showLink(url, url + std::char_traits<char>::length(url));
    // With an empty address the comparison of the link text below would prove nothing.
    ASSERT_FALSE(askLink.empty());
    // Spelled out again, because the combined constant in alert.cpp is local to that file and a
    // change to it should show here.
    const uint32_t clickable = ALERT_STYLE_BUTTON | ALERT_STYLE_HOVER | ALERT_STYLE_FOCUSABLE;
    const std::vector<Expect> ask = {
        {ALERT_CONTROL_PANEL, 0, {0, 0, 600, 200}, 0, 0xFFECE9D8, 0, u""},
        {ALERT_CONTROL_LABEL, 0, {16, 16, 584, 96}, 0, 0xFF000000, 0, u"The first message"},
        {ALERT_CONTROL_LABEL, 0, {16, 128, 584, 144}, 0, 0xFF000000, 0, u"The second message"},
        {ALERT_CONTROL_BUTTON, ALERT_ID_FIRST, {220, 167, 296, 190}, clickable | ALERT_STYLE_DEFAULT, 0xFFECE9D8,
         0xFF000000, ConstTextEmbGet(53)},
        {ALERT_CONTROL_BUTTON, ALERT_ID_SECOND, {304, 167, 380, 190}, clickable, 0xFFECE9D8, 0xFF000000,
         ConstTextEmbGet(54)},
        {ALERT_CONTROL_LINK, ALERT_ID_LINK, {16, 96, 584, 128}, clickable, 0xFF003399, 0xFFFF3300, askLink},
    };
    const std::vector<Expect> show = {
        {ALERT_CONTROL_PANEL, 0, {0, 0, 600, 200}, 0, 0xFFECE9D8, 0, u""},
        {ALERT_CONTROL_LABEL, 0, {16, 16, 584, 128}, 0, 0xFF000000, 0, u"The message"},
        {ALERT_CONTROL_BUTTON, ALERT_ID_FIRST, {262, 167, 338, 190}, clickable | ALERT_STYLE_DEFAULT, 0xFFECE9D8,
         0xFF000000, ConstTextEmbGet(55)},
        {ALERT_CONTROL_LINK, ALERT_ID_LINK, {16, 128, 584, 144}, clickable, 0xFF003399, 0xFFFF3300, showLink},
    };
    for (bool isAsk : {true, false}) {
        SCOPED_TRACE(isAsk ? "ask" : "show");
        CAlertWnd* window = isAsk ? Ask() : Show();
        const std::vector<Expect>& expect = isAsk ? ask : show;
        ASSERT_EQ(window->m_controls.size(), expect.size());
        EXPECT_EQ(window->m_width, 600u);
        EXPECT_EQ(window->m_height, 200u);
        for (size_t i = 0; i < expect.size(); ++i) {
            const AlertControl& c = *window->m_controls[i];
            const Expect& e = expect[i];
            EXPECT_EQ(c.kind, e.kind) << i;
            EXPECT_EQ(c.id, e.id) << i;
            EXPECT_EQ(c.rect.left, e.rect.left) << i;
            EXPECT_EQ(c.rect.top, e.rect.top) << i;
            EXPECT_EQ(c.rect.right, e.rect.right) << i;
            EXPECT_EQ(c.rect.bottom, e.rect.bottom) << i;
            // The builder has already given the first button the focus and the default look, so
            // those two bits are masked out and checked on their own below.
            EXPECT_EQ(c.style & ~(ALERT_STYLE_FOCUSED | ALERT_STYLE_CURRENT_DEFAULT), e.style) << i;
            EXPECT_EQ(c.colours[0], e.colour0) << i;
            EXPECT_EQ(c.colours[1], e.colour1) << i;
            EXPECT_TRUE(c.text == e.text) << i;
        }
        // The first focusable control in list order is the first button,
        // and a focused button is the current default.
        EXPECT_EQ(FocusedId(window), ALERT_ID_FIRST);
        EXPECT_EQ(DefaultId(window), ALERT_ID_FIRST);
        EXPECT_EQ(window->m_controls[1]->textFlags, 0x10u) << "messages wrap";
        EXPECT_EQ(window->m_controls.back()->textFlags, 0x40u) << "the link's third font variant";
        delete window;
    }
    EXPECT_TRUE(std::u16string(ConstTextEmbGet(52)) == u"Zavrenne");
}

TEST_F(AlertTest, TheFocusMovesByTabAndArrowsAndWrapsAround) {
    CAlertWnd* window = Ask();
    // The steps form one walk, each starting where the last one ended, with the first button
    // focused at the start. The order is first button, second button, link. The walk ends on the
    // first button again, which the Shift and Tab part below depends on.
    struct Step {
        uint32_t vk;
        uint32_t focus;
        uint32_t byDefault;
    } steps[] = {
        {SYS_VK_TAB, ALERT_ID_SECOND, ALERT_ID_SECOND},
        {SYS_VK_DOWN, ALERT_ID_LINK, ALERT_ID_LINK},      // a link is clickable, so the default too
        {SYS_VK_RIGHT, ALERT_ID_FIRST, ALERT_ID_FIRST},   // past the last: the first
        {SYS_VK_LEFT, ALERT_ID_LINK, ALERT_ID_LINK},      // before the first: the last
        {SYS_VK_UP, ALERT_ID_SECOND, ALERT_ID_SECOND},
        {SYS_VK_TAB, ALERT_ID_LINK, ALERT_ID_LINK},
        {SYS_VK_TAB, ALERT_ID_FIRST, ALERT_ID_FIRST},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.vk);
        Key(window, step.vk);
        EXPECT_EQ(FocusedId(window), step.focus);
        EXPECT_EQ(DefaultId(window), step.byDefault);
    }
    // Shift and Tab as the player types them: back from the first to the
    // last.
    const uint8_t shiftScan = uint8_t(SysMapVirtualKeyEx(SYS_VK_SHIFT, SYS_MAPVK_VK_TO_VSC, SYS_HKL_US));
    const uint8_t tabScan = uint8_t(SysMapVirtualKeyEx(SYS_VK_TAB, SYS_MAPVK_VK_TO_VSC, SYS_HKL_US));
    // Typed keys go to the foreground window, unlike posted ones, so the alert has to be in front
    // first.
    SysSetForegroundWindow(window->Window());
    Pump(window);
    // OnKeyDown asks for the state of Shift and does not read it from the message, so real key
    // events are needed here. Shift goes down before Tab and comes up after it.
    SysKeybdEvent(uint8_t(SYS_VK_SHIFT), shiftScan, 0, 0);
    SysKeybdEvent(uint8_t(SYS_VK_TAB), tabScan, 0, 0);
    SysKeybdEvent(uint8_t(SYS_VK_TAB), tabScan, SYS_KEYEVENTF_KEYUP, 0);
    SysKeybdEvent(uint8_t(SYS_VK_SHIFT), shiftScan, SYS_KEYEVENTF_KEYUP, 0);
    Pump(window);
    EXPECT_EQ(FocusedId(window), ALERT_ID_LINK);
    delete window;
}

TEST_F(AlertTest, WithOneFocusableControlTabKeepsTheFocus) {
    CAlertWnd* window = Show();
    // The link is the last control and does not hold the focus, so removing it leaves the button
    // focused and alone in the cycle. Each step, forward or back, then wraps round to the same
    // button.
    delete window->m_controls.back();   // the link
    window->m_controls.pop_back();
    for (uint32_t vk : {SYS_VK_TAB, SYS_VK_DOWN, SYS_VK_UP}) {
        Key(window, vk);
        EXPECT_EQ(FocusedId(window), ALERT_ID_FIRST) << vk;
        EXPECT_EQ(DefaultId(window), ALERT_ID_FIRST) << vk;
    }
    delete window;
}

TEST_F(AlertTest, KeysPressOnTheWayDownAndChooseOnTheWayUp) {
    // Return at once chooses the focused first button.
    CAlertWnd* window = Ask();
    Key(window, SYS_VK_RETURN, true, false);
    // Index 3 is the first button; the panel and the two messages come before it.
    EXPECT_TRUE(window->m_controls[3]->style & ALERT_STYLE_PRESSED);
    EXPECT_FALSE(window->m_done);
    Key(window, SYS_VK_RETURN, false, true);
    EXPECT_TRUE(window->m_done);
    EXPECT_TRUE(window->m_result);
    EXPECT_FALSE(window->m_controls[3]->style & ALERT_STYLE_PRESSED);
    // The alert is already done, so AlertRun skips its pumping, frees the window and returns the
    // stored result. The window must not be used after this.
    EXPECT_TRUE(AlertRun(window));

    // Space on the second button: "no".
    window = Ask();
    Key(window, SYS_VK_TAB);
    Key(window, SYS_VK_SPACE);
    EXPECT_TRUE(window->m_done);
    EXPECT_FALSE(AlertRun(window));

    // Return and Space on the link open its address and keep the alert.
    window = Ask();
    // One step back from the first button wraps round to the link.
    Key(window, SYS_VK_LEFT);
    ASSERT_EQ(FocusedId(window), ALERT_ID_LINK);
    // Each key is a full stroke, down and up, so two strokes must open the address twice.
    Key(window, SYS_VK_RETURN);
    Key(window, SYS_VK_SPACE);
    EXPECT_FALSE(window->m_done);
    ASSERT_EQ(s_openedUrls.size(), 2u);
    char url[260];
    UrlGet(2, 260, url);
    EXPECT_EQ(s_openedUrls[0], url);
    EXPECT_EQ(s_openedUrls[1], url);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // checks the prefix.
    EXPECT_EQ(s_openedUrls[0].rfind("https://", 0), 0u);
    // Deleted directly: this alert is not done, so AlertRun would go on pumping and wait for a
    // choice.
    delete window;
}

TEST_F(AlertTest, AClickOnTheLinkOpensItAndTheAlertStays) {
    CAlertWnd* window = Ask();
    // Inside the link, which spans 16 to 584 across and 96 to 128 down.
    Click(window, 20, 100);
    EXPECT_FALSE(window->m_done);
    ASSERT_EQ(s_openedUrls.size(), 1u);
    EXPECT_EQ(window->Window() != nullptr, true);
    // A press on a button that is released elsewhere does nothing; the marks
    // go.
    Mouse(window, SYS_WM_LBUTTONDOWN, 230, 170);
    EXPECT_TRUE(window->m_controls[3]->style & ALERT_STYLE_PRESSED);
    // (100, 40) lies over the first message. The release finds a control without the pressed mark,
    // so no command runs, yet the mark on the button is still cleared.
    Mouse(window, SYS_WM_LBUTTONUP, 100, 40);
    EXPECT_FALSE(window->m_done);
    EXPECT_EQ(AlertWindowFindControl(window, ALERT_STYLE_PRESSED), nullptr);
    // A press outside every control presses nothing.
    Mouse(window, SYS_WM_LBUTTONDOWN, 5, 195);
    EXPECT_EQ(AlertWindowFindControl(window, ALERT_STYLE_PRESSED), nullptr);
    Mouse(window, SYS_WM_LBUTTONUP, 5, 195);
    // The second button: "no".
    Click(window, 310, 170);
    EXPECT_TRUE(window->m_done);
    EXPECT_FALSE(window->m_result);
    EXPECT_EQ(s_openedUrls.size(), 1u);
    EXPECT_FALSE(AlertRun(window));
}

TEST_F(AlertTest, TheCloseBoxEndsTheAlertAsNo) {
    CAlertWnd* window = Ask();
    // The close request sets m_done alone and m_result keeps its initial false, which is how
    // closing comes to mean "no".
    SysPostMessage(window->Window(), SYS_WM_CLOSE, 0, 0);
    Pump(window);
    EXPECT_TRUE(window->m_done);
    EXPECT_FALSE(window->m_result);
    EXPECT_NE(window->Window(), nullptr) << "the alert closes its window itself";
    EXPECT_FALSE(AlertRun(window));
}

TEST_F(AlertTest, HoverFollowsThePointerAndIsCheckedEveryHalfSecond) {
    // In place before the window is made, so that the hover timer started later counts fake
    // milliseconds.
    SysFakeClock clock;
    CAlertWnd* window = Ask();
    CursorTo(window, 100, 50);   // over a message: nothing there hovers
    AlertControl* link = window->m_controls[5];
    AlertControl* second = window->m_controls[4];
    // A move over the link gives it the hovered bit; one over the second
    // button moves the bit there.
    Mouse(window, SYS_WM_MOUSEMOVE, 30, 100);
    EXPECT_TRUE(link->style & ALERT_STYLE_HOT);
    Mouse(window, SYS_WM_MOUSEMOVE, 320, 170);
    EXPECT_FALSE(link->style & ALERT_STYLE_HOT);
    EXPECT_TRUE(second->style & ALERT_STYLE_HOT);
    Mouse(window, SYS_WM_MOUSEMOVE, 30, 100);
    EXPECT_TRUE(link->style & ALERT_STYLE_HOT);
    // The pointer itself is still over the message (the moves came without
    // it): the check after 500 ms takes the bit away.
    clock.AdvanceMs(499);
    Pump(window);
    EXPECT_TRUE(link->style & ALERT_STYLE_HOT);
    clock.AdvanceMs(1);
    Pump(window);
    EXPECT_FALSE(link->style & ALERT_STYLE_HOT);
    // With the pointer really over the link, the checks keep the bit.
    CursorTo(window, 40, 100);
    EXPECT_TRUE(link->style & ALERT_STYLE_HOT);
    // A check that finds the link still under the pointer neither stops nor restarts the timer, so
    // three rounds show that the checks keep coming without harming the highlight.
    for (int i = 0; i < 3; ++i) {
        clock.AdvanceMs(500);
        Pump(window);
        EXPECT_TRUE(link->style & ALERT_STYLE_HOT) << i;
    }
    // The hovered link draws in its second colour.
    Paint(window);
    // Where the letters fall depends on the font, so one pixel in the full hover colour near the
    // start of the text is enough.
    bool hoverColour = false;
    for (int32_t x = 16; x < 100 && !hoverColour; ++x)
        for (int32_t y = 96; y < 112 && !hoverColour; ++y)
            hoverColour = At(window, x, y) == 0xFF3300;
    EXPECT_TRUE(hoverColour);
    delete window;
}

// The look of the buttons: frame, face, edges, the focus dots, the pressed
// face, and the links in their colours.
TEST_F(AlertTest, ButtonsDrawTheirFrameFaceAndEdges) {
    CAlertWnd* window = Ask();
    Paint(window);
    // Written out and not calculated from the face, so that a change to the edge shift in
    // alert.cpp fails here.
    const uint32_t face = 0xECE9D8, light = 0xFFFFFF, dark = 0xACA998, black = 0;
    // Right and bottom are exclusive, so the last pixel of {304, 167, 380, 190} is (379, 189). Its
    // dark edge is two pixels wide and takes columns 378 and 379 and rows 188 and 189, which makes
    // (377, 187) the last pixel of the plain face.
    struct Pixel {
        int32_t x, y;
        uint32_t colour;
        const char* what;
    } pixels[] = {
        {0, 0, face, "background"},
        {599, 199, face, "background"},
        // The first button (220, 167, 296, 190): default look.
        {220, 167, black, "default frame"},
        {295, 189, black, "default frame"},
        {221, 168, light, "top-left edge inside the frame"},
        {240, 168, light, "top edge"},
        {221, 180, light, "left edge"},
        {294, 188, dark, "bottom-right edge"},
        {293, 187, dark, "bottom-right edge, two pixels"},
        {240, 187, dark, "bottom edge"},
        {292, 186, face, "face"},
        {222, 169, face, "face"},
        {225, 171, black, "focus dot"},
        {226, 171, face, "between focus dots"},
        // The second button (304, 167, 380, 190): no frame.
        {304, 167, light, "top-left edge on the rectangle"},
        {379, 189, dark, "bottom-right edge"},
        {378, 188, dark, "bottom-right edge, two pixels"},
        {377, 187, face, "face"},
        {309, 172, face, "no focus dots"},
    };
    for (const Pixel& p : pixels)
        EXPECT_EQ(At(window, p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;

    // Pressed and not the default: both edges dark and two pixels wide.
    Key(window, SYS_VK_TAB);
    // The button is not released yet, so the pressed mark lasts through the painting.
    Mouse(window, SYS_WM_LBUTTONDOWN, 320, 175);
    ASSERT_TRUE(window->m_controls[4]->style & ALERT_STYLE_PRESSED);
    // The focused second button is now the default: frame, then the pressed
    // face with one-pixel edges.
    Paint(window);
    EXPECT_EQ(At(window, 304, 167), black);
    // The frame is at 304, the one-pixel edge at 305 and the face from 306 on. At the far corner
    // the edge takes column 378 and row 188, so (377, 187) is plain face, where an unpressed
    // default button would still be dark.
    EXPECT_EQ(At(window, 305, 168), dark);
    EXPECT_EQ(At(window, 306, 169), face);
    EXPECT_EQ(At(window, 378, 188), dark);
    EXPECT_EQ(At(window, 377, 187), face);
    // The first button lost the default look: edges on its rectangle.
    EXPECT_EQ(At(window, 220, 167), light);
    // Released over the panel, which clears the mark without choosing anything and leaves the
    // window usable for the next part.
    Mouse(window, SYS_WM_LBUTTONUP, 5, 5);

    // A pressed button without the default look.
    window->m_controls[4]->style |= ALERT_STYLE_PRESSED;
    window->m_controls[4]->style &= ~ALERT_STYLE_CURRENT_DEFAULT;
    Paint(window);
    EXPECT_EQ(At(window, 304, 167), dark);
    EXPECT_EQ(At(window, 305, 168), dark);
    EXPECT_EQ(At(window, 306, 169), face);
    EXPECT_EQ(At(window, 378, 188), dark);
    // Too small a button draws nothing.
    window->m_controls[4]->rect = {304, 167, 305, 190};
    Paint(window);
    EXPECT_EQ(At(window, 304, 167), face);
    delete window;
}

// --- Golden pictures -------------------------------------------------------------

struct AlertImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

AlertImage ImageOf(const CAlertWnd* window) {
    AlertImage image{window->m_width, window->m_height, {}};
    image.rgb.resize(size_t(image.width) * image.height * 3);
    for (size_t i = 0; i < size_t(image.width) * image.height; ++i) {
        const uint8_t* p = window->m_pixels + i * 3;
        // The window stores blue first and the picture red first, so the outer two bytes change
        // places.
        image.rgb[i * 3] = p[2];
        image.rgb[i * 3 + 1] = p[1];
        image.rgb[i * 3 + 2] = p[0];
    }
    return image;
}

bool ReadPpm(const std::string& path, AlertImage* image) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned width = 0, height = 0, max = 0;
    // Exactly one whitespace byte separates the header from the pixels, and fgetc takes it.
    // Scanning for whitespace instead could swallow pixel bytes that happen to look like it. A
    // maximum of 255 means one byte per channel.
    const bool ok = std::fscanf(f, "P6 %u %u %u", &width, &height, &max) == 3 && max == 255 && std::fgetc(f) != EOF;
    if (ok) {
        image->width = width;
        image->height = height;
        image->rgb.resize(size_t(width) * height * 3);
    }
    // A file shorter than its header promises counts as unreadable. After a failure the image may
    // already have its size and part of its data, so the caller must go by the return value.
    const bool read = ok && std::fread(image->rgb.data(), 1, image->rgb.size(), f) == image->rgb.size();
    std::fclose(f);
    return read;
}

void WritePpm(const std::string& path, const AlertImage& image) {
    // Binary mode keeps pixel bytes of value 10 from being turned into line endings on systems
    // that translate them.
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6\n%u %u\n255\n", image.width, image.height);
        std::fwrite(image.rgb.data(), 1, image.rgb.size(), f);
        std::fclose(f);
    }
}

// Compared with a tolerance (largest channel difference, PSNR): the test
// font's cells are exact, but the pictures need not be byte for byte.
// ZV_ALERT_GOLDEN_UPDATE=1 writes them again (scripts/alert-golden).
void ExpectGolden(const std::string& name, const AlertImage& image) {
    const std::string path = std::string(ZV_ALERT_TESTDATA) + "/" + name + ".ppm";
    AlertImage golden;
    // A picture of another size counts as missing, so the loop below can use one index for both.
    const bool have = ReadPpm(path, &golden) && golden.width == image.width && golden.height == image.height;
    int maxChannel = 0;
    double squares = 0;
    if (have)
        for (size_t i = 0; i < image.rgb.size(); ++i) {
            const int d = std::abs(int(image.rgb[i]) - int(golden.rgb[i]));
            maxChannel = d > maxChannel ? d : maxChannel;
            squares += double(d) * d;
        }
    const double mse = have ? squares / double(image.rgb.size()) : 0;
    // Equal pictures would divide by zero, so they get a fixed 99. The limit of 40 dB used below
    // corresponds to a mean square of about 6.5.
    const double psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    // Updating reports the difference from the old picture, writes the new one and returns before
    // any check, so such a run does not fail over a changed look.
    if (const char* update = std::getenv("ZV_ALERT_GOLDEN_UPDATE"); update && *update == '1') {
        if (have)
            std::printf("golden %s: largest channel difference %d, PSNR %.1f dB\n", name.c_str(), maxChannel, psnr);
        else
            std::printf("golden %s: new\n", name.c_str());
        WritePpm(path, image);
        return;
    }
    const std::string mine = ZvTestTempDir() + "/" + name + ".ppm";
    // Leaves this function but not the test that called it, so the second layout is still compared
    // when the first has no picture.
    ASSERT_TRUE(have) << "no golden picture " << path << " (scripts/alert-golden makes it)";
    // The two limits catch different faults. One channel off by 9 fails the first, even if the
    // rest matches. A difference of 3 in every channel passes the first but gives 38.6 dB and
    // fails the second.
    if (maxChannel > 8 || psnr < 40.0) {
        WritePpm(mine, image);
        ADD_FAILURE() << name << ": largest channel difference " << maxChannel << ", PSNR " << psnr
                      << " dB; the picture is in " << mine;
    }
}

TEST_F(AlertTest, BothLayoutsMatchTheirGoldenPictures) {
    CAlertWnd* ask = new CAlertWnd;
    AlertBuildAsk(ask, ConstTextEmbGet(57), ConstTextEmbGet(56), 2);
    // Nothing is pumped before the painting, so the picture shows the state the builder left:
    // first button focused and default, nothing hovered or pressed.
    Paint(ask);
    ExpectGolden("alert-ask", ImageOf(ask));
    delete ask;
    CAlertWnd* show = new CAlertWnd;
    AlertBuildShow(show, ConstTextEmbGet(59), 1);
    Paint(show);
    ExpectGolden("alert-show", ImageOf(show));
    delete show;
}

// --- The modal calls, with a player on another thread ------------------------------------

// Finds the alert's window, does what the player does to it, and waits
// until it is gone.
void PlayAlert(std::atomic<bool>* done, const std::function<void(SysHwnd)>& act) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    SysHwnd window = nullptr;
    // Gives up when the alert has already returned or the time is over, so a failed alert cannot
    // hang the test here. The same 30 seconds cover the wait at the end as well.
    while (!*done && !(window = SysFindWindow(OS_WINDOW_CLASS, nullptr)) && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    if (!window) {
        ADD_FAILURE() << "the alert did not show";
        return;
    }
    // The window may be found while its controls are still being added. That does no harm, since
    // posted messages wait in the queue until AlertRun pumps on the other thread.
    act(window);
    while (!*done && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(AlertTest, AskAnswersAsThePlayerChoosesAndShowReturnsOnItsButton) {
    struct Case {
        const char* what;
        std::function<void(SysHwnd)> act;
        bool answer;
    };
    const Case cases[] = {
        {"Return at once", [](SysHwnd w) {
             SysPostMessage(w, SYS_WM_KEYDOWN, SYS_VK_RETURN, AlertTest::KeyParam(SYS_VK_RETURN, false));
             SysPostMessage(w, SYS_WM_KEYUP, SYS_VK_RETURN, AlertTest::KeyParam(SYS_VK_RETURN, true));
         }, true},
        {"closed", [](SysHwnd w) { SysPostMessage(w, SYS_WM_CLOSE, 0, 0); }, false},
        {"the link, then the second button", [](SysHwnd w) {
             // Posts all four messages of the two clicks without waiting. The second click, at
             // (310, 170), can only be answered if the link at (20, 100) left the alert open.
             for (uint32_t message : {SYS_WM_LBUTTONDOWN, SYS_WM_LBUTTONUP})
                 SysPostMessage(w, message, 0, intptr_t((100u << 16) | 20u));
             for (uint32_t message : {SYS_WM_LBUTTONDOWN, SYS_WM_LBUTTONUP})
                 SysPostMessage(w, message, 0, intptr_t((170u << 16) | 310u));
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so the count after the loop covers the last case alone, the one
        // that clicks the link.
        s_openedUrls.clear();
        std::atomic<bool> done{false};
        // The thread refers to done and c, so it must be joined before this round of the loop
        // ends.
        std::thread player([&] { PlayAlert(&done, c.act); });
        const bool answer = AlertAsk(ConstTextEmbGet(57), ConstTextEmbGet(56), 2);
        // Set before the join: the player waits for this flag, and joining first would hold the
        // test until the player's time limit.
        done = true;
        player.join();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(SysFindWindow(OS_WINDOW_CLASS, nullptr), nullptr) << "the window is gone";
    }
    EXPECT_EQ(s_openedUrls.size(), 1u) << "the link opened once and the alert went on";

    std::atomic<bool> done{false};
    std::thread player([&] {
        PlayAlert(&done, [](SysHwnd w) {
            // (300, 175) lies inside the single centred button, {262, 167, 338, 190}.
            for (uint32_t message : {SYS_WM_LBUTTONDOWN, SYS_WM_LBUTTONUP})
                SysPostMessage(w, message, 0, intptr_t((175u << 16) | 300u));
        });
    });
    // There is no answer to compare, so the proof is that the call returns and its window is gone.
    AlertShow(ConstTextEmbGet(59), 1);
    done = true;
    player.join();
    EXPECT_EQ(SysFindWindow(OS_WINDOW_CLASS, nullptr), nullptr);
}

}  // namespace
