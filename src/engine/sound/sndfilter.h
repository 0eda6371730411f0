// Sound filters: watchers of 16-bit PCM as the decode thread produces it.
// The one type, the level meter, records a smoothed loudness envelope, one
// value per block of (samples per second / 1000) sample values, in a ring
// that its owner reads back at its own pace.
//
// Filters chain through their next pointer; the chain operations apply to
// every filter of a chain in order.
//
// Threads: the decode thread runs Process while the owner reads, sets the
// read step and resets from the game thread; each filter holds a lock of its
// own around all four, so the two never work on one filter at once.
#pragma once

#include "base/rtl/shared/handle.h"
#include "engine/sound/snddevice.h"

#include <cstdint>
#include <mutex>

constexpr uint32_t SND_FILTER_LEVEL_METER = 0;

// Where a read starts after Reset: this many entries into the ring (modulo
// its size).
constexpr uint32_t SND_FILTER_RESET_INDEX = 200;
// The highest level the meter reports.
constexpr float SND_FILTER_MAX_LEVEL = 0.4f;

class CSndFilter : public CRefObject {
public:
    CSndFilter() = default;
    ~CSndFilter() override;

    // Takes the format (only its rate is used) and makes a zero-filled ring
    // of ringSize entries; sets the read step to the engine's elapsed time
    // of its current step. A ring of 0 entries is refused (false): the
    // meter then keeps its live level and stores nothing.
    virtual bool Init(const SndWaveFormat* format, uint32_t ringSize);
    // The live level while the read step is 0 or nothing has been
    // processed; else the entry at the read index (0 once reads have caught
    // up with the writes), moving the read index on by up to read-step
    // entries, never past the write index.
    virtual void GetValue(float* value);
    // Runs 16-bit samples (interleaved channels count as separate values)
    // through the meter.
    virtual void Process(const int16_t* samples, uint32_t bytes);
    // The next read starts at entry SND_FILTER_RESET_INDEX (modulo the ring).
    virtual void Reset();

    void SetReadStep(uint32_t step);
    CSndFilter* Next() const { return m_next; }
    void SetNext(CSndFilter* next) { m_next = next; }

    // For tests and diagnostics.
    float Level() const;
    uint32_t ReadIndex() const;
    uint32_t WriteIndex() const;
    uint32_t BlockLength() const { return m_blockLength; }
    uint32_t RingSize() const { return m_ringSize; }

private:
    void CloseBlock();

    mutable std::mutex m_lock;
    SndWaveFormat m_format{};
    uint32_t m_ringSize = 0;
    uint32_t m_readStep = 0;
    CSndFilter* m_next = nullptr;
    float* m_ring = nullptr;
    uint32_t m_readIndex = SND_FILTER_RESET_INDEX;
    uint32_t m_writeIndex = 0;
    uint32_t m_blockLength = 0;
    uint32_t m_samplesInBlock = 0;
    float m_blockPeak = 0.0f;
    float m_level = 0.0f;
    float m_rate = 0.0f;
    bool m_hasData = false;
};

// A filter of the type with one reference; a type other than the level
// meter asserts.
CSndFilter* SndFilterCreate(uint32_t type);

// The chain operations.
void SndFilterChainSetReadStep(CSndFilter* chain, uint32_t step);
void SndFilterChainProcess(CSndFilter* chain, const int16_t* samples, uint32_t bytes);
void SndFilterChainReset(CSndFilter* chain);
void SndFilterChainAddRef(CSndFilter* chain);
void SndFilterChainRelease(CSndFilter* chain);
