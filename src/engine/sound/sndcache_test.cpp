// The sound cache on the recording device: which files stream, the keys of
// its entries, the budget from the memory size and LRU eviction, pending
// loads, and files that are missing, silent or not audio.
#include "engine/sound/sndcache.h"

#include "base/rtl/log/log_testing.h"
#include "engine/sound/sndengine_testing.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndparts.h"
#include "engine/sound/sndsound.h"
#include "engine/sound/sndthread.h"

#include <chrono>
#include <thread>

namespace {

class SndCacheTest : public CSndEngineTest {
protected:
    LogCapture m_log;
};

// Size × header × looping → streamed or decoded whole.
TEST_F(SndCacheTest, StreamingThreshold) {
    const std::vector<uint8_t> mp3 = SndTestMp3(40, false);
    struct Case {
        const char* name;
        uint32_t size;
        bool header;
        uint32_t flags;
        bool streams;
    };
    const Case cases[] = {
        {"exact.mp3", SND_STREAM_THRESHOLD, false, SND_TYPE_UI, false},
        {"above.mp3", SND_STREAM_THRESHOLD + 1, false, SND_TYPE_UI, true},
        {"loophdr.mp3", SND_STREAM_THRESHOLD + 1, true, SND_TYPE_UI | SND_FLAG_LOOPING, false},
        {"loop.mp3", SND_STREAM_THRESHOLD + 1, false, SND_TYPE_UI | SND_FLAG_LOOPING, true},
        {"oncehdr.mp3", SND_STREAM_THRESHOLD + 1, true, SND_TYPE_UI, true},
        {"small.mp3", 1000, false, SND_TYPE_UI, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = SndTestSoundFile(mp3, c.header, 0, 0, c.size);
        ASSERT_EQ(file.size(), std::max<size_t>(c.size, file.size()));
        EXPECT_EQ(SndDecodeShouldStream(file.data(), uint32_t(file.size()), c.flags), c.streams);
        const std::u16string path = SndTestWriteFile(c.name, file);
        HSound sound = SndPlay(path.c_str(), c.flags);
        Settle();
        SndCacheEntry* entry = SndCacheFind(path.c_str(), c.flags);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ((entry->flags & SND_FLAG_STREAMING) != 0, c.streams);
        EXPECT_EQ(SndIsPlaying(sound), 1u);
        EXPECT_EQ(SndGetStat(SND_STAT_STREAMS), c.streams ? 1u : 0u);
        HandleClose(sound);
        SndStopAll(0);
    }
}

TEST_F(SndCacheTest, KeysArePathWithoutCaseAndPlacementFlags) {
    const std::u16string path = SndTestWriteFile("key.mp3", SndTestMp3(10, false));
    std::u16string upper = path;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
    HSound a = SndPlay(path.c_str(), SND_TYPE_UI);
    Settle();
    HSound b = SndPlay(upper.c_str(), SND_TYPE_UI | SND_FLAG_LOOPING);   // the same entry
    EXPECT_EQ(SndCacheEntryCount(), 1u);
    EXPECT_EQ(SndIsPlaying(b), 1u);
    const CVector3 at{1, 0, 0};
    HSound c = SndPlay3d(path.c_str(), SND_TYPE_UI, &at, 1.0f);   // 3-D: another
    EXPECT_EQ(SndCacheEntryCount(), 2u);
    SndInfo info;
    info.flags = SND_TYPE_UI | SND_FLAG_FREQUENCY;
    info.frequencyRatio = 1.0f;
    HSound d = SndCreate(path.c_str(), &info);
    EXPECT_EQ(SndCacheEntryCount(), 3u);
    EXPECT_EQ(SndCacheFind(upper.c_str(), SND_FLAG_3D | SND_FLAG_LOOPING), SndCacheFind(path.c_str(), SND_FLAG_3D));
    for (HSound h : {a, b, c, d})
        HandleClose(h);
}

// The single flag: no second instance while the entry has one.
TEST_F(SndCacheTest, SingleFlagWhileInUse) {
    const std::u16string path = SndTestWriteFile("single.mp3", SndTestMp3(10, false));
    HSound a = SndPlay(path.c_str(), SND_TYPE_UI | SND_FLAG_SINGLE);
    Settle();
    HSound b = SndPlay(path.c_str(), SND_TYPE_UI | SND_FLAG_SINGLE);
    EXPECT_EQ(SndIsPlaying(a), 1u);
    EXPECT_EQ(SndIsPlaying(b), 0u);
    EXPECT_EQ(SndSoundInstanceCount(), 1u);
    m_device.SetPlaying(2, false);
    Step(16);
    HSound c = SndPlay(path.c_str(), SND_TYPE_UI | SND_FLAG_SINGLE);
    EXPECT_EQ(SndIsPlaying(c), 1u);
    for (HSound h : {a, b, c})
        HandleClose(h);
}

uint32_t g_cacheTestMemoryMb = 0;
void CacheTestMemory(OsMemoryStatus* status) { status->totalPhys = g_cacheTestMemoryMb; }

TEST_F(SndCacheTest, BudgetFromMemory) {
    SndCacheSetMemoryStatus(CacheTestMemory);
    const struct {
        uint32_t mb;
        uint32_t budget;
    } cases[] = {{128, 16777216}, {271, 16777216}, {272, 33554432}, {399, 33554432}, {400, 67108864},
                 {16384, 67108864}};
    for (const auto& c : cases) {
        g_cacheTestMemoryMb = c.mb;
        SndCacheSetBudget();
        EXPECT_EQ(SndCacheBudget(), c.budget) << c.mb;
    }
    SndCacheSetMemoryStatus(nullptr);
}

// Over budget, idle entries go oldest first; entries in use stay.
TEST_F(SndCacheTest, EvictsIdleEntriesOldestFirst) {
    g_cacheTestMemoryMb = 128;
    SndCacheSetMemoryStatus(CacheTestMemory);
    SndCacheSetBudget();
    SndCacheSetMemoryStatus(nullptr);
    // 1000 stereo frames decode to 4608000 bytes: four pass the 16 MiB.
    const std::vector<uint8_t> mp3 = SndTestMp3(1000, true);
    std::vector<std::u16string> paths;
    for (int i = 0; i < 4; ++i)
        paths.push_back(SndTestWriteFile("big" + std::to_string(i) + ".mp3", mp3));
    HSound kept = SndPlay(paths[0].c_str(), SND_TYPE_UI | SND_FLAG_LOOPING);
    Settle();
    const uint32_t one = SndCacheBytes();
    EXPECT_EQ(one, 4608000u);
    for (int i = 1; i < 4; ++i) {
        HSound h = SndPlay(paths[i].c_str(), SND_TYPE_UI);
        Settle();
        HandleClose(h);
        // Each one-shot ends at once.
        m_device.SetPlaying(2 * uint32_t(i) + 2, false);   // its duplicate
        Step(16);
    }
    EXPECT_EQ(SndCacheLruCount() + 1, SndCacheEntryCount());
    // Four buffers pass the budget: the oldest idle entry (big1) went.
    EXPECT_LT(SndCacheBytes(), SndCacheBudget());
    EXPECT_EQ(SndCacheFind(paths[1].c_str(), 0), nullptr);
    EXPECT_NE(SndCacheFind(paths[0].c_str(), 0), nullptr);   // in use
    EXPECT_NE(SndCacheFind(paths[3].c_str(), 0), nullptr);
    HandleClose(kept);
}

TEST_F(SndCacheTest, PendingUntilDecoded) {
    const std::u16string path = SndTestWriteFile("pending.mp3", SndTestMp3(200, false));
    HSound sound = SndPlay(path.c_str(), SND_TYPE_UI);
    EXPECT_EQ(SndCachePendingCount(), 1u);
    while (SndCacheReading())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Step(16);
    EXPECT_EQ(SndGetStat(SND_STAT_FULL_DECODES), 1u);
    // One pass decodes the level's decode passes of frames: not done yet.
    SndDecodeServicePass();
    Step(16);
    EXPECT_EQ(SndCachePendingCount(), 1u);
    Settle();
    EXPECT_EQ(SndCachePendingCount(), 0u);
    Step(16);   // the finished task goes at the next collection
    EXPECT_EQ(SndGetStat(SND_STAT_FULL_DECODES), 0u);
    EXPECT_EQ(m_device.CallsStartingWith("Play").size(), 1u);
    HandleClose(sound);
}

TEST_F(SndCacheTest, MissingAndBadFilesPlayNothing) {
    HSound missing = SndPlay(u"/no/such/sound.mp3", SND_TYPE_UI);
    EXPECT_TRUE(m_log.Saw(u"Sound '/no/such/sound.mp3' not found"));
    EXPECT_EQ(SndIsPlaying(missing), 0u);
    // Once per entry.
    m_log.Clear();
    HSound again = SndPlay(u"/no/such/sound.mp3", SND_TYPE_UI);
    EXPECT_FALSE(m_log.Saw(u"not found"));
    const std::u16string text = SndTestWriteFile("text.mp3", std::vector<uint8_t>(5000, 'x'));
    HSound bad = SndPlay(text.c_str(), SND_TYPE_UI);
    Settle();
    EXPECT_TRUE(m_log.Saw(u"is not MP3 audio"));
    EXPECT_EQ(SndIsPlaying(bad), 0u);
    EXPECT_EQ(m_device.CallsStartingWith("Play").size(), 0u);
    for (HSound h : {missing, again, bad})
        HandleClose(h);
}

// With the effects volume at 0 a one-shot effect is not decoded, and its
// entry stays silent after the volume comes back, until it is evicted.
TEST_F(SndCacheTest, SilentTypeIsNotDecoded) {
    const std::u16string path = SndTestWriteFile("quiet.mp3", SndTestMp3(10, false));
    SndSetVolume(SND_TYPE_EFFECTS, 0.0f);
    HSound a = SndPlay(path.c_str(), SND_TYPE_EFFECTS);
    Settle();
    EXPECT_EQ(SndIsPlaying(a), 0u);
    SndSetVolume(SND_TYPE_EFFECTS, 1.0f);
    HSound b = SndPlay(path.c_str(), SND_TYPE_EFFECTS);
    Settle();
    EXPECT_EQ(SndIsPlaying(b), 0u);
    EXPECT_EQ(m_device.CallsStartingWith("CreateSound").size(), 0u);
    // Dialog always decodes.
    SndSetVolume(SND_TYPE_DIALOG, 0.0f);
    const std::u16string dialog = SndTestWriteFile("dialog.mp3", SndTestMp3(10, false));
    HSound loop = SndPlay(dialog.c_str(), SND_TYPE_DIALOG);
    Settle();
    EXPECT_EQ(SndIsPlaying(loop), 1u);
    for (HSound h : {a, b, loop})
        HandleClose(h);
}

// A decode whose buffer the device cannot duplicate drops the cached copy,
// and the next request reads the file again.
TEST_F(SndCacheTest, FailedDuplicateDecodesAgain) {
    const std::u16string path = SndTestWriteFile("dup.mp3", SndTestMp3(10, false));
    m_device.SetFailDuplicate(true);
    HSound a = SndPlay(path.c_str(), SND_TYPE_UI);
    Settle();
    EXPECT_EQ(SndIsPlaying(a), 0u);
    EXPECT_EQ(SndCacheBytes(), 0u);
    m_device.SetFailDuplicate(false);
    HSound b = SndPlay(path.c_str(), SND_TYPE_UI);
    Settle();
    EXPECT_EQ(SndIsPlaying(b), 1u);
    EXPECT_EQ(m_device.CallsStartingWith("CreateSound").size(), 2u);
    for (HSound h : {a, b})
        HandleClose(h);
}

}  // namespace

namespace {

// A long file streams through its own ring per sound; the ring's bytes
// count in the cache while it plays; stopping the sound ends its task; a
// restart of the engine and a shut-down leave nothing behind.
TEST_F(SndCacheTest, StreamsPlayTheirRingUntilStopped) {
    const std::vector<uint8_t> mp3 = SndTestMp3(3000, false);
    ASSERT_GT(mp3.size(), SND_STREAM_THRESHOLD);
    const std::u16string path = SndTestWriteFile("stream.mp3", mp3);
    HSound a = SndPlay(path.c_str(), SND_TYPE_MUSIC | SND_FLAG_LOOPING);
    HSound b = SndPlay(path.c_str(), SND_TYPE_MUSIC);
    Settle();
    EXPECT_EQ(SndIsPlaying(a), 1u);
    EXPECT_EQ(SndIsPlaying(b), 1u);
    EXPECT_EQ(SndGetStat(SND_STAT_STREAMS), 2u);
    EXPECT_EQ(SndGetStat(SND_STAT_SOUNDS), 0u);
    EXPECT_EQ(SndCacheBytes(), 2u * 2304u * SND_DECODE_RING_CHUNKS);
    const std::vector<std::string> plays = m_device.CallsStartingWith("Play ");
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].compare(0, 19, "Play #1 0x60040013 "), 0) << plays[0];   // streaming, counted
    EXPECT_EQ(SndDecodePendingCount(), 2u);
    SndStop(b, 0);
    EXPECT_EQ(SndGetStat(SND_STAT_STREAMS), 1u);
    EXPECT_EQ(SndCacheBytes(), 2304u * SND_DECODE_RING_CHUNKS);
    Service();
    EXPECT_EQ(SndDecodePendingCount(), 1u);
    SndReinit();
    EXPECT_EQ(SndIsPlaying(a), 0u);
    EXPECT_EQ(SndSoundInstanceCount(), 0u);
    EXPECT_EQ(SndCacheEntryCount(), 0u);
    EXPECT_EQ(SndDecodePendingCount(), 0u);
    HSound c = SndPlay(path.c_str(), SND_TYPE_MUSIC);
    Settle();
    EXPECT_EQ(SndIsPlaying(c), 1u);
    SndShutdown();
    EXPECT_EQ(SndIsPlaying(c), 0u);
    EXPECT_EQ(m_device.LiveBuffers(), 0u);
    for (HSound h : {a, b, c})
        HandleClose(h);
}

}  // namespace

