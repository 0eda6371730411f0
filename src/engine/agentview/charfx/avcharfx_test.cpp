// The character views' footsteps, voice and lip sync and fight sounds:
// steps by surface, water and plane through a view's own model sounds, a
// voice that waits for the last one, the mouth that follows it, and an
// impact heard through the sound kit's device in the mix, on the side of
// the character that was hit.
#include "engine/agentview/charfx/avcharfx.h"

#include "engine/agentview/avghost.h"
#include "engine/agentview/avworld.h"
#include "engine/agentview/footprint/avfootprint.h"
#include "engine/agentview/sound/avsound_fixture.h"
#include "engine/sound/kit/fmoddev.h"
#include "engine/sound/sndcache.h"
#include "sys/audio/audio.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <memory>

namespace {

HModel g_fxModel = nullptr;
uint32_t g_fxSurface = 0;
uint32_t g_fxMission = 0;

HModel FxCreateModel(AgentId, uint32_t, uint32_t, bool, float* scale) {
    *scale = 1.0f;
    return g_fxModel ? HandleDuplicate(g_fxModel) : nullptr;
}

class AvCharFxTest : public AvSoundFixture {
protected:
    void SetUp() override {
        AvSoundFixture::SetUp();
        g_fxSurface = 0;
        g_fxMission = 0;
        AvCharClient client{};
        client.createModel = FxCreateModel;
        AvSetCharClient(&client);
        AvWorld world{};
        world.surfaceKind = [](float, float, uint32_t) { return g_fxSurface; };
        AvSetWorld(&world);
        AvCharFxInstall();
        AvCharFxStart();
        AvCharActCalls calls = AvCharActs();
        calls.missionType = [] { return g_fxMission; };
        AvSetCharActCalls(&calls);
    }
    void TearDown() override {
        AvGhostSetPreload(nullptr);
        AvCharFxShutdown();
        AvCharFxRemove();
        AvSetWorld(nullptr);
        AvSetCharClient(nullptr);
        g_fxModel = nullptr;
        AvSoundFixture::TearDown();
    }
    // The footstep keys of tile t, profession 2 (the fixture's characters
    // have none), foot 0.
    static uint32_t StepKey(uint32_t tile) { return AvSoundFootstepKeyAt(20 * tile + 2 * 2 - 22); }
};

TEST_F(AvCharFxTest, StepsSoundByTheSurfaceUnderfoot) {
    g_fxModel = SoundModel({{StepKey(1), {u"ground.wav"}},
                            {StepKey(3), {u"raised.wav"}},
                            {StepKey(8), {u"water.wav"}},
                            {StepKey(9), {u"deep.wav"}},
                            {StepKey(11), {u"grass.wav"}}});
    CCharView* view = AddChar(1, 100, 100);
    ASSERT_TRUE(view->Model());
    struct Case {
        uint32_t surface, viewFlags, mission;
        const char16_t* heard;
    };
    const Case cases[] = {
        {0, 0, 0, u"ground.wav"},   // 0 on the ground counts as 4
        {44, 0, 0, u"grass.wav"},
        {44, CHAR_VIEW_IN_WATER, 0, u"water.wav"},
        {44, CHAR_VIEW_IN_WATER | CHAR_VIEW_DEEP_WATER, 0, u"deep.wav"},
        {44, CHAR_VIEW_IN_WATER, AV_MISSION_DRY_WATER, u"grass.wav"},
        {20, 0, 0, nullptr},   // tile 5: the model has no sound for it
    };
    for (const Case& c : cases) {
        m_played.clear();
        g_fxSurface = c.surface;
        g_fxMission = c.mission;
        view->SetViewFlag(CHAR_VIEW_IN_WATER | CHAR_VIEW_DEEP_WATER, false);
        view->SetViewFlag(c.viewFlags, true);
        PlayFootstep(view, 0);
        if (!c.heard) {
            EXPECT_TRUE(m_played.empty()) << c.surface;
            continue;
        }
        ASSERT_EQ(m_played.size(), 1u) << c.surface;
        EXPECT_EQ(m_played[0].path, c.heard) << c.surface;
        EXPECT_EQ(m_played[0].flags, AV_SOUND_FLAGS);
        EXPECT_EQ(m_played[0].at.x, view->Position().x);
    }
    EXPECT_EQ(AvFootstepSurface(view), 20u);
}

TEST_F(AvCharFxTest, TheAnimationsFootstepTriggerPlaysTheStep) {
    g_fxModel = SoundModel({{StepKey(1), {u"ground.wav"}}, {StepKey(1) + 138, {u"ground-right.wav"}}});
    CCharView* view = AddChar(1, 100, 100);
    view->SetViewFlag(CHAR_VIEW_CAMERA_FOCUS, true);
    view->AddTrigger(0.1f, CHAR_TRIGGER_FOOTSTEP, 1, 0);
    StepFor(0.2f);
    ASSERT_EQ(m_played.size(), 1u);
    EXPECT_EQ(m_played[0].path, u"ground-right.wav");
    EXPECT_EQ(m_played[0].flags, AV_SOUND_FLAGS_FOCUS);
}

TEST_F(AvCharFxTest, StepsLeavePrintsAndTheOwnPlayersWalkItsTrail) {
    CCharView* view = AddChar(1, 500, 500);
    Step(0.05f);
    PlayFootstep(view, 0);
    FootprintCellInfo info{};
    ASSERT_TRUE(AvFootprintCellAt(view->Position().x, view->Position().y, &info));
    EXPECT_EQ(info.footprints, 1u);
    // Excluded ground (surface 8) and water take none.
    g_fxSurface = 8;
    view->SetViewFlag(CHAR_VIEW_OWN_PLAYER, true);
    Step(0.05f);
    uint32_t columns = 0, rows = 0;
    const uint16_t* trail = AvGetMapImage(&columns, &rows);
    ASSERT_TRUE(trail);
    uint32_t marks = 0;
    for (uint32_t i = 0; i < columns * rows; ++i)
        marks += trail[i] != 0;
    EXPECT_EQ(marks, 1u);
}

TEST_F(AvCharFxTest, ActionsSoundThroughTheCalls) {
    g_fxModel = SoundModel({{0x3282286F, {u"swing.wav"}}});
    CCharView* attacker = AddChar(1, 100, 100);
    CCharView* target = AddChar(2, 200, 100);
    attacker->m_weaponSound = 2;
    const AvCharActCalls& calls = AvCharActs();
    ASSERT_TRUE(calls.impactSound && calls.hitScriptSound && calls.modelSound && calls.effectSound &&
                calls.hostileMusic);
    calls.impactSound(attacker, target, 2, true, true);
    calls.hitScriptSound(attacker, target, 1);
    calls.modelSound(attacker, AV_MODEL_SOUND_SWING);
    calls.effectSound(target, 0);
    calls.effectSound(target, 7);   // no such effect: logged
    ASSERT_EQ(m_played.size(), 4u);
    // The target wears no armour: the impact of the bare material (8).
    EXPECT_EQ(m_played[0].file, 78343u);
    EXPECT_EQ(m_played[0].at.x, target->Position().x);
    EXPECT_EQ(m_played[0].params.size(), 2u);
    EXPECT_EQ(m_played[1].file, AV_SOUND_FILE_HIT_SCRIPT);
    EXPECT_EQ(m_played[2].path, u"swing.wav");
    EXPECT_EQ(m_played[3].file, 230194u);
    calls.hostileMusic();
    EXPECT_EQ(AvMusicGetState().sinceHostile, 0.0f);
}

uint32_t g_fxPreload = 0;

TEST_F(AvCharFxTest, GhostRequestsWaitForTheirFilesAndGoWithTheirView) {
    AvGhostSetPreload([](const char16_t*) { return g_fxPreload; });
    CCharView* view = AddChar(1, 500, 500);
    CCharView* other = AddChar(2, 600, 500);
    Step(0.05f);
    g_fxPreload = 0;
    // An impact toward the other: half the radius toward it, 0.45 of the
    // height up.
    ShowImpact(view, 2, 2);
    ASSERT_EQ(PendingGhostsWaiting(), 1u);
    const PendingGhost* rec = PendingGhostAt(0);
    EXPECT_EQ(rec->fileId, 80843u);
    EXPECT_EQ(rec->mode, AV_GHOST_AT_POINT);
    EXPECT_NEAR(rec->point[0], view->Position().x + view->Radius() / 2, 0.01f);
    EXPECT_NEAR(rec->point[1], view->Position().y, 0.01f);
    EXPECT_NEAR(rec->point[2], view->Position().z - view->Height() * 0.45f, 0.01f);
    EXPECT_TRUE(rec->filename.empty());
    // The actions' requests wait too, a bounded number per view.
    for (uint32_t i = 0; i < AV_GHOSTS_WAITING_MAX + 5; ++i)
        AvCharActs().queueGhost(other, 9185, AV_GHOST_SCALE | AV_GHOST_FOLLOW, 0, 1);
    EXPECT_EQ(PendingGhostsWaiting(), 1u + AV_GHOSTS_WAITING_MAX);
    // A request of the view aimed at the other.
    AvCharActs().queueGhost(view, 9190, 0, 1, 2);
    EXPECT_EQ(PendingGhostsWaiting(), 2u + AV_GHOSTS_WAITING_MAX);
    // The other goes: its requests go, and so does the one aimed at it.
    AvCharDestroy(2);
    EXPECT_EQ(PendingGhostsWaiting(), 1u);
    ShowImpact(view, 0, 0);
    ASSERT_EQ(PendingGhostsWaiting(), 2u);
    EXPECT_EQ(PendingGhostAt(1)->fileId, 9172u);
    // The files arrive: the requests are taken at the next frame (this
    // program has no archive to make their models from).
    const uint32_t before = GhostsActiveCount();
    g_fxPreload = 1;
    Step(0.05f);
    EXPECT_EQ(PendingGhostsWaiting(), 0u);
    // A path that is no archive file is made at once.
    const std::u16string path = SoundModelFile({});
    g_fxPreload = 0;
    ShowGhostPath(view, path.c_str(), 0);
    EXPECT_EQ(PendingGhostsWaiting(), 0u);
    EXPECT_EQ(GhostsActiveCount(), before + 1);
    AvGhostSetPreload(nullptr);
}

class AvCharFxVoiceTest : public AvCharFxTest {
protected:
    std::u16string Voice(const std::string& name, uint32_t frames) {
        return SndTestWriteFile(name, SndTestMp3(frames, false));
    }
    void Hear(uint32_t ms) {
        for (int i = 0; i < 1000 && SndDecodeServicePass() == SND_DECODE_FULL_MS; ++i) {
        }
        m_clock.AdvanceMs(ms);
        SndDecodeCollect(true);
        SndUpdate();
    }
};

TEST_F(AvCharFxVoiceTest, AVoiceWaitsForTheLastAndMovesTheMouth) {
    CCharView* view = AddChar(1, 100, 100);
    const std::u16string first = Voice("voice-a.mp3", 40), second = Voice("voice-b.mp3", 10);
    PlayVoice(view, first.c_str(), 0x10000 | SND_FLAG_NO_HANDLE | SND_TYPE_DIALOG);
    ASSERT_TRUE(view->m_voiceSound);
    EXPECT_TRUE(view->LipSyncSound());
    Hear(50);
    const uintptr_t voice = view->m_voiceSound;
    ASSERT_EQ(SndIsPlaying(reinterpret_cast<HSound>(voice)), 1u);
    // Still playing: the next voice is not heard, whatever it is.
    PlayVoice(view, second.c_str(), SND_TYPE_DIALOG);
    EXPECT_EQ(view->m_voiceSound, voice);
    // The sound ends (the device says so): the views let it go.
    for (uint32_t n = 1; n <= 8; ++n)
        m_device.SetPlaying(n, false);
    for (int i = 0; i < 40 && view->m_voiceSound; ++i) {
        Hear(100);
        Step(0.1f);
    }
    EXPECT_EQ(view->m_voiceSound, 0u);
    EXPECT_EQ(view->LipSyncSound(), 0u);
    // Flags the engine keeps for itself are dropped, not fatal.
    PlayVoice(view, second.c_str(), SND_TYPE_DIALOG | 0x80 | 0x10000000);
    EXPECT_TRUE(view->m_voiceSound);
    StopLipSync(view);
    AvCharDestroy(1);
}

std::vector<float> g_fxLevels;
float FxLevel(uintptr_t) {
    if (g_fxLevels.empty())
        return 0;
    const float level = g_fxLevels.front();
    g_fxLevels.erase(g_fxLevels.begin());
    return level;
}

TEST_F(AvCharFxVoiceTest, TheMouthFollowsTheVoicesLevel) {
    CCharView* view = AddChar(1, 100, 100);
    const std::u16string voice = Voice("voice-c.mp3", 80);
    PlayVoice(view, voice.c_str(), 0x10000 | SND_TYPE_DIALOG);
    ASSERT_TRUE(view->LipSyncSound());
    AvCharClient client = AvGetCharClient();
    client.soundGetLevel = FxLevel;
    AvSetCharClient(&client);
    // The level of each frame, held to 0..1 (what is no number shuts it).
    g_fxLevels = {0.2f, 1.7f, -0.5f, std::nanf(""), 0.65f};
    const float weights[] = {0.2f, 1.0f, 0.0f, 0.0f, 0.65f};
    for (float weight : weights) {
        Step(0.02f);
        EXPECT_FLOAT_EQ(view->LipSyncWeight(), weight);
    }
    StopLipSync(view);
    EXPECT_EQ(view->LipSyncSound(), 0u);
}

// The impact through the real engine on the sound kit's device, mixed on
// the "capture" output.
class AvCharFxHeardTest : public AvCharFxTest {
protected:
    void SetUp() override {
        // The archive is the process's default one, made outside the
        // agents' context.
        m_archive = std::make_unique<CMdlTestArchive>(ZvTestTempDir());
        ASSERT_TRUE(m_archive->IsOpen()) << m_archive->Error();
        // Weapon class 2 on a body without armour (material 8).
        ASSERT_TRUE(m_archive->Put(78343, 0, SndTestMp3(20, false)));
        AvCharFxTest::SetUp();
        SndShutdown();
        SndRegisterDevice(SND_DEVICE_NAME_FMOD, nullptr);
        AvSoundSetCalls(nullptr);
        ASSERT_TRUE(SysAudioUseOutput("capture"));
        SndSetWindow(reinterpret_cast<SysHwnd>(uintptr_t(0x5000)));
        SndRegisterKitDevice();
        SndSetDevicePref(SND_PREF_FMOD);
        SndInit(1);
        ASSERT_STREQ(SndGetDeviceName(), SND_DEVICE_NAME_FMOD);
        SndSetRolloff(1.0f, 0.3f, 100.0f, 2000.0f);
    }
    void TearDown() override {
        SndShutdown();
        SndRegisterDevice(SND_DEVICE_NAME_FMOD, nullptr);
        SysAudioEndOutput();
        SndInit(1);
        AvCharFxTest::TearDown();
        m_archive.reset();
    }
    void Mix(uint32_t ms) {
        // Files are read by the platform's own thread, on real time.
        for (int wait = 0; wait < 5000 && SndCacheReading(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int i = 0; i < 1000 && SndDecodeServicePass() == SND_DECODE_FULL_MS; ++i) {
        }
        m_clock.AdvanceMs(ms);
        SndDecodeCollect(true);
        SndUpdate();
        const uint32_t frames = SYS_AUDIO_RATE * ms / 1000;
        m_mix.resize(size_t(frames) * 2);
        SysAudioRender(m_mix.data(), frames);
    }
    double Rms(int side) const {
        double sum = 0;
        for (size_t i = size_t(side); i < m_mix.size(); i += 2)
            sum += double(m_mix[i]) * double(m_mix[i]);
        return m_mix.empty() ? 0.0 : std::sqrt(sum / double(m_mix.size() / 2));
    }
    std::unique_ptr<CMdlTestArchive> m_archive;
    std::vector<int16_t> m_mix;
};

TEST_F(AvCharFxHeardTest, AnImpactIsHeardOnTheSideOfTheCharacterHit) {
    CCharView* attacker = AddChar(1, 0, 0);
    CCharView* target = AddChar(2, 300, 0);
    Step(0.05f);
    const CVector3 here = attacker->Position(), ahead{0, 1, 0};
    SndSetListener(&here, &ahead);
    AvCharActs().impactSound(attacker, target, 2, false, false);
    double left = 0, right = 0;
    for (int i = 0; i < 8; ++i) {
        SndSetListener(&here, &ahead);
        Mix(50);
        left += Rms(0);
        right += Rms(1);
    }
    // Facing +y with up -z, +x is the listener's right.
    EXPECT_GT(right, 1.0);
    EXPECT_GT(right, left * 2) << "left " << left << " right " << right;
    // It ends by itself: the views kept no handle.
    for (int i = 0; i < 12; ++i)
        Mix(50);
    EXPECT_EQ(Rms(0) + Rms(1), 0.0);
}

}  // namespace
