// The DirectSound device: start (library, device, primary buffer and
// listener, hardware voices, EAX, the report), buffers, 3-D and reverb.
#include "engine/sound/ds/dsdev.h"

#include "base/os/errdump/errdump.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/sound/sndmain.h"
#include "sys/audio/audio.h"
#include "sys/dl/dl.h"
#include "sys/dsound/dsound.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Also the length of the pointer array on the stack in CountHardwareVoices.
constexpr uint32_t DS_MAX_PROBE_BUFFERS = 256;
constexpr uint32_t DS_MAX_VERSION_BYTES = 8192;
// DirectSound volumes are attenuations in hundredths of a decibel: 0 is full volume and -10000 is
// 100 dB down.
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr const char* DS_SYSTEM_FOLDER = "C:\\Windows\\system32";

constexpr uint32_t DS_PROBE_3D_FLAGS = 0x100B4;    // position 2, volume, frequency, 3-D, hardware
constexpr uint32_t DS_PROBE_2D_FLAGS = 0x100E4;    // position 2, volume, frequency, pan, hardware
constexpr uint32_t DS_STREAM_FLAGS = SYS_DSBCAPS_GETCURRENTPOSITION2 | SYS_DSBCAPS_GLOBALFOCUS |
                                     SYS_DSBCAPS_CTRLVOLUME;   // 0x18080
constexpr uint32_t DS_STATIC_FLAGS = SYS_DSBCAPS_GLOBALFOCUS | SYS_DSBCAPS_CTRLVOLUME |
                                     SYS_DSBCAPS_LOCSOFTWARE;   // 0x8088
constexpr uint32_t DS_3D_FLAGS = SYS_DSBCAPS_MUTE3DATMAXDISTANCE | SYS_DSBCAPS_CTRL3D;   // 0x20010
// Pins the combined values, so a changed SYS_ constant stops the build instead of quietly altering
// how buffers are created.
static_assert(DS_STREAM_FLAGS == 0x18080 && DS_STATIC_FLAGS == 0x8088 && DS_3D_FLAGS == 0x20010);
constexpr uint32_t DS_LOOPING_FLAGS = 0x40004010;

// Indexed by the detected level, so the order must follow the numbers 0 to 5.
const char* const s_eaxNames[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};

// The EAX property sets: listener and buffer sets of EAX 2.0 and 3.0, and
// the sets each level needs.
constexpr SysGuid EAX2_LISTENER = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
constexpr SysGuid EAX2_BUFFER = {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
constexpr SysGuid EAX3_LISTENER = {0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
constexpr SysGuid EAX3_BUFFER = {0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};

// One property to ask the driver about: the set's GUID and the property's number within it.
struct EaxSet {
    SysGuid set;
    uint32_t id;
};
struct EaxLevel {
    uint32_t level;
    EaxSet sets[6];
    // The number of entries of sets in use; levels 2 and 3 fill only two of the six, and DetectEax
    // must not query the rest.
    uint32_t count;
};
// Highest level first, because DetectEax takes the first level whose sets are all supported.
const EaxLevel s_eaxLevels[] = {
    {5,
     {{{0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}}, 1},
      {{0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}}, 65537},
      {{0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}}, 65537},
      {{0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}}, 65537},
      {{0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}}, 65537},
      {{0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}}, 1}},
     6},
    {4,
     {{{0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}}, 1},
      {{0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}}, 65537},
      {{0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}}, 65537},
      {{0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}}, 65537},
      {{0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}}, 65537},
      {{0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}}, 1}},
     6},
    {3, {{EAX3_LISTENER, 1}, {EAX3_BUFFER, 1}}, 2},
    {2, {{EAX2_LISTENER, 1}, {EAX2_BUFFER, 1}}, 2},
};

// A property block of 4-byte values, integers and floats, in order.
class EaxBlock {
public:
    // The putters return the block, so a whole property structure is written as one chain. The
    // order of the calls is the memory layout the driver reads.
    EaxBlock& I(int32_t v) { return Put(&v); }
    EaxBlock& U(uint32_t v) { return Put(&v); }
    EaxBlock& F(float v) { return Put(&v); }
    const uint8_t* Data() const { return m_bytes; }
    uint32_t Size() const { return m_size; }

private:
    // Copies the raw four bytes, so a float keeps its bit pattern. The block holds 32 values; the
    // largest one built here has 28, or 112 bytes.
    EaxBlock& Put(const void* v) {
        ASSERT(m_size + 4 <= sizeof m_bytes);
        std::memcpy(m_bytes + m_size, v, 4);
        m_size += 4;
        return *this;
    }
    uint8_t m_bytes[128] = {};
    uint32_t m_size = 0;
};

// The device's own kind of CSndBuffer: a reference count around one DirectSound buffer and, for
// 3-D sounds, its 3-D interface. CreateSound, Duplicate and HardwareCopy make it with one
// reference, and CDsDevice::Release deletes it at zero.
class CDsSound : public CSndBuffer {
public:
    std::atomic<uint32_t> refs{1};
    SysDirectSoundBuffer* buffer = nullptr;
    // Stays null when the buffer has no 3-D control or the interface query failed; the 3-D calls
    // then skip this sound.
    SysDirectSound3dBuffer* buffer3d = nullptr;
    SysDsWaveFormat format{};
    uint32_t bytes = 0;
    // Release lowers the shared count only when this is set, so it must be set exactly when the
    // count was raised.
    bool hardware = false;   // counted among the hardware buffers
};

