// The decode thread and its tasks.
#include "engine/sound/sndthread.h"

#include "core/error/error.h"
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/musicplugin.h"
#include "engine/sound/sndfile.h"
#include "engine/sound/sndfilter.h"
#include "engine/sound/sndinfo.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndutility.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"
#include "sys/time/sysclock.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

// A full decode's PCM starts at this many bytes, or at about what its data
// decodes to, up to the second figure.
constexpr size_t SND_DECODE_FIRST_PCM = 65536;
// This caps the first reservation only, as Reserve still doubles past it while a long file
// decodes. From 1,525,202 bytes of data upwards, eleven times the size exceeds this figure, so
// such files start with 16 MiB.
constexpr size_t SND_DECODE_RESERVE_MAX = 16777216;

class CDecodeHandle;

// What every task has. The servicing thread owns a task's fields while it
// is pending; the game thread reads them once done is set and destroys the
// task only from the done list (or when the thread has stopped).
class CDecodeTask {
public:
    virtual ~CDecodeTask();
    // True while the task wants more service.
    virtual bool Service() = 0;
    // Milliseconds until the task wants its next service. A pass returns the smallest value among
    // the tasks that go on, so a task can be serviced sooner than it asked and must cope with
    // that.
    virtual uint32_t Interval() const = 0;
    // SndDecodePoll keeps the handle of a stream open after handing out its buffer, because a
    // stream whose handle is gone stops refilling.
    virtual bool IsStream() const { return false; }

    // Null once the caller has closed the handle, and for tasks submitted without one, such as
    // fades. It is atomic because the decode thread reads it while the game thread may clear it.
    std::atomic<CDecodeHandle*> handle{nullptr};
    uint32_t flags = 0;
    // The task's own reference, released in the destructor. It stays null when opening or decoding
    // failed, which is how SndDecodePoll reports a failure.
    CSndBuffer* buffer = nullptr;
    uint32_t bufferBytes = 0;
    // Set once buffer, bufferBytes and format can be read. For a stream that happens after the
    // ring's first fill, while the task is still pending, so done does not mean that the task is
    // in the done list.
    std::atomic<bool> done{false};
    SndWaveFormat format{};
    CSndFilter* meter = nullptr;
    // Set after callback and callbackUser. It also gives the task up: a stream stops refilling,
    // and SndDecodeCollect may destroy the task although its handle is still open.
    std::atomic<bool> hasCallback{false};
    SndDecodeCallback callback = nullptr;
    uintptr_t callbackUser = 0;
};

// The object behind an HDecodeTask. It and the task point at each other and whichever goes first
// clears the other's pointer, so either may outlive the other.
class CDecodeHandle final : public CRefObject {
public:
    ~CDecodeHandle() override {
        if (task)
            task->handle.store(nullptr);
    }
    // Null once the task has been destroyed; SndDecodePoll and SndDecodeSetCallback both test for
    // that.
    CDecodeTask* task = nullptr;
};

struct DecodeState {
    // Guards pending and done, not the tasks in them. A task being serviced is in neither list.
    SysCriticalSection lock;
    SysEvent* wake = nullptr;
    std::deque<CDecodeTask*> pending;
    std::deque<CDecodeTask*> done;
    std::atomic<bool> running{false};
    SysThread* thread = nullptr;
    // Taken from SndGetDevice at start. Task destructors release their buffers through it, so it
    // has to stay valid until SndDecodeStopThread has returned.
    CSndDevice* device = nullptr;
    bool threadless = false;
    std::atomic<uint32_t> fullDecodes{0};
    // False until the first collection after a start, so that one runs whatever lastCollectMs
    // holds.
    bool collected = false;
    uint32_t lastCollectMs = 0;

    DecodeState() {
        SysInitializeCriticalSection(&lock);
        wake = SysCreateEvent(false, false);
    }
};

