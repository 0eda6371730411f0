// The start-up update screen through the download front end, against the
// file server peer (its own process, on loopback): the content download of
// manifest 0 into a fresh archive, an unsigned program refused, and the
// connection-failure view confirmed by the player; and its texts.
#include "download/dnsplash.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/context/prop.h"
#include "base/services/dnsname.h"
#include "download/dn_dlg_test_util.h"
#include "download/dn_srv_test_util.h"
#include "download/dn_test_util.h"
#include "download/dnarchive.h"
#include "download/download.h"
#include "download/dntrack.h"
#include "engine/event/osinput.h"
#include "game/const/manifest.h"
#include "sys/user/xvfb_testing.h"
#include "sys/winsock/winsock_testing.h"
#include "testing/zv_golden.h"

#include <SDL2/SDL_scancode.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace dntest;

// Guards s_log for Sink, Logged and SetUp, so that a line logged on another thread cannot move the
// vector while it is being read.
std::mutex s_logLock;
std::vector<std::u16string> s_log;
void Sink(int, const char16_t* text) {
    std::lock_guard<std::mutex> hold(s_logLock);
    s_log.emplace_back(text);
}
bool Logged(const std::u16string& fragment) {
    std::lock_guard<std::mutex> hold(s_logLock);
    for (const std::u16string& line : s_log)
        if (line.find(fragment) != std::u16string::npos)
            return true;
    return false;
}

// The player: confirms a failure view with Return; records what it saw.
uint32_t s_failureViews;
// Compared by address only, never followed: the last control stands for the view already counted,
// and the null from SetUp makes a test's first view count as new.
const AlertControl* s_lastView;
uint32_t s_steps;
// Step hook that SetUp installs. It does nothing until the start-up screen is in state 2 outside
// installation mode. A new view is counted, saved and checked once, but Return is posted on every
// step while that state lasts.
void PressOkOnFailure() {
    ++s_steps;
    DnDialog* window = DnSplashWindow();
    if (!window || DnSplashIsInstaller() || DnSplashWindowState() != 2)
        return;
    if (window->m_controls.back() != s_lastView) {
        s_lastView = window->m_controls.back();
        ++s_failureViews;
        DnDlgRedraw(window);
        DnDlgTest::Save(window, "failure");
        // The first glyph of "Unable To Connect" in the label's colour.
        EXPECT_EQ(DnDlgTest::At(window, 24, 185), 0xFFFFE0u);
    }
    // False comes first, so the key goes down before it comes up. The messages are only queued
    // here; the dialog takes them from its queue later.
    for (bool up : {false, true})
        SysPostMessage(window->Window(), up ? SYS_WM_KEYUP : SYS_WM_KEYDOWN, SYS_VK_RETURN,
                       DnDlgTest::KeyParam(SYS_VK_RETURN, up));
}

class DnSplash : public DnDlgTest {
protected:
    // The log and the counters are cleared and the archive folder is set before the hook goes in
    // last, so a step cannot act on what an earlier test left.
    void SetUp() override {
        DnTestInitIo();
        DnDlgTest::SetUp();
        LogAddSink(Sink);
        {
            std::lock_guard<std::mutex> hold(s_logLock);
            s_log.clear();
        }
        s_failureViews = 0;
        s_lastView = nullptr;
        s_steps = 0;
        m_folder = ZvTestTempDir() + "/game";
        fs::create_directories(m_folder);
        DnArchiveSetFolder(dntest::Wide(m_folder).c_str());
        DnSplashInstall();
        DnSplashSetStepHook(PressOkOnFailure);
    }
    void TearDown() override {
        DnSplashSetStepHook(nullptr);
        DownloadSetSplash(nullptr, nullptr);
        DnSetWindowOps(nullptr);
        DnArchiveSetFolder(nullptr);
        LogRemoveSink(Sink);
        DnDlgTest::TearDown();
    }

