// Particle clouds: creation and configuration.
#include "engine/gr/effects/grcloud.h"

#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "engine/gr/effects/grclothmodel.h"
#include "engine/gr/transform/grtransform.h"

#include <algorithm>

namespace {

// Creates particle clouds and checks and stores the settings that shape them: emitters, colour and
// size over a particle's life, flipbook cells, obstacles and emitter models. Settings that don't
// fit are logged and refused, mostly leaving what was there before. Emitters are addressed by the
// index that GrCloudAddEmitter returns, and that index lasts until the emitters are removed. The
// colour and scale tables share one rate, so the two ramp setters depend on each other. A cloud
// holds references to its emitters' models and to its rebirth cloud and gives them back when it is
// destroyed.
constexpr uint32_t TABLE_MAX = 256;
constexpr uint32_t RESERVE_PER_EMITTER = 128;
// The uv table holds four pairs per frame: a bound on what a model file can
// make it allocate.
constexpr uint32_t FLIPBOOK_MAX_FRAMES = 65536;

// Ranges from model files: a reversed (or NaN) one is refused where the
// original asserted.
bool RangeOk(const GrRangeF* range) { return range && range->min <= range->max; }

// Out of range: the setters do nothing.
GrCloudEmitter* Emitter(CGrCloud* c, uint32_t emitter) {
    // Also covers the -1 that a refused GrCloudAddEmitter returns, as the index is unsigned.
    return emitter < c->m_emitters.size() ? &c->m_emitters[emitter] : nullptr;
}

}  // namespace

// Gives back the references taken by GrCloudSetEmitterModel and GrCloudCreate.
CGrCloud::~CGrCloud() {
    IGrCloudRemoveEmitters(this);
    if (m_rebirthCloud)
        m_rebirthCloud->Release();
}

// A quad is two triangles, hence 6 indices on 4 vertices; without quads a particle is 3 vertices
// and no index. Ten particles need 60 indices and 40 vertices as quads, or 0 and 30 otherwise.
// GetVertexCount must test the same flag.
uint32_t CGrCloud::GetIndexCount() const {
    return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * uint32_t(m_particleArray.size()) : 0;
}

uint32_t CGrCloud::GetVertexCount() const {
    return ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 : 3) * uint32_t(m_particleArray.size());
}

CGrCloud* IGrCloudFromHandle(HGrCloud cloud) {
    auto* c = dynamic_cast<CGrCloud*>(IGrFxFromHandle(cloud));
    ASSERT_MSG(c, "ptr");
    return c;
}

// Releases the models before the list that points to them is cleared. Particles already in the
// cloud stay, and the emitter setters do nothing for old indices afterwards.
void IGrCloudRemoveEmitters(CGrCloud* c) {
    for (GrCloudEmitter& e : c->m_emitters)
        if (e.model)
            e.model->Release();
    c->m_emitters.clear();
}

HGrCloud GrCloudCreate(uint32_t transformIndex, float scale, const GrVector3* force, const GrVector3* gravity,
                       float drag, const GrRangeF* particleLifetime, float rebirthProbability,
                       HGrCloud rebirthCloud, uint32_t flags) {
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // lifetimes.
    if (!RangeOk(particleLifetime) || !(particleLifetime->min > 0)) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Cloud refused: bad particle lifetime.\n");
        return nullptr;
    }
    CGrCloud* rebirth = rebirthCloud ? IGrCloudFromHandle(rebirthCloud) : nullptr;
    // A chance of rebirth makes sense only with a cloud to be reborn in; a cloud with zero
    // probability is accepted.
    ASSERT_MSG(rebirth || !rebirthProbability, "rebirthCloudPtr || !rebirthProbability");
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    auto* c = new CGrCloud(transformIndex);
    c->m_force = *force;
    c->m_gravity = *gravity;
    c->m_drag = drag;
    c->m_particleLifetime = GrRangeMake(*particleLifetime);
    // Stored as an integer from 0 to 32767: 0.25 becomes 8191.75, rounded to 8192, and values
    // above 1 count as 1.
    c->m_rebirthProbability = MathRoundToUnsigned(std::clamp(rebirthProbability, 0.0f, 1.0f) * 32767);
    if (rebirth) {
        // The reference keeps the rebirth cloud alive for as long as this one, even if its own
        // handle is closed first.
        rebirth->AddRef();
        c->m_rebirthCloud = rebirth;
    }
    c->m_flags = flags;
    // The vertex and index counts look only at the quad flag, so flat quads have to set it too.
    if (flags & GR_CLOUD_FLAT_QUADS)
        c->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
    c->m_particleSize = scale;
    c->AddRef();
    return IGrDynGeoMakeHandle(c, "HGrCloud");
}

