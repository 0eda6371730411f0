// Graphics models: creation, the setters, the ray test and the render step.
#include "engine/gr/models/grmodel.h"

#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "engine/gr/effects/grclothmodel.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/models/grdyngeo.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/effects/grlight.h"
#include "engine/gr/materials/grmaterial.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/gr/transform/grview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// IGrModelMakeHandle stamps this tag on a handle and IGrModelFromHandle asks for it again, so the
// two must use the same value.
constexpr uint32_t MODEL_TAG = HandleTag("grmd");
// Geosets and dynamic geometry share the tag; the DDI type tells them apart.
constexpr uint32_t GEOMETRY_TAG = HandleTag("grgm");
// Raised in the constructor and lowered in the destructor, so clones and baked models count as
// well as those from IGrModelCreate.
uint32_t s_liveModels;

// The models queued for each device this frame, by device id.
std::vector<std::vector<CIGrModel*>>& Queued() {
    // Built on first use. Each entry stands for one reference and one count in m_renderRefCount,
    // both taken in IGrModelQueueRender and given back in IGrModelReleaseQueued, so a model queued
    // twice is listed twice.
    static std::vector<std::vector<CIGrModel*>> s_queued;
    return s_queued;
}

// The device's sub-frame end releases the frame's references (tests may
// have cleared the hooks since the last render).
void InstallHook() {
    // Runs for each queued model, so the hook is written only when it differs.
    if (IGrDeviceGetHook(GR_HOOK_RELEASE_MODELS) != IGrModelReleaseQueued)
        IGrDeviceSetHook(GR_HOOK_RELEASE_MODELS, IGrModelReleaseQueued);
}

// Narrows an id object to a model. It goes by the stored type number rather than a dynamic_cast,
// and null is an assertion. Both ways in, by handle and by id, pass through here; no reference is
// added.
CIGrModel* CheckType(CGrIdObject* ptr) {
    ASSERT_MSG(ptr, "ptr");
    if (ptr->IdType() != DDI_ID_MODEL) {
        LogMsg(LOG_SEVERITY_ERROR, "Unexpected type on id object.  Expected %u, got %u.\n", DDI_ID_MODEL,
               ptr->IdType());
        ErrorAssert("ptr->m_type == type", __FILE__, __LINE__);
    }
    return static_cast<CIGrModel*>(ptr);
}

// The geometry of a handle: a geoset ('grgs') or drawable geometry ('grgm').
CGrIdObject* GeometryOf(HHandle handle, const char* what) {
    CRefObject* object = HandleGetObject(handle, GEOMETRY_TAG);
    ASSERT_MSG(object, what);
    // The shared tag does not say which class came back, so the cast is a checked one and the type
    // number decides. SetGeometry relies on this: whatever is not a geoset it casts to CGrDynGeo
    // without a further test.
    auto* geometry = dynamic_cast<CGrIdObject*>(object);
    ASSERT_MSG(geometry && (geometry->IdType() == DDI_ID_GEOSET || geometry->IdType() == DDI_ID_DYNASET), what);
    return geometry;
}

// Copies the material's shader, flags, collage and sort order into the submodel, where the ray
// test and the render step read them. The copy is refreshed here when a material is assigned, not
// when the material itself changes.
void ReadMaterial(GrSubmodel* r, CIGrMaterial* material) {
    IGrMaterialGetRenderInfo(material, &r->shaderId, &r->shaderFlags, &r->collageId, &r->materialFlags,
                             &r->sortOrder);
}

// Takes the new references but does not drop old ones, so the submodel must be fresh or have gone
// through ReleaseGeometry. Afterwards either dynamic or geoset is set, not both, and the id of the
// other kind is -1; readers choose the kind by testing the pointer.
void SetGeometry(GrSubmodel* r, CGrIdObject* geometry) {
    geometry->AddRef();
    if (geometry->IdType() == DDI_ID_GEOSET) {
        auto* geoset = static_cast<CGrGeoset*>(geometry);
        geoset->AddRef();   // the query geoset holds one more
        r->geoset = geoset;
        r->queryGeoset = geoset;
        r->dynamic = nullptr;
        r->geosetId = int32_t(geoset->Id());
        r->dynasetId = -1;
    } else {
        r->dynamic = static_cast<CGrDynGeo*>(geometry);
        r->geoset = r->queryGeoset = nullptr;
        r->dynasetId = int32_t(geometry->Id());
        r->geosetId = -1;
    }
}

// Gives back what SetGeometry took: one reference for dynamic geometry, two for a geoset, one
// through each pointer. The pointers are cleared, so a second call does nothing; the ids keep
// their old values until SetGeometry writes them.
void ReleaseGeometry(GrSubmodel* r) {
    if (r->dynamic)
        r->dynamic->Release();
    if (r->geoset)
        r->geoset->Release();
    if (r->queryGeoset)
        r->queryGeoset->Release();
    r->dynamic = nullptr;
    r->geoset = r->queryGeoset = nullptr;
}

// Describes the submodels to the combiner in their own order, so that index i means the same
// submodel in m_submodelBound and in GrCombinerGetGroupTransforms. It has to run again whenever a
// submodel gets other geometry.
void BuildCombiner(CIGrModel* model) {
    std::vector<GrCombinerGeometry> geometry(model->m_submodelCount);
    for (uint32_t i = 0; i < model->m_submodelCount; ++i) {
        const GrSubmodel& r = model->m_submodel[i];
        geometry[i] = r.geoset ? GrCombinerGeometryOfGeoset(r.geoset) : GrCombinerGeometryOfDynamic(r.dynamic);
    }
    model->m_combiner.m_ownerTag = model->m_ownerTag;
    GrCombinerBuild(&model->m_combiner, model->m_submodelCount, geometry.data());
}

