/*
 * Implements a CSndDevice in memory: a call is checked against a map of numbered buffers, changes
 * the little state a test can observe, and is written down as text. Device calls and the test's
 * accessors meet in one State object, and each public method takes its mutex for its whole body.
 * State's helpers take no lock themselves and rely on the caller holding it. Device methods
 * receive buffer pointers and resolve them with Of, while the test's accessors go by number
 * through Find; a miss in either gives a neutral answer instead of a crash.
 */
#include "engine/sound/sndrecord_testing.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// One playable voice. Its flags, counters and volume are its own, but the sample bytes can be
// shared with duplicates.
class CRecordBuffer final : public CSndBuffer {
public:
    uint32_t number = 0;
    // The creator holds the first reference, so one Release without an AddRef destroys the buffer.
    uint32_t refs = 1;
    uint32_t flags = 0;
    SndWaveFormat format;
    // Shared ownership lets the bytes outlive the original buffer for as long as a duplicate still
    // uses them.
    std::shared_ptr<std::vector<uint8_t>> data;
    bool playing = false;
    bool looping = false;
    // Changed by SetPlayPosition alone; Play does not rewind it.
    uint32_t position = 0;
    int32_t volume = 0;
};

}  // namespace

struct CSndRecordDevice::State {
    // Not recursive: a public method that called another one while holding it would deadlock.
    // Shared work therefore belongs in the helpers below.
    mutable std::mutex lock;
    std::vector<std::string> calls;
    // Owns the buffers. An entry leaves when its reference count reaches zero or the device is
    // destroyed.
    std::map<uint32_t, CRecordBuffer*> buffers;
    // Only counts up, so the number of a destroyed buffer is not given to a later one and log
    // lines stay unambiguous.
    uint32_t nextNumber = 1;
    bool failCreate = false, failDuplicate = false, failStart = false, failLock = false, lost = false;
    uint32_t eaxLevel = 0, voices2d = 0, voices3d = 0, bufferCount = 0, speakers = 0;

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // Output past 255 characters is cut off by vsnprintf, which still terminates the string.
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        calls.emplace_back(line);
    }
    CRecordBuffer* Find(uint32_t n) const {
        auto it = buffers.find(n);
        return it == buffers.end() ? nullptr : it->second;
    }
    // The device's own buffer, or null (logged as #0) for a stranger.
    CRecordBuffer* Of(CSndBuffer* buffer) const {
        // Compares addresses and does not dereference the argument, so a pointer from another
        // device, a null or an already destroyed buffer can be looked up and yields null.
        for (const auto& [n, b] : buffers)
            if (b == buffer)
                return b;
        return nullptr;
    }
    // Hands ownership to the map. Callers do this after their failure checks, so a refused create
    // or duplicate leaves no gap in the numbering.
    CRecordBuffer* Add(CRecordBuffer* b) {
        b->number = nextNumber++;
        buffers[b->number] = b;
        return b;
    }
};

namespace {

uint32_t NumberOf(const CRecordBuffer* b) { return b ? b->number : 0; }

}  // namespace

CSndRecordDevice::CSndRecordDevice() : m_state(std::make_unique<State>()) {}

// Deletes what is left whatever its reference count, so a test need not release its buffers.
// Pointers it kept are dangling afterwards.
CSndRecordDevice::~CSndRecordDevice() {
    for (auto& [n, b] : m_state->buffers)
        delete b;
}

// Returns a copy made under the lock, so the test can walk it while other threads go on logging.
std::vector<std::string> CSndRecordDevice::Calls() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->calls;
}

// Matches from the first character of the line. "Play #1" also finds "Play #10 ..."; a trailing
// space in the prefix narrows it to one buffer.
std::vector<std::string> CSndRecordDevice::CallsStartingWith(const std::string& prefix) const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    std::vector<std::string> out;
    for (const std::string& call : m_state->calls)
        if (call.compare(0, prefix.size(), prefix) == 0)
            out.push_back(call);
    return out;
}

void CSndRecordDevice::ClearCalls() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->calls.clear();
}

// Adds no reference. The lock covers the lookup alone, so the pointer is good only until the
// buffer's last Release.
CSndBuffer* CSndRecordDevice::Buffer(uint32_t n) const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->Find(n);
}

uint32_t CSndRecordDevice::Number(CSndBuffer* buffer) const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return NumberOf(m_state->Of(buffer));
}

uint32_t CSndRecordDevice::LiveBuffers() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return static_cast<uint32_t>(m_state->buffers.size());
}

// Zero means that no such buffer exists, since a live one has at least one reference.
uint32_t CSndRecordDevice::RefCount(uint32_t n) const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    const CRecordBuffer* b = m_state->Find(n);
    return b ? b->refs : 0;
}