    // The start as the client core makes it, on an interactive context.
    bool Start(uint32_t port, const std::vector<uint32_t>& manifest) {
        EXPECT_TRUE(DnArchiveOpen(true));
        const FileCliArchive* archive = DnArchiveGetInterface();
        // Port 0 stores nothing; the tests without a server use it. Otherwise the server's port is
        // saved through the archive's interface, so the archive has to be open first.
        if (port)
            archive->saveClientPort(archive->user, port);
        DownloadSetManifest(0, uint32_t(manifest.size()), manifest.data());
        PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_MODULE_STATE);
        // The interactive context is current for the start and for closing the screen. The
        // previous one is put back before it is destroyed, so the current context is never a dead
        // one.
        PropContext* previous = PropContextGet();
        PropContextSet(context);
        const bool goOn = DownloadStart(0, false, false, nullptr, 0);
        DownloadCloseSplash();
        PropContextSet(previous);
        PropContextDestroy(context);
        return goOn;
    }
    // A test calls this itself once its archive checks are done. TearDown does not, so a test that
    // left early after Start would skip it.
    void Stop() {
        DnTrackStop();   // the screen started it; the game's UI would stop it
        DownloadShutdown();
    }

    std::string m_folder;
    SysWsaTestResolver m_resolver;
};

// The server names the program id this build already has, which counts as current, so the program
// is not prepared and the content of manifest 0 follows at once.
TEST_F(DnSplash, TheSameProgramGoesStraightToTheContentOfManifestZero) {
    Served served;
    served.Add(0x3001, 0x7001, 40000);
    served.Add(0x3002, 0x7002, 3000);
    served.Add(0x3003, 0x7003, 500);   // not in the manifest
    FileServer server(served, ConstManifestGetProgramFileId());
    // (127 << 24) | 1 is 0x7F000001, the loopback address 127.0.0.1.
    m_resolver.Map(HostName(1).c_str(), {(127u << 24) | 1});
    EXPECT_TRUE(Start(server.Port(), {0x3001, 0x3002}));
    EXPECT_TRUE(fs::exists(m_folder + "/Zv.dat")) << "a new archive in the folder";
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x7001, 0));
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x7002, 0));
    EXPECT_FALSE(ArchiveFileExists(nullptr, 0x7003, 0));
    EXPECT_EQ(server.Prepared(ConstManifestGetProgramFileId()), 0u) << "the program is not fetched";
    EXPECT_EQ(s_failureViews, 0u);
    Stop();
}

TEST_F(DnSplash, AnEmptyManifestZeroGoesOnOnceTheProgramIsCurrent) {
    Served served;
    served.Add(0x3001, 0x7001, 500);
    FileServer server(served, ConstManifestGetProgramFileId());
    m_resolver.Map(HostName(1).c_str(), {(127u << 24) | 1});
    EXPECT_TRUE(Start(server.Port(), {}));
    EXPECT_FALSE(ArchiveFileExists(nullptr, 0x7001, 0));
    EXPECT_EQ(s_failureViews, 0u);
    Stop();
}