// Brings the combined transforms and bounds up to date, then copies each bound into its submodel,
// where culling and the ray test look. A model with dynamic geometry recomputes on each call, even
// when no transform was marked dirty. Readers of combined transforms or bounds call this first.
void UpdateCombiner(CIGrModel* model) {
    if (model->m_combiner.m_combinedDirty || !model->m_combiner.m_dynasetToBound.empty())
        GrCombinerUpdate(&model->m_combiner);
    for (uint32_t i = 0; i < model->m_submodelCount; ++i)
        model->m_submodel[i].bound = model->m_combiner.m_submodelBound[i];
}

// Lets the render step refresh the bounds of a model with dynamic geometry even though
// m_combinedDirty is not set.
bool HasDynamic(const CIGrModel* model) {
    for (uint32_t i = 0; i < model->m_submodelCount; ++i)
        if (model->m_submodel[i].dynamic)
            return true;
    return false;
}

// Grows but does not shrink, so matrices already stored survive a change to a material with a
// smaller range. Growing may move the array, which ends the life of pointers handed out by
// IGrModelGetTexTransformArray and IGrModelGetTexProjectionArray.
void GrowMatrices(std::vector<GrMatrix>* matrices, uint32_t count) {
    if (matrices->size() < count)
        matrices->resize(count, GrMatrix{});
}

// The texture-matrix arrays cover the materials' texture transforms.
void SizeTexArrays(CIGrModel* model, CIGrMaterial* material) {
    const uint32_t range = IGrMaterialGetTexTransformRange(material);
    GrowMatrices(&model->m_texTransforms, range);
    // Projections are sized ahead just for bump shaders; for other shaders the array grows when
    // GrModelSetTexProjection stores into it.
    if (material->m_shader && (material->m_shader->m_flags & DDI_SHADER_BUMP))
        GrowMatrices(&model->m_texProjections, range);
}

// Every device that holds the model drops its copy.
void DropDeviceCopies(CIGrModel* model) { GrIdInvalidate(DDI_ID_MODEL, model->Id()); }

CIGrModel* Resolve(HGrModel model) { return IGrModelFromHandle(model); }

template <class F>
void ForEachSubmodel(HGrModel model, F f) {
    CIGrModel* ptr = Resolve(model);
    for (uint32_t i = 0; i < ptr->m_submodelCount; ++i)
        f(&ptr->m_submodel[i]);
}

// The returned pointer stays good as long as the model does, since the submodel array is allocated
// once at creation and not resized.
GrSubmodel* Submodel(HGrModel model, uint32_t index) {
    CIGrModel* ptr = Resolve(model);
    ASSERT_MSG(index < ptr->m_submodelCount, "index < m_submodel.Count()");
    return &ptr->m_submodel[index];
}

}  // namespace

// Swaps the material of one submodel and refreshes what was copied from the old one. The index is
// not checked here, so the caller keeps it below the submodel count. A queued model is refused
// because the batch still refers to its submodels and their material.
void IGrModelSetSubmodelMaterial(CIGrModel* model, uint32_t index, CIGrMaterial* material) {
    ASSERT_MSG(!model->m_renderRefCount, "m_renderRefCount == 0");
    GrSubmodel* r = &model->m_submodel[index];
    // The new reference comes before the old one goes: when both are the same material, releasing
    // first could free it.
    material->AddRef();
    static_cast<CIGrMaterial*>(r->material)->Release();
    r->material = material;
    ReadMaterial(r, material);
    SizeTexArrays(model, material);
    DropDeviceCopies(model);
}

namespace {

// Leaves the combiner describing the old geometry, so callers finish with
// RebuildKeepingTransforms, once after their last change.
void SetGeometryOf(CIGrModel* model, uint32_t index, CGrIdObject* geometry) {
    GrSubmodel* r = &model->m_submodel[index];
    ReleaseGeometry(r);
    SetGeometry(r, geometry);
}

// After the geometry changed: the transforms that still exist are kept.
void RebuildKeepingTransforms(CIGrModel* model) {
    // Saved before BuildCombiner lays the combiner out for the new geometry. The smaller count is
    // restored: going from 5 transforms to 3 keeps the first 3, and going from 3 to 5 restores 3
    // and leaves the last 2 as the build made them.
    std::vector<GrMatrix> saved(model->m_combiner.m_worldToCombined.size());
    GrCombinerSaveWorld(&model->m_combiner, saved.data());
    BuildCombiner(model);
    const uint32_t keep = uint32_t(std::min(saved.size(), model->m_combiner.m_worldToCombined.size()));
    GrCombinerRestoreWorld(&model->m_combiner, keep, saved.data());
    DropDeviceCopies(model);
}

}  // namespace

// ---------------------------------------------------------------------------
// Objects

CIGrModel::CIGrModel() : CGrIdObject(DDI_ID_MODEL) { ++s_liveModels; }

// Runs when the last reference goes. The queue holds a reference of its own, so a nonzero
// m_renderRefCount here means that the references were released out of balance. The submodels then
// give up their materials and geometry, and the model its view and light zones.
CIGrModel::~CIGrModel() {
    if (m_renderRefCount) {
        LogMsg(LOG_SEVERITY_ERROR, "Model 0x%x closed while queued for render.\n", m_ownerTag);
        ErrorAssert("Model closed while in render queue", __FILE__, __LINE__);
    }
    if (m_cachedCount) {
        LogMsg(LOG_SEVERITY_ERROR, "Model 0x%x closed while cached.\n", m_ownerTag);
        ErrorAssert("Model closed while cached", __FILE__, __LINE__);
    }
    for (uint32_t i = m_submodelCount; i-- > 0;) {
        GrSubmodel& r = m_submodel[i];
        if (r.material)
            static_cast<CIGrMaterial*>(r.material)->Release();
        ReleaseGeometry(&r);
    }
    if (m_view)
        IGrViewRelease(m_view);
    if (m_lightZone)
        m_lightZone->Release();
    if (m_lightZone2)
        m_lightZone2->Release();
    --s_liveModels;
}

