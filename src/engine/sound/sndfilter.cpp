/*
 * Measures the loudness of 16-bit PCM and keeps its history in a ring. Processing tracks the peak
 * of each block; closing a block moves the smoothed level towards that peak and writes it at the
 * write index, while reads follow with an index of their own. Init sets the block length and the
 * ring, so it comes before any processing. The chain functions pass a call along the linked
 * filters, each taking its own lock in turn.
 */
#include "engine/sound/sndfilter.h"

#include "base/rtl/mem/mem.h"
#include "core/error/error.h"
#include "engine/sound/sndmain.h"

#include <cstring>

namespace {

// The most a level may fall and rise per block more than it did in the last.
constexpr float SND_FILTER_MAX_FALL = -0.00004f;
// Both limits bound the change of the rate, not of the level, so the level speeds up and slows
// down gradually.
constexpr float SND_FILTER_MAX_RISE = 0.00009f;

CSndFilter* Last(CSndFilter* chain) {
    while (chain && chain->Next())
        chain = chain->Next();
    return chain;
}

}  // namespace

CSndFilter::~CSndFilter() { delete[] m_ring; }

bool CSndFilter::Init(const SndWaveFormat* format, uint32_t ringSize) {
    ASSERT_MSG(format, "wfx");
    std::lock_guard<std::mutex> hold(m_lock);
    m_format = *format;
    m_readStep = SndGetElapsedMs();
    delete[] m_ring;
    m_ring = nullptr;
    m_ringSize = 0;
    m_readIndex = 0;
    m_writeIndex = 0;
    // At 44100 Hz a block is 44 values; interleaved stereo fills it with 22 frames.
    m_blockLength = format->samplesPerSec / 1000;
    if (!ringSize)
        return false;
    m_ringSize = ringSize;
    m_readIndex = SND_FILTER_RESET_INDEX % m_ringSize;
    m_ring = new float[ringSize]();
    return true;
}

void CSndFilter::GetValue(float* value) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_readStep || !m_hasData || !m_ringSize) {
        *value = m_level;
        return;
    }
    // Equal indexes mean that nothing is left to read.
    if (m_readIndex == m_writeIndex) {
        *value = 0.0f;
        return;
    }
    *value = m_ring[m_readIndex];
    // The value returned is the entry before the move: a step of 10 returns one entry and skips up
    // to nine more.
    for (uint32_t i = 0; i < m_readStep && m_readIndex != m_writeIndex; ++i)
        m_readIndex = (m_readIndex + 1) % m_ringSize;
}

void CSndFilter::CloseBlock() {
    const float target = m_blockPeak / 32768.0f * 0.9f;
    // The change of rate that would reach the target within this block. From rest, a loud sound
    // gives rates of 0.00009 and 0.00018, so levels of 0.00009 and 0.00027.
    float delta = target - m_level - m_rate;
    if (delta <= SND_FILTER_MAX_FALL)
        delta = SND_FILTER_MAX_FALL;
    if (delta >= SND_FILTER_MAX_RISE)
        delta = SND_FILTER_MAX_RISE;
    m_rate = m_rate + delta;
    m_level = m_level + m_rate;
    if (m_level < 0.0f) {
        m_level = 0.0f;
        // Dropping the rate at either limit lets the next change start from rest instead of first
        // working off the old speed.
        m_rate = 0.0f;
    } else if (m_level > SND_FILTER_MAX_LEVEL) {
        m_level = SND_FILTER_MAX_LEVEL;
        m_rate = 0.0f;
    }
    if (m_ringSize) {
        m_ring[m_writeIndex] = m_level;
        m_writeIndex = (m_writeIndex + 1) % m_ringSize;
    }
    m_samplesInBlock = 0;
    m_blockPeak = 0.0f;
}

void CSndFilter::Process(const int16_t* samples, uint32_t bytes) {
    std::lock_guard<std::mutex> hold(m_lock);
    const uint32_t count = bytes / 2;
    for (uint32_t i = 0; i < count; ++i) {
        // A full block is closed only when the next value arrives, so 300 values in blocks of 1
        // close 299.
        if (m_samplesInBlock == m_blockLength)
            CloseBlock();
        ++m_samplesInBlock;
        const int32_t sample = samples[i];
        const float magnitude = float(sample < 0 ? -sample : sample);
        if (magnitude > m_blockPeak)
            m_blockPeak = magnitude;
    }
    m_hasData = true;
}

void CSndFilter::Reset() {
    std::lock_guard<std::mutex> hold(m_lock);
    // Only the read index moves; the ring's entries and the write index stay. The test avoids a
    // modulo by 0.
    m_readIndex = m_ringSize ? SND_FILTER_RESET_INDEX % m_ringSize : 0;
}

void CSndFilter::SetReadStep(uint32_t step) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_readStep = step;
}

float CSndFilter::Level() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_level;
}

uint32_t CSndFilter::ReadIndex() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_readIndex;
}

uint32_t CSndFilter::WriteIndex() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_writeIndex;
}

CSndFilter* SndFilterCreate(uint32_t type) {
    if (type != SND_FILTER_LEVEL_METER) {
        ASSERT(0);
        return nullptr;
    }
    CSndFilter* filter = new CSndFilter();
    filter->AddRef();
    return filter;
}

void SndFilterChainSetReadStep(CSndFilter* chain, uint32_t step) {
    for (CSndFilter* f = chain; f; f = f->Next())
        f->SetReadStep(step);
}

void SndFilterChainProcess(CSndFilter* chain, const int16_t* samples, uint32_t bytes) {
    // Next() takes no lock, so the links must not change while another thread walks the chain.
    for (CSndFilter* f = chain; f; f = f->Next())
        f->Process(samples, bytes);
}

void SndFilterChainReset(CSndFilter* chain) {
    for (CSndFilter* f = chain; f; f = f->Next())
        f->Reset();
}

// The whole chain is counted on its last filter alone. Appending a filter between this and the
// matching release would release a different one.
void SndFilterChainAddRef(CSndFilter* chain) {
    if (CSndFilter* last = Last(chain))
        last->AddRef();
}

void SndFilterChainRelease(CSndFilter* chain) {
    if (CSndFilter* last = Last(chain))
        last->Release();
}