// Allocated once and not destroyed, so the lock and the lists remain usable while other statics
// are torn down at exit.
DecodeState& State() {
    static DecodeState* s_state = new DecodeState();
    return *s_state;
}

CSndDevice* Device() { return State().device; }

// The callback comes last, when the buffer is released and the handle already reads as finished.
// It is skipped once running is false, so tasks destroyed by SndDecodeStopThread do not call back.
CDecodeTask::~CDecodeTask() {
    if (meter)
        SndFilterChainRelease(meter);
    if (buffer)
        Device()->Release(buffer);
    if (CDecodeHandle* h = handle.load())
        h->task = nullptr;
    if (State().running.load() && hasCallback.load() && callback)
        callback(callbackUser);
}

// A task that reads a sound file's data: it holds a lock on a duplicate of
// the file, so the data stays valid whatever happens to the cache entry.
class CFileTask : public CDecodeTask {
public:
    // Without a file there is no lock, and the caller must keep data valid until the task is
    // destroyed, since only the pointer is stored.
    CFileTask(HFile file, const void* data, uint32_t bytes) {
        if (file) {
            m_file = HandleDuplicate(file);
            uint32_t locked = 0;
            m_locked = FileLock(m_file, &locked);
        }
        m_data = static_cast<const uint8_t*>(data);
        m_bytes = bytes;
        m_header = SndFileReadHeader(m_data, m_bytes);
        m_stream = std::make_unique<Mp3Stream>();
    }
    ~CFileTask() override {
        if (m_file) {
            FileUnlock(m_file, m_locked);
            HandleClose(m_file);
        }
    }

protected:
    // Starts at the audio behind the file's header. Calling it again on the same stream rewinds to
    // the beginning, which is how loops restart; wf may be null then, as the format is already
    // known.
    bool Open(Mp3WaveFormat* wf) {
        const uint32_t offset = m_header.audioOffset;
        return Mp3Open(m_stream.get(), m_data + offset, m_bytes - offset, wf);
    }
    void TakeFormat(const Mp3WaveFormat& wf) {
        format.formatTag = wf.formatTag;
        format.channels = wf.channels;
        format.samplesPerSec = wf.samplesPerSec;
        format.avgBytesPerSec = wf.avgBytesPerSec;
        format.blockAlign = wf.blockAlign;
        format.bitsPerSample = wf.bitsPerSample;
        format.extraSize = wf.extraSize;
    }

    HFile m_file = nullptr;
    const void* m_locked = nullptr;
    const uint8_t* m_data = nullptr;
    uint32_t m_bytes = 0;
    SndFileHeader m_header;
    std::unique_ptr<Mp3Stream> m_stream;
};

// Decodes a whole file into PCM, a bounded number of frames per service so
// that several decodes share the thread, then makes the static buffer.
class CFullDecodeTask final : public CFileTask {
public:
    // Opening happens here, on the caller's thread, so the format is known before the task is
    // submitted and InitMeter can use it. Zero passes become one, since Service would otherwise
    // ask for more forever without decoding.
    CFullDecodeTask(HFile file, const void* data, uint32_t bytes, uint32_t passes)
        : CFileTask(file, data, bytes), m_passes(passes ? passes : 1) {
        Mp3WaveFormat wf{};
        m_opened = Open(&wf);
        if (m_opened) {
            TakeFormat(wf);
            // About what the data decodes to at 128 kbit/s.
            Reserve(std::min<size_t>(size_t(bytes) * 11, SND_DECODE_RESERVE_MAX));
        }
        State().fullDecodes.fetch_add(1);
    }
    ~CFullDecodeTask() override {
        FreePcm();
        State().fullDecodes.fetch_sub(1);
    }

