// Decode tasks, serviced by the test: full decodes in passes with the
// file's drop counts, streams that fill and refill their ring and play to
// their end, fades, callbacks and collection; and the decode thread itself
// against the game thread.
#include "engine/sound/sndthread.h"

#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/sndengine_testing.h"
#include "engine/sound/sndfile.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndutility.h"

#include <cstring>
#include <thread>

namespace {

// The PCM our decoder makes of a whole MP3 stream.
std::vector<uint8_t> ThreadTestDecodeAll(const std::vector<uint8_t>& mp3) {
    Mp3Startup();
    auto mp = std::make_unique<Mp3Stream>();
    std::vector<uint8_t> pcm;
    if (!Mp3Open(mp.get(), mp3.data(), mp3.size(), nullptr))
        return pcm;
    for (;;) {
        uint8_t frame[MP3_MAX_FRAME_PCM];
        uint8_t* dst = frame;
        uint32_t left = sizeof frame;
        if (Mp3DecodeFrame(mp.get(), &dst, &left) != MP3_DECODE_PCM)
            break;
        pcm.insert(pcm.end(), frame, frame + (sizeof frame - left));
    }
    return pcm;
}

class SndThreadTest : public CSndEngineTest {
protected:
    // A task on bytes held by the test (no file behind them).
    HDecodeTask Decode(const std::vector<uint8_t>& bytes, uint32_t flags, uint32_t passes = 8) {
        return SndDecode(nullptr, bytes.data(), uint32_t(bytes.size()), flags, nullptr, passes);
    }
};

TEST_F(SndThreadTest, FullDecodeRunsInPassesAndDropsTheCounts) {
    const std::vector<uint8_t> mp3 = SndTestMp3(20, true);
    const std::vector<uint8_t> pcm = ThreadTestDecodeAll(mp3);
    ASSERT_EQ(pcm.size(), 20u * 4608u);
    struct Case {
        uint32_t lead, trail;   // 16-bit values
        bool header;
        uint32_t front, back;   // bytes cut; both 0 with a header: nothing left
    };
    const uint32_t all = uint32_t(pcm.size());
    const Case cases[] = {
        {0, 0, false, 0, 0},
        {1105, 1000, true, 2208, 2000},          // an odd count keeps whole stereo frames
        {0xFFFFFFFFu, 0xFFFFFFFFu, true, 0, 0},   // (L + T) × 16 overflows 32 bits: all of it
        {46080, 1, true, 0, 0},                   // the leading count is everything
        {100, 0xFFFFFFF0u, true, 0, 0},           // the trail takes the rest
        {100, 0, true, 200, 0},
        {0, 4, true, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lead << " " << c.trail);
        m_device.ClearCalls();
        const std::vector<uint8_t> file = SndTestSoundFile(mp3, c.header, c.lead, c.trail);
        HDecodeTask task = Decode(file, SND_FLAG_LOOPING, 4);
        EXPECT_EQ(SndDecodeFullDecodes(), 1u);
        // 20 frames at 4 a pass: the fifth pass decodes the last, the sixth
        // meets the end.
        uint32_t passes = 0;
        while (SndDecodeServicePass() == SND_DECODE_FULL_MS)
            ++passes;
        EXPECT_EQ(passes, 5u);
        CSndBuffer* buffer = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format{};
        ASSERT_TRUE(SndDecodePoll(&task, &buffer, &bytes, &format));
        EXPECT_EQ(task, nullptr);
        if (c.header && !c.front && !c.back) {
            EXPECT_EQ(buffer, nullptr);
        } else {
            ASSERT_NE(buffer, nullptr);
            const uint32_t n = m_device.Number(buffer);
            const uint32_t expected = all - c.front - c.back;
            EXPECT_EQ(bytes, expected);
            const std::vector<uint8_t> data = m_device.Data(n);
            ASSERT_EQ(data.size(), expected);
            EXPECT_TRUE(std::equal(data.begin(), data.end(), pcm.begin() + c.front));
            EXPECT_EQ(format.channels, 2u);
            EXPECT_EQ(format.samplesPerSec, 44100u);
            m_device.Release(buffer);
        }
        SndDecodeCollect(true);
        EXPECT_EQ(SndDecodeFullDecodes(), 0u);
    }
}

// A stream fills its whole ring at once, refills what the cursor passed in
// whole chunks keeping its distance, loops a looping file, and tells a
// one-shot's ring to play to its end.
TEST_F(SndThreadTest, StreamFillsRefillsAndPlaysToItsEnd) {
    const std::vector<uint8_t> mp3 = SndTestMp3(200, false);
    const std::vector<uint8_t> pcm = ThreadTestDecodeAll(mp3);
    const uint32_t chunk = 2304;   // one mono frame
    const uint32_t ring = chunk * SND_DECODE_RING_CHUNKS;
    ASSERT_EQ(pcm.size(), 200u * chunk);
    HDecodeTask task = Decode(mp3, SND_FLAG_STREAMING);
    CSndBuffer* buffer = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    EXPECT_FALSE(SndDecodePoll(&task, &buffer, &bytes, &format));
    EXPECT_EQ(SndDecodeServicePass(), SND_DECODE_STREAM_MS);
    ASSERT_TRUE(SndDecodePoll(&task, &buffer, &bytes, &format));
    ASSERT_NE(task, nullptr);   // a stream keeps its handle
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(bytes, ring);
    const uint32_t n = m_device.Number(buffer);
    EXPECT_TRUE(m_device.Flags(n) & SND_FLAG_STREAMING);
    std::vector<uint8_t> data = m_device.Data(n);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), pcm.begin()));
    // The cursor has not moved: nothing to write.
    m_device.ClearCalls();
    SndDecodeServicePass();
    EXPECT_EQ(m_device.CallsStartingWith("Lock").size(), 0u);
    // It moved by less than a chunk and the gap: still nothing.
    m_device.SetPlayPosition(n, chunk + 32);
    SndDecodeServicePass();
    EXPECT_EQ(m_device.CallsStartingWith("Lock").size(), 0u);
    // 10 chunks and a bit: 10 chunks are written from the start.
    m_device.SetPlayPosition(n, 10 * chunk + 100);
    SndDecodeServicePass();
    char expected[64];
    std::snprintf(expected, sizeof expected, "Lock #%u 0 %u", n, 10 * chunk);
    EXPECT_EQ(m_device.CallsStartingWith(expected).size(), 1u);
    data = m_device.Data(n);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 10 * chunk, pcm.begin() + ring));
    // Around the end: the rest of the data (200 - 162 = 38 chunks), then
    // silence, and the ring plays to its end once the end of the data has
    // been written up to the end of the ring.
    m_device.SetPlayPosition(n, 9 * chunk);
    SndDecodeServicePass();   // 151 chunks free: 150 written, wrapping
    data = m_device.Data(n);
    EXPECT_TRUE(std::equal(data.begin() + 10 * chunk, data.begin() + 48 * chunk, pcm.begin() + 162 * chunk));
    EXPECT_TRUE(std::all_of(data.begin() + 48 * chunk, data.begin() + 152 * chunk, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(m_device.CallsStartingWith("PlayToEnd").size(), 1u);
    EXPECT_EQ(SndDecodePendingCount(), 0u);
    // The handle still holds the done task; closing it lets collect go.
    HandleClose(task);
    m_device.Release(buffer);
    SndDecodeCollect(true);
    EXPECT_EQ(SndDecodeDoneCount(), 0u);
    EXPECT_EQ(m_device.LiveBuffers(), 0u);
}

TEST_F(SndThreadTest, LoopingStreamStartsOverWithoutAGap) {
    const std::vector<uint8_t> mp3 = SndTestMp3(100, false);
    const std::vector<uint8_t> pcm = ThreadTestDecodeAll(mp3);
    const uint32_t chunk = 2304;
    HDecodeTask task = Decode(mp3, SND_FLAG_STREAMING | SND_FLAG_LOOPING);
    SndDecodeServicePass();
    CSndBuffer* buffer = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    ASSERT_TRUE(SndDecodePoll(&task, &buffer, &bytes, &format));
    const std::vector<uint8_t> data = m_device.Data(m_device.Number(buffer));
    // 152 chunks: the file once, then again from its start.
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 100 * chunk, pcm.begin()));
    EXPECT_TRUE(std::equal(data.begin() + 100 * chunk, data.end(), pcm.begin()));
    // A closed handle stops the stream: it is collected.
    HandleClose(task);
    SndDecodeServicePass();
    EXPECT_EQ(SndDecodePendingCount(), 0u);
    SndDecodeCollect(true);
    EXPECT_EQ(SndDecodeDoneCount(), 0u);
    m_device.Release(buffer);
}

