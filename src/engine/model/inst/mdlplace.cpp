// Placing model instances: position, axes and scale, and the world matrix
// they make.
#include "engine/model/inst/mdlplace.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/load/mdlapi.h"
#include "engine/model/post/mdlimpostor.h"
#include "engine/model/inst/mdlmodel.h"

#include <cmath>

namespace {

// Setters store a position, facing and scale on the instance and mark it dirty; the placement
// functions later turn those fields into rows on the current world matrix. The position setters
// end in one helper, which also passes the placement to an impostor if there is one. The oriented
// flag decides whether a model gets a full axis matrix or a translation alone. Scale is kept apart
// from the axes and applied as a separate step.
constexpr GrVector3 DEFAULT_FORWARD = {0, 1, 0};
constexpr GrVector3 DEFAULT_UP = {0, 0, -1};
// Axes further than this from unit length (in |v|^2) are logged.
constexpr float UNIT_TOLERANCE = 0.01f;

float LengthSquared(const GrVector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
// A NaN length fails this test too, since its comparison is false. A length of 1.004 gives about
// 1.008 and passes; 1.006 gives about 1.012 and fails.
bool IsUnit(float lengthSquared) { return std::fabs(lengthSquared - 1.0f) < UNIT_TOLERANCE; }

void Place(CModel* model, const GrVector3& position, const GrVector3& forward, const GrVector3& up) {
    model->m_position = position;
    model->m_forward = forward;
    model->m_up = up;
    model->m_flags |= MODEL_FLAG_ORIENTED | MODEL_FLAG_DIRTY;
    if (model->m_impostor)
        ImpostorSetPlacement(model->m_impostor, &position, &forward, &up);
}

}  // namespace

void ModelCalcPlacementAxes(const GrVector3* p, const GrVector3* f, const GrVector3* u, float k, float row0[4],
                            float row1[4], float row2[4]) {
    // Model x is the side axis, forward x up; the rows carry the model's
    // mirrored axes, so the default forward and up give the identity.
    const GrVector3 s = {f->y * u->z - f->z * u->y, f->z * u->x - f->x * u->z, f->x * u->y - f->y * u->x};
    // Only the axes are multiplied by k; the fourth column is the bare position. With forward
    // (1,0,0) and up (0,0,-1), s is (0,1,0), so k = 2 gives axis rows (0,2,0), (-2,0,0) and
    // (0,0,2).
    row0[0] = -k * s.x, row0[1] = k * s.y, row0[2] = -k * s.z, row0[3] = p->x;
    row1[0] = -k * f->x, row1[1] = k * f->y, row1[2] = -k * f->z, row1[3] = p->y;
    row2[0] = -k * u->x, row2[1] = k * u->y, row2[2] = -k * u->z, row2[3] = p->z;
}

void MdlPlacementAxes(const CModel* model, float scale, float row0[4], float row1[4], float row2[4]) {
    ModelCalcPlacementAxes(&model->m_position, &model->m_forward, &model->m_up, scale, row0, row1, row2);
}

void MdlApplyPlacementUnscaled(const CModel* model) {
    if (model->m_flags & MODEL_FLAG_ORIENTED) {
        float rows[3][4];
        MdlPlacementAxes(model, 1.0f, rows[0], rows[1], rows[2]);
        GrTransformAxes(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    } else {
        GrTransformTranslate(GR_TRANSFORM_WORLD, &model->m_position);
    }
}

void ModelApplyPlacement(const CModel* model, uint32_t storeSlots) {
    MdlApplyPlacementUnscaled(model);
    // Compared exactly, so that an unscaled model adds no second matrix and its matrix is not
    // marked as scaled.
    if (model->m_scale != 1.0f)
        GrTransformScale(GR_TRANSFORM_WORLD, model->m_scale);
    if (!storeSlots)
        return;
    GrModelSetTransform(model->m_grModel, 0);
    if (model->m_grEffectModel)
        GrModelSetTransform(model->m_grEffectModel, 0);
}

void ModelSetPositionUp(HModel handle, const GrVector3* position, const GrVector3* forward, const GrVector3* up) {
    CModel* model = ModelObject(handle);
    const float f2 = LengthSquared(*forward), u2 = LengthSquared(*up);
    if (IsUnit(f2) && IsUnit(u2)) {
        Place(model, *position, *forward, *up);
        return;
    }
    LogMsg(LOG_SEVERITY_ERROR, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f",
           double(forward->x), double(forward->y), double(forward->z), double(f2), double(up->x), double(up->y),
           double(up->z), double(u2));
    // One bad axis discards both, even when the other was good, but the position still takes
    // effect. The logged mag is the squared length: a forward of (0,2,0) shows 4.
    Place(model, *position, DEFAULT_FORWARD, DEFAULT_UP);
}

void ModelSetPosition(HModel handle, const GrVector3* position, const GrVector3* forward) {
    CModel* model = ModelObject(handle);
    if (!IsUnit(LengthSquared(*forward)))
        LogMsg(LOG_SEVERITY_ERROR, "ModelSetPosition: Invalid forward(%f,%f,%f)", double(forward->x),
               double(forward->y), double(forward->z));
    // Unlike the version with an up axis, this keeps a forward that failed the check, so its
    // length goes into the matrix.
    Place(model, *position, *forward, DEFAULT_UP);
}

void ModelSetPositionOnly(HModel handle, const GrVector3* position) {
    CModel* model = ModelObject(handle);
    Place(model, *position, DEFAULT_FORWARD, DEFAULT_UP);
    // Must follow Place, which sets the flag. The dirty flag stays set, and the stored axes are
    // the defaults.
    model->m_flags &= ~MODEL_FLAG_ORIENTED;
}

void ModelSetScale(HModel handle, float scale) {
    CModel* model = ModelObject(handle);
    ASSERT_MSG(scale > 0, "scale>0");
    ASSERT_MSG(scale < MODEL_SCALE_MAX, "scale<10000.0f");
    model->m_scale = scale;
    model->m_flags |= MODEL_FLAG_DIRTY;
}

float ModelGetScale(HModel handle) { return ModelObject(handle)->m_scale; }

float ModelClampScale(float scale) {
    // Tested first because NaN fails both comparisons below and would be returned unchanged.
    if (std::isnan(scale))
        return 1.0f;
    if (scale < MODEL_SCALE_MIN)
        return MODEL_SCALE_MIN;
    // The upper bound is exclusive in ModelSetScale, so the largest float below it is returned;
    // infinity ends here as well.
    if (scale >= MODEL_SCALE_MAX)
        return std::nextafter(MODEL_SCALE_MAX, 0.0f);
    return scale;
}
