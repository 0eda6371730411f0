// The loading screen on the real graphics front end over the recording back
// end: its children, the texts of the download's progress, the background
// (region picture, a still of the map read back through the device), the
// frame cap while it shows, leaving with a fade, and the layout.
#include "ui/loading/ldframe.h"

#include "base/file/file.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/shared/handle.h"
#include "download/dnarchive.h"
#include "download/dnarchive_testing.h"
#include "download/download.h"
#include "download/dn_srv_test_util.h"
#include "engine/controls/ctlprogress.h"
#include "ui/controls/uictlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/map.h"
#include "engine/agentview/agentview.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "net/filecli/filecli.h"
#include "sys/winsock/winsock_testing.h"
#include "game/const/manifest.h"
#include "game/const/mission.h"
#include "game/mission/missioncontext.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "sys/user/user_testing.h"
#include "testing/zv_test.h"
#include "ui/loading/ld_internal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ldtest {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;
constexpr uint32_t MODE_FULL_SCREEN = 0, MODE_WINDOWED = 2;

HGrDevice s_device = nullptr;
std::vector<std::function<void()>> s_inTurn;

void RunInTurn(const EventInfo*, const void*) {
    std::vector<std::function<void()>> work;
    work.swap(s_inTurn);
    for (auto& fn : work)
        fn();
}

void OnStart(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, RunInTurn, 1000);
    FrameInitialize(s_device);
}

std::u16string Coded(const char16_t* coded) {
    std::u16string out;
    while (coded && *coded)
        out += *coded++;
    return out;
}

std::u16string TextOf(FrameId text) {
    TArray<char16_t> coded;
    CtlTextGetCodedText(text, &coded);
    return Coded(coded.Ptr());
}

// The coded text of a string with number arguments 1, 2, 3.
std::u16string Numbers(uint32_t id, std::vector<uint32_t> args) {
    switch (args.size()) {
    case 0:
        return Coded(TextEncodeId(id));
    case 1:
        return Coded(TextEncode(id, 1, args[0], 0));
    case 2:
        return Coded(TextEncode(id, 1, args[0], 2, args[1], 0));
    default:
        return Coded(TextEncode(id, 1, args[0], 2, args[1], 3, args[2], 0));
    }
}

