// The model engine's calls as the 3-D model view makes them, through one
// table: the engine's by default; a test of the view puts a recording one
// in its place (engine/model/model_testing.h). The view reaches its model
// through nothing else.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"

#include <cstdint>

using HModel = HHandle;

struct Ctl3dModelCalls {
    HModel (*create)(const char16_t* fileName, const GrVector3* position, uint32_t flags,
                     const HGrTexture* blitTextures);
    void (*animate)(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags);
    void (*seqPlay)(HModel model, uint32_t animationId, uint32_t flags);
};

// The table in force from now on; null puts the engine's back.
void Ctl3dModelSetCalls(const Ctl3dModelCalls* calls);
