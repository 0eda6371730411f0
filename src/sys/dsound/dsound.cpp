// DirectSound on the mixer: the device object, buffers as mixer samples
// with a voice each, the listener and deferred 3-D settings, property sets,
// the library's exports and the driver's version resource.
#include "sys/dsound/dsound.h"

#include "sys/audio/audio.h"
#include "sys/dl/dl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The stand-in's one device.
constexpr SysGuid DS_DEVICE_GUID = {0x5A7E0D10, 0x6B1C, 0x4E2A, {0x9D, 0x31, 0x70, 0x8C, 0x1E, 0x55, 0xB2, 0x04}};
constexpr SysGuid DS_DEFAULT_VOICE_PLAYBACK = {0xDEF00002, 0x9C6D, 0x47ED,
                                               {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
constexpr SysGuid DS_GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr uint32_t DS_MIN_BUFFER_BYTES = 4;
constexpr uint32_t DS_MAX_BUFFER_BYTES = 0x0FFFFFFF;

// The EAX tiers' property sets.
struct Tier {
    // Bit number in setup.eaxTiers: level 5 is offered when bit 5 (32) is set.
    uint32_t level;
    SysGuid sets[6];
    // How many entries of sets are filled; the search stops there, so the spare slots are not
    // compared.
    uint32_t count;
};
const Tier s_tiers[] = {
    {5,
     {{0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}},
      {0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}},
      {0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}},
      {0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}},
      {0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}},
      {0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}}},
     6},
    {4,
     {{0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}},
      {0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}},
      {0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}},
      {0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}},
      {0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}},
      {0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}}},
     6},
    {3,
     {{0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}},
      {0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}}},
     2},
    {2,
     {{0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}},
      {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}}},
     2},
};

class Buffer;

// State shared by the interface objects. Devices, buffers and listeners read and change it through
// D() under lock, so every device sees the same cooperative level, speaker setup and listener.
struct Ds {
    std::recursive_mutex lock;
    SysDsSetup setup = SysDsDefaultSetup();
    std::string description;
    // Own copies of the setup's texts; SysDsSetSetup clears the pointers in setup after copying,
    // so read these and not setup.module.
    std::string module = SysDsDefaultSetup().module;
    std::string company = SysDsDefaultSetup().company;
    uint32_t devices = 0;
    // True when the first device picked an output other than "null"; the last device to go then
    // ends it.
    bool ownsOutput = false;
    uint32_t cooperativeLevel = 0;
    uint32_t speakerConfig = SYS_DSSPEAKER_STEREO;
    // Not owned: a buffer enters in its constructor and leaves in its last Release, before it is
    // deleted.
    std::vector<Buffer*> buffers;   // secondary
    // Hardware buffers alive now, held against setup.hardware2d and setup.hardware3d when one is
    // created or duplicated.
    uint32_t hardware2d = 0, hardware3d = 0;
    // Planned failures.
    uint32_t failNth = 0;
    SysHResult failError = SYS_DS_OK;
    bool failForGood = false;
    SysHResult failedForGood = SYS_DS_OK;
    uint32_t commitFailNth = 0;
    uint32_t lostLocks = 0;
    // What tests read.
    uint32_t lastDescSize = 0;
    SysGuid lastAlgorithm = DS_GUID_NULL;
    uint32_t lastFlags = 0;
    SysGuid lastSet = DS_GUID_NULL;
    uint32_t lastSetId = 0;
    uint32_t lastSetBytes = 0;
    uint32_t commits = 0;
    // The listener.
    SysAudioVec listenerPosition{0, 0, 0}, listenerFront{0, 0, 1}, listenerTop{0, 1, 0};
    float distanceFactor = 1.0f, rolloff = 1.0f;
    // False means the pending values below are stale and must be refilled before one is changed.
    bool listenerPending = false;
    SysAudioVec pendingPosition{0, 0, 0}, pendingFront{0, 0, 1}, pendingTop{0, 1, 0};
    float pendingDistanceFactor = 1.0f, pendingRolloff = 1.0f;
};

Ds& D() {
    // Never deleted, so an interface released while the program's statics are destroyed still
    // finds the lock and the state.
    static Ds* s_ds = new Ds;
    return *s_ds;
}

using Hold = std::lock_guard<std::recursive_mutex>;

// Every call but the reference counting passes here first: a planned
// failure, or a driver gone for good.
SysHResult Gate() {
    // The caller holds the lock, since the countdown is changed here.
    Ds& d = D();
    if (d.failedForGood)
        return d.failedForGood;
    // With failNth at 3, two calls pass, leaving 2 and then 1, and the third brings it to 0 and
    // fails. At 0 the countdown is off, so later calls pass unless the failure is for good.
    if (d.failNth == 0 || --d.failNth != 0)
        return SYS_DS_OK;
    if (d.failForGood)
        d.failedForGood = d.failError;
    return d.failError;
}

// Turns hundredths of a decibel into a linear factor, 10^(mB/2000): 0 gives 1, -2000 gives 0.1 and
// -600 about 0.5. From -10000 down the result is exact silence instead of 0.00001.
float Gain(int32_t millibels) {
    return millibels <= -10000 ? 0.0f : float(std::pow(10.0, double(millibels) / 2000.0));
}