    bool Service() override {
        // Data that did not open ends at the first service without a buffer, so the poller learns
        // of the failure in the usual way.
        if (!m_opened)
            return false;
        for (uint32_t i = 0; i < m_passes; ++i) {
            if (!Step()) {
                Finish();
                return false;
            }
        }
        return true;
    }
    uint32_t Interval() const override { return SND_DECODE_FULL_MS; }
    void InitMeter() {
        if (meter && m_opened)
            meter->Init(&format, m_bytes);
    }

private:
    // Room for one more step; the PCM grows by doubling without being
    // cleared first (the decoder writes every byte that counts).
    bool Reserve(size_t bytes) {
        // Doubles from the current capacity until the request fits: a 10,000 byte file asks for
        // 110,000 bytes, and the first 65,536 become 131,072. On failure the old block and its PCM
        // stay as they were, so Finish can still make a sound of what was decoded.
        if (bytes <= m_capacity)
            return true;
        size_t capacity = m_capacity ? m_capacity : SND_DECODE_FIRST_PCM;
        while (capacity < bytes)
            capacity *= 2;
        void* grown = std::realloc(m_pcm, capacity);
        if (!grown)
            return false;
        m_pcm = static_cast<uint8_t*>(grown);
        m_capacity = capacity;
        return true;
    }
    bool Step() {
        // A file that claims more than 4 GiB of PCM, or more than memory
        // holds, ends there.
        if (m_size >= 0xF0000000u || !Reserve(m_size + SND_DECODE_STEP_BYTES))
            return false;
        uint8_t* dst = m_pcm + m_size;
        uint32_t left = SND_DECODE_STEP_BYTES;
        const int result = Mp3DecodeFrame(m_stream.get(), &dst, &left);
        // Counted before the result is looked at, so anything written by the last call is kept.
        // The decoder lowers left by what it writes.
        m_size += SND_DECODE_STEP_BYTES - left;
        return result > 0;
    }
    // Cuts the bytes that SndFileDropBytes reports for the front and the back before the buffer is
    // made. If nothing remains, or the device refuses, buffer stays null. The PCM is freed here
    // rather than in the destructor because the task may wait a long time to be collected.
    void Finish() {
        uint32_t size = uint32_t(m_size);
        uint32_t front = 0, back = 0;
        SndFileDropBytes(m_header, size, format.blockAlign, &front, &back);
        size -= front + back;
        if (size) {
            const uint8_t* pcm = m_pcm + front;
            buffer = Device()->CreateSound(flags & ~SND_FLAG_STREAMING, &format, size, pcm);
            if (buffer) {
                bufferBytes = size;
                SndFilterChainProcess(meter, reinterpret_cast<const int16_t*>(pcm), size);
            }
        }
        FreePcm();
    }
    void FreePcm() {
        std::free(m_pcm);
        m_pcm = nullptr;
        m_size = m_capacity = 0;
    }

    uint32_t m_passes;
    bool m_opened = false;
    uint8_t* m_pcm = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Streams a source through a ring buffer that the sound plays looping: the
// first service makes and fills the ring, later ones refill what the play
// cursor has passed. Source gives the format, chunk and ring sizes
// (OpenSource) and fills (Fill: false once its data has ended, the rest
// zeroed).
template <class Source>
class TRingTask final : public Source {
public:
    using Source::Source;

    bool IsStream() const override { return true; }
    uint32_t Interval() const override { return SND_DECODE_STREAM_MS; }
    // The first call only opens and fills the ring. Setting done then lets the poller start the
    // sound while this task stays pending to refill it. Failure to open returns false, and the
    // pass sets done instead.
    bool Service() override {
        if (!m_opened) {
            m_opened = true;
            if (!OpenRing())
                return false;
            this->done.store(true);
            return Wanted();
        }
        return Refill() && Wanted();
    }

private:
    // A stream goes on only while somebody holds its handle and no callback is set. Closing the
    // handle is therefore the way to end one.
    bool Wanted() const { return this->handle.load() != nullptr && !this->hasCallback.load(); }