// All state of the one device. Start resets the counters and what was detected, while the limits,
// the distance settings, the device names, the reported flag and the lost flag carry over from one
// start to the next.
struct DsState {
    SysModule library = nullptr;
    SysDirectSound8* ds = nullptr;
    SysDirectSoundBuffer* primary = nullptr;
    SysDirectSound3dListener* listener = nullptr;
    SysDirectSoundBuffer* eaxBuffer = nullptr;
    SysKsPropertySet* eaxProps = nullptr;
    // The structure size that Desc writes into each buffer description; StartSteps shrinks it if
    // the full size is refused.
    uint32_t descSize = SYS_DSBUFFERDESC_SIZE;
    // What the driver offers, which may exceed eaxInUse, the level whose property blocks are
    // really sent.
    uint32_t eaxDetected = 0;
    std::atomic<uint32_t> eaxInUse{0};
    uint32_t voices2d = 0;
    uint32_t voices3d = 0;
    std::atomic<uint32_t> hardwareBuffers{0};
    // Set by a missing-driver result, a buffer lost again after its restore, or repeated failed
    // commits. Only ClearLost resets it; Start does not.
    std::atomic<bool> lost{false};
    uint32_t speakerClass = 0;
    bool optimizeStereo = false;
    uint32_t maxEax = 5;
    uint32_t maxHardwareBuffers = 256;
    float rolloff = 1.0f;
    float minFactor = 0.15f;
    float maxFactor = 15.0f;
    float defaultDistance = 600.0f;
    char description[48] = "Unknown Device";
    char vendor[48] = "Unknown Vendor";
    uint32_t commitFailures = 0;
    uint32_t deviceCount = 0;
    bool reported = false;
};

DsState& S() {
    // Made on first use and never deleted, so it is still there for calls made while other statics
    // are being destroyed.
    static DsState* s_state = new DsState;
    return *s_state;
}

