// gr.h's model calls over the model objects (grmodel.h), and the render
// call, which shows the render watch each list before it queues it.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/device/grdebug.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/effects/grlight.h"
#include "engine/gr/materials/grmaterial.h"
#include "engine/gr/models/grmodel.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/gr/transform/grview.h"

#include <cmath>
#include <vector>

namespace {

// Turns model handles into objects and either changes their fields directly or passes them to the
// internal model functions. Creation gathers geosets and materials into arrays and gives the new
// model's reference to a handle, while the setters work on submodels, the combiner, the view and
// the light zone. View and light zone may change only while the model has no render references.
// Rendering shows the watch the list first, then queues the models between a batch begin and a
// batch emit.
constexpr uint32_t MAX_BAD_TRANSFORM_LOGS = 8;
constexpr float MAX_TRANSLATION = 1000000.0f;
// Shared by all models and not reset here: once it reaches 8, further bad transforms are still
// replaced but no longer logged.
uint32_t s_badTransforms;

}  // namespace

HGrModel GrModelCreate(uint32_t count, const HGrGeoset* geosets, const HGrMaterial* materials,
                       const uint32_t* visible, const uint32_t* colors) {
    // Null arrays are accepted only together with a count of 0.
    ASSERT_MSG(geosets || !count, "geoset");
    ASSERT_MSG(materials || !count, "material");
    std::vector<CGrIdObject*> geometry(count);
    std::vector<CIGrMaterial*> materialObjects(count);
    for (uint32_t i = 0; i < count; ++i) {
        CRefObject* object = HandleGetObject(geosets[i], HandleTag("grgm"));
        // The cast yields null for an object of another type as well as for a null object, so the
        // one assertion below catches both.
        geometry[i] = dynamic_cast<CGrIdObject*>(object);
        ASSERT_MSG(geometry[i], "geoset");
        materialObjects[i] = IGrMaterialFromHandle(materials[i], "material");
    }
    CIGrModel* model = IGrModelCreate(count, geometry.data(), materialObjects.data(), visible, colors);
    ASSERT_MSG(model, "result");
    HGrModel handle = IGrModelMakeHandle(model);
    // Drops the creation reference only after the handle exists, which leaves the handle to keep
    // the model alive.
    model->Release();
    return handle;
}

void GrModelSetOwnerTag(HGrModel model, uint32_t tag) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    ptr->m_ownerTag = tag;
    // The combiner carries its own copy of the tag, so both must be set together.
    ptr->m_combiner.m_ownerTag = tag;
}

void GrModelSetLayer(HGrModel model, uint32_t layer) { IGrModelSetLayer(IGrModelFromHandle(model), layer); }

void GrModelSetTransform(HGrModel model, uint32_t index) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    // Taken by value, so that the identity written below for bad data does not touch the current
    // world transform.
    GrMatrix m = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    ASSERT_MSG(!(m.flags & GR_MATRIX_SHEAR), "!(m.flags & GR_MATRIX_SHEAR)");
    float rows[3];
    bool bad = false;
    for (uint32_t i = 0; i < 3; ++i) {
        // Squared length of the row's 3 x 3 part: (3, 4, 0) gives 25. An element near 2e19 already
        // overflows a float here and shows up as infinity.
        rows[i] = m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2];
        // The comparison is negated so that a NaN translation, which fails every "less than", also
        // counts as bad. Exactly 1000000 is bad too.
        bad |= std::isinf(rows[i]) || !(std::fabs(m.m[i][3]) < MAX_TRANSLATION);
    }
    if (bad) {
        // Data that would throw the model (and its bounds) to infinity: the
        // model is drawn where it was made instead.
        if (s_badTransforms < MAX_BAD_TRANSFORM_LOGS) {
            ++s_badTransforms;
            // The three values are squared row lengths, not scales. With the rows printed next,
            // one bad transform takes four log lines.
            LogMsg(LOG_SEVERITY_ERROR, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", int(index),
                   ptr->m_ownerTag, double(rows[0]), double(rows[1]), double(rows[2]));
            for (uint32_t i = 0; i < 3; ++i)
                LogMsg(LOG_SEVERITY_ERROR, "(%f, %f, %f, %f)", double(m.m[i][0]), double(m.m[i][1]),
                       double(m.m[i][2]), double(m.m[i][3]));
        }
        GrMatrixIdentity(&m);
    }
    ASSERT_MSG(index < ptr->m_combiner.m_worldToCombined.size(), "index < m_worldToCombined.Count()");
    GrCombinerSetWorld(&ptr->m_combiner, index, &m);
}