    bool OpenRing() {
        if (!this->OpenSource(&m_chunk, &m_ring))
            return false;
        this->flags |= SND_FLAG_STREAMING;
        CSndBuffer* ring = Device()->CreateSound(this->flags, &this->format, m_ring, nullptr);
        if (!ring)
            return false;
        if (this->meter)
            this->meter->Init(&this->format, m_ring);
        void *first = nullptr, *second = nullptr;
        uint32_t firstBytes = 0, secondBytes = 0;
        if (!Device()->Lock(ring, 0, m_ring, &first, &firstBytes, &second, &secondBytes)) {
            Device()->Release(ring);
            return false;
        }
        // A lock may come back in two parts where the range wraps. The result of the second fill
        // can be dropped, because the source remembers that its data has ended and the next Refill
        // sees it.
        const bool more = this->Fill(static_cast<uint8_t*>(first), firstBytes);
        if (second && secondBytes) {
            if (more)
                this->Fill(static_cast<uint8_t*>(second), secondBytes);
            else
                std::memset(second, 0, secondBytes);
        }
        Device()->Unlock(ring, first, firstBytes, second, secondBytes);
        this->buffer = ring;
        this->bufferBytes = m_ring;
        // The whole ring has just been filled, so the next byte to replace is the first one, as
        // soon as the play cursor has moved past it.
        m_writePos = 0;
        return true;
    }

    // Returns false when the stream needs no more service: its data has ended and the ring is
    // written to its end, or the lock failed. A play position that cannot be read is only tried
    // again at the next service.
    bool Refill() {
        CSndBuffer* buffer = this->buffer;
        uint32_t play = 0;
        if (!Device()->GetPlayPosition(buffer, &play))
            return true;
        play %= m_ring;
        // Bytes the cursor has played since the last write, across the wrap. With a ring of
        // 705,600, a write position of 698,544 and the cursor at 20,000, that is 27,056. Equal
        // positions give 0, so nothing is written.
        const uint32_t space = (play + m_ring - m_writePos) % m_ring;
        if (space <= m_chunk + SND_DECODE_RING_GAP)
            return true;
        // Whole chunks only, staying the gap behind the cursor. If 20,000 bytes are left after the
        // gap and a chunk is 7,056, 14,112 are written. The test above guarantees at least one
        // chunk.
        const uint32_t amount = (space - SND_DECODE_RING_GAP) / m_chunk * m_chunk;
        void *first = nullptr, *second = nullptr;
        uint32_t firstBytes = 0, secondBytes = 0;
        if (!Device()->Lock(buffer, m_writePos, amount, &first, &firstBytes, &second, &secondBytes))
            return false;
        bool more = this->Fill(static_cast<uint8_t*>(first), firstBytes);
        SndFilterChainProcess(this->meter, static_cast<const int16_t*>(first), firstBytes);
        if (second && secondBytes) {
            if (more)
                more = this->Fill(static_cast<uint8_t*>(second), secondBytes);
            else
                std::memset(second, 0, secondBytes);
            SndFilterChainProcess(this->meter, static_cast<const int16_t*>(second), secondBytes);
        }
        Device()->Unlock(buffer, first, firstBytes, second, secondBytes);
        // After the data has ended, zeros are still written until the ring's end is reached.
        // Otherwise the cursor would run into old sound there, as the buffer loops until
        // PlayToEnd.
        if (more || m_writePos + amount < m_ring) {
            m_writePos = (m_writePos + amount) % m_ring;
            return true;
        }
        Device()->PlayToEnd(buffer);
        return false;
    }

    bool m_opened = false;
    uint32_t m_chunk = 0;
    uint32_t m_ring = 0;
    uint32_t m_writePos = 0;
};

// A sound file's MP3 data as a stream's source.
class CMp3Source : public CFileTask {
public:
    CMp3Source(HFile file, const void* data, uint32_t bytes) : CFileTask(file, data, bytes) {}

protected:
    bool OpenSource(uint32_t* chunk, uint32_t* ring) {
        Mp3WaveFormat wf{};
        if (!Open(&wf))
            return false;
        TakeFormat(wf);
        *chunk = Mp3GetFrameBytes(format.samplesPerSec, format.channels, 2);
        *ring = *chunk * SND_DECODE_RING_CHUNKS;
        return true;
    }

