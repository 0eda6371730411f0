// Sound instances on the recording device under the fake clock, with the
// decode passes run by the test: voice allocation by category limit and
// distance, the cap on playing sounds, culling and re-allocation, the check
// list, envelopes and occlusion against a scripted map.
#include "engine/sound/sndsound.h"

#include "engine/sound/sndcache.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndengine_testing.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndutility.h"

#include <cstring>

namespace {

class SndSoundTest : public CSndEngineTest {
protected:
    void SetUp() override {
        CSndEngineTest::SetUp();
        m_mono = SndTestWriteFile("mono.mp3", SndTestMp3(20, false));
        m_stereo = SndTestWriteFile("stereo.mp3", SndTestMp3(20, true));
    }
    // A category with a fixed play limit.
    static SndCategory* Category(uint32_t id, int32_t limit) {
        SndCategory* c = SndCategoryGetOrCreate(id);
        c->minSounds = c->maxSounds = c->playLimit = limit;
        return c;
    }
    HSound Play3d(const std::u16string& path, uint32_t flags, CVector3 at, uint32_t category) {
        SndInfo info;
        info.flags = flags | SND_FLAG_3D | SND_FLAG_CATEGORY;
        info.position = at;
        info.categoryId = category;
        return SndCreate(path.c_str(), &info);
    }
    // The buffer numbers the device was told to play, in order.
    std::vector<std::string> Plays() { return m_device.CallsStartingWith("Play "); }
    // Sounds are heard up to 1000 away.
    void NearRange() { SndSetRolloff(1.0f, 0.3f, 1.0f, 1000.0f); }
    void Listen(CVector3 at) {
        const CVector3 ahead{0, 1, 0};
        SndSetListener(&at, &ahead);
    }