// Returns the new emitter's index, or -1 when the settings are refused and nothing is added. The
// period must be above zero because it divides the lifetime below.
uint32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, const GrRangeF* shapeSize,
                           const GrVector3* baseVelocity, const GrRangeF* pathSpeed, const GrRangeF* radialSpeed,
                           const GrRangeF* randomSpeed, const GrRangeF* particleMass) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    if (!(period > 0) || shape >= GR_CLOUD_SHAPES || !RangeOk(shapeSize) || !RangeOk(pathSpeed) ||
        !RangeOk(radialSpeed) || !RangeOk(randomSpeed) || !RangeOk(particleMass) || !(particleMass->min > 0)) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Cloud emitter refused: bad settings.\n");
        return uint32_t(-1);
    }
    GrCloudEmitter e;
    e.shape = shape;
    e.timer = period;
    e.period = period;
    e.shapeSize = GrRangeMake(*shapeSize);
    e.baseVelocity = *baseVelocity;
    e.pathSpeed = GrRangeMake(*pathSpeed);
    e.radialSpeed = GrRangeMake(*radialSpeed);
    e.randomSpeed = GrRangeMake(*randomSpeed);
    e.particleMass = GrRangeMake(*particleMass);
    // Stands until GrCloudSetEmitterTransform supplies a placement.
    GrMatrixIdentity(&e.transform);
    c->m_emitters.push_back(std::move(e));

    // Room ahead for what the emitters make over the longest lifetime.
    const float longest = IGrCloudLongestLife(c);
    size_t want = c->m_particleArray.size();
    for (const GrCloudEmitter& k : c->m_emitters) {
        const float perLife = longest / k.period;
        // With a longest life of 2 and a period of 0.5 an emitter asks for 4 + 1 = 5 places; a
        // period of 0.001 would ask for 2000 and gets 128. Comparing before the conversion also
        // keeps huge or infinite ratios away from the integer cast.
        want += perLife < RESERVE_PER_EMITTER ? uint32_t(perLife) + 1 : RESERVE_PER_EMITTER;
    }
    // Only memory is reserved here; the array's size doesn't change.
    want = std::min<size_t>(want, GR_CLOUD_MAX_PARTICLES);
    if (want > c->m_particleArray.capacity())
        c->m_particleArray.reserve(want);
    return uint32_t(c->m_emitters.size() - 1);
}

void GrCloudSetColorRamp(HGrCloud cloud, uint32_t keyCount, const float* keyTimes, const uint32_t* keyColors) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    ASSERT_MSG(keyCount, "rampKeyCount");
    ASSERT_MSG(keyTimes, "rampTime");
    ASSERT_MSG(keyColors, "rampColor");
    // One colour needs one entry, but only while there is no scale table. With one, the single key
    // is sampled to full length below so that both tables keep the same number of entries.
    if (keyCount == 1 && c->m_scaleTable.empty()) {
        c->m_colorTable.assign(1, keyColors[0]);
        c->m_tableRate = 0;
        return;
    }
    uint32_t n;
    IGrFxTableSize(IGrCloudLongestLife(c), TABLE_MAX, &n, &c->m_tableRate);
    c->m_colorTable.resize(n);
    IGrFxSampleColors(c->m_colorTable.data(), n, c->m_tableRate, keyCount, keyTimes, keyColors);
}

void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t keyCount, const float* keyTimes, const float* keyScales) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    ASSERT_MSG(keyCount, "rampKeyCount");
    ASSERT_MSG(keyTimes, "rampTime");
    ASSERT_MSG(keyScales, "rampScale");
    // A single key is a constant size, so no table is kept and m_particleSize alone carries it.
    if (keyCount == 1) {
        c->m_scaleTable.clear();
        c->m_particleSize = keyScales[0];
        return;
    }
    uint32_t n;
    // This rewrites the rate that the colour table is read with as well, so both tables need n
    // entries.
    IGrFxTableSize(IGrCloudLongestLife(c), TABLE_MAX, &n, &c->m_tableRate);
    c->m_scaleTable.resize(n);
    if (c->m_colorTable.size() != n)
        c->m_colorTable.assign(n, c->m_colorTable[0]);
    IGrFxSampleFloats(c->m_scaleTable.data(), n, c->m_tableRate, keyCount, keyTimes, keyScales);
    // With a table in use this holds the largest key, never below zero: keys 1, 3, 2 give 3.
    c->m_particleSize = std::max(0.0f, *std::max_element(keyScales, keyScales + keyCount));
}