uint32_t IGrModelLiveCount() { return s_liveModels; }

// The pointer is borrowed: no reference is added, so it lasts no longer than the handle or another
// owner keeps the model.
CIGrModel* IGrModelFromHandle(HGrModel model) {
    return CheckType(static_cast<CGrIdObject*>(HandleGetObject(model, MODEL_TAG)));
}

// The callers here release their own reference right after this, so from then on the handle is
// what keeps the model alive.
HGrModel IGrModelMakeHandle(CIGrModel* model) {
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    return HandleCreate(model, "HGrModel", MODEL_TAG, nullptr, nullptr);
}

// Builds a model with one submodel for each geometry and material pair and returns it with one
// reference, which the caller must release. The model takes its own references on the geometry and
// materials, so the caller keeps its own. Without a visible array each submodel is shown, and
// without colors each is 0xFFFFFFFF.
CIGrModel* IGrModelCreate(uint32_t count, CGrIdObject* const* geometry, CIGrMaterial* const* materials,
                          const uint32_t* visible, const uint32_t* colors) {
    auto* model = new CIGrModel;
    model->AddRef();
    model->m_submodelCount = count;
    model->m_submodel.reset(new GrSubmodel[count]());
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_MSG(geometry[i], "geoset");
        ASSERT_MSG(materials[i], "material");
        GrSubmodel& r = model->m_submodel[i];
        SetGeometry(&r, geometry[i]);
        materials[i]->AddRef();
        r.material = materials[i];
        r.modelId = model->Id();
        r.submodelIndex = i;
        // No view yet; the render step fills this in when it queues the submodel.
        r.viewId = -1;
        r.color = colors ? colors[i] : 0xFFFFFFFF;
        r.visible = visible ? visible[i] : 1;
        ReadMaterial(&r, materials[i]);
        SizeTexArrays(model, materials[i]);
    }
    // Comes after the loop because the combiner reads the geometry of each submodel.
    BuildCombiner(model);
    return model;
}

void IGrModelSetLayer(CIGrModel* model, uint32_t layer) {
    // The layer is later used as a shift in the layer mask and as an index into the triangle
    // totals, so a value out of range would write past that array. Layer 3, for example, is drawn
    // when the mask has bit 8 set.
    ASSERT_MSG(layer < GR_MODEL_LAYERS, "layer < GR_MODEL_LAYERS");
    model->m_layer = layer;
}

// ---------------------------------------------------------------------------
// Setters

void GrModelSetColor(HGrModel model, const uint32_t* argb) {
    ASSERT_MSG(argb, "color");
    ForEachSubmodel(model, [argb](GrSubmodel* r) { r->color = *argb; });
}

void GrModelSetSubmodelColor(HGrModel model, uint32_t index, const uint32_t* argb) {
    ASSERT_MSG(argb, "color");
    Submodel(model, index)->color = *argb;
}

uint32_t GrModelGetSubmodelCount(HGrModel model) { return Resolve(model)->m_submodelCount; }

// A submodel with zero here is passed over by both the render step and the ray test. It keeps its
// transforms and its place in the combiner, so nothing is rebuilt.
void GrModelSetSubmodelVisible(HGrModel model, uint32_t index, uint32_t visible) {
    Submodel(model, index)->visible = visible;
}

// Each submodel takes its own reference, so a model of three submodels adds three to the material.
void GrModelSetMaterial(HGrModel model, HGrMaterial material) {
    CIGrModel* ptr = Resolve(model);
    CIGrMaterial* materialPtr = IGrMaterialFromHandle(material, "materialPtr");
    for (uint32_t i = ptr->m_submodelCount; i-- > 0;)
        IGrModelSetSubmodelMaterial(ptr, i, materialPtr);
}

// Replaces the geometry of the first count submodels and leaves the rest alone: with 2 geosets on
// a model of 5, submodels 2 to 4 keep theirs. The combiner is rebuilt once, after the loop.
void GrModelSetGeosets(HGrModel model, uint32_t count, const HHandle* geosets) {
    CIGrModel* ptr = Resolve(model);
    ASSERT_MSG(count, "count");
    ASSERT_MSG(geosets, "geoset");
    ASSERT_MSG(count <= ptr->m_submodelCount, "count <= m_submodel.Count()");
    ASSERT_MSG(!ptr->m_renderRefCount, "m_renderRefCount == 0");
    for (uint32_t i = 0; i < count; ++i)
        SetGeometryOf(ptr, i, GeometryOf(geosets[i], "geoset"));
    RebuildKeepingTransforms(ptr);
}

void GrModelSetSubmodelGeoset(HGrModel model, uint32_t index, HHandle geoset) {
    CIGrModel* ptr = Resolve(model);
    ASSERT_MSG(index < ptr->m_submodelCount, "index < m_submodel.Count()");
    ASSERT_MSG(!ptr->m_renderRefCount, "m_renderRefCount == 0");
    SetGeometryOf(ptr, index, GeometryOf(geoset, "geometryPtr"));
    RebuildKeepingTransforms(ptr);
}

void GrModelListSetDefaultLightZone(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel* ptr = Resolve(models[i]);
        // Queued submodels carry a plain pointer to the model's light zone, so it must not be
        // replaced until the queue is released.
        ASSERT_MSG(!ptr->m_renderRefCount, "m_renderRefCount == 0");
        IGrModelRebind(&ptr->m_lightZone, IGrLightZoneGetDefault());
    }
}