// A null sample marks the primary buffer, which has no voice, is not listed in Ds::buffers and
// keeps its playing state in a flag. A secondary buffer plays its sample through a voice of its
// own.
class Buffer final : public SysDirectSoundBuffer {
public:
    // Called with the lock held, as it changes the shared list and counts. The buffer takes over
    // the caller's reference to sample and gives it up in its last Release.
    Buffer(uint32_t flags, SysAudioSample sample, const SysDsWaveFormat& format, bool hardware)
        : m_flags(flags), m_sample(sample), m_format(format), m_hardware(hardware) {
        if (m_sample) {
            m_voice = SysAudioVoiceCreate(m_sample);
            SysAudioVoiceSet3d(m_voice, (flags & SYS_DSBCAPS_CTRL3D) != 0);
            SysAudioVoiceSetMuteAtMax(m_voice, (flags & SYS_DSBCAPS_MUTE3DATMAXDISTANCE) != 0);
            D().buffers.push_back(this);
            if (m_hardware)
                ++((flags & SYS_DSBCAPS_CTRL3D) ? D().hardware3d : D().hardware2d);
        }
    }

    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override;
    SysHResult QueryInterface(uint32_t iid, void** out) override;

    SysHResult GetCaps(SysDsBufferCaps* caps) override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if (!caps)
            return SYS_DSERR_INVALIDPARAM;
        // The location flags asked for are replaced by where the buffer really is: one created
        // with neither flag reports software, and the primary buffer reports neither.
        caps->flags = (m_flags & ~(SYS_DSBCAPS_LOCHARDWARE | SYS_DSBCAPS_LOCSOFTWARE)) |
                      (m_sample ? (m_hardware ? SYS_DSBCAPS_LOCHARDWARE : SYS_DSBCAPS_LOCSOFTWARE) : 0);
        caps->bufferBytes = m_sample ? SysAudioSampleBytes(m_sample) : 0;
        return SYS_DS_OK;
    }

    SysHResult GetCurrentPosition(uint32_t* play, uint32_t* write) override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if (!m_sample)
            return SYS_DSERR_INVALIDCALL;
        const uint32_t cursor = SysAudioVoiceGetCursor(m_voice);
        if (play)
            *play = cursor;
        // The lead is cut to whole frames and wrapped at the buffer's end. At 88200 bytes a second
        // and 4 bytes a frame, 882 becomes 880; a play cursor of 4000 in 4400 bytes gives 4880 %
        // 4400 = 480.
        if (write) {
            // The stand-in's write cursor: 10 ms ahead of the play cursor.
            const uint32_t size = SysAudioSampleBytes(m_sample);
            *write = size ? (cursor + m_format.avgBytesPerSec / 100 / m_format.blockAlign * m_format.blockAlign) % size
                          : 0;
        }
        return SYS_DS_OK;
    }

    SysHResult GetStatus(uint32_t* status) override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if (!status)
            return SYS_DSERR_INVALIDPARAM;
        uint32_t s = 0;
        if (m_sample ? SysAudioVoiceIsPlaying(m_voice) : m_primaryPlaying) {
            s |= SYS_DSBSTATUS_PLAYING;
            // The primary buffer counts as looping whenever it plays, since Play refuses it
            // without the looping flag.
            if (m_sample ? SysAudioVoiceIsLooping(m_voice) : true)
                s |= SYS_DSBSTATUS_LOOPING;
        }
        if (m_lost)
            s |= SYS_DSBSTATUS_BUFFERLOST;
        *status = s;
        return SYS_DS_OK;
    }

    SysHResult Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                    uint32_t* secondBytes, uint32_t flags) override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if (!m_sample || !first || !firstBytes)
            return SYS_DSERR_INVALIDCALL;
        // A planned loss hits a buffer that is still whole, so with two planned, the next two such
        // locks each lose their buffer. The voice stops, and the buffer stays lost until Restore.
        if (!m_lost && D().lostLocks) {
            --D().lostLocks;
            m_lost = true;
            SysAudioVoiceStop(m_voice);
        }
        if (m_lost)
            return SYS_DSERR_BUFFERLOST;
        if (flags & SYS_DSBLOCK_ENTIREBUFFER) {
            offset = 0;
            bytes = SysAudioSampleBytes(m_sample);
        }
        void* p2 = nullptr;
        uint32_t n2 = 0;
        if (!SysAudioSampleLock(m_sample, offset, bytes, first, firstBytes, &p2, &n2))
            return SYS_DSERR_INVALIDPARAM;
        if (second)
            *second = p2;
        if (secondBytes)
            *secondBytes = n2;
        return SYS_DS_OK;
    }

    SysHResult Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if (!m_sample)
            return SYS_DSERR_INVALIDCALL;
        return SysAudioSampleUnlock(m_sample, first, firstBytes, second, secondBytes) ? SYS_DS_OK
                                                                                      : SYS_DSERR_INVALIDPARAM;
    }

    // The first two arguments are ignored. The primary buffer has no voice: playing it sets a
    // flag, and it must loop.
    SysHResult Play(uint32_t, uint32_t, uint32_t flags) override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if (m_lost)
            return SYS_DSERR_BUFFERLOST;
        if (!m_sample) {
            if (!(flags & SYS_DSBPLAY_LOOPING))
                return SYS_DSERR_INVALIDPARAM;
            m_primaryPlaying = true;
            return SYS_DS_OK;
        }
        SysAudioVoicePlay(m_voice, (flags & SYS_DSBPLAY_LOOPING) != 0);
        return SYS_DS_OK;
    }

    SysHResult Stop() override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if (m_sample)
            SysAudioVoiceStop(m_voice);
        else
            m_primaryPlaying = false;
        return SYS_DS_OK;
    }

    // Clears the lost flag and nothing else: the voice stays stopped, so the caller has to call
    // Play again.
    SysHResult Restore() override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        m_lost = false;
        return SYS_DS_OK;
    }

    // Refused for a secondary buffer, whose format is fixed when it is created. The primary
    // buffer's format is kept here but not passed to the mixer.
    SysHResult SetFormat(const SysDsWaveFormat* format) override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if (m_sample)
            return SYS_DSERR_INVALIDCALL;
        if (D().cooperativeLevel < SYS_DSSCL_PRIORITY)
            return SYS_DSERR_PRIOLEVELNEEDED;
        if (!format || format->formatTag != 1 || format->channels < 1 || format->channels > 2)
            return SYS_DSERR_INVALIDPARAM;
        m_format = *format;
        return SYS_DS_OK;
    }

    SysHResult SetVolume(int32_t millibels) override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if (!(m_flags & SYS_DSBCAPS_CTRLVOLUME) || !m_sample)
            return SYS_DSERR_UNSUPPORTED;
        if (millibels > 0 || millibels < -10000)
            return SYS_DSERR_INVALIDPARAM;
        SysAudioVoiceSetGain(m_voice, Gain(millibels));
        return SYS_DS_OK;
    }

    // A pan of 2000 gives the channel gains 0.1 and 1, a pan of -2000 gives 1 and 0.1, and 0
    // leaves both at 1.
    SysHResult SetPan(int32_t millibels) override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if (!(m_flags & SYS_DSBCAPS_CTRLPAN) || !m_sample)
            return SYS_DSERR_UNSUPPORTED;
        if (millibels > 10000 || millibels < -10000)
            return SYS_DSERR_INVALIDPARAM;
        // The far side is attenuated by the pan; the near side stays whole.
        SysAudioVoiceSetChannelGains(m_voice, millibels > 0 ? Gain(-millibels) : 1.0f,
                                     millibels < 0 ? Gain(millibels) : 1.0f);
        return SYS_DS_OK;
    }

    SysHResult SetFrequency(uint32_t samplesPerSec) override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if (!(m_flags & SYS_DSBCAPS_CTRLFREQUENCY) || !m_sample)
            return SYS_DSERR_UNSUPPORTED;
        // 0 is allowed and means the rate of the buffer's own format; 99 and 200001 are refused.
        if (samplesPerSec != 0 && (samplesPerSec < 100 || samplesPerSec > 200000))
            return SYS_DSERR_INVALIDPARAM;
        SysAudioVoiceSetRate(m_voice, float(samplesPerSec ? samplesPerSec : m_format.samplesPerSec));
        return SYS_DS_OK;
    }

    // 3-D, through the buffer's 3-D interface; under the lock.
    void Set3d(int what, float x, float y, float z, uint32_t apply) {
        // what is 0 for the position, 1 for the minimum and anything else for the maximum
        // distance. A deferred value waits in m_pending for Commit; others go through m_now and
        // are applied at the end of this call.
        Pending& p = apply == SYS_DS3D_DEFERRED ? m_pending : m_now;
        if (what == 0) {
            p.position = {x, y, z};
            p.has |= 1;
        } else if (what == 1) {
            p.minDistance = x;
            p.has |= 2;
        } else {
            p.maxDistance = x;
            p.has |= 4;
        }
        if (apply != SYS_DS3D_DEFERRED)
            Apply(m_now);
    }
    // Runs for every secondary buffer at a commit; where nothing is pending, has is 0 and the
    // mixer is not called.
    void Commit() { Apply(m_pending); }

    bool IsPrimary() const { return !m_sample; }
    uint32_t Flags() const { return m_flags; }
    bool Hardware() const { return m_hardware; }
    SysAudioSample Sample() const { return m_sample; }
    const SysDsWaveFormat& Format() const { return m_format; }