void GrModelSetAlpha(HGrModel model, uint32_t alpha) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    for (uint32_t i = 0; i < ptr->m_submodelCount; ++i) {
        uint32_t& color = ptr->m_submodel[i].color;
        // Only the low 8 bits of alpha count, and the colour's RGB stays: 0x11223344 with alpha
        // 0x80 becomes 0x80223344.
        color = (color & 0x00FFFFFF) | (alpha & 0xFF) << 24;
    }
}

void GrModelSetVisible(HGrModel model, uint32_t visible) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    for (uint32_t i = 0; i < ptr->m_submodelCount; ++i)
        ptr->m_submodel[i].visible = visible;
}

void GrModelSetSubmodelMaterial(HGrModel model, uint32_t index, HGrMaterial material) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_MSG(index < ptr->m_submodelCount, "index < m_submodel.Count()");
    IGrModelSetSubmodelMaterial(ptr, index, IGrMaterialFromHandle(material, "materialPtr"));
}

void GrModelSetView(HGrModel model) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    // The view must not be swapped while a render still holds the model.
    ASSERT_MSG(!ptr->m_renderRefCount, "m_renderRefCount == 0");
    GrView* view = IGrViewGetCurrent();
    // The new view gains its reference before the old one is released; if both are the same view,
    // the count cannot fall to zero in between.
    view->AddRef();
    if (ptr->m_view)
        IGrViewRelease(ptr->m_view);
    ptr->m_view = view;
}

void GrModelListSetView(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i)
        GrModelSetView(models[i]);
}

void GrModelListAddCache(uint32_t count, const HGrModel* models) {
    // Counts per list entry, so a model listed twice must also be released twice.
    for (uint32_t i = 0; i < count; ++i)
        ++IGrModelFromHandle(models[i])->m_cachedCount;
}

void GrModelListReleaseCache(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel* ptr = IGrModelFromHandle(models[i]);
        // Checked before the decrement, because an unsigned count of 0 would wrap to a huge value.
        ASSERT_MSG(ptr->m_cachedCount, "m_cachedCount");
        --ptr->m_cachedCount;
    }
}

void GrModelListSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone) {
    // A null zone skips the lookup, and a null pointer is what gets bound to the models.
    CGrLightZone* zonePtr = zone ? IGrLightZoneFromHandle(zone) : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel* ptr = IGrModelFromHandle(models[i]);
        ASSERT_MSG(!ptr->m_renderRefCount, "m_renderRefCount == 0");
        IGrModelRebind(&ptr->m_lightZone, zonePtr);
    }
}

void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t flags) {
    CGrDevice* ptr = IGrDeviceGet(device);
    // The watch runs before the sub-frame is opened and before anything is queued.
    if (GrRenderWatchProc watch = IGrDeviceGetRenderWatch())
        watch(ptr, count, models);
    IGrDeviceOpenSubFrame(ptr);
    IGrPerfCount(GR_COUNTER_RENDER_CALLS, 1);
    IGrPerfCount(GR_COUNTER_MODELS_RENDERED, count);
    IGrBatchBegin();
    for (uint32_t i = 0; i < count; ++i)
        IGrModelQueueRender(ptr->Id(), IGrModelFromHandle(models[i]), ptr->m_layerTriangles, 0xFFFFFFFF, flags);
    // Emitting comes last, once the whole list has been queued into the batch begun above.
    IGrBatchEmit(ptr->Id(), flags & GR_RENDER_KEEP_DISTANCES, ptr->m_debugOverride);
}
