// The facade's calls on the ground cover: per update, per pass, and the
// pause of its fading.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"

#include <cstdint>

struct MapRecord;
void MapZonesUpdate(MapRecord* map, const CVector3& eye, const CVector3& target);
void MapZonesRender(MapRecord* map, uint32_t pass, float time, TArray<HGrModel>* models);
void MapZonesEnable(MapRecord* map, bool on);