// The Game frame's stand-in: a plain frame filling the screen, under which
// the screen is created as the shell creates it.
class LdTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SysUserTestReset(), 0u);
        // Downloading off: the tracker answers phase 4 at 100 %.
        DownloadSetEnabled(false);
        GrRegisterAll();
        ImgRegisterAll();
        GrTestReset();
        GrTestSetCaps(m_caps);
        // The download's archive in a folder of the test's own: the pictures
        // are looked for there (and not found).
        GrTestingStartFileLayer();
        ASSERT_TRUE(DnArchiveTestingOpen());
        m_archive = true;
        m_log = std::make_unique<LogCapture>();
        if (m_fakeClock)
            m_clock = std::make_unique<SysFakeClock>();
        m_mode = std::make_unique<EventManualMode>();
        m_device = GrTestDeviceCreate();
        m_window = EventTestCreateGameWindow(int32_t(SCREEN_W), int32_t(SCREEN_H));
        s_device = m_device;
        EventContextCreate(OnStart, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
        // Strings on the test's thread and on the game context's.
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"text");
        s_inTurn.push_back([this] {
            m_turnStrings = std::make_unique<CTextSourceFake>();
            m_turnStrings->SetFallback(u"text");
        });
        m_game = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, FrameDefProc, 0, u"Game");
        Step();
    }
    void TearDown() override {
        if (!m_mode) {
            if (m_archive)
                DnArchiveRelease();
            return;
        }
        if (m_loading && FrameIsValid(m_loading))
            FrameDestroy(m_loading);
        if (MapIsCreated())
            MapUnload();
        MapResetProcessState();
        if (m_game)
            FrameDestroy(m_game);
        s_inTurn.push_back([this] {
            m_turnStrings.reset();
            FrameShutdown();
        });
        Step();
        TextReleaseBuffers();
        m_strings.reset();
        s_inTurn.clear();
        if (m_window && SysIsWindow(m_window))
            SysDestroyWindow(m_window);
        m_mode.reset();
        SysMsg msg;
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
        }
        HandleClose(m_device);
        s_device = nullptr;
        m_clock.reset();
        m_log.reset();
        GrTestReset();
        EXPECT_EQ(GrTestLiveObjects(), 0u) << GrTestDescribeLive();
        DnArchiveRelease();
        DnArchiveSetFolder(u"");
        DownloadSetEnabled(true);
    }

    void Step(uint32_t ms = 16) {
        if (m_clock)
            m_clock->AdvanceMs(ms);
        EventTestRunTurn();
        FrameCheckInvariants();
    }
    FrameId Open(uint32_t map, uint32_t reuse = 0, uint32_t tracking = 0) {
        m_record = {map, reuse, tracking};
        m_loading = FrameCreate(m_game, FRAME_STYLE_FILL_PARENT, 0, LdFrameProc,
                                reinterpret_cast<uintptr_t>(&m_record), nullptr);
        return m_loading;
    }
    // The default map (or none) as the current map.
    void LoadMap(bool load) {
        if (!load) {
            if (MapIsCreated())
                MapUnload();
            return;
        }
        if (MapIsCreated())
            return;
        MapResetProcessState();
        MapStartup();
        EXPECT_EQ(MapLoad(MAP_DEFAULT_NAME, 0, nullptr, nullptr), 1u);
    }
    FrameId Child(int32_t code) { return FrameGetChild(m_loading, code); }
    FrameSize NaturalSize(FrameId image) {
        FrameSize size{};
        FrameMeasure(&size, image, {100000, 100000});
        return size;
    }
    FrameRect Rect(FrameId frame) {
        FrameRect rect{};
        FrameGetOuterRect(&rect, frame);
        return rect;
    }

    uint32_t m_caps = GR_CAPS_HW_CURSOR | GR_CAPS_RENDER_TARGET;
    // Time stands still between steps; off where other threads must see it run.
    bool m_fakeClock = true;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    std::unique_ptr<CTextSourceFake> m_strings;
    std::unique_ptr<CTextSourceFake> m_turnStrings;
    HGrDevice m_device = nullptr;
    bool m_archive = false;
    SysHwnd m_window = nullptr;
    FrameId m_game = 0;
    FrameId m_loading = 0;
    LdFrameCreateParam m_record{};
};

// ---- Texts ----------------------------------------------------------------------------

TEST(LdText, ThePhaseTextsFollowTheTrackersFigures) {
    struct Case {
        uint32_t phase, bytes, rate;
        uint32_t id;
        std::vector<uint32_t> args;
    };
    const Case cases[] = {
        {0, 5000, 9000, LD_TEXT_CONNECTING, {}},
        {2, 999 * 1024, 0, LD_TEXT_KB, {999, 0}},
        {2, 999 * 1024 + 1023, 2048, LD_TEXT_KB, {999, 2}},
        {2, 1000 * 1024, 0, LD_TEXT_MB, {1, 0, 0}},
        {2, 1536 * 1024, 0, LD_TEXT_MB, {1, 5, 0}},
        {2, 123456 * 1024, 0, LD_TEXT_MB, {123, 4, 0}},
        {2, 0, 511, LD_TEXT_KB, {0, 0}},     // a rate below half a KB/s shows 0
        {2, 0, 512, LD_TEXT_KB, {0, 1}},
        {2, 0, 0xFFFFFFFF, LD_TEXT_KB, {0, 4194304}},
        {3, 1, 1, LD_TEXT_MORE_FILES, {}},
        {4, 1, 1, LD_TEXT_LOADING, {}},
        {5, 1, 1, LD_TEXT_FAILED, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Coded(LdPhaseText(c.phase, c.bytes, c.rate)), Numbers(c.id, c.args))
            << "phase " << c.phase << " bytes " << c.bytes << " rate " << c.rate;
    }
    EXPECT_ASSERT(LdPhaseText(1, 0, 0), "No valid case for switch variable 'progress'");
    EXPECT_ASSERT(LdPhaseText(6, 0, 0), "No valid case for switch variable 'progress'");
    EXPECT_EQ(Coded(LdFilesText(-1)), Numbers(LD_TEXT_EMPTY, {}));
    EXPECT_EQ(Coded(LdFilesText(0)), Numbers(LD_TEXT_FILES_LEFT, {0}));
    EXPECT_EQ(Coded(LdFilesText(37)), Numbers(LD_TEXT_FILES_LEFT, {37}));
    TextReleaseBuffers();
}

