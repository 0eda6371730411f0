// The mixer: samples, voices, the listener and the mix itself.
//
// A voice's cursor is a 32.32 fixed-point frame position, so that moving a
// voice on without mixing it (the "null" output, silent voices) lands on
// exactly the frame the mix would have reached.
#include "sys/audio/audio_internal.h"

#include "sys/time/sysclock.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

// Sound data shared by reference count: the creator starts with one reference and each voice takes
// its own, so a sample outlives its creator's release while a voice still uses it. Channels, rate
// and frame count are set at creation, and the mixer relies on data holding frames * channels
// values.
struct SysAudioSampleRec {
    std::atomic<uint32_t> refs{1};
    uint32_t channels = 1;
    uint32_t rate = SYS_AUDIO_RATE;
    uint32_t flags = 0;
    uint32_t frames = 0;
    // Bytes per frame over both channels: 2 for mono, 4 for stereo. Byte offsets from callers are
    // turned into frames with it.
    uint32_t blockAlign = 2;
    std::vector<int16_t> data;   // under the mixer's mutex once shared

    // The open lock, under the mixer's mutex; the staging memory itself
    // belongs to the thread that locked until it unlocks.
    bool locked = false;
    // A locked range may wrap past the end of the data. The first part runs from lockOffset, the
    // second from byte 0. Locking 50 bytes at offset 80 of a 100-byte sample gives lockFirst 20
    // and lockSecond 30, which lie one after the other in staging.
    uint32_t lockOffset = 0;
    uint32_t lockFirst = 0;
    uint32_t lockSecond = 0;
    std::vector<uint8_t> staging;

    uint32_t Bytes() const { return frames * blockAlign; }
};

namespace {

constexpr uint32_t VOICE_MAGIC = 0x766f6963;   // 'voic'
constexpr uint32_t BLOCK_FRAMES = 1024;
// One whole frame in 32.32, and so the step of a sample whose rate equals the mix's.
constexpr uint64_t FRAC_ONE = uint64_t(1) << 32;

}  // namespace

// One playing instance of a sample. The cursor stays below the sample's end between calls, and
// step must change whenever rate does, since the mix reads only step.
struct SysAudioVoiceRec {
    uint32_t magic = VOICE_MAGIC;
    SysAudioSample sample = nullptr;
    uint64_t pos = 0;    // frames, 32.32
    uint64_t step = FRAC_ONE;
    float rate = 0.0f;
    bool playing = false;
    // Separate from playing: a paused voice still counts as playing and keeps its cursor, but both
    // the mix and the silent advance pass it over.
    bool paused = false;
    bool loop = false;
    bool is3d = false;
    bool muteAtMax = false;
    float gain = 1.0f;
    float channelLeft = 1.0f;
    float channelRight = 1.0f;
    SysAudioVec position{0.0f, 0.0f, 0.0f};
    float minDistance = 1.0f;
    float maxDistance = 1e9f;
};

