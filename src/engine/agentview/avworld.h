// What the agent views read of the world beyond the ground: the water under
// a point, the sun and the light of the moment. The map answers once its
// water and environment layers are built; until then there is no water and
// a plain midday light, and tests put their own world in.
#pragma once

#include <cstdint>

struct EnvLighting;

struct AvLight {
    uint8_t color[3];         // red, green, blue
    float intensity;
    float darknessOffset;
    uint8_t shadowColor[3];   // red, green, blue
};

struct AvWorld {
    // The water surface's z under (x, y) (z grows downward); +infinity
    // where there is no water.
    float (*waterLevel)(float x, float y);
    // 0 none, 1 and 2 the two water kinds with splashes, 3 without an
    // entry splash.
    uint32_t (*waterKind)(float x, float y);
    // The sun's elevation in radians.
    float (*sunElevation)();
    void (*light)(AvLight* out);
    // The map's surface kind under (x, y) on a plane (0: the plain ground
    // the footsteps take for it).
    uint32_t (*surfaceKind)(float x, float y, uint32_t plane);
};

// Null entries answer as the world without water under a plain light.
void AvSetWorld(const AvWorld* world);
// The light of the moment as a map's environment blends it: the sun's
// colour and strength light the ground, and the ambient light is the
// shadow's colour and adds its strength to the shadow's darkness. A sun
// strength that is not a finite number of zero or more keeps the plain
// light's, an ambient one the plain darkness offset (none).
void AvLightOfEnv(const EnvLighting& env, AvLight* out);
// The views read the current map: its water level and kind, the sun's
// elevation and the light of the moment (AvLightOfEnv of its last blended
// environment). Without a current map the views see the world without
// water under a plain light. The surface kind stays plain ground: the map
// does not answer it yet.
void AvUseMapWorld();
float AvWaterLevel(float x, float y);
uint32_t AvWaterKind(float x, float y);
float AvSunElevation();
void AvGetLight(AvLight* out);
uint32_t AvSurfaceKind(float x, float y, uint32_t plane);
