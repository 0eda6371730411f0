/*
 * Opens the real crash dialog and checks what it shows, what it mails and how it ends. A test
 * queues its user actions in a SysUserScript and then calls Run(), which blocks until the dialog
 * ends; the script's steps look at the controls meanwhile, and a step that returns false is tried
 * again. Sends go to a FakeSmtpPeer whose endpoint is put into the mail service before Run(). The
 * service, the reply address, the text table and the close request are process-wide, so what a
 * test changes has to be put back.
 */
#include "base/os/errdump/crashmail.h"
#include "base/os/errdump/errdump_internal.h"
#include "base/os/errdump/smtp_peer_testing.h"
#include "sys/gdi/gdi.h"
#include "sys/user/dialog.h"
#include "sys/user/show.h"
#include "sys/user/user_backend.h"
#include "sys/user/user_testing.h"
#include "sys/user/xvfb_testing.h"
#include "testing/zv_test.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace errdumptest;

// Far larger than the report, because the mail's request block is taken from the end of the same
// buffer.
constexpr uint32_t kCapacity = 16384;
// None of its lines starts with a dot, so the mail carries it unchanged and a plain search of the
// transcript finds it.
const char kReport[] = "*--> Crash <--*\r\nAssertion: x > 0\r\nsrc\\game\\unit.cpp(42)\r\n";

class ErrDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        EXPECT_EQ(SysUserTestReset(), 0u);
        m_saved = CrashMailGetService();
        CrashMailService service = m_saved;
        service.recipients = "crash-reports@morwick.example";
        service.timeLimitMs = 10000;
        CrashMailSetService(service);
        CrashMailSetReplyAddress(u"player@mail.example");
        m_report.assign(kCapacity, 0);
        // The size includes the terminator, which marks the report's end for the dialog.
        memcpy(m_report.data(), kReport, sizeof(kReport));
    }
    void TearDown() override {
        // A close request stays set until it is forgotten; left over, it would close the next
        // test's dialog as soon as it opened.
        ErrorCrashDialogForgetClose();
        CrashMailSetService(m_saved);
        CrashMailSetReplyAddress(u"");
        EXPECT_EQ(SysUserTestReset(), 0u) << "the dialog leaves no window behind";
    }
    void UseEndpoint(const std::string& endpoint, uint32_t limitMs = 10000) {
        // The service holds only a bare pointer to the endpoint, so the text is kept in a member,
        // which lives on until TearDown has put the saved service back.
        m_endpoint = endpoint;
        CrashMailService service = CrashMailGetService();
        service.endpoint = m_endpoint.c_str();
        service.timeLimitMs = limitMs;
        CrashMailSetService(service);
    }
    // Returns the id the dialog ended with: 1 after an accepted mail, SYS_IDCANCEL for every other
    // end tested here.
    intptr_t Run() {
        return ErrorCrashDialogRun("Assertion", "src\\game\\unit.cpp", 42, m_report.data(), kCapacity);
    }

    CrashMailService m_saved{};
    std::string m_endpoint;
    std::vector<char> m_report;
};

std::u16string U16(const char* text) {
    std::u16string out;
    // Widens byte by byte, which is right for ASCII and Latin-1 but not for multi-byte UTF-8. The
    // unsigned cast matters where char is signed: 0xE9 has to become U+00E9, not U+FFE9.
    for (const char* p = text; *p; ++p)
        out += char16_t(static_cast<unsigned char>(*p));
    return out;
}

std::string ItemText(SysHwnd dialog, int id) {
    char text[1024] = {};
    SysGetDlgItemText(dialog, id, text, sizeof(text));
    return text;
}

bool Visible(SysHwnd dialog, int id) {
    return SysIsWindowVisible(SysGetDlgItem(dialog, id));
}

// The dialog takes its title from the running program's file name, so renaming the test binary
// means changing this and the expected subjects below.
const char16_t kExeName[] = u"base_os_errdump_test";