private:
    // Values set but not yet applied. The bits of has tell which: 1 the position, 2 the minimum, 4
    // the maximum distance.
    struct Pending {
        uint32_t has = 0;
        SysAudioVec position{0, 0, 0};
        float minDistance = 1.0f;
        float maxDistance = 1e9f;
    };
    void Apply(Pending& p) {
        if (p.has & 1) {
            m_position = p.position;
            SysAudioVoiceSetPosition(m_voice, m_position);
        }
        if (p.has & 2)
            m_minDistance = p.minDistance;
        if (p.has & 4)
            m_maxDistance = p.maxDistance;
        // 6 is 2 | 4: either distance sends the pair, as the mixer takes them together. A new
        // minimum of 5 alone goes out with the current maximum.
        if (p.has & 6)
            SysAudioVoiceSetDistances(m_voice, m_minDistance, m_maxDistance);
        p.has = 0;
    }

    // Starts at the creator's reference. Atomic, because counting happens without the lock.
    std::atomic<uint32_t> m_refs{1};
    uint32_t m_flags;
    SysAudioSample m_sample;   // null: the primary buffer
    SysAudioVoice m_voice = nullptr;
    SysDsWaveFormat m_format;
    bool m_hardware;
    bool m_lost = false;
    bool m_primaryPlaying = false;
    Pending m_pending, m_now;
    SysAudioVec m_position{0, 0, 0};
    float m_minDistance = 1.0f, m_maxDistance = 1e9f;
};

