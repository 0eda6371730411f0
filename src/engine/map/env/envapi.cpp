// The environment's life, its tags and fades, the fireworks' night look and
// what the last blend answers.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/env/env_internal.h"
#include "engine/map/fireworks/fireworks.h"
#include "engine/map/water/water.h"
#include "engine/model/model.h"

#include <cmath>

namespace {

// Process-wide, as the map preferences set it.
float s_hazeScale = 1.0f;

constexpr uint32_t ENV_PARTITION_TILES = 16;

// Judges the map by its longer side, measured in chunks of 16 tiles: from 256 such chunks on, the
// tiles per chunk double to 32, which halves the number of chunks along a side.
uint32_t PartitionTiles(const CRect& rect) {
    const float size = float(ENV_PARTITION_TILES) * PARTITION_TILE_SIZE;
    const float extent = rect.x1 - rect.x0 > rect.y1 - rect.y0 ? rect.x1 - rect.x0 : rect.y1 - rect.y0;
    return MathRoundToInt(extent / size) < 256 ? ENV_PARTITION_TILES : 2 * ENV_PARTITION_TILES;
}

// Opaque ARGB from the three bytes: the default fog {0x80, 0x80, 0x60} becomes 0xFF608080.
uint32_t Argb(EnvColor3 c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// The haze scale stretches only the fog end, not its start. The heights change sign on the way to
// the device, so a record's -1000 arrives as 1000; UpdateHaze in the per-frame blend has to send
// them the same way.
void ApplyHaze(const EnvRecord& record, float hazeScale) {
    if (!GrDeviceIsCreated())
        return;
    GrDeviceSetHaze(nullptr, Argb(record.fogColour), record.fogStart, record.fogEnd * hazeScale);
    GrDeviceSetHazeHeight(nullptr, -record.hazeLow, -record.hazeHigh);
}

// The record EnvFade overwrites. A null tag, which stands for an unknown number, falls back to the
// global record.
EnvRecord* FadeDestination(MapEnvironment* env, const EnvTag* from) {
    if (!from || from->index == ENV_INDEX_GLOBAL)
        return &env->global;
    ASSERT_MSG(from->index < env->locals.size(), "index < m_count");
    return &env->locals[from->index]->record;
}

// Everything from the first cloud field to the last wind field.
void CopySettings(EnvRecord* to, const EnvRecord& from) {
    // The position, the extents and the group flags say where and for what an environment counts,
    // so they survive the copy. Everything else is taken over whole, so a field added to EnvRecord
    // is copied without a change here. Name references are not counted; the caller does that.
    const float centreX = to->centreX, centreY = to->centreY;
    const float inner = to->innerExtent, outer = to->outerRadiusSq;
    const uint32_t groups = to->groupFlags;
    *to = from;
    to->centreX = centreX;
    to->centreY = centreY;
    to->innerExtent = inner;
    to->outerRadiusSq = outer;
    to->groupFlags = groups;
}

}  // namespace

MapEnvironment* EnvAllocate(const CRect& mapRect, MapWater* water) {
    MapEnvironment* env = new MapEnvironment;
    env->rect = mapRect;
    env->water = water;
    PartitionInit(&env->partition);
    static const EnvLocal s_layout;
    // Tells the partition how far inside an EnvLocal its link lies, measured on a sample object.
    env->partition.linkOffset = uint32_t(reinterpret_cast<const uint8_t*>(&s_layout.partitionLink) -
                                         reinterpret_cast<const uint8_t*>(&s_layout));
    return env;
}

// The partition goes first, while the locals that contain its links still exist. Each record holds
// its own name references and releases them here; savedGlobal holds some only while fireworks run.
void EnvFree(MapEnvironment* env) {
    PartitionDestroy(&env->partition);
    EnvLightsDestroy(env);
    SkyDestroy(env->sky);
    env->sky = nullptr;
    for (auto& local : env->locals)
        EnvRecordRelease(&local->record);
    EnvRecordRelease(&env->global);
    EnvRecordRelease(&env->last);
    if (env->fireworks)
        EnvRecordRelease(&env->savedGlobal);
    delete env;
}

void EnvSetLast(MapEnvironment* env, const EnvRecord& record) {
    EnvRecord copy = record;
    // Acquired before the old record is released: both often share names, and releasing first
    // could drop the last reference to one that is still wanted.
    EnvRecordAcquire(&copy);
    EnvRecordRelease(&env->last);
    env->last = copy;
}

void EnvSetUp(MapEnvironment* env, ITerrain::Terrain* terrain) {
    env->windDirection = {1, 0, 0};
    // The last record starts as the global one, yet the model engine has
    // no wind of this map until the first update hands it on.
    env->windPending = 1;
    // The default record holds no names: the last one starts without any.
    env->last = EnvRecord{};
    // From here on the updates send only what differs from the last record. What the global record
    // already holds must therefore be handed on below, the water's textures and the haze, or the
    // first update would see no change and skip it.
    EnvSetLast(env, env->global);
    env->lastHazeScale = s_hazeScale;
    env->reflectionNeeded = 0;
    EnvLightsCreate(env);
    EnvSkySetUp(env, terrain);

    const CRect& r = env->rect;
    // The locals must be in place by now, as they are inserted once, here. Polygons go in by their
    // bounding circle, which outerRadiusSq holds for them.
    PartitionCreate(&env->partition, {r.x0, r.y0, r.x1, r.y1}, PartitionTiles(r));
    for (auto& local : env->locals)
        PartitionInsertCircle(&env->partition, local.get(), local->record.centreX, local->record.centreY,
                              std::sqrt(local->record.outerRadiusSq));

    if (env->water) {
        if (env->global.patternTexture)
            WaterSetPatternTexture(env->water, env->global.patternTexture);
        if (env->global.perturbationTexture)
            WaterSetPerturbationTexture(env->water, env->global.perturbationTexture);
    }
    ApplyHaze(env->global, s_hazeScale);
}

MapEnvironment* EnvCreate(const CRect& mapRect, MapWater* water) {
    MapEnvironment* env = EnvAllocate(mapRect, water);
    EnvSetUp(env, nullptr);
    return env;
}

void EnvDestroy(MapEnvironment* env) {
    if (!env)
        return;
    // Stopping first puts the saved global record back, so EnvFree releases the map's own names.
    EnvStopFireworks(env);
    EnvFree(env);
    if (GrDeviceIsCreated()) {
        GrDeviceSetHaze(nullptr, 0, 0, 0);
        GrDeviceSetHazeHeight(nullptr, 0, 0);
    }
    PostProcReset();
}

// Clears only the pointers to the tag; its entry in env->tags stays.
void EnvUnlinkTag(MapEnvironment* env, EnvTag* tag) {
    if (env->globalTag == tag)
        env->globalTag = nullptr;
    for (auto& local : env->locals)
        if (local->tag == tag)
            local->tag = nullptr;
}

void EnvResetProcessState() {
    s_hazeScale = 1.0f;
    EnvResetWindClock();
}

// Copies the record tagged toTag over the one tagged fromTag, in that direction. With equal tags
// nothing is copied, but the sky is still rebuilt.
void EnvFade(MapEnvironment* env, uint32_t fromTag, uint32_t toTag, float) {
    ASSERT(env);
    auto to = env->tags.find(toTag);
    if (to == env->tags.end()) {
        LogMsg(LOG_SEVERITY_ERROR, "EnvFade() could not find tagged environment %u", toTag);
        return;
    }
    if (fromTag != toTag) {
        auto from = env->tags.find(fromTag);
        EnvRecord* destination = FadeDestination(env, from == env->tags.end() ? nullptr : &from->second);
        // A tag on the global record is a valid source too.
        const EnvRecord* source = to->second.index == ENV_INDEX_GLOBAL ? &env->global : nullptr;
        if (!source) {
            ASSERT_MSG(to->second.index < env->locals.size(), "index < m_count");
            source = &env->locals[to->second.index]->record;
        }
        // A record copied onto itself needs no work. Otherwise the copy takes its references
        // before the destination drops its own, since both may share names, and CopySettings then
        // passes those references to the destination.
        if (source != destination) {
            EnvRecord copy = *source;
            EnvRecordAcquire(&copy);
            EnvRecordRelease(destination);
            CopySettings(destination, copy);
        }
    }
    env->skyRebuild = 1;
}

void EnvStartFireworks(MapEnvironment* env) { EnvStartFireworks(env, nullptr, nullptr, nullptr, 0); }

void EnvStartFireworks(MapEnvironment* env, const char16_t* const textures[4], const char16_t* skyTexture,
                       const char16_t* sound, uint32_t colourSet) {
    ASSERT(env);
    if (env->fireworks)
        return;
    env->fireworks = true;
    if (GrDeviceIsCreated())
        env->fireworksFx = FireworksCreate(textures, sound, colourSet);
    if (env->sky && env->sky->created && skyTexture)
        SkyTexture(env->sky, skyTexture);
    // savedGlobal gets references of its own, so the names released below live on until
    // EnvStopFireworks puts them back.
    env->savedGlobal = env->global;
    EnvRecordAcquire(&env->savedGlobal);
    EnvRecord& g = env->global;
    g.ambientIntensity = 0.2f;
    g.sunIntensity = 0.896094f;
    g.skyHazeDistance = 1.0f;
    g.sunSize = 0;
    // The bytes run blue, green, red: this ambient is red 105, green 116, blue 118.
    g.ambientColour = {118, 116, 105};
    g.sunColour = {255, 127, 118};
    g.fogColour = {0, 0, 0};
    g.blurBase = 0.6f;
    for (uint32_t i = 1; i < 3; ++i) {
        EnvNameRelease(g.skyTextures[i]);
        g.skyTextures[i] = nullptr;
    }
    env->skyRebuild = 1;
}

void EnvStopFireworks(MapEnvironment* env) {
    ASSERT(env);
    FireworksDestroy(env->fireworksFx);
    env->fireworksFx = nullptr;
    if (env->fireworks) {
        EnvRecordRelease(&env->global);
        // The references move with the plain copy, and clearing savedGlobal keeps them from being
        // released twice. The global record returns as it stood at the start, whatever was changed
        // in between.
        env->global = env->savedGlobal;
        env->savedGlobal = EnvRecord{};
        env->fireworks = false;
    }
    env->skyRebuild = 1;
}

// Written so that a NaN also ends up as 0.1. The device learns of a new scale at the next
// EnvUpdate, which compares it with lastHazeScale.
void EnvSetHazeScale(float scale) { s_hazeScale = scale > 0.1f ? scale : 0.1f; }
float EnvGetHazeScale() { return s_hazeScale; }

EnvLighting EnvGetLighting(const MapEnvironment* env, uint32_t which) {
    const EnvRecord& r = which == 0 ? env->last : env->global;
    return {r.ambientColour, r.ambientIntensity, r.sunColour, r.sunIntensity, r.sunAngle};
}

CVector3 EnvGetSunDirection(const MapEnvironment* env) { return env->lights.sunDirection; }
float EnvGetWaterLevel(const MapEnvironment* env) { return env->last.waterLevel; }
uint32_t EnvGetWaterKind(const MapEnvironment* env) { return env->last.waterKind; }
uint32_t EnvGetReflectFlags(const MapEnvironment* env) { return env->last.waterReflectFlags; }
uint32_t EnvIsReflectionNeeded(const MapEnvironment* env) { return env->reflectionNeeded; }

// A fog end of 15000 gives 7500 at scale 0.5, 15000 at 1 and 37500 at 2, where the device's haze
// ends at 30000.
float EnvGetFogDistance(const MapEnvironment* env) {
    const float s = s_hazeScale, e = env->last.fogEnd;
    return s > 1 ? e * (s + 0.5f) : s * e;
}

EnvColor3 EnvGetClearColour(const MapEnvironment* env) { return env->last.fogColour; }
float EnvGetWindFactor(const MapEnvironment* env) { return env->last.windStrength / 800.0f; }