    std::u16string m_mono;
    std::u16string m_stereo;
};

TEST_F(SndSoundTest, PlaysAFileAndEndsWithIt) {
    HSound sound = SndPlay(m_mono.c_str(), SND_TYPE_UI);
    EXPECT_EQ(SndIsPlaying(sound), 1u);
    EXPECT_EQ(Plays().size(), 0u);   // decoding
    Settle();
    // The cache keeps buffer #1; the sound plays its duplicate.
    ASSERT_EQ(m_device.CallsStartingWith("CreateSound").size(), 1u);
    EXPECT_EQ(m_device.CallsStartingWith("Duplicate #1 -> #2").size(), 1u);
    ASSERT_EQ(Plays().size(), 1u);
    EXPECT_EQ(Plays()[0].compare(0, 8, "Play #2 "), 0) << Plays()[0];
    EXPECT_EQ(SndGetStat(SND_STAT_SOUNDS), 1u);
    EXPECT_GT(SndGetStat(SND_STAT_CACHE_BYTES), 0u);
    // A second play of the file is at once.
    HSound again = SndPlay(m_mono.c_str(), SND_TYPE_UI);
    EXPECT_EQ(Plays().size(), 2u);
    m_device.SetPlaying(2, false);
    Step(16);
    EXPECT_EQ(SndIsPlaying(sound), 0u);
    EXPECT_EQ(SndIsPlaying(again), 1u);
    EXPECT_EQ(m_device.RefCount(2), 0u);
    HandleClose(sound);
    HandleClose(again);
}

// Closing the last handle of a loop stops it; a one-shot plays on.
TEST_F(SndSoundTest, LastHandleStopsALoopOnly) {
    HSound loop = SndPlay(m_mono.c_str(), SND_TYPE_UI | SND_FLAG_LOOPING);
    HSound once = SndPlay(m_mono.c_str(), SND_TYPE_UI);
    Settle();
    EXPECT_EQ(SndSoundInstanceCount(), 2u);
    HandleClose(loop);
    HandleClose(once);
    EXPECT_EQ(SndSoundInstanceCount(), 1u);
    SndPlay(m_mono.c_str(), SND_TYPE_UI | SND_FLAG_NO_HANDLE);
    EXPECT_EQ(SndSoundInstanceCount(), 2u);
}

TEST_F(SndSoundTest, CapEvictsTheLeastImportant) {
    Category(SND_CATEGORY_DEFAULT, 256);
    std::vector<HSound> handles;
    // Background sounds (importance 0) up to 255.
    for (uint32_t i = 0; i < 255; ++i) {
        handles.push_back(SndPlay(m_mono.c_str(), SND_TYPE_BACKGROUND));
        if (i == 0)
            Settle();
    }
    EXPECT_EQ(SndSoundPlayingCount(), 255u);
    HSound refused = SndPlay(m_mono.c_str(), SND_TYPE_BACKGROUND);
    EXPECT_EQ(SndIsPlaying(refused), 0u);
    EXPECT_EQ(SndSoundPlayingCount(), 255u);
    // A 2-D loop is more important: one background sound makes way.
    HSound loop = SndPlay(m_mono.c_str(), SND_TYPE_BACKGROUND | SND_FLAG_LOOPING);
    EXPECT_EQ(SndIsPlaying(loop), 1u);
    EXPECT_EQ(SndSoundPlayingCount(), 255u);
    uint32_t ended = 0;
    for (HSound h : handles)
        ended += SndIsPlaying(h) ? 0 : 1;
    EXPECT_EQ(ended, 1u);
    for (HSound h : handles)
        HandleClose(h);
    HandleClose(refused);
    HandleClose(loop);
}

TEST_F(SndSoundTest, CategoryLimitZeroNeverStarts) {
    Category(0x1234, 0);
    SndInfo info;
    info.flags = SND_TYPE_UI | SND_FLAG_CATEGORY;
    info.categoryId = 0x1234;
    HSound sound = SndCreate(m_mono.c_str(), &info);
    Settle();
    EXPECT_EQ(SndIsPlaying(sound), 0u);
    EXPECT_EQ(Plays().size(), 0u);
    HandleClose(sound);
}

// Two loops of a category that may play one: the nearer has the voice, and
// walking towards the other swaps them at the next commit; a loop beyond
// the audible range is culled, and one whose neighbour stops takes over.
TEST_F(SndSoundTest, VoiceAllocationByDistance) {
    Category(0x77, 1);
    NearRange();
    Listen({0, 0, 0});
    HSound a = Play3d(m_mono, SND_FLAG_LOOPING | SND_FLAG_MOVING, {100, 0, 0}, 0x77);
    HSound b = Play3d(m_mono, SND_FLAG_LOOPING | SND_FLAG_MOVING, {400, 0, 0}, 0x77);
    HSound far = Play3d(m_mono, SND_FLAG_LOOPING, {5000, 0, 0}, 0x77);
    Settle();
    Step(16);
    // a plays (a duplicate of the cached #1).
    ASSERT_EQ(Plays().size(), 1u);
    const uint32_t first = m_device.Number(m_device.Buffer(2)) ? 2 : 0;
    EXPECT_EQ(first, 2u);
    EXPECT_TRUE(m_device.IsPlaying(m_device.Buffer(2)));
    // Walk to b.
    Listen({420, 0, 0});
    Step(16);
    EXPECT_EQ(m_device.RefCount(2), 0u);   // a's voice released
    ASSERT_EQ(Plays().size(), 2u);
    EXPECT_EQ(Plays()[1].compare(0, 8, "Play #3 "), 0) << Plays()[1];
    // b stops: a is the only candidate left in range and takes the voice.
    SndStop(b, 0);
    Step(16);
    ASSERT_EQ(Plays().size(), 3u);
    // far stays culled throughout.
    EXPECT_EQ(SndIsPlaying(far), 1u);
    EXPECT_EQ(SndSoundPlayingCount(), 1u);
    HandleClose(a);
    HandleClose(b);
    HandleClose(far);
}

TEST_F(SndSoundTest, OneShotOutOfRangeDoesNotStart) {
    NearRange();
    Listen({0, 0, 0});
    const CVector3 near{10, 0, 0}, far{4000, 0, 0};
    HSound n = SndPlay3d(m_mono.c_str(), SND_TYPE_EFFECTS, &near, 1.0f);
    HSound f = SndPlay3d(m_mono.c_str(), SND_TYPE_EFFECTS, &far, 1.0f);
    // The distance factor scales the range: 4000 is in range at 5.
    HSound scaled = SndPlay3d(m_mono.c_str(), SND_TYPE_EFFECTS, &far, 5.0f);
    Settle();
    EXPECT_EQ(SndIsPlaying(n), 1u);
    EXPECT_EQ(SndIsPlaying(f), 0u);
    EXPECT_EQ(SndIsPlaying(scaled), 1u);
    HandleClose(n);
    HandleClose(f);
    HandleClose(scaled);
}

// A stereo file played in 3-D plays in 2-D; a panned sound is never placed.
TEST_F(SndSoundTest, StereoAndPannedPlayUnplaced) {
    const CVector3 at{10, 0, 0};
    HSound stereo = SndPlay3d(m_stereo.c_str(), SND_TYPE_EFFECTS, &at, 1.0f);
    SndInfo info;
    info.flags = SND_TYPE_EFFECTS | SND_FLAG_3D | SND_FLAG_PAN;
    info.pan = -0.5f;
    HSound panned = SndCreate(m_mono.c_str(), &info);
    Settle();
    const std::vector<std::string> plays = Plays();
    ASSERT_EQ(plays.size(), 2u);
    for (const std::string& p : plays) {
        unsigned n = 0, flags = 0;
        ASSERT_EQ(std::sscanf(p.c_str(), "Play #%u 0x%x", &n, &flags), 2) << p;
        EXPECT_EQ(flags & SND_FLAG_3D, 0u) << p;
    }
    EXPECT_EQ(m_device.CallsStartingWith("SetBufferEnvironment").size(), 0u);
    HandleClose(stereo);
    HandleClose(panned);
}

TEST_F(SndSoundTest, TimedSoundLivesForItsLifetime) {
    SndInfo info;
    info.flags = SND_TYPE_UI | SND_FLAG_TIMED;
    info.lifetime = 500;
    HSound sound = SndCreate(m_mono.c_str(), &info);
    Settle(16);
    EXPECT_TRUE(m_device.Looping(2));
    Step(300);
    EXPECT_EQ(SndIsPlaying(sound), 1u);
    Step(300);
    EXPECT_EQ(SndIsPlaying(sound), 0u);
    HandleClose(sound);
}

TEST_F(SndSoundTest, EnvelopesMoveVolumeFrequencyAndPan) {
    SndInfo info;
    info.flags = SND_TYPE_UI | SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_FREQUENCY_ENVELOPE | SND_FLAG_PAN_ENVELOPE;
    ASSERT_TRUE(SndEnvelopeAddKey(&info.volumeEnvelope, -2000, 0));
    ASSERT_TRUE(SndEnvelopeAddKey(&info.volumeEnvelope, 0, 1000));
    EXPECT_FALSE(SndEnvelopeAddKey(&info.volumeEnvelope, -5, 999));   // earlier than the last
    SndEnvelope<SndFloatKey> late;
    ASSERT_TRUE(SndEnvelopeAddKey(&late, 2.0f, 400));   // a key of its value at 0 comes first
    ASSERT_EQ(late.keys.size(), 2u);
    EXPECT_EQ(late.keys[0].timeMs, 0u);
    EXPECT_EQ(late.keys[0].value, 2.0f);
    ASSERT_TRUE(SndEnvelopeAddKey(&info.frequencyEnvelope, 1.0f, 0));
    ASSERT_TRUE(SndEnvelopeAddKey(&info.frequencyEnvelope, 2.0f, 400));
    ASSERT_TRUE(SndEnvelopeAddKey(&info.panEnvelope, -1.0f, 0));
    ASSERT_TRUE(SndEnvelopeAddKey(&info.panEnvelope, 1.0f, 200));
    HSound sound = SndCreate(m_mono.c_str(), &info);
    Settle(16);
    const int32_t type = SndGetTypeAttenuation(SND_TYPE_UI);
    // Played at time 0 of the envelopes.
    ASSERT_EQ(Plays().size(), 1u);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Play #2 0x%x %d -1 1", 0x20000000u | 0x40000u | SND_TYPE_UI |
                  SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_FREQUENCY_ENVELOPE | SND_FLAG_PAN_ENVELOPE,
                  std::max(type - 2000, -10000));
    EXPECT_EQ(Plays()[0].compare(0, std::strlen(expected), expected), 0) << Plays()[0] << " vs " << expected;
    m_device.ClearCalls();
    Step(100);
    EXPECT_EQ(m_device.CallsStartingWith("SetPan #2 0").size(), 1u);
    EXPECT_EQ(m_device.CallsStartingWith("SetFrequency #2 55125").size(), 1u);   // 1.25 × 44100
    m_device.ClearCalls();
    Step(400);
    // Past the pan's and frequency's last keys: they hold and stop.
    EXPECT_EQ(m_device.CallsStartingWith("SetPan #2 1").size(), 1u);
    EXPECT_EQ(m_device.CallsStartingWith("SetFrequency #2 88200").size(), 1u);
    std::snprintf(expected, sizeof expected, "SetVolume #2 %d", type - 2000 + 2000 * 500 / 1000);
    EXPECT_EQ(m_device.CallsStartingWith(expected).size(), 1u);
    m_device.ClearCalls();
    Step(600);
    std::snprintf(expected, sizeof expected, "SetVolume #2 %d", type);
    EXPECT_EQ(m_device.CallsStartingWith(expected).size(), 1u);
    m_device.ClearCalls();
    Step(600);
    EXPECT_EQ(m_device.CallsStartingWith("SetVolume").size(), 0u);
    EXPECT_EQ(m_device.CallsStartingWith("SetPan").size(), 0u);
    EXPECT_EQ(m_device.CallsStartingWith("SetFrequency").size(), 0u);
    HandleClose(sound);
}

