// The facade's calls on the props layer: by prop id for the gadgets, the
// view-mode cycle, and the segment tests that combine props and terrain.
// The gadget calls do nothing for an id no prop has.
#pragma once

#include "base/rtl/math/math.h"
#include "engine/map/props/props.h"

#include <cstdint>

void MapPropSetTextureVariant(uint32_t propId, uint32_t variant);
void MapPropPlaySequence(uint32_t propId, uint32_t animation, uint32_t flags);
void MapPropSetColor(uint32_t propId, const PropsColor& color);
void MapPropSetCallback(uint32_t propId, uint32_t key, PropsCallback callback);
// Turns the path map of the prop's walkable layer on or off.
void MapSetPropPathing(uint32_t propId, uint32_t layer, uint32_t enable);
void MapPropsCycleVisMode();
// The model file of a built prop, else null.
const char16_t* MapGetPropModelName(uint32_t propIndex);
// The nearest prop whose cylinder and drawn models the segment hits;
// *distance shortens to it.
bool MapIntersectProps(const CVector3& origin, const CVector3& direction, float* distance, uint32_t* propIndex);
// The first prop layer or terrain within 25000 units along the ray: the
// point and the path map of what was hit (0 for the terrain); (0, 0, 0),
// 0 and false for nothing.
bool MapIntersectSegment(const CVector3& origin, const CVector3& direction, CVector3* point, uint32_t* pathIndex);

// The facade's own steps (the update, the passes, the altitude query).
struct MapRecord;
struct PathPoint;
void MapPropsUpdate(MapRecord* map, const CVector3& eye, const CVector3& target);
void MapPropsRender(MapRecord* map, uint32_t pass, float time, TArray<HGrModel>* models,
                    TArray<HGrModel>* secondModels);
void MapPropsEnableFading(MapRecord* map, bool enable);
// The file flags of the prop's model; false for a prop without one.
bool MapPropsGetFileFlags(MapRecord* map, uint32_t propIndex, uint32_t* fileFlags);
bool MapPropsQueryAltitude(MapRecord* map, const PathPoint& position, float radius, float terrainAltitude,
                           float* altitude);
