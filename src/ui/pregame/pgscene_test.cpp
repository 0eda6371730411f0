// The pregame scene on the frame system, the real graphics front end over
// the recording back end and the real model engine with the scene's
// content: the screens it hosts and the sub-states, the notifications it
// passes on, the character slots and the focus, the deferred composite
// parts on the fake clock, the camera's modes and mouse, and what it draws.
#include "ui/pregame/pgscene.h"

#include "base/rtl/math/math.h"
#include "base/rtl/shared/handle.h"
#include "download/download.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/model/model.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/sound/ds/dsdev.h"
#include "engine/sound/sndengine_testing.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndparts_testing.h"
#include "engine/sound/sndthread.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "game/summary/charsummary.h"
#include "sys/audio/audio.h"
#include "sys/dsound/dsound.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "ui/pregame/pgcamera.h"
#include "ui/pregame/pgmodel_fixture.h"
#include "ui/shell/uiapi.h"
#include "ui/shell/uigame.h"
#include "ui/uimsg.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace pgscenetest {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;
constexpr uint32_t NONE = uint32_t(-1);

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

// What the Game frame heard from the pregame, and what the screens got.
struct Heard {
    uint32_t notifyId;
    uintptr_t param;
};
std::vector<Heard> s_heard;
std::vector<std::pair<int32_t, uint32_t>> s_screenMsgs;   // child code, message
uint32_t s_selected = NONE;