TEST(LdText, RegionsPastTheTableShowTheDefaultPicture) {
    EXPECT_EQ(LdRegionArt(0), 134761u);
    EXPECT_EQ(LdRegionArt(1), 134767u);
    EXPECT_EQ(LdRegionArt(12), 205497u);
    EXPECT_EQ(LdRegionArt(26), 369352u);
    EXPECT_EQ(LdRegionArt(27), 134761u);
    EXPECT_EQ(LdRegionArt(0xFFFFFFFF), 134761u);
}

// ---- The frame ------------------------------------------------------------------------

TEST_F(LdTest, CreationMakesTheChildrenAndCapsTheFrameRateUntilDestruction) {
    GrDeviceSetModeMetric(nullptr, MODE_FULL_SCREEN, GR_METRIC_FRAME_CAP, 100);
    GrDeviceSetModeMetric(nullptr, MODE_WINDOWED, GR_METRIC_FRAME_CAP, 30);
    const uint32_t map = 1;
    const FrameId loading = Open(map);
    EXPECT_EQ(LdFrameGet(), loading);
    EXPECT_TRUE(DownloadIsLoadingScreen());
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, MODE_FULL_SCREEN, GR_METRIC_FRAME_CAP), 60u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, MODE_WINDOWED, GR_METRIC_FRAME_CAP), 60u);
    for (int32_t code : {LD_CHILD_HEADER, LD_CHILD_SERVER_IP, LD_CHILD_PROGRESS, LD_CHILD_MISSION, LD_CHILD_PHASE,
                         LD_CHILD_FILES, LD_CHILD_BACKGROUND, LD_CHILD_BAND})
        EXPECT_NE(Child(code), 0u) << "child " << code;
    EXPECT_EQ(Child(7), 0u);
    EXPECT_TRUE(FrameHasClass(Child(LD_CHILD_PROGRESS), UiCtlProgressActionProc)) << "the game's action bar";
    EXPECT_FALSE(FrameIsShown(Child(LD_CHILD_SERVER_IP))) << "no game server address is known";
    EXPECT_EQ(CtlTextGetColor(Child(LD_CHILD_SERVER_IP)), 0xFF7F7F7Fu);
    EXPECT_EQ(CtlTextGetColor(Child(LD_CHILD_MISSION)), 0xFFFFFFFFu);
    const ConstMissionClientData* row = ConstMissionGetClientData(map);
    ASSERT_NE(row, nullptr);
    // The tables name no map yet: the name is the empty text until they do.
    EXPECT_EQ(TextOf(Child(LD_CHILD_MISSION)),
              row->name == TEXT_STRING_NONE ? Numbers(LD_TEXT_EMPTY, {}) : Coded(TextEncodeId(row->name)));
    EXPECT_EQ(TextOf(Child(LD_CHILD_PHASE)), Numbers(LD_TEXT_CONNECTING, {}));
    EXPECT_EQ(TextOf(Child(LD_CHILD_FILES)), Numbers(LD_TEXT_CONNECTING, {}));
    // A second screen is the shell's error.
    uintptr_t param = reinterpret_cast<uintptr_t>(&m_record);
    uintptr_t slot = 0;
    FrameMsgHdr create{m_game, FRAME_MSG_CREATE, &slot, 0, 0, 0};
    EXPECT_ASSERT(LdFrameProc(&create, &param, nullptr), "!count++");

    FrameDestroy(loading);
    Step();
    EXPECT_EQ(LdFrameGet(), 0u);
    EXPECT_FALSE(DownloadIsLoadingScreen());
    // Both modes go back to the value saved from the windowed mode.
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, MODE_FULL_SCREEN, GR_METRIC_FRAME_CAP), 30u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, MODE_WINDOWED, GR_METRIC_FRAME_CAP), 30u);
}