namespace ISysAudio {

namespace {

// All state the public calls and the output's thread share, guarded by lock. The voice pointers
// are entered by SysAudioVoiceCreate and taken out by SysAudioVoiceDestroy, which also frees the
// record.
struct Mixer {
    std::mutex lock;
    std::vector<SysAudioVoiceRec*> voices;
    SysAudioVec listener{0.0f, 0.0f, 0.0f};
    SysAudioVec front{0.0f, 0.0f, 1.0f};
    SysAudioVec up{0.0f, 1.0f, 0.0f};
    float rolloff = 1.0f;
    float distanceFactor = 1.0f;
    bool clockDriven = false;
    uint64_t anchorNs = 0;      // clock time of frame 0 of the clock-driven count
    uint64_t framesDone = 0;    // frames moved on since the anchor
    // Interleaved left and right sums for one block, allocated once so that mixing itself
    // allocates nothing.
    std::vector<float> acc = std::vector<float>(BLOCK_FRAMES * SYS_AUDIO_CHANNELS);
};

// Never destroyed: an output's thread may still mix while statics go.
Mixer& M() {
    static Mixer* s_mixer = new Mixer;
    return *s_mixer;
}

// Turns NaN, infinities and negative values into 0, which is silence. There is no upper limit:
// gains above 1 pass, and ToPcm saturates the sum.
float Sane(float value) { return std::isfinite(value) && value > 0.0f ? value : 0.0f; }

// Source frames per output frame in 32.32, rounded to nearest: 22050 gives half a frame
// (0x80000000), 88200 gives two. The product is taken in double because a float's 24 bits could
// not hold the fraction.
uint64_t StepOf(float rate) {
    return static_cast<uint64_t>(std::llround(static_cast<double>(rate) * double(FRAC_ONE) / SYS_AUDIO_RATE));
}

// Frames a one-shot or loop has left to give: where the cursor goes at the
// end of the sample.
void AtEnd(SysAudioVoiceRec* v, uint64_t end) {
    // A loop keeps what it overshot, so its timing does not drift: in a 10-frame sample 10.25
    // becomes 0.25. A one-shot rewinds, so the next play starts from the beginning.
    if (v->loop) {
        v->pos %= end;
    } else {
        v->playing = false;
        v->pos = 0;
    }
}

// Moves the cursor without producing sound. It must end where MixVoice would for the same number
// of frames, including the wrap or stop at the end, or silent and audible voices would drift
// apart.
void Advance(SysAudioVoiceRec* v, uint32_t frames) {
    const uint64_t end = uint64_t(v->sample->frames) << 32;
    // An empty sample has no position to wrap to, and the modulo below would divide by zero. A
    // loop stays playing with its cursor unmoved; a one-shot ends at once.
    if (end == 0) {
        if (!v->loop)
            v->playing = false;
        return;
    }
    // 64-bit step times 32-bit frames needs up to 96 bits, so the sum is formed in 128.
    unsigned __int128 pos = (unsigned __int128)v->step * frames + v->pos;
    if (pos >= end) {
        if (v->loop) {
            // The modulo folds any number of passes at once: a 10-frame loop at frame 8 moved on
            // by 25 frames reaches 33 and lands on 3.
            v->pos = static_cast<uint64_t>(pos % end);
        } else {
            v->playing = false;
            v->pos = 0;
        }
    } else {
        v->pos = static_cast<uint64_t>(pos);
    }
}

// The interpolation weight of the fraction: 24 bits, exact in a float.
inline float Weight(uint64_t pos) {
    // Dropping the low 8 bits leaves a value below 2^24, which a float holds without rounding, and
    // the scale is a power of two. A fraction of 0x80000000 becomes 0.5; the result is always
    // below 1.
    return static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(pos) >> 8)) * (1.0f / 16777216.0f);
}