int32_t GameStandIn(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->childCode == UI_GAME_CHILD_PREGAME && notify->notifyId >= FRAME_NOTIFY_EX)
            s_heard.push_back({notify->notifyId, notify->param});
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t ScreenProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId >= FRAME_MSG_EX) {
        s_screenMsgs.push_back({FrameGetCode(hdr->frameId), hdr->msgId});
        if (hdr->msgId == 70 && out)
            *static_cast<uint32_t*>(out) = s_selected;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// Parts whose files arrive when the test says so.
bool s_partsPresent = true;
uint32_t s_partChecks = 0;
bool PartFiles(const CCharSummary&, bool) {
    ++s_partChecks;
    return s_partsPresent;
}

std::vector<uint8_t> SummaryOf(uint32_t appearance, std::vector<CCharSummaryPart> parts) {
    CCharSummary summary;
    summary.m_appearance = appearance;
    summary.m_chapter = 1;
    for (const CCharSummaryPart& part : parts)
        summary.m_parts.Add(part);
    TArray<uint8_t> bytes;
    summary.Encode(&bytes);
    return std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

class PgSceneTest : public pgtest::PgModelFixture {
protected:
    void SetUp() override {
        m_withScene = true;
        PgModelFixture::SetUp();
        if (HasFatalFailure())
            return;
        s_heard.clear();
        s_screenMsgs.clear();
        s_selected = NONE;
        s_partsPresent = true;
        s_partChecks = 0;
        PgSceneSetPartFilesCheck(PartFiles);
        const PgSceneClasses classes{ScreenProc, ScreenProc, ScreenProc};
        PgSceneSetClasses(&classes);
        m_clock = std::make_unique<SysFakeClock>();
        m_mode = std::make_unique<EventManualMode>();
        m_device = GrTestDeviceCreate();
        m_window = EventTestCreateGameWindow(int32_t(SCREEN_W), int32_t(SCREEN_H));
        s_device = m_device;
        EventContextCreate(OnStart, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"text");
        s_inTurn.push_back([this] {
            m_turnStrings = std::make_unique<CTextSourceFake>();
            m_turnStrings->SetFallback(u"text");
        });
        s_inTurn.push_back([this] { m_game = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, GameStandIn, 0, u"Game"); });
        Step();
    }
    void TearDown() override {
        if (m_mode) {
            s_inTurn.push_back([this] {
                if (m_game)
                    FrameDestroy(m_game);
            });
            Step();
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
        }
        PgSceneSetClasses(nullptr);
        PgSceneSetPartFilesCheck(nullptr);
        DownloadCancelAll();
        PgModelFixture::TearDown();
        GrTestReset();
    }
    void Step(uint32_t ms = 16) {
        m_clock->AdvanceMs(ms);
        EventTestRunTurn();
        FrameCheckInvariants();
    }
    // Runs fn in the next turn, in the game context the screens live in.
    void Do(std::function<void()> fn, uint32_t ms = 16) {
        s_inTurn.push_back(std::move(fn));
        Step(ms);
    }
    // The pregame as the Game frame makes it: at the login screen when
    // given an argument, else at character select.
    FrameId Open(uintptr_t loginArgument) {
        Do([this, loginArgument] {
            m_pregame = FrameCreate(m_game, FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_PREGAME, UiPregameProc,
                                    loginArgument, nullptr);
        });
        return m_pregame;
    }
    uint32_t State() {
        uint32_t state = 0;
        Do([&] { FrameSendMsg(m_pregame, PG_MSG_GET_STATE, nullptr, &state); });
        return state;
    }
    void Notify(int32_t child, uint32_t notifyId, uintptr_t param) {
        FrameId screen = FrameGetChild(m_pregame, child);
        ASSERT_NE(screen, 0u) << child;
        Do([=] { FrameNotifyParent(screen, notifyId, param, nullptr); });
    }
    void Send(uint32_t msgId, void* msg) {
        Do([this, msgId, msg] { FrameSendMsg(m_pregame, msgId, msg, nullptr); });
    }
    void SendValue(uint32_t msgId, uintptr_t value) { Send(msgId, reinterpret_cast<void*>(value)); }
    void Focus(uint32_t slot, bool tell) {
        Do([=] { PgSceneFocusSlot(slot, tell); });
    }
    void AddSlot(const char16_t* name, uint32_t appearance, std::vector<CCharSummaryPart> parts = {}) {
        m_summaries.push_back(SummaryOf(appearance, parts));
        const std::vector<uint8_t>& bytes = m_summaries.back();
        PgSceneSlotRecord record{name, uint32_t(bytes.size()), bytes.data()};
        FrameId select = FrameGetChild(m_pregame, PG_CHILD_SELECT);
        Do([&] {
            auto* model = new CCharModel;
            model->AddRef();
            PgSceneAddSlot add{&record, model};
            FrameNotifyParent(select, 7, reinterpret_cast<uintptr_t>(&add), nullptr);
            model->Release();   // the slot keeps its own
        });
    }

    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    std::unique_ptr<CTextSourceFake> m_strings;
    std::unique_ptr<CTextSourceFake> m_turnStrings;
    HGrDevice m_device = nullptr;
    SysHwnd m_window = nullptr;
    FrameId m_game = 0;
    FrameId m_pregame = 0;
    std::vector<std::vector<uint8_t>> m_summaries;
};

TEST_F(PgSceneTest, TheScreensItHostsMakeItsSubStates) {
    const uintptr_t reply = 0xABCD;
    Open(reinterpret_cast<uintptr_t>(u"account"));
    ASSERT_TRUE(PgSceneExists());
    EXPECT_EQ(State(), uint32_t(UI_STATE_PREGAME_LOGIN));
    EXPECT_NE(FrameGetChild(m_pregame, PG_CHILD_DNSTAT), 0u);
    EXPECT_EQ(PgSceneCamera()->mode, uint32_t(PG_CAMERA_MODE_IDLE));
    // The login screen's notifications become the Game frame's.
    Notify(PG_CHILD_LOGIN, 6, reinterpret_cast<uintptr_t>(&reply));
    Notify(PG_CHILD_LOGIN, 7, 5);
    Notify(PG_CHILD_LOGIN, 8, 0);
    ASSERT_EQ(s_heard.size(), 3u);
    EXPECT_EQ(s_heard[0].notifyId, uint32_t(UI_PREGAME_NOTIFY_LOGIN_DONE));
    EXPECT_EQ(s_heard[0].param, reply);
    EXPECT_EQ(s_heard[1].notifyId, uint32_t(UI_PREGAME_NOTIFY_ACCOUNT_CREATE));
    EXPECT_EQ(s_heard[1].param, 5u);
    EXPECT_EQ(s_heard[2].notifyId, uint32_t(UI_PREGAME_NOTIFY_ACCOUNT_EDIT_MAIL));
    // Logged in: character select, the login screen fading out, the camera
    // on the select view.
    Send(PG_MSG_LOGIN_DONE, nullptr);
    EXPECT_EQ(State(), uint32_t(UI_STATE_PREGAME_CHAR_SELECT));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_pregame, PG_CHILD_LOGIN)));
    EXPECT_EQ(PgSceneCamera()->mode, uint32_t(PG_CAMERA_MODE_FULL));
    EXPECT_EQ(PgSceneCamera()->pitch.target, PG_CAMERA_PITCH_VIEW);
    // Select's notifications.
    s_heard.clear();
    Notify(PG_CHILD_SELECT, 6, 0);
    Notify(PG_CHILD_SELECT, 12, 3);
    Notify(PG_CHILD_SELECT, 14, 4);
    Notify(PG_CHILD_SELECT, 16, 9);
    ASSERT_EQ(s_heard.size(), 4u);
    EXPECT_EQ(s_heard[0].notifyId, uint32_t(UI_PREGAME_NOTIFY_ACCOUNT_EDIT));
    EXPECT_EQ(s_heard[1].notifyId, uint32_t(UI_PREGAME_NOTIFY_STORE));
    EXPECT_EQ(s_heard[2].notifyId, uint32_t(UI_PREGAME_NOTIFY_PLAY));
    EXPECT_EQ(s_heard[2].param, 4u);
    EXPECT_EQ(s_heard[3].notifyId, uint32_t(UI_PREGAME_NOTIFY_ACCOUNT_NAME));
    // Creation: prepare page, camera idle; back to select.
    AddSlot(u"Ayla", 0);
    Notify(PG_CHILD_SELECT, 8, 0);
    EXPECT_EQ(State(), uint32_t(UI_STATE_PREGAME_CHAR_CREATE_PREPARE));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_pregame, PG_CHILD_SELECT)));
    EXPECT_EQ(PgSceneCamera()->mode, uint32_t(PG_CAMERA_MODE_IDLE));
    s_heard.clear();
    Notify(PG_CHILD_PREPARE, 7, 11);
    ASSERT_EQ(s_heard.size(), 1u);
    EXPECT_EQ(s_heard[0].notifyId, uint32_t(UI_PREGAME_NOTIFY_CREATE_CHARACTER));
    s_selected = 0;
    Notify(PG_CHILD_PREPARE, 6, 0);
    Step();
    EXPECT_EQ(State(), uint32_t(UI_STATE_PREGAME_CHAR_SELECT));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_pregame, PG_CHILD_SELECT)));
    EXPECT_EQ(PgSceneFocusedSlot(), 0u);
    // Log out: back at the login screen, the slots gone.
    Notify(PG_CHILD_SELECT, 11, 0);
    Step();
    EXPECT_EQ(State(), uint32_t(UI_STATE_PREGAME_LOGIN));
    EXPECT_EQ(PgSceneSlotCount(), 0u);
    EXPECT_EQ(PgSceneCamera()->mode, uint32_t(PG_CAMERA_MODE_IDLE));
    Do([this] { FrameDestroy(m_pregame); });
    EXPECT_FALSE(PgSceneExists());
}

