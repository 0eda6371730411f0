// What the sky's files share.
#pragma once

#include "engine/gr/models/grfvf.h"
#include "engine/map/sky/sky.h"

// Position, colour and one pair of texture coordinates.
constexpr uint32_t SKY_VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);

// The cloud layers (skyclouds.cpp).
void ISkyCloudsUpdate(MapSky* sky, float elapsed, TArray<SkyChoice>* clouds, const SkyCloudSourceOf& cloudOf,
                      const CVector3& wind);
void ISkyCloudsAdd(MapSky* sky, const CVector3& camera, TArray<HGrModel>* models);
void ISkyCloudsDestroy(MapSky* sky);
// Stores the current texture matrix in the model's slot both as its texture
// transform and as its texture projection: the back end moves a stage's
// coordinates by the projection and bumps by the transform.
void ISkySetTexMapping(HGrModel model, uint32_t slot);