// Ids and sizes are written out as numbers, not shared with the dialog's code, so that an
// accidental change on either side shows up here.
TEST_F(ErrDialogTest, TemplateHasNineControlsWithTheirIdsPlacesAndStyles) {
    const SysDialogTemplate* t = ErrorCrashDialogTemplate();
    EXPECT_EQ(t->style, SYS_WS_POPUP | SYS_WS_VISIBLE | SYS_WS_CAPTION | SYS_WS_SYSMENU | SYS_DS_MODALFRAME |
                            SYS_DS_SETFOREGROUND | SYS_DS_CENTER | SYS_DS_SETFONT);
    EXPECT_EQ(t->exStyle, SYS_WS_EX_TOPMOST);
    EXPECT_EQ(t->cx, 420);
    // The report field starts at 121 and ends at 247, so at this height it lies almost wholly
    // below the dialog's edge until the details are opened.
    EXPECT_EQ(t->cy, 122);
    EXPECT_EQ(std::u16string(t->title), u"");
    EXPECT_EQ(std::u16string(t->fontName), u"MS Shell Dlg");
    EXPECT_EQ(t->pointSize, 8);
    struct Item {
        const char* className;
        uint32_t style;
        int16_t x, y, cx, cy;
        uint16_t id;
    };
    constexpr uint32_t kEdit = SYS_WS_BORDER | SYS_WS_VSCROLL | SYS_WS_TABSTOP | SYS_ES_MULTILINE;
    // The order is part of the check, as the controls are compared index by index. A style of 0
    // for the Static rows is SYS_SS_LEFT.
    const Item expected[] = {
        {"Static", 0, 10, 3, 399, 24, 1000},
        {"Static", 0, 10, 30, 399, 16, 1001},
        {"Button", SYS_BS_PUSHBUTTON | SYS_WS_TABSTOP, 10, 49, 66, 14, 1006},
        {"Button", SYS_BS_DEFPUSHBUTTON | SYS_WS_TABSTOP, 212, 49, 120, 14, 1},
        {"Button", SYS_BS_PUSHBUTTON | SYS_WS_TABSTOP, 339, 49, 70, 14, 2},
        {"Button", SYS_BS_AUTOCHECKBOX | SYS_WS_TABSTOP, 212, 64, 185, 10, 1005},
        {"Static", 0, 10, 73, 399, 8, 1002},
        {"Edit", kEdit | SYS_ES_WANTRETURN, 10, 84, 399, 33, 1004},
        {"Edit", kEdit | SYS_ES_READONLY, 10, 121, 399, 126, 1003},
    };
    // Fatal on a mismatch, since the loop below would otherwise read past the end of the items.
    ASSERT_EQ(t->itemCount, 9u);
    for (unsigned i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const SysDialogItem& got = t->items[i];
        EXPECT_STREQ(got.className, expected[i].className);
        EXPECT_EQ(got.style, expected[i].style);
        EXPECT_EQ(got.exStyle, 0u);
        EXPECT_EQ(got.x, expected[i].x);
        EXPECT_EQ(got.y, expected[i].y);
        EXPECT_EQ(got.cx, expected[i].cx);
        EXPECT_EQ(got.cy, expected[i].cy);
        EXPECT_EQ(got.id, expected[i].id);
    }
}