void GrCloudSetFlipbook(HGrCloud cloud, uint32_t cellsAcross, uint32_t cellsDown, uint32_t startCell,
                        uint32_t frameCount, float framesPerSecond) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    // Cell counts divide, and the frame count sizes an allocation.
    if (!cellsAcross || !cellsDown || !frameCount || frameCount > FLIPBOOK_MAX_FRAMES) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Cloud flipbook refused: %u x %u cells, %u frames.\n",
                      cellsAcross, cellsDown, frameCount);
        return;
    }
    // Made on first use; a later call overwrites the same flipbook.
    if (!c->m_flipbook)
        c->m_flipbook = std::make_unique<GrCloudFlipbook>();
    GrCloudFlipbook& f = *c->m_flipbook;
    // Each frame has four corners of texture coordinates, which the three-vertex form can't carry.
    c->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
    f.cellsAcross = cellsAcross;
    f.cellsDown = cellsDown;
    f.startCell = startCell;
    f.frameCount = frameCount;
    f.framesPerSecond = framesPerSecond;
    const float du = 1.0f / float(cellsAcross), dv = 1.0f / float(cellsDown);
    f.uv.resize(size_t(frameCount) * 8);
    for (uint32_t i = 0; i < frameCount; ++i) {
        const uint32_t cell = startCell + i;
        // Cells are numbered row by row. On a sheet 4 across and 2 down, cell 5 is column 1 of row
        // 1: left 0.25, top 0.5, right 0.5, bottom 1. The corners run top left, top right, bottom
        // right, bottom left.
        const float left = du * float(cell % cellsAcross), top = dv * float(cell / cellsAcross);
        const float frame[8] = {left, top, left + du, top, left + du, top + dv, left, top + dv};
        std::copy(frame, frame + 8, f.uv.begin() + size_t(i) * 8);
    }
}

// Replaces the whole list, so a count of zero removes all obstacles.
void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float* planes, const uint32_t* types,
                         const float* losses) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    c->m_obstacles.clear();
    for (uint32_t i = 0; i < count; ++i) {
        if (types[i] >= GR_CLOUD_OBSTACLE_TYPES) {
            LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Cloud obstacle dropped: type %u.\n", types[i]);
            continue;
        }
        // Indexed by the input position, not by the number kept, so a dropped entry doesn't shift
        // the planes of those after it.
        const float* p = planes + 4 * size_t(i);
        c->m_obstacles.push_back({{p[0], p[1], p[2]}, p[3], types[i], losses[i]});
    }
}

// A null model is allowed and clears the emitter's model, but the submodel list must still not be
// empty.
void GrCloudSetEmitterModel(HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t submodelCount,
                            const uint32_t* submodels) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    CRefObject* modelPtr = IGrModelReaderResolve(model);
    ASSERT_MSG(!model || modelPtr, "!model || modelPtr");
    ASSERT_MSG(emitter != uint32_t(-1), "emitter != (unsigned)-1");
    GrCloudEmitter* e = Emitter(c, emitter);
    if (!e)
        return;
    // The list comes from the model file; an empty one leaves the emitter be.
    if (!submodelCount || !submodels) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Cloud emitter model refused: no submodel.\n");
        return;
    }
    // The new reference is taken before the old one is released: setting the same model again
    // could otherwise drop its last reference.
    if (modelPtr)
        modelPtr->AddRef();
    if (e->model)
        e->model->Release();
    e->model = modelPtr;
    e->submodels.assign(submodels, submodels + submodelCount);
}

void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    GrCloudEmitter* e = Emitter(c, emitter);
    if (!e)
        return;
    // A copy of the world transform current at the time of the call; later changes to it don't
    // reach the emitter until this is called again.
    e->transform = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    // Before the cloud has started there is no earlier place, so the emitter begins with no
    // distance travelled.
    if (!c->m_started)
        e->prevPosition = {e->transform.m[0][3], e->transform.m[1][3], e->transform.m[2][3]};
}

// The longest time left among the particles alive now, or 0 when there are none: with lifetime 3
// at age 1 and lifetime 5 at age 4, the answer is 2.
float GrCloudGetRemaining(HGrCloud cloud) {
    float remaining = 0;
    for (const GrCloudParticle& p : IGrCloudFromHandle(cloud)->m_particleArray)
        remaining = std::max(remaining, p.lifetime - p.age);
    return remaining;
}

// Ends emission for good but lets the existing particles live out. The result tells the caller how
// long they still need; it does not count particles in the rebirth cloud.
float GrCloudStop(HGrCloud cloud) {
    IGrCloudRemoveEmitters(IGrCloudFromHandle(cloud));
    return GrCloudGetRemaining(cloud);
}