TEST_F(SndThreadTest, StreamWithoutRingFinishesWithoutBuffer) {
    const std::vector<uint8_t> mp3 = SndTestMp3(10, false);
    for (int failure = 0; failure < 3; ++failure) {
        SCOPED_TRACE(failure);
        m_device.SetFailCreate(failure == 0);
        m_device.SetFailLock(failure == 1);
        const std::vector<uint8_t> bytes = failure == 2 ? std::vector<uint8_t>(3000, 7) : mp3;
        HDecodeTask task = Decode(bytes, SND_FLAG_STREAMING);
        SndDecodeServicePass();
        CSndBuffer* buffer = nullptr;
        uint32_t size = 0;
        SndWaveFormat format{};
        ASSERT_TRUE(SndDecodePoll(&task, &buffer, &size, &format));
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(task, nullptr);
        SndDecodeCollect(true);
        EXPECT_EQ(m_device.LiveBuffers(), 0u);
    }
}

uint32_t g_threadTestCalls = 0;
void ThreadTestCallback(uintptr_t user) { g_threadTestCalls += uint32_t(user); }

TEST_F(SndThreadTest, CallbacksAndCollection) {
    const std::vector<uint8_t> mp3 = SndTestMp3(10, false);
    g_threadTestCalls = 0;
    // A task whose handle goes before it finished still completes and is
    // collected after.
    HDecodeTask closed = Decode(mp3, 0);
    HandleClose(closed);
    EXPECT_EQ(SndDecodePendingCount(), 1u);
    SndDecodeServicePass();
    SndDecodeServicePass();
    EXPECT_EQ(SndDecodeDoneCount(), 1u);
    SndDecodeCollect(true);
    EXPECT_EQ(SndDecodeDoneCount(), 0u);
    EXPECT_EQ(m_device.LiveBuffers(), 0u);
    // A callback runs when its task is destroyed; on a handle whose task is
    // gone, at once.
    HDecodeTask called = Decode(mp3, 0);
    SndDecodeSetCallback(called, ThreadTestCallback, 1);
    SndDecodeServicePass();
    SndDecodeServicePass();
    EXPECT_EQ(g_threadTestCalls, 0u);
    SndDecodeCollect(true);
    EXPECT_EQ(g_threadTestCalls, 1u);
    SndDecodeSetCallback(called, ThreadTestCallback, 10);
    EXPECT_EQ(g_threadTestCalls, 11u);
    HandleClose(called);
    // Collection runs at most every 166 ms unless forced.
    m_clock.AdvanceMs(SND_DECODE_COLLECT_MS);
    HDecodeTask later = Decode(mp3, 0);
    HandleClose(later);
    Service();
    SndDecodeCollect(false);
    EXPECT_EQ(SndDecodeDoneCount(), 0u);
    HDecodeTask waiting = Decode(mp3, 0);
    HandleClose(waiting);
    Service();
    m_clock.AdvanceMs(SND_DECODE_COLLECT_MS - 1);
    SndDecodeCollect(false);
    EXPECT_EQ(SndDecodeDoneCount(), 1u);
    m_clock.AdvanceMs(1);
    SndDecodeCollect(false);
    EXPECT_EQ(SndDecodeDoneCount(), 0u);
    // Stopping the thread destroys what is left without callbacks.
    HDecodeTask left = Decode(mp3, 0);
    SndDecodeSetCallback(left, ThreadTestCallback, 100);
    SndDecodeStopThread();
    EXPECT_EQ(g_threadTestCalls, 11u);
    EXPECT_EQ(SndDecodePendingCount(), 0u);
    HandleClose(left);
    SndDecodeStartThread();
}