void GrModelLoadTransform(HGrModel model, uint32_t index) {
    GrTransformLoad(GR_TRANSFORM_WORLD, IGrModelGetWorldTransform(model, index));
}

void IGrModelResetTransform(HGrModel model, uint32_t index) {
    CIGrModel* ptr = Resolve(model);
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    ASSERT_MSG(index < ptr->m_combiner.m_worldToCombined.size(), "index < m_worldToCombined.Count()");
    GrCombinerSetWorld(&ptr->m_combiner, index, &identity);
}

// Copies the current matrix of the given transform kind into the model, growing the array if
// needed: storing index 4 into an array of 2 makes it 5 long. Later changes to the current
// transform do not reach the model.
static void StoreTexMatrix(std::vector<GrMatrix>* matrices, uint32_t index, uint32_t kind) {
    GrowMatrices(matrices, index + 1);
    (*matrices)[index] = *GrTransformGetCurrent(kind);
}

void GrModelSetTexTransform(HGrModel model, uint32_t index) {
    StoreTexMatrix(&Resolve(model)->m_texTransforms, index, GR_TRANSFORM_TEXTURE);
}

void GrModelSetTexProjection(HGrModel model, uint32_t index) {
    StoreTexMatrix(&Resolve(model)->m_texProjections, index, GR_TRANSFORM_TEXTURE_PROJECTION);
}

// Keeps the values sorted by key with one entry for each key. With keys 2, 5 and 9, setting 5
// overwrites entry 1, while setting 7 stops at entry 2 and is inserted there, before 9. The caller
// must supply four words.
void GrModelSetSubmodelValue(HGrModel model, uint32_t index, uint32_t key, const uint32_t* values) {
    ASSERT_MSG(values, "values");
    TArray<GrKeyedValue>& array = Submodel(model, index)->values;
    uint32_t at = 0;
    while (at < array.Count() && array[at].key < key)
        ++at;
    if (at < array.Count() && array[at].key == key) {
        std::memcpy(array[at].values, values, sizeof array[at].values);
        return;
    }
    GrKeyedValue value{key, {values[0], values[1], values[2], values[3]}};
    array.Insert(at, value);
}

// Makes an independent model that shares the geometry, materials and view by reference. The
// material fields are copied from the source submodel rather than read again, so the clone starts
// with the same render state.
HGrModel GrModelClone(HGrModel model) {
    CIGrModel* source = Resolve(model);
    auto* copy = new CIGrModel;
    copy->AddRef();
    copy->m_submodelCount = source->m_submodelCount;
    copy->m_submodel.reset(new GrSubmodel[source->m_submodelCount]());
    for (uint32_t i = 0; i < source->m_submodelCount; ++i) {
        const GrSubmodel& from = source->m_submodel[i];
        GrSubmodel& r = copy->m_submodel[i];
        // SetGeometry points the query geoset at the drawn geoset and takes both references for
        // the copy.
        SetGeometry(&r, from.dynamic ? static_cast<CGrIdObject*>(from.dynamic) : from.geoset);
        static_cast<CIGrMaterial*>(from.material)->AddRef();
        r.material = from.material;
        r.modelId = copy->Id();
        r.submodelIndex = i;
        r.sortOrder = from.sortOrder;
        r.shaderId = from.shaderId;
        r.shaderFlags = from.shaderFlags;
        r.collageId = from.collageId;
        r.materialFlags = from.materialFlags;
        r.viewId = from.viewId;
        r.color = from.color;
        r.visible = from.visible;
        for (uint32_t v = 0; v < from.values.Count(); ++v)
            r.values.Add(from.values[v]);
    }
    copy->m_texTransforms = source->m_texTransforms;
    copy->m_texProjections = source->m_texProjections;
    if (source->m_view) {
        source->m_view->AddRef();
        copy->m_view = source->m_view;
    }
    if (source->m_lightZone)
        copy->m_lightZone = IGrLightZoneClone(source->m_lightZone);
    IGrModelRebind(&copy->m_lightZone2, source->m_lightZone2);
    BuildCombiner(copy);
    // World transforms can be restored only once BuildCombiner has sized the copy's combiner. The
    // geometry is the same as the source's, so the whole saved set is passed on.
    std::vector<GrMatrix> saved(source->m_combiner.m_worldToCombined.size());
    GrCombinerSaveWorld(&source->m_combiner, saved.data());
    GrCombinerRestoreWorld(&copy->m_combiner, uint32_t(saved.size()), saved.data());
    HGrModel handle = IGrModelMakeHandle(copy);
    copy->Release();
    return handle;
}

// ---------------------------------------------------------------------------
// Reads