template <typename T>
void ReleaseAndClear(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

CDsSound* Sound(CSndBuffer* buffer) {
    // The cast is unchecked: the buffer must be one this device created.
    ASSERT(buffer);
    return static_cast<CDsSound*>(buffer);
}

// A result that says the driver is gone puts the device in the lost state.
SysHResult Note(SysHResult result) {
    if (result == SYS_DSERR_NODRIVER)
        S().lost = true;
    return result;
}

SysDsWaveFormat PcmFormat(uint16_t channels, uint32_t rate) {
    // 16-bit PCM takes two bytes per channel: stereo at 44100 Hz gives a block of 4 bytes and
    // 176400 bytes per second.
    return {1, channels, rate, rate * channels * 2u, uint16_t(channels * 2), 16, 0};
}

SysDsWaveFormat DsFormat(const SndWaveFormat& f) {
    return {f.formatTag, f.channels, f.samplesPerSec, f.avgBytesPerSec, f.blockAlign, f.bitsPerSample, 0};
}

// Keeps the format pointer without copying the format, so the caller's format must live until the
// buffer has been created.
SysDsBufferDesc Desc(uint32_t flags, uint32_t bytes, const SysDsWaveFormat* format) {
    SysDsBufferDesc desc{};
    desc.size = S().descSize;
    desc.flags = flags;
    desc.bufferBytes = bytes;
    desc.format = format;
    return desc;
}

// 16-byte hardware buffers until one fails or 256 exist.
uint32_t CountHardwareVoices(bool check3d, bool check2d) {
    // With both flags set the 3-D probe is the one that runs.
    ASSERT(check3d || check2d);
    const SysDsWaveFormat format = PcmFormat(1, 44100);
    const SysDsBufferDesc desc = Desc(check3d ? DS_PROBE_3D_FLAGS : DS_PROBE_2D_FLAGS, 16, &format);
    SysDirectSoundBuffer* made[DS_MAX_PROBE_BUFFERS];
    uint32_t count = 0;
    while (count < DS_MAX_PROBE_BUFFERS && Note(S().ds->CreateSoundBuffer(&desc, &made[count], nullptr)) == SYS_DS_OK)
        ++count;
    // The probe buffers occupy the voices they counted, so they must go before the next probe or
    // the EAX buffer asks for one.
    for (uint32_t i = 0; i < count; ++i)
        made[i]->Release();
    return count;
}

uint32_t DetectEax() {
    DsState& s = S();
    if (!s.eaxProps)
        return 0;
    for (const EaxLevel& level : s_eaxLevels) {
        // The same as maxEax >= level: with a maximum of 3, levels 5 and 4 are passed over and 3
        // is the first one tried.
        if (!(s.maxEax > level.level - 1))
            continue;
        bool all = true;
        for (uint32_t i = 0; i < level.count && all; ++i) {
            uint32_t support = 0;
            const uint32_t both = SYS_KSPROPERTY_SUPPORT_GET | SYS_KSPROPERTY_SUPPORT_SET;
            // Each property must be both readable and writable; the first one that is not ends the
            // search at this level.
            all = s.eaxProps->QuerySupport(level.sets[i].set, level.sets[i].id, &support) == SYS_DS_OK &&
                  (support & both) == both;
        }
        if (all)
            return level.level;
    }
    return 0;
}

// EAX is reached through the property set of a hardware 3-D buffer, so a small one is kept just
// for that. When either step fails eaxProps stays null, which DetectEax reads as level 0.
void CreateEaxBuffer() {
    DsState& s = S();
    const SysDsWaveFormat format = PcmFormat(1, 44100);
    const SysDsBufferDesc desc = Desc(DS_PROBE_3D_FLAGS, 16, &format);
    if (Note(s.ds->CreateSoundBuffer(&desc, &s.eaxBuffer, nullptr)) != SYS_DS_OK) {
        s.eaxBuffer = nullptr;
        return;
    }
    void* props = nullptr;
    if (s.eaxBuffer->QueryInterface(SYS_DS_IID_PROPERTYSET, &props) == SYS_DS_OK)
        s.eaxProps = static_cast<SysKsPropertySet*>(props);
}

// What one enumeration carries through the callback's context pointer: the default device to look
// for, the running count and the report text.
struct ReportWalk {
    SysGuid defaultId;
    bool haveDefault;
    uint32_t count;
    std::string text;
};

// Called once for each sound device. It counts each one that has a description, but only the
// default playback device adds its driver details to the text and its names to the state.
// Returning true keeps the enumeration going, so later devices are still counted after a match.
bool ReportDevice(SysGuid* guid, const char* description, const char* module, void* context) {
    auto* walk = static_cast<ReportWalk*>(context);
    if (!description || !*description)
        return true;
    ++walk->count;
    // An entry without a GUID, such as DirectSound's primary driver alias, is counted above but
    // cannot be matched with the default.
    if (!guid || !walk->haveDefault || !SysGuidEqual(*guid, walk->defaultId))
        return true;
    DsState& s = S();
    const std::string path = std::string(DS_SYSTEM_FOLDER) + "\\drivers\\" + (module ? module : "");
    // Without usable version data the device adds no lines, and the names in the state stay as
    // they were.
    SysFileVersion version{};
    if (!SysFileVersionInfo(path.c_str(), &version) || version.resourceBytes > DS_MAX_VERSION_BYTES)
        return true;
    char line[512];
    std::snprintf(line, sizeof line,
                  "Description  = %s\r\nModule       = %s\r\nVersion (MS) = 0x%08x\r\nVersion (LS) = 0x%08x\r\n",
                  description, module ? module : "", version.versionMs, version.versionLs);
    walk->text += line;
    StrCopy(s.description, description, sizeof s.description);
    if (version.english) {
        std::snprintf(line, sizeof line, "Company      = %s\r\n", version.company);
        walk->text += line;
        StrCopy(s.vendor, version.company, sizeof s.vendor);
    }
    return true;
}

// Walks the devices on each start to refresh deviceCount, but appends the report only once per
// run. Either library function may be absent: without GetDeviceID no device matches the default,
// and without the enumerator the count is 0.
void WriteReport() {
    DsState& s = S();
    ReportWalk walk{};
    auto enumerate = reinterpret_cast<SysDirectSoundEnumerateAProc>(SysGetProcAddress(s.library, "DirectSoundEnumerateA"));
    auto deviceId = reinterpret_cast<SysGetDeviceIDProc>(SysGetProcAddress(s.library, "GetDeviceID"));
    if (deviceId)
        walk.haveDefault = Note(deviceId(&SYS_DSDEVID_DEFAULTPLAYBACK, &walk.defaultId)) == SYS_DS_OK;
    if (enumerate)
        Note(enumerate(ReportDevice, &walk));
    s.deviceCount = walk.count;
    if (s.reported)
        return;
    s.reported = true;
    char line[256];
    std::snprintf(line, sizeof line,
                  "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
                  int(s.voices3d), int(s.voices2d), s_eaxNames[s.eaxDetected <= 5 ? s.eaxDetected : 0],
                  int(walk.count));
    walk.text += line;
    ErrorReportAppend("DirectSound Device Info", walk.text.c_str());
}

// Brings the device up step by step. A step that fails returns false and leaves what was already
// opened in the state, for Shutdown to release. The pointers are overwritten without being
// released, so a restart needs a Shutdown first.
bool StartSteps() {
    DsState& s = S();
    if (!SndGetWindow())
        return false;
    s.library = SysLoadLibrary("dsound.dll");
    if (!s.library)
        return false;
    auto create = reinterpret_cast<SysDirectSoundCreate8Proc>(SysGetProcAddress(s.library, "DirectSoundCreate8"));
    if (!create || Note(create(nullptr, &s.ds, nullptr)) != SYS_DS_OK) {
        s.ds = nullptr;
        return false;
    }
    uint32_t config = 0;
    // Read before the stereo override below, so speakerClass tells the layout the user had
    // configured.
    if (Note(s.ds->GetSpeakerConfig(&config)) == SYS_DS_OK) {
        // The low byte holds the layout; the speaker geometry sits in higher bits and would spoil
        // the comparison.
        switch (config & 0xFF) {
        case SYS_DSSPEAKER_QUAD: s.speakerClass = SND_SPEAKERS_QUAD; break;
        case SYS_DSSPEAKER_SURROUND: s.speakerClass = SND_SPEAKERS_SURROUND; break;
        case SYS_DSSPEAKER_5POINT1: s.speakerClass = SND_SPEAKERS_5_1; break;
        case SYS_DSSPEAKER_7POINT1: s.speakerClass = SND_SPEAKERS_7_1; break;
        default: s.speakerClass = SND_SPEAKERS_OTHER; break;
        }
    }
    if (s.optimizeStereo)
        Note(s.ds->SetSpeakerConfig(SYS_DSSPEAKER_STEREO));
    // Priority level is what permits setting the primary buffer's format; at normal level the
    // sounds still play and that step is skipped.
    bool priority = Note(s.ds->SetCooperativeLevel(SndGetWindow(), SYS_DSSCL_PRIORITY)) == SYS_DS_OK;
    if (!priority && Note(s.ds->SetCooperativeLevel(SndGetWindow(), SYS_DSSCL_NORMAL)) != SYS_DS_OK)
        return false;

    // Up to three tries: the full description with 3-D control, the same with the older and
    // shorter structure, then a plain primary buffer without 3-D. DirectSound wants a size of 0
    // and no format for a primary buffer.
    SysDsBufferDesc desc = Desc(SYS_DSBCAPS_PRIMARYBUFFER | SYS_DSBCAPS_CTRL3D, 0, nullptr);
    SysHResult result = Note(s.ds->CreateSoundBuffer(&desc, &s.primary, nullptr));
    if (result != SYS_DS_OK && desc.size == SYS_DSBUFFERDESC_SIZE) {
        // Kept in the state as well, so each later description uses the size this system was last
        // offered, even if the third try is the one that succeeds.
        s.descSize = desc.size = SYS_DSBUFFERDESC1_SIZE;
        result = Note(s.ds->CreateSoundBuffer(&desc, &s.primary, nullptr));
    }
    if (result != SYS_DS_OK) {
        desc.flags = SYS_DSBCAPS_PRIMARYBUFFER;
        result = Note(s.ds->CreateSoundBuffer(&desc, &s.primary, nullptr));
    }
    if (result != SYS_DS_OK) {
        s.primary = nullptr;
        return false;
    }
    // Without 3-D control there is no listener, and CreateSound then makes 3-D sounds as ordinary
    // ones.
    if (desc.flags & SYS_DSBCAPS_CTRL3D) {
        void* listener = nullptr;
        if (s.primary->QueryInterface(SYS_DS_IID_3DLISTENER, &listener) == SYS_DS_OK) {
            s.listener = static_cast<SysDirectSound3dListener*>(listener);
            // Metres per world unit: 0.0254 makes one unit an inch. Deferred settings wait for the
            // commit in UpdateListener.
            Note(s.listener->SetDistanceFactor(0.0254f, SYS_DS3D_DEFERRED));
            Note(s.listener->SetRolloffFactor(s.rolloff, SYS_DS3D_DEFERRED));
        }
    }
    if (priority) {
        const SysDsWaveFormat format = PcmFormat(2, 44100);
        Note(s.primary->SetFormat(&format));
    }
    // A primary buffer that keeps looping keeps the mixer running, so it does not stop and restart
    // between sounds.
    Note(s.primary->Play(0, 0, SYS_DSBPLAY_LOOPING));

    // A probe that finds no hardware leaves the device on the software path.
    s.voices3d = CountHardwareVoices(true, false);
    s.voices2d = CountHardwareVoices(false, true);
    CreateEaxBuffer();
    s.eaxDetected = DetectEax();
    // Comes after the probes and the EAX detection because it prints their results.
    WriteReport();
    uint32_t inUse = s.eaxDetected < s.maxEax ? s.eaxDetected : s.maxEax;
    // The property blocks below exist for levels 2 and 3 only, so a detected level 5 is driven as
    // 3. As detection yields 0 or 2 to 5, this ends up 0, 2 or 3.
    s.eaxInUse = inUse < 3 ? inUse : 3;
    // Without a sound device the mixer plays to no one: said once a run.
    if (SysAudioTakeSilentNote())
        LogMsg(LOG_SEVERITY_WARNING, "Sound: no sound output device could be opened; the game goes on silently");
    // Any wrapped call above may have set the flag. One left from before also makes the start fail
    // here, so ClearLost has to come first.
    return !s.lost;
}

// EAX property-set failures switch EAX off until the next start.
void EaxOff() {
    DsState& s = S();
    ReleaseAndClear(s.eaxProps);
    ReleaseAndClear(s.eaxBuffer);
    s.eaxInUse = 0;
}

class CDsDevice final : public CSndDevice {
public:
    uint32_t AddRef(CSndBuffer* buffer) override {
        CDsSound* sound = Sound(buffer);
        ASSERT_MSG(sound->buffer, "dsb");
        return ++sound->refs;
    }

    // Picks the buffer's flags from the sound's flags and the hardware mode, creates it, and fills
    // it if data is given. Only streaming sounds in mode 0 go to hardware here; static ones are
    // made in software, and Duplicate may later copy them into hardware. The format must not be
    // null, and without a started device the result is null.
    CSndBuffer* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes, const void* data) override {
        DsState& s = S();
        if (!s.ds)
            return nullptr;
        const uint32_t mode = SndGetHardwareMode();
        bool hardware = false;
        bool algorithmSet = false;
        SysGuid algorithm{};
        uint32_t dsFlags;
        if (flags & SND_FLAG_STREAMING) {
            dsFlags = DS_STREAM_FLAGS;
            if (mode == 0) {
                dsFlags |= SYS_DSBCAPS_LOCHARDWARE;
                algorithm = SYS_DS3DALG_DEFAULT;
                algorithmSet = true;
                hardware = true;
            } else {
                dsFlags |= SYS_DSBCAPS_LOCSOFTWARE;
            }
        } else {
            dsFlags = DS_STATIC_FLAGS;
        }
        // DirectSound refuses frequency, pan and volume changes on a buffer that was not created
        // with the matching control flag.
        if (flags & SND_FLAG_FREQUENCY)
            dsFlags |= SYS_DSBCAPS_CTRLFREQUENCY;
        // DirectSound does not allow 3-D and pan control on one buffer, so pan is considered only
        // when the sound does not become 3-D.
        if ((flags & SND_FLAG_3D) && s.listener) {
            dsFlags |= DS_3D_FLAGS;
            if (!hardware) {
                const uint32_t quality = SndGetQualityLevel();
                // A software 3-D buffer uses plain panning without virtualization below quality 3,
                // and the default algorithm from 3 up.
                algorithm = quality >= 3 ? SYS_DS3DALG_DEFAULT : SYS_DS3DALG_NO_VIRTUALIZATION;
                algorithmSet = true;
            }
        } else if (flags & SND_FLAG_PAN) {
            dsFlags |= SYS_DSBCAPS_CTRLPAN;
        }
        const SysDsWaveFormat dsFormat = DsFormat(*format);
        SysDsBufferDesc desc = Desc(dsFlags, bytes, &dsFormat);
        if (algorithmSet)
            desc.algorithm3d = algorithm;
        SysDirectSoundBuffer* first = nullptr;
        const SysHResult result = Note(s.ds->CreateSoundBuffer(&desc, &first, nullptr));
        if (result != SYS_DS_OK) {
            LogMsg(LOG_SEVERITY_ERROR, "DsDevice::CreateSound() failed %#x", unsigned(result));
            return nullptr;
        }
        void* eight = nullptr;
        const SysHResult asked = first->QueryInterface(SYS_DS_IID_BUFFER8, &eight);
        // The query took its own reference, so the first interface can go whatever the answer was;
        // if the query failed, this frees the buffer.
        first->Release();
        if (asked != SYS_DS_OK) {
            LogMsg(LOG_SEVERITY_ERROR, "DsDevice::CreateSound() failed %#x", unsigned(asked));
            return nullptr;
        }
        auto* sound = new CDsSound;
        sound->buffer = static_cast<SysDirectSoundBuffer*>(eight);
        sound->format = dsFormat;
        sound->bytes = bytes;
        sound->hardware = hardware;
        if (desc.flags & SYS_DSBCAPS_CTRL3D) {
            void* b3d = nullptr;
            if (sound->buffer->QueryInterface(SYS_DS_IID_3DBUFFER, &b3d) == SYS_DS_OK)
                sound->buffer3d = static_cast<SysDirectSound3dBuffer*>(b3d);
        }
        // Counted before the fill, so that the Release after a failed fill takes back exactly what
        // was added.
        if (hardware)
            ++s.hardwareBuffers;
        if (data && !Fill(sound, data, bytes)) {
            Release(sound);
            return nullptr;
        }
        return sound;
    }

    // Interfaces go before the device that made them, and the library last because their code
    // lives in it. Sounds are not tracked here, so their owners have to release them beforehand.
    // Each pointer is nulled, which makes a second call harmless.
    void Shutdown() override {
        DsState& s = S();
        ReleaseAndClear(s.eaxProps);
        ReleaseAndClear(s.eaxBuffer);
        ReleaseAndClear(s.listener);
        ReleaseAndClear(s.primary);
        ReleaseAndClear(s.ds);
        if (s.library)
            SysFreeLibrary(s.library);
        s.library = nullptr;
    }

    // Tries a separate hardware copy first, then a DirectSound duplicate, which shares the
    // original's sample memory. Mode 0 accepts only the hardware copy and returns null without it.
    CSndBuffer* Duplicate(CSndBuffer* buffer) override {
        DsState& s = S();
        CDsSound* old = static_cast<CDsSound*>(buffer);
        ASSERT_MSG(old && old->buffer, "old_dsb");
        if (!s.ds)
            return nullptr;
        const uint32_t mode = SndGetHardwareMode();
        SysDsBufferCaps caps{};
        if (Note(old->buffer->GetCaps(&caps)) != SYS_DS_OK)
            return nullptr;
        const bool is3d = (caps.flags & SYS_DSBCAPS_CTRL3D) != 0;
        // Mode 2 never copies, mode 1 copies only 3-D sounds, mode 0 copies both. At the limit
        // there is no copy: with 256 of 256 counted, a sound in mode 1 becomes a plain duplicate.
        const bool copy = !(mode == 2 || (mode == 1 && !is3d) || s.hardwareBuffers >= s.maxHardwareBuffers);
        if (copy) {
            if (CDsSound* made = HardwareCopy(old, caps))
                return made;
        }
        if (mode == 0)
            return nullptr;
        SysDirectSoundBuffer* dup = nullptr;
        if (Note(s.ds->DuplicateSoundBuffer(old->buffer, &dup)) != SYS_DS_OK)
            return nullptr;
        // The hardware flag stays false, so a plain duplicate does not count toward the limit.
        auto* sound = new CDsSound;
        sound->buffer = dup;
        sound->format = old->format;
        sound->bytes = old->bytes;
        if (is3d) {
            void* b3d = nullptr;
            if (dup->QueryInterface(SYS_DS_IID_3DBUFFER, &b3d) == SYS_DS_OK)
                sound->buffer3d = static_cast<SysDirectSound3dBuffer*>(b3d);
        }
        return sound;
    }

    bool IsLost() override { return S().lost; }
    uint32_t HardwareBufferCount() override { return S().hardwareBuffers; }
    const char* Description() override { return S().description; }
    uint32_t EaxLevel() override { return S().eaxDetected; }
    uint32_t HardwareVoices2d() override { return S().voices2d; }
    uint32_t HardwareVoices3d() override { return S().voices3d; }

    bool GetPlayPosition(CSndBuffer* buffer, uint32_t* position) override {
        CDsSound* sound = Sound(buffer);
        ASSERT_MSG(sound->buffer, "dsb");
        return Note(sound->buffer->GetCurrentPosition(position, nullptr)) == SYS_DS_OK;
    }

    uint32_t SpeakerLayout() override { return S().speakerClass; }
    const char* Vendor() override { return S().vendor; }

    bool Start() override {
        DsState& s = S();
        // Cleared before the steps run, so a start that fails early does not show the previous
        // start's findings.
        s.voices2d = s.voices3d = 0;
        s.hardwareBuffers = 0;
        s.descSize = SYS_DSBUFFERDESC_SIZE;
        s.eaxDetected = 0;
        s.eaxInUse = 0;
        s.commitFailures = 0;
        s.speakerClass = 0;
        return StartSteps();
    }

    // Gives two parts because a range that runs past the end of the ring wraps to its beginning;
    // the second is empty otherwise. The caller passes both back to Unlock.
    bool Lock(CSndBuffer* buffer, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
              uint32_t* secondBytes) override {
        CDsSound* sound = Sound(buffer);
        ASSERT_MSG(sound->buffer, "dsb");
        SysHResult result = Note(sound->buffer->Lock(offset, bytes, first, firstBytes, second, secondBytes, 0));
        if (result == SYS_DSERR_BUFFERLOST) {
            // A lost buffer gets one restore and one more try. Restoring brings back the memory
            // but not the samples, so old contents cannot be relied on.
            Note(sound->buffer->Restore());
            result = Note(sound->buffer->Lock(offset, bytes, first, firstBytes, second, secondBytes, 0));
            // Lost again straight after its restore: the output is gone.
            if (result == SYS_DSERR_BUFFERLOST)
                S().lost = true;
        }
        return result == SYS_DS_OK;
    }

    // Applies the sound's settings and then starts it from its current position. Returns 1 if
    // DirectSound accepted the play call, else 0.
    uint32_t Play(const SndInfo* info, const SndWaveFormat* format, CSndBuffer* buffer) override {
        DsState& s = S();
        CDsSound* sound = Sound(buffer);
        ASSERT_MSG(sound->buffer, "dsb");
        SetVolume(buffer, info->attenuation);
        if (info->flags & SND_FLAG_PAN)
            Note(sound->buffer->SetPan(int32_t(info->pan * 10000.0f)));
        if (info->flags & SND_FLAG_FREQUENCY)
            Note(sound->buffer->SetFrequency(uint32_t(float(format->samplesPerSec) * info->frequencyRatio)));
        if (!s.lost && (info->flags & SND_FLAG_3D) && s.listener && sound->buffer3d) {
            // With the default settings, 600 units give a minimum distance of 90 and a maximum of
            // 9000. These and the position are deferred until UpdateListener commits.
            const float d = (info->flags & SND_FLAG_DISTANCE) ? info->distanceFactor : s.defaultDistance;
            Note(sound->buffer3d->SetMinDistance(d * s.minFactor, SYS_DS3D_DEFERRED));
            Note(sound->buffer3d->SetMaxDistance(d * s.maxFactor, SYS_DS3D_DEFERRED));
            Note(sound->buffer3d->SetPosition(info->position.x, info->position.y, info->position.z,
                                              SYS_DS3D_DEFERRED));
        }
        const uint32_t playFlags = (info->flags & DS_LOOPING_FLAGS) ? SYS_DSBPLAY_LOOPING : 0;
        return Note(sound->buffer->Play(0, 0, playFlags)) == SYS_DS_OK ? 1 : 0;
    }

    bool IsPlaying(CSndBuffer* buffer) override {
        CDsSound* sound = Sound(buffer);
        ASSERT_MSG(sound->buffer, "dsb");
        uint32_t status = 0;
        // A status that cannot be read counts as not playing.
        if (Note(sound->buffer->GetStatus(&status)) != SYS_DS_OK)
            return false;
        return (status & SYS_DSBSTATUS_PLAYING) != 0;
    }

    // Drops one reference and returns how many remain. At zero the interfaces are released and the
    // wrapper deleted, so the pointer must not be used after a return of 0.
    uint32_t Release(CSndBuffer* buffer) override {
        CDsSound* sound = Sound(buffer);
        ASSERT_MSG(sound->buffer, "dsb");
        const uint32_t left = --sound->refs;
        if (left)
            return left;
        ReleaseAndClear(sound->buffer3d);
        ReleaseAndClear(sound->buffer);
        if (sound->hardware)
            --S().hardwareBuffers;
        delete sound;
        return 0;
    }

    // Read only while starting, so a new maximum takes effect at the next Start; the same holds
    // for SetOptimizeStereo.
    void SetMaxEaxLevel(uint32_t level) override { S().maxEax = level; }
    void SetMaxHardwareBuffers(uint32_t count) override { S().maxHardwareBuffers = count; }
    void SetOptimizeStereo(bool on) override { S().optimizeStereo = on; }

    void SetRolloff(float rolloff, float minDistanceFactor, float maxDistanceFactor, float defaultDistance) override {
        DsState& s = S();
        s.rolloff = rolloff;
        s.minFactor = minDistanceFactor;
        s.maxFactor = maxDistanceFactor;
        s.defaultDistance = defaultDistance;
        // Applied at once if the listener exists; otherwise StartSteps picks it up from the state.
        // The distance factors reach a sound at its next Play.
        if (s.listener)
            Note(s.listener->SetRolloffFactor(rolloff, SYS_DS3D_IMMEDIATE));
    }

    void ClearLost() override { S().lost = false; }

    void PlayToEnd(CSndBuffer* buffer) override {
        CDsSound* sound = Sound(buffer);
        ASSERT_MSG(sound->buffer, "dsb");
        Note(sound->buffer->Play(0, 0, 0));
    }

    void FrameWork() override {}

    void SetFrequency(CSndBuffer* buffer, uint32_t samplesPerSec) override {
        CDsSound* sound = Sound(buffer);
        ASSERT_MSG(sound->buffer, "dsb");
        Note(sound->buffer->SetFrequency(samplesPerSec));
    }

    // Moves the listener and commits, which also applies the deferred positions and distances that
    // Play and SetPosition left on the 3-D buffers. Sounds therefore move together, once per call.
    void UpdateListener(const CVector3& position, const CVector3& front) override {
        DsState& s = S();
        if (!s.listener)
            return;
        Note(s.listener->SetPosition(position.x, position.y, position.z, SYS_DS3D_DEFERRED));
        Note(s.listener->SetOrientation(front.x, front.y, front.z, 0.0f, 0.0f, -1.0f, SYS_DS3D_DEFERRED));
        if (Note(s.listener->CommitDeferredSettings()) == SYS_DS_OK)
            return;
        // One failed commit is borne; from the second on the output is gone.
        if (++s.commitFailures >= 2) {
            s.lost = true;
            LogMsg(LOG_SEVERITY_ERROR,
                   "DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings().");
        }
    }

    // Sends the room's reverb as one property block. The two levels order the fields differently,
    // and the asserts check only the total size, so two swapped fields would pass them and set the
    // wrong values.
    void SetEnvironment(const SndEnvironment& e) override {
        DsState& s = S();
        const uint32_t level = s.eaxInUse;
        if (!level || !s.eaxProps)
            return;
        EaxBlock block;
        SysGuid set;
        if (level == 2) {
            set = EAX2_LISTENER;
            block.I(e.room).I(e.roomHF).F(e.roomRolloffFactor).F(e.decayTime).F(e.decayHFRatio).I(e.reflections)
                .F(e.reflectionsDelay).I(e.reverb).F(e.reverbDelay).U(0).F(7.5f).F(e.environmentDiffusion)
                .F(e.airAbsorptionHF).U(0x20);
            // 14 values of 4 bytes.
            ASSERT(block.Size() == 56);
        } else {
            set = EAX3_LISTENER;
            block.U(0).F(7.5f).F(e.environmentDiffusion).I(e.room).I(e.roomHF).I(e.roomLF).F(e.decayTime)
                .F(e.decayHFRatio).F(e.decayLFRatio).I(e.reflections).F(e.reflectionsDelay).F(e.reflectionsPan[0])
                .F(e.reflectionsPan[1]).F(e.reflectionsPan[2]).I(e.reverb).F(e.reverbDelay).F(e.reverbPan[0])
                .F(e.reverbPan[1]).F(e.reverbPan[2]).F(e.echoTime).F(e.echoDepth).F(e.modulationTime)
                .F(e.modulationDepth).F(e.airAbsorptionHF).F(5000.0f).F(250.0f).F(e.roomRolloffFactor).U(0x20);
            // 28 values of 4 bytes.
            ASSERT(block.Size() == 112);
        }
        if (Note(s.eaxProps->Set(set, 1, nullptr, 0, block.Data(), block.Size())) != SYS_DS_OK)
            EaxOff();
    }

    void SetPan(CSndBuffer* buffer, float pan) override {
        CDsSound* sound = Sound(buffer);
        ASSERT_MSG(sound->buffer, "dsb");
        Note(sound->buffer->SetPan(int32_t(pan * 10000.0f)));
    }

    void SetPosition(CSndBuffer* buffer, const CVector3& position) override {
        CDsSound* sound = Sound(buffer);
        ASSERT_MSG(sound->buffer, "dsb");
        if (!S().listener || !sound->buffer3d)
            return;
        Note(sound->buffer3d->SetPosition(position.x, position.y, position.z, SYS_DS3D_DEFERRED));
    }

    // Sends one sound's direct path, obstruction and occlusion through that buffer's own property
    // set. Only hardware 3-D buffers take part; others return quietly and leave EAX on, while a
    // failed query or set turns it off for the whole device.
    void SetBufferEnvironment(CSndBuffer* buffer, const SndBufferEnvironment& e) override {
        DsState& s = S();
        CDsSound* sound = Sound(buffer);
        ASSERT_MSG(sound->buffer, "dsb");
        const uint32_t level = s.eaxInUse;
        if (!level || !sound->buffer3d)
            return;
        SysDsBufferCaps caps{};
        if (Note(sound->buffer->GetCaps(&caps)) != SYS_DS_OK || !(caps.flags & SYS_DSBCAPS_LOCHARDWARE))
            return;
        void* props = nullptr;
        if (sound->buffer->QueryInterface(SYS_DS_IID_PROPERTYSET, &props) != SYS_DS_OK) {
            EaxOff();
            return;
        }
        auto* set = static_cast<SysKsPropertySet*>(props);
        EaxBlock block;
        SysGuid id;
        if (level == 2) {
            id = EAX2_BUFFER;
            block.I(e.direct).I(e.directHF).I(e.room).I(e.roomHF).F(e.roomRolloffFactor).I(e.obstruction)
                .F(e.obstructionLFRatio).I(e.occlusion).F(e.occlusionLFRatio).F(0.5f).I(0).F(0.0f).U(7);
            ASSERT(block.Size() == 52);
        } else {
            id = EAX3_BUFFER;
            block.I(e.direct).I(e.directHF).I(e.room).I(e.roomHF).I(e.obstruction).F(e.obstructionLFRatio)
                .I(e.occlusion).F(e.occlusionLFRatio).F(1.5f).F(1.0f).I(e.exclusion).F(e.exclusionLFRatio).I(0)
                .F(0.0f).F(0.0f).F(0.0f).F(1.0f).U(7);
            ASSERT(block.Size() == 72);
        }
        const SysHResult result = Note(set->Set(id, 1, nullptr, 0, block.Data(), block.Size()));
        // The query above added a reference; it is given back on success and failure alike, before
        // EaxOff can run.
        set->Release();
        if (result != SYS_DS_OK)
            EaxOff();
    }

    void SetVolume(CSndBuffer* buffer, int32_t volume) override {
        CDsSound* sound = Sound(buffer);
        ASSERT_MSG(sound->buffer, "dsb");
        // Volume is an attenuation, so positive values are a caller's error, while values below
        // the minimum are clamped: -12000 becomes -10000.
        ASSERT(volume <= DSBVOLUME_MAX);
        if (volume < DSBVOLUME_MIN)
            volume = DSBVOLUME_MIN;
        Note(sound->buffer->SetVolume(volume));
    }

    uint32_t Unlock(CSndBuffer* buffer, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) override {
        CDsSound* sound = Sound(buffer);
        ASSERT_MSG(sound->buffer, "dsb");
        return Note(sound->buffer->Unlock(first, firstBytes, second, secondBytes)) == SYS_DS_OK ? 1 : 0;
    }

private:
    // The data of a new buffer: the whole buffer locked, copied, unlocked.
    bool Fill(CDsSound* sound, const void* data, uint32_t bytes) {
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        const SysHResult locked = Note(sound->buffer->Lock(0, bytes, &p1, &n1, &p2, &n2, SYS_DSBLOCK_ENTIREBUFFER));
        if (locked != SYS_DS_OK) {
            LogMsg(LOG_SEVERITY_ERROR, "DsDev::CreateSound() lock failed %#x", unsigned(locked));
            return false;
        }
        std::memcpy(p1, data, n1 < bytes ? n1 : bytes);
        const SysHResult unlocked = Note(sound->buffer->Unlock(p1, n1, p2, n2));
        if (unlocked != SYS_DS_OK)
            LogMsg(LOG_SEVERITY_INFO, "DsDev::CreateSound() unlock failed %#x", unsigned(unlocked));
        return true;
    }

    // Builds a new buffer with the old one's flags, moved from software to hardware, and copies
    // the samples over. Null means no copy was made, and Duplicate then decides whether to fall
    // back. Unlike a plain duplicate, the copy has its own memory.
    CDsSound* HardwareCopy(CDsSound* old, const SysDsBufferCaps& caps) {
        DsState& s = S();
        const uint32_t flags = (caps.flags & ~SYS_DSBCAPS_LOCSOFTWARE) | SYS_DSBCAPS_LOCHARDWARE;
        const SysDsBufferDesc desc = Desc(flags, caps.bufferBytes, &old->format);
        SysDirectSoundBuffer* made = nullptr;
        if (Note(s.ds->CreateSoundBuffer(&desc, &made, nullptr)) != SYS_DS_OK)
            return nullptr;
        void *src1 = nullptr, *src2 = nullptr, *dst1 = nullptr, *dst2 = nullptr;
        uint32_t s1 = 0, s2 = 0, d1 = 0, d2 = 0;
        SysHResult result = Note(old->buffer->Lock(0, caps.bufferBytes, &src1, &s1, &src2, &s2, SYS_DSBLOCK_ENTIREBUFFER));
        if (result != SYS_DS_OK) {
            LogMsg(LOG_SEVERITY_INFO, "DsDev::DsLock() failed %#x", unsigned(result));
            made->Release();
            return nullptr;
        }
        result = Note(made->Lock(0, caps.bufferBytes, &dst1, &d1, &dst2, &d2, SYS_DSBLOCK_ENTIREBUFFER));
        if (result != SYS_DS_OK) {
            LogMsg(LOG_SEVERITY_INFO, "DsDev::DsLock() failed %#x", unsigned(result));
            // The source was locked first and is still in use by its owner, so it must be unlocked
            // before giving up.
            if ((result = Note(old->buffer->Unlock(src1, s1, src2, s2))) != SYS_DS_OK)
                LogMsg(LOG_SEVERITY_INFO, "DsUnlock failed %#x", unsigned(result));
            made->Release();
            return nullptr;
        }
        // Both locks cover the whole buffer from 0, so one copy is enough; the smaller length
        // guards against parts of different size.
        std::memcpy(dst1, src1, s1 < d1 ? s1 : d1);
        if ((result = Note(made->Unlock(dst1, d1, dst2, d2))) != SYS_DS_OK)
            LogMsg(LOG_SEVERITY_INFO, "DsUnlock failed %#x", unsigned(result));
        if ((result = Note(old->buffer->Unlock(src1, s1, src2, s2))) != SYS_DS_OK)
            LogMsg(LOG_SEVERITY_INFO, "DsUnlock failed %#x", unsigned(result));
        auto* sound = new CDsSound;
        sound->buffer = made;
        sound->format = old->format;
        sound->bytes = caps.bufferBytes;
        sound->hardware = true;
        if (caps.flags & SYS_DSBCAPS_CTRL3D) {
            void* b3d = nullptr;
            if (made->QueryInterface(SYS_DS_IID_3DBUFFER, &b3d) == SYS_DS_OK)
                sound->buffer3d = static_cast<SysDirectSound3dBuffer*>(b3d);
        }
        ++s.hardwareBuffers;
        return sound;
    }
};

}  // namespace

CSndDevice* SndDsDevice() {
    // One device for the whole run, never deleted; making it opens nothing, since the DirectSound
    // work waits for Start.
    static CDsDevice* s_device = new CDsDevice;
    return s_device;
}

void SndRegisterDsDevice() {
    SysDsRegisterLibrary();
    SndRegisterDevice(SND_DEVICE_NAME_DS, SndDsDevice());
}

// A snapshot for callers outside. After Shutdown the listener reads as absent, while the other
// values stay as the last start and its use left them.
SndDsFound SndDsGetFound() {
    const DsState& s = S();
    return {s.descSize, s.eaxDetected, s.eaxInUse.load(), s.listener != nullptr, s.deviceCount, s.commitFailures};
}