TEST_F(SndThreadTest, FadeOutBringsTheBufferDownThenReleasesIt) {
    const SndWaveFormat format = SndPcmFormat(1, 22050);
    const std::vector<uint8_t> pcm(4000, 1);
    CSndBuffer* buffer = m_device.CreateSound(0, &format, uint32_t(pcm.size()), pcm.data());
    SndDecodeFadeOut(buffer, 200, -500);
    m_device.Release(buffer);
    EXPECT_EQ(m_device.RefCount(1), 1u);
    m_device.ClearCalls();
    EXPECT_EQ(SndDecodeServicePass(), SND_DECODE_FADE_MS);
    m_clock.AdvanceMs(100);
    SndDecodeServicePass();
    m_clock.AdvanceMs(100);
    EXPECT_EQ(SndDecodeServicePass(), SND_DECODE_NO_SERVICE);
    char half[40];
    std::snprintf(half, sizeof half, "SetVolume #1 %d", SndVolumeToAttenuation(0.5f) - 500);
    const std::vector<std::string> expected = {"SetVolume #1 -500", half, "SetVolume #1 -10000"};
    EXPECT_EQ(m_device.CallsStartingWith("SetVolume"), expected);
    SndDecodeCollect(true);
    EXPECT_EQ(m_device.LiveBuffers(), 0u);
}

