/*
 * Loads reverb environments from an INI-style profile into one shared list and mixes several of
 * them into a single record. A constant table of fields drives all of it: loading, the three
 * constant records and the blend walk its rows by index and treat the record as a run of four-byte
 * values. Loads append to the list, and a blend looks its environments up there by index, so
 * loading comes first. The list has no lock, so callers must not load or free while another thread
 * reads or blends.
 */
#include "engine/sound/sndenv.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "base/services/profile.h"
#include "engine/sound/sndutility.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The 23 values in record order: key, value index within the key, whether
// the value is an integer, default, minimum, maximum.
struct EnvField {
    const char16_t* key;
    // Which of the key's comma-separated values this row takes: ReflectionsPan=0.5,-0.25,1 fills
    // three rows, with indexes 0, 1 and 2.
    uint32_t valueIndex;
    bool integer;
    float defaultValue;
    float minimum;
    float maximum;
};

// Row i is stored at byte 4 * i of the record (DecayTime, row 4, at byte 16), so the rows must
// keep the member order of SndEnvironment.
constexpr EnvField s_fields[] = {
    {u"RoomEffect", 0, true, -1000, -10000, 0},
    {u"RoomEffectHF", 0, true, -100, -10000, 0},
    {u"RoomEffectLF", 0, true, 0, -10000, 0},
    {u"RoomRolloffFactor", 0, false, 0.0f, 0.0f, 10.0f},
    {u"DecayTime", 0, false, 1.49f, 0.1f, 20.1f},
    {u"DecayHFRatio", 0, false, 0.83f, 0.1f, 2.0f},
    {u"DecayLFRatio", 0, false, 1.0f, 0.1f, 2.0f},
    {u"Reflections", 0, true, -2602, -10000, 1000},
    {u"ReflectionsDelay", 0, false, 0.007f, 0.0f, 0.3f},
    {u"ReflectionsPan", 0, false, 0, -1, 1},
    {u"ReflectionsPan", 1, false, 0, -1, 1},
    {u"ReflectionsPan", 2, false, 0, -1, 1},
    {u"EchoTime", 0, false, 0.25f, 0.075f, 0.25f},
    {u"EchoDepth", 0, false, 0.0f, 0.0f, 1.0f},
    {u"ModulationTime", 0, false, 0.25f, 0.04f, 4.0f},
    {u"ModulationDepth", 0, false, 0.0f, 0.0f, 1.0f},
    {u"Reverb", 0, true, 200, -10000, 2000},
    {u"ReverbDelay", 0, false, 0.011f, 0.0f, 1.0f},
    {u"ReverbPan", 0, false, 1, -1, 1},
    {u"ReverbPan", 1, false, 0, -1, 1},
    {u"ReverbPan", 2, false, 0, -1, 1},
    {u"EnvironmentDiffusion", 0, false, 0.0f, 0.0f, 1.0f},
    {u"AirAbsorptionHF", 0, false, -5.0f, -100.0f, 0.0f},
};
constexpr uint32_t ENV_FIELDS = sizeof(s_fields) / sizeof(s_fields[0]);
// This catches a missing or an extra row, but not two rows in the wrong order.
static_assert(ENV_FIELDS * 4 == sizeof(SndEnvironment), "one field per value of the record");

// The record is 23 four-byte values in table order, each an int32_t or a
// float as the table says; reached by value index.
int32_t IntOf(const SndEnvironment& env, uint32_t i) {
    int32_t v;
    // Copying the bytes reads the value as its own type without breaking the aliasing rules.
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&env) + 4 * i, 4);
    return v;
}
float FloatOf(const SndEnvironment& env, uint32_t i) {
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&env) + 4 * i, 4);
    return v;
}
void SetInt(SndEnvironment* env, uint32_t i, int32_t v) { std::memcpy(reinterpret_cast<uint8_t*>(env) + 4 * i, &v, 4); }
void SetFloat(SndEnvironment* env, uint32_t i, float v) { std::memcpy(reinterpret_cast<uint8_t*>(env) + 4 * i, &v, 4); }

// A float step of an integer value, truncated; NaN and values beyond an
// int's range (file values far outside the table's can give them) are held.
int32_t Truncate(float value) {
    // NaN is the one value that does not equal itself.
    if (!(value == value))
        return 0;
    // 2147483520 is 2^31 - 128, the largest float below 2^31. Holding the value there keeps the
    // cast below within int32_t, since converting a float outside that range is undefined.
    if (value <= -2147483520.0f)
        return INT32_MIN + 128;
    if (value >= 2147483520.0f)
        return INT32_MAX - 127;
    return int32_t(value);
}

// Builds a record from one column of the table; the member pointer picks the default, minimum or
// maximum. The loop writes each of the record's values, so env needs no initializer.
SndEnvironment Column(float EnvField::*member) {
    SndEnvironment env;
    for (uint32_t i = 0; i < ENV_FIELDS; ++i) {
        if (s_fields[i].integer)
            SetInt(&env, i, int32_t(s_fields[i].*member));
        else
            SetFloat(&env, i, s_fields[i].*member);
    }
    return env;
}

