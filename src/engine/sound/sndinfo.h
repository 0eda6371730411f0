// The sound flags and the part of a sound's info record that the output
// devices read.
//
// The same flag word travels in the info record, the cache key and the
// device calls. The devices read the fields before the envelopes.
#pragma once

#include "base/rtl/math/math.h"
#include "engine/sound/sndenvelope.h"

#include <cstdint>

constexpr uint32_t SND_FLAG_TYPE_MASK = 0x0000000F;      // sound type 0..4; 0 takes the category's
constexpr uint32_t SND_FLAG_LOOPING = 0x00000010;        // loops until stopped; never with 0x40
constexpr uint32_t SND_FLAG_SINGLE = 0x00000020;         // not started while the entry has an instance
constexpr uint32_t SND_FLAG_NO_HANDLE = 0x00000040;      // fire and forget
constexpr uint32_t SND_FLAG_VOLUME = 0x00000080;         // the info's volume is used
constexpr uint32_t SND_FLAG_PAN = 0x00000100;            // the info's pan is applied; never 3-D
constexpr uint32_t SND_FLAG_FREQUENCY = 0x00000200;      // the info's frequency ratio is applied
constexpr uint32_t SND_FLAG_3D = 0x00000400;             // placed at the info's position
constexpr uint32_t SND_FLAG_MOVING = 0x00000800;         // the position may change
constexpr uint32_t SND_FLAG_DISTANCE = 0x00001000;       // the info's distance factor scales the range
constexpr uint32_t SND_FLAG_IMPORTANT = 0x00002000;
constexpr uint32_t SND_FLAG_TIMED = 0x00004000;          // lives for its lifetime, looping meanwhile
constexpr uint32_t SND_FLAG_LAYERED_MUSIC = 0x00008000;
constexpr uint32_t SND_FLAG_METER = 0x00010000;
constexpr uint32_t SND_FLAG_CATEGORY = 0x00040000;       // the info's category id is valid
constexpr uint32_t SND_FLAG_VOLUME_ENVELOPE = 0x00080000;
constexpr uint32_t SND_FLAG_FREQUENCY_ENVELOPE = 0x00100000;
constexpr uint32_t SND_FLAG_PAN_ENVELOPE = 0x00200000;
constexpr uint32_t SND_FLAG_MUSIC_FILE = 0x10000000;     // internal
constexpr uint32_t SND_FLAG_COUNTED = 0x20000000;        // internal
constexpr uint32_t SND_FLAG_STREAMING = 0x40000000;      // internal: decoded while playing
constexpr uint32_t SND_FLAG_NO_HANDLE_INTERNAL = 0x80000000;

// A device plays a buffer in a loop when the flags have any of these
// (looping, timed, streaming).
constexpr uint32_t SND_FLAGS_DEVICE_LOOP = SND_FLAG_LOOPING | SND_FLAG_TIMED | SND_FLAG_STREAMING;

// Attenuations are hundredths of a decibel, 0 full to -10000 silent.
constexpr int32_t SND_ATTENUATION_SILENT = -10000;

struct SndInfo {
    uint32_t flags = 0;
    int32_t volume = 0;           // added to the attenuation (SND_FLAG_VOLUME)
    int32_t handleVolume = 0;
    int32_t attenuation = 0;      // the last one computed: what play applies
    float pan = 0.0f;             // -1..1 (SND_FLAG_PAN)
    float frequencyRatio = 1.0f;  // 0.2..2 (SND_FLAG_FREQUENCY)
    float distanceFactor = 1.0f;  // SND_FLAG_DISTANCE
    uint32_t lifetime = 0;        // ms (SND_FLAG_TIMED)
    CVector3 position{0.0f, 0.0f, 0.0f};   // SND_FLAG_3D
    uint32_t categoryId = 0;      // SND_FLAG_CATEGORY
    // Read only while their flags are set (SND_FLAG_*_ENVELOPE).
    SndEnvelope<SndVolumeKey> volumeEnvelope;
    SndEnvelope<SndFloatKey> frequencyEnvelope;
    SndEnvelope<SndFloatKey> panEnvelope;
};
