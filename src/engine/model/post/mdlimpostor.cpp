// Impostor records and their target sets: creation, placement, the
// per-model decision between the model and its quad, and destruction.
#include "engine/model/post/mdlimpostor.h"

#include "base/file/file.h"
#include "base/rtl/mem/array.h"
#include "core/error/error.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/load/mdlapi.h"
#include "engine/model/post/mdlimpostor_internal.h"
#include "engine/model/materials/mdlinstmtl.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/inst/mdlview.h"

#include <cmath>

// Keeps the impostor records and decides between a model and its textured quad. ImpostorCreate
// binds a record to a target set, which impostors with equal keys share, and builds a quad sized
// from that set's projection; ImpostorSetPlacement rebinds the record when its facing octant
// changes. ImpostorDecideAt picks a picture by the direction from the eye to the model, advances
// the fade weight, has a lacking picture rendered and places the quad. Sets count their binders,
// and the last release gives up the pictures. Ids index the manager's tables, where 0 means none.
CImpostorManager g_impostors;

namespace {

constexpr float COS_15 = 0.9659258f;
constexpr float CAMERA_LOOK_HEIGHT = 76.0f;
constexpr float CAMERA_HEIGHT = 205.4f;   // 76 + 129.4 above the origin
constexpr uint32_t QUAD_LAYER = 3;
constexpr uint32_t QUAD_OWNER_TAG = 0xC0000000;
// With sheets of IMPOSTOR_SHEET_SIZE texels this is about one and a half texels (0.006 * 256),
// which keeps sampling at the quad's edge off the neighbouring rectangles.
constexpr float TEXTURE_INSET = 0.006f;
// The directions of the pictures' cameras, in degrees.
constexpr float CAMERA_ANGLES[MODEL_IMPOSTOR_ANGLES] = {-22.5f, -67.5f, -112.5f, -157.5f,
                                                        157.5f, 112.5f, 67.5f,   22.5f};

// A cleared entry of a table: a freed one again, else a new one.
template <class T>
uint32_t TakeEntry(std::vector<std::unique_ptr<T>>* table, std::vector<uint32_t>* freeList) {
    // The table holds pointers, so growing it leaves the records where they are and a CImpostor*
    // or CImpostorTargetSet* stays good. A reused entry loses its index along with the rest; the
    // caller has to set it again.
    if (freeList->empty()) {
        table->push_back(std::make_unique<T>());
        return uint32_t(table->size() - 1);
    }
    const uint32_t id = freeList->back();
    freeList->pop_back();
    *(*table)[id] = T{};
    return id;
}

const CModelSkeleton& Skel(const CImpostorTargetSet* set) { return set->skel->m_skel; }

// Cylinder heights grow upwards while world z grows downwards, so users of Upper and Lower negate
// them to get a z.
float Radius(const CModelSkeleton& skel) { return skel.boundingCylinders[0][0]; }
float Upper(const CModelSkeleton& skel) { return skel.boundingCylinders[0][1]; }
float Lower(const CModelSkeleton& skel) { return skel.boundingCylinders[0][2]; }

// A unit horizontal vector; none counts as (0, 1).
GrVector3 Horizontal(float x, float y) {
    // The negated test also catches a NaN length, which would pass a plain comparison with zero.
    const float length = std::sqrt(x * x + y * y);
    if (!(length > 0))
        return {0, 1, 0};
    return {x / length, y / length, 0};
}

// Divides without a check for zero: ImpostorSetFacing passes a component of -1, so the length is
// at least 1 there.
MdlQuat Normalised(float x, float y, float z, float w) {
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    return {x / length, y / length, z / length, w / length};
}

// Turns the model's up vector into two tilts about the quad's y axis. e is the lean of up across
// the facing, g the lean along it, and both are squared with their sign kept (-0.5 gives -0.25).
// An upright model has up (0, 0, -1), so e and g are 0 and both tilts are (0, 0, 0, -1), which is
// no rotation. With up.z above 0 the model is upside down, and the tilts start from a half turn
// instead.
void ImpostorSetFacing(CImpostor* imp, const GrVector3& up, const GrVector3& f) {
    const float e = f.y * up.x - up.y * f.x;
    const float g = up.x * f.x + f.y * up.y;
    const float e2 = e * std::fabs(e), g2 = g * std::fabs(g);
    if (up.z > 0) {
        imp->tiltA = Normalised(0, -1, 0, e2);
        imp->tiltB = Normalised(0, -1, 0, g2);
    } else {
        imp->tiltA = Normalised(0, e2, 0, -1);
        imp->tiltB = Normalised(0, g2, 0, -1);
    }
}

// Views the box around the bounding cylinder from a picture camera's distance and height, and
// stores the rectangle that encloses it. The result depends on the skeleton alone, so one
// projection serves all eight angles and any octant.
void Projection(CImpostorTargetSet* set) {
    const CModelSkeleton& skel = Skel(set);
    const float r = Radius(skel), R = skel.impostorDistance * COS_15;
    const GrVector3 eye{R, 0, -CAMERA_HEIGHT}, target{0, 0, -CAMERA_LOOK_HEIGHT}, up{0, 0, -1};
    // The rows of the look-at: right, up and forward.
    GrVector3 f{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float fl = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    f = {f.x / fl, f.y / fl, f.z / fl};
    GrVector3 s{up.y * f.z - up.z * f.y, up.z * f.x - up.x * f.z, up.x * f.y - up.y * f.x};
    const float sl = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    s = {s.x / sl, s.y / sl, s.z / sl};
    // With this look-at v points upwards in the world, so the smallest ys below, kept in top,
    // belongs to the lowest point and bottom is the larger number.
    const GrVector3 v{f.y * s.z - f.z * s.y, f.z * s.x - f.x * s.z, f.x * s.y - f.y * s.x};
    float xs[8], ys[8], zs[8];
    uint32_t n = 0;
    for (float x : {-r, r})
        for (float y : {-r, r})
            for (float z : {-Upper(skel), -Lower(skel)}) {
                const GrVector3 d{x - eye.x, y - eye.y, z - eye.z};
                xs[n] = s.x * d.x + s.y * d.y + s.z * d.z;
                ys[n] = v.x * d.x + v.y * d.y + v.z * d.z;
                zs[n] = f.x * d.x + f.y * d.y + f.z * d.z;
                ++n;
            }
    // The nearest corner sets the plane on which the rectangle is measured.
    float depth = zs[0];
    for (uint32_t i = 1; i < 8; ++i)
        depth = std::fmin(depth, zs[i]);
    set->depth = depth;
    set->farthest = depth;
    for (uint32_t i = 0; i < 8; ++i)
        set->farthest = std::fmax(set->farthest, zs[i]);
    set->left = set->top = INFINITY;
    set->right = set->bottom = -INFINITY;
    for (uint32_t i = 0; i < 8; ++i) {
        // Perspective: a corner twice as deep as the nearest one has k = 0.5 and counts with half
        // its offset from the view axis.
        const float k = depth / zs[i];
        set->left = std::fmin(set->left, xs[i] * k);
        set->right = std::fmax(set->right, xs[i] * k);
        set->top = std::fmin(set->top, ys[i] * k);
        set->bottom = std::fmax(set->bottom, ys[i] * k);
    }
}

// The picture size rule.
void PictureSize(const CModelSkeleton& skel, uint32_t* width, uint32_t* height) {
    // Radius 40 and height 80 give 32 x 32; radius 50 and height 20 give 64 x 32, as 50 > 40;
    // radius 20 and height 100 give 32 x 64, as 100 > 80; radius 50 and height 120 stay at 64 x
    // 64.
    const float radius = Radius(skel), tall = std::fabs(Upper(skel) - Lower(skel));
    if (radius <= 45 && tall <= 90) {
        *width = *height = 32;
        return;
    }
    *width = *height = 64;
    if (radius > 2 * tall)
        *height = 32;
    else if (tall > 4 * radius)
        *width = 32;
}

// Returns the id of the set for this key with one more binder counted, making the set if there is
// none. Each successful call needs one ReleaseTargetSet.
uint32_t BindTargetSet(CMdlGeometryRecord* geom, CMdlSkeletonRecord* skel, uint32_t octant, uint32_t option,
                       const GrVector3& origin, const GrVector3& facing, uint32_t numAngles) {
    const ImpostorSetKey key{geom, skel, octant, option};
    const auto found = g_impostors.setHash.find(key);
    if (found != g_impostors.setHash.end()) {
        CImpostorTargetSet* existing = g_impostors.targetSets[found->second].get();
        ASSERT_MSG(existing->count, "existing->count");
        ASSERT_MSG(existing->skel == skel, "existing->skel == skel");
        // Only the count changes: origin, facing and the cameras stay those of the impostor that
        // made the set, wherever the later binders stand.
        ++existing->count;
        return found->second;
    }
    const uint32_t id = TakeEntry(&g_impostors.targetSets, &g_impostors.freeTargetSets);
    CImpostorTargetSet* set = g_impostors.targetSets[id].get();
    set->geom = geom;
    set->skel = skel;
    set->octant = octant;
    set->option = option;
    set->count = 1;
    set->index = id;
    set->origin = origin;
    set->facing = facing;
    set->numAngles = numAngles;
    set->allBinary = geom->m_geom.m_layeredMtls.empty();
    Projection(set);
    uint32_t width = 0, height = 0;
    PictureSize(Skel(set), &width, &height);
    const float R = Skel(set).impostorDistance * COS_15;
    for (uint32_t i = 0; i < MODEL_IMPOSTOR_ANGLES; ++i) {
        CImpostorTarget& t = set->targets[i];
        // Angle i looks from the side opposite to octant i: a viewer who sees the model towards
        // octant 0 (centre 157.5 degrees) stands at -22.5 degrees from it. That is why
        // ImpostorDecideAt can use the octant of its view direction as the index.
        const float theta = CAMERA_ANGLES[i] * 3.14159265f / 180.0f;
        t.camera = {origin.x + R * std::cos(theta), origin.y + R * std::sin(theta), origin.z - CAMERA_HEIGHT};
        t.width = width;
        t.height = height;
    }
    g_impostors.setHash[key] = id;
    return id;
}

// Drops one binder. The last one out releases the pictures first, so that ImpostorSheetsToFree
// then finds the room they left.
void ReleaseTargetSet(uint32_t id) {
    CImpostorTargetSet* set = ImpostorTargetSet(id);
    ASSERT_MSG(set->count, "existing->count");
    if (--set->count)
        return;
    for (uint32_t angle = 0; angle < MODEL_IMPOSTOR_ANGLES; ++angle)
        if (set->targets[angle].renderTarget)
            ImpostorReleasePicture(id, angle);
    ImpostorSheetsToFree();
    // The key is rebuilt from the set's own fields, so this has to come before geom and skel are
    // cleared.
    g_impostors.setHash.erase(ImpostorSetKey{set->geom, set->skel, set->octant, set->option});
    set->geom = nullptr;
    set->skel = nullptr;
    g_impostors.freeTargetSets.push_back(id);
}

// Builds the quad in the model's space, in the plane y = 0. The target set must be bound already,
// because its projection gives the size.
void CreateQuad(CImpostor* imp) {
    const CImpostorTargetSet* set = ImpostorTargetSet(imp->targetId);
    const CModelSkeleton& skel = Skel(set);
    // Scales the rectangle from the plane of the nearest corner out to the camera's horizontal
    // distance: with that distance 900 and depth 600, a is 1.5.
    const float a = skel.impostorDistance * COS_15 / set->depth;
    const float x0 = a * set->left, x1 = a * set->right;
    // The quad is centred on the middle of the bounds; z grows downwards, so zLow is the upper
    // edge.
    const float c = -(Upper(skel) + Lower(skel)) / 2, h = a * (set->bottom - set->top) / 2;
    const float zLow = c - h, zHigh = c + h;
    const GrVertexXyzUv vertices[4] = {
        {x0, 0, zLow, 1, 1}, {x1, 0, zLow, 0, 1}, {x0, 0, zHigh, 1, 0}, {x1, 0, zHigh, 0, 0}};
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_FORMAT_XYZ_UV, vertices, 6, indices, 0);
    HGrMaterial material = g_impostors.dummyMtl;
    HGrMaterial own = nullptr;
    if (!material) {
        const uint32_t white = 0xFFFFFFFF;
        material = own = GrMaterialCreateSolidPlain(&white);
    }
    imp->quad = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    imp->mtl = material;
    // The quad keeps its geoset and material alive, so the local handles can go. imp->mtl is a
    // plain copy without a reference of its own, used for comparison.
    HandleClose(geoset);
    if (own)
        HandleClose(own);
    GrModelSetLayer(imp->quad, QUAD_LAYER);
    GrModelSetOwnerTag(imp->quad, ExtractArchiveFileId(set->skel->Name()) | QUAD_OWNER_TAG);
    imp->alpha = 255;
}

// The quad faces the viewer, tilted with the model's up vector.
void PlaceQuad(const CImpostor* imp, const CModel* model, const float spherical[3][4], const GrVector3& dir) {
    // Builds up the world transform in order: billboard and position, then tilt, then scale. It
    // overwrites whatever GR_TRANSFORM_WORLD held before.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const float row0[4] = {spherical[0][0], spherical[0][1], spherical[0][2], imp->position.x};
    const float row1[4] = {spherical[1][0], spherical[1][1], spherical[1][2], imp->position.y};
    const float row2[4] = {spherical[2][0], spherical[2][1], spherical[2][2], imp->position.z};
    GrTransformAxes(GR_TRANSFORM_WORLD, row0, row1, row2);
    // A copy, so that the flip for this viewer doesn't alter the stored tilt.
    MdlQuat a = imp->tiltA;
    if (dir.y > 0)
        a.y = -a.y;
    float rows[3][4];
    // dir has unit length, so dir.y squared lies between 0 and 1: a direction of (0.6, 0.8) blends
    // with 0.64, one along x with 0.
    QuatToAxes(QuatNlerp(imp->tiltB, a, dir.y * dir.y), GrVector3{0, 0, 0}, rows);
    GrTransformAxes(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    if (model->m_scale != 1.0f)
        GrTransformScale(GR_TRANSFORM_WORLD, model->m_scale);
    GrModelSetTransform(imp->quad, 0);
}

}  // namespace

// Slot 0 holds no record, so a zero id must stop at the first check. The index check catches an
// entry whose owner forgot to set it after TakeEntry.
CImpostor* ImpostorRecord(uint32_t id) {
    ASSERT_MSG(id, "impostorId");
    ASSERT_MSG(id < g_impostors.impostors.size(), "impostorId < m_impostors.Count()");
    CImpostor* imp = g_impostors.impostors[id].get();
    ASSERT_MSG(imp->index == id, "m_impostors[impostorId]->index == impostorId");
    return imp;
}

CImpostorTargetSet* ImpostorTargetSet(uint32_t id) {
    ASSERT_MSG(id, "targetId");
    ASSERT_MSG(id < g_impostors.targetSets.size(), "targetId < m_targetSetRef.Count()");
    return g_impostors.targetSets[id].get();
}

// Splits the circle into 45-degree sectors, first by the longer component and then by the signs. A
// diagonal goes to the y side: (1, 1) is 2, (2, 1) is 3 and (-2, 1) is 0.
uint32_t ImpostorOctant(float x, float y) {
    if (x == 0 && y == 0)
        y = 1;
    if (std::fabs(x) <= std::fabs(y)) {
        if (y > 0)
            return x >= 0 ? 2 : 1;
        return x >= 0 ? 5 : 6;
    }
    if (y > 0)
        return x >= 0 ? 3 : 0;
    return x >= 0 ? 4 : 7;
}

uint32_t ImpostorCreate(CMdlGeometryRecord* geom, CMdlSkeletonRecord* skel, const GrVector3* position,
                        const GrVector3* forward, const GrVector3* up, uint32_t numAngles, uint32_t option) {
    const GrVector3 facing = Horizontal(forward->x, forward->y);
    const uint32_t id = TakeEntry(&g_impostors.impostors, &g_impostors.freeImpostors);
    CImpostor* imp = g_impostors.impostors[id].get();
    imp->index = id;
    imp->numAngles = numAngles;
    imp->position = *position;
    // Needs the unit horizontal facing, not the raw forward, as e and g are measured against it.
    ImpostorSetFacing(imp, *up, facing);
    imp->targetId = BindTargetSet(geom, skel, ImpostorOctant(facing.x, facing.y), option, *position, facing,
                                  numAngles);
    CreateQuad(imp);
    return id;
}

void ImpostorSetPlacement(uint32_t id, const GrVector3* position, const GrVector3* forward, const GrVector3* up) {
    // The position is stored on each call, the set only changes with the octant. The quad is kept
    // in either case: the new set has the same skeleton and therefore the same projection.
    CImpostor* imp = ImpostorRecord(id);
    imp->position = *position;
    const GrVector3 facing = Horizontal(forward->x, forward->y);
    const uint32_t octant = ImpostorOctant(facing.x, facing.y);
    CImpostorTargetSet* set = ImpostorTargetSet(imp->targetId);
    if (octant == set->octant)
        return;
    // Copied out before the release, which clears the set's pointers if this was its last binder;
    // the bind below may even reuse the same entry.
    CMdlGeometryRecord* geom = set->geom;
    CMdlSkeletonRecord* skel = set->skel;
    const uint32_t option = set->option;
    ReleaseTargetSet(imp->targetId);
    imp->targetId = BindTargetSet(geom, skel, octant, option, *position, facing, imp->numAngles);
    ImpostorSetFacing(imp, *up, facing);
}

// Accepts 0 for a model without an impostor. Closing the quad is enough for its material, which
// the record doesn't own.
void ModelImpostorDestroy(uint32_t id) {
    if (!id)
        return;
    CImpostor* imp = ImpostorRecord(id);
    ReleaseTargetSet(imp->targetId);
    HandleCloseSafe(imp->quad);
    *imp = CImpostor{};
    // Clearing the record wiped its index; restoring it keeps the entry consistent with its slot,
    // as ImpostorRecord demands.
    imp->index = id;
    g_impostors.freeImpostors.push_back(id);
}

bool ImpostorsActive() { return g_impostors.active; }

// The weight is -1 from creation until the first ImpostorDecideAt, and from then on lies between 0
// and IMPOSTOR_FADE_SPAN.
bool ImpostorWeightDecided(uint32_t id) { return id && ImpostorRecord(id)->weight >= 0; }

uint32_t ImpostorDecide(CModel* model, TArray<HGrModel>* list, uint32_t flags) {
    const CModelView& view = ModelViewTop();
    return ImpostorDecideAt(model, list, flags, view.eye, view.spherical);
}

// Runs in a fixed order: weight, request, picture, material, then alpha. The weight is the
// impostor's share of the fade, 0 for the model alone and IMPOSTOR_FADE_SPAN for the quad alone.
uint32_t ImpostorDecideAt(CModel* model, TArray<HGrModel>* list, uint32_t flags, const GrVector3& eye,
                          const float spherical[3][4]) {
    CImpostor* imp = ImpostorRecord(model->m_impostor);
    ASSERT_MSG(imp->numAngles, "m_impostors[impostorId]->numAngles");
    CImpostorTargetSet* set = ImpostorTargetSet(imp->targetId);
    const GrVector3 d{imp->position.x - eye.x, imp->position.y - eye.y, imp->position.z - eye.z};
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    const GrVector3 dir = Horizontal(d.x, d.y);
    const float t = model->m_impostorDist;
    const int32_t now = ModelTimeNow();
    // No root is taken, so m_impostorDist is compared as a squared distance: 1000 units away means
    // 1000000 here.
    const bool far = d2 >= t;

    const uint32_t angle = ImpostorOctant(dir.x, dir.y);
    ASSERT_MSG(angle < set->numAngles, "angle < m_targetSetRef[targetId]->numAngles");
    CImpostorTarget& picture = set->targets[angle];
    const bool space = ImpostorSheetsCanAlloc(picture.width, picture.height);
    const bool available = picture.status != IMP_STATUS_NOT_AVAILABLE;
    // Without a picture or room for one the impostor isn't wanted, however far the model is, and
    // the weight runs back towards the model.
    const bool wanted = far && (space || available);

    // The first decision jumps straight to one end, so a model that appears far away starts as its
    // quad and doesn't fade from the detailed model.
    if (imp->weight < 0) {
        imp->lastTime = now;
        imp->weight = wanted ? IMPOSTOR_FADE_SPAN : 0;
    }
    if (!(flags & MODEL_ANIMATE_KEEP_DETAIL)) {
        // The weight moves by the time passed: 30000 units after leaving 0 it is 30000, a fifth of
        // the fade. A call with MODEL_ANIMATE_KEEP_DETAIL leaves lastTime alone too, so the next
        // call without it covers the whole gap. The sum is 64 bits wide so that a long gap can't
        // overflow before the clamp.
        const int32_t elapsed = ModelTimeDiff(now, imp->lastTime);
        const int64_t weight = int64_t(imp->weight) + (wanted ? elapsed : -int64_t(elapsed));
        imp->weight = int32_t(weight < 0 ? 0 : weight > IMPOSTOR_FADE_SPAN ? IMPOSTOR_FADE_SPAN : weight);
        imp->lastTime = now;
    }
    if ((flags & MODEL_ANIMATE_IMPOSTOR_NO_FADE) && !far)
        return IMPOSTOR_DRAW_MODEL;
    // Counts how many impostors ask for this picture at the same model time; the first at a new
    // time restarts the count. A near model that is still fading asks as well. This comes before
    // the return for lack of room, so that a picture without a place still registers its demand.
    if (!(flags & MODEL_ANIMATE_KEEP_DETAIL) && (far || imp->weight != 0)) {
        if (picture.requestStamp != now) {
            picture.requestStamp = now;
            picture.requestCount = 0;
        }
        ++picture.requestCount;
    }
    if (!available && !space)
        return IMPOSTOR_DRAW_MODEL;

    if (!imp->quad)
        CreateQuad(imp);
    // Distance isn't tested here, so a near model's picture may also be made while there is room.
    if (!available && ImpostorAllocatePicture(imp->targetId, angle))
        ImpostorRenderPicture(imp->targetId, angle);
    // The material changes when the viewer moves to another angle or the record to another set;
    // otherwise the quad's texture mapping is still right and is left alone.
    if (picture.mtl && imp->mtl != picture.mtl) {
        GrModelSetSubmodelMaterial(imp->quad, 0, picture.mtl);
        imp->mtl = picture.mtl;
        const float l = picture.left + TEXTURE_INSET, tp = picture.top + TEXTURE_INSET;
        const float r = picture.right - TEXTURE_INSET, b = picture.bottom - TEXTURE_INSET;
        // For a rectangle from 0.25 to 0.5 across and 0 to 0.25 down, the offset is (0.256, 0.994)
        // and the scale (0.238, -0.238); the negative scale reverses v.
        const GrVector3 offset{l, 1 - tp, 0}, scale{r - l, -(b - tp), 1};
        // The back end moves a layer's texture coordinates by the model's
        // texture projections (its texture transforms are the bump
        // matrices): the same mapping goes into both, or the quad would
        // sample the sheet unmoved.
        for (uint32_t kind : {GR_TRANSFORM_TEXTURE, GR_TRANSFORM_TEXTURE_PROJECTION}) {
            GrTransformIdentity(kind);
            GrTransformTranslate(kind, &offset);
            GrTransformScaleXyz(kind, &scale);
        }
        GrModelSetTexTransform(imp->quad, 0);
        GrModelSetTexProjection(imp->quad, 0);
    }

    // The fade back has ended: the model gets its full target alpha again, or it would keep the
    // last partial one.
    if (imp->weight == 0) {
        if (model->m_alpha != model->m_fadeTarget)
            ModelApplyFade(model, model->m_fadeTarget, MODEL_FADE_MODE_ALPHA);
        return IMPOSTOR_DRAW_MODEL;
    }
    if (picture.status == IMP_STATUS_NOT_AVAILABLE || !picture.mtl || !ModelMaterialsReady(model))
        return IMPOSTOR_DRAW_MODEL;
    if (!list)
        return IMPOSTOR_DRAW_IMPOSTOR;
    list->Add(imp->quad);
    PlaceQuad(imp, model, spherical, dir);
    if (flags & MODEL_ANIMATE_IMPOSTOR_NO_FADE)
        return IMPOSTOR_DRAW_IMPOSTOR;
    // The two alphas add up to m_fadeTarget: with a target of 255 and a weight of 75000 the quad
    // gets 127 and the model 128.
    const uint32_t quadAlpha = uint32_t(int64_t(model->m_fadeTarget) * imp->weight / IMPOSTOR_FADE_SPAN);
    const uint32_t modelAlpha = model->m_fadeTarget - quadAlpha;
    if (quadAlpha != imp->alpha) {
        imp->alpha = quadAlpha;
        const uint32_t argb = quadAlpha << 24 | 0xFFFFFF;
        GrModelSetSubmodelColor(imp->quad, 0, &argb);
    }
    ModelApplyFade(model, modelAlpha, MODEL_FADE_MODE_ALPHA);
    // The weight is clamped to the span, so this holds only at the very end of the fade, where the
    // model's alpha has reached 0.
    return imp->weight > IMPOSTOR_FADE_SPAN - 1 ? IMPOSTOR_DRAW_IMPOSTOR : IMPOSTOR_DRAW_MODEL;
}

uint32_t IImpostorPictureCount() { return g_impostors.pictureTargets; }

bool IImpostorGet(uint32_t id, ImpostorTestView* out) {
    // Id 0 has to be refused before the lookup, since its slot is a null pointer. A destroyed id
    // still succeeds and shows the cleared record: no quad and weight -1.
    if (!id || id >= g_impostors.impostors.size())
        return false;
    const CImpostor* imp = g_impostors.impostors[id].get();
    *out = {imp->quad, imp->mtl, imp->alpha, imp->targetId, imp->weight, imp->lastTime, {}, {}};
    const float a[4] = {imp->tiltA.x, imp->tiltA.y, imp->tiltA.z, imp->tiltA.w};
    const float b[4] = {imp->tiltB.x, imp->tiltB.y, imp->tiltB.z, imp->tiltB.w};
    for (uint32_t i = 0; i < 4; ++i) {
        out->tiltA[i] = a[i];
        out->tiltB[i] = b[i];
    }
    return true;
}

bool IImpostorGetPicture(uint32_t targetSet, uint32_t angle, ImpostorPictureView* out) {
    if (!targetSet || targetSet >= g_impostors.targetSets.size() || angle >= MODEL_IMPOSTOR_ANGLES)
        return false;
    const CImpostorTarget& t = g_impostors.targetSets[targetSet]->targets[angle];
    *out = {t.status, t.width, t.height, t.requestStamp, t.requestCount, t.mtl, {t.left, t.top, t.right, t.bottom},
            t.camera};
    return true;
}

uint32_t IImpostorSetOctant(uint32_t targetSet) { return ImpostorTargetSet(targetSet)->octant; }
// Asserts on a bad id where the two getters above return false. A released set reads 0 until its
// entry is taken again.
uint32_t IImpostorSetRefCount(uint32_t targetSet) { return ImpostorTargetSet(targetSet)->count; }