// The scripted map: every line is blocked but for what the test lets free.
float g_soundTestFree = 1.0f;
uint32_t g_soundTestLines = 0;
bool SoundTestLine(const CVector3&, const CVector3&, float* freeFraction) {
    ++g_soundTestLines;
    *freeFraction = g_soundTestFree;
    return true;
}

TEST_F(SndSoundTest, OcclusionFollowsTheMapsLineTest) {
    SndSetEax(1);
    SndSetQualityLevel(3);
    Listen({0, 0, 0});
    SndSetLineTest(SoundTestLine);
    g_soundTestFree = 0.5f;
    g_soundTestLines = 0;
    const CVector3 at{3000, 0, 0};
    HSound sound = SndPlay3d(m_mono.c_str(), SND_TYPE_EFFECTS, &at, 1.0f);
    Settle(16);
    // Blocked: 0.4 - 0.2 × d² / 35942400, from the ear 120 below the listener.
    const float d2 = 3000.0f * 3000.0f + 120.0f * 120.0f;
    const int32_t blocked = SndVolumeToAttenuation(0.4f - 0.2f * d2 / 35942400.0f);
    char expected[64];
    std::snprintf(expected, sizeof expected, "SetBufferEnvironment #2 %d", blocked);
    EXPECT_GE(m_device.CallsStartingWith(expected).size(), 1u);
    EXPECT_EQ(g_soundTestLines, 1u);
    // The next test comes 1.5 to 2 s later; the line is free then and the
    // level rises by at most 0.5 a second.
    g_soundTestFree = 1.0f;
    Step(1000);
    EXPECT_EQ(g_soundTestLines, 1u);
    Step(1100);
    EXPECT_EQ(g_soundTestLines, 2u);
    m_device.ClearCalls();
    Step(100);
    const std::vector<std::string> env = m_device.CallsStartingWith("SetBufferEnvironment #2");
    ASSERT_EQ(env.size(), 1u);
    int occlusion = 0;
    std::sscanf(env[0].c_str(), "SetBufferEnvironment #2 %d", &occlusion);
    EXPECT_GT(occlusion, blocked);
    EXPECT_LT(occlusion, 0);
    // Without a map nothing is occluded.
    SndSetLineTest(nullptr);
    HandleClose(sound);
}

