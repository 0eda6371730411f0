// The recording device logs in the words its header promises, and its
// buffers hold what was written to them.
#include "engine/sound/sndrecord_testing.h"

#include "testing/zv_test.h"

#include <cstring>

namespace {

TEST(SndRecordDeviceTest, LogsEveryCallAndPlaysAsTheTestSays) {
    CSndRecordDevice device;
    const SndWaveFormat format = SndPcmFormat(1, 22050);
    // Eight distinct values, so a byte written to the wrong place shows in the final comparison.
    const uint8_t pcm[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(device.Start());
    CSndBuffer* a = device.CreateSound(SND_FLAG_STREAMING | SND_FLAG_3D, &format, 8, pcm);
    CSndBuffer* b = device.Duplicate(a);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(device.Number(b), 2u);
    SndInfo info;
    info.flags = SND_FLAG_LOOPING;
    info.attenuation = -600;
    info.pan = 0.25f;
    info.frequencyRatio = 1.5f;
    device.Play(&info, &format, b);
    EXPECT_TRUE(device.IsPlaying(b));
    EXPECT_TRUE(device.Looping(2));
    // Has to be set by hand, as the device does not advance positions.
    device.SetPlayPosition(2, 6);
    uint32_t position = 0;
    EXPECT_TRUE(device.GetPlayPosition(b, &position));
    EXPECT_EQ(position, 6u);
    void *p1, *p2;
    uint32_t n1, n2;
    // Six plus four passes the end of the eight bytes, so the lock splits into two bytes at offset
    // 6 and two at offset 0.
    ASSERT_TRUE(device.Lock(b, 6, 4, &p1, &n1, &p2, &n2));
    std::memset(p1, 0xaa, n1);
    std::memset(p2, 0xbb, n2);
    device.Unlock(b, p1, n1, p2, n2);
    device.PlayToEnd(b);
    // PlayToEnd ends the looping but not the playing, so the test itself must say that the sound
    // is over.
    device.SetPlaying(2, false);
    EXPECT_FALSE(device.IsPlaying(b));
    device.SetVolume(a, -1200);
    device.UpdateListener({1, 2, 3}, {0, 1, 0});
    EXPECT_EQ(device.Release(b), 0u);
    // Read through buffer 1 although the writes went through buffer 2, which is already released:
    // duplicates share their bytes.
    EXPECT_EQ(device.Data(1), (std::vector<uint8_t>{0xbb, 0xbb, 3, 4, 5, 6, 0xaa, 0xaa}));
    EXPECT_EQ(device.Volume(1), -1200);
    device.SetFailCreate(true);
    EXPECT_EQ(device.CreateSound(0, &format, 8, nullptr), nullptr);
    // Calls from the test's side, such as Looping, SetPlaying and Data, leave no line here.
    const std::vector<std::string> want = {
        "Start -> 1",
        "CreateSound 0x40000400 1/22050 8 data -> #1",
        "Duplicate #1 -> #2",
        "Play #2 0x10 -600 0.25 1.5 -> 1",
        "IsPlaying #2 -> 1",
        "GetPlayPosition #2 -> 1 6",
        "Lock #2 6 4 -> 1 2 2",
        "Unlock #2 2 2 -> 1",
        "PlayToEnd #2",
        "IsPlaying #2 -> 0",
        "SetVolume #1 -1200",
        "UpdateListener 1 2 3 0 1 0",
        "Release #2 -> 0",
        "CreateSound 0x0 1/22050 8 null -> null",
    };
    EXPECT_EQ(device.Calls(), want);
    EXPECT_EQ(device.CallsStartingWith("IsPlaying #2").size(), 2u);
    EXPECT_EQ(device.LiveBuffers(), 1u);
    // Duplicating did not raise the original's count.
    EXPECT_EQ(device.RefCount(1), 1u);
}

}  // namespace
