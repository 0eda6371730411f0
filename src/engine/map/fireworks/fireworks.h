// Fireworks over the map: while they run, rockets rise at random places
// round the camera, burst into rings or spheres of coloured sparks, leave
// smoke trails and light the scene with a flash. Positions are relative to
// the camera's horizontal position (the sky's frame). Randomness comes from
// the context's generator (RandomFloat), so a seed repeats a show.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "engine/gr/gr.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t FIREWORKS_ROWS = 4;
constexpr uint32_t FIREWORKS_KINDS = 3;
constexpr uint32_t FIREWORKS_MAX_OBJECTS = 19;
// A row's quads within 16-bit indices.
constexpr uint32_t FIREWORKS_ROW_MAX = 65536 / 4;

// Rows: 0 flashes and ring sparks, 1 sphere sparks, 2 smoke, 3 unused.
struct FireworksParticle {
    CVector3 position, velocity, acceleration;
    float age, life;
    float startSize, endSize;
    uint32_t colour;   // ARGB
    uint32_t carriesLight;
    float fadeIn, hold;
};

struct FireworksObject {
    uint32_t kind;     // 0 flash, 1 ring rocket, 2 sphere rocket
    CVector3 start, end;
    float age = 0;
    float trail = 0;
};

struct EnvFireworks {
    HHandle dynasets[FIREWORKS_ROWS] = {};
    std::vector<FireworksObject> objects;
    HGrLight light = nullptr;
    uint32_t lightTaken = 0;
    HGrModel model = nullptr;
    float spawnTimers[FIREWORKS_KINDS] = {0, 0, 0};
    std::vector<FireworksParticle> rows[FIREWORKS_ROWS];
    HHandle sound = nullptr;
    uint32_t colourSet = 0;
};

// Null names draw plain white; a sound is played (once) when named.
EnvFireworks* FireworksCreate(const char16_t* const textures[4], const char16_t* sound, uint32_t colourSet);
void FireworksUpdate(EnvFireworks* fireworks, float elapsed, const CVector3& target, const CVector3& viewDir);
void FireworksAddModel(EnvFireworks* fireworks, TArray<HGrModel>* models);
// Null does nothing.
void FireworksDestroy(EnvFireworks* fireworks);

// The burst colours of a colour set (six, ARGB).
const uint32_t* FireworksColours(uint32_t colourSet);
// How much of a particle shows at x = age / life of its fade.
float FireworksFade(float x, float fadeIn, float hold);
