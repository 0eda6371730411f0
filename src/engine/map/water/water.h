// The water of a map: one flat disc at the water level that follows the
// camera, with small waves, a scrolling pattern, animated noise or a
// perturbation, a reflection of the scene rendered into a texture, a
// fresnel ramp and the sun's highlight. It has no settings of its own
// beyond the reflection quality and its texture names: every frame the
// environment hands it the blended water look (WaterParams).
//
// It draws with one of five techniques, the best the look asks for that
// the device takes:
//   0 the pattern alone; 1 the reflection under 32 frames of noise;
//   2 the reflection under a perturbation; 3 a shader with the fresnel
//   ramp; 4 the same with the sun's highlight.
// A technique whose material the device refuses is never tried again by
// that water.
//
// Everything runs on the game context's thread. The wave phases, the
// scroll offsets and the noise phase are process-wide and run on from map
// to map (WaterResetProcessState puts them back for tests).
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"

#include <cstdint>
#include <string>

constexpr uint32_t WATER_TECHNIQUES = 5;
constexpr uint32_t WATER_TECHNIQUE_NONE = 5;
constexpr uint32_t WATER_NOISE_LAYERS = 32;
constexpr float WATER_START_RADIUS = 28072.0f;

// The water chunk's payload: u32 version 1, u8 reflection quality.
constexpr uint32_t WATER_CHUNK_VERSION = 1;

// The look of the water for one frame. Colours: blue, green, red, alpha.
struct WaterParams {
    float level;                 // above z = 0 (up is -z)
    float discRadius;
    float waveAmplitude;
    float noiseScale;            // 0 stops the noise animation
    float perturbStrength;       // > 0 asks for a perturbation
    float perturbScrollSpeed;
    float patternScale;
    float patternScrollSpeed;
    float fresnel;               // > 0 asks for a shader technique
    float specularIntensity;     // non-zero (with fresnel) asks for the highlight
    float specularSize;
    float scrollX, scrollY;      // the unit horizontal wind
    uint8_t absorption[4];
    uint8_t pattern[4];
};

struct MapWater {
    uint32_t constantIds[4] = {};   // absorption, fresnel, pattern, specular colour
    uint32_t allowed[WATER_TECHNIQUES] = {1, 1, 1, 1, 1};
    uint8_t absorption[4] = {0xC0, 0xC0, 0xC0, 0xC0};
    float radius = WATER_START_RADIUS;
    HGrMaterial m_material[WATER_NOISE_LAYERS] = {};
    HGrModel m_model = nullptr;
    std::u16string noiseNames[WATER_NOISE_LAYERS];   // all empty: solid noise
    std::u16string patternName;
    std::u16string perturbationName;
    HGrMaterialProgram pixelPrograms[2] = {};
    HGrMaterialProgram vertexPrograms[2] = {};
    uint32_t m_reflectQuality = 0;   // 0 low, 1 high
    float height = 0;                // z of the surface, waves included
    uint32_t m_technique = WATER_TECHNIQUE_NONE;
    HGrTexture absorptionTexture = nullptr;
    HGrTexture m_textureFresnel = nullptr;
    HGrTexture m_textureNoise[WATER_NOISE_LAYERS] = {};
    HGrTexture m_texturePattern = nullptr;
    HGrTexture m_texturePerturbation = nullptr;
    HGrTexture reflectionTarget = nullptr;
    GrDims reflectionSize = {0, 0};
    HGrTexture m_textureSpecular = nullptr;
    uint32_t visible = 1;
    uint32_t reflectionClear = 0xFF000000;   // ARGB behind what the reflection draws
};

MapWater* WaterCreate();
// The chunk's payload and its dependency list (32 noise texture names,
// zero-terminated, ending in an empty one). A list of fewer than 32 names,
// or with an empty one, draws solid noise. Never null.
MapWater* WaterLoad(uint32_t payloadBytes, const uint8_t* payload, const char16_t* names);
void WaterDestroy(MapWater* water);
// The process-wide phases and offsets back to 0.
void WaterResetProcessState();

float WaterGetLevel(const MapWater* water);
void WaterSetReflectQuality(MapWater* water, uint32_t quality);
// Rebuilds everything on the next update (null or empty: none).
void WaterSetPatternTexture(MapWater* water, const char16_t* name);
void WaterSetPerturbationTexture(MapWater* water, const char16_t* name);

// The frame's waves, technique and transforms. sunColour: blue, green, red.
// *reflectionNeeded: whether the technique shows a reflection this frame.
void WaterUpdate(MapWater* water, float elapsed, const CVector3& camera, const CVector3& sunDirection,
                 const uint8_t sunColour[3], const WaterParams& params, uint32_t* reflectionNeeded);
// Appends the disc when the water is visible.
void WaterAddModel(MapWater* water, TArray<HGrModel>* models);
// Renders the models into the reflection target under a clip plane just
// above the surface; the caller has set the mirrored view.
void WaterRenderReflection(MapWater* water, uint32_t count, const HGrModel* models);

// What a technique uses.
bool WaterTechniqueUsesReflection(uint32_t technique);
bool WaterTechniqueUsesAbsorption(uint32_t technique);
// The technique a look asks for: 1, 2 with a perturbation, 3 or 4 with a
// fresnel term.
uint32_t WaterWantedTechnique(const WaterParams& params);
// The reflection target's size for a back buffer and quality (0 x 0 below
// 2 x 2).
GrDims WaterReflectionSize(uint32_t width, uint32_t height, uint32_t quality);