// n frames whose both interpolation partners lie inside the sample, four
// at a time: each frame's two partners come in one 32-bit load, and the
// weights step as 32-bit fractions (exactly the low half of the cursor).
// The arithmetic per frame is the scalar tail's, so block sizes never change
// the result.
void SpanMono(const int16_t* d, uint64_t pos, uint64_t step, uint32_t n, float gl, float gr, float* acc) {
    const __m128 vgl = _mm_set1_ps(gl);
    const __m128 vgr = _mm_set1_ps(gr);
    uint32_t k = 0;
    // At a step of exactly one frame from a whole position every weight is 0, so interpolation
    // would return the first partner unchanged. This path leaves it out and gives the same values.
    if (step == FRAC_ONE && static_cast<uint32_t>(pos) == 0) {
        const int16_t* s = d + (pos >> 32);
        for (; k + 4 <= n; k += 4) {
            const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + k));
            // Pairing each sample with itself puts it in the upper half of a 32-bit lane; the
            // arithmetic shift then brings it down with its sign.
            const __m128 x = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(four, four), 16));
            const __m128 l = _mm_mul_ps(x, vgl);
            const __m128 r = _mm_mul_ps(x, vgr);
            // Interleaves the two channels as l0 r0 l1 r1 and adds to what earlier voices left;
            // the next line does frames 2 and 3.
            _mm_storeu_ps(acc + 2 * k, _mm_add_ps(_mm_loadu_ps(acc + 2 * k), _mm_unpacklo_ps(l, r)));
            _mm_storeu_ps(acc + 2 * k + 4, _mm_add_ps(_mm_loadu_ps(acc + 2 * k + 4), _mm_unpackhi_ps(l, r)));
        }
        for (; k < n; ++k) {
            const float x = s[k];
            acc[2 * k] += x * gl;
            acc[2 * k + 1] += x * gr;
        }
        return;
    }
    const __m128 unit = _mm_set1_ps(1.0f / 16777216.0f);
    // The casts keep only the low 32 bits, the fraction of each of the four cursors. Whole frames
    // are tracked in pos alone, so these lanes may wrap freely.
    __m128i frac = _mm_setr_epi32(static_cast<int32_t>(pos), static_cast<int32_t>(pos + step),
                                  static_cast<int32_t>(pos + 2 * step), static_cast<int32_t>(pos + 3 * step));
    const __m128i fracStep = _mm_set1_epi32(static_cast<int32_t>(4 * step));
    for (; k + 4 <= n; k += 4) {
        int32_t pair[4];
        // Copies d[i] and d[i + 1] together; memcpy because an odd i is not aligned for a 32-bit
        // read.
        std::memcpy(&pair[0], d + (pos >> 32), 4);
        std::memcpy(&pair[1], d + ((pos + step) >> 32), 4);
        std::memcpy(&pair[2], d + ((pos + 2 * step) >> 32), 4);
        std::memcpy(&pair[3], d + ((pos + 3 * step) >> 32), 4);
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair));
        // The low half of each pair is the earlier sample. Shifting it up and back down extends
        // its sign; the next line takes the later sample from the high half.
        const __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16));
        const __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16));
        // The same shift and scale as Weight, so vector and scalar frames get identical weights.
        const __m128 w = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(frac, 8)), unit);
        const __m128 x = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), w));
        const __m128 l = _mm_mul_ps(x, vgl);
        const __m128 r = _mm_mul_ps(x, vgr);
        _mm_storeu_ps(acc + 2 * k, _mm_add_ps(_mm_loadu_ps(acc + 2 * k), _mm_unpacklo_ps(l, r)));
        _mm_storeu_ps(acc + 2 * k + 4, _mm_add_ps(_mm_loadu_ps(acc + 2 * k + 4), _mm_unpackhi_ps(l, r)));
        frac = _mm_add_epi32(frac, fracStep);
        pos += 4 * step;
    }
    // The last one to three frames, or all of them when n is below four; pos already stands at
    // frame k.
    for (; k < n; ++k) {
        const uint32_t i = static_cast<uint32_t>(pos >> 32);
        const float a = d[i];
        const float b = d[i + 1];
        const float x = a + (b - a) * Weight(pos);
        acc[2 * k] += x * gl;
        acc[2 * k + 1] += x * gr;
        pos += step;
    }
}

// Has the same precondition as SpanMono: for every one of the n frames, the frame after the cursor
// must exist too. Both channels share one weight, and the partner of index 2i is 2i + 2, the same
// channel one frame later.
void SpanStereo(const int16_t* d, uint64_t pos, uint64_t step, uint32_t n, float gl, float gr, float* acc) {
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = static_cast<uint32_t>(pos >> 32);
        const float w = Weight(pos);
        const float al = d[2 * i], bl = d[2 * i + 2];
        const float ar = d[2 * i + 1], br = d[2 * i + 3];
        acc[2 * k] += (al + (bl - al) * w) * gl;
        acc[2 * k + 1] += (ar + (br - ar) * w) * gr;
        pos += step;
    }
}

// Combines the voice gain with each channel's gain. A 3-D voice multiplies distance and pan gains
// on top, so its channel gains still apply. Reads listener and voice state, so the mixer's mutex
// must be held.
void Gains(const Mixer& m, const SysAudioVoiceRec* v, float* gl, float* gr) {
    const float g = v->gain;
    *gl = g * v->channelLeft;
    *gr = g * v->channelRight;
    if (!v->is3d)
        return;
    const SysAudioVec d = {v->position.x - m.listener.x, v->position.y - m.listener.y,
                           v->position.z - m.listener.z};
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float dg = SysAudioDistanceGain(distance, v->minDistance, v->maxDistance, m.rolloff, v->muteAtMax);
    float pl, pr;
    SysAudioPanGains(SysAudio3dPan(m.listener, m.front, m.up, v->position), &pl, &pr);
    *gl *= dg * pl;
    *gr *= dg * pr;
}

