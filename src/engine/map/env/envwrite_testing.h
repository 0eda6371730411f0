// Environment chunk payloads for tests, fuzz seeds and the world writer:
// the tables, the global record, local environments, tags and polygons as
// plain values, written in the chunk's layout.
#pragma once

#include "base/rtl/math/math.h"
#include "engine/map/env/env.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t ENV_WRITE_NO_NAME = 0xFFFF;

struct EnvWriteCloud {
    uint8_t opacity = 255, thickness = 0;
    float altitude = 1600.0f;
    uint8_t tiling = 51, speed = 128;
    uint16_t texture = ENV_WRITE_NO_NAME;
};
struct EnvWritePost {
    uint8_t blur = 0, saturation = 255, amount = 0;
    EnvColor3 tint = {255, 255, 255};
};
struct EnvWriteFog {
    EnvColor3 colour = {0x80, 0x80, 0x60};
    float start = 5000.0f, end = 15000.0f;
    int32_t low = -1000, high = -1000;
};
struct EnvWriteLight {
    EnvColor3 ambient = {0xFF, 0xC8, 0xC8};
    uint8_t ambientIntensity = 179;
    EnvColor3 sun = {0x80, 0xFF, 0xFF};
    uint8_t sunIntensity = 205;
};
struct EnvWriteSky {
    uint8_t domeScale = 255;
    uint16_t textures[3] = {ENV_WRITE_NO_NAME, ENV_WRITE_NO_NAME, ENV_WRITE_NO_NAME};
    uint16_t sunTexture = ENV_WRITE_NO_NAME;
    uint8_t hazeDistance = 0;
    uint16_t scrollX = 32768, scrollY = 32768;
    uint8_t sunSize = 0, hazeOffset = 0;
};
struct EnvWriteWater {
    uint8_t kind = 1, reflectFlags = 7;
    // level, wave amplitude, noise scale, perturbation strength and scroll
    // speed, pattern scale and scroll speed, fresnel, specular intensity
    // and size
    float numbers[10] = {0, 1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f};
    EnvColor4 absorption = {0xD0, 0xB0, 0x80, 0xC0};
    EnvColor4 pattern = {0x80, 0x80, 0x80, 0x60};
    uint16_t patternTexture = ENV_WRITE_NO_NAME, perturbationTexture = ENV_WRITE_NO_NAME;
};
struct EnvWriteWind {
    uint8_t azimuth = 0, elevation = 0, gust = 0, strength = 0;
};
// Entry indices: clouds, post-processing, fog, light, name list, sky,
// water, wind.
struct EnvWriteGroups {
    uint16_t index[8] = {};
};
struct EnvWriteLocal {
    EnvWriteGroups groups;
    int32_t x = 0, y = 0;
    uint32_t inner = 0, outer = 0;
};
struct EnvWriteTag {
    uint16_t number = 0, index = 0xFFFF;
    uint8_t flags = 0;
};
struct EnvWritePolygon {
    uint16_t index = 0;
    std::vector<CVector2> points;
};

struct EnvWriteChunkSpec {
    uint32_t version = 16;   // high half non-zero: 16-byte sky entries
    std::vector<EnvWriteCloud> clouds{1};
    std::vector<EnvWritePost> posts{1};
    std::vector<EnvWriteFog> fogs{1};
    std::vector<EnvWriteLight> lights{1};
    std::vector<uint16_t> lists{ENV_WRITE_NO_NAME};
    std::vector<EnvWriteSky> skies{1};
    std::vector<EnvWriteWater> waters{1};
    std::vector<EnvWriteWind> winds{1};
    EnvWriteGroups global;
    uint8_t sunAngle = 32;   // pi / 4
    std::vector<EnvWriteLocal> locals;
    std::vector<EnvWriteTag> tags;
    bool writePolygons = true;
    std::vector<EnvWritePolygon> polygons;
};

std::vector<uint8_t> EnvWriteChunk(const EnvWriteChunkSpec& spec);
// A dependency list: the names, each zero-terminated, and an empty one.
std::u16string EnvWriteNames(const std::vector<std::u16string>& names);

// The generated world's environment around a lake at (lakeX, lakeY) of
// lakeRadius, a level lakeLevel above z = 0 (up is -z), and a valley at
// (valleyX, valleyY): daylight over the map, a misty polygon over the lake,
// a darker circle in the valley, and an evening record tagged
// ENV_WORLD_EVENING_TAG that leaves the blend (the global record carries
// ENV_WORLD_DAY_TAG), so that EnvFade(day, evening) brings the evening.
constexpr uint32_t ENV_WORLD_DAY_TAG = 1;
constexpr uint32_t ENV_WORLD_EVENING_TAG = 2;
EnvWriteChunkSpec EnvWorldSpec(float lakeX, float lakeY, float lakeRadius, float lakeLevel, float valleyX,
                               float valleyY, float valleyRadius);

// Fuzz seeds: fuzz_env_chunk's inputs (a byte of camera positions, the
// positions as float pairs, then the chunk) and fuzz_water's (a byte of
// names, a byte of device capabilities, a water look, then the chunk).
std::vector<std::vector<uint8_t>> EnvFuzzSeeds();
std::vector<std::vector<uint8_t>> WaterFuzzSeeds();
// The names the fuzz targets give their chunks.
std::u16string EnvFuzzNames();
std::u16string WaterFuzzNames(uint32_t count);
