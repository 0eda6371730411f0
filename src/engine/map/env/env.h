// The map environment: a map's atmosphere (clouds, post-processing tint
// and blur, haze, ambient and sun light, sky, water look and wind). A map
// has one global record and any number of local environments, circles or
// polygons on the ground plane whose records override the global one near
// them. Once a frame the environments that cover the camera's target point
// are blended into one record, which goes to the graphics device (haze),
// the post-processing, the model engine (wind), the environment's own
// lights, the sky and the water.
//
// Tagged environments can be switched: EnvFade copies one tagged
// environment's settings over another's, which is how the server and
// cinematics change the weather or the hour.
//
// Everything runs on the game context's thread. The interned names, the
// haze scale and the wind clock are process-wide (EnvResetProcessState
// puts the last two back for tests).
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"
#include "engine/map/sky/sky.h"
#include "engine/services/partition.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct MapWater;
struct EnvFireworks;
namespace ITerrain {
struct Terrain;
}

// Colours are bytes in the memory order of a 32-bit ARGB value.
struct EnvColor3 {
    uint8_t b, g, r;
};
struct EnvColor4 {
    uint8_t b, g, r, a;
};

// The groups a local environment sets (EnvRecord::groupFlags); a group it
// does not set counts with the global record's values.
constexpr uint32_t ENV_GROUP_CLOUDS = 0x1;
constexpr uint32_t ENV_GROUP_POST = 0x2;
constexpr uint32_t ENV_GROUP_FOG = 0x4;
constexpr uint32_t ENV_GROUP_LIGHT = 0x8;
constexpr uint32_t ENV_GROUP_LIST = 0x20;
constexpr uint32_t ENV_GROUP_SKY = 0x40;
constexpr uint32_t ENV_GROUP_WATER = 0x80;
constexpr uint32_t ENV_GROUP_WIND = 0x100;
constexpr uint32_t ENV_GROUP_ALL = 0xFFFFFFFF;

// Water reflect flags: what the reflection of the water shows.
constexpr uint32_t ENV_REFLECT_MODELS = 0x1;   // the caller's models
constexpr uint32_t ENV_REFLECT_PROPS = 0x2;    // props and ground cover
constexpr uint32_t ENV_REFLECT_TERRAIN = 0x4;

// The water is a disc this wide around the camera.
constexpr float ENV_WATER_RADIUS = 33941.0f;

// The unit that is stored, blended and faded. Names are interned (see
// EnvNameAcquire) or null.
struct EnvRecord {
    float centreX = 0, centreY = 0;
    float innerExtent = 0;     // circle: inner radius squared; polygon: fade width squared
    float outerRadiusSq = 0;   // circle: outer radius squared; polygon: its bounding circle's
    uint32_t groupFlags = ENV_GROUP_ALL;
    // The first field of what EnvFade copies.
    float cloudOpacity = 1.0f;
    float cloudThickness = 0;
    float cloudAltitude = 1600.0f;
    float cloudTiling = 4.0f;
    float cloudSpeed = 0.5f;
    const char16_t* cloudTexture = nullptr;
    float blurBase = 0;
    float tintSaturation = 1.0f;
    float tintAmount = 0;
    EnvColor3 tintColour = {0xFF, 0xFF, 0xFF};
    EnvColor3 fogColour = {0x80, 0x80, 0x60};   // red 96, green 128, blue 128
    float fogStart = 5000.0f;
    float fogEnd = 15000.0f;
    float hazeLow = -1000.0f;
    float hazeHigh = -1000.0f;
    EnvColor3 ambientColour = {0xFF, 0xC8, 0xC8};
    float ambientIntensity = 0.7f;
    EnvColor3 sunColour = {0x80, 0xFF, 0xFF};
    float sunIntensity = 0.8f;
    float sunAngle = 0.785398f;   // the sun lies along (cos a, 0, sin a)
    const char16_t* listName = nullptr;
    float skyDomeScale = 1.0f;
    float skyHazeOffset = 0;
    float skyHazeDistance = 0;
    const char16_t* skyTextures[3] = {nullptr, nullptr, nullptr};
    float cloudScrollX = 0, cloudScrollY = 0;
    float sunSize = 0;
    const char16_t* sunTexture = nullptr;
    uint32_t waterKind = 1;
    uint32_t waterReflectFlags = 7;
    float waterLevel = 0;
    float waveAmplitude = 1.0f;
    float noiseScale = 1.0f;
    float perturbStrength = 1.0f;
    float perturbScrollSpeed = 1.0f;
    float patternScale = 1.0f;
    float patternScrollSpeed = 1.0f;
    float fresnel = 0.5f;
    float specularIntensity = 0;
    float specularSize = 0.5f;
    EnvColor4 absorptionColour = {0xD0, 0xB0, 0x80, 0xC0};
    EnvColor4 patternColour = {0x80, 0x80, 0x80, 0x60};
    const char16_t* patternTexture = nullptr;
    const char16_t* perturbationTexture = nullptr;
    float windAzimuth = 0;
    float windElevation = 0;
    float windGust = 0;
    float windStrength = 0;   // the last field EnvFade copies
};

