// The effects' time steps: clouds, cloths, lightnings and streaks, and the
// stopping of a model's emitters.
#include "engine/model/fx/mdlfx.h"

#include "core/endian/endian.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/load/mdlapi.h"
#include "engine/model/file/mdlcursor.h"
#include "engine/model/fx/mdlfx_internal.h"
#include "engine/model/inst/mdlinst.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t WORLD = GR_TRANSFORM_WORLD;
constexpr float SECONDS_PER_TICK = 0.00001f;

// Clouds are stepped once this much model time has gathered (5 ms).
constexpr int32_t CLOUD_STEP_MIN = 500;
// Cloth: gravity along +z (down), in units per second squared.
constexpr float CLOTH_GRAVITY = 980.0f;
constexpr uint32_t CLOTH_HEAD_WEIGHT = 13;     // f32
constexpr uint32_t CLOTH_HEAD_RIGIDNESS = 17;  // u8, 1..31
constexpr uint8_t CLOTH_RIGIDNESS_MAX = 31;
constexpr uint32_t LOD_CLOTHS_REDUCED = 0x8;   // m_lodFlags: the cloths are at their reduced level
constexpr uint32_t LOD_LOW_LEVELS = 0x6;       // detail level 2 or 4

// Lightning flags: the target height, or all the ends, from the model's
// lightning points (params 1 and 2).
constexpr uint32_t LIGHTNING_TARGET_HEIGHT = 0x1;
constexpr uint32_t LIGHTNING_AT_POINTS = 0x2;
// Sources and targets each have one bit of a 32-bit mask.
constexpr uint32_t LIGHTNING_MAX_ENDS = 32;

// Streak emitter flag: the colour track follows the sequence.
constexpr uint32_t STREAK_COLOR_FOLLOWS_SEQ = 0x8;

// Links form a tree, but the walk stops rather than follow one deeper than
// any model would stack (or a loop).
constexpr uint32_t STOP_MAX_DEPTH = 64;

// The emitting flags of one cloud step, by cloud then by the emitter's
// place in it. Kept between steps: it grows to the largest model once.
std::vector<uint32_t> s_emitting;

GrRangeF LoadRange(const uint8_t* p) { return {MdlLoadF32(p), MdlLoadF32(p + 4)}; }

uint32_t CloudEmitterCount(const CModelGeometry& geom, uint32_t cloud) {
    return EndianLoad32(geom.clouds.data() + uint64_t(MDL_CLOUD_BYTES) * cloud + 80);
}

// An action point that content names: its state, or null (logged).
const CModelActionPoint* ActionPoint(const CModel* model, uint32_t index, const char* what) {
    if (index < model->m_actionPoints.Count())
        return &model->m_actionPoints[index];
    MdlFxRefuse(model, what, index);
    return nullptr;
}

// The model's lightning point (param 1 or 2) in the model's own space.
GrVector3 LightningPoint(const CModel* model, uint32_t param) {
    const float* p = model->m_params[param];
    GrVector3 point{p[0], p[1], p[2]};
    GrTransformPoints(WORLD, 1, 1, &point);
    return point;
}

uint32_t LightningMode(uint32_t mode) { return mode <= 2 ? mode : 0; }

float StopEmitters(CModel* model, uint32_t stop, uint32_t depth) {
    if (stop)
        model->m_flags |= MODEL_FLAG_EMITTERS_STOPPING;
    // Stopping takes the emitters away, so the particles die out and a
    // looping emitter cannot keep a temporary model alive for ever.
    const bool stopping = model->m_flags & MODEL_FLAG_EMITTERS_STOPPING;
    float remaining = 0;
    for (const CModelCloud& cloud : model->m_iClouds)
        if (cloud.cloud)
            remaining = std::max(remaining, stopping ? GrCloudStop(cloud.cloud) : GrCloudGetRemaining(cloud.cloud));
    if (depth >= STOP_MAX_DEPTH)
        return remaining;
    for (const CModelActionPoint& point : model->m_actionPoints)
        if (point.children)
            for (CModel* child : *point.children)
                remaining = std::max(remaining, StopEmitters(child, stop, depth + 1));
    return remaining;
}

}  // namespace

float ModelStopEmitters(CModel* model, uint32_t stop) { return StopEmitters(model, stop, 0); }

float ModelStopEmitters(HModel model, uint32_t stop) { return ModelStopEmitters(ModelObject(model), stop); }

