/*
 * Builds small MP3 sound files in memory or on disk, and runs the sound engine for tests on a fake
 * clock and a registered test device. Decoding is set threadless: Service makes the passes on the
 * caller's thread, then Step moves the clock, collects from the decoder and updates the engine.
 * Settle repeats both until the cache has nothing pending.
 */
#include "engine/sound/sndengine_testing.h"

#include "engine/sound/mp3/mp3writer_testing.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndparts_testing.h"
#include "engine/sound/sndthread.h"

#include "base/os/exe/exeapi.h"

#include <cstdio>
#include <chrono>
#include <mutex>
#include <thread>

std::vector<uint8_t> SndTestMp3(uint32_t frames, bool stereo) {
    Mp3WriteFrame frame;
    frame.mode = stereo ? 0 : 3;
    frame.bitrateIndex = 1;   // 32 kbit/s: small files of long sounds
    for (auto& granule : frame.channel)
        for (auto& channel : granule) {
            channel.globalGain = 170;
            channel.values[4] = 1;
            channel.values[9] = -1;
        }
    return Mp3WriteStream(std::vector<Mp3WriteFrame>(frames, frame));
}

// The optional header takes 11 bytes: MMP, then lead and trail, low byte first, so a lead of 258
// is stored as 2, 1, 0, 0.
std::vector<uint8_t> SndTestSoundFile(const std::vector<uint8_t>& mp3, bool header, uint32_t lead, uint32_t trail,
                                      uint32_t padTo) {
    std::vector<uint8_t> out;
    if (header) {
        out = {'M', 'M', 'P'};
        for (uint32_t v : {lead, trail})
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
    }
    out.insert(out.end(), mp3.begin(), mp3.end());
    if (out.size() < padTo)
        out.resize(padTo, 0);
    return out;
}

std::u16string SndTestWriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = ZvTestTempDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::u16string program;
    // Without the uint8_t cast a signed char would sign-extend: byte 0xE9 would become 0xFFE9
    // instead of 0x00E9.
    for (char c : path)
        program += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return program;
}

void SndTestInitIo() {
    static std::once_flag s_io;
    std::call_once(s_io, [] { IoApiInit(); });
}

void CSndEngineTest::SetUp() {
    SndTestInitIo();
    SndTestResetState();
    // Starts 4096 ms before the 32-bit tick wraps, so longer tests run across zero.
    m_clock.SetTickMs(0xFFFFF000u);
    SndDecodeSetThreadless(true);
    SndRegisterDevice(SND_DEVICE_NAME_FMOD, &m_device);
    SndInit(1);
    ASSERT_STREQ(SndGetDeviceName(), SND_DEVICE_NAME_FMOD);
}

void CSndEngineTest::TearDown() {
    SndShutdown();
    SndRegisterDevice(SND_DEVICE_NAME_FMOD, nullptr);
    SndDecodeSetThreadless(false);
    SndTestResetState();
}

void CSndEngineTest::Service(uint32_t count) {
    // Stops early at the first pass that returns anything but SND_DECODE_FULL_MS.
    while (count-- && SndDecodeServicePass() == SND_DECODE_FULL_MS) {
    }
}

void CSndEngineTest::Step(uint32_t ms) {
    m_clock.AdvanceMs(ms);
    SndDecodeCollect(true);
    SndUpdate();
}

// Only the first round advances the clock, so the total is ms however many rounds run. After six
// rounds it returns even with work pending.
void CSndEngineTest::Settle(uint32_t ms) {
    for (uint32_t round = 0; round < 6; ++round) {
        // Files are read by the platform's own thread, on real time.
        for (int wait = 0; wait < 5000 && SndCacheReading(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Service();
        Step(round == 0 ? ms : 0);
        if (!SndCachePendingCount())
            break;
    }
}