// Writes no log line and ignores an unknown number, as SetPlayPosition does.
void CSndRecordDevice::SetPlaying(uint32_t n, bool playing) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    if (CRecordBuffer* b = m_state->Find(n))
        b->playing = playing;
}

void CSndRecordDevice::SetPlayPosition(uint32_t n, uint32_t position) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    if (CRecordBuffer* b = m_state->Find(n))
        b->position = position;
}

bool CSndRecordDevice::Looping(uint32_t n) const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    const CRecordBuffer* b = m_state->Find(n);
    return b && b->looping;
}

int32_t CSndRecordDevice::Volume(uint32_t n) const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    const CRecordBuffer* b = m_state->Find(n);
    return b ? b->volume : 0;
}

// A snapshot of the bytes, including what was written through a duplicate. An unknown number and a
// zero-length buffer both give an empty vector.
std::vector<uint8_t> CSndRecordDevice::Data(uint32_t n) const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    const CRecordBuffer* b = m_state->Find(n);
    return b ? *b->data : std::vector<uint8_t>();
}

SndWaveFormat CSndRecordDevice::Format(uint32_t n) const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    const CRecordBuffer* b = m_state->Find(n);
    return b ? b->format : SndWaveFormat{};
}

uint32_t CSndRecordDevice::Flags(uint32_t n) const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    const CRecordBuffer* b = m_state->Find(n);
    return b ? b->flags : 0;
}

// Generates one locked setter per field. The value takes effect at the next device call that reads
// the field and stays until it is set again; nothing is logged.
#define ZV_RECORD_SETTER(Name, Type, field)                  \
    void CSndRecordDevice::Name(Type value) {                \
        std::lock_guard<std::mutex> hold(m_state->lock);     \
        m_state->field = value;                              \
    }
ZV_RECORD_SETTER(SetFailCreate, bool, failCreate)
ZV_RECORD_SETTER(SetFailDuplicate, bool, failDuplicate)
ZV_RECORD_SETTER(SetFailStart, bool, failStart)
ZV_RECORD_SETTER(SetFailLock, bool, failLock)
ZV_RECORD_SETTER(SetLost, bool, lost)
ZV_RECORD_SETTER(SetEaxLevel, uint32_t, eaxLevel)
ZV_RECORD_SETTER(SetHardwareBufferCount, uint32_t, bufferCount)
ZV_RECORD_SETTER(SetSpeakerLayout, uint32_t, speakers)
#undef ZV_RECORD_SETTER

void CSndRecordDevice::SetHardwareVoices(uint32_t voices2d, uint32_t voices3d) {
    // Both counts change under one lock, so no query can run between the two assignments.
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->voices2d = voices2d;
    m_state->voices3d = voices3d;
}

// ---------------------------------------------------------------------------
// The device

uint32_t CSndRecordDevice::AddRef(CSndBuffer* buffer) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    CRecordBuffer* b = m_state->Of(buffer);
    // A stranger answers 0 and is logged as #0.
    const uint32_t refs = b ? ++b->refs : 0;
    m_state->Log("AddRef #%u -> %u", NumberOf(b), refs);
    return refs;
}

CSndBuffer* CSndRecordDevice::CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                                          const void* data) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    // A null format is logged as 0/0 before the call is refused, so the attempt still appears in
    // the log.
    const uint32_t channels = format ? format->channels : 0;
    const uint32_t rate = format ? format->samplesPerSec : 0;
    if (m_state->failCreate || !format) {
        m_state->Log("CreateSound 0x%x %u/%u %u %s -> null", flags, channels, rate, bytes, data ? "data" : "null");
        return nullptr;
    }
    auto* b = new CRecordBuffer;
    b->flags = flags;
    b->format = *format;
    // Starts as zeros, which is what a buffer created without data keeps until something is
    // written through Lock.
    b->data = std::make_shared<std::vector<uint8_t>>(bytes, 0);
    // With zero bytes the vector may have no storage, so the copy is skipped.
    if (data && bytes)
        std::memcpy(b->data->data(), data, bytes);
    m_state->Add(b);
    m_state->Log("CreateSound 0x%x %u/%u %u %s -> #%u", flags, channels, rate, bytes, data ? "data" : "null",
                 b->number);
    return b;
}

// Records the call and nothing more: buffers stay alive and readable, so a test can inspect them
// after the engine has shut down.
void CSndRecordDevice::Shutdown() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("Shutdown");
}