TEST_F(PgSceneTest, SlotsAreFoundByTheirWholeNameAndKeepTheirPlaces) {
    Open(0);
    EXPECT_EQ(State(), uint32_t(UI_STATE_PREGAME_CHAR_SELECT));
    AddSlot(u"Ayla", 0);
    AddSlot(u"Brun", 0);
    Notify(PG_CHILD_SELECT, 7, 0);   // an empty slot
    ASSERT_EQ(PgSceneSlotCount(), 3u);
    EXPECT_EQ(PgSceneSlotModel(2), nullptr);
    EXPECT_EQ(PgSceneSlotModel(0)->RefCount(), 1u) << "the slot holds one reference";
    struct Case {
        const char16_t* name;
        uint32_t focused;
    };
    const Case cases[] = {{u"Brun", 1}, {u"brun", NONE}, {u"Bru", NONE}, {u"Ayla", 0}, {u"", NONE}};
    for (const Case& c : cases) {
        Notify(PG_CHILD_SELECT, 15, reinterpret_cast<uintptr_t>(c.name));
        EXPECT_EQ(PgSceneFocusedSlot(), c.focused);
    }
    Notify(PG_CHILD_SELECT, 15, reinterpret_cast<uintptr_t>(u"Brun"));
    PgSceneRename rename{u"Brun", u"Bruna"};
    Notify(PG_CHILD_SELECT, 13, reinterpret_cast<uintptr_t>(&rename));
    EXPECT_EQ(std::u16string(PgSceneSlotName(1)), u"Bruna");
    // Emptying the focused slot clears the focus; the slot stays.
    Notify(PG_CHILD_SELECT, 10, reinterpret_cast<uintptr_t>(u"Bruna"));
    EXPECT_EQ(PgSceneFocusedSlot(), NONE);
    EXPECT_EQ(PgSceneSlotCount(), 3u);
    EXPECT_EQ(PgSceneSlotModel(1), nullptr);
    EXPECT_EQ(std::u16string(PgSceneSlotName(1)), u"");
    Notify(PG_CHILD_SELECT, 9, 0);
    EXPECT_EQ(PgSceneSlotCount(), 0u);
}