uint32_t CloudsStep(CModel* model, int32_t dt) {
    model->m_cloudTime = ModelTimeAdd(model->m_cloudTime, dt);
    if (model->m_cloudTime < CLOUD_STEP_MIN)
        return 1;
    uint32_t alive = 0;
    if (MdlFxBuilt(model)) {
        const CModelGeometry& geom = model->m_geom->m_geom;
        const uint32_t clouds = std::min(geom.cloudCount, model->m_iClouds.Count());
        // Each cloud's flags start where the emitters of the clouds before
        // it end.
        uint32_t total = 0, last = 0;
        for (uint32_t c = 0; c < clouds; ++c) {
            const uint32_t n = CloudEmitterCount(geom, c);
            total += n;
            if (n)
                last = c + 1;
        }
        s_emitting.assign(std::max<size_t>(s_emitting.size(), total), 0);
        const bool stopping = model->m_flags & MODEL_FLAG_EMITTERS_STOPPING;
        for (uint32_t e = 0; e < geom.m_emitterCount && !stopping; ++e) {
            if (e >= geom.emitterOrdinal.size())
                break;   // the reader makes one per emitter
            const uint32_t cloud = geom.emitterCloud[e], ordinal = geom.emitterOrdinal[e];
            if (cloud >= clouds || ordinal >= CloudEmitterCount(geom, cloud))
                continue;   // checked by the reader
            const uint32_t at = EndianLoad32(geom.cloudEmitters.data() + uint64_t(MDL_CLOUD_EMITTER_BYTES) * e + 16);
            const CModelActionPoint* point = ActionPoint(model, at, "particle emitter action point");
            const bool emitting = model->m_iClouds[cloud].on && point && point->on;
            uint32_t first = 0;
            for (uint32_t c = 0; c < cloud; ++c)
                first += CloudEmitterCount(geom, c);
            s_emitting[first + ordinal] = emitting;
            alive |= emitting;
        }
        const float seconds = float(model->m_cloudTime) * SECONDS_PER_TICK;
        uint32_t first = 0;
        for (uint32_t c = 0; c < last; ++c) {
            const uint32_t n = CloudEmitterCount(geom, c);
            if (HGrCloud cloud = model->m_iClouds[c].cloud)
                alive |= GrCloudUpdate(cloud, seconds, &g_modelWind, n, s_emitting.data() + first) != 0;
            first += n;
        }
    }
    model->m_cloudTime = 0;
    if (alive)
        model->m_flags |= MODEL_FLAG_CLOUDS_ALIVE;
    else
        model->m_flags &= ~MODEL_FLAG_CLOUDS_ALIVE;
    return alive;
}

void ClothStep(CModel* model, int32_t dt, uint32_t allowLodChange) {
    if (!MdlFxBuilt(model) || !model->m_iCloths.Count())
        return;
    const CModelGeometry& geom = model->m_geom->m_geom;
    const MdlFxLayout layout = MdlFxLayoutOf(model);
    const uint32_t cloths = std::min(layout.cloths, model->m_iCloths.Count());
    const bool low = model->m_lodFlags & LOD_LOW_LEVELS;
    if (allowLodChange && low != bool(model->m_lodFlags & LOD_CLOTHS_REDUCED)) {
        for (uint32_t i = 0; i < cloths; ++i)
            if (model->m_iCloths[i])
                GrClothSetLod(model->m_iCloths[i], low ? 1 : 0);
        model->m_lodFlags = low ? model->m_lodFlags | LOD_CLOTHS_REDUCED : model->m_lodFlags & ~LOD_CLOTHS_REDUCED;
    }
    const GrVector3& wind = g_modelWind;
    uint64_t at = 0;
    for (uint32_t i = 0; i < cloths; ++i) {
        CMdlClothRecord record;
        if (at > geom.cloths.size() || !MdlClothRecordRead(geom.cloths.data() + at, geom.cloths.size() - at, &record))
            return;   // checked before the build
        const uint8_t* head = geom.cloths.data() + at;
        at += record.bytes;
        if (!model->m_iCloths[i])
            continue;
        const uint8_t rigidness = head[CLOTH_HEAD_RIGIDNESS];
        if (rigidness < 1 || rigidness > CLOTH_RIGIDNESS_MAX) {
            MdlFxRefuse(model, "cloth rigidness", rigidness);
            continue;
        }
        // The wind pushes a light cloth harder; a cloth of no weight (or
        // one the file gives no usable weight) feels neither wind nor
        // gravity rather than a division by zero.
        const float d = MdlLoadF32(head + CLOTH_HEAD_WEIGHT);
        GrVector3 force{0, 0, 0};
        float mass = 0;
        if (d > 0 && std::isfinite(d)) {
            force = {wind.x / d, wind.y / d, CLOTH_GRAVITY * d + wind.z / d};
            mass = d;
        } else if (d != 0) {
            MdlFxRefuse(model, "cloth weight", i);
        }
        GrClothSimulate(model->m_iCloths[i], float(dt) * SECONDS_PER_TICK, rigidness, model->m_grModel,
                        layout.ClothBase() + i, &force, mass);
    }
}

