// The level meter on silence and on a sine, its ring and its reads.
#include "engine/sound/sndfilter.h"

#include "testing/zv_test.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

std::vector<int16_t> MeterSine(uint32_t count, float amplitude, float hz, uint32_t rate) {
    std::vector<int16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::lround(amplitude * std::sin(2.0 * 3.14159265358979 * hz * i / rate)));
    return samples;
}

CSndFilter* MakeMeter(uint32_t rate, uint32_t ring) {
    CSndFilter* meter = SndFilterCreate(SND_FILTER_LEVEL_METER);
    const SndWaveFormat format = SndPcmFormat(1, rate);
    meter->Init(&format, ring);
    return meter;
}

TEST(SndFilter, BlockLengthFollowsTheRate) {
    for (uint32_t rate : {22050u, 44100u, 8000u}) {
        CSndFilter* meter = MakeMeter(rate, 16);
        EXPECT_EQ(meter->BlockLength(), rate / 1000);
        meter->Release();
    }
    EXPECT_ASSERT(SndFilterCreate(1), "0");
}

TEST(SndFilter, SilenceStaysAtZero) {
    CSndFilter* meter = MakeMeter(44100, 1000);
    const std::vector<int16_t> silence(44100, 0);
    meter->Process(silence.data(), uint32_t(silence.size() * 2));
    EXPECT_EQ(meter->Level(), 0.0f);
    float value = -1.0f;
    meter->SetReadStep(0);
    meter->GetValue(&value);
    EXPECT_EQ(value, 0.0f);
    meter->Release();
}

// A full-scale sine raises the level along a curve (each block by at most
// 0.00009 more than the last) and holds it at 0.4.
TEST(SndFilter, SineClimbsToTheCap) {
    CSndFilter* meter = MakeMeter(44100, 1000);
    float value = 1.0f;
    meter->GetValue(&value);   // before any data: the level
    EXPECT_EQ(value, 0.0f);
    const std::vector<int16_t> sine = MeterSine(44 * 20, 32767.0f, 1000.0f, 44100);
    meter->Process(sine.data(), uint32_t(sine.size() * 2));
    // 19 blocks closed: rates 0.00009, 0.00018, ... add up to 0.00009 × 19 × 20 / 2.
    EXPECT_NEAR(meter->Level(), 0.00009f * 190.0f, 1e-5f);
    float last = meter->Level();
    float rise = 0.00009f * 19.0f;   // the rate after 19 blocks
    for (int i = 0; i < 200; ++i) {
        meter->Process(sine.data(), 88);   // one block
        const float now = meter->Level();
        EXPECT_LE(now - last - rise, 0.00009f + 1e-6f) << i;
        rise = now - last;
        last = now;
    }
    EXPECT_EQ(meter->Level(), SND_FILTER_MAX_LEVEL);
    // Silence brings it down by at most 0.00004 per block more than before.
    const std::vector<int16_t> silence(44, 0);
    meter->Process(silence.data(), 88);
    meter->Process(silence.data(), 88);
    EXPECT_NEAR(meter->Level(), 0.4f - 0.00004f, 1e-6f);
    meter->Release();
}

// Reads move on by the read step, never past the writes; Reset starts the
// reads at entry 200 of the ring, modulo the ring, for every ring size.
TEST(SndFilter, RingsAndReads) {
    for (uint32_t ring : {1u, 200u, 1000u}) {
        SCOPED_TRACE(ring);
        CSndFilter* meter = MakeMeter(1000, ring);   // one value per block
        EXPECT_EQ(meter->ReadIndex(), 200 % ring);
        const std::vector<int16_t> loud(300, 20000);
        meter->Process(loud.data(), uint32_t(loud.size() * 2));   // 299 blocks closed
        EXPECT_EQ(meter->WriteIndex(), 299 % ring);
        meter->Reset();
        EXPECT_EQ(meter->ReadIndex(), 200 % ring);
        meter->SetReadStep(10);
        float value = -1.0f;
        meter->GetValue(&value);
        if (meter->ReadIndex() == meter->WriteIndex() && 200 % ring == 299 % ring) {
            EXPECT_EQ(value, 0.0f);   // caught up: nothing to read
        } else {
            EXPECT_GT(value, 0.0f);
        }
        // Reading on never passes the write index.
        for (int i = 0; i < 200; ++i)
            meter->GetValue(&value);
        EXPECT_EQ(meter->ReadIndex(), meter->WriteIndex());
        EXPECT_EQ(value, 0.0f);
        meter->Release();
    }
    // A ring of 0 is refused; the meter gives its live level.
    CSndFilter* empty = SndFilterCreate(SND_FILTER_LEVEL_METER);
    const SndWaveFormat format = SndPcmFormat(2, 44100);
    EXPECT_FALSE(empty->Init(&format, 0));
    const std::vector<int16_t> loud(880, 30000);
    empty->Process(loud.data(), uint32_t(loud.size() * 2));
    empty->Reset();
    empty->SetReadStep(5);
    float value = 0.0f;
    empty->GetValue(&value);
    EXPECT_EQ(value, empty->Level());
    EXPECT_GT(value, 0.0f);
    empty->Release();
    CSndFilter* unformatted = SndFilterCreate(SND_FILTER_LEVEL_METER);
    EXPECT_ASSERT(unformatted->Init(nullptr, 4), "wfx");
    unformatted->Release();
}

TEST(SndFilter, Chain) {
    CSndFilter* first = MakeMeter(1000, 8);
    CSndFilter* second = MakeMeter(2000, 8);
    first->SetNext(second);
    const std::vector<int16_t> loud(20, 10000);
    SndFilterChainProcess(first, loud.data(), 40);
    EXPECT_GT(first->Level(), 0.0f);
    EXPECT_GT(second->Level(), 0.0f);
    SndFilterChainReset(first);
    EXPECT_EQ(second->ReadIndex(), 200u % 8);
    SndFilterChainAddRef(first);
    EXPECT_EQ(second->RefCount(), 2u);
    SndFilterChainRelease(first);
    EXPECT_EQ(second->RefCount(), 1u);
    first->SetNext(nullptr);
    first->Release();
    second->Release();
}

// The decode thread feeds a meter while the game thread reads, steps and
// resets it: the meter's own lock keeps them apart (the race detector
// watches this test).
TEST(SndFilter, ProcessAgainstReadsOnAnotherThread) {
    CSndFilter* meter = MakeMeter(44100, 300);
    const std::vector<int16_t> sine = MeterSine(441, 30000.0f, 440.0f, 44100);
    std::atomic<bool> done{false};
    std::thread decoder([&] {
        for (int i = 0; i < 400; ++i)
            meter->Process(sine.data(), uint32_t(sine.size() * 2));
        done = true;
    });
    float value = 0.0f;
    uint32_t reads = 0;
    while (!done || reads < 100) {
        meter->SetReadStep(1 + reads % 20);
        meter->GetValue(&value);
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, SND_FILTER_MAX_LEVEL);
        if (++reads % 50 == 0)
            meter->Reset();
    }
    decoder.join();
    EXPECT_EQ(meter->Level(), SND_FILTER_MAX_LEVEL);
    meter->Release();
}

}  // namespace