TEST_F(ErrDialogTest, OpensWithTheTableTextsTheHiddenReportAndTheNotesFocused) {
    const char* const swapped = "Ne pas envoyer";
    const char* const saved = ErrorGetText(1);
    // Changed before the dialog opens: if the new text appears on the Cancel button, the texts are
    // fetched at creation and not fixed in the template.
    ErrorSetText(1, swapped);
    bool looked = false;
    SysUserScript user;
    user.Step([&](SysHwnd dialog) {
            looked = true;
            const struct {
                int id;
                unsigned index;
            } texts[] = {{1, 0}, {2, 1}, {1000, 2}, {1001, 3}, {1002, 4}, {1005, 5}, {1006, 9}};
            // Pairs of control id and table index. Entries 6, 7 and 8 are left out because they
            // serve the two message boxes and the countdown.
            for (const auto& t : texts)
                EXPECT_EQ(ItemText(dialog, t.id), ErrorGetText(t.index)) << t.id;
            EXPECT_EQ(ItemText(dialog, 2), swapped);
            EXPECT_EQ(ItemText(dialog, 1003), kReport);
            EXPECT_FALSE(Visible(dialog, 1003));
            EXPECT_TRUE(Visible(dialog, 1006));
            SysFontDesc font{};
            auto* reportFont =
                reinterpret_cast<SysGdiObject*>(SysSendDlgItemMessage(dialog, 1003, SYS_WM_GETFONT, 0, 0));
            if (SysGetFontDesc(reportFont, &font)) {   // the font back end may have none
                EXPECT_EQ(std::u16string(font.faceName), u"Courier New");
                EXPECT_EQ(font.height, -12);
                EXPECT_EQ(font.pitchAndFamily, 0x31);
            }
            EXPECT_EQ(SysIsDlgButtonChecked(dialog, 1005), SYS_BST_CHECKED);
            // The same 512 that sizes the buffer the notes are read into when sending.
            EXPECT_EQ(SysSendDlgItemMessage(dialog, 1004, SYS_EM_GETLIMITTEXT, 0, 0), 512);
            EXPECT_EQ(SysGetFocus(), SysGetDlgItem(dialog, 1004));
            char16_t title[64] = {};
            SysGetWindowText(dialog, title, 64);
            EXPECT_EQ(std::u16string(title), kExeName);
            return true;
        })
        .Click(2);
    EXPECT_EQ(Run(), SYS_IDCANCEL);
    // The table outlives the test. The checks before this are non-fatal, so a failed one can't
    // skip the restore.
    ErrorSetText(1, saved);
    // Had the step never run, its checks would have been passed over silently; this catches that.
    EXPECT_TRUE(looked);
    EXPECT_EQ(user.StepsLeft(), 0u);
    EXPECT_TRUE(user.MessageBoxes().empty());
}

TEST_F(ErrDialogTest, DetailsGrowTheDialogHalfUpHalfDownAndShowTheReport) {
    SysRect before{}, after{}, notes{}, report{};
    SysUserScript user;
    user.Step([&](SysHwnd dialog) {
            SysGetWindowRect(dialog, &before);
            SysGetWindowRect(SysGetDlgItem(dialog, 1004), &notes);
            // Taken while the report is still hidden; a hidden control keeps its rectangle.
            SysGetWindowRect(SysGetDlgItem(dialog, 1003), &report);
            return true;
        })
        .Click(1006)
        .Step([&](SysHwnd dialog) {
            SysGetWindowRect(dialog, &after);
            EXPECT_TRUE(Visible(dialog, 1003));
            EXPECT_FALSE(Visible(dialog, 1006));
            return true;
        })
        .Close();
    EXPECT_EQ(Run(), SYS_IDCANCEL);
    // The gap between the lower edges of notes and report is what the dialog has to gain. With a
    // gap of 200 pixels the top moves up 100 and the height grows by 200, so the bottom moves down
    // 100.
    const int32_t grow = report.bottom - notes.bottom;
    EXPECT_GT(grow, 0);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + grow);
    EXPECT_EQ(after.top, before.top - grow / 2);
    EXPECT_EQ(after.left, before.left);
}

