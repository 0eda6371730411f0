// The environment's light set: the sun (with the ambient light) in the
// graphics default zone, a white camera light in a zone of its own that
// lights what the camera faces, and a copy of the sun in the sky's zone.
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/map/env/env_internal.h"

#include <cmath>
#include <numbers>

namespace {

// Creates, updates and closes three directional lights: one in the default zone and one each in
// the camera and sky zones. EnvLightsCreate takes its colours from the global record;
// EnvLightsUpdate then passes on only what differs between two blended records and turns the
// camera light with the view. EnvSelectLightZone switches which zone is the default. The sun's
// handle doubles as the sign that the set exists, so update and destroy stop early without it.
constexpr float CAMERA_LIGHT_SHARE = 0.35f;
constexpr uint32_t LIGHT_PARTITION_TILES = 32;
const uint32_t s_white = 0xFFFFFFFF;

// Packs with full alpha: red 0x12, green 0x34 and blue 0x56 give 0xFF123456.
uint32_t Argb(EnvColor3 c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
bool Same(EnvColor3 a, EnvColor3 b) { return a.b == b.b && a.g == b.g && a.r == b.r; }

GrVector3 Gr(const CVector3& v) { return {v.x, v.y, v.z}; }

// Clearing the handle makes a second call do nothing.
void Close(HHandle* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

// v turned by angle about the unit axis (Rodrigues).
CVector3 Rotate(const CVector3& v, const CVector3& k, float angle) {
    // The formula holds only for an axis of length 1; a longer or shorter one would also scale the
    // result.
    const float c = std::cos(angle), s = std::sin(angle);
    const float dot = k.x * v.x + k.y * v.y + k.z * v.z;
    const CVector3 cross = {k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x};
    return {v.x * c + cross.x * s + k.x * dot * (1 - c), v.y * c + cross.y * s + k.y * dot * (1 - c),
            v.z * c + cross.z * s + k.z * dot * (1 - c)};
}

}  // namespace

// The sun moves in the x-z plane: angle 0 gives (1, 0, 0) and a quarter turn about (0, 0, 1). The
// result has unit length.
CVector3 EnvSunDirection(float angle) { return {std::cos(angle), 0, std::sin(angle)}; }

void EnvLightsCreate(MapEnvironment* env) {
    EnvLights& l = env->lights;
    const EnvRecord& g = env->global;
    l.sunDirection = EnvSunDirection(g.sunAngle);
    const GrVector3 direction = Gr(l.sunDirection);
    const uint32_t sun = Argb(g.sunColour), ambient = Argb(g.ambientColour);
    l.sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, &sun, g.sunIntensity);
    GrLightSetDirection(l.sun, &direction, 0);
    GrLightSetAmbient(l.sun, &ambient, g.ambientIntensity);
    l.cameraZone = GrLightZoneCreate(0);
    // The camera light gets a fixed share of the sun's intensity: a sun of 2 gives 0.7. Its
    // direction is first set by EnvLightsUpdate.
    l.camera = GrLightCreateInZone(l.cameraZone, GR_LIGHT_DIRECTIONAL, &s_white, CAMERA_LIGHT_SHARE * g.sunIntensity);
    l.skyZone = GrLightZoneCreate(0);
    l.skySun = GrLightCreateInZone(l.skyZone, GR_LIGHT_DIRECTIONAL, &sun, g.sunIntensity);
    GrLightSetDirection(l.skySun, &direction, 0);
    GrLightSetAmbient(l.skySun, &ambient, g.ambientIntensity);
    const GrRectF rect = {env->rect.x0, env->rect.y0, env->rect.x1, env->rect.y1};
    GrLightZoneSetPartition(nullptr, &rect, LIGHT_PARTITION_TILES);
}

void EnvLightsDestroy(MapEnvironment* env) {
    EnvLights& l = env->lights;
    if (!l.sun)
        return;
    // One of the zones closed below may be the current default, so the default is put back first.
    GrLightZoneResetDefault();
    Close(&l.sun);
    Close(&l.camera);
    Close(&l.skySun);
    Close(&l.cameraZone);
    Close(&l.skyZone);
}

void EnvLightsUpdate(MapEnvironment* env, const EnvRecord& previous, const EnvRecord& next, const CVector3& viewDir) {
    EnvLights& l = env->lights;
    // Stored before the check, so the direction is current even when no lights exist.
    l.sunDirection = EnvSunDirection(next.sunAngle);
    if (!l.sun)
        return;
    // The comparison is with the previous record, not with the lights, so previous must be what
    // was last applied; otherwise a change would be missed.
    if (!Same(previous.sunColour, next.sunColour) || previous.sunIntensity != next.sunIntensity) {
        const uint32_t sun = Argb(next.sunColour);
        GrLightSetDiffuse(l.sun, &sun, next.sunIntensity);
        GrLightSetDiffuse(l.skySun, &sun, next.sunIntensity);
        GrLightSetDiffuse(l.camera, &s_white, CAMERA_LIGHT_SHARE * next.sunIntensity);
    }
    if (!Same(previous.ambientColour, next.ambientColour) || previous.ambientIntensity != next.ambientIntensity) {
        const uint32_t ambient = Argb(next.ambientColour);
        GrLightSetAmbient(l.sun, &ambient, next.ambientIntensity);
        GrLightSetAmbient(l.skySun, &ambient, next.ambientIntensity);
    }
    if (previous.sunAngle != next.sunAngle) {
        const GrVector3 direction = Gr(l.sunDirection);
        GrLightSetDirection(l.sun, &direction, 0);
        GrLightSetDirection(l.skySun, &direction, 0);
    }
    // The camera light comes from above and beside the eye. A vertical view
    // has no axis of its own: the last usable one stays.
    const float axisLength = std::sqrt(viewDir.x * viewDir.x + viewDir.y * viewDir.y);
    // The threshold keeps the division away from zero, and dividing by the length gives Rotate the
    // unit axis it needs.
    if (axisLength > 1e-4f)
        l.cameraAxis = {-viewDir.x / axisLength, viewDir.y / axisLength, 0};
    // The reversed view direction is turned by 60 degrees about the axis.
    const CVector3 direction =
        Rotate({-viewDir.x, -viewDir.y, -viewDir.z}, l.cameraAxis, std::numbers::pi_v<float> / 3);
    const GrVector3 grDirection = Gr(direction);
    // A zero view vector stays zero when turned and names no direction, so the light keeps its
    // last one.
    if (direction.x != 0 || direction.y != 0 || direction.z != 0)
        GrLightSetDirection(l.camera, &grDirection, 0);
}

void EnvSelectLightZone(MapEnvironment* env, uint32_t zone) {
    switch (zone) {
    case 0:
        GrLightZoneResetDefault();
        break;
    case 1:
        GrLightZoneSetDefault(env->lights.cameraZone);
        break;
    case 2:
        GrLightZoneSetDefault(env->lights.skyZone);
        break;
    default:
        ASSERT_MSG(false, "No valid case for switch variable 'zone'");
    }
}