CSndBuffer* CSndRecordDevice::Duplicate(CSndBuffer* buffer) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    CRecordBuffer* original = m_state->Of(buffer);
    // An unknown original and a requested failure both return null; the log tells them apart by #0
    // against the real number.
    if (!original || m_state->failDuplicate) {
        m_state->Log("Duplicate #%u -> null", NumberOf(original));
        return nullptr;
    }
    // Begins with one reference, stopped, at position 0 and volume 0, whatever the original is
    // doing.
    auto* b = new CRecordBuffer;
    b->flags = original->flags;
    b->format = original->format;
    // Shares the bytes instead of copying them, so a write through one buffer is heard in the
    // others.
    b->data = original->data;
    m_state->Add(b);
    m_state->Log("Duplicate #%u -> #%u", original->number, b->number);
    return b;
}

bool CSndRecordDevice::IsLost() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("IsLost -> %d", m_state->lost ? 1 : 0);
    return m_state->lost;
}

// Generates a query that logs its own name: #Name turns the method's name into a string literal,
// which the compiler joins to the format that follows.
#define ZV_RECORD_QUERY(Name, field)                       \
    uint32_t CSndRecordDevice::Name() {                    \
        std::lock_guard<std::mutex> hold(m_state->lock);   \
        m_state->Log(#Name " -> %u", m_state->field);      \
        return m_state->field;                             \
    }
ZV_RECORD_QUERY(HardwareBufferCount, bufferCount)
ZV_RECORD_QUERY(EaxLevel, eaxLevel)
ZV_RECORD_QUERY(HardwareVoices2d, voices2d)
ZV_RECORD_QUERY(HardwareVoices3d, voices3d)
ZV_RECORD_QUERY(SpeakerLayout, speakers)
#undef ZV_RECORD_QUERY

const char* CSndRecordDevice::Description() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("Description -> Recording Device");
    // A literal, so the pointer stays valid after the device is gone.
    return "Recording Device";
}

const char* CSndRecordDevice::Vendor() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("Vendor -> Recording Vendor");
    return "Recording Vendor";
}

bool CSndRecordDevice::GetPlayPosition(CSndBuffer* buffer, uint32_t* position) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    CRecordBuffer* b = m_state->Of(buffer);
    // For an unknown buffer the caller's variable keeps its old value, so the return value must be
    // checked. A null position is allowed, and the position is still logged.
    if (b && position)
        *position = b->position;
    m_state->Log("GetPlayPosition #%u -> %d %u", NumberOf(b), b ? 1 : 0, b ? b->position : 0);
    return b != nullptr;
}

bool CSndRecordDevice::Start() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("Start -> %d", m_state->failStart ? 0 : 1);
    return !m_state->failStart;
}

// Treats the buffer as a ring and hands out pointers straight into its bytes. A range that passes
// the end is split in two, the second part starting at offset 0.
bool CSndRecordDevice::Lock(CSndBuffer* buffer, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes,
                            void** second, uint32_t* secondBytes) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    CRecordBuffer* b = m_state->Of(buffer);
    const uint32_t size = b ? static_cast<uint32_t>(b->data->size()) : 0;
    uint32_t one = 0, two = 0;
    // Refuses an empty range, one larger than the buffer, and an offset at or past the end. With
    // offset below size, the subtraction that follows cannot wrap.
    bool ok = b && !m_state->failLock && bytes && bytes <= size && offset < size;
    if (ok) {
        // With 4096 bytes, offset 4000 and length 200, the first part is 96 bytes up to the end
        // and the second the remaining 104.
        one = std::min(bytes, size - offset);
        two = bytes - one;
        // A split range needs somewhere to report its second part; without both pointers the lock
        // fails instead of silently losing bytes.
        ok = two == 0 || (second && secondBytes);
    }
    // Outputs are written on failure too, as null and 0, so the caller is not left with stale
    // values. Any of them may be null.
    if (first)
        *first = ok ? b->data->data() + offset : nullptr;
    if (firstBytes)
        *firstBytes = ok ? one : 0;
    // Null when the range did not wrap, even though the lock succeeded.
    if (second)
        *second = ok && two ? b->data->data() : nullptr;
    if (secondBytes)
        *secondBytes = ok ? two : 0;
    m_state->Log("Lock #%u %u %u -> %d %u %u", NumberOf(b), offset, bytes, ok ? 1 : 0, ok ? one : 0, ok ? two : 0);
    return ok;
}

// The format argument is unnamed because it is neither used nor logged.
uint32_t CSndRecordDevice::Play(const SndInfo* info, const SndWaveFormat*, CSndBuffer* buffer) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    CRecordBuffer* b = m_state->Of(buffer);
    // A null info is played and logged with SndInfo's default values.
    const SndInfo none;
    const SndInfo& i = info ? *info : none;
    if (b) {
        b->playing = true;
        // Recomputed on each Play, so a replay without a loop flag ends an earlier loop.
        b->looping = (i.flags & SND_FLAGS_DEVICE_LOOP) != 0;
        // Pan and frequency ratio are not kept; a test can check them in the log line alone.
        b->volume = i.attenuation;
    }
    m_state->Log("Play #%u 0x%x %d %g %g -> %d", NumberOf(b), i.flags, i.attenuation, double(i.pan),
                 double(i.frequencyRatio), b ? 1 : 0);
    return b ? 1 : 0;
}