namespace {

// Hands out a range inside the combined array rather than a copy: if a submodel's group starts at
// 4 and has 3 transforms, the pointer is to entry 4 and count is 3. It must not be kept across a
// rebuild of the combiner, which may move the array.
void SubmodelTransforms(CIGrModel* model, uint32_t index, uint32_t* count, const GrMatrix** transforms) {
    ASSERT_MSG(index < model->m_submodelCount, "index < m_submodel.Count()");
    UpdateCombiner(model);
    uint32_t first;
    GrCombinerGetGroupTransforms(&model->m_combiner, index, count, &first);
    *transforms = model->m_combiner.m_combinedTransforms.data() + first;
}

// Maps a world index to its combined transform; a negative entry in the map gives the identity
// instead. Unlike SubmodelTransforms this does not call UpdateCombiner, so it reads the matrix as
// it stands.
const GrMatrix* WorldTransform(const CIGrModel* model, uint32_t index) {
    const std::vector<int32_t>& map = model->m_combiner.m_worldToCombined;
    ASSERT_MSG(index < map.size(), "index < m_worldToCombined.Count()");
    // Static because its address is returned to the caller.
    static const GrMatrix s_identity = [] {
        GrMatrix m;
        GrMatrixIdentity(&m);
        return m;
    }();
    if (map[index] < 0)
        return &s_identity;
    return &model->m_combiner.m_combinedTransforms[size_t(map[index])];
}

CGrIdObject* SubmodelGeometry(const CIGrModel* model, uint32_t index) {
    ASSERT_MSG(index < model->m_submodelCount, "index < m_submodel.Count()");
    const GrSubmodel& r = model->m_submodel[index];
    return r.dynamic ? static_cast<CGrIdObject*>(r.dynamic) : r.geoset;
}

// The stamp of the transforms a reader is about to get, so the stamp and
// the palette it is kept with describe the same state.
uint32_t Stamp(CIGrModel* model) {
    UpdateCombiner(model);
    return model->m_combiner.m_stamp;
}

// Cloth and clouds hold models as plain objects (a cloud keeps a reference
// to its emitters' models); IGrModelReaderResolve has checked the type.
CIGrModel* ModelOf(CRefObject* object) { return static_cast<CIGrModel*>(static_cast<CGrIdObject*>(object)); }

// The same helpers as the handle functions below, for callers that hold the object itself, so both
// ways give the same answers. The entries are matched to the fields of GrModelReader by position,
// so their order matters.
const GrModelReader MODEL_READER = {
    [](CRefObject* m) { return Stamp(ModelOf(m)); },
    [](CRefObject* m) { return ModelOf(m)->m_submodelCount; },
    [](CRefObject* m, uint32_t submodel, uint32_t* count, const GrMatrix** transforms) {
        SubmodelTransforms(ModelOf(m), submodel, count, transforms);
    },
    [](CRefObject* m, uint32_t submodel) { return SubmodelGeometry(ModelOf(m), submodel); },
    // Colliders name their transform in the model data: an index the model
    // lacks is no transform rather than a failed assertion.
    [](CRefObject* m, uint32_t index) -> const GrMatrix* {
        const CIGrModel* model = ModelOf(m);
        return index < model->m_combiner.m_worldToCombined.size() ? WorldTransform(model, index) : nullptr;
    },
};

}  // namespace

const GrModelReader* IGrModelGetReader() { return &MODEL_READER; }

void IGrModelGetSubmodelTransforms(HGrModel model, uint32_t index, uint32_t* count, const GrMatrix** transforms) {
    SubmodelTransforms(Resolve(model), index, count, transforms);
}

const GrMatrix* IGrModelGetWorldTransform(HGrModel model, uint32_t index) {
    return WorldTransform(Resolve(model), index);
}

CGrIdObject* IGrModelGetSubmodelGeometry(HGrModel model, uint32_t index) {
    return SubmodelGeometry(Resolve(model), index);
}

uint32_t GrModelGetStamp(HGrModel model) { return Stamp(Resolve(model)); }

// The bounds are in submodel order and belong to the model; the pointer is good until the combiner
// changes.
void IGrModelGetCombinedBounds(HGrModel model, uint32_t* count, const GrBound** bounds) {
    CIGrModel* ptr = Resolve(model);
    UpdateCombiner(ptr);
    *count = ptr->m_submodelCount;
    *bounds = ptr->m_combiner.m_submodelBound.data();
}

// The count is that of the combined bounds and need not equal the submodel count, so a sphere's
// index must not be taken for a submodel's.
void IGrModelGetSpheres(HGrModel model, uint32_t* count, const GrSphere** spheres) {
    CIGrModel* ptr = Resolve(model);
    UpdateCombiner(ptr);
    *count = uint32_t(ptr->m_combiner.m_combinedTransformedBound.size());
    *spheres = ptr->m_combiner.m_combinedTransformedBound.data();
}

// Finds how far the spheres reach from the centre in x and y, and the z range they span. With
// centre (0, 0), a sphere at (3, 4, 10) of radius 2 is about 5 away, so reach becomes about 7 and
// the range 8 to 12. With no sphere to measure, reach stays 0 and the range stays reversed,
// infinity to minus infinity, which a caller can test for.
void GrModelListGetExtent(uint32_t count, const HGrModel* models, const float center[2], float* reach,
                          float zRange[2]) {
    *reach = 0;
    zRange[0] = std::numeric_limits<float>::infinity();
    zRange[1] = -std::numeric_limits<float>::infinity();
    for (uint32_t m = 0; m < count; ++m) {
        uint32_t sphereCount = 0;
        const GrSphere* spheres = nullptr;
        IGrModelGetSpheres(models[m], &sphereCount, &spheres);
        for (uint32_t i = 0; i < sphereCount; ++i) {
            const GrSphere& s = spheres[i];
            // A sphere of radius zero is treated as empty; counting it would stretch the extent to
            // its centre.
            if (s.r == 0)
                continue;
            float across = (s.x - center[0]) * (s.x - center[0]) + (s.y - center[1]) * (s.y - center[1]);
            MathFastSqrt(&across);
            *reach = std::max(*reach, across + s.r);
            zRange[0] = std::min(zRange[0], s.z - s.r);
            zRange[1] = std::max(zRange[1], s.z + s.r);
        }
    }
}

void IGrModelGetTexTransformArray(HGrModel model, uint32_t* count, const GrMatrix** matrices) {
    CIGrModel* ptr = Resolve(model);
    *count = uint32_t(ptr->m_texTransforms.size());
    *matrices = ptr->m_texTransforms.data();
}

void IGrModelGetTexProjectionArray(HGrModel model, uint32_t* count, const GrMatrix** matrices) {
    CIGrModel* ptr = Resolve(model);
    *count = uint32_t(ptr->m_texProjections.size());
    *matrices = ptr->m_texProjections.data();
}