TEST_F(PgSceneTest, FocusPlacesTheMarkerAndTellsSelectWhenAsked) {
    Open(0);
    AddSlot(u"Ayla", 0);
    Step();
    s_screenMsgs.clear();
    Focus(0, true);
    EXPECT_EQ(PgSceneFocusedSlot(), 0u);
    ASSERT_EQ(s_screenMsgs.size(), 1u);
    EXPECT_EQ(s_screenMsgs[0], (std::pair<int32_t, uint32_t>(PG_CHILD_SELECT, 72)));
    Focus(0, true);   // already focused: nothing
    EXPECT_EQ(s_screenMsgs.size(), 1u);
    Do([] { EXPECT_ASSERT(PgSceneFocusSlot(5, false), "index == (unsigned)-1 || index < m_charSlots.Count()"); });
    // Hiding select saves the focus, showing it restores it.
    SendValue(PG_MSG_SHOW_SCREEN, 0);
    EXPECT_EQ(PgSceneFocusedSlot(), NONE);
    SendValue(PG_MSG_SHOW_SCREEN, 1);
    EXPECT_EQ(PgSceneFocusedSlot(), 0u);
}

TEST_F(PgSceneTest, PartsWaitForTheirFilesOnTheTimerAndApplyOnceThere) {
    Open(0);
    s_partsPresent = false;
    m_composites.calls.clear();
    AddSlot(u"Ayla", 0, {{11, 2, 0}, {12, 3, 1}});
    AddSlot(u"Brun", 0, {{13, 4, 0}});
    EXPECT_EQ(PgSceneDeferredCount(), 2u);
    // Meanwhile each wears its idle outfit.
    ASSERT_FALSE(m_composites.calls.empty());
    const uint32_t checks = s_partChecks;
    Step(1000);
    Step(16);
    EXPECT_GT(s_partChecks, checks) << "the timer looked again";
    EXPECT_EQ(PgSceneDeferredCount(), 2u);
    // Emptying a slot drops its waiting parts.
    Notify(PG_CHILD_SELECT, 10, reinterpret_cast<uintptr_t>(u"Brun"));
    EXPECT_EQ(PgSceneDeferredCount(), 1u);
    s_partsPresent = true;
    m_composites.calls.clear();
    Step(1000);
    Step(16);
    EXPECT_EQ(PgSceneDeferredCount(), 0u);
    const std::vector<std::string> expected = {"clear", "part 11 2 0", "part 12 3 1"};
    EXPECT_EQ(m_composites.calls, expected);
}

