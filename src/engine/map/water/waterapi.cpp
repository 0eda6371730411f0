// The water object's life, its names and settings, and the frame's waves.
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/water/water_internal.h"

#include <cmath>
#include <numbers>

namespace {

// Keeps the water object from creation to destruction and, once a frame, sums three sine waves
// into its height before the technique code builds and places it. Setters that change the look
// only close what was built, through IWaterInvalidate; the next WaterUpdate finds no model and
// builds again. The wave phases belong to the process, so an update of one water moves them for
// all.
constexpr float TWO_PI = 2 * std::numbers::pi_v<float>;
// The three waves' speeds in radians a second.
constexpr float WAVE_SPEEDS[3] = {0.2861196f, 0.9336085f, 2.3271058f};

// Process-wide: a new map's water runs on where the last one stopped.
float s_wavePhases[3] = {0, 0, 0};

void Close(HHandle* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

}  // namespace

// The render target is left alone, so that a rebuild can keep one that still has the right size.
void IWaterReleaseTextures(MapWater* water) {
    for (HGrMaterial& m : water->m_material)
        Close(&m);
    Close(&water->absorptionTexture);
    Close(&water->m_textureFresnel);
    for (HGrTexture& t : water->m_textureNoise)
        Close(&t);
    Close(&water->m_texturePattern);
    Close(&water->m_texturePerturbation);
    Close(&water->m_textureSpecular);
}

// The null model is what makes the next IWaterPrepare build anew. The allowed flags stay, so a
// technique the device refused is not tried again.
void IWaterInvalidate(MapWater* water) {
    Close(&water->m_model);
    water->m_technique = WATER_TECHNIQUE_NONE;
    IWaterReleaseTextures(water);
}

void IWaterCloseTarget(MapWater* water) {
    Close(&water->reflectionTarget);
    water->reflectionSize = {0, 0};
}

MapWater* WaterCreate() { return new MapWater; }

MapWater* WaterLoad(uint32_t payloadBytes, const uint8_t* payload, const char16_t* names) {
    MapWater* water = WaterCreate();
    if (!payloadBytes) {
        water->m_reflectQuality = 1;
    } else {
        // A short payload or another version leaves the quality as WaterCreate set it.
        CMapReader reader(payload, payload + payloadBytes);
        uint32_t version = 0;
        uint8_t quality = 0;
        if (reader.U32(&version) && reader.U8(&quality) && version == WATER_CHUNK_VERSION)
            water->m_reflectQuality = quality ? 1 : 0;
    }
    // All 32 names, or none: a short list or an empty name draws the solid
    // noise frames.
    std::u16string found[WATER_NOISE_LAYERS];
    uint32_t count = 0;
    // The names lie end to end, each closed by a zero, and an empty one ends the list; the inner
    // loop stops on the zero and the step after it passes over.
    for (const char16_t* name = names; name && *name && count < WATER_NOISE_LAYERS; ++count) {
        found[count] = name;
        while (*name)
            ++name;
        ++name;
    }
    if (count == WATER_NOISE_LAYERS)
        for (uint32_t i = 0; i < WATER_NOISE_LAYERS; ++i)
            water->noiseNames[i] = found[i];
    return water;
}

void WaterDestroy(MapWater* water) {
    if (!water)
        return;
    // Invalidating leaves the target and the programs, which outlive rebuilds, so they are closed
    // here on their own.
    IWaterInvalidate(water);
    IWaterCloseTarget(water);
    for (HGrMaterialProgram& p : water->pixelPrograms)
        Close(&p);
    for (HGrMaterialProgram& p : water->vertexPrograms)
        Close(&p);
    delete water;
}

void WaterResetProcessState() {
    for (float& phase : s_wavePhases)
        phase = 0;
    IWaterResetScroll();
}

float WaterGetLevel(const MapWater* water) { return water->height; }

void WaterSetReflectQuality(MapWater* water, uint32_t quality) {
    if (quality == water->m_reflectQuality)
        return;
    water->m_reflectQuality = quality;
    IWaterInvalidate(water);
}

void WaterSetPatternTexture(MapWater* water, const char16_t* name) {
    IWaterInvalidate(water);
    water->patternName = name ? name : u"";
}

void WaterSetPerturbationTexture(MapWater* water, const char16_t* name) {
    IWaterInvalidate(water);
    water->perturbationName = name ? name : u"";
}

bool WaterTechniqueUsesReflection(uint32_t technique) { return technique >= 1 && technique <= 4; }
bool WaterTechniqueUsesAbsorption(uint32_t technique) { return technique == 1 || technique == 2; }

uint32_t WaterWantedTechnique(const WaterParams& params) {
    if (params.fresnel > 0)
        return params.specularIntensity != 0 ? 4 : 3;
    return params.perturbStrength > 0 ? 2 : 1;
}

// 1920 x 1080 gives 1024 x 512 at full quality and 512 x 256 at the lower. Sides under 2 are
// turned away first: zero has no leading one bit to find, and halving 1 would give 0.
GrDims WaterReflectionSize(uint32_t width, uint32_t height, uint32_t quality) {
    if (width < 2 || height < 2)
        return {0, 0};
    const auto pow2 = [](uint32_t x) { return 1u << (31 - __builtin_clz(x)); };
    GrDims size;
    if (quality) {
        size = {std::min(pow2(width), 1024u), std::min(pow2(height), 512u)};
    } else {
        size = {std::min(pow2(width) / 2, 512u), std::min(pow2(height) / 2, 256u)};
    }
    // Never taller than wide, nor wider than 8 to 1: 256 x 512 becomes 256 x 256, and 1024 x 64
    // becomes 512 x 64.
    if (size.x < size.y)
        size.y = size.x;
    else if (size.x > 8 * size.y)
        size.x = 8 * size.y;
    return size;
}

void WaterUpdate(MapWater* water, float elapsed, const CVector3& camera, const CVector3& sunDirection,
                 const uint8_t sunColour[3], const WaterParams& params, uint32_t* reflectionNeeded) {
    ASSERT(water);
    for (uint32_t i = 0; i < 3; ++i) {
        s_wavePhases[i] += elapsed * WAVE_SPEEDS[i];
        if (s_wavePhases[i] >= TWO_PI)
            s_wavePhases[i] -= TWO_PI;
    }
    const float s = 0.75f * std::sin(s_wavePhases[0]) + 0.5f * std::sin(s_wavePhases[1]) +
                    0.25f * std::sin(s_wavePhases[2]);
    // The weights add up to 1.5, so the surface stays within three amplitudes of -level; up is -z,
    // so a higher level is a smaller number.
    water->height = 2 * s * params.waveAmplitude - params.level;
    // Comes before IWaterApply and the reflection test, which both read the technique chosen here.
    IWaterPrepare(water, params);
    IWaterApply(water, elapsed, camera, sunDirection, sunColour, params);
    *reflectionNeeded = WaterTechniqueUsesReflection(water->m_technique) && params.absorption[3] != 0 &&
                                params.pattern[3] != 255
                            ? 1
                            : 0;
}