void LightningStep(CModel* model, int32_t dt) {
    if (!MdlFxBuilt(model))
        return;
    const CModelGeometry& geom = model->m_geom->m_geom;
    const uint32_t lightnings = std::min(geom.lightningCount, model->m_iLightnings.Count());
    uint64_t source = 0, target = 0;
    for (uint32_t i = 0; i < lightnings; ++i) {
        const uint8_t* rec = geom.lightnings.data() + uint64_t(MDL_LIGHTNING_BYTES) * i;
        const uint32_t flags = EndianLoad32(rec);
        const uint32_t sources = EndianLoad32(rec + 40), targets = EndianLoad32(rec + 44);
        const uint64_t firstSource = source, firstTarget = target;
        source += sources;
        target += targets;
        HGrLightning lightning = model->m_iLightnings[i];
        // The build checked that the sources and targets are there.
        if (!lightning || source > geom.lightningSourceCount || target > geom.lightningTargetCount)
            continue;
        uint32_t sourceMask = 0, targetMask = 0;
        for (uint32_t k = 0; k < sources && k < LIGHTNING_MAX_ENDS; ++k) {
            const uint8_t* s = geom.lightningSources.data() + MDL_LIGHTNING_SOURCE_BYTES * (firstSource + k);
            const CModelActionPoint* point = ActionPoint(model, EndianLoad32(s), "lightning source action point");
            if (!point)
                continue;
            const GrVector3 position =
                (flags & LIGHTNING_AT_POINTS) ? LightningPoint(model, MODEL_PARAM_LIGHTNING_SOURCE) : point->position;
            if (point->on)
                sourceMask |= 1u << k;
            const GrRangeF scatter = LoadRange(s + 12);
            GrLightningSetSource(lightning, k, LightningMode(EndianLoad32(s + 4)), MdlLoadF32(s + 8), &scatter,
                                 &position, EndianLoad32(s + 20));
        }
        for (uint32_t k = 0; k < targets && k < LIGHTNING_MAX_ENDS; ++k) {
            const uint8_t* t = geom.lightningTargets.data() + MDL_LIGHTNING_TARGET_BYTES * (firstTarget + k);
            const CModelActionPoint* point = ActionPoint(model, EndianLoad32(t), "lightning target action point");
            if (!point)
                continue;
            GrVector3 position =
                (flags & LIGHTNING_AT_POINTS) ? LightningPoint(model, MODEL_PARAM_LIGHTNING_TARGET) : point->position;
            if (flags & LIGHTNING_TARGET_HEIGHT)
                position.z = LightningPoint(model, MODEL_PARAM_LIGHTNING_TARGET).z;
            if (point->on)
                targetMask |= 1u << k;
            const GrRangeF scatter = LoadRange(t + 8);
            GrLightningSetTarget(lightning, k, LightningMode(EndianLoad32(t + 4)), &scatter, &position);
        }
        GrLightningUpdate(lightning, float(dt) * SECONDS_PER_TICK, sourceMask, targetMask);
    }
}

void StreaksStep(CModel* model, int32_t dt) {
    if (!MdlFxBuilt(model))
        return;
    const CModelGeometry& geom = model->m_geom->m_geom;
    if (!geom.streakSystemCount)
        return;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    const float seconds = float(dt) * SECONDS_PER_TICK;
    const float alphaScale = float(model->m_alpha) / 255.0f;
    const uint32_t emitters = std::min(geom.m_streakCount, model->m_streakEnds.Count());
    for (uint32_t e = 0; e < emitters; ++e) {
        const uint8_t* rec = geom.streakEmitters.data() + uint64_t(MDL_STREAK_EMITTER_BYTES) * e;
        const uint32_t system = EndianLoad32(rec + 4), index = EndianLoad32(rec + 8);
        if (system >= model->m_iStreaks.Count() || !model->m_iStreaks[system])
            continue;   // checked before the build
        HGrStreak streak = model->m_iStreaks[system];
        const CModelActionPoint* a = ActionPoint(model, EndianLoad32(rec + 12), "streak action point");
        const CModelActionPoint* b = ActionPoint(model, EndianLoad32(rec + 16), "streak action point");
        if (!a || !b)
            continue;
        const int32_t transform =
            int32_t(EndianLoad32(geom.streakSystems.data() + uint64_t(MDL_STREAK_SYSTEM_BYTES) * system + 8));
        // The ends in the space of the slot the streak system draws in.
        GrTransformPush(WORLD);
        GrModelLoadTransform(model->m_grModel, transform < 0 ? ModelRootSlot(model) : uint32_t(transform));
        GrVector3 ends[2] = {a->position, b->position};
        GrTransformPoints(WORLD, 1, 2, ends);
        GrVector3 vectors[2] = {model->m_streakEnds[e].ends[0], model->m_streakEnds[e].ends[1]};
        GrTransformVectors(WORLD, 1, 2, vectors);
        GrStreakUpdateEmitter(streak, index, seconds, &ends[0], &vectors[0], &ends[1], &vectors[1]);
        GrTransformPop(WORLD, 1);

        MdlTrack track;
        if (MdlFxKeyListTrack(model, skel.keyLists80, model->m_streakEnds[e].keyList, 4, &track)) {
            const int32_t t =
                (rec[0] & STREAK_COLOR_FOLLOWS_SEQ) ? MdlFxSeqTime(model) : MdlFxLoopTime(track, ModelTimeNow());
            GrStreakSetColor(streak, index, TrackColor(track, t, alphaScale));
        }
    }
    for (uint32_t s = 0; s < model->m_iStreaks.Count(); ++s)
        if (model->m_iStreaks[s])
            GrStreakUpdateBounds(model->m_iStreaks[s]);
}