TEST_F(SndSoundTest, OcclusionNeedsQualityAndEax) {
    SndSetLineTest(SoundTestLine);
    g_soundTestFree = 0.0f;
    g_soundTestLines = 0;
    Listen({0, 0, 0});
    const CVector3 at{3000, 0, 0};
    SndSetEax(1);   // quality 2: no tests
    HSound sound = SndPlay3d(m_mono.c_str(), SND_TYPE_EFFECTS, &at, 1.0f);
    Settle(16);
    Step(16);
    EXPECT_EQ(g_soundTestLines, 0u);
    EXPECT_GE(m_device.CallsStartingWith("SetBufferEnvironment #2 0").size(), 1u);
    SndSetLineTest(nullptr);
    HandleClose(sound);
}

TEST_F(SndSoundTest, ImportanceTable) {
    struct Case {
        uint32_t flags;
        uint32_t importance;
    };
    const Case cases[] = {
        {SND_FLAG_LOOPING | SND_TYPE_BACKGROUND, 6}, {SND_TYPE_DIALOG, 5}, {SND_TYPE_MUSIC, 4},
        {SND_TYPE_UI, 3}, {SND_FLAG_IMPORTANT | SND_TYPE_EFFECTS, 2}, {SND_TYPE_EFFECTS, 1},
        {SND_TYPE_BACKGROUND, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SndImportance(c.flags), c.importance) << std::hex << c.flags;
}

// Stopping with a fade hands the buffer to a fade task.
TEST_F(SndSoundTest, StopWithFadeFadesTheBuffer) {
    HSound sound = SndPlay(m_mono.c_str(), SND_TYPE_UI);
    Settle();
    SndStop(sound, 200);
    EXPECT_EQ(SndIsPlaying(sound), 0u);
    EXPECT_EQ(m_device.RefCount(2), 1u);   // the fade task's
    m_device.ClearCalls();
    Service();
    m_clock.AdvanceMs(100);
    Service();
    m_clock.AdvanceMs(150);
    Service();
    EXPECT_EQ(m_device.CallsStartingWith("SetVolume #2 -10000").size(), 1u);
    Step(16);
    EXPECT_EQ(m_device.RefCount(2), 0u);
    HandleClose(sound);
}

}  // namespace