// Only the release that brings the count to 0 takes the lock and tears down. The lock lives in Ds,
// not in the buffer, so it can still be released after delete this.
uint32_t Buffer::Release() {
    const uint32_t left = --m_refs;
    if (left)
        return left;
    Hold hold(D().lock);
    if (m_sample) {
        auto& list = D().buffers;
        // Off the list before it is deleted, or the next commit would call a dead buffer.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (m_hardware)
            --((m_flags & SYS_DSBCAPS_CTRL3D) ? D().hardware3d : D().hardware2d);
        // The voice goes first, as it plays from the sample. Releasing drops this buffer's
        // reference; duplicates hold their own.
        SysAudioVoiceDestroy(m_voice);
        SysAudioSampleRelease(m_sample);
    }
    delete this;
    return 0;
}

// The other interfaces of a buffer count their own references, hold one on
// their buffer and let it answer for the interfaces.
template <class Self, class Iface>
class BufferPart : public Iface {
public:
    // This reference keeps the buffer alive while the interface is, even if the caller has
    // released the buffer itself.
    explicit BufferPart(Buffer* buffer) : m_buffer(buffer) { m_buffer->AddRef(); }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        const uint32_t left = --m_refs;
        if (!left) {
            // May delete the buffer, so m_buffer must not be used after it. The cast then deletes
            // the object as its own final type, which needs no virtual destructor in Iface.
            m_buffer->Release();
            delete static_cast<Self*>(this);
        }
        return left;
    }
    SysHResult QueryInterface(uint32_t iid, void** out) override { return m_buffer->QueryInterface(iid, out); }

protected:
    Buffer* m_buffer;

private:
    std::atomic<uint32_t> m_refs{1};
};

class Buffer3d final : public BufferPart<Buffer3d, SysDirectSound3dBuffer> {
public:
    using BufferPart::BufferPart;
    SysHResult SetPosition(float x, float y, float z, uint32_t apply) override { return Set(0, x, y, z, apply); }
    SysHResult SetMinDistance(float distance, uint32_t apply) override { return Set(1, distance, 0, 0, apply); }
    SysHResult SetMaxDistance(float distance, uint32_t apply) override { return Set(2, distance, 0, 0, apply); }

private:
    SysHResult Set(int what, float x, float y, float z, uint32_t apply) {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        // A distance must be above 0; the position may have any finite value. The unused y and z
        // arrive as 0 and pass.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || (what && !(x > 0.0f)))
            return SYS_DSERR_INVALIDPARAM;
        m_buffer->Set3d(what, x, y, z, apply);
        return SYS_DS_OK;
    }
};

// Sends the whole current listener to the mixer; call it with the lock held and after the values
// have changed.
void ApplyListener() {
    Ds& d = D();
    SysAudioListenerSet(d.listenerPosition, d.listenerFront, d.listenerTop);
    SysAudioListenerSetDistanceFactor(d.distanceFactor);
    SysAudioListenerSetRolloff(d.rolloff);
}

// The listener belongs to the primary buffer.
class Listener final : public BufferPart<Listener, SysDirectSound3dListener> {
public:
    using BufferPart::BufferPart;

    SysHResult SetPosition(float x, float y, float z, uint32_t apply) override {
        // The lambda names the two places the value can go; Change decides which it writes, maybe
        // both.
        return Change(apply, [&](bool now) {
            Ds& d = D();
            (now ? d.listenerPosition : d.pendingPosition) = {x, y, z};
        });
    }
    SysHResult SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, uint32_t apply) override {
        // A zero vector has no direction. Written as a negated comparison so that NaN is refused
        // too. The test comes before Gate, so such a call does not use up a planned failure.
        if (!(fx * fx + fy * fy + fz * fz > 0.0f) || !(tx * tx + ty * ty + tz * tz > 0.0f))
            return SYS_DSERR_INVALIDPARAM;
        return Change(apply, [&](bool now) {
            Ds& d = D();
            (now ? d.listenerFront : d.pendingFront) = {fx, fy, fz};
            (now ? d.listenerTop : d.pendingTop) = {tx, ty, tz};
        });
    }
    SysHResult SetDistanceFactor(float metresPerUnit, uint32_t apply) override {
        if (!(metresPerUnit > 0.0f) || !std::isfinite(metresPerUnit))
            return SYS_DSERR_INVALIDPARAM;
        return Change(apply, [&](bool now) { (now ? D().distanceFactor : D().pendingDistanceFactor) = metresPerUnit; });
    }
    SysHResult SetRolloffFactor(float rolloff, uint32_t apply) override {
        if (!(rolloff >= 0.0f) || rolloff > 10.0f)
            return SYS_DSERR_INVALIDPARAM;
        return Change(apply, [&](bool now) { (now ? D().rolloff : D().pendingRolloff) = rolloff; });
    }
    SysHResult CommitDeferredSettings() override {
        Ds& d = D();
        Hold hold(d.lock);
        if (SysHResult error = Gate())
            return error;
        // Counts just the commits that pass Gate. A failure returns before any value is copied, so
        // the deferred settings wait for the next commit.
        if (d.commitFailNth && --d.commitFailNth == 0)
            return SYS_DSERR_GENERIC;
        ++d.commits;
        // The pending set is complete, so all five values are copied without asking which were
        // changed.
        if (d.listenerPending) {
            d.listenerPosition = d.pendingPosition;
            d.listenerFront = d.pendingFront;
            d.listenerTop = d.pendingTop;
            d.distanceFactor = d.pendingDistanceFactor;
            d.rolloff = d.pendingRolloff;
            d.listenerPending = false;
            ApplyListener();
        }
        for (Buffer* buffer : d.buffers)
            buffer->Commit();
        return SYS_DS_OK;
    }