TEST_F(LdTest, TicksShowTheTrackersFiguresUntilTheScreenLeavesAndFadesOut) {
    // Downloading is off in this program: the tracker reports phase 4 at
    // 100 %, with no count of files.
    Open(1);
    Step();
    EXPECT_EQ(TextOf(Child(LD_CHILD_PHASE)), Numbers(LD_TEXT_LOADING, {}));
    EXPECT_EQ(TextOf(Child(LD_CHILD_FILES)), Numbers(LD_TEXT_EMPTY, {}));
    EXPECT_EQ(CtlProgressGetCurrent(Child(LD_CHILD_PROGRESS)), 100u);

    // After the leave message no tick writes a text.
    CtlTextSetCodedText(Child(LD_CHILD_PHASE), TextEncodeId(LD_TEXT_CONNECTING));
    FrameSendMsg(m_loading, LD_FRAME_MSG_LEAVE, nullptr, nullptr);
    Step(200);
    EXPECT_EQ(TextOf(Child(LD_CHILD_PHASE)), Numbers(LD_TEXT_CONNECTING, {}));
    // The fade: the opacity falls over 1.5 s, then the screen is gone.
    Step(500);
    const float opacity = FrameGetOpacity(m_loading);
    EXPECT_GT(opacity, 0.0f);
    EXPECT_LT(opacity, 1.0f);
    for (int i = 0; i < 100 && FrameIsValid(m_loading); ++i)
        Step(16);
    EXPECT_FALSE(FrameIsValid(m_loading)) << "the fade ends by destroying the screen";
    EXPECT_EQ(LdFrameGet(), 0u);
}

TEST_F(LdTest, TextsChangeAtMostEvery100MsAndOnlyWhenTheTrackersKeyDoes) {
    Open(1);
    Step();
    ASSERT_EQ(TextOf(Child(LD_CHILD_PHASE)), Numbers(LD_TEXT_LOADING, {}));
    // Downloading on without a file client: the tracker's final state, under
    // another key.
    DownloadSetEnabled(true);
    Step(50);
    EXPECT_EQ(TextOf(Child(LD_CHILD_PHASE)), Numbers(LD_TEXT_LOADING, {})) << "50 ms after the last change";
    Step(50);
    EXPECT_EQ(TextOf(Child(LD_CHILD_PHASE)), Numbers(LD_TEXT_FAILED, {})) << "100 ms after it";
    // The same key again: a text set meanwhile stays.
    CtlTextSetCodedText(Child(LD_CHILD_PHASE), TextEncodeId(LD_TEXT_CONNECTING));
    Step(500);
    EXPECT_EQ(TextOf(Child(LD_CHILD_PHASE)), Numbers(LD_TEXT_CONNECTING, {}));
}

TEST_F(LdTest, TheGameServersAddressShowsOnceTheMissionClientKnowsIt) {
    Open(1);
    Step();
    EXPECT_FALSE(FrameIsShown(Child(LD_CHILD_SERVER_IP)));
    // The mission client's game server: 127.0.0.1 port 6112.
    s_inTurn.push_back([] {
        const uint8_t address[24] = {2, 0, 0x17, 0xE0, 127, 0, 0, 1};
        std::memcpy(MissionCliGetContext()->game.address, address, sizeof(address));
    });
    Step();
    ASSERT_TRUE(FrameIsShown(Child(LD_CHILD_SERVER_IP)));
    EXPECT_EQ(TextOf(Child(LD_CHILD_SERVER_IP)), Coded(TextEncode(LD_TEXT_LITERAL, 7, u"127.0.0.1", 0)));
    s_inTurn.push_back([] { std::memset(MissionCliGetContext()->game.address, 0, 24); });
    Step();
}

TEST_F(LdTest, TheTrackingFlagLeavesTheTextsAsTheyAreWhileTheKeyStaysAtZero) {
    // With the flag the disabled tracker reports 0 % and key 0: the key the
    // screen starts from, so nothing changes.
    Open(1, 0, 1);
    Step();
    Step(200);
    EXPECT_EQ(TextOf(Child(LD_CHILD_PHASE)), Numbers(LD_TEXT_CONNECTING, {}));
}