TEST_F(ErrDialogTest, SendMailsTheReportWithNotesAndReplyAddressThenThanks) {
    struct Case {
        const char16_t* notes;
        bool untick;
        const char* subject;
        const char* replyLine;
        const char* notesSection;
    } cases[] = {
        {u"It crashed when I opened the map.", false,
         "Subject: Error:Assertion base_os_errdump_test (unit.cpp:42) (notes)\r\n",
         "*--> Email from <--*\r\nplayer@mail.example\r\n", "User notes:\r\nIt crashed when I opened the map.\r\n"},
        {u"", true, "Subject: Error:Assertion base_os_errdump_test (unit.cpp:42)\r\n",
         "*--> Email from <--*\r\ncrash@morwick.example\r\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.untick);
        // Each case starts from the same report text, as a send works inside this buffer.
        memcpy(m_report.data(), kReport, sizeof(kReport));
        FakeSmtpPeer peer(PeerMode::Normal);
        UseEndpoint(peer.Endpoint());
        std::string countdown;
        SysUserScript user;
        user.Type(1004, c.notes);
        // The box is ticked when the dialog opens, so a single click clears it.
        if (c.untick)
            user.Click(1005);
        user.Click(1)
            .Step([&](SysHwnd dialog) {
                // Read while the dialog is up, as the controls are gone once Run() returns.
                countdown = ItemText(dialog, 1);
                EXPECT_FALSE(Visible(dialog, 2));
                EXPECT_FALSE(Visible(dialog, 1005));
                EXPECT_FALSE(SysIsWindowEnabled(SysGetDlgItem(dialog, 1004)));
                return true;
            })
            .Answer(SYS_IDOK);
        EXPECT_EQ(Run(), 1);
        // Comes before the transcript is read, so that the peer is done adding to it.
        peer.Finish();
        // The caption shows whole seconds, rounded down: 10000 ms left gives 10, and 9999 ms
        // already gives 9. Both are right, depending on how fast the first caption was made.
        EXPECT_TRUE(countdown == "Cancel send:10" || countdown == "Cancel send:9") << countdown;
        EXPECT_NE(peer.received.find(c.subject), std::string::npos) << peer.received;
        EXPECT_NE(peer.received.find(kReport), std::string::npos);
        EXPECT_NE(peer.received.find(c.replyLine), std::string::npos) << peer.received;
        if (c.notesSection)
            EXPECT_NE(peer.received.find(c.notesSection), std::string::npos) << peer.received;
        else
            EXPECT_EQ(peer.received.find("User notes:"), std::string::npos);
        std::vector<SysUserScript::Box> boxes = user.MessageBoxes();
        // Fatal, because the checks below index the first box.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, U16(ErrorGetText(6)));
        EXPECT_EQ(boxes[0].caption, kExeName);
        EXPECT_EQ(boxes[0].type, SYS_MB_TASKMODAL);
    }
}

TEST_F(ErrDialogTest, AFailedSendSaysSoAndTheDialogStaysUntilClosed) {
    FakeSmtpPeer peer(PeerMode::RefuseRecipient);
    UseEndpoint(peer.Endpoint());
    bool stayed = false;
    SysUserScript user;
    user.Click(1)
        .Step([&](SysHwnd dialog) {
            // Done once the send has failed and its box was answered.
            if (Visible(dialog, 1))
                return false;
            // The Details button still being there shows that the user can open the report after a
            // failure.
            stayed = Visible(dialog, 1006);
            return true;
        })
        .Close();
    EXPECT_EQ(Run(), SYS_IDCANCEL);
    EXPECT_TRUE(stayed);
    std::vector<SysUserScript::Box> boxes = user.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, U16(ErrorGetText(7)));
    EXPECT_EQ(boxes[0].caption, kExeName);
}

TEST_F(ErrDialogTest, ASilentServerRunsOutOfTimeAndFails) {
    FakeSmtpPeer peer(PeerMode::Silent);
    // Not a whole number of seconds, so the first caption is 2500 / 1000 = 2 and has about half a
    // second to be seen before it turns to 1.
    UseEndpoint(peer.Endpoint(), 2500);
    std::vector<std::string> captions;
    SysUserScript user;
    user.Click(1)
        .Step([&](SysHwnd dialog) {
            if (!Visible(dialog, 1))
                return true;
            std::string now = ItemText(dialog, 1);
            // The step is tried many times within one second; only a changed caption is kept,
            // which leaves one entry per value.
            if (captions.empty() || captions.back() != now)
                captions.push_back(now);
            return false;
        })
        .Close();
    EXPECT_EQ(Run(), SYS_IDCANCEL);
    // The list has to match exactly: no value may be skipped, and the count must stop at 0 and not
    // wrap once the deadline has passed.
    EXPECT_EQ(captions, (std::vector<std::string>{"Cancel send:2", "Cancel send:1", "Cancel send:0"}));
    std::vector<SysUserScript::Box> boxes = user.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, U16(ErrorGetText(7)));
}