    // Decodes into dest until it is full; at the end of the data a looping
    // or timed sound starts over. False once the data has ended (the rest
    // of dest is zeroed).
    bool Fill(uint8_t* dest, uint32_t bytes) {
        ASSERT_MSG(dest, "dest");
        uint8_t* dst = dest;
        uint32_t left = bytes;
        // Reaching the end of the data exactly when dest is full still returns true; the next call
        // finds the end and writes only zeros.
        while (left) {
            if (!m_ended) {
                const int result = Mp3DecodeFrame(m_stream.get(), &dst, &left);
                if (result == MP3_DECODE_PCM) {
                    m_producedSinceOpen = true;
                    continue;
                }
                // A file that decodes to nothing would start over forever.
                if (result == MP3_DECODE_NONE && (flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)) &&
                    m_producedSinceOpen && Open(nullptr)) {
                    // The restarted stream has to produce PCM again before it may start over once
                    // more.
                    m_producedSinceOpen = false;
                    continue;
                }
                // Final: later calls skip the decoder and only write zeros. A result that is
                // neither PCM nor MP3_DECODE_NONE ends even a looping sound here.
                m_ended = true;
            }
            std::memset(dst, 0, left);
            return false;
        }
        return !m_ended;
    }

private:
    bool m_ended = false;
    bool m_producedSinceOpen = false;
};

using CStreamTask = TRingTask<CMp3Source>;

// The music plug-in's output as a stream's source: one instance (token) of
// the plug-in, stopped when the task goes.
class CPluginSource : public CDecodeTask {
public:
    explicit CPluginSource(uint32_t token) : m_token(token) {}
    ~CPluginSource() override { SndMusicPluginStop(m_token); }

protected:
    bool OpenSource(uint32_t* chunk, uint32_t* ring) {
        SndWaveFormat wf{};
        if (!SndMusicPluginGetFormat(m_token, &wf))
            return false;
        // The format comes from outside code: only what the devices play.
        if (wf.formatTag != SND_WAVE_FORMAT_PCM || wf.bitsPerSample != 16 || wf.channels < 1 || wf.channels > 2 ||
            wf.samplesPerSec < 8000 || wf.samplesPerSec > 96000 || wf.blockAlign != wf.channels * 2 ||
            wf.avgBytesPerSec != wf.samplesPerSec * wf.blockAlign)
            return false;
        format = wf;
        format.extraSize = 0;
        // Four seconds of sound in the ring and a hundredth of that per chunk, both rounded down
        // to whole sample blocks. 44,100 Hz stereo gives 176,400 bytes a second, a ring of 705,600
        // and a chunk of 7,056. The chunk must not be zero, because Refill divides by it.
        const uint32_t bytes = uint32_t(uint64_t(wf.avgBytesPerSec) * 4000 / 1000);
        *ring = bytes / wf.blockAlign * wf.blockAlign;
        *chunk = *ring / 100 / wf.blockAlign * wf.blockAlign;
        return *chunk != 0;
    }

    bool Fill(uint8_t* dest, uint32_t bytes) {
        ASSERT_MSG(dest, "dest");
        // Writing less than asked is not the end; the rest is silence and the next call asks
        // again. Only a call that writes nothing ends the stream, and the plug-in is not asked
        // after that.
        const uint32_t written = m_ended ? 0 : SndMusicPluginGetData(m_token, dest, bytes);
        if (written < bytes)
            std::memset(dest + written, 0, bytes - written);
        if (!written)
            m_ended = true;
        return !m_ended;
    }

private:
    uint32_t m_token;
    bool m_ended = false;
};

using CPluginStreamTask = TRingTask<CPluginSource>;