private:
    // Runs the setter on the current values, the pending ones or both, under the lock and after
    // Gate. set(true) writes the current value, set(false) the pending one.
    template <typename F>
    SysHResult Change(uint32_t apply, F set) {
        Ds& d = D();
        Hold hold(d.lock);
        if (SysHResult error = Gate())
            return error;
        if (apply == SYS_DS3D_DEFERRED) {
            // The first deferred change copies the current listener, so that a commit leaves the
            // values nobody deferred as they are.
            if (!d.listenerPending) {
                d.pendingPosition = d.listenerPosition;
                d.pendingFront = d.listenerFront;
                d.pendingTop = d.listenerTop;
                d.pendingDistanceFactor = d.distanceFactor;
                d.pendingRolloff = d.rolloff;
                d.listenerPending = true;
            }
            set(false);
        } else {
            set(true);
            // The pending set holds a copy of this value too; without the second write, the coming
            // commit would put the old one back.
            if (d.listenerPending)
                set(false);
            ApplyListener();
        }
        return SYS_DS_OK;
    }
};

// Accepts properties and records what was set; no effect reaches the mixer.
class PropertySet final : public BufferPart<PropertySet, SysKsPropertySet> {
public:
    using BufferPart::BufferPart;

    SysHResult QuerySupport(const SysGuid& set, uint32_t, uint32_t* support) override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if (!support)
            return SYS_DSERR_INVALIDPARAM;
        *support = 0;
        if (!Offered(set))
            return SYS_DSERR_UNSUPPORTED;
        *support = SYS_KSPROPERTY_SUPPORT_GET | SYS_KSPROPERTY_SUPPORT_SET;
        return SYS_DS_OK;
    }

    SysHResult Set(const SysGuid& set, uint32_t id, const void*, uint32_t, const void* data,
                   uint32_t dataBytes) override {
        Ds& d = D();
        Hold hold(d.lock);
        if (SysHResult error = Gate())
            return error;
        // failPropertySet makes setting fail while QuerySupport still reports the set as
        // supported.
        if (!Offered(set) || d.setup.failPropertySet)
            return SYS_DSERR_UNSUPPORTED;
        if (!data && dataBytes)
            return SYS_DSERR_INVALIDPARAM;
        d.lastSet = set;
        d.lastSetId = id;
        d.lastSetBytes = dataBytes;
        return SYS_DS_OK;
    }

private:
    // With eaxTiers at 12, bits 2 and 3 are set, so the sets of tiers 2 and 3 match and those of 4
    // and 5 are passed over.
    static bool Offered(const SysGuid& set) {
        for (const Tier& tier : s_tiers) {
            if (!(D().setup.eaxTiers & (1u << tier.level)))
                continue;
            for (uint32_t i = 0; i < tier.count; ++i)
                if (SysGuidEqual(tier.sets[i], set))
                    return true;
        }
        return false;
    }
};

// Gives the caller a reference to release on each success: AddRef for the buffer itself, otherwise
// a new part starting at 1. It does not pass Gate, so it neither meets nor uses up a planned
// failure.
SysHResult Buffer::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return SYS_DSERR_INVALIDPARAM;
    *out = nullptr;
    Hold hold(D().lock);
    switch (iid) {
    case SYS_DS_IID_BUFFER8:
        AddRef();
        *out = static_cast<SysDirectSoundBuffer*>(this);
        return SYS_DS_OK;
    case SYS_DS_IID_3DBUFFER:
        if (!m_sample || !(m_flags & SYS_DSBCAPS_CTRL3D))
            return SYS_DSERR_NOINTERFACE;
        *out = static_cast<SysDirectSound3dBuffer*>(new Buffer3d(this));
        return SYS_DS_OK;
    // The listener comes from a primary buffer created with 3-D control; its values are in Ds, so
    // separate listener objects share one state.
    case SYS_DS_IID_3DLISTENER:
        if (m_sample || !(m_flags & SYS_DSBCAPS_CTRL3D))
            return SYS_DSERR_NOINTERFACE;
        *out = static_cast<SysDirectSound3dListener*>(new Listener(this));
        return SYS_DS_OK;
    case SYS_DS_IID_PROPERTYSET:
        // Property sets reach the hardware: only hardware 3-D buffers have one.
        if (!m_sample || !m_hardware || !(m_flags & SYS_DSBCAPS_CTRL3D))
            return SYS_DSERR_NOINTERFACE;
        *out = static_cast<SysKsPropertySet*>(new PropertySet(this));
        return SYS_DS_OK;
    default:
        return SYS_DSERR_NOINTERFACE;
    }
}

