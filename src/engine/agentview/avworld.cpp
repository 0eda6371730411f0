#include "engine/agentview/avworld.h"

#include "engine/map/map.h"
#include "engine/map/mapenv.h"

#include <cmath>
#include <limits>

namespace {

AvWorld s_world{};

constexpr float NO_WATER = std::numeric_limits<float>::infinity();
// 60 degrees.
constexpr float PLAIN_SUN = 1.0471976f;
constexpr AvLight PLAIN_LIGHT = {{255, 255, 255}, 0.5f, 0.0f, {255, 255, 255}};
// The water kinds the views tell apart (0 to 3); any other is none.
constexpr uint32_t WATER_KINDS = 4;

float MapWaterLevel(float, float) { return MapIsCreated() ? MapGetWaterLevel() : NO_WATER; }

uint32_t MapWaterKind(float, float) {
    const uint32_t kind = MapIsCreated() ? MapGetEnvWaterKind() : 0;
    return kind < WATER_KINDS ? kind : 0;
}

float MapSunElevation() {
    if (!MapIsCreated())
        return PLAIN_SUN;
    EnvLighting sun{};
    MapGetEnvLighting(1, &sun);
    return std::isfinite(sun.sunAngle) ? sun.sunAngle : PLAIN_SUN;
}

// A strength read from the map's files: a finite number of zero or more.
bool Strength(float value) { return std::isfinite(value) && value >= 0; }

void CurrentLight(AvLight* out) {
    if (!MapIsCreated()) {
        *out = PLAIN_LIGHT;
        return;
    }
    EnvLighting now{};
    MapGetEnvLighting(0, &now);
    AvLightOfEnv(now, out);
}

}  // namespace

void AvLightOfEnv(const EnvLighting& env, AvLight* out) {
    *out = PLAIN_LIGHT;
    out->color[0] = env.sunColour.r;
    out->color[1] = env.sunColour.g;
    out->color[2] = env.sunColour.b;
    if (Strength(env.sunIntensity))
        out->intensity = env.sunIntensity;
    // The map's light group keeps the ambient light where the shadows read
    // their colour and darkness offset: a shadow is the ground lit by the
    // ambient alone.
    out->shadowColor[0] = env.ambientColour.r;
    out->shadowColor[1] = env.ambientColour.g;
    out->shadowColor[2] = env.ambientColour.b;
    if (Strength(env.ambientIntensity))
        out->darknessOffset = env.ambientIntensity;
}

void AvSetWorld(const AvWorld* world) { s_world = world ? *world : AvWorld{}; }

float AvWaterLevel(float x, float y) {
    return s_world.waterLevel ? s_world.waterLevel(x, y) : NO_WATER;
}

uint32_t AvWaterKind(float x, float y) { return s_world.waterKind ? s_world.waterKind(x, y) : 0; }

void AvUseMapWorld() {
    AvWorld world{};
    world.waterLevel = MapWaterLevel;
    world.waterKind = MapWaterKind;
    world.sunElevation = MapSunElevation;
    world.light = CurrentLight;
    AvSetWorld(&world);
}

float AvSunElevation() { return s_world.sunElevation ? s_world.sunElevation() : PLAIN_SUN; }

void AvGetLight(AvLight* out) {
    if (s_world.light) {
        s_world.light(out);
        return;
    }
    *out = PLAIN_LIGHT;
}

uint32_t AvSurfaceKind(float x, float y, uint32_t plane) {
    return s_world.surfaceKind ? s_world.surfaceKind(x, y, plane) : 0;
}
