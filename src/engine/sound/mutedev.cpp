/*
 * Simulates playback without output: each sound carries a byte position that a clock moves
 * forward, and its data goes to a scratch buffer nobody reads. CreateSound links a sound into the
 * device's list, Play stamps it with the current time, and FrameWork walks the list and lets
 * Advance turn the elapsed time into bytes. Play state, list and scratch buffer share one mutex,
 * while reference counts are atomic and change outside it. The last Release unlinks a sound before
 * deleting it, so FrameWork never meets a dead one.
 */
#include "engine/sound/mutedev.h"

#include "base/rtl/container/list.h"
#include "core/error/error.h"
#include "sys/time/sysclock.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr size_t SCRATCH_START_BYTES = 4'410'000;
// Room past the end of the bytes asked for, added whenever Lock has to grow the buffer.
constexpr size_t SCRATCH_SPARE_BYTES = 4096;
constexpr uint64_t NS_PER_SECOND = 1'000'000'000;

class CMuteSound final : public CSndBuffer {
public:
    // Starts at 1 for the creator's reference. AddRef and Release change it without the device's
    // lock, hence the atomic.
    std::atomic<uint32_t> m_refCount{1};
    TLink m_link;
    SndWaveFormat m_format;
    uint32_t m_flags = 0;
    bool m_playing = false;
    bool m_looping = false;
    uint32_t m_length = 0;
    uint32_t m_position = 0;
    // How far the position is counted: clock time, and the bytes x ns
    // below one byte, so that no time is lost between steps.
    uint64_t m_timeNs = 0;
    // Stays below NS_PER_SECOND, as it is the remainder of a division by it.
    uint64_t m_carry = 0;
};

CMuteSound* Sound(CSndBuffer* buffer) { return static_cast<CMuteSound*>(buffer); }

class CMuteDevice final : public CSndDevice {
public:
    uint32_t AddRef(CSndBuffer* buffer) override {
        ASSERT(buffer);
        return Sound(buffer)->m_refCount.fetch_add(1) + 1;
    }