struct EnvTag;

// A local environment: a circle, or a polygon when it has points.
struct EnvLocal {
    EnvRecord record;
    uint32_t index = 0;
    PartitionItem partitionLink;
    uint32_t queryStamp = 0;
    EnvTag* tag = nullptr;
    std::vector<CVector2> polygon;
};

constexpr uint32_t ENV_TAG_NO_BLEND = 0x1;   // serves only as a fade source
constexpr uint32_t ENV_INDEX_GLOBAL = 0xFFFFFFFF;

struct EnvTag {
    uint32_t tagNumber = 0;
    uint32_t index = ENV_INDEX_GLOBAL;   // the local environment, or the global record
    uint32_t flags = 0;
};

// One entry of the cloud and sky weight lists; index -1 is the global record.
using EnvWeight = SkyChoice;

// The light set: the sun in the graphics default zone, a camera light in
// zone 1 and a copy of the sun in zone 2 (the sky's).
struct EnvLights {
    HGrLight sun = nullptr;
    HGrLightZone cameraZone = nullptr;
    HGrLight camera = nullptr;
    HGrLightZone skyZone = nullptr;
    HGrLight skySun = nullptr;
    CVector3 sunDirection = {0.70710677f, 0, 0.70710677f};
    CVector3 cameraAxis = {0, 1, 0};   // the last usable axis of the camera light
};

struct MapEnvironment {
    EnvRecord global;
    std::vector<std::unique_ptr<EnvLocal>> locals;
    std::unordered_map<uint32_t, EnvTag> tags;
    EnvTag* globalTag = nullptr;   // the tag of the global record, if any
    IPartition partition;
    uint32_t queryStamp = 0;
    EnvRecord last;         // the last blended record
    float lastHazeScale = 1.0f;
    bool fireworks = false;
    EnvRecord savedGlobal;   // while fireworks run
    EnvLights lights;
    uint32_t skyRebuild = 0;   // the sky and clouds are to be rebuilt
    CVector3 windDirection = {1, 0, 0};
    GrVector3 wind = {0, 0, 0};   // what the model engine was last given
    uint32_t windPending = 1;     // the first update hands the wind on
    uint32_t reflectionNeeded = 0;
    TArray<EnvWeight> cloudWeights{8};
    TArray<EnvWeight> skyWeights{8};
    CRect rect{};
    MapWater* water = nullptr;   // the map's water, which the environment drives
    MapSky* sky = nullptr;       // the dome, the sun and the cloud layers
    EnvFireworks* fireworksFx = nullptr;   // while fireworks run
};

// ---------------------------------------------------------------------------
// Names: one process-wide table of wide file names, compared without regard
// to the case of A-Z, each with a reference count.

