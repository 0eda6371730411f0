// The model engine's calls as the props make them, through one table: the
// engine's by default, a recording engine configured per model name in
// tests (prmodel_testing.h). The props never reach a model but through it.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"

#include <cstdint>

using HModel = HHandle;

// A model file's collision data: its 16-byte outline vertices and its
// shapes {u32 kind, f32 radius, two more words}.
struct PropsCollisionData {
    TArray<uint8_t> outline{256};   // 16 bytes a vertex
    TArray<uint8_t> shapes{64};     // 16 bytes a shape
};

struct PropsModelCalls {
    HModel (*Create)(const char16_t* fileName, const GrVector3* position, uint32_t flags,
                     const HGrTexture* blitTextures);
    HModel (*Duplicate)(HModel model);
    void (*Close)(HModel model);
    void (*SeqPlay)(HModel model, uint32_t sequenceId, uint32_t flags);
    void (*Animate)(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags);
    void (*SetFade)(HModel model, uint8_t fade);
    void (*SetLayer)(HModel model, uint32_t layer);
    void (*SetPositionUp)(HModel model, const GrVector3* position, const GrVector3* forward, const GrVector3* up);
    void (*SetScale)(HModel model, float scale);
    // 0: the file's own distance; +infinity: never culled by distance.
    void (*SetViewDistance)(HModel model, float distance);
    // The debug display kind the view mode asks for (0 none).
    void (*SetDisplayMode)(HModel model, uint32_t mode);
    // 2: the part-count display of view mode 5; 0 normal.
    void (*SetDebugView)(HModel model, uint32_t value);
    // Bound set `axis`: radius and the two height bounds.
    void (*GetAxisBounds)(HModel model, uint32_t axis, float* radius, float* bound1, float* bound2);
    uint32_t (*GetFileFlags)(HModel model);
    void (*GetTexture)(HModel model, uint32_t blitId, HGrTexture* texture);
    void (*UpdateBlitTexture)(HModel model, uint32_t blitId);
    void (*SetBlitTexture)(HModel model, uint32_t blitId, HGrTexture texture);
    // Layers are 1-based.
    uint32_t (*GetCollisionHeight)(HModel model, const GrVector3* point, uint32_t layer, float radius,
                                   float* height);
    uint32_t (*IntersectCollision)(HModel model, const GrVector3* origin, const GrVector3* direction,
                                   float* distance, uint32_t* layer);
    // The triangles of a layer under a vertical probe of radius at point,
    // as a geoset with a checksum (ModelCollectCollision).
    uint32_t (*CollectCollision)(HModel model, const GrVector3* point, uint32_t layer, float radius,
                                 HGrGeoset* geoset, uint32_t* checksum, uint32_t* changed);
    // The collision data of a model file of the archive; false when the
    // file is not there.
    bool (*ReadCollision)(const char16_t* fileName, PropsCollisionData* data);
    // The post-processing pass texture of that index (props use 3), or null.
    HGrTexture (*GetPostTexture)(uint32_t index);
};

// The table in force; never null.
const PropsModelCalls* PropsModel();
// Installs a table (copied); null brings back the model engine's.
void PropsModelSet(const PropsModelCalls* calls);