    // Ignores the initial data. Without a format the sound keeps a default SndWaveFormat. The lock
    // is taken just for the linking, since no other thread can reach the sound before that.
    CSndBuffer* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes, const void*) override {
        auto* sound = new (std::nothrow) CMuteSound;
        if (!sound)
            return nullptr;
        if (format)
            sound->m_format = *format;
        sound->m_flags = flags;
        sound->m_looping = (flags & SND_FLAGS_DEVICE_LOOP) != 0;
        sound->m_length = bytes;
        std::lock_guard<std::mutex> hold(m_lock);
        m_sounds.Link(sound, LIST_LINK_BEFORE);
        return sound;
    }

    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // Sounds stay linked until their owners release them.
    void Shutdown() override {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<uint8_t>().swap(m_scratch);
    }

    CSndBuffer* Duplicate(CSndBuffer* buffer) override {
        AddRef(buffer);
        return buffer;
    }

    bool IsLost() override { return false; }
    uint32_t HardwareBufferCount() override { return 0; }
    const char* Description() override { return "Unknown Device"; }
    uint32_t EaxLevel() override { return 0; }
    uint32_t HardwareVoices2d() override { return 0; }
    uint32_t HardwareVoices3d() override { return 0; }

    // Answers the position as of the last FrameWork or Play; asking does not advance it.
    bool GetPlayPosition(CSndBuffer* buffer, uint32_t* position) override {
        ASSERT(buffer);
        std::lock_guard<std::mutex> hold(m_lock);
        if (position)
            *position = Sound(buffer)->m_position;
        return true;
    }

    uint32_t SpeakerLayout() override { return SND_SPEAKERS_OTHER; }
    const char* Vendor() override { return "Unknown Vendor"; }

    bool Start() override {
        std::lock_guard<std::mutex> hold(m_lock);
        try {
            m_scratch.resize(SCRATCH_START_BYTES);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // The offset is ignored and the data is offered as one piece, so the second part is null with
    // 0 bytes, even where a ring buffer would wrap.
    bool Lock(CSndBuffer* buffer, uint32_t, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
              uint32_t* secondBytes) override {
        ASSERT(buffer);
        std::lock_guard<std::mutex> hold(m_lock);
        ASSERT_MSG(!m_bufferLocked, "!s_bufferLocked");
        // Summed as size_t, so a byte count near the 32-bit limit does not wrap. Growing may move
        // the buffer, which is why no earlier lock may still be out.
        if (m_scratch.size() < size_t(bytes) + SCRATCH_SPARE_BYTES) {
            try {
                m_scratch.resize(size_t(bytes) + SCRATCH_SPARE_BYTES);
            } catch (const std::bad_alloc&) {
                // The locked flag is not yet set here, so a failed Lock must not be followed by
                // Unlock.
                return false;
            }
        }
        m_bufferLocked = true;
        if (first)
            *first = m_scratch.data();
        if (firstBytes)
            *firstBytes = bytes;
        if (second)
            *second = nullptr;
        if (secondBytes)
            *secondBytes = 0;
        return true;
    }

    // Restarts from 0 even if the sound is already playing, and drops the old carry with the old
    // position. The loop setting is not touched, so a loop ended by PlayToEnd plays once from
    // here.
    uint32_t Play(const SndInfo*, const SndWaveFormat*, CSndBuffer* buffer) override {
        ASSERT(buffer);
        CMuteSound* sound = Sound(buffer);
        const uint64_t now = SysClock().monotonicNs();
        std::lock_guard<std::mutex> hold(m_lock);
        sound->m_position = 0;
        sound->m_playing = true;
        sound->m_timeNs = now;
        sound->m_carry = 0;
        return 1;
    }

    bool IsPlaying(CSndBuffer* buffer) override {
        ASSERT(buffer);
        std::lock_guard<std::mutex> hold(m_lock);
        return Sound(buffer)->m_playing;
    }

    uint32_t Release(CSndBuffer* buffer) override {
        ASSERT(buffer);
        CMuteSound* sound = Sound(buffer);
        const uint32_t prevCount = sound->m_refCount.fetch_sub(1);
        ASSERT(prevCount);
        if (prevCount != 1)
            return prevCount - 1;
        {
            // FrameWork walks the list under this lock, so unlinking waits until it has finished
            // with the sound. After that nothing in the device leads to it and the delete needs no
            // lock.
            std::lock_guard<std::mutex> hold(m_lock);
            sound->m_link.Unlink();
        }
        delete sound;
        return 0;
    }

    void SetMaxEaxLevel(uint32_t) override {}
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetOptimizeStereo(bool) override {}
    void SetRolloff(float, float, float, float) override {}
    void ClearLost() override {}

    // The position runs on, so the current pass is finished before the sound stops.
    void PlayToEnd(CSndBuffer* buffer) override {
        ASSERT(buffer);
        std::lock_guard<std::mutex> hold(m_lock);
        Sound(buffer)->m_looping = false;
    }

    // Every engine step, whether or not a listener was reported.
    void FrameWork() override {
        const uint64_t now = SysClock().monotonicNs();
        std::lock_guard<std::mutex> hold(m_lock);
        for (CMuteSound* sound = m_sounds.Head(); sound; sound = m_sounds.Next(sound))
            if (sound->m_playing)
                Advance(sound, now);
    }

    // The ratio of a changed frequency does not reach the clock: positions keep to the format's
    // average rate.
    void SetFrequency(CSndBuffer*, uint32_t) override {}
    void UpdateListener(const CVector3&, const CVector3&) override {}
    void SetEnvironment(const SndEnvironment&) override {}
    void SetPan(CSndBuffer*, float) override {}
    void SetPosition(CSndBuffer*, const CVector3&) override {}
    void SetBufferEnvironment(CSndBuffer*, const SndBufferEnvironment&) override {}
    void SetVolume(CSndBuffer*, int32_t) override {}

    uint32_t Unlock(CSndBuffer* buffer, void*, uint32_t, void*, uint32_t) override {
        ASSERT(buffer);
        std::lock_guard<std::mutex> hold(m_lock);
        ASSERT_MSG(m_bufferLocked, "s_bufferLocked");
        m_bufferLocked = false;
        return 1;
    }

    size_t ScratchBytes() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_scratch.size();
    }

private:
    // Expects m_lock to be held and the sound to be playing.
    static void Advance(CMuteSound* sound, uint64_t now) {
        // Callers read the clock before taking the lock, so a Play on another thread may have
        // stored a later time. That counts as no time passed instead of wrapping to a huge value.
        const uint64_t elapsed = now > sound->m_timeNs ? now - sound->m_timeNs : 0;
        sound->m_timeNs = now;
        // At 88200 bytes a second, a step of 16,666,667 ns gives 1,470,000,029,400: 1470 whole
        // bytes and a carry of 29,400. The product takes 128 bits because at 176400 bytes a second
        // 64 would overflow after some 29 hours without a step.
        const unsigned __int128 total =
            (unsigned __int128)elapsed * sound->m_format.avgBytesPerSec + sound->m_carry;
        sound->m_carry = static_cast<uint64_t>(total % NS_PER_SECOND);
        const unsigned __int128 position = total / NS_PER_SECOND + sound->m_position;
        if (position < sound->m_length) {
            sound->m_position = static_cast<uint32_t>(position);
            return;
        }
        // At or past the end; an empty sound is always there.
        if (sound->m_looping) {
            // A 10000-byte loop that has come to 25000 goes on at 5000, however many passes one
            // step covered. The length test avoids a division by zero.
            sound->m_position = sound->m_length ? static_cast<uint32_t>(position % sound->m_length) : 0;
            return;
        }
        sound->m_playing = false;
        sound->m_position = sound->m_length ? sound->m_length - 1 : 0;
    }

    // The sounds, the positions and the scratch buffer's state: the decode
    // thread creates, locks and positions while the game thread plays and
    // releases.
    std::mutex m_lock;
    TList<CMuteSound> m_sounds{&CMuteSound::m_link};
    std::vector<uint8_t> m_scratch;
    // One flag for the whole device, because all sounds share the one scratch buffer.
    bool m_bufferLocked = false;
};

CMuteDevice& Device() {
    static CMuteDevice* s_device = new CMuteDevice;
    return *s_device;
}

}  // namespace

CSndDevice* SndMuteDevice() { return &Device(); }

size_t SndMuteScratchBytes() { return Device().ScratchBytes(); }