TEST_F(PgSceneTest, TheModeMessageSetsTheCameraAndFramesTheCharacter) {
    Open(0);
    SendValue(PG_MSG_CAMERA_MODE, PG_CAMERA_MODE_FACE);
    EXPECT_EQ(PgSceneCamera()->mode, uint32_t(PG_CAMERA_MODE_FACE));
    EXPECT_EQ(PgSceneCamera()->distance.target, 85.0f);
    EXPECT_EQ(PgSceneCamera()->fov.target, PG_CAMERA_FOV_FACE);
    // The framing with the character's default heights.
    EXPECT_EQ(PgSceneCamera()->offset.targetX, 0.0f);
    EXPECT_GT(PgSceneCamera()->offset.targetY, 0.0f);
}

// The figures look along the model's +y (its forward), and the camera of
// every mode stands on that side of them: a character meets the player's
// eye on the select screen and on each creation view.
TEST_F(PgSceneTest, TheCharacterLooksAtTheCameraInEveryMode) {
    Open(0);
    AddSlot(u"Ayla", 0);
    Step();
    const HModel body = PgSceneSlotModel(0)->GetBody();
    ASSERT_NE(body, nullptr);
    for (uint32_t mode : {PG_CAMERA_MODE_FULL, PG_CAMERA_MODE_BODY, PG_CAMERA_MODE_FACE, PG_CAMERA_MODE_IDLE}) {
        SendValue(PG_MSG_CAMERA_MODE, mode);
        Step(3000);   // the camera settles on its targets
        TArray<GrVector3> positions, directions;
        Do([&] {
            ModelAnimate(body, 0.0f, nullptr, 0);
            ModelGetActionPoints(body, MDL_HEAD_LINK_KEY, &positions, &directions);
        });
        ASSERT_EQ(directions.Count(), 1u) << mode;
        CVector3 eye, look;
        PgCameraCompute(PgSceneCamera(), false, &eye, &look);
        const CVector3& at = PgSceneCamera()->centre;
        CVector3 toEye{eye.x - at.x, eye.y - at.y, 0.0f};
        MathNormalizeInPlace3(&toEye);
        const float facing = directions[0].x * toEye.x + directions[0].y * toEye.y;
        EXPECT_GT(facing, 0.95f) << "mode " << mode << ": looks along (" << directions[0].x << ", "
                                 << directions[0].y << "), the eye lies along (" << toEye.x << ", " << toEye.y
                                 << ")";
    }
}

TEST_F(PgSceneTest, TheMarkerAndTheCharacterAreDrawnOnlyWhileASlotIsFocused) {
    Open(0);
    AddSlot(u"Ayla", 0);
    Step();
    Step();
    auto drawnItems = [] {
        const std::vector<GrTestDrawnFrame> frames = GrTestDrawnFrames();
        return frames.empty() ? size_t(0) : frames.back().items.size();
    };
    const size_t unfocused = drawnItems();
    EXPECT_GT(unfocused, 0u) << "the set is drawn";
    Focus(0, false);
    Step();
    const size_t focused = drawnItems();
    // The pedestal, the marker and the character's body.
    EXPECT_GE(focused, unfocused + 3) << unfocused;
    Focus(NONE, false);
    Step();
    EXPECT_EQ(drawnItems(), unfocused);
}

