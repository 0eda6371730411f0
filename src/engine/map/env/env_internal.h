// What the environment's files share: the chunk's constants, the life of
// the environment record, the light set and the sky's entry points.
#pragma once

#include "engine/map/env/env.h"

constexpr uint32_t ENV_CHUNK_MAGIC = 0x92991030;
constexpr uint32_t ENV_CHUNK_VERSION = 16;

// An empty environment over the map rectangle, and its end (the names of
// every record released, the tags, locals and partition freed).
MapEnvironment* EnvAllocate(const CRect& mapRect, MapWater* water);
void EnvFree(MapEnvironment* env);
// The set-up after the create or the import: the light set, the sky, the
// partition of the locals, the water's textures and the device's haze.
void EnvSetUp(MapEnvironment* env, ITerrain::Terrain* terrain);
// The environment that carries the tag loses it.
void EnvUnlinkTag(MapEnvironment* env, EnvTag* tag);
// The last blended record takes a copy of record (names acquired).
void EnvSetLast(MapEnvironment* env, const EnvRecord& record);

// The process-wide wind clock back to 0.
void EnvResetWindClock();

// The light set (envlight.cpp).
void EnvLightsCreate(MapEnvironment* env);
void EnvLightsDestroy(MapEnvironment* env);
void EnvLightsUpdate(MapEnvironment* env, const EnvRecord& previous, const EnvRecord& next, const CVector3& viewDir);
CVector3 EnvSunDirection(float angle);

// The sky and clouds: entry points the environment calls; they keep no
// models yet.
void EnvSkySetUp(MapEnvironment* env, ITerrain::Terrain* terrain);
// The fireworks' update comes first, with the camera's target and view.
void EnvSkyUpdate(MapEnvironment* env, float elapsed, const EnvRecord& blended, const CVector3& target,
                  const CVector3& viewDir);
