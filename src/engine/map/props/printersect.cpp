// Segments against props: an upright cylinder per prop, the graphics
// models a prop drew this frame, and the collision layers of every listed
// prop's model.
#include "core/error/error.h"
#include "engine/map/props/prmodelcalls.h"
#include "engine/map/props/prtypes.h"

#include <cmath>

namespace {

constexpr float MIN_DISTANCE = 0.1f;

const IProps::Prop* PropAt(const Props* props, uint32_t index) {
    ASSERT_MSG(props, "props");
    ASSERT_MSG(index < props->propArray.size(), "propIndex < props->propArray.Count()");
    return props->propArray[index].get();
}

}  // namespace

bool PropsIntersectCylinder(const Props* props, uint32_t index, const CVector3& origin, const CVector3& direction,
                            float* distance) {
    const IProps::Prop* prop = PropAt(props, index);
    ASSERT_MSG(distance, "dist");
    if (*distance < MIN_DISTANCE)
        return false;
    const PropsModelData* data = prop->modelData;
    const float s = prop->scale;
    const CCircle circle = {prop->position.x, prop->position.y, s * data->radius};
    const float top = prop->position.z - s * data->bound1;
    const float bottom = prop->position.z - s * data->bound2;
    const CVector2 p = {origin.x, origin.y};
    const CVector2 d = {direction.x * *distance, direction.y * *distance};
    float t0 = 0, t1 = 0;
    if (!MathIntersectSegmentCircle(circle, p, d, &t0, &t1))
        return false;
    // A segment that starts inside the cylinder enters it where it starts.
    if (t0 < 0)
        t0 = 0;
    if (t1 > 1)
        t1 = 1;
    const float z0 = origin.z + t0 * *distance * direction.z;
    const float z1 = origin.z + t1 * *distance * direction.z;
    // Up is -z: the span runs from its top (the smaller z) to its bottom.
    if ((z0 <= top && z1 <= top) || (z0 >= bottom && z1 >= bottom))
        return false;
    float horizontal = direction.x * direction.x + direction.y * direction.y;
    MathFastSqrt(&horizontal);
    *distance = t0 * *distance * horizontal;
    return true;
}

bool PropsIntersectGrModels(const Props* props, uint32_t index, const CVector3& origin, const CVector3& direction,
                            float* distance) {
    const IProps::Prop* prop = PropAt(props, index);
    ASSERT_MSG(distance, "dist");
    // A prop not drawn this frame keeps the place its models had in an
    // earlier frame's list, which may have been longer than this one's:
    // only a drawn prop's models must lie in the list.
    if (!prop->model || prop->epoch != props->frameEpoch || !prop->grCount)
        return false;
    ASSERT_MSG(prop->grIndex + prop->grCount <= props->grModels.Count(),
               "prop->grIndex + prop->grCount <= props->grModels.Count()");
    const GrVector3 o = {origin.x, origin.y, origin.z};
    const GrVector3 d = {direction.x, direction.y, direction.z};
    bool hit = false;
    for (uint32_t i = 0; i < prop->grCount; ++i)
        if (GrModelIntersectRay(props->grModels[prop->grIndex + i], &o, &d, 0, distance, 0))
            hit = true;
    return hit;
}

bool PropsIntersectSegment(const Props* props, const CVector3& origin, const CVector3& direction, float* distance,
                           uint32_t* propIndex, uint32_t* layer) {
    ASSERT_MSG(props, "props");
    ASSERT_MSG(propIndex, "propIndex");
    ASSERT_MSG(layer, "propLayer");
    ASSERT_MSG(distance, "dist");
    *propIndex = 0;
    *layer = 0;
    const GrVector3 o = {origin.x, origin.y, origin.z};
    const GrVector3 d = {direction.x, direction.y, direction.z};
    bool hit = false;
    for (const IProps::Prop* prop : props->lists[0]) {
        if (!prop->model)
            continue;
        float nearer = *distance;
        uint32_t hitLayer = 0;
        if (PropsModel()->IntersectCollision(prop->model, &o, &d, &nearer, &hitLayer) && nearer < *distance) {
            *distance = nearer;
            *propIndex = prop->propIndex;
            *layer = hitLayer;
            hit = true;
        }
    }
    return hit;
}