TEST_F(ErrDialogTest, SendWhileSendingAndCancelEndTheDialog) {
    {
        FakeSmtpPeer peer(PeerMode::Silent);
        // Closing the dialog waits for the mail thread to end, and a silent peer holds that thread
        // until its limit, so a short limit keeps the test short.
        UseEndpoint(peer.Endpoint(), 1000);
        SysUserScript user;
        // The first click starts the send; the second finds the thread still running and ends the
        // dialog instead of sending again.
        user.Click(1).Click(1);
        EXPECT_EQ(Run(), SYS_IDCANCEL);
        EXPECT_EQ(user.StepsLeft(), 0u);
        // The user gave up, so neither the thanks nor the failure box may appear.
        EXPECT_TRUE(user.MessageBoxes().empty());
    }
    {
        SysUserScript user;
        user.Click(2);
        EXPECT_EQ(Run(), SYS_IDCANCEL);
        EXPECT_TRUE(user.MessageBoxes().empty());
    }
}

// The user asks the program to end (SIGINT or SIGTERM reach the close
// request on a thread of their own): an open dialog closes as Cancel does,
// and one that opens after the request closes at once.
TEST_F(ErrDialogTest, ACloseRequestEndsTheOpenDialogAndALaterOne) {
    std::thread closer;
    {
        SysUserScript user;
        user.Step([&](SysHwnd) {
            // Started from a step, so the dialog is already open and the request comes from
            // another thread than the one running it.
            closer = std::thread([] { ErrorCrashDialogRequestClose(); });
            return true;
        });
        EXPECT_EQ(Run(), SYS_IDCANCEL);
        EXPECT_EQ(user.StepsLeft(), 0u);
        EXPECT_TRUE(user.MessageBoxes().empty());
    }
    // Joined first, so that the request is surely complete before the second dialog opens; a
    // thread object destroyed unjoined would also end the program.
    closer.join();
    // This script has no steps: only the request left over from the first half can close the
    // dialog.
    SysUserScript user;
    EXPECT_EQ(Run(), SYS_IDCANCEL);
    EXPECT_TRUE(user.MessageBoxes().empty());
}

TEST_F(ErrDialogTest, TheGameWindowOwnsTheDialogAndATopmostOneIsHiddenFirst) {
    SysWndClass game{};
    game.proc = SysDefWindowProc;
    // Must equal the class name the dialog looks up to find its parent.
    game.className = "Morwick_Dx_Window_Class";
    ASSERT_NE(SysRegisterClass(&game), 0);
    for (bool topmost : {false, true}) {
        SCOPED_TRACE(topmost);
        SysHwnd window = SysCreateWindowEx(topmost ? SYS_WS_EX_TOPMOST : 0, game.className, u"Game",
                                           SYS_WS_POPUP | SYS_WS_VISIBLE, 0, 0, 640, 480, nullptr, 0, nullptr);
        ASSERT_NE(window, nullptr);
        SysHwnd owner = nullptr;
        bool gameVisible = true;
        SysUserScript user;
        user.Step([&](SysHwnd dialog) {
                // Read from inside the dialog, since its owner can't be asked for after it has
                // closed.
                owner = SysGetWindow(dialog, SYS_GW_OWNER);
                gameVisible = SysIsWindowVisible(window);
                return true;
            })
            .Click(2);
        EXPECT_EQ(Run(), SYS_IDCANCEL);
        EXPECT_EQ(owner, window);
        // Only the topmost window is hidden, yet it still owns the dialog, as the check above
        // shows in both rounds.
        EXPECT_EQ(gameVisible, !topmost);
        // Destroyed within the round, so that the next lookup by class finds the new window, and
        // the class can be unregistered at the end.
        SysDestroyWindow(window);
    }
    EXPECT_TRUE(SysUnregisterClass(game.className));
}

