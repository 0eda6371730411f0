// The mute device's own rules: its clock, its ends, its scratch buffer and
// its shared duplicates.
#include "engine/sound/mutedev.h"

#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <atomic>
#include <thread>

namespace {

class MuteDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_device->Start()); }
    void TearDown() override { m_device->Shutdown(); }

    // Four bytes a frame give the sample rate. The average rate is then set again, so that the
    // clock runs at exactly the asked value even if it is no multiple of four.
    CSndBuffer* Make(uint32_t flags, uint32_t bytes, uint32_t avgBytesPerSec) {
        SndWaveFormat format = SndPcmFormat(2, avgBytesPerSec / 4);
        format.avgBytesPerSec = avgBytesPerSec;
        CSndBuffer* sound = m_device->CreateSound(flags, &format, bytes, nullptr);
        EXPECT_NE(sound, nullptr);
        return sound;
    }
    void Play(CSndBuffer* sound, uint32_t flags = 0) {
        SndInfo info;
        info.flags = flags;
        EXPECT_EQ(m_device->Play(&info, nullptr, sound), 1u);
    }
    uint32_t Position(CSndBuffer* sound) {
        uint32_t position = 0;
        EXPECT_TRUE(m_device->GetPlayPosition(sound, &position));
        return position;
    }

    // Time moves only when a test advances it, so the expected positions can be exact.
    SysFakeClock m_clock;
    CSndDevice* m_device = SndMuteDevice();
};