TEST_F(LdTest, TheRegionPictureStandsInForEveryMissingStill) {
    struct Case {
        const char* what;
        uint32_t map, reuse;
        bool loadMap;
    };
    const Case cases[] = {
        {"no reuse", 1, 0, true},
        {"map 855", 855, 1, true},
        {"no map yet", 1, 1, false},
        {"a map id past the table", 0xFFFFFF, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadMap(c.loadMap);
        GrRecordClearLog();
        Open(c.map, c.reuse);
        EXPECT_TRUE(GrRecordPacketsOf(DDI_CMD_CAPTURE).empty()) << "no still is made";
        Step();
        const FrameSize natural = NaturalSize(Child(LD_CHILD_BACKGROUND));
        EXPECT_EQ(natural.width, 1024.0f);
        EXPECT_EQ(natural.height, 768.0f);
        FrameDestroy(m_loading);
        m_loading = 0;
        Step();
    }
}

TEST_F(LdTest, ReenteringTheLoadedMapShowsAStillOfItWithoutItsAgents) {
    LoadMap(true);
    // A windowed back buffer of 800 x 600.
    GrDeviceSetMode(nullptr, MODE_WINDOWED);
    GrDeviceSetModeMetric(nullptr, MODE_WINDOWED, GR_METRIC_BACK_BUFFER_X, 800);
    GrDeviceSetModeMetric(nullptr, MODE_WINDOWED, GR_METRIC_BACK_BUFFER_Y, 600);
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_BACK_BUFFER_X);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_BACK_BUFFER_Y);
    ASSERT_NE(width, 0u);
    ASSERT_NE(height, 0u);
    GrRecordClearLog();
    Open(1, 1);
    EXPECT_EQ(GrRecordPacketsOf(DDI_CMD_CAPTURE).size(), 1u);
    EXPECT_FALSE(AvAreAllHidden()) << "the agents are shown again after the still";
    Step();
    const FrameSize natural = NaturalSize(Child(LD_CHILD_BACKGROUND));
    EXPECT_EQ(natural.width, float(width));
    EXPECT_EQ(natural.height, float(height));
}

class LdNoCaptureTest : public LdTest {
protected:
    LdNoCaptureTest() { m_caps = GR_CAPS_HW_CURSOR; }
};

TEST_F(LdNoCaptureTest, ADeviceThatCannotReadBackShowsTheRegionPicture) {
    ASSERT_FALSE(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGET);
    LoadMap(true);
    GrRecordClearLog();
    Open(1, 1);
    EXPECT_TRUE(GrRecordPacketsOf(DDI_CMD_CAPTURE).empty());
    Step();
    EXPECT_EQ(NaturalSize(Child(LD_CHILD_BACKGROUND)).width, 1024.0f);
}

TEST_F(LdTest, TheCaptureReadsTheDeviceAndScalesToPowersOfTwoOfAtMost1024) {
    struct Case {
        uint32_t width, height;
        GrDims texture;
    };
    const Case cases[] = {{1024, 768, {1024, 1024}}, {1920, 1080, {1024, 1024}}, {640, 480, {1024, 512}},
                          {300, 200, {512, 256}},    {1, 3, {4, 4}}};
    for (const Case& c : cases) {
        // Left half red, right half blue.
        std::vector<uint32_t> pattern(size_t(c.width) * c.height);
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                pattern[size_t(y) * c.width + x] = x < c.width / 2 ? 0xFFFF0000 : 0xFF0000FF;
        GrRecordSetCapture(c.width, c.height, pattern);
        HGrTexture texture = LdCaptureTexture(c.width, c.height);
        ASSERT_NE(texture, nullptr);
        const GrDims dims = GrTestTextureDims(texture);
        EXPECT_EQ(dims.x, c.texture.x) << c.width << " x " << c.height;
        EXPECT_EQ(dims.y, c.texture.y) << c.width << " x " << c.height;
        GrRecordSetUploads(true);
        GrDevicePreloadTextures(nullptr, 1, &texture);
        GrDeviceFlush(nullptr);
        const std::vector<GrRecordUpload>& uploads = GrRecordUploads();
        ASSERT_FALSE(uploads.empty());
        const GrRecordUpload& level = uploads.back();
        ASSERT_EQ(level.width, dims.x);
        if (c.width >= 8) {
            // The scaling filter wraps round the edges: look inside.
            auto pixel = [&](uint32_t x, uint32_t y) {
                uint32_t argb = 0;
                std::memcpy(&argb, level.bytes.data() + (size_t(y) * dims.x + x) * 4, 4);
                return argb;
            };
            EXPECT_EQ(pixel(dims.x / 4, dims.y / 2), 0xFFFF0000u);
            EXPECT_EQ(pixel(3 * dims.x / 4, dims.y - 2), 0xFF0000FFu);
        }
        HandleClose(texture);
        GrRecordSetUploads(false);
    }
    EXPECT_EQ(LdCaptureTexture(0, 768), nullptr);
    EXPECT_EQ(LdCaptureTexture(1024, 0), nullptr);
}