// Brings a buffer's volume down to silence over the fade time.
class CFadeTask final : public CDecodeTask {
public:
    // Takes its own reference, so the caller may drop the buffer at once; the base destructor
    // releases it. A fade of 0 ms becomes 1 to keep the division in Service valid.
    CFadeTask(CSndBuffer* fading, uint32_t fadeMs, int32_t startAttenuation)
        : m_fadeMs(fadeMs ? fadeMs : 1), m_start(SysTimeGetTime()), m_attenuation(startAttenuation) {
        buffer = fading;
        Device()->AddRef(buffer);
    }
    uint32_t Interval() const override { return SND_DECODE_FADE_MS; }
    bool Service() override {
        // Worked out from the time passed, not from the number of services, so late passes do not
        // lengthen the fade. After 100 of 200 ms the level is 0.5; after 250 ms it is 0, which
        // sets silence and then ends the task.
        const float passed = float(SysTimeGetTime() - m_start) / float(m_fadeMs);
        const float level = passed >= 1.0f ? 0.0f : 1.0f - passed;
        int32_t attenuation = SndVolumeToAttenuation(level) + m_attenuation;
        if (attenuation < SND_ATTENUATION_SILENT)
            attenuation = SND_ATTENUATION_SILENT;
        Device()->SetVolume(buffer, attenuation);
        return level > 0.0f;
    }

private:
    uint32_t m_fadeMs;
    uint32_t m_start;
    int32_t m_attenuation;
};

// From here on the task belongs to the servicing thread, so its fields must be set before. Waking
// the thread also services the tasks already pending ahead of their interval.
void Submit(CDecodeTask* task) {
    DecodeState& s = State();
    SysEnterCriticalSection(&s.lock);
    s.pending.push_back(task);
    SysLeaveCriticalSection(&s.lock);
    SysSetEvent(s.wake);
}

// Call before Submit: a stream serviced without a handle would take itself for abandoned after its
// first fill.
HDecodeTask MakeHandle(CDecodeTask* task) {
    auto* object = new CDecodeHandle();
    object->task = task;
    task->handle.store(object);
    return HandleCreate(object, "HDecodeTask", SND_DECODE_TAG, nullptr, nullptr);
}

uint32_t ThreadProc(void*) {
    DecodeState& s = State();
    uint32_t wait = SYS_INFINITE;
    for (;;) {
        SysWaitForEvent(s.wake, wait);
        // Tested after each wake and before any service. A lost device ends the thread as well,
        // but SndDecodeStopThread is still needed to close it before the next start.
        if (!s.running.load() || s.device->IsLost())
            break;
        const uint32_t next = SndDecodeServicePass();
        wait = next == SND_DECODE_NO_SERVICE ? SYS_INFINITE : next;
    }
    return 0;
}

void DestroyAll(std::deque<CDecodeTask*>* tasks) {
    while (!tasks->empty()) {
        CDecodeTask* task = tasks->front();
        tasks->pop_front();
        delete task;
    }
}

}  // namespace

// The device and running are set before the thread exists, because ThreadProc reads both. In
// threadless mode no thread is made, and somebody has to call SndDecodeServicePass; the mode must
// be chosen before this call.
bool SndDecodeStartThread() {
    DecodeState& s = State();
    Mp3Startup();
    SndMusicPluginLoad();
    ASSERT_MSG(!s.thread, "!s_decodeThread");
    s.device = SndGetDevice();
    s.running.store(true);
    s.collected = false;
    if (s.threadless)
        return true;
    s.thread = SysCreateThread(ThreadProc, nullptr, 0, nullptr);
    ASSERT(s.thread);
    SysSetThreadName(s.thread, "DsDecodeThread");
    SysSetThreadPriority(s.thread, SYS_THREAD_PRIORITY_ABOVE_NORMAL);
    return true;
}

