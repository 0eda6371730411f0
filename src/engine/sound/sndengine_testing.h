// The sound engine on the recording device for tests: sound files made in
// memory (MP3 frames from the decoder's test writer, with or without the
// "MMP" header), written to disk so the cache opens them by path, and an
// engine started without a decode thread, so that a test runs the service
// passes itself under the fake clock.
#pragma once

#include "engine/sound/sndrecord_testing.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <cstdint>
#include <string>
#include <vector>

// count MP3 frames (MPEG-1 Layer III, 44.1 kHz, 32 kbit/s: 104 or 105
// bytes each, 1152 samples) of a quiet tone, mono or stereo.
std::vector<uint8_t> SndTestMp3(uint32_t frames, bool stereo);
// A sound file: the "MMP" header with the counts (when header is set) before
// the MP3 data, padded with zero bytes to padTo bytes when that is larger.
std::vector<uint8_t> SndTestSoundFile(const std::vector<uint8_t>& mp3, bool header, uint32_t lead, uint32_t trail,
                                      uint32_t padTo = 0);
// Writes the bytes to a file of the name in the test's temporary folder;
// its path.
std::u16string SndTestWriteFile(const std::string& name, const std::vector<uint8_t>& bytes);

// Prepares the platform's file reading once per test program (the cache
// opens sound files by path).
void SndTestInitIo();

class CSndEngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs service passes until no task is left pending, or count passes.
    void Service(uint32_t count = 1000);
    // Moves the clock on and runs an engine step (collection forced).
    void Step(uint32_t ms);
    // What requests need to be heard: their files read, decode passes and
    // an engine step (of ms, then of 0 while entries are still pending).
    void Settle(uint32_t ms = 200);

    SysFakeClock m_clock;
    CSndRecordDevice m_device;
};
