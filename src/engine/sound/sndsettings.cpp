// The player's settings: volumes and type levels, quality, hardware 3-D,
// EAX, focus and stereo; the listener and the rolloff.
#include "core/error/error.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmain_internal.h"
#include "sys/time/sysclock.h"

namespace {

float Clamp01(float value) {
    // NaN takes 0.
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

// A changed type volume reaches the sounds of the type, and the music for
// the music type.
void RefreshType(uint32_t type) {
    SndGetParts()->refreshType(type);
    if (type == SND_TYPE_MUSIC)
        SndGetParts()->musicRefresh();
}

}  // namespace

// Has to run again whenever hardwareMode or the quality row changes, since the budget is stored
// and not worked out on demand. With 64 voices in the row and 32 on the device, mode 0 gives 32.
void SndComputeVoiceBudget() {
    switch (g_snd.hardwareMode) {
    case 0: {
        const uint32_t hardware = SndDevice()->HardwareVoices3d();
        g_snd.voiceBudget = hardware < g_snd.row.voices ? hardware : g_snd.row.voices;
        break;
    }
    // Mode 1 takes the budget of quality row 0 whatever level is set, so a quality change leaves
    // it as it was.
    case 1:
        g_snd.voiceBudget = SndGetQualityRow(0).voices;
        break;
    default:
        g_snd.voiceBudget = g_snd.row.voices;
        break;
    }
}

void SndResetEnvironment() {
    g_snd.environment = SndEnvironmentOff();
    SndDevice()->SetEnvironment(g_snd.environment);
}

void SndSetVolume(uint32_t type, float volume) {
    ASSERT_MSG(type < SND_NUM_TYPES, "(unsigned)type < arrsize(s_volume)");
    // The compare below is between attenuations, so a volume change too small to alter the integer
    // is dropped without a refresh.
    const int32_t attenuation = SndVolumeToAttenuation(Clamp01(volume));
    if (attenuation == g_snd.volume[type])
        return;
    g_snd.volume[type] = attenuation;
    RefreshType(type);
}

// Converts back from the stored integer attenuation, so the result can differ slightly from the
// volume that was set.
float SndGetVolume(uint32_t type) {
    ASSERT_MSG(type < SND_NUM_TYPES, "(unsigned)type < arrsize(s_volume)");
    return Clamp01(SndAttenuationToVolume(g_snd.volume[type]));
}

// Goes through the fades and leaves g_snd.volume alone, so SndGetVolume still reports a type's own
// level after a master change.
void SndSetMasterVolume(float volume) {
    const float scale = Clamp01(volume);
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
        SndFadeSetScale(&g_snd.fades[type], scale);
}

// The scale is asserted and not clamped, so callers must keep it within 0 to 1.
void SndSetTypeScale(uint32_t type, float scale, uint32_t timeMs) {
    ASSERT(type < SND_NUM_TYPES);
    ASSERT(scale >= 0.0f && scale <= 1.0f);
    SndFadeStart(&g_snd.fades[type], scale, timeMs, SysTimeGetTime());
}

// Adds the fade's part, which carries the master volume and type scale, to the player's own
// setting for the type.
int32_t SndGetTypeAttenuation(uint32_t type) {
    ASSERT(type < SND_NUM_TYPES);
    return g_snd.fades[type].attenuation + g_snd.volume[type];
}

void SndSetQualityLevel(uint32_t level) {
    if (level >= SND_QUALITY_LEVELS)
        level = SND_QUALITY_LEVELS - 1;
    if (level == g_snd.quality)
        return;
    g_snd.quality = level;
    // The row must be replaced before the budget is computed, because modes other than 1 read its
    // voice count.
    g_snd.row = SndGetQualityRow(level);
    SndComputeVoiceBudget();
}

uint32_t SndGetQualityLevel() { return g_snd.quality; }

void SndSetHardware3d(uint32_t on) {
    // Reduced to 0 or 1 first, so that 2 counts as equal to a stored 1 and causes no restart.
    on = on != 0;
    if (on == g_snd.hardware3d)
        return;
    // Stored even with the null device, where only the restart is left out.
    g_snd.hardware3d = on;
    if (!SndDeviceIsNull())
        SndReinit();
}

void SndSetOptimizeStereo(uint32_t on) {
    on = on != 0;
    if (on == g_snd.optimizeStereo)
        return;
    g_snd.optimizeStereo = on;
    if (!SndDeviceIsNull())
        SndReinit();
}

// Has no early return: each call with 0 resets the environment, even if EAX was already off.
void SndSetEax(uint32_t on) {
    g_snd.eax = on != 0;
    if (!g_snd.eax)
        SndResetEnvironment();
}

void SndSetGlobalFocus(uint32_t on) { g_snd.globalFocus = on != 0; }

void SndSetAppActive(uint32_t active) {
    g_snd.appActive = active != 0;
    SndGetParts()->refreshAll();
    SndGetParts()->musicRefresh();
}

uint32_t SndGetEax() { return g_snd.eax; }
uint32_t SndGetHardware3d() { return g_snd.hardware3d; }
uint32_t SndGetGlobalFocus() { return g_snd.globalFocus; }
uint32_t SndGetOptimizeStereo() { return g_snd.optimizeStereo; }
uint32_t SndGetAppActive() { return g_snd.appActive; }
uint32_t SndGetMusicPluginState() { return SndGetParts()->musicPluginState(); }
uint32_t SndHasEax() { return SndDevice()->EaxLevel() != 0; }
uint32_t SndHasHardware3d() { return SndDevice()->HardwareVoices3d() > 15; }
uint32_t SndGetSpeakerMode() { return SndDevice()->SpeakerLayout(); }

// An index past the last statistic gives 0 and never reaches the parts.
uint32_t SndGetStat(uint32_t which) {
    return which <= SND_STAT_FULL_DECODES ? SndGetParts()->stat(which) : 0;
}

uint32_t SndGetHardwareMode() { return g_snd.hardwareMode; }
uint32_t SndGetVoiceBudget() { return g_snd.voiceBudget; }
float SndGetFreeVoiceFraction() { return g_snd.freeVoiceFraction; }

void SndResetSettings() {
    g_snd.globalFocus = 0;
    SndSetHardware3d(0);
    SndSetEax(0);
    SndSetQualityLevel(SND_QUALITY_DEFAULT);
    SndSetOptimizeStereo(0);
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type) {
        // Compared and written as an attenuation, without the conversion in SndSetVolume; types
        // already at the default need no refresh. The fades, and so the master volume, are not
        // reset.
        if (g_snd.volume[type] == SND_DEFAULT_TYPE_ATTENUATION)
            continue;
        g_snd.volume[type] = SND_DEFAULT_TYPE_ATTENUATION;
        RefreshType(type);
    }
}

