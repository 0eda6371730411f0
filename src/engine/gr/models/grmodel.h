// Graphics models: the unit the device draws. A model is a list of
// submodels, each one piece of geometry (a static geoset or dynamic
// geometry) with one material, plus the world transforms the combiner maps
// onto the geometry's groups, texture matrices, colours, visibility, the
// view it is drawn with and its light zone. At render time the device hands
// each model to this layer, which culls its submodels against the view and
// queues their draw records into the sort groups (grbatch.h).
//
// The public calls are in gr.h. Everything runs on the game context's
// thread.
#pragma once

#include "engine/gr/models/grbatch.h"
#include "engine/gr/models/grcombine.h"
#include "engine/gr/device/grid.h"
#include "engine/gr/transform/grmatrix.h"

#include <cstdint>
#include <memory>
#include <vector>

class CIGrMaterial;
struct GrModelReader;
class CGrLightZone;
class GrView;

// The per-layer triangle totals a device keeps.
constexpr uint32_t GR_MODEL_LAYERS = 9;

// Render flags: keep the previous call's key distances; draw only group 16.
constexpr uint32_t GR_RENDER_KEEP_DISTANCES = 0x1;
constexpr uint32_t GR_RENDER_GROUP_16 = 0x2;
constexpr uint32_t GR_SORT_LATE = 16;

class CIGrModel : public CGrIdObject {
public:
    CIGrModel();
    ~CIGrModel() override;

    uint32_t m_cachedCount = 0;
    GrCombiner m_combiner;
    uint32_t m_ownerTag = 0;
    GrView* m_view = nullptr;                  // one reference
    CGrLightZone* m_lightZone = nullptr;       // one reference
    CGrLightZone* m_lightZone2 = nullptr;      // no operation sets it
    uint32_t m_layer = 0;
    std::vector<GrMatrix> m_texProjections;
    uint32_t m_renderRefCount = 0;
    uint32_t m_submodelCount = 0;
    std::unique_ptr<GrSubmodel[]> m_submodel;
    std::vector<GrMatrix> m_texTransforms;
};

// The object of a handle: a handle of another kind logs the types and
// asserts "ptr->m_type == type".
CIGrModel* IGrModelFromHandle(HGrModel model);
// The internal form of GrModelCreate for modules that hold objects (geosets
// or dynamic geometry, and materials); one reference for the caller.
CIGrModel* IGrModelCreate(uint32_t count, CGrIdObject* const* geometry, CIGrMaterial* const* materials,
                          const uint32_t* visible, const uint32_t* colors);
HGrModel IGrModelMakeHandle(CIGrModel* model);
void IGrModelSetLayer(CIGrModel* model, uint32_t layer);
// Not while queued: the submodel's material, re-read records and texture
// arrays grown to the material's transforms; devices drop their copies.
void IGrModelSetSubmodelMaterial(CIGrModel* model, uint32_t index, CIGrMaterial* material);
// A slot holding one reference (to a view, a zone) given another.
template <class T>
void IGrModelRebind(T** slot, T* value) {
    if (value)
        value->AddRef();
    if (*slot)
        (*slot)->Release();
    *slot = value;
}

// The per-model step of a render call: culls the submodels against the
// model's view and queues the visible ones. triangleTotals has
// GR_MODEL_LAYERS entries. The queue keeps the model alive (one reference)
// until IGrModelReleaseQueued.
void IGrModelQueueRender(uint32_t deviceId, CIGrModel* model, uint32_t* triangleTotals, uint32_t layerMask,
                         uint32_t flags);
// Lowers the render count of every model queued for the device, gives up
// the queue's references (a model closed meanwhile is freed here) and
// empties its queue (after the device's flush).
void IGrModelReleaseQueued(uint32_t deviceId);

void IGrModelResetTransform(HGrModel model, uint32_t index);
// The submodel transforms, the bounds and the stamp bring the combined
// transforms up to date first; a world index's transform is read as it
// stands.
void IGrModelGetSubmodelTransforms(HGrModel model, uint32_t index, uint32_t* count, const GrMatrix** transforms);
const GrMatrix* IGrModelGetWorldTransform(HGrModel model, uint32_t index);
// The geometry the submodel draws now: a geoset or drawable geometry.
CGrIdObject* IGrModelGetSubmodelGeometry(HGrModel model, uint32_t index);
// A word that changes whenever the combined transforms are recomputed.
uint32_t GrModelGetStamp(HGrModel model);
// What cloth and clouds read of these models (grclothmodel.h), installed
// by the front end's start-up.
const GrModelReader* IGrModelGetReader();
void IGrModelGetCombinedBounds(HGrModel model, uint32_t* count, const GrBound** bounds);
// The world spheres of the model's vertex groups.
void IGrModelGetSpheres(HGrModel model, uint32_t* count, const GrSphere** spheres);
void IGrModelGetTexTransformArray(HGrModel model, uint32_t* count, const GrMatrix** matrices);
void IGrModelGetTexProjectionArray(HGrModel model, uint32_t* count, const GrMatrix** matrices);
// The back ends' reads of a submodel's world transforms, by model id: the
// model's own array, and a copy in the device's 4 x 4 row-vector form.
void IGrModelGetWorld(uint32_t modelId, uint32_t submodel, const GrMatrix** world);
void IGrModelGetTransforms(uint32_t modelId, uint32_t submodel, uint32_t* count, const float** matrices);
// Per entry of the index list (-1 skips it): the 2 x 2 part of a texture
// transform, and a texture projection as a 4 x 4 row-vector matrix (whole
// when its flag is set, else acting on (u, v, 1)). A skipped entry's out
// pointer is left as the caller set it: callers clear or fill it first. The
// pointers stay good until the next call on the thread.
void IGrModelGetTexTransforms(uint32_t modelId, uint32_t count, const uint32_t* indexes, const float** out);
void IGrModelGetTexProjections(uint32_t modelId, uint32_t count, const uint32_t* indexes, const uint32_t* fullFlags,
                               const float** out);
uint32_t IGrModelGetOwnerTag(uint32_t modelId);
// Models alive (leak checks in tests).
uint32_t IGrModelLiveCount();
