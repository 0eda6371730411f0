// DirectSound 8 as the DirectSound device uses it, played through our mixer
// (sys/audio): the device object, sound buffers (the primary one and
// secondary ones holding 16-bit PCM), the 3-D listener, 3-D buffers and
// property sets.
//
// The library "dsound.dll" is answered by sys/dl (SysDsRegisterLibrary)
// with "DirectSoundCreate8", "DirectSoundEnumerateA" and "GetDeviceID"; a
// test makes it absent through sys/dl.
//
// Objects are reference counted; QueryInterface hands out the same object
// as another of its interfaces with one more reference. Secondary buffers
// are mixer samples with a voice each; a duplicate is another voice on the
// same sample. 3-D settings made deferred wait for the listener's commit.
// Property sets answer for the EAX tiers the set-up offers and record the
// last block set; nothing of it is audible.
//
// Output: the first device object starts the mixer's output chosen by the
// setting (see SysAudioChooseOutput) unless another than "null" already
// runs; the last one released ends it.
//
// Threads: every call may come from any thread; one lock of the stand-in's
// keeps its tables.
#pragma once

#include "sys/shell/shell.h"
#include "sys/user/user.h"

#include <cstdint>

using SysHResult = int32_t;

constexpr SysHResult SYS_DS_OK = 0;
constexpr SysHResult SYS_DSERR_GENERIC = SysHResult(0x80004005);
constexpr SysHResult SYS_DSERR_INVALIDPARAM = SysHResult(0x80070057);
constexpr SysHResult SYS_DSERR_NOINTERFACE = SysHResult(0x80004002);
constexpr SysHResult SYS_DSERR_OUTOFMEMORY = SysHResult(0x8007000E);
constexpr SysHResult SYS_DSERR_UNSUPPORTED = SysHResult(0x80004001);
constexpr SysHResult SYS_DSERR_INVALIDCALL = SysHResult(0x88780032);
constexpr SysHResult SYS_DSERR_PRIOLEVELNEEDED = SysHResult(0x88780046);
constexpr SysHResult SYS_DSERR_NODRIVER = SysHResult(0x88780078);
constexpr SysHResult SYS_DSERR_BUFFERLOST = SysHResult(0x88780096);

// Buffer description flags.
constexpr uint32_t SYS_DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr uint32_t SYS_DSBCAPS_STATIC = 0x2;
constexpr uint32_t SYS_DSBCAPS_LOCHARDWARE = 0x4;
constexpr uint32_t SYS_DSBCAPS_LOCSOFTWARE = 0x8;
constexpr uint32_t SYS_DSBCAPS_CTRL3D = 0x10;
constexpr uint32_t SYS_DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr uint32_t SYS_DSBCAPS_CTRLPAN = 0x40;
constexpr uint32_t SYS_DSBCAPS_CTRLVOLUME = 0x80;
constexpr uint32_t SYS_DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr uint32_t SYS_DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr uint32_t SYS_DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;

// Buffer status bits, play flags, lock flags.
constexpr uint32_t SYS_DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t SYS_DSBSTATUS_BUFFERLOST = 0x2;
constexpr uint32_t SYS_DSBSTATUS_LOOPING = 0x4;
constexpr uint32_t SYS_DSBPLAY_LOOPING = 0x1;
constexpr uint32_t SYS_DSBLOCK_ENTIREBUFFER = 0x2;

// Cooperative levels.
constexpr uint32_t SYS_DSSCL_NORMAL = 1;
constexpr uint32_t SYS_DSSCL_PRIORITY = 2;

// Speaker configurations (the low byte).
constexpr uint32_t SYS_DSSPEAKER_HEADPHONE = 1;
constexpr uint32_t SYS_DSSPEAKER_MONO = 2;
constexpr uint32_t SYS_DSSPEAKER_QUAD = 3;
constexpr uint32_t SYS_DSSPEAKER_STEREO = 4;
constexpr uint32_t SYS_DSSPEAKER_SURROUND = 5;
constexpr uint32_t SYS_DSSPEAKER_5POINT1 = 6;
constexpr uint32_t SYS_DSSPEAKER_7POINT1 = 7;

// 3-D settings: applied at once, or at the listener's next commit.
constexpr uint32_t SYS_DS3D_IMMEDIATE = 0;
constexpr uint32_t SYS_DS3D_DEFERRED = 1;

// Property set support bits.
constexpr uint32_t SYS_KSPROPERTY_SUPPORT_GET = 1;
constexpr uint32_t SYS_KSPROPERTY_SUPPORT_SET = 2;