// Adds n frames of one voice to acc and moves its cursor. It runs in spans up to the last frame,
// handles that frame singly, then wraps or stops.
void MixVoice(const Mixer& m, SysAudioVoiceRec* v, float* acc, uint32_t n) {
    float gl, gr;
    Gains(m, v, &gl, &gr);
    const SysAudioSampleRec* s = v->sample;
    // A silent voice still has to move on, so that it is at the right place once it becomes
    // audible. The empty-sample test also protects frames - 1 below from wrapping around.
    if ((gl == 0.0f && gr == 0.0f) || s->frames == 0) {
        Advance(v, n);
        return;
    }
    const uint64_t end = uint64_t(s->frames) << 32;
    // Start of the last frame. Any cursor below it has both its frame and the next inside the
    // data, which is what the span functions require.
    const uint64_t safeEnd = uint64_t(s->frames - 1) << 32;
    const int16_t* d = s->data.data();
    const bool stereo = s->channels == 2;
    uint32_t k = 0;
    while (k < n) {
        if (v->pos >= end) {
            AtEnd(v, end);
            // A one-shot that ended adds nothing more; the rest of the block keeps the other
            // voices' sums.
            if (!v->playing)
                return;
        }
        if (v->pos < safeEnd) {
            // Rounds up to count the output frames that start before safeEnd. With 10 frames, the
            // cursor at 7 and a step of 0.75, 2 / 0.75 gives 3: frames at 7, 7.75 and 8.5. The
            // next cursor, 9.25, belongs to the last-frame branch. The step must not be zero.
            const uint64_t fit = (safeEnd - v->pos + v->step - 1) / v->step;
            const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(fit, n - k));
            if (stereo)
                SpanStereo(d, v->pos, v->step, count, gl, gr, acc + 2 * k);
            else
                SpanMono(d, v->pos, v->step, count, gl, gr, acc + 2 * k);
            v->pos += count * v->step;
            k += count;
            continue;
        }
        // The last frame: its partner is the first frame of the next pass,
        // or itself when there is none.
        const uint32_t i = s->frames - 1;
        // In a one-frame sample safeEnd is 0, so every output frame comes through here with i and
        // j both 0, and the value is simply held.
        const uint32_t j = v->loop ? 0 : i;
        const float w = Weight(v->pos);
        if (stereo) {
            acc[2 * k] += (d[2 * i] + (d[2 * j] - d[2 * i]) * w) * gl;
            acc[2 * k + 1] += (d[2 * i + 1] + (d[2 * j + 1] - d[2 * i + 1]) * w) * gr;
        } else {
            const float x = d[i] + (d[j] - d[i]) * w;
            acc[2 * k] += x * gl;
            acc[2 * k + 1] += x * gr;
        }
        v->pos += v->step;
        ++k;
    }
    // Wraps or stops now rather than in the next block, so cursor and playing state read between
    // blocks agree with what Advance would have left.
    if (v->pos >= end)
        AtEnd(v, end);
}

// Rounds to nearest (even on ties) and saturates, eight at a time.
void ToPcm(const float* acc, int16_t* out, uint32_t count) {
    const __m128 top = _mm_set1_ps(32767.0f);
    const __m128 bottom = _mm_set1_ps(-32768.0f);
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128 lo = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(acc + i), top), bottom);
        const __m128 hi = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(acc + i + 4), top), bottom);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packs_epi32(_mm_cvtps_epi32(lo), _mm_cvtps_epi32(hi)));
    }
    for (; i < count; ++i) {
        const float x = std::max(std::min(acc[i], 32767.0f), -32768.0f);
        out[i] = static_cast<int16_t>(std::lrint(x));
    }
}