TEST_F(LdTest, TheLayoutCentresTheBarUnderTheTopAndHidesTheFileCountWhenTheTextReachesIt) {
    Open(1);
    Step();
    Step();
    const FrameRect bar = Rect(Child(LD_CHILD_PROGRESS));
    const float W = float(SCREEN_W), H = float(SCREEN_H);
    EXPECT_NEAR((bar.left + bar.right) / 2, W / 2, 0.5f);
    EXPECT_NEAR(bar.top, H - H / 48, 1.0f);
    const FrameRect header = Rect(Child(LD_CHILD_HEADER));
    EXPECT_NEAR(header.top, H, 0.5f);
    EXPECT_NEAR(header.top - header.bottom, H * 100 / 768, 1.0f);
    EXPECT_NEAR(header.right - header.left, W, 0.5f);
    const FrameRect phase = Rect(Child(LD_CHILD_PHASE));
    EXPECT_NEAR(phase.left, bar.left, 0.5f);
    EXPECT_NEAR(phase.top, bar.bottom - 4, 1.0f);
    ASSERT_TRUE(FrameIsShown(Child(LD_CHILD_FILES)));
    const FrameRect files = Rect(Child(LD_CHILD_FILES));
    EXPECT_NEAR(files.right, bar.right, 0.5f) << "right-aligned with the bar";

    // A phase text as wide as the bar leaves no room for the count.
    m_strings->SetString(LD_TEXT_LOADING, std::u16string(200, u'W'));
    s_inTurn.push_back([this] { m_turnStrings->SetString(LD_TEXT_LOADING, std::u16string(200, u'W')); });
    Step();
    CtlTextSetCodedText(Child(LD_CHILD_PHASE), TextEncodeId(LD_TEXT_LOADING));
    Step();
    Step();
    EXPECT_FALSE(FrameIsShown(Child(LD_CHILD_FILES)));
}

// ---- Against the file server --------------------------------------------------------

// The screen over a real download: the file server as its own process on
// loopback, held to a slow line, and the file client writing into the
// download's archive. The texts are read as a player would, through the
// strings.
class LdDownloadTest : public LdTest {
protected:
    void SetUp() override {
        // The file client's threads wait on the clock: time runs.
        m_fakeClock = false;
        LdTest::SetUp();
        if (HasFatalFailure())
            return;
        DownloadSetEnabled(true);
        m_resolver.Map(dntest::HostName(1).c_str(), {(127u << 24) | 1});
        m_strings->SetString(LD_TEXT_KB, u"%num1% KB at %num2% KB/s");
        m_strings->SetString(LD_TEXT_FILES_LEFT, u"%num1% files left");
        m_strings->SetString(LD_TEXT_LOADING, u"Loading");
        m_strings->SetString(LD_TEXT_EMPTY, u"");
    }
    void TearDown() override {
        // The file client ends after the game context it works for.
        LdTest::TearDown();
        if (m_started)
            FileCliStop();
    }
    // The file client works for the game context, as the program starts it.
    void StartFileClient(uint32_t port) {
        s_filePort = port;
        m_ops = *DnArchiveGetInterface();
        m_ops.getClientPort = [](void*) { return s_filePort; };
        s_inTurn.push_back([this] { FileCliStart(&m_ops, 0); });
        Step();
        m_started = true;
    }
    std::string Shown(int32_t child) {
        std::string shown;
        TArray<char16_t> coded;
        CtlTextGetCodedText(Child(child), &coded);
        TextDecode(
            coded.Ptr(),
            [](void* param, const char16_t* text) {
                for (; text && *text; ++text)
                    static_cast<std::string*>(param)->push_back(char(*text));
            },
            &shown);
        return shown;
    }