bool KnownAlgorithm(const SysGuid& algorithm) {
    return SysGuidEqual(algorithm, DS_GUID_NULL) || SysGuidEqual(algorithm, SYS_DS3DALG_DEFAULT) ||
           SysGuidEqual(algorithm, SYS_DS3DALG_NO_VIRTUALIZATION);
}

class Device final : public SysDirectSound8 {
public:
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        const uint32_t left = --m_refs;
        if (left)
            return left;
        bool endOutput = false;
        {
            Hold hold(D().lock);
            // The last device resets the cooperative level, so a new one must set it before
            // creating buffers.
            if (--D().devices == 0) {
                endOutput = D().ownsOutput;
                D().ownsOutput = false;
                D().cooperativeLevel = 0;
            }
        }
        // Outside the lock: ending the output waits for its thread.
        if (endOutput)
            SysAudioEndOutput();
        delete this;
        return 0;
    }
    SysHResult QueryInterface(uint32_t, void** out) override {
        if (out)
            *out = nullptr;
        return SYS_DSERR_NOINTERFACE;
    }

    // Checks run from the description's form to its flags, then format and size, then free
    // hardware. The sample is created last, so a refusal leaves no buffer or count to undo.
    SysHResult CreateSoundBuffer(const SysDsBufferDesc* desc, SysDirectSoundBuffer** out, void* outer) override {
        Ds& d = D();
        Hold hold(d.lock);
        if (SysHResult error = Gate())
            return error;
        if (!desc || !out || outer)
            return SYS_DSERR_INVALIDPARAM;
        *out = nullptr;
        if (desc->size != SYS_DSBUFFERDESC_SIZE && desc->size != SYS_DSBUFFERDESC1_SIZE)
            return SYS_DSERR_INVALIDPARAM;
        // With refuseLongDescription set, the long form fails here while the short one still
        // works.
        if (desc->size == SYS_DSBUFFERDESC_SIZE && d.setup.refuseLongDescription)
            return SYS_DSERR_INVALIDPARAM;
        if (!d.cooperativeLevel)
            return SYS_DSERR_INVALIDCALL;
        const uint32_t flags = desc->flags;
        // Recorded before the remaining checks, so a refused description can be seen too.
        d.lastDescSize = desc->size;
        d.lastFlags = flags;
        if ((flags & SYS_DSBCAPS_LOCHARDWARE) && (flags & SYS_DSBCAPS_LOCSOFTWARE))
            return SYS_DSERR_INVALIDPARAM;
        if ((flags & SYS_DSBCAPS_CTRL3D) && (flags & SYS_DSBCAPS_CTRLPAN))
            return SYS_DSERR_INVALIDPARAM;
        if (flags & SYS_DSBCAPS_PRIMARYBUFFER) {
            // The primary buffer takes no size or format from the caller; it starts as 16-bit
            // stereo at 22050 Hz, 22050 * 4 = 88200 bytes a second, until SetFormat.
            if (desc->bufferBytes || desc->format)
                return SYS_DSERR_INVALIDPARAM;
            if ((flags & SYS_DSBCAPS_CTRL3D) && d.setup.refuse3dPrimary)
                return SYS_DSERR_UNSUPPORTED;
            SysDsWaveFormat format{1, 2, 22050, 88200, 4, 16, 0};
            *out = new Buffer(flags, nullptr, format, false);
            return SYS_DS_OK;
        }
        const SysDsWaveFormat* f = desc->format;
        // Uncompressed 16-bit mono or stereo. blockAlign must be 2 for mono and 4 for stereo.
        if (!f || f->formatTag != 1 || f->bitsPerSample != 16 || f->channels < 1 || f->channels > 2 ||
            f->samplesPerSec < 100 || f->samplesPerSec > 200000 || f->blockAlign != f->channels * 2)
            return SYS_DSERR_INVALIDPARAM;
        if (desc->bufferBytes < DS_MIN_BUFFER_BYTES || desc->bufferBytes > DS_MAX_BUFFER_BYTES)
            return SYS_DSERR_INVALIDPARAM;
        // algorithm3d is read for the long form alone, as the short one ends before it.
        if (desc->size == SYS_DSBUFFERDESC_SIZE) {
            if ((flags & SYS_DSBCAPS_CTRL3D) && !KnownAlgorithm(desc->algorithm3d))
                return SYS_DSERR_INVALIDPARAM;
            d.lastAlgorithm = desc->algorithm3d;
        }
        const bool hardware = (flags & SYS_DSBCAPS_LOCHARDWARE) != 0;
        if (hardware) {
            const bool is3d = (flags & SYS_DSBCAPS_CTRL3D) != 0;
            // With a limit of 2 and 2 in use, the third is refused. A request without the hardware
            // flag skips this and is made in software.
            if (is3d ? d.hardware3d >= d.setup.hardware3d : d.hardware2d >= d.setup.hardware2d)
                return SYS_DSERR_OUTOFMEMORY;
        }
        SysAudioSample sample = SysAudioSampleCreate(f->channels, f->samplesPerSec, desc->bufferBytes, 0, nullptr);
        if (!sample)
            return SYS_DSERR_OUTOFMEMORY;
        *out = new Buffer(flags, sample, *f, hardware);
        return SYS_DS_OK;
    }

    SysHResult DuplicateSoundBuffer(SysDirectSoundBuffer* original, SysDirectSoundBuffer** out) override {
        Ds& d = D();
        Hold hold(d.lock);
        if (SysHResult error = Gate())
            return error;
        if (!original || !out)
            return SYS_DSERR_INVALIDPARAM;
        *out = nullptr;
        auto* source = static_cast<Buffer*>(original);
        if (source->IsPrimary())
            return SYS_DSERR_INVALIDCALL;
        if (source->Hardware()) {
            const bool is3d = (source->Flags() & SYS_DSBCAPS_CTRL3D) != 0;
            if (is3d ? d.hardware3d >= d.setup.hardware3d : d.hardware2d >= d.setup.hardware2d)
                return SYS_DSERR_OUTOFMEMORY;
        }
        // The copy shares the sound data and needs a reference of its own, which its last Release
        // gives back. Volume, position and playing state start fresh with its new voice.
        SysAudioSampleAddRef(source->Sample());
        *out = new Buffer(source->Flags(), source->Sample(), source->Format(), source->Hardware());
        return SYS_DS_OK;
    }

    SysHResult GetSpeakerConfig(uint32_t* config) override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if (!config)
            return SYS_DSERR_INVALIDPARAM;
        *config = D().speakerConfig;
        return SYS_DS_OK;
    }

    SysHResult SetSpeakerConfig(uint32_t config) override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if ((config & 0xFF) < SYS_DSSPEAKER_HEADPHONE || (config & 0xFF) > SYS_DSSPEAKER_7POINT1)
            return SYS_DSERR_INVALIDPARAM;
        D().speakerConfig = config;
        return SYS_DS_OK;
    }

    SysHResult SetCooperativeLevel(SysHwnd window, uint32_t level) override {
        Hold hold(D().lock);
        if (SysHResult error = Gate())
            return error;
        if (!window || (level != SYS_DSSCL_NORMAL && level != SYS_DSSCL_PRIORITY))
            return SYS_DSERR_INVALIDPARAM;
        if (level == SYS_DSSCL_PRIORITY && D().setup.refusePriority)
            return SYS_DSERR_GENERIC;
        D().cooperativeLevel = level;
        return SYS_DS_OK;
    }