// The caller must hold the mutex. Works in blocks that fit acc: 2500 frames run as 1024, 1024 and
// 452. With an output buffer, all frames are written, as zeros where nothing plays.
void MixLocked(Mixer& m, int16_t* out, uint32_t frames) {
    while (frames) {
        const uint32_t n = std::min(frames, BLOCK_FRAMES);
        if (!out) {
            for (SysAudioVoiceRec* v : m.voices)
                if (v->playing && !v->paused)
                    Advance(v, n);
            frames -= n;
            continue;
        }
        float* acc = m.acc.data();
        std::fill(acc, acc + n * SYS_AUDIO_CHANNELS, 0.0f);
        // Voices are summed in float and clipped only once, after the last one, so loud voices
        // that partly cancel are not distorted separately.
        for (SysAudioVoiceRec* v : m.voices)
            if (v->playing && !v->paused)
                MixVoice(m, v, acc, n);
        ToPcm(acc, out, n * SYS_AUDIO_CHANNELS);
        out += n * SYS_AUDIO_CHANNELS;
        frames -= n;
    }
}

// Moves the voices to the clock's present time. The caller must hold the mutex; without the
// clock-driven mode it does nothing.
void CatchUpLocked(Mixer& m) {
    if (!m.clockDriven)
        return;
    // The target is always counted from the anchor, not from the last call, so rounding down never
    // adds up: calls at 1, 2 and 10 ms reach frames 44, 88 and 441. In 64 bits, nanoseconds times
    // the rate would overflow after less than five days.
    const uint64_t now = SysClock().monotonicNs();
    const uint64_t target =
        now < m.anchorNs
            ? 0
            : static_cast<uint64_t>((unsigned __int128)(now - m.anchorNs) * SYS_AUDIO_RATE / 1'000'000'000u);
    // A clock that went back (a test's clock put in the place of another)
    // counts from now, rather than holding every voice until it has caught
    // up with the old one.
    if (now < m.anchorNs || target < m.framesDone) {
        m.anchorNs = now;
        m.framesDone = 0;
        return;
    }
    if (target > m.framesDone) {
        uint64_t todo = target - m.framesDone;
        while (todo) {
            // MixLocked takes a 32-bit count, so a very long gap is passed on in pieces.
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(todo, 1u << 30));
            MixLocked(m, nullptr, n);
            todo -= n;
        }
        m.framesDone = target;
    }
    // Keep the count small: an hour of frames is exactly 3600 s of clock.
    constexpr uint64_t HOUR_FRAMES = uint64_t(SYS_AUDIO_RATE) * 3600;
    // Takes the same hour off both values, so the next target still differs from framesDone by the
    // same amount. Having done an hour of frames proves the anchor is at least an hour old, so it
    // cannot move past now.
    if (m.framesDone >= HOUR_FRAMES) {
        m.framesDone -= HOUR_FRAMES;
        m.anchorNs += 3600ull * 1'000'000'000ull;
    }
}

// The mixer's mutex, with the clock-driven voices brought up to now.
class Hold {
public:
    // The member takes the mutex before the body runs. Catching up first means a change made under
    // Hold applies from now on, not to time already passed. The mutex is not recursive, so code
    // under a Hold must not call a function that takes another.
    Hold() : m_hold(M().lock) { CatchUpLocked(M()); }

private:
    std::lock_guard<std::mutex> m_hold;
};

bool Valid(SysAudioVoice voice) { return voice && voice->magic == VOICE_MAGIC; }

}  // namespace

void SetClockDriven(bool on) {
    Mixer& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    // Setting the same state again must not move the anchor, or frames due since the last call
    // would be lost.
    if (on == m.clockDriven)
        return;
    // Has to come before the flag changes: when turning off, this is the last call that still sees
    // the mode on.
    CatchUpLocked(m);
    m.clockDriven = on;
    m.anchorNs = SysClock().monotonicNs();
    m.framesDone = 0;
}