    static inline uint32_t s_filePort = 0;
    SysWsaTestResolver m_resolver;
    FileCliArchive m_ops{};
    bool m_started = false;
};

TEST_F(LdDownloadTest, TheProgressTextsFollowTheBytesFromTheFileServer) {
    // Three files of noise (it does not pack), 40,000 bytes each, at 24,000
    // bytes a second: about five seconds of download.
    dntest::Served served;
    for (uint32_t i = 0; i < 3; ++i) {
        served.Add(0x3000 + i, 0x13000 + i, 1);
        std::vector<uint8_t> noise(40000);
        uint32_t state = 977 + i;
        for (uint8_t& byte : noise) {
            state = state * 1103515245u + 12345u;
            byte = uint8_t(state >> 16);
        }
        served.Write(0x13000 + i, noise);
    }
    ZvPeer server(ZV_FILESRV_PATH,
                  {"--folder", served.dir, "--listen", "127.0.0.1:0", "--deplist", std::to_string(served.depList),
                   "--program", std::to_string(ConstManifestGetProgramFileId()), "--rate", "24000"});
    ASSERT_NE(server.Port(), 0u);
    StartFileClient(server.Port());

    // The screen and then the map's content, as the map change asks for
    // them, on the game context the file client works for.
    static const uint32_t s_content[] = {0x3000, 0x3001, 0x3002};
    s_inTurn.push_back([this] {
        Open(1);
        DownloadRequest(3, s_content, 0);
    });
    Step();

    std::vector<uint32_t> kbSeen;
    unsigned maxRate = 0;
    std::vector<std::string> filesSeen;
    uint32_t lastPercent = 0;
    bool percentFell = false;
    std::string phase;
    for (int i = 0; i < 300; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The UI shell's Root frame polls the download every frame.
        s_inTurn.push_back([] { DownloadPoll(); });
        Step(100);
        phase = Shown(LD_CHILD_PHASE);
        unsigned kb = 0, rate = 0;
        if (sscanf(phase.c_str(), "%u KB at %u KB/s", &kb, &rate) == 2) {
            if (kbSeen.empty() || kbSeen.back() != kb)
                kbSeen.push_back(kb);
            maxRate = std::max(maxRate, rate);
        }
        const std::string files = Shown(LD_CHILD_FILES);
        if (!files.empty() && (filesSeen.empty() || filesSeen.back() != files))
            filesSeen.push_back(files);
        const uint32_t percent = CtlProgressGetCurrent(Child(LD_CHILD_PROGRESS));
        percentFell = percentFell || percent < lastPercent;
        lastPercent = percent;
        if (phase == "Loading" && percent == 100)
            break;
    }
    EXPECT_EQ(phase, "Loading") << "the files are in: the screen says it loads";
    EXPECT_EQ(lastPercent, 100u);
    EXPECT_FALSE(percentFell);
    // The kilobytes climb as the bytes arrive, through several values, up
    // to about the 117 KB of the three files.
    ASSERT_GE(kbSeen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(kbSeen.begin(), kbSeen.end()));
    EXPECT_GE(kbSeen.back(), 60u);
    EXPECT_LE(kbSeen.back(), 118u);
    EXPECT_GE(maxRate, 1u) << "the rate shows";
    // The files left count down.
    ASSERT_FALSE(filesSeen.empty());
    EXPECT_EQ(filesSeen.front(), "3 files left");
    EXPECT_TRUE(std::find(filesSeen.begin(), filesSeen.end(), "1 files left") != filesSeen.end());
    EXPECT_EQ(server.Stop(), 0);
}

}  // namespace ldtest