// On a real display the dialog is seen whole, in the middle of the screen,
// with its face and texts: not a black rectangle half off the screen.
TEST_F(ErrDialogTest, OnADisplayTheDialogShowsWholeInTheMiddleOfTheScreenAsItDrewIt) {
    SysTestDisplay display(1024, 768);
    if (!display.Running())
        GTEST_SKIP() << "no virtual display (Xvfb, installed by scripts/setup)";
    SysHwnd shown = nullptr;
    SysRect rect{};
    // Starts at -1, and the face at 0, which is black, so a comparison or a screen grab that never
    // happened fails the checks at the end.
    int64_t differences = -1;
    SysColor face = 0;
    // Run() blocks this thread, so a second one has to look at the screen. It polls for up to 20
    // seconds for a visible dialog window.
    std::thread user([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            shown = SysFindWindow("Dialog", nullptr);
            if (shown && SysIsWindowVisible(shown))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (shown) {
            SysGetWindowRect(shown, &rect);
            differences = display.Differences(shown);
            // Four pixels in lies left of the controls, which start 10 dialog units from the edge,
            // so this point shows the bare face.
            SysPoint inside{4, 4};
            SysClientToScreen(shown, &inside);
            SysTestScreen screen;
            if (display.Grab(&screen)) {
                face = screen.At(inside.x, inside.y);
                // With ZV_PICTURES set to a folder, the grabbed screen is also saved there as a
                // binary PPM: a short text header, then three bytes per pixel, top row first.
                if (const char* folder = std::getenv("ZV_PICTURES")) {
                    std::string ppm = "P6\n" + std::to_string(screen.width) + " " + std::to_string(screen.height) + "\n255\n";
                    for (int32_t y = 0; y < screen.height; ++y)
                        for (int32_t x = 0; x < screen.width; ++x) {
                            const SysColor c = screen.At(x, y);
                            // The colour keeps red in its lowest byte, so shifting by 0, 8 and 16
                            // gives the red, green, blue order that PPM needs.
                            ppm += char(c & 0xFF);
                            ppm += char((c >> 8) & 0xFF);
                            ppm += char((c >> 16) & 0xFF);
                        }
                    if (FILE* f = std::fopen((std::string(folder) + "/crash_dialog.ppm").c_str(), "wb")) {
                        std::fwrite(ppm.data(), 1, ppm.size(), f);
                        std::fclose(f);
                    }
                }
            }
        }
        // Sent even if no dialog was found: the request stays set, so one that opens late closes
        // too and Run() can return.
        ErrorCrashDialogRequestClose();
    });
    EXPECT_EQ(Run(), SYS_IDCANCEL);
    // The other thread writes the window, rectangle, difference count and colour, so they may be
    // read only after this join.
    user.join();
    ASSERT_NE(shown, nullptr);
    EXPECT_GE(rect.left, 0);
    EXPECT_GE(rect.top, 0);
    EXPECT_LE(rect.right, 1024);
    EXPECT_LE(rect.bottom, 768);
    // The middle of a 1024 by 768 screen is 512, 384; the one pixel of slack covers the halving of
    // odd sizes.
    EXPECT_NEAR((rect.left + rect.right) / 2, 512, 1);
    EXPECT_NEAR((rect.top + rect.bottom) / 2, 384, 1);
    EXPECT_EQ(differences, 0) << "the screen shows what the dialog drew";
    EXPECT_EQ(face, SysRgb(240, 240, 240)) << "the dialog's face, not black";
}

TEST_F(ErrDialogTest, ShownOnlyWithABackEndThatCanShowItAndWhenEnabled) {
    EXPECT_FALSE(ErrorCrashDialogWanted()) << "headless";
    {
        // The script's mere presence makes the dialog wanted, where the check before it, without
        // one, gave false.
        SysUserScript user;
        EXPECT_TRUE(ErrorCrashDialogWanted());
        ErrorSetCrashDialog(false);
        EXPECT_FALSE(ErrorCrashDialogWanted());
        // The switch is process-wide; left off, it would carry over into later tests.
        ErrorSetCrashDialog(true);
    }
}

}  // namespace
