// The water's techniques: which one the look asks for and the device takes,
// what each builds, and the frame's transforms and colours.
#include "engine/map/water/water_internal.h"

void IWaterResetScroll() {}

void IWaterPrepare(MapWater*, const WaterParams&) {}

void IWaterApply(MapWater*, float, const CVector3&, const CVector3&, const uint8_t*, const WaterParams&) {}

uint32_t IWaterSizeTarget(MapWater*) { return 0; }

void WaterAddModel(MapWater* water, TArray<HGrModel>* models) {
    if (water->visible && water->m_model)
        models->Add(water->m_model);
}

void WaterRenderReflection(MapWater*, uint32_t, const HGrModel*) {}