// Takes the plain mutex, not Hold: the voices move by exactly the frames asked for, with no
// catching up to the clock.
void Mix(int16_t* out, uint32_t frames) {
    Mixer& m = M();
    std::lock_guard<std::mutex> hold(m.lock);
    MixLocked(m, out, frames);
}

}  // namespace ISysAudio

using namespace ISysAudio;

// ---------------------------------------------------------------------------
// Samples

SysAudioSample SysAudioSampleCreate(uint32_t channels, uint32_t samplesPerSec, uint32_t bytes, uint32_t flags,
                                    const void* data) {
    // Returns a sample with one reference held by the caller, or null for a bad format or failed
    // allocation.
    if ((channels != 1 && channels != 2) || samplesPerSec == 0)
        return nullptr;
    auto* s = new (std::nothrow) SysAudioSampleRec;
    if (!s)
        return nullptr;
    s->channels = channels;
    s->rate = samplesPerSec;
    s->flags = flags & SYS_AUDIO_SAMPLE_RING;
    s->blockAlign = 2 * channels;
    // An incomplete last frame is dropped: 10 bytes of stereo make 2 frames, and only 8 bytes are
    // read from data. Too few bytes for one frame give a valid, empty sample.
    s->frames = bytes / s->blockAlign;
    try {
        // Zero-filled, so a sample created without data is silence until it is written through a
        // lock.
        s->data.assign(size_t(s->frames) * channels, 0);
    } catch (const std::bad_alloc&) {
        delete s;
        return nullptr;
    }
    if (data && s->frames)
        std::memcpy(s->data.data(), data, s->Bytes());
    return s;
}

uint32_t SysAudioSampleAddRef(SysAudioSample sample) { return sample ? sample->refs.fetch_add(1) + 1 : 0; }

uint32_t SysAudioSampleRelease(SysAudioSample sample) {
    if (!sample)
        return 0;
    // fetch_sub returns the count before the change, so just one caller sees it reach 0 and
    // deletes.
    const uint32_t left = sample->refs.fetch_sub(1) - 1;
    if (left == 0)
        delete sample;
    return left;
}

uint32_t SysAudioSampleBytes(SysAudioSample sample) { return sample ? sample->Bytes() : 0; }
uint32_t SysAudioSampleChannels(SysAudioSample sample) { return sample ? sample->channels : 0; }
uint32_t SysAudioSampleRate(SysAudioSample sample) { return sample ? sample->rate : 0; }
bool SysAudioSampleIsRing(SysAudioSample sample) { return sample && (sample->flags & SYS_AUDIO_SAMPLE_RING); }

