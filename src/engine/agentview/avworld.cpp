#include "engine/agentview/avworld.h"

#include <limits>

namespace {

AvWorld s_world{};

}  // namespace

void AvSetWorld(const AvWorld* world) { s_world = world ? *world : AvWorld{}; }

float AvWaterLevel(float x, float y) {
    return s_world.waterLevel ? s_world.waterLevel(x, y) : std::numeric_limits<float>::infinity();
}

uint32_t AvWaterKind(float x, float y) { return s_world.waterKind ? s_world.waterKind(x, y) : 0; }

// 60 degrees.
float AvSunElevation() { return s_world.sunElevation ? s_world.sunElevation() : 1.0471976f; }

void AvGetLight(AvLight* out) {
    if (s_world.light) {
        s_world.light(out);
        return;
    }
    *out = {{255, 255, 255}, 0.5f, 0.0f, {255, 255, 255}};
}

uint32_t AvSurfaceKind(float x, float y, uint32_t plane) {
    return s_world.surfaceKind ? s_world.surfaceKind(x, y, plane) : 0;
}