// Stored volumes are percentages: 50 becomes 0.5, and anything above 100 is clamped to full by the
// setters.
void SndApplyStoredSettings(const SndStoredSettings& settings) {
    SndSetWindow(settings.window);
    SndSetMasterVolume(float(settings.volMaster) / 100.0f);
    SndSetVolume(SND_TYPE_MUSIC, float(settings.volMusic) / 100.0f);
    SndSetVolume(SND_TYPE_BACKGROUND, float(settings.volBackground) / 100.0f);
    SndSetVolume(SND_TYPE_EFFECTS, float(settings.volEffect) / 100.0f);
    SndSetVolume(SND_TYPE_DIALOG, float(settings.volDialog) / 100.0f);
    SndSetVolume(SND_TYPE_UI, float(settings.volUi) / 100.0f);
    SndSetQualityLevel(settings.quality);
    SndSetOptimizeStereo(settings.optimizeStereo);
    SndSetHardware3d(settings.hardware3d);
    SndSetEax(settings.eax);
    SndSetGlobalFocus(settings.globalFocus);
}

void SndSetRolloff(float rolloff, float minDistanceFactor, float maxDistanceFactor, float audibleRange) {
    ASSERT(rolloff >= 0);
    ASSERT(rolloff <= 10);
    // The range is kept squared: a factor of 2 and a range of 50 give 100, stored as 10000.
    const float range = maxDistanceFactor * audibleRange;
    g_snd.audibleRangeSquared = range * range;
    g_snd.commitDue = true;
    SndDevice()->SetRolloff(rolloff, minDistanceFactor, maxDistanceFactor, audibleRange);
}

float SndGetAudibleRangeSquared() { return g_snd.audibleRangeSquared; }

// Both pointers must be valid. Small changes are ignored, but since each call compares with the
// last stored listener, slow movement adds up: with a listenerMove of 1, steps of 0.4 give 0.16,
// 0.64 and then 1.44, which is stored.
void SndSetListener(const CVector3* position, const CVector3* orientation) {
    g_snd.listenerReported = true;
    const CVector3& oldPosition = g_snd.listenerPosition;
    const CVector3& oldOrientation = g_snd.listenerOrientation;
    const float dx = position->x - oldPosition.x;
    const float dy = position->y - oldPosition.y;
    const float dz = position->z - oldPosition.z;
    const float moved = dx * dx + dy * dy + dz * dz;
    float turned = oldOrientation.x * orientation->x + oldOrientation.y * orientation->y +
                   oldOrientation.z * orientation->z;
    turned = turned < 0.0f ? -turned : turned;
    // listenerMove is compared with a squared distance. listenerTurn is a lower bound on the dot
    // product, which is 1 for an unchanged unit vector and falls as it turns. Passing either test
    // stores both vectors.
    if (moved > g_snd.row.listenerMove || turned < g_snd.row.listenerTurn) {
        g_snd.listenerPosition = *position;
        g_snd.listenerOrientation = *orientation;
    }
}

// Either pointer may be null. The values are the last ones stored, which can lag slightly behind
// those last passed to SndSetListener.
void SndGetListener(CVector3* position, CVector3* orientation) {
    if (position)
        *position = g_snd.listenerPosition;
    if (orientation)
        *orientation = g_snd.listenerOrientation;
}