bool SysAudioSampleLock(SysAudioSample sample, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes,
                        void** second, uint32_t* secondBytes) {
    // Results are cleared first, so every failure below leaves null pointers and zero sizes.
    if (first)
        *first = nullptr;
    if (firstBytes)
        *firstBytes = 0;
    if (second)
        *second = nullptr;
    if (secondBytes)
        *secondBytes = 0;
    if (!sample || !first || !firstBytes)
        return false;
    const uint32_t size = sample->Bytes();
    if (bytes == 0 || bytes > size || offset >= size)
        return false;
    const uint32_t one = std::min(bytes, size - offset);
    const uint32_t two = bytes - one;
    // A range that wraps cannot be handed out without somewhere to put its second part; refusing
    // here leaves the sample unlocked.
    if (two && (!second || !secondBytes))
        return false;
    Hold hold;
    if (sample->locked)
        return false;
    try {
        // The caller writes into this copy while the mixer goes on playing the old data. It is
        // filled with the present contents, so bytes left untouched go back unchanged on unlock.
        sample->staging.resize(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(sample->data.data());
    std::memcpy(sample->staging.data(), data + offset, one);
    if (two)
        std::memcpy(sample->staging.data() + one, data, two);
    sample->locked = true;
    sample->lockOffset = offset;
    sample->lockFirst = one;
    sample->lockSecond = two;
    *first = sample->staging.data();
    *firstBytes = one;
    if (two) {
        *second = sample->staging.data() + one;
        *secondBytes = two;
    }
    return true;
}

bool SysAudioSampleUnlock(SysAudioSample sample, void* first, uint32_t firstBytes, void* second,
                          uint32_t secondBytes) {
    if (!sample)
        return false;
    Hold hold;
    // Only the pointers handed out by the lock are accepted. A refused call leaves the lock open
    // and the data as it was.
    if (!sample->locked || first != sample->staging.data())
        return false;
    if (second && (sample->lockSecond == 0 || second != sample->staging.data() + sample->lockFirst))
        return false;
    auto* data = reinterpret_cast<uint8_t*>(sample->data.data());
    // Sizes may be smaller than what was locked, and then only that much is written back; larger
    // ones are cut to the locked part. Holding the mutex keeps the mixer from reading a
    // half-copied range.
    std::memcpy(data + sample->lockOffset, sample->staging.data(), std::min(firstBytes, sample->lockFirst));
    if (second)
        std::memcpy(data, sample->staging.data() + sample->lockFirst, std::min(secondBytes, sample->lockSecond));
    sample->locked = false;
    return true;
}

// ---------------------------------------------------------------------------
// Voices

SysAudioVoice SysAudioVoiceCreate(SysAudioSample sample) {
    if (!sample)
        return nullptr;
    auto* v = new (std::nothrow) SysAudioVoiceRec;
    if (!v)
        return nullptr;
    SysAudioSampleAddRef(sample);
    v->sample = sample;
    // The voice starts at its sample's own rate, limited to the allowed range, and not yet
    // playing.
    v->rate = static_cast<float>(sample->rate);
    v->rate = std::clamp(v->rate, SYS_AUDIO_RATE_MIN, SYS_AUDIO_RATE_MAX);
    v->step = StepOf(v->rate);
    // Taken only once the record is complete, since the output's thread may walk the list as soon
    // as it is entered.
    Hold hold;
    M().voices.push_back(v);
    return v;
}

void SysAudioVoiceDestroy(SysAudioVoice voice) {
    if (!Valid(voice))
        return;
    {
        Hold hold;
        auto& voices = M().voices;
        auto it = std::find(voices.begin(), voices.end(), voice);
        // Fills the gap with the last entry instead of shifting the rest; the list's order carries
        // no meaning.
        if (it != voices.end()) {
            *it = voices.back();
            voices.pop_back();
        }
        voice->magic = 0;
    }
    // Runs after the voice has left the list, when the mixer can no longer reach its sample. This
    // may free the sample, and must come before the delete because it reads the voice.
    SysAudioSampleRelease(voice->sample);
    delete voice;
}

SysAudioSample SysAudioVoiceSample(SysAudioVoice voice) { return Valid(voice) ? voice->sample : nullptr; }

void SysAudioVoicePlay(SysAudioVoice voice, bool loop) {
    if (!Valid(voice))
        return;
    Hold hold;
    // Plays from the present cursor without rewinding and leaves paused as it is, so a paused
    // voice stays silent until it is resumed.
    voice->playing = true;
    voice->loop = loop;
}

void SysAudioVoiceStop(SysAudioVoice voice) {
    if (!Valid(voice))
        return;
    Hold hold;
    // The cursor stays where it is, so a later play continues there; only a one-shot reaching its
    // end rewinds.
    voice->playing = false;
}

void SysAudioVoicePause(SysAudioVoice voice, bool paused) {
    if (!Valid(voice))
        return;
    Hold hold;
    voice->paused = paused;
}

void SysAudioVoiceSetLoop(SysAudioVoice voice, bool loop) {
    if (!Valid(voice))
        return;
    Hold hold;
    voice->loop = loop;
}

bool SysAudioVoiceIsPlaying(SysAudioVoice voice) {
    if (!Valid(voice))
        return false;
    // Taking Hold before reading matters in clock-driven mode: a one-shot whose time has run out
    // is stopped here and reported as such.
    Hold hold;
    return voice->playing;
}

bool SysAudioVoiceIsLooping(SysAudioVoice voice) {
    if (!Valid(voice))
        return false;
    Hold hold;
    return voice->loop;
}

uint32_t SysAudioVoiceGetCursor(SysAudioVoice voice) {
    if (!Valid(voice))
        return 0;
    Hold hold;
    // Whole frames only, in bytes: a stereo cursor at 10.5 reads as 40.
    return static_cast<uint32_t>(voice->pos >> 32) * voice->sample->blockAlign;
}

void SysAudioVoiceSetCursor(SysAudioVoice voice, uint32_t bytes) {
    if (!Valid(voice))
        return;
    Hold hold;
    // Rounds down to a whole frame, so byte 43 of stereo is frame 10. A position at or past the
    // end goes to the start, keeping the cursor inside the sample.
    const uint32_t frame = bytes / voice->sample->blockAlign;
    voice->pos = frame < voice->sample->frames ? uint64_t(frame) << 32 : 0;
}

void SysAudioVoiceSetGain(SysAudioVoice voice, float gain) {
    if (!Valid(voice))
        return;
    Hold hold;
    voice->gain = Sane(gain);
}

void SysAudioVoiceSetChannelGains(SysAudioVoice voice, float left, float right) {
    if (!Valid(voice))
        return;
    Hold hold;
    voice->channelLeft = Sane(left);
    voice->channelRight = Sane(right);
}

void SysAudioVoiceSetRate(SysAudioVoice voice, float samplesPerSec) {
    // NaN would pass through clamp and reach the step; infinities are let through because clamp
    // limits them.
    if (!Valid(voice) || std::isnan(samplesPerSec))
        return;
    Hold hold;
    voice->rate = std::clamp(samplesPerSec, SYS_AUDIO_RATE_MIN, SYS_AUDIO_RATE_MAX);
    voice->step = StepOf(voice->rate);
}

float SysAudioVoiceGetRate(SysAudioVoice voice) {
    if (!Valid(voice))
        return 0.0f;
    Hold hold;
    return voice->rate;
}

void SysAudioVoiceSet3d(SysAudioVoice voice, bool on) {
    if (!Valid(voice))
        return;
    Hold hold;
    voice->is3d = on;
}

void SysAudioVoiceSetPosition(SysAudioVoice voice, SysAudioVec position) {
    if (!Valid(voice) || !std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return;
    Hold hold;
    voice->position = position;
}

void SysAudioVoiceSetDistances(SysAudioVoice voice, float minDistance, float maxDistance) {
    if (!Valid(voice) || std::isnan(minDistance) || std::isnan(maxDistance))
        return;
    Hold hold;
    // The minimum is raised above zero first, then the maximum to at least that minimum: 5 and 2
    // become 5 and 5.
    voice->minDistance = std::max(minDistance, 1e-6f);
    voice->maxDistance = std::max(maxDistance, voice->minDistance);
}

void SysAudioVoiceSetMuteAtMax(SysAudioVoice voice, bool mute) {
    if (!Valid(voice))
        return;
    Hold hold;
    voice->muteAtMax = mute;
}

// ---------------------------------------------------------------------------
// The listener

void SysAudioListenerSet(SysAudioVec position, SysAudioVec front, SysAudioVec up) {
    // All nine values are checked before any is stored, so a bad one leaves the whole listener as
    // it was.
    for (float f : {position.x, position.y, position.z, front.x, front.y, front.z, up.x, up.y, up.z})
        if (!std::isfinite(f))
            return;
    Hold hold;
    M().listener = position;
    M().front = front;
    M().up = up;
}

void SysAudioListenerSetRolloff(float rolloff) {
    if (std::isnan(rolloff))
        return;
    Hold hold;
    M().rolloff = std::clamp(rolloff, 0.0f, 10.0f);
}

void SysAudioListenerSetDistanceFactor(float metresPerUnit) {
    if (!(std::isfinite(metresPerUnit) && metresPerUnit > 0.0f))
        return;
    Hold hold;
    M().distanceFactor = metresPerUnit;
}

float SysAudioListenerGetDistanceFactor() {
    Hold hold;
    return M().distanceFactor;
}

// Counts every voice that exists, stopped and paused ones included.
uint32_t SysAudioVoiceCount() {
    Hold hold;
    return static_cast<uint32_t>(M().voices.size());
}