// The order matters: running is cleared before the wake so that the thread sees it, and the thread
// is joined before the lists are emptied, so no task is destroyed during its service. A pass under
// way is finished first.
void SndDecodeStopThread() {
    DecodeState& s = State();
    s.running.store(false);
    SysSetEvent(s.wake);
    if (s.thread) {
        SysWaitForThread(s.thread, SYS_INFINITE);
        SysCloseThread(s.thread);
        s.thread = nullptr;
    }
    SysEnterCriticalSection(&s.lock);
    std::deque<CDecodeTask*> pending, done;
    pending.swap(s.pending);
    done.swap(s.done);
    SysLeaveCriticalSection(&s.lock);
    // Handles still open survive this with a null task, and their next poll closes them and
    // reports no buffer.
    DestroyAll(&pending);
    DestroyAll(&done);
    // After the tasks, since destroying a plug-in stream calls SndMusicPluginStop.
    SndMusicPluginUnload();
}

void SndDecodeSetThreadless(bool threadless) { State().threadless = threadless; }

// Services each task that is pending at the start once and returns the shortest interval wanted,
// or SND_DECODE_NO_SERVICE when none goes on. One thread at a time may run it: count stays valid
// because nothing else takes tasks from pending meanwhile.
uint32_t SndDecodeServicePass() {
    DecodeState& s = State();
    uint32_t next = SND_DECODE_NO_SERVICE;
    SysEnterCriticalSection(&s.lock);
    // The tasks pending now; what is submitted meanwhile waits for the next
    // pass.
    size_t count = s.pending.size();
    while (count--) {
        CDecodeTask* task = s.pending.front();
        s.pending.pop_front();
        // Service runs without the lock, so submitting and collecting do not wait for a decode.
        SysLeaveCriticalSection(&s.lock);
        const bool more = task->Service();
        SysEnterCriticalSection(&s.lock);
        if (more) {
            s.pending.push_back(task);
            if (task->Interval() < next)
                next = task->Interval();
        } else {
            task->done.store(true);
            s.done.push_back(task);
        }
    }
    SysLeaveCriticalSection(&s.lock);
    return next;
}

HDecodeTask SndDecode(HFile file, const void* data, uint32_t bytes, uint32_t flags, CSndFilter* meter,
                      uint32_t passes) {
    ASSERT_MSG(data, "fileDataPtr");
    CDecodeTask* task;
    if (flags & SND_FLAG_STREAMING) {
        task = new CStreamTask(file, data, bytes);
    } else {
        auto* full = new CFullDecodeTask(file, data, bytes, passes);
        task = full;
        // A full decode already knows its format, so its meter is set up here; a stream's is set
        // up when the ring is opened. Each path takes one reference, which the task's destructor
        // releases.
        if (meter) {
            full->meter = meter;
            SndFilterChainAddRef(meter);
            full->InitMeter();
        }
    }
    task->flags = flags;
    if (meter && !task->meter) {
        task->meter = meter;
        SndFilterChainAddRef(meter);
    }
    HDecodeTask handle = MakeHandle(task);
    Submit(task);
    return handle;
}

// False means not ready yet, with bytes and format untouched. True with a null buffer means that
// nothing could be played. Otherwise the caller gets its own reference to the buffer and has to
// release it.
bool SndDecodePoll(HDecodeTask* handle, CSndBuffer** buffer, uint32_t* bytes, SndWaveFormat* format) {
    ASSERT(handle && *handle);
    ASSERT_MSG(format, "wfx");
    *buffer = nullptr;
    auto* object = static_cast<CDecodeHandle*>(HandleGetObject(*handle, SND_DECODE_TAG));
    CDecodeTask* task = object->task;
    if (!task) {
        HandleClose(*handle);
        *handle = nullptr;
        return true;
    }
    if (!task->done.load())
        return false;
    if (task->buffer) {
        Device()->AddRef(task->buffer);
        *buffer = task->buffer;
        *bytes = task->bufferBytes;
        *format = task->format;
    }
    // A full decode or a failure is finished with its handle, and closing it lets SndDecodeCollect
    // destroy the task. A working stream keeps it, and the caller closes it to end the stream.
    if (!(task->IsStream() && task->buffer)) {
        HandleClose(*handle);
        *handle = nullptr;
    }
    return true;
}