TEST_F(DnSplash, AnUnsignedProgramIsRefusedAndReportedAsAnUpdateNeeded) {
    Served served;
    served.Add(0x3001, 0x7001, 1000);
    // A program image without a signature: bytes that would run if written.
    served.Write(0x6001, std::vector<uint8_t>{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n', 'e', 'x', 'i', 't'});
    // An id other than the client's own makes the program count as out of date, so it is fetched
    // before any content.
    FileServer server(served, 0x6001);
    m_resolver.Map(HostName(1).c_str(), {(127u << 24) | 1});
    // The player confirms whatever window comes; only the error window has
    // a button to confirm.
    std::atomic<bool> done{false};
    DnPlayerDeadline deadline;
    // Start blocks this thread until the error window is confirmed, so the presses come from
    // another one. They repeat every 20 ms because a press made before that window is up confirms
    // nothing.
    std::thread player([&] {
        while (!done && deadline.Lasts("the start-up did not end")) {
            if (SysHwnd window = SysFindWindow(OS_WINDOW_CLASS, "Zavrenne")) {
                SysPostMessage(window, SYS_WM_KEYDOWN, SYS_VK_RETURN, DnDlgTest::KeyParam(SYS_VK_RETURN, false));
                SysPostMessage(window, SYS_WM_KEYUP, SYS_VK_RETURN, DnDlgTest::KeyParam(SYS_VK_RETURN, true));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    EXPECT_FALSE(Start(server.Port(), {0x3001})) << "the start-up ends";
    // Set before the join, or the player would go on until its deadline ran out.
    done = true;
    player.join();
    EXPECT_EQ(server.Prepared(0x6001), 1u) << "the program was fetched";
    // Refusal does not remove the download: the file stays in the archive under its id.
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x6001, 0));
    EXPECT_TRUE(Logged(u"update of Zavrenne is needed"));
    EXPECT_TRUE(Logged(u"image refused")) << "the refusal is logged";
    EXPECT_FALSE(ArchiveFileExists(nullptr, 0x7001, 0)) << "no content before the program is current";
    Stop();
}

TEST_F(DnSplash, NoServerShowsTheConnectionFailureAndItsOkEndsTheStart) {
    // No name resolves: every lookup fails.
    EXPECT_FALSE(Start(0, {0x3001}));
    EXPECT_EQ(s_failureViews, 1u);
    Stop();
}

// The player at a real display: once the failure view is up, the screen
// shows it as the window drew it, and a Return typed on the keyboard (an
// SDL event) confirms it.
const SysTestDisplay* s_display;
int64_t s_screenDifferences;
// Unlike PressOkOnFailure it returns early for a view it has already seen, so the comparison and
// the Return key happen once for each view.
void PressReturnOnTheDisplay() {
    DnDialog* window = DnSplashWindow();
    if (!window || DnSplashIsInstaller() || DnSplashWindowState() != 2 || window->m_controls.back() == s_lastView)
        return;
    s_lastView = window->m_controls.back();
    ++s_failureViews;
    SysUpdateWindow(window->Window());
    s_screenDifferences = s_display->Differences(window->Window());
    s_display->Key(window->Window(), SDL_SCANCODE_RETURN, true);
    s_display->Key(window->Window(), SDL_SCANCODE_RETURN, false);
}

TEST_F(DnSplash, OnADisplayTheFailureViewShowsAsDrawnAndTheReturnKeyEndsTheStart) {
    SysTestDisplay display;
    if (!display.Running())
        GTEST_SKIP() << "no virtual display (Xvfb, installed by scripts/setup)";
    s_display = &display;
    // Only 0 means a match; starting at -2 makes the test fail if the hook never got as far as
    // comparing.
    s_screenDifferences = -2;
    // Replaces the hook from SetUp, whose posted Return would end the view without the display's
    // keyboard.
    DnSplashSetStepHook(PressReturnOnTheDisplay);
    EXPECT_FALSE(Start(0, {0x3001}));
    EXPECT_EQ(s_failureViews, 1u);
    EXPECT_EQ(s_screenDifferences, 0) << "pixels on the screen unlike the window's own";
    s_display = nullptr;
    Stop();
}

// The failure view as the player sees it with the product's fonts: the
// picture is taken on the dialog's thread, then Return confirms.
ZvPicture s_failurePicture;
// Takes the picture on the first step that sees the view, and posts Return on that step and on
// each later one that still finds the view open.
void TakeTheFailureViewAndPressOk() {
    DnDialog* window = DnSplashWindow();
    if (!window || DnSplashIsInstaller() || DnSplashWindowState() != 2)
        return;
    if (window->m_controls.back() != s_lastView) {
        s_lastView = window->m_controls.back();
        ++s_failureViews;
        DnDlgRedraw(window);
        s_failurePicture = ZvPictureFromBgr(window->m_pixels, window->m_width, window->m_height, window->m_width * 3);
    }
    for (bool up : {false, true})
        SysPostMessage(window->Window(), up ? SYS_WM_KEYUP : SYS_WM_KEYDOWN, SYS_VK_RETURN,
                       DnDlgTest::KeyParam(SYS_VK_RETURN, up));
}

TEST_F(DnSplash, TheFailureViewWithTheProductsFontsMatchesItsPicture) {
    DnRealFont font;
    if (!font.On())
        GTEST_SKIP() << "no font for FreeType here: " << font.Why();
    // A picture left from an earlier run of the test would otherwise satisfy the width check
    // below.
    s_failurePicture = {};
    DnSplashSetStepHook(TakeTheFailureViewAndPressOk);
    EXPECT_FALSE(Start(0, {0x3001}));
    EXPECT_EQ(s_failureViews, 1u);
    // Stop comes before the ASSERT, which leaves the test at once when it fails.
    Stop();
    ASSERT_GT(s_failurePicture.width, 0u) << "the failure view showed";
    ZvExpectGolden(ZV_DOWNLOAD_GOLDEN, "update-failure", s_failurePicture);
}

// Sizes are cut and rates rounded: 1023999 / 1024 is 999.999 and shows as 999KB, while 1536 / 1024
// is 1.5 and shows as 2KB/sec, and 511 shows as 0. At 1024000 (1000 * 1024) the unit becomes MB
// with one decimal: 5427205 / 1024000 gives 5.3.
TEST(DnSplashText, PhaseAndCountTexts) {
    struct Case {
        uint32_t phase, bytes, rate;
        const char16_t* text;
    } cases[] = {
        {0, 0, 0, u"Connecting to Morwick"},
        {2, 1023999, 1536, u"Downloading 999KB (2KB/sec)"},
        {2, 1024000, 511, u"Downloading 1.0MB (0KB/sec)"},
        {2, 5 * 1024000 + 3 * 102400 + 5, 10240, u"Downloading 5.3MB (10KB/sec)"},
        {3, 0, 0, u"Decompressing"},
        {4, 0, 0, u"Loading"},
        {5, 0, 0, u"Download failed!"},
        {1, 0, 0, u""},
    };
    for (const Case& c : cases) {
        char16_t text[64];
        DnProgressPhaseText(c.phase, c.bytes, c.rate, text, 64);
        EXPECT_EQ(std::u16string(text), std::u16string(c.text)) << c.phase << " " << c.bytes;
    }
    struct Count {
        int32_t remaining;
        const char16_t* text;
    } counts[] = {{-1, u""}, {0, u"0 files remaining"}, {1, u"1 file remaining"}, {7, u"7 files remaining"}};
    for (const Count& c : counts) {
        char16_t text[64];
        DnProgressCountText(c.remaining, text, 64);
        EXPECT_EQ(std::u16string(text), std::u16string(c.text));
    }
}

// The fill is in 4096ths of the bar. Samples every 50 ms over a minute must never fall or pass
// 4096; equal neighbours are allowed, since the growth may be too slow to show in 50 ms.
TEST(DnSplashText, TheConnectingBarFillsEverMoreSlowly) {
    EXPECT_EQ(DnSplashIndicatorFill(0), 0u);
    uint32_t last = 0;
    for (uint32_t t = 0; t <= 60000; t += 50) {
        const uint32_t k = DnSplashIndicatorFill(t);
        EXPECT_GE(k, last) << t;
        EXPECT_LE(k, 4096u) << t;
        last = k;
    }
    const uint32_t first = DnSplashIndicatorFill(5000), second = DnSplashIndicatorFill(10000) - first;
    EXPECT_GT(first, 0u);
    EXPECT_LT(second, first) << "the second 5 s fill less than the first";
}

}  // namespace