// The interned copy of name with one more reference; null for null.
const char16_t* EnvNameAcquire(const char16_t* name);
// Drops a reference of an interned name (null: nothing).
void EnvNameRelease(const char16_t* name);
// References of the interned name equal to name; 0 when there is none.
uint32_t EnvNameRefs(const char16_t* name);
// Every name of the record interned with one more reference, or released.
void EnvRecordAcquire(EnvRecord* record);
void EnvRecordRelease(EnvRecord* record);

// ---------------------------------------------------------------------------
// Life

// The default environment of a map without an Environment chunk.
MapEnvironment* EnvCreate(const CRect& mapRect, MapWater* water);
// Imports an Environment chunk; null (nothing kept) for a malformed one.
// names: the chunk's dependency list (zero-terminated wide names ending in
// an empty one), or null.
MapEnvironment* EnvLoad(uint32_t payloadBytes, const uint8_t* payload, const char16_t* names, const CRect& mapRect,
                        ITerrain::Terrain* terrain, MapWater* water);
// Null does nothing. Puts the device's haze and the post-processing back.
void EnvDestroy(MapEnvironment* env);

// The process-wide haze scale back to 1 and the wind clock to 0.
void EnvResetProcessState();

// ---------------------------------------------------------------------------
// Per frame

// Blends the environments covering target into the last blended record and
// hands it on. viewDir: the camera's unit view direction.
void EnvUpdate(MapEnvironment* env, float elapsed, const CVector3& target, const CVector3& viewDir);
// The weight of a local environment at the point (x, y): 0 to 1, or a
// negative value where it does not cover the point.
float EnvLocalWeight(const EnvLocal& local, float x, float y);

// The sky's models (none until the sky is built).
void EnvAddSkyModels(MapEnvironment* env, const CVector3& camera, TArray<HGrModel>* models);
// 0 the graphics default light zone, 1 the camera light's, 2 the sky's.
void EnvSelectLightZone(MapEnvironment* env, uint32_t zone);

// ---------------------------------------------------------------------------
// Changes

// The settings of the environment tagged toTag replace those of the one
// tagged fromTag (the global record when fromTag is unknown or names it),
// at once; seconds is not used. An unknown toTag is logged and changes
// nothing.
void EnvFade(MapEnvironment* env, uint32_t fromTag, uint32_t toTag, float seconds);
// Fireworks with a night look over the global record; a second start keeps
// the first fireworks and saved record. The four textures (rows of flashes
// and ring sparks, sphere sparks, smoke, unused), the sky texture and the
// sound are archive names, each may be null; colourSet 0 or 1.
void EnvStartFireworks(MapEnvironment* env, const char16_t* const textures[4], const char16_t* skyTexture,
                       const char16_t* sound, uint32_t colourSet);
void EnvStartFireworks(MapEnvironment* env);
void EnvStopFireworks(MapEnvironment* env);
// The process-wide haze scale: max(scale, 0.1); it multiplies the fog end.
void EnvSetHazeScale(float scale);
float EnvGetHazeScale();

// ---------------------------------------------------------------------------
// What the last update blended

struct EnvLighting {
    EnvColor3 ambientColour;
    float ambientIntensity;
    EnvColor3 sunColour;
    float sunIntensity;
    float sunAngle;
};
// 0: the last blended record's light; 1: the global record's.
EnvLighting EnvGetLighting(const MapEnvironment* env, uint32_t which);
CVector3 EnvGetSunDirection(const MapEnvironment* env);
float EnvGetWaterLevel(const MapEnvironment* env);
uint32_t EnvGetWaterKind(const MapEnvironment* env);
uint32_t EnvGetReflectFlags(const MapEnvironment* env);
uint32_t EnvIsReflectionNeeded(const MapEnvironment* env);
// With s the haze scale and e the fog end: e (s + 0.5) for s > 1, else s e.
float EnvGetFogDistance(const MapEnvironment* env);
EnvColor3 EnvGetClearColour(const MapEnvironment* env);
// Wind strength / 800.
float EnvGetWindFactor(const MapEnvironment* env);