bool CSndRecordDevice::IsPlaying(CSndBuffer* buffer) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    CRecordBuffer* b = m_state->Of(buffer);
    const bool playing = b && b->playing;
    m_state->Log("IsPlaying #%u -> %d", NumberOf(b), playing ? 1 : 0);
    return playing;
}

// The last reference removes the buffer from the map and frees it. Its number then finds nothing,
// and its old pointer is treated as a stranger.
uint32_t CSndRecordDevice::Release(CSndBuffer* buffer) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    CRecordBuffer* b = m_state->Of(buffer);
    if (!b) {
        m_state->Log("Release #0 -> 0");
        return 0;
    }
    const uint32_t refs = --b->refs;
    // Logged before the delete, since the line needs the buffer's number.
    m_state->Log("Release #%u -> %u", b->number, refs);
    if (refs == 0) {
        // Erased first because the key is read from the object about to be deleted.
        m_state->buffers.erase(b->number);
        delete b;
    }
    return refs;
}

void CSndRecordDevice::SetMaxEaxLevel(uint32_t level) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("SetMaxEaxLevel %u", level);
}

void CSndRecordDevice::SetMaxHardwareBuffers(uint32_t count) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("SetMaxHardwareBuffers %u", count);
}

void CSndRecordDevice::SetOptimizeStereo(bool on) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("SetOptimizeStereo %d", on ? 1 : 0);
}

void CSndRecordDevice::SetRolloff(float rolloff, float minDistanceFactor, float maxDistanceFactor,
                                  float defaultDistance) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("SetRolloff %g %g %g %g", double(rolloff), double(minDistanceFactor), double(maxDistanceFactor),
                 double(defaultDistance));
}

void CSndRecordDevice::ClearLost() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("ClearLost");
}

void CSndRecordDevice::PlayToEnd(CSndBuffer* buffer) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    CRecordBuffer* b = m_state->Of(buffer);
    // The playing flag is untouched: the sound counts as running until the test calls SetPlaying
    // with false.
    if (b)
        b->looping = false;
    m_state->Log("PlayToEnd #%u", NumberOf(b));
}

void CSndRecordDevice::FrameWork() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("FrameWork");
}

void CSndRecordDevice::SetFrequency(CSndBuffer* buffer, uint32_t samplesPerSec) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    // Neither stored nor applied; the same holds for pan, position and environment, whose effects
    // are visible in the log alone.
    m_state->Log("SetFrequency #%u %u", NumberOf(m_state->Of(buffer)), samplesPerSec);
}

void CSndRecordDevice::UpdateListener(const CVector3& position, const CVector3& front) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("UpdateListener %g %g %g %g %g %g", double(position.x), double(position.y), double(position.z),
                 double(front.x), double(front.y), double(front.z));
}

void CSndRecordDevice::SetEnvironment(const SndEnvironment& environment) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    // Of the whole environment just the room value is logged, so two that differ elsewhere give
    // the same line.
    m_state->Log("SetEnvironment %d", environment.room);
}

void CSndRecordDevice::SetPan(CSndBuffer* buffer, float pan) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("SetPan #%u %g", NumberOf(m_state->Of(buffer)), double(pan));
}

void CSndRecordDevice::SetPosition(CSndBuffer* buffer, const CVector3& position) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("SetPosition #%u %g %g %g", NumberOf(m_state->Of(buffer)), double(position.x), double(position.y),
                 double(position.z));
}

void CSndRecordDevice::SetBufferEnvironment(CSndBuffer* buffer, const SndBufferEnvironment& environment) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->Log("SetBufferEnvironment #%u %d", NumberOf(m_state->Of(buffer)), environment.occlusion);
}

void CSndRecordDevice::SetVolume(CSndBuffer* buffer, int32_t attenuation) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    CRecordBuffer* b = m_state->Of(buffer);
    // Stored for Volume to return; a later Play overwrites it with its own attenuation.
    if (b)
        b->volume = attenuation;
    m_state->Log("SetVolume #%u %d", NumberOf(b), attenuation);
}

// The pointers are ignored because the caller wrote directly into the buffer's memory, leaving
// nothing to copy back. The sizes are logged as given, without comparing them to the lock.
uint32_t CSndRecordDevice::Unlock(CSndBuffer* buffer, void*, uint32_t firstBytes, void*, uint32_t secondBytes) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    CRecordBuffer* b = m_state->Of(buffer);
    m_state->Log("Unlock #%u %u %u -> %d", NumberOf(b), firstBytes, secondBytes, b ? 1 : 0);
    return b ? 1 : 0;
}