// The scene with the sound engine on the DirectSound device, whose voices
// play on the mixer's capture output: what the test renders of the mix is
// what a player would hear.
class PgSceneHeardTest : public PgSceneTest {
protected:
    void SetUp() override {
        PgSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        // The file layer the fixture started reads the sound files too.
        SndTestResetState();
        SndDecodeSetThreadless(true);
        ASSERT_TRUE(SysAudioUseOutput("capture"));
        SndSetWindow(reinterpret_cast<SysHwnd>(uintptr_t(0x5200)));
        SysDsResetSetup();
        SysDsRegisterLibrary();
        SndRegisterDsDevice();
        SndSetDevicePref(SND_PREF_DS);
        SndInit(1);
        m_soundStarted = true;
        ASSERT_STREQ(SndGetDeviceName(), SND_DEVICE_NAME_DS);
    }
    void TearDown() override {
        if (m_soundStarted) {
            SndShutdown();
            SndRegisterDevice(SND_DEVICE_NAME_DS, nullptr);
            SndDecodeSetThreadless(false);
            SndTestResetState();
            SysAudioEndOutput();
        }
        PgSceneTest::TearDown();
    }
    // A turn of ms, decode passes until nothing is pending, an engine step
    // and ms of the mix; its root mean square.
    double Heard(uint32_t ms) {
        Step(ms);
        for (uint32_t i = 0; i < 1000 && SndDecodeServicePass() == SND_DECODE_FULL_MS; ++i) {
        }
        SndDecodeCollect(true);
        SndUpdate();
        const uint32_t frames = SYS_AUDIO_RATE * ms / 1000;
        std::vector<int16_t> mix(size_t(frames) * 2);
        SysAudioRender(mix.data(), frames);
        double sum = 0;
        for (int16_t v : mix)
            sum += double(v) * double(v);
        return std::sqrt(sum / double(mix.size()));
    }
    // The loudest of count turns of ms.
    double LoudestOf(uint32_t count, uint32_t ms) {
        double loudest = 0;
        for (uint32_t i = 0; i < count; ++i)
            loudest = std::max(loudest, Heard(ms));
        return loudest;
    }

    bool m_soundStarted = false;
};

TEST_F(PgSceneHeardTest, TheLoginScreensSoundsReachTheMix) {
    struct Case {
        const char* name;
        bool lateSound;   // the late sound is in the archive
    };
    // The scene's sound is short (about a quarter of a second); the late
    // one, which the scene plays once its file is there, runs for seconds.
    ASSERT_TRUE(m_archive.Put(PG_SCENE_SOUND, 0, SndTestMp3(10, false)));
    for (const Case& c : {Case{"the scene's sound alone", false}, Case{"with the late sound", true}}) {
        SCOPED_TRACE(c.name);
        if (c.lateSound) {
            ASSERT_TRUE(m_archive.Put(PG_SCENE_SOUND_LATE, 0, SndTestMp3(200, false)));
        }
        EXPECT_NEAR(Heard(50), 0.0, 0.0) << "silent before the login screen";
        Open(reinterpret_cast<uintptr_t>(u"account"));
        ASSERT_TRUE(PgSceneExists());
        EXPECT_GT(LoudestOf(6, 50), 1.0) << "the login screen is heard at once";
        // A second on: the scene's own sound is over; the late one goes on.
        LoudestOf(20, 50);
        if (c.lateSound) {
            EXPECT_GT(LoudestOf(4, 50), 1.0) << "the late sound goes on";
        } else {
            EXPECT_EQ(LoudestOf(4, 50), 0.0) << "nothing is left to hear";
        }
        // The next case starts from a quiet mix and a new scene.
        Do([this] { FrameDestroy(m_pregame); });
        m_pregame = 0;
        SndStopAll(0);
        LoudestOf(4, 50);
    }
}

}  // namespace pgscenetest
