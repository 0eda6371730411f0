// What rides the pose: the geometry's lights and the action points with the
// models linked there, the particle emitters and the streak emitters on
// them. Called from the pose walk with the geo anim's frame current.
#include "engine/model/fx/mdlfx.h"

#include "core/endian/endian.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/file/mdlcursor.h"
#include "engine/model/fx/mdlfx_internal.h"
#include "engine/model/post/mdlimpostor.h"

namespace {

constexpr uint32_t WORLD = GR_TRANSFORM_WORLD;

// The file's light type of a directional light; every other is a point
// light (the build made it so).
constexpr uint8_t MDL_LIGHT_TYPE_DIRECTIONAL = 1;

GrVector3 LoadVector(const uint8_t* p) { return {MdlLoadF32(p), MdlLoadF32(p + 4), MdlLoadF32(p + 8)}; }

// A child that takes the action point's world placement as its own.
void PlaceWorldChild(CModel* child, const GrVector3& local) {
    GrVector3 position = local;
    GrTransformPoints(WORLD, 0, 1, &position);
    GrVector3 axes[2] = {{0, 1, 0}, {0, 0, -1}};
    GrTransformVectors(WORLD, 0, 2, axes);
    child->m_position = position;
    child->m_forward = axes[0];
    child->m_up = axes[1];
    child->m_flags |= MODEL_FLAG_ORIENTED | MODEL_FLAG_DIRTY;
    if (child->m_impostor)
        ImpostorSetPlacement(child->m_impostor, &child->m_position, &child->m_forward, &child->m_up);
}

// A child drawn in the action point's frame: its slot 0.
void PlaceLinkedChild(CModel* child, const GrVector3& local) {
    GrTransformPush(WORLD);
    GrTransformTranslate(WORLD, &local);
    if (child->m_grModel)
        GrModelSetTransform(child->m_grModel, 0);
    GrTransformPop(WORLD, 1);
    child->m_position = local;
}

}  // namespace

void GeoanimLightPlace(CModel* model, uint32_t light) {
    if (!MdlFxBuilt(model))
        return;
    const CModelGeometry& geom = model->m_geom->m_geom;
    // More geo anims may carry a light than the geometry has lights.
    if (light >= geom.m_lightCount || light >= model->m_iLights.Count()) {
        MdlFxRefuse(model, "light", light);
        return;
    }
    const uint8_t* record = geom.lights.data() + uint64_t(MDL_LIGHT_BYTES) * light;
    const GrVector3 vector = LoadVector(record + 16);
    if (HGrLight handle = model->m_iLights[light]) {
        if (record[0] == MDL_LIGHT_TYPE_DIRECTIONAL)
            GrLightSetDirection(handle, &vector, 1);
        else
            GrLightSetPosition(handle, &vector, 1);
    }
}

void ActionPointsPlace(CModel* model, uint32_t count, MdlFxRunning* running) {
    if (!model->m_skel)
        return;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    // A placeholder has no emitters: only its points are placed.
    const bool built = MdlFxBuilt(model);
    static const CModelGeometry s_none;
    const CModelGeometry& geom = built ? model->m_geom->m_geom : s_none;
    for (uint32_t k = 0; k < count; ++k, ++running->actionPoint) {
        const uint32_t index = running->actionPoint;
        if (index >= model->m_actionPoints.Count() || index >= skel.actionPointCount)
            return;   // the validator counts the points the geo anims place
        CModelActionPoint& point = model->m_actionPoints[index];
        const uint8_t* record = skel.actionPoints.data() + uint64_t(MDL_ACTION_POINT_BYTES) * index;
        const GrVector3 local = LoadVector(record + 4);

        if (point.children)
            for (CModel* child : *point.children) {
                if (child->m_flags & MODEL_FLAG_WORLD_PLACED)
                    PlaceWorldChild(child, local);
                else
                    PlaceLinkedChild(child, local);
            }

        point.position = local;
        GrTransformPoints(WORLD, 0, 1, &point.position);
        point.key = int32_t(EndianLoad32(record));

        // Particle emitters are sorted by their action point: those of this
        // one come next. One whose point lies behind (or is not there at
        // all) is passed over rather than holding up the rest.
        while (built && running->emitter < geom.m_emitterCount) {
            const uint32_t e = running->emitter;
            const uint32_t at =
                EndianLoad32(geom.cloudEmitters.data() + uint64_t(MDL_CLOUD_EMITTER_BYTES) * e + 16);
            if (at > index)
                break;
            ++running->emitter;
            if (at < index)
                continue;
            const uint32_t system = geom.emitterCloud[e];
            const HGrCloud cloud = system < model->m_iClouds.Count() ? model->m_iClouds[system].cloud : nullptr;
            if (!cloud || e >= geom.emitterOrdinal.size())
                continue;
            const int32_t slot =
                int32_t(EndianLoad32(geom.clouds.data() + uint64_t(MDL_CLOUD_BYTES) * system + 4));
            GrTransformPush(WORLD);
            GrTransformTranslate(WORLD, &local);
            GrTransformPush(WORLD);
            GrModelLoadTransform(model->m_grModel, slot < 0 ? ModelRootSlot(model) : 0);
            // The action point's frame relative to that slot.
            GrTransformPopInverse(WORLD);
            GrCloudSetEmitterTransform(cloud, geom.emitterOrdinal[e]);
            GrTransformPop(WORLD, 1);
        }

        // Streak emitters whose first end rides this point: their end
        // vectors turned into the world.
        while (built && running->streakEmitter < geom.m_streakCount) {
            const uint32_t e = running->streakEmitter;
            const uint8_t* emitter = geom.streakEmitters.data() + uint64_t(MDL_STREAK_EMITTER_BYTES) * e;
            const uint32_t at = EndianLoad32(emitter + 12);
            if (at > index)
                break;
            ++running->streakEmitter;
            if (at < index || e >= model->m_streakEnds.Count())
                continue;
            GrVector3* ends = model->m_streakEnds[e].ends;
            ends[0] = LoadVector(emitter + 20);
            ends[1] = LoadVector(emitter + 32);
            GrTransformVectors(WORLD, 0, 2, ends);
        }

        point.direction = {0, 1, 0};
        GrTransformVectors(WORLD, 0, 1, &point.direction);
    }
}