namespace {

// A 3 x 4 transform as the device takes it: 4 x 4, row-vector form, into
// zeroed floats.
void DeviceForm(const GrMatrix& m, float* out) {
    // Transposes as it copies, so the translation in column 3 lands in floats 12, 13 and 14.
    // Floats 3, 7 and 11 are not written, which is why the output must be zero beforehand.
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t k = 0; k < 4; ++k)
            out[4 * k + r] = m.m[r][k];
    out[15] = 1.0f;
}

// The transform an index word names: none for -1, and none for an index past
// the model's transforms, which comes from material data and so leaves the
// entry as it was rather than failing.
const GrMatrix* TexEntry(const std::vector<GrMatrix>& transforms, uint32_t word) {
    // Tested before the mask, which would turn it into index 255. Otherwise the low byte alone is
    // the index: 0x105 names transform 5, which exists if the model has at least 6.
    if (word == ~0u)
        return nullptr;
    const uint32_t index = word & 0xff;
    return index < transforms.size() ? &transforms[index] : nullptr;
}

}  // namespace

// Gives the first transform of the submodel's group and drops the count, so a caller that needs
// the whole group uses IGrModelGetTransforms.
void IGrModelGetWorld(uint32_t modelId, uint32_t submodel, const GrMatrix** world) {
    uint32_t count;
    SubmodelTransforms(CheckType(GrIdGet(DDI_ID_MODEL, modelId)), submodel, &count, world);
}

void IGrModelGetTransforms(uint32_t modelId, uint32_t submodel, uint32_t* count, const float** matrices) {
    const GrMatrix* world;
    SubmodelTransforms(CheckType(GrIdGet(DDI_ID_MODEL, modelId)), submodel, count, &world);
    // The back end reads the copy before it asks again, on the drawing thread.
    static thread_local std::vector<float> s_device;
    // Cleared on each call because DeviceForm leaves some floats unwritten. The next call on the
    // same thread overwrites the buffer or moves it.
    s_device.assign(size_t(*count) * 16, 0.0f);
    for (uint32_t i = 0; i < *count; ++i)
        DeviceForm(world[i], s_device.data() + 16 * size_t(i));
    *matrices = s_device.data();
}

// Where an index names no transform, out[i] is not touched, so the caller must fill out beforehand
// with what it wants there. The results point into a buffer for each thread that the next call
// reuses.
void IGrModelGetTexTransforms(uint32_t modelId, uint32_t count, const uint32_t* indexes, const float** out) {
    const std::vector<GrMatrix>& transforms = CheckType(GrIdGet(DDI_ID_MODEL, modelId))->m_texTransforms;
    static thread_local std::vector<float> s_entries;
    // Sized in full before the loop, so the pointers stored in out are not moved by later entries.
    s_entries.assign(size_t(count) * 4, 0.0f);
    for (uint32_t i = 0; i < count; ++i) {
        const GrMatrix* m = TexEntry(transforms, indexes[i]);
        if (!m)
            continue;
        float* entry = s_entries.data() + 4 * size_t(i);
        // The 2 x 2 part, column by column; the translation is not passed on here.
        entry[0] = m->m[0][0];
        entry[1] = m->m[1][0];
        entry[2] = m->m[0][1];
        entry[3] = m->m[1][1];
        out[i] = entry;
    }
}

void IGrModelGetTexProjections(uint32_t modelId, uint32_t count, const uint32_t* indexes, const uint32_t* fullFlags,
                               const float** out) {
    const std::vector<GrMatrix>& transforms = CheckType(GrIdGet(DDI_ID_MODEL, modelId))->m_texProjections;
    static thread_local std::vector<float> s_entries;
    s_entries.assign(size_t(count) * 16, 0.0f);
    for (uint32_t i = 0; i < count; ++i) {
        const GrMatrix* m = TexEntry(transforms, indexes[i]);
        if (!m)
            continue;
        float* e = s_entries.data() + 16 * size_t(i);
        // The full form keeps all three rows for projected coordinates. The short one is for plain
        // u and v: with an identity 2 x 2 part and a translation of (0.5, 0.25), the input (1, 1,
        // 1) gives (1.5, 1.25, 1).
        if (fullFlags[i]) {
            DeviceForm(*m, e);
        } else {
            // (u, v, 1) times it: the translation rides in the third row.
            e[0] = m->m[0][0], e[1] = m->m[1][0];
            e[4] = m->m[0][1], e[5] = m->m[1][1];
            e[8] = m->m[0][3], e[9] = m->m[1][3], e[10] = 1.0f;
            e[15] = 1.0f;
        }
        out[i] = e;
    }
}

uint32_t IGrModelGetOwnerTag(uint32_t modelId) {
    return CheckType(GrIdGet(DDI_ID_MODEL, modelId))->m_ownerTag;
}