// The description sizes: with the 3-D algorithm, and the older one without.
constexpr uint32_t SYS_DSBUFFERDESC_SIZE = 36;
constexpr uint32_t SYS_DSBUFFERDESC1_SIZE = 20;

// The 3-D algorithms the stand-in knows: the default (all zero but C0 in
// byte 8) and "no virtualisation".
constexpr SysGuid SYS_DS3DALG_DEFAULT = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0}};
constexpr SysGuid SYS_DS3DALG_NO_VIRTUALIZATION = {0xC241333F, 0x1C1B, 0x11D2,
                                                   {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
// The default playback device, for GetDeviceID.
constexpr SysGuid SYS_DSDEVID_DEFAULTPLAYBACK = {0xDEF00000, 0x9C6D, 0x47ED,
                                                {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};

inline bool SysGuidEqual(const SysGuid& a, const SysGuid& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}

struct SysDsWaveFormat {
    uint16_t formatTag;   // 1: PCM
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

// size: SYS_DSBUFFERDESC_SIZE, or SYS_DSBUFFERDESC1_SIZE, which has no
// algorithm (it is not read).
struct SysDsBufferDesc {
    uint32_t size;
    uint32_t flags;
    uint32_t bufferBytes;
    uint32_t reserved;
    const SysDsWaveFormat* format;
    SysGuid algorithm3d;
};

struct SysDsBufferCaps {
    uint32_t flags;        // with the location the buffer got
    uint32_t bufferBytes;
};

// The interfaces QueryInterface knows.
enum SysDsInterface : uint32_t {
    SYS_DS_IID_BUFFER8 = 1,
    SYS_DS_IID_3DBUFFER = 2,
    SYS_DS_IID_3DLISTENER = 3,   // the primary buffer's, when it has 3-D control
    SYS_DS_IID_PROPERTYSET = 4,
};

class SysDsUnknown {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // The object as another interface (a new reference); NOINTERFACE.
    virtual SysHResult QueryInterface(uint32_t iid, void** out) = 0;

protected:
    ~SysDsUnknown() = default;
};

class SysDirectSoundBuffer : public SysDsUnknown {
public:
    virtual SysHResult GetCaps(SysDsBufferCaps* caps) = 0;
    virtual SysHResult GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    virtual SysHResult GetStatus(uint32_t* status) = 0;
    // Two regions around the end, as the mixer's samples lock.
    virtual SysHResult Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                            uint32_t* secondBytes, uint32_t flags) = 0;
    virtual SysHResult Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) = 0;
    virtual SysHResult Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
    virtual SysHResult Stop() = 0;
    virtual SysHResult Restore() = 0;
    virtual SysHResult SetFormat(const SysDsWaveFormat* format) = 0;   // the primary buffer
    virtual SysHResult SetVolume(int32_t millibels) = 0;               // -10000..0
    virtual SysHResult SetPan(int32_t millibels) = 0;                  // -10000 left .. 10000 right
    virtual SysHResult SetFrequency(uint32_t samplesPerSec) = 0;       // 0: the format's

protected:
    ~SysDirectSoundBuffer() = default;
};

class SysDirectSound3dListener : public SysDsUnknown {
public:
    virtual SysHResult SetPosition(float x, float y, float z, uint32_t apply) = 0;
    virtual SysHResult SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                      uint32_t apply) = 0;
    virtual SysHResult SetDistanceFactor(float metresPerUnit, uint32_t apply) = 0;
    virtual SysHResult SetRolloffFactor(float rolloff, uint32_t apply) = 0;
    // Applies every deferred setting of the listener and of the 3-D buffers.
    virtual SysHResult CommitDeferredSettings() = 0;

protected:
    ~SysDirectSound3dListener() = default;
};

class SysDirectSound3dBuffer : public SysDsUnknown {
public:
    virtual SysHResult SetPosition(float x, float y, float z, uint32_t apply) = 0;
    virtual SysHResult SetMinDistance(float distance, uint32_t apply) = 0;
    virtual SysHResult SetMaxDistance(float distance, uint32_t apply) = 0;

protected:
    ~SysDirectSound3dBuffer() = default;
};

class SysKsPropertySet : public SysDsUnknown {
public:
    virtual SysHResult QuerySupport(const SysGuid& set, uint32_t id, uint32_t* support) = 0;
    virtual SysHResult Set(const SysGuid& set, uint32_t id, const void* instance, uint32_t instanceBytes,
                           const void* data, uint32_t dataBytes) = 0;

protected:
    ~SysKsPropertySet() = default;
};

class SysDirectSound8 : public SysDsUnknown {
public:
    virtual SysHResult CreateSoundBuffer(const SysDsBufferDesc* desc, SysDirectSoundBuffer** out, void* outer) = 0;
    virtual SysHResult DuplicateSoundBuffer(SysDirectSoundBuffer* original, SysDirectSoundBuffer** out) = 0;
    virtual SysHResult GetSpeakerConfig(uint32_t* config) = 0;
    virtual SysHResult SetSpeakerConfig(uint32_t config) = 0;
    // A null window is refused.
    virtual SysHResult SetCooperativeLevel(SysHwnd window, uint32_t level) = 0;

protected:
    ~SysDirectSound8() = default;
};

// The library's exports. device null: the default device; outer null.
SysHResult SysDirectSoundCreate8(const SysGuid* device, SysDirectSound8** out, void* outer);
using SysDirectSoundCreate8Proc = SysHResult (*)(const SysGuid* device, SysDirectSound8** out, void* outer);
// Calls back for each device, the primary one first (guid null); false
// from the callback stops.
using SysDsEnumerateCallback = bool (*)(SysGuid* guid, const char* description, const char* module, void* context);
SysHResult SysDirectSoundEnumerateA(SysDsEnumerateCallback callback, void* context);
using SysDirectSoundEnumerateAProc = SysHResult (*)(SysDsEnumerateCallback callback, void* context);
// The device id behind a default id such as SYS_DSDEVID_DEFAULTPLAYBACK.
SysHResult SysGetDeviceID(const SysGuid* source, SysGuid* out);
using SysGetDeviceIDProc = SysHResult (*)(const SysGuid* source, SysGuid* out);

// Adds "dsound.dll" to the libraries sys/dl answers for. Called once by the
// start-up sequence.
void SysDsRegisterLibrary();

// The version resource of a file, as the crash report reads it: the fixed
// version numbers, the size of the whole resource, whether it has the
// English (1033) Unicode (1200) translation, and that translation's company.
struct SysFileVersion {
    uint32_t versionMs;
    uint32_t versionLs;
    uint32_t resourceBytes;
    bool english;
    char company[64];
};
// Answers for the sound driver's module (any folder); false for other files.
bool SysFileVersionInfo(const char* path, SysFileVersion* version);

// ---- set-up, for tests and diagnostics

struct SysDsSetup {
    // The device the enumeration lists and the crash report describes.
    const char* description;   // null: named after the mixer's output
    const char* module;
    uint32_t versionMs, versionLs, resourceBytes;
    bool english;
    const char* company;
    uint32_t speakerConfig;
    // Hardware buffers that can exist at once (16-byte probes count too).
    uint32_t hardware2d, hardware3d;
    // EAX tiers whose property sets are supported: bit n for EAX n (2..5).
    uint32_t eaxTiers;
    bool refuseLongDescription;   // 36-byte descriptions fail
    bool refusePriority;          // the priority level fails
    bool refuse3dPrimary;         // a primary buffer with 3-D control fails
    bool failPropertySet;         // Set fails
    bool enumerateNothing;        // the enumeration lists no device
};
// The default: the mixer's output, version 1.0, no hardware buffers, no EAX,
// stereo, refusing nothing.
SysDsSetup SysDsDefaultSetup();
void SysDsSetSetup(const SysDsSetup& setup);
// Call n from now (1: the next) of any object fails with error; forGood:
// every call after it too (a driver that went away). n 0 clears it.
void SysDsFailCall(uint32_t nth, SysHResult error, bool forGood);
// The listener's commit n from now fails with SYS_DSERR_GENERIC.
void SysDsFailCommit(uint32_t nth);
// The next count locks of secondary buffers find their buffer lost
// (BUFFERLOST until it is restored).
void SysDsLoseBuffers(uint32_t count);
// The default set-up, nothing planned to fail.
void SysDsResetSetup();

struct SysDsState {
    uint32_t devices;             // device objects alive
    uint32_t buffers;             // secondary buffers alive
    uint32_t hardwareBuffers;     // of them in hardware
    uint32_t cooperativeLevel;
    uint32_t speakerConfig;
    uint32_t lastDescSize;        // of the last buffer created
    SysGuid lastAlgorithm;        // of the last buffer created with a long description
    uint32_t lastFlags;
    SysGuid lastSet;              // the last property block set
    uint32_t lastSetId;
    uint32_t lastSetBytes;
    uint32_t commits;
    float distanceFactor;
    float rolloffFactor;
};
SysDsState SysDsGetState();