HDecodeTask SndDecodePlugin(uint32_t token) {
    CDecodeTask* task = new CPluginStreamTask(token);
    task->flags = SND_FLAG_STREAMING;
    HDecodeTask handle = MakeHandle(task);
    Submit(task);
    return handle;
}

void SndDecodeFadeOut(CSndBuffer* buffer, uint32_t fadeMs, int32_t startAttenuation) {
    ASSERT(buffer);
    Submit(new CFadeTask(buffer, fadeMs, startAttenuation));
}

// The callback runs when the task is destroyed, on the thread that calls SndDecodeCollect, or at
// once if the task is already gone. A null fn on a live task still gives the task up, without a
// call.
void SndDecodeSetCallback(HDecodeTask handle, SndDecodeCallback fn, uintptr_t userValue) {
    auto* object = static_cast<CDecodeHandle*>(HandleGetObject(handle, SND_DECODE_TAG));
    CDecodeTask* task = object->task;
    if (!task) {
        if (fn)
            fn(userValue);
        return;
    }
    task->callback = fn;
    task->callbackUser = userValue;
    task->hasCallback.store(true);
}

bool SndDecodeShouldStream(const void* data, uint32_t bytes, uint32_t flags) {
    if (bytes <= SND_STREAM_THRESHOLD)
        return false;
    const SndFileHeader header = SndFileReadHeader(data, bytes);
    // Large files with a header are decoded whole when they loop or are timed. Only the full
    // decode drops the bytes the header asks for; the stream plays everything.
    return !header.present || !(flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED));
}

bool SndDecodeOpens(const void* data, uint32_t bytes) {
    const SndFileHeader header = SndFileReadHeader(data, bytes);
    auto stream = std::make_unique<Mp3Stream>();
    return Mp3Open(stream.get(), static_cast<const uint8_t*>(data) + header.audioOffset, bytes - header.audioOffset,
                   nullptr);
}

// Destroys finished tasks that nobody holds or that have a callback. Force skips only the time
// check. The subtraction is unsigned, so it holds when the clock wraps.
void SndDecodeCollect(bool force) {
    DecodeState& s = State();
    const uint32_t now = SysTimeGetTime();
    if (!force && s.collected && now - s.lastCollectMs < SND_DECODE_COLLECT_MS)
        return;
    s.collected = true;
    s.lastCollectMs = now;
    std::deque<CDecodeTask*> finished;
    SysEnterCriticalSection(&s.lock);
    while (!s.done.empty()) {
        CDecodeTask* task = s.done.front();
        s.done.pop_front();
        if (!task->handle.load() || task->hasCallback.load()) {
            finished.push_back(task);
            continue;
        }
        // A task still held goes to the back and ends this collection; without the break a list of
        // held tasks would circle forever. With A held and B free, the first call only moves A,
        // and the next destroys B.
        s.done.push_back(task);
        break;
    }
    SysLeaveCriticalSection(&s.lock);
    // Outside the lock, because the destructors run callbacks and release buffers.
    DestroyAll(&finished);
}

// Counts full decodes from creation to destruction, so finished ones that are not yet collected
// are included.
uint32_t SndDecodeFullDecodes() { return State().fullDecodes.load(); }

// A task in the middle of its service is not counted, as it is out of the list for that time.
uint32_t SndDecodePendingCount() {
    DecodeState& s = State();
    SysEnterCriticalSection(&s.lock);
    const uint32_t n = uint32_t(s.pending.size());
    SysLeaveCriticalSection(&s.lock);
    return n;
}

uint32_t SndDecodeDoneCount() {
    DecodeState& s = State();
    SysEnterCriticalSection(&s.lock);
    const uint32_t n = uint32_t(s.done.size());
    SysLeaveCriticalSection(&s.lock);
    return n;
}