uint32_t GrModelIntersectRay(HGrModel model, const GrVector3* origin, const GrVector3* direction, float tolerance,
                             float* nearest, uint32_t flags) {
    // On entry nearest is the limit for a hit, so the caller must set it, to infinity if there is
    // none; the submodel tests share it and narrow it. Tolerance 0 means a thin ray, and any other
    // value a cone that widens with distance.
    ASSERT_MSG(origin && direction && nearest, "ray");
    const float length2 = direction->x * direction->x + direction->y * direction->y + direction->z * direction->z;
    // Compares the squared length, so lengths from about 0.99 to 1.01 pass; the square root is
    // taken just for the message.
    if (std::fabs(length2 - 1) > 0.02f) {
        LogMsg(LOG_SEVERITY_ERROR, "(%g, %g, %g) magnitude %g", double(direction->x), double(direction->y),
               double(direction->z), double(std::sqrt(length2)));
        ErrorAssert("Invalid unit vector", __FILE__, __LINE__);
    }
    CIGrModel* ptr = Resolve(model);
    UpdateCombiner(ptr);
    uint32_t hit = 0;
    for (uint32_t i = ptr->m_submodelCount; i-- > 0;) {
        const GrSubmodel& r = ptr->m_submodel[i];
        // Dynamic geometry has no query geoset, so such submodels cannot be hit.
        if (!r.visible || !r.queryGeoset)
            continue;
        // Bit 0 of the flags lets the ray pass through translucent submodels.
        if ((flags & 1) && (r.shaderFlags & DDI_SHADER_TRANSLUCENT))
            continue;
        // Reads the start of the bound as a sphere, so GrBound must begin with the fields of
        // GrSphere in the same order.
        const auto* sphere = reinterpret_cast<const GrSphere*>(&r.bound);
        if (tolerance == 0) {
            // A sphere no nearer than the best hit cannot improve on it, so its triangles are not
            // tested. Written as a negated less-than so that a not-a-number distance is skipped
            // too.
            if (!(GrSphereRayDistance(sphere, origin, direction) < *nearest))
                continue;
        } else if (!GrSphereTestCone(sphere, origin, direction, tolerance)) {
            continue;
        }
        uint32_t count, first;
        GrCombinerGetGroupTransforms(&ptr->m_combiner, i, &count, &first);
        hit |= IGrGeosetIntersectRay(r.queryGeoset, ptr->m_combiner.m_combinedTransforms.data() + first, count,
                                     origin, direction, tolerance, nearest);
    }
    return hit;
}

// ---------------------------------------------------------------------------
// Render step

void IGrModelQueueRender(uint32_t deviceId, CIGrModel* model, uint32_t* triangleTotals, uint32_t layerMask,
                         uint32_t flags) {
    InstallHook();
    // The queue holds a reference: the batch just emitted names the model and
    // its submodels until the sub-frame is flushed, so an owner that closes
    // its model in between (a frame torn down by the click being handled, a
    // marker dropped) only gives up its own share; the flush frees it.
    model->AddRef();
    // While this is nonzero the setters for materials, geometry and the default light zone assert,
    // because the batch refers to what they would replace.
    ++model->m_renderRefCount;
    std::vector<std::vector<CIGrModel*>>& queued = Queued();
    // Device ids index the list directly, so device 2 needs three entries.
    if (queued.size() <= deviceId)
        queued.resize(deviceId + 1);
    queued[deviceId].push_back(model);

    // Comes after the queueing, so a model whose layer is masked out still holds its reference and
    // stays locked until IGrModelReleaseQueued.
    if (!(layerMask & (1u << model->m_layer)))
        return;
    // With nothing dirty and no dynamic geometry, the bounds copied into the submodels by the last
    // update still hold.
    if (model->m_combiner.m_combinedDirty || HasDynamic(model))
        UpdateCombiner(model);
    ASSERT_MSG(model->m_view, "m_frustum");
    uint32_t viewId, occluderCount;
    const GrPlane *planes, *occluders;
    float viewDepth;
    IGrViewGetCullData(model->m_view, &viewId, &planes, &viewDepth, &occluderCount, &occluders);
    const uint32_t quality = IGrDeviceGetShaderQuality(deviceId);
    const bool lateOnly = flags & GR_RENDER_GROUP_16;

    uint32_t submodelsQueued = 0;
    for (uint32_t i = 0; i < model->m_submodelCount; ++i) {
        GrSubmodel* r = &model->m_submodel[i];
        auto* material = static_cast<CIGrMaterial*>(r->material);
        if (!r->visible || !IGrMaterialIsDrawable(material))
            continue;
        float depth = 0;
        // The test also gives the depth, which is stored for the batch and used when marking
        // textures.
        if (!GrBoundTestFrustum(&r->bound, planes, viewDepth, occluderCount, occluders, &depth))
            continue;
        r->depth = depth > 0 ? depth : 0;   // not-a-number fails the test too
        // Splits the submodels between two kinds of pass: with the flag set just those of
        // GR_SORT_LATE go on, without it just the others, so a submodel is not drawn in both.
        if (lateOnly != (r->sortOrder == GR_SORT_LATE))
            continue;
        uint32_t vertices, triangles;
        if (r->geoset) {
            vertices = IGrGeosetGetVertexCount(r->geoset);
            triangles = IGrGeosetGetIndexCount(r->geoset) / 3;
        } else {
            vertices = r->dynamic->GetVertexCount();
            const uint32_t indices = r->dynamic->GetIndexCount();
            // Dynamic geometry without indices is drawn straight from its vertices: 36 vertices
            // and no indices make 12 triangles.
            triangles = (indices ? indices : vertices) / 3;
        }
        if (!triangles)
            continue;
        ASSERT_MSG(vertices, "vertexCount");
        r->viewId = int32_t(viewId);
        // Plain pointers with no reference of their own; the queued model keeps the zones alive.
        // They and the view id are set before IGrBatchAdd, which is given the submodel itself.
        r->lightZone = model->m_lightZone;
        r->lightZone2 = model->m_lightZone2;
        IGrBatchAdd(r);
        IGrMaterialMarkTexturesUsed(material, deviceId, quality, int32_t(r->depth));
        triangleTotals[model->m_layer] += triangles;
        IGrPerfCount(GR_COUNTER_TRIANGLES, triangles);
        IGrPerfCount(GR_COUNTER_VERTICES, vertices);
        ++submodelsQueued;
    }
    IGrPerfCount(GR_COUNTER_SUBMODELS, model->m_submodelCount);
    IGrPerfCount(GR_COUNTER_SUBMODELS_QUEUED, submodelsQueued);
    IGrPerfCount(GR_COUNTER_MODELS_QUEUED,
                 uint32_t(model->m_texTransforms.size() + model->m_combiner.m_worldToCombined.size()));
}