// These are filled from s_fields, which is constexpr and so ready beforehand. Static initializers
// in other source files cannot count on the three records being built yet.
const SndEnvironment s_default = Column(&EnvField::defaultValue);
const SndEnvironment s_minimum = Column(&EnvField::minimum);
const SndEnvironment s_maximum = Column(&EnvField::maximum);

std::vector<SndEnvironment> s_table;

}  // namespace

const SndEnvironment& SndEnvironmentDefault() { return s_default; }
const SndEnvironment& SndEnvironmentMinimum() { return s_minimum; }
const SndEnvironment& SndEnvironmentMaximum() { return s_maximum; }

// Room goes to the bottom of its range, while the HF and LF values go to 0, the top of theirs. The
// other values keep their defaults, such as 200 for reverb.
SndEnvironment SndEnvironmentOff() {
    SndEnvironment env = s_default;
    env.room = -10000;
    env.roomHF = 0;
    env.roomLF = 0;
    return env;
}

void SndEnvironmentLoad(const char16_t* path) {
    if (!path || !path[0])
        return;
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        HandleClose(profile);
        char shown[320];
        // A path that gives a nonzero archive file id is logged as that number in hex, any other
        // as text.
        if (uint32_t fileId = ExtractArchiveFileId(path))
            StrPrintf(shown, sizeof(shown), "%#08x", fileId);
        else
            StrPrintf(shown, sizeof(shown), "%S", path);
        LogMsg(LOG_SEVERITY_ERROR, "Sound: Failed to load eax init file %s", shown);
        return;
    }
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        SndEnvironment env;
        for (uint32_t i = 0; i < ENV_FIELDS; ++i) {
            const EnvField& f = s_fields[i];
            // Values are stored as read, without a range check: RoomEffect=50000 stays 50000 in
            // the table and is held to 0 only at the end of a blend.
            if (f.integer)
                SetInt(&env, i, ProfileGetInt(profile, section, f.key, int32_t(f.defaultValue), f.valueIndex));
            else
                SetFloat(&env, i, ProfileGetFloat(profile, section, f.key, f.defaultValue, f.valueIndex));
        }
        s_table.push_back(env);
    }
    HandleClose(sections);
    HandleClose(profile);
}

uint32_t SndEnvironmentCount() { return uint32_t(s_table.size()); }

// The pointer leads into the vector's storage, so a later load or free can leave it dangling; use
// it at once or copy the record.
const SndEnvironment* SndEnvironmentGet(uint32_t index) {
    return index < s_table.size() ? &s_table[index] : nullptr;
}

void SndEnvironmentsFree() {
    s_table.clear();
    // clear() alone would keep the vector's capacity.
    s_table.shrink_to_fit();
}

bool SndEnvironmentBlend(const SndEnvironmentSound* sounds, uint32_t count, SndEnvironment* out) {
    if (s_table.empty() || !count)
        return false;
    if (count > SND_ENVIRONMENT_BLEND_MAX)
        count = SND_ENVIRONMENT_BLEND_MAX;
    // Each sound adds its weighted distance from the minimum, so the sum has to start at the
    // minimum.
    SndEnvironment blend = s_minimum;
    for (uint32_t s = 0; s < count; ++s) {
        // A sound or script may name an environment the file does not
        // have: it takes the last one.
        const uint32_t index = sounds[s].index < s_table.size() ? sounds[s].index : uint32_t(s_table.size() - 1);
        const SndEnvironment& env = s_table[index];
        // A handle volume of 0 weighs 1, and -2000 weighs 0.1.
        const float weight = SndAttenuationToVolume(sounds[s].handleVolume);
        for (uint32_t i = 0; i < ENV_FIELDS; ++i) {
            // With sounds of room -2000 and -6000 at full volume, room goes from -10000 to -2000
            // and then to 2000.
            if (s_fields[i].integer) {
                // An integer value adds a float step and is truncated.
                SetInt(&blend, i,
                       Truncate(float(IntOf(blend, i)) + weight * (float(IntOf(env, i)) - float(IntOf(s_minimum, i)))));
            } else {
                SetFloat(&blend, i, FloatOf(blend, i) + weight * (FloatOf(env, i) - FloatOf(s_minimum, i)));
            }
        }
    }
    // The ranges are applied once, after the last sound, so a sum may pass a limit on the way; the
    // room of 2000 above ends at 0.
    for (uint32_t i = 0; i < ENV_FIELDS; ++i) {
        const EnvField& f = s_fields[i];
        if (f.integer) {
            const int32_t v = IntOf(blend, i);
            SetInt(&blend, i, v < int32_t(f.minimum) ? int32_t(f.minimum) : (v > int32_t(f.maximum) ? int32_t(f.maximum) : v));
        } else {
            // NaN fails both tests: it takes the minimum.
            const float v = FloatOf(blend, i);
            SetFloat(&blend, i, v >= f.minimum ? (v > f.maximum ? f.maximum : v) : f.minimum);
        }
    }
    *out = blend;
    return true;
}