private:
    std::atomic<uint32_t> m_refs{1};
};

std::string OutputDescription() {
    const char* name = SysAudioOutputName();
    return std::strcmp(name, "sdl") == 0 ? "SDL2 audio output" : std::string("Mixer output \"") + name + "\"";
}

// Compares the last part of path, ignoring the case of A-Z: "C:\drivers\ZVMIXER.SYS" matches
// "zvmixer.sys". An empty module matches nothing.
bool SameFileName(const char* path, const std::string& module) {
    if (!path || module.empty())
        return false;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    if (std::strlen(name) != module.size())
        return false;
    for (size_t i = 0; i < module.size(); ++i) {
        char a = name[i], b = module[i];
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

}  // namespace

SysHResult SysDirectSoundCreate8(const SysGuid* device, SysDirectSound8** out, void* outer) {
    bool chooseOutput = false;
    {
        Ds& d = D();
        Hold hold(d.lock);
        if (SysHResult error = Gate())
            return error;
        if (!out || outer)
            return SYS_DSERR_INVALIDPARAM;
        *out = nullptr;
        if (device && !SysGuidEqual(*device, DS_DEVICE_GUID) && !SysGuidEqual(*device, SYS_DSDEVID_DEFAULTPLAYBACK))
            return SYS_DSERR_NODRIVER;
        // The count before the increment: 0 makes this the first device, which picks the output.
        chooseOutput = d.devices++ == 0;
        d.speakerConfig = d.setup.speakerConfig;
        *out = new Device;
    }
    // Outside the lock: starting an output may take a while. A test that
    // renders has made its output current already.
    if (chooseOutput && std::strcmp(SysAudioOutputName(), "null") == 0) {
        // An output still named "null" after the choice is not owned, so the last device's Release
        // will not end it.
        const bool own = std::strcmp(SysAudioChooseOutput(), "null") != 0;
        Hold hold(D().lock);
        D().ownsOutput = own;
    }
    return SYS_DS_OK;
}

SysHResult SysDirectSoundEnumerateA(SysDsEnumerateCallback callback, void* context) {
    // Copied under the lock and used after it, so the callback runs without the lock and may call
    // back into this library.
    std::string description, module;
    {
        Ds& d = D();
        Hold hold(d.lock);
        if (SysHResult error = Gate())
            return error;
        if (!callback)
            return SYS_DSERR_INVALIDPARAM;
        description = d.description.empty() ? OutputDescription() : d.description;
        module = d.module;
        if (d.setup.enumerateNothing)
            return SYS_DS_OK;
    }
    // The first entry has a null GUID and stands for the default device. A callback that returns
    // false here is not called for the device itself.
    if (!callback(nullptr, "Primary Sound Driver", "", context))
        return SYS_DS_OK;
    SysGuid guid = DS_DEVICE_GUID;
    callback(&guid, description.c_str(), module.c_str(), context);
    return SYS_DS_OK;
}

SysHResult SysGetDeviceID(const SysGuid* source, SysGuid* out) {
    Hold hold(D().lock);
    if (SysHResult error = Gate())
        return error;
    if (!source || !out)
        return SYS_DSERR_INVALIDPARAM;
    if (SysGuidEqual(*source, SYS_DSDEVID_DEFAULTPLAYBACK) || SysGuidEqual(*source, DS_DEFAULT_VOICE_PLAYBACK) ||
        SysGuidEqual(*source, DS_DEVICE_GUID)) {
        *out = DS_DEVICE_GUID;
        return SYS_DS_OK;
    }
    return SYS_DSERR_INVALIDPARAM;
}

void SysDsRegisterLibrary() {
    // Static, because the registry keeps the pointer. A caller must cast each entry back to its
    // real signature before calling it.
    static const SysDlExport s_exports[] = {
        {"DirectSoundCreate8", reinterpret_cast<SysFarProc>(&SysDirectSoundCreate8)},
        {"DirectSoundEnumerateA", reinterpret_cast<SysFarProc>(&SysDirectSoundEnumerateA)},
        {"GetDeviceID", reinterpret_cast<SysFarProc>(&SysGetDeviceID)},
    };
    // The count must match the table: an entry beyond it would not be found.
    SysDlRegister("dsound.dll", s_exports, 3);
}

bool SysFileVersionInfo(const char* path, SysFileVersion* version) {
    Ds& d = D();
    Hold hold(d.lock);
    // Does not pass Gate. A path whose file name is not the driver's module is refused and version
    // is left alone.
    if (!version || !SameFileName(path, d.module))
        return false;
    *version = SysFileVersion{};
    version->versionMs = d.setup.versionMs;
    version->versionLs = d.setup.versionLs;
    version->resourceBytes = d.setup.resourceBytes;
    version->english = d.setup.english;
    // Leaves room for the terminator: a longer name is cut to the field's size less one.
    const size_t n = std::min(d.company.size(), sizeof version->company - 1);
    std::memcpy(version->company, d.company.data(), n);
    version->company[n] = '\0';
    return true;
}

// Runs while D() is still building its Ds, whose members start from this, so it must not call D().
SysDsSetup SysDsDefaultSetup() {
    SysDsSetup setup{};
    setup.description = nullptr;
    setup.module = "zvmixer.sys";
    setup.versionMs = 0x00010000;
    setup.versionLs = 0;
    setup.resourceBytes = 1024;
    setup.english = true;
    setup.company = "Zavrenne client audio";
    setup.speakerConfig = SYS_DSSPEAKER_STEREO;
    return setup;
}

void SysDsSetSetup(const SysDsSetup& setup) {
    Ds& d = D();
    Hold hold(d.lock);
    d.setup = setup;
    d.description = setup.description ? setup.description : "";
    // An empty module makes SysFileVersionInfo refuse each path; an empty description makes
    // enumeration name the current output.
    d.module = setup.module ? setup.module : "";
    d.company = setup.company ? setup.company : "";
    // The texts are kept here; the pointers are not.
    d.setup.description = nullptr;
    d.setup.module = nullptr;
    d.setup.company = nullptr;
}

// nth counts from 1, and 0 switches the plan off. Each call also revives a driver that had failed
// for good.
void SysDsFailCall(uint32_t nth, SysHResult error, bool forGood) {
    Hold hold(D().lock);
    D().failNth = nth;
    D().failError = error;
    D().failForGood = forGood;
    D().failedForGood = SYS_DS_OK;
}

void SysDsFailCommit(uint32_t nth) {
    Hold hold(D().lock);
    D().commitFailNth = nth;
}

void SysDsLoseBuffers(uint32_t count) {
    Hold hold(D().lock);
    D().lostLocks = count;
}

// Puts back the setup and the planned failures; devices, buffers, the listener and the recorded
// last values stay.
void SysDsResetSetup() {
    SysDsSetSetup(SysDsDefaultSetup());
    SysDsFailCall(0, SYS_DS_OK, false);
    SysDsFailCommit(0);
    SysDsLoseBuffers(0);
}

// A copy taken under the lock. It does not pass Gate, so looking at the state cannot use up a
// planned failure.
SysDsState SysDsGetState() {
    Ds& d = D();
    Hold hold(d.lock);
    SysDsState state{};
    state.devices = d.devices;
    state.buffers = uint32_t(d.buffers.size());
    state.hardwareBuffers = d.hardware2d + d.hardware3d;
    state.cooperativeLevel = d.cooperativeLevel;
    state.speakerConfig = d.speakerConfig;
    state.lastDescSize = d.lastDescSize;
    state.lastAlgorithm = d.lastAlgorithm;
    state.lastFlags = d.lastFlags;
    state.lastSet = d.lastSet;
    state.lastSetId = d.lastSetId;
    state.lastSetBytes = d.lastSetBytes;
    state.commits = d.commits;
    state.distanceFactor = d.distanceFactor;
    state.rolloffFactor = d.rolloff;
    return state;
}