// The clock moves a sound at its rate at every engine step, whether or not a
// listener is reported, and however seldom 3-D commits come.
TEST_F(MuteDeviceTest, PositionsFollowTheClockAtSixtyStepsASecond) {
    for (bool listener : {false, true}) {
        // 88200 bytes at 88200 bytes a second last one second.
        CSndBuffer* sound = Make(0, 88200, 88200);
        Play(sound);
        uint64_t elapsedNs = 0;
        int steps = 0;
        // The bound of 200 steps ends the loop if the sound never stops; the step count checked
        // below would then fail.
        while (m_device->IsPlaying(sound) && steps < 200) {
            m_clock.AdvanceNs(16'666'667);
            elapsedNs += 16'666'667;
            ++steps;
            m_device->FrameWork();
            if (listener && steps % 6 == 0)
                m_device->UpdateListener({1, 2, 3}, {1, 0, 0});
            if (steps == 30) {
                // 30 steps make 500,000,010 ns, or 44100 bytes and a small remainder. Dropping the
                // remainder at each step would not show here, as each step is just over 1470
                // bytes.
                EXPECT_EQ(Position(sound), 44100u) << listener;
            }
        }
        // Stops at the step that reaches one second, on its last byte.
        EXPECT_EQ(steps, 60) << listener;
        EXPECT_GE(elapsedNs, 1'000'000'000u);
        EXPECT_EQ(Position(sound), 88199u);
        EXPECT_EQ(m_device->Release(sound), 0u);
    }
    // Listener updates alone move nothing.
    CSndBuffer* sound = Make(0, 88200, 88200);
    Play(sound);
    m_clock.AdvanceMs(100);
    m_device->UpdateListener({0, 0, 0}, {1, 0, 0});
    // Still 0, since the time waits for the next FrameWork, which then counts all 100 ms at once:
    // 8820 bytes.
    EXPECT_EQ(Position(sound), 0u);
    m_device->FrameWork();
    EXPECT_EQ(Position(sound), 8820u);
    m_device->Release(sound);
}

// A length of 0 puts any position at or past the end, so the one-shot ends on the first step even
// with no time elapsed, and the loop must not divide by its length.
TEST_F(MuteDeviceTest, EmptySoundsEndAtOnceAtZeroAndEmptyLoopsStayPut) {
    CSndBuffer* oneShot = Make(0, 0, 176400);
    CSndBuffer* loop = Make(SND_FLAG_LOOPING, 0, 176400);
    Play(oneShot);
    Play(loop);
    m_device->FrameWork();   // no time has passed
    EXPECT_FALSE(m_device->IsPlaying(oneShot));
    EXPECT_EQ(Position(oneShot), 0u);
    m_clock.AdvanceMs(500);
    m_device->FrameWork();
    EXPECT_TRUE(m_device->IsPlaying(loop));
    EXPECT_EQ(Position(loop), 0u);
    m_device->Release(oneShot);
    m_device->Release(loop);
}

TEST_F(MuteDeviceTest, LoopsWrapUntilPlayedToTheirEnd) {
    struct LoopCase {
        uint32_t flags;
        bool loops;
    };
    // Looping, timed and streaming sounds all loop on the device; the 3-D and moving flags alone
    // do not.
    const LoopCase cases[] = {{SND_FLAG_LOOPING, true}, {SND_FLAG_TIMED, true}, {SND_FLAG_STREAMING, true},
                              {SND_FLAG_3D | SND_FLAG_MOVING, false}};
    for (const LoopCase& c : cases) {
        CSndBuffer* sound = Make(c.flags, 10000, 100000);   // 0.1 s
        Play(sound);
        m_clock.AdvanceMs(250);
        m_device->FrameWork();
        EXPECT_EQ(m_device->IsPlaying(sound), c.loops) << std::hex << c.flags;
        // 250 ms at 100000 bytes a second are 25000 bytes: two and a half passes leave a loop at
        // 5000, while a one-shot stops on byte 9999.
        EXPECT_EQ(Position(sound), c.loops ? 5000u : 9999u) << std::hex << c.flags;
        if (c.loops) {
            m_device->PlayToEnd(sound);
            // From 5000, 40 ms lead to 9000, still inside the sound. The next 10 ms reach 10000,
            // its length, and now that it no longer loops it stops.
            m_clock.AdvanceMs(40);
            m_device->FrameWork();
            EXPECT_TRUE(m_device->IsPlaying(sound));
            m_clock.AdvanceMs(10);
            m_device->FrameWork();
            EXPECT_FALSE(m_device->IsPlaying(sound));
            EXPECT_EQ(Position(sound), 9999u);
        }
        // Play starts over from the beginning.
        Play(sound);
        // Checked without a FrameWork between, so it is Play itself that resets the position.
        EXPECT_EQ(Position(sound), 0u);
        EXPECT_TRUE(m_device->IsPlaying(sound));
        m_device->Release(sound);
    }
}

TEST_F(MuteDeviceTest, DuplicatesShareOnePlayState) {
    CSndBuffer* sound = Make(0, 10000, 100000);
    CSndBuffer* copy = m_device->Duplicate(sound);
    EXPECT_EQ(copy, sound);
    Play(copy);
    EXPECT_TRUE(m_device->IsPlaying(sound));
    // Two references, the creator's and the duplicate's: the first release leaves 1 and the sound
    // alive, the second deletes it, so neither pointer may be used afterwards.
    EXPECT_EQ(m_device->Release(copy), 1u);
    EXPECT_EQ(m_device->Release(sound), 0u);
}

TEST_F(MuteDeviceTest, LockHandsOutAGrowingScratchBufferOneLockAtATime) {
    EXPECT_GE(SndMuteScratchBytes(), 4'410'000u);
    CSndBuffer* sound = Make(SND_FLAG_STREAMING, 100, 176400);
    // Starting values that are neither null nor 0 show that Lock really writes the empty second
    // part.
    void *p1 = nullptr, *p2 = reinterpret_cast<void*>(1);
    uint32_t n1 = 0, n2 = 7;
    // More than the sound's own 100 bytes, and more than the starting buffer holds: it must grow
    // to 5,000,000 + 4096 bytes. The offset of 50 takes nothing off the size.
    ASSERT_TRUE(m_device->Lock(sound, 50, 5'000'000, &p1, &n1, &p2, &n2));
    EXPECT_GE(SndMuteScratchBytes(), 5'004'096u);
    EXPECT_NE(p1, nullptr);
    EXPECT_EQ(n1, 5'000'000u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(n2, 0u);
    static_cast<uint8_t*>(p1)[5'004'095] = 1;   // the spare room is there
    // The first lock is still held, so this one must assert; the Unlock after it belongs to the
    // first.
    EXPECT_ASSERT(m_device->Lock(sound, 0, 10, &p1, &n1, nullptr, nullptr), "!s_bufferLocked");
    EXPECT_EQ(m_device->Unlock(sound, p1, n1, p2, n2), 1u);
    EXPECT_ASSERT(m_device->Unlock(sound, p1, n1, p2, n2), "s_bufferLocked");
    // Shut down, the scratch buffer is gone; a lock makes what it needs.
    m_device->Shutdown();
    EXPECT_EQ(SndMuteScratchBytes(), 0u);
    // 10 bytes plus the 4096 spare ones make the 4106 checked next.
    ASSERT_TRUE(m_device->Lock(sound, 0, 10, &p1, &n1, nullptr, nullptr));
    EXPECT_GE(SndMuteScratchBytes(), 4106u);
    m_device->Unlock(sound, p1, n1, nullptr, 0);
    m_device->Release(sound);
}

// The decode thread creates, fills and positions streams while the game
// thread steps the device and plays and releases others.
TEST_F(MuteDeviceTest, DecodeAndGameThreadsShareTheDevice) {
    // Each thread touches its own sounds, but both share the device's list and mutex. Just the
    // decode thread locks the buffer, which keeps the rule of one lock at a time.
    std::atomic<bool> stop{false};
    std::thread decode([&] {
        while (!stop.load()) {
            CSndBuffer* stream = Make(SND_FLAG_STREAMING, 4096, 176400);
            void *p1, *p2;
            uint32_t n1, n2;
            // The pointers and sizes are uninitialised until Lock succeeds, so Unlock may use them
            // only then.
            if (m_device->Lock(stream, 0, 1024, &p1, &n1, &p2, &n2))
                m_device->Unlock(stream, p1, n1, p2, n2);
            uint32_t position;
            m_device->GetPlayPosition(stream, &position);
            m_device->SetVolume(stream, -600);
            m_device->PlayToEnd(stream);
            m_device->Release(stream);
        }
    });
    for (int i = 0; i < 300; ++i) {
        CSndBuffer* sound = Make(0, 1000, 176400);
        Play(sound);
        m_clock.AdvanceMs(1);
        m_device->FrameWork();
        // The answer does not matter, as the call is there to contend for the lock.
        m_device->IsPlaying(sound);
        m_device->Release(sound);
    }
    stop = true;
    // The thread uses the fixture's device, so it must end before TearDown shuts that down.
    decode.join();
}

}  // namespace