void IGrModelReleaseQueued(uint32_t deviceId) {
    std::vector<std::vector<CIGrModel*>>& queued = Queued();
    // The list grows as models are queued, so a device that has had none may lie past its end.
    if (deviceId >= queued.size())
        return;
    // Emptied first: the last reference of a model may go in the loop.
    std::vector<CIGrModel*> models;
    models.swap(queued[deviceId]);
    for (CIGrModel* model : models) {
        ASSERT_MSG(model->m_renderRefCount, "m_renderRefCount");
        // Lowered before the release, because the destructor reports an error if the count is not
        // zero.
        --model->m_renderRefCount;
        model->Release();
    }
    models.clear();
    models.swap(queued[deviceId]);   // keep the capacity
}

// ---------------------------------------------------------------------------
// Baking

HGrModel GrModelCreateEx(uint32_t count, const HGrGeoset* geosets, HGrMaterial material,
                         const float* xWorldTransform, const float* yWorldTransform, const float* zWorldTransform,
                         const float* xTextureTransform, const float* yTextureTransform, uint32_t texGen) {
    // Bakes several geosets into one, with their transforms applied to the vertices, and wraps it
    // in a model of a single submodel.
    ASSERT_MSG(geosets, "geoset");
    ASSERT_MSG(xWorldTransform, "xWorldTransform");
    ASSERT_MSG(yWorldTransform, "yWorldTransform");
    ASSERT_MSG(zWorldTransform, "zWorldTransform");
    ASSERT_MSG(xTextureTransform, "xTextureTransform");
    ASSERT_MSG(yTextureTransform, "yTextureTransform");
    CIGrMaterial* materialPtr = IGrMaterialFromHandle(material, "material");
    std::vector<GrMatrix> world(count), texture(count);
    std::vector<CGrGeoset*> parts(count);
    uint32_t vertexCount = 0, indexCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        parts[i] = IGrGeosetFromHandle(geosets[i]);
        ASSERT_MSG(parts[i], "geoset");
        // There is one matrix for each geoset here, so a geoset whose groups need separate
        // transforms cannot be baked.
        ASSERT_MSG(IGrGeosetGetGroupCount(parts[i]) <= 1, "IGrGeosetGetGroupCount(**geosetCurr) <= 1");
        // The rows of all geosets lie end to end, 4 floats for each world row and 3 for each
        // texture row: geoset 2 starts at float 8 and float 6.
        GrMatrixFromRows(&world[i], xWorldTransform + 4 * i, yWorldTransform + 4 * i, zWorldTransform + 4 * i);
        GrMatrixFromRows2d(&texture[i], xTextureTransform + 3 * i, yTextureTransform + 3 * i);
        vertexCount += IGrGeosetGetVertexCount(parts[i]);
        indexCount += IGrGeosetGetIndexCount(parts[i]);
    }
    // Enough coordinate sets for the material and for every generated one.
    const uint32_t codes = texGen ? uint32_t(31 - __builtin_clz(texGen)) / 4 + 1 : 0;
    // Codes is the number of 4-bit fields up to the highest one in use. For texGen 0x120 the top
    // bit is bit 8, so 8 / 4 + 1 = 3 sets: set 0 is left as appended, set 1 has code 2 and set 2
    // has code 1. Zero is handled apart because __builtin_clz is undefined for it.
    const uint32_t sets = std::max(IGrMaterialGetTexArrayRange(materialPtr), codes);
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(std::min(sets, GR_FVF_MAX_TEXCOORDS));
    const uint32_t stride = GrFvfGetVertexSize(fvf);
    std::vector<uint8_t> vertices(size_t(vertexCount) * stride);
    std::vector<uint16_t> indices(indexCount);
    uint32_t vertexOffset = 0, indexOffset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Taken before IGrGeosetAppend moves vertexOffset on, so that the coordinate steps below
        // write to this geoset's own vertices.
        uint8_t* first = vertices.data() + size_t(vertexOffset) * stride;
        IGrGeosetAppend(parts[i], vertices.data(), fvf, indices.data(), &vertexOffset, &indexOffset, &world[i],
                        &texture[i]);
        for (uint32_t set = 0; set < codes && set < GR_FVF_MAX_TEXCOORDS; ++set) {
            const uint32_t code = (texGen >> (4 * set)) & 0xF;
            if (code == 1) {
                // Code 1 passes on the x and y translation of the geoset's world matrix as the
                // coordinate pair.
                const float uv[2] = {world[i].m[0][3], world[i].m[1][3]};
                IGrGeosetFillTexCoord(parts[i], first, fvf, stride, uv, set);
            } else if (code == 2) {
                IGrGeosetClearTexCoord(parts[i], first, fvf, stride, set);
            }
        }
    }
    // The buffers were sized from the totals of the first loop, so the appends must have filled
    // them exactly.
    ASSERT_MSG(vertexOffset == vertexCount, "vertexOffset == vertexCount");
    ASSERT_MSG(indexOffset == indexCount, "indexOffset == indexCount");
    // No ownership flags are passed: the vectors free their memory when this function returns.
    CGrGeoset* baked = IGrGeosetCreate(vertexCount, fvf, vertices.data(), indexCount, indices.data(), 0);
    CGrIdObject* geometry = baked;
    CIGrModel* model = IGrModelCreate(1, &geometry, &materialPtr, nullptr, nullptr);
    // The model holds its own references to the baked geoset by now, so the creator's goes.
    baked->Release();
    ASSERT_MSG(model, "result");
    HGrModel handle = IGrModelMakeHandle(model);
    model->Release();
    return handle;
}
