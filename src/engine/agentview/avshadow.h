// Character shadows: a decal on the ground under each character, either a
// round blob or a picture of the character's posed model seen from the sun,
// rendered into a texture every frame. Textured shadows need a slot of a
// small pool whose size the shadow quality sets; the slots go to the
// characters nearest the controlled one and move between them with a
// quick fade. A device that cannot render into textures (or refuses one)
// leaves every shadow a blob. Game thread only.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"

#include <cstdint>

struct AvLight;

constexpr uint32_t SHADOW_QUALITIES = 5;
// Larger models always cast a blob.
constexpr float SHADOW_LARGE_RADIUS = 150.0f;
constexpr float SHADOW_LARGE_HEIGHT = 200.0f;
// The textured rectangle shrinks at most this often (updates).
constexpr uint32_t SHADOW_SHRINK_FRAMES = 500;
constexpr float SHADOW_TRANSITION_RATE = 4.0f;

struct ShadowGroup {
    uint32_t count, width, height;
};
// The slot group of a quality (null for blobs only).
const ShadowGroup* ShadowGroupOf(uint32_t quality);

// The ground decal a shadow lays: where the map's overlays are not built
// yet, a flat quad at the character's feet drawn with the views.
struct CShadowOverlay {
    bool sized;              // rectangle (textured) or radius (blob)
    float rect[4];           // x0, y0, x1, y1 around the position
    float radius;
    HGrTexture texture;      // one reference
    uint32_t argb;           // alpha 255, per channel (255 - t * c) * s
    float strength;          // s x t: how dark it draws
    CVector3 pos;
    uint32_t plane;
    HGrModel model;          // made when drawn, again after a change
    bool changed;
};

struct CShadow {
    uint32_t refCount;
    float sizeA, sizeB, maxA, maxB;
    uint32_t frames;
    float fade, fadeRate;
    CShadowOverlay* overlay;
    CVector3 pos;
    float sortKey;
    bool resetSize;
    int32_t group, slot, targetGroup;
    bool inTransition;
    bool near;
    bool large;
};

// On map load: the sun, the blob texture, the shared target and the pool.
void ShadowInitialize();
void ShadowShutdown();
bool ShadowIsStarted();
// 0..4; any other value is refused with a log line.
void ShadowSetQuality(uint32_t value);
uint32_t ShadowGetQuality();
CShadow* ShadowCreate(HModel model, const CVector3& pos, bool near);
void ShadowClose(CShadow* shadow);
// The frame's update; rendered: the model's animation was advanced by the
// textured shadow (the view then advances it by 0).
void ShadowUpdate(CShadow* shadow, HModel model, const CVector3& pos, uint32_t plane, float dt, float rate,
                  float distance, bool* rendered);
// Appends the shadow's decal (with a reference) while it shows.
void ShadowDraw(CShadow* shadow, TArray<HGrModel>* meshes);
void ShadowFade(CShadow* shadow, float seconds);
void ShadowAssignByProximity(const CVector3& point);
void ShadowCompleteTransitions();
// Shadows alive, with a slot, and in transition (tests).
uint32_t ShadowCount();
uint32_t ShadowTransitionCount();
// The strength (0..1) a distance gives with the current quality.
float ShadowDistanceStrength(float distance);
// How dark a shadow lies under a light (at most 0.75): the less the light's
// colour and strength brighten the ground, the darker, plus the light's
// darkness offset.
float ShadowDarkness(const AvLight& light);
// The device refused a render target: blobs until the views end (the
// next map asks again).
bool ShadowTargetsRefused();