// The real thread, on the real clock: the game thread submits, polls and
// closes while the thread decodes and streams, and a third thread moves the
// stream's play cursor as a sink's callback would.
TEST(SndDecodeThreadTest, RunsBesideTheGameThread) {
    CSndRecordDevice device;
    SndTestResetState();
    SndDecodeSetThreadless(false);
    SndRegisterDevice(SND_DEVICE_NAME_FMOD, &device);
    SndInit(1);
    const std::vector<uint8_t> mp3 = SndTestMp3(30, true);
    const std::vector<uint8_t> pcm = ThreadTestDecodeAll(mp3);
    std::vector<HDecodeTask> tasks;
    for (int i = 0; i < 8; ++i)
        tasks.push_back(SndDecode(nullptr, mp3.data(), uint32_t(mp3.size()), i % 2 ? SND_FLAG_STREAMING : 0,
                                  nullptr, 2));
    std::atomic<bool> stop{false};
    std::thread sink([&] {
        uint32_t position = 0;
        while (!stop.load()) {
            position += 4096;
            for (uint32_t n = 1; n <= 16; ++n)
                device.SetPlayPosition(n, position % (4608 * SND_DECODE_RING_CHUNKS));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    uint32_t full = 0, streams = 0;
    for (int round = 0; round < 4000 && full + streams < 8; ++round) {
        for (HDecodeTask& task : tasks) {
            if (!task)
                continue;
            CSndBuffer* buffer = nullptr;
            uint32_t bytes = 0;
            SndWaveFormat format{};
            const bool stream = (&task - tasks.data()) % 2;
            if (!SndDecodePoll(&task, &buffer, &bytes, &format))
                continue;
            ASSERT_NE(buffer, nullptr);
            if (stream) {
                ++streams;
                HandleClose(task);
                task = nullptr;
            } else {
                ++full;
                EXPECT_EQ(bytes, pcm.size());
            }
            device.Release(buffer);
        }
        SndDecodeCollect(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(full, 4u);
    EXPECT_EQ(streams, 4u);
    stop.store(true);
    sink.join();
    SndShutdown();
    SndRegisterDevice(SND_DEVICE_NAME_FMOD, nullptr);
    SndTestResetState();
}

}  // namespace