namespace {

// A streamed 3-D loop is culled at its start like any 3-D loop, keeps its
// ring, and the next allocation pass plays it.
TEST_F(SndCacheTest, StreamedLoopPlaysAtTheNextAllocation) {
    const std::u16string path = SndTestWriteFile("ambient.mp3", SndTestMp3(3000, false));
    const CVector3 at{50, 0, 0}, origin{0, 0, 0}, ahead{0, 1, 0};
    SndSetListener(&origin, &ahead);
    HSound loop = SndPlay3d(path.c_str(), SND_TYPE_BACKGROUND | SND_FLAG_LOOPING, &at, 1.0f);
    Settle();
    EXPECT_EQ(SndIsPlaying(loop), 1u);
    const std::vector<std::string> plays = m_device.CallsStartingWith("Play ");
    ASSERT_EQ(plays.size(), 1u);
    unsigned n = 0, flags = 0;
    ASSERT_EQ(std::sscanf(plays[0].c_str(), "Play #%u 0x%x", &n, &flags), 2);
    EXPECT_EQ(flags & (SND_FLAG_STREAMING | SND_FLAG_3D | SND_FLAG_LOOPING),
              SND_FLAG_STREAMING | SND_FLAG_3D | SND_FLAG_LOOPING);
    EXPECT_EQ(SndGetStat(SND_STAT_STREAMS), 1u);
    HandleClose(loop);
    EXPECT_EQ(SndGetStat(SND_STAT_STREAMS), 0u);
}

}  // namespace
