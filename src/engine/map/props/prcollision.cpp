// The collision build of the bloat: every placed prop's explicit outline
// points and its model's collision outlines, moved into the map, as the
// lists the path-map build reads.
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/map/props/prmodelcalls.h"
#include "engine/map/props/prtypes.h"
#include "engine/map/services/mappath.h"
#include "engine/map/services/msprogress.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// One outline vertex as LoadModel decodes it from 16 file bytes: four single bytes, then three
// floats. Outline and portal numbers count from 1 within the model, and 0 means none.
struct ModelVertex {
    uint8_t outline, flags, portal, second;
    float x, y, z;
};

// The vertices are held as a range of indexes into BuildState::vertices, not as a pointer, because
// that vector grows with each new model.
struct CachedModel {
    uint32_t first = 0, count = 0;
    float radius = 0;
};

constexpr uint32_t VERTEX_BYTES = 16;
// Measured in model units, since Simplify runs before the prop's scale is applied.
constexpr float SIMPLIFY_DISTANCE = 2.0f;
constexpr uint32_t VERTEX_FLAG_KEEP = 0x1;
constexpr uint32_t VERTEX_FLAG_END = 0x2;

float F32At(const uint8_t* p) { return std::bit_cast<float>(EndianLoad32(p)); }

// The radius of the first shape of kind 0, else of the last shape.
float CollisionRadius(const TArray<uint8_t>& shapes) {
    // Each shape takes 16 bytes, with its kind first and its radius at byte 4. Shapes of kind 1
    // with radius 10 and kind 0 with radius 40 give 40.
    const uint32_t count = shapes.Count() / 16;
    for (uint32_t i = 0; i < count; ++i)
        if (EndianLoad32(shapes.Ptr() + 16 * i) == 0)
            return F32At(shapes.Ptr() + 16 * i + 4);
    return count ? F32At(shapes.Ptr() + 16 * (count - 1) + 4) : 0;
}

// Distance of c from the line through a and b, in x and y.
float LineDistance(const ModelVertex& a, const ModelVertex& b, const ModelVertex& c) {
    // The cross product of the line and the offset to c, divided by the line's length. For a
    // (0,0), b (100,0) and c (50,1) that is 100 / 100 = 1.
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // When a and b coincide there is no line to divide by, so the distance to that point is used.
    if (length == 0)
        return std::sqrt((c.x - a.x) * (c.x - a.x) + (c.y - a.y) * (c.y - a.y));
    return std::fabs((c.x - a.x) * dy - (c.y - a.y) * dx) / length;
}

// Keeps a vertex, then skips those after it that lie nearly on the line to their successor. Of
// (0,0), (50,1), (100,0), (100,100) with equal flags and ids, the second is 1 unit off and goes;
// the third is about 71 units off the diagonal and stays.
void Simplify(const ModelVertex* v, uint32_t n, std::vector<ModelVertex>* out) {
    uint32_t i = 0;
    while (i < n) {
        const ModelVertex& keep = v[i];
        out->push_back(keep);
        uint32_t j = i + 1;
        if (!(keep.flags & (VERTEX_FLAG_KEEP | VERTEX_FLAG_END))) {
            // The last vertex has no successor to draw a line to, so it is kept. A change of
            // outline, flags or portal also stops the skipping, which preserves every vertex
            // carrying a keep or end flag.
            while (j + 1 < n && !(v[j].flags & VERTEX_FLAG_END) && v[j].outline == keep.outline &&
                   v[j].flags == keep.flags && v[j].portal == keep.portal &&
                   LineDistance(keep, v[j + 1], v[j]) < SIMPLIFY_DISTANCE)
                ++j;
        }
        i = j;
    }
}

// What accumulates over all props of one build. outlineIndexes starts with an entry for id 0,
// meaning no outline, so an outline id can index it directly and its size stays outlineBase + 1.
struct BuildState {
    std::vector<PropsCollisionPoint> main, outlines;
    std::vector<uint16_t> outlineIndexes{0};
    uint32_t outlineBase = 0, portalBase = 0;
    std::unordered_map<std::u16string, CachedModel> cache;
    std::vector<ModelVertex> vertices;
    std::vector<ModelVertex> tmp;
};

bool LoadModel(const char16_t* name, BuildState* state, const CachedModel** out) {
    // Reads each model once per build and afterwards answers from the cache. The returned pointer
    // stays good as more models are added, since an unordered_map does not move its elements on
    // rehashing.
    const auto it = state->cache.find(name);
    if (it != state->cache.end()) {
        *out = &it->second;
        return true;
    }
    PropsCollisionData data;
    if (!PropsNameIsArchive(name) || !PropsModel()->ReadCollision(name, &data)) {
        // A download may not have brought the model yet: the conversion
        // fails, and the map's load converts it again later.
        LogMsg(LOG_SEVERITY_ERROR, "Prop FileExists: %08x", unsigned(ExtractArchiveFileId(name)));
        return false;
    }
    CachedModel model;
    model.first = uint32_t(state->vertices.size());
    model.count = data.outline.Count() / VERTEX_BYTES;
    model.radius = CollisionRadius(data.shapes);
    // An unusable radius becomes 0 and does not fail the build.
    if (!std::isfinite(model.radius) || model.radius < 0)
        model.radius = 0;
    for (uint32_t i = 0; i < model.count; ++i) {
        const uint8_t* p = data.outline.Ptr() + VERTEX_BYTES * i;
        ModelVertex v{p[0], p[1], p[2], p[3], F32At(p + 4), F32At(p + 8), F32At(p + 12)};
        // A damaged vertex moves to the model's origin instead of being dropped, so model.count
        // still matches the range stored.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            v.x = v.y = v.z = 0;
        state->vertices.push_back(v);
    }
    *out = &state->cache.emplace(name, model).first->second;
    return true;
}

bool AddModelOutline(const CachedModel& model, uint32_t propIndex, const CVector3& p, const CVector3& vectorA,
                     float s, BuildState* state) {
    // tmp is scratch space shared by all props to save allocations. Both ways out of the function
    // below this point must clear it.
    ASSERT_MSG(!state->tmp.size(), "!m_tmpPointArray.Count()");
    Simplify(state->vertices.data() + model.first, model.count, &state->tmp);
    const float ax = vectorA.x, ay = vectorA.y;
    uint32_t maxOutline = 0, maxPortal = 0;
    bool havePrevious = false;
    ModelVertex previous{};
    float prevX = 0, prevY = 0, prevZ = 0;
    for (const ModelVertex& v : state->tmp) {
        // Turns the vertex by vectorA's x and y, scales it and adds the position. With vectorA
        // (0,1) it is not turned; with (1,0), scale 1 and position (2000,1000), vertex (100,0)
        // lands on (2000,900).
        const float fx = p.x + s * (ay * v.x + ax * v.y), fy = p.y + s * (ay * v.y - ax * v.x);
        // A model's outline far beyond any map says its file is damaged.
        if (!(std::fabs(fx) <= PROPS_MAX_COORD && std::fabs(fy) <= PROPS_MAX_COORD)) {
            state->tmp.clear();
            return false;
        }
        const float x = MathRound(fx);
        const float y = MathRound(fy);
        const float z = p.z + s * v.z;
        // Rounding can put neighbours on one spot, so each vertex is compared with the last one
        // stored. After an end flag the next vertex is kept even on the same spot.
        if (havePrevious && x == prevX && y == prevY && z == prevZ && v.outline == previous.outline &&
            !(previous.flags & VERTEX_FLAG_END))
            continue;
        havePrevious = true;
        previous = v;
        prevX = x;
        prevY = y;
        prevZ = z;
        PropsCollisionPoint point{};
        point.x = x;
        point.y = y;
        point.z = z;
        point.flags = v.flags;
        // Model-local numbers become map-wide ones by adding the base. If the first prop's model
        // has outlines 1 and 2, the next prop with that model gets 3 and 4.
        point.outlineId = v.outline ? state->outlineBase + v.outline : 0;
        point.portalId = uint16_t(v.portal ? state->portalBase + v.portal : 0);
        point.secondId = v.second;
        if (v.portal)
            point.flags |= PROPS_POINT_FLAG_PORTAL;
        (v.outline ? state->outlines : state->main).push_back(point);
        maxOutline = v.outline > maxOutline ? v.outline : maxOutline;
        maxPortal = v.portal > maxPortal ? v.portal : maxPortal;
    }
    state->tmp.clear();
    // One entry for each number up to the highest, used or not, because the base advances by the
    // same amount. Two props with two outlines each give 0, 0, 0, 1, 1.
    for (uint32_t i = 0; i < maxOutline; ++i)
        state->outlineIndexes.push_back(uint16_t(propIndex));
    state->outlineBase += maxOutline;
    state->portalBase += maxPortal;
    return true;
}

}  // namespace

// Walks the bloated records, fills in their radius in place and collects the lists. Any failure
// returns before out is written.
bool PropsBuildCollision(uint8_t* records, uint32_t recordBytes, uint32_t count, const char16_t* names,
                         MsProgress* progress, PropsCollisionOut* out) {
    std::vector<const char16_t*> nameList;
    MapPathIndexNames(names, &nameList);
    if (count && nameList.empty())
        return false;
    BuildState state;
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Comparing what is left, instead of adding to at, cannot wrap, since at never passes
        // recordBytes.
        if (recordBytes - at < PROPS_BLOATED_RECORD_BYTES)
            return false;
        uint8_t* record = records + at;
        const uint32_t points = record[47];
        if (recordBytes - at - PROPS_BLOATED_RECORD_BYTES < points * 8)
            return false;
        const uint32_t nameIndex = EndianLoad16(record);
        if (nameIndex >= nameList.size())
            return false;
        const CachedModel* model = nullptr;
        if (!LoadModel(nameList[nameIndex], &state, &model))
            return false;
        // Offsets follow the order StepPlacements writes: name index, position, vectorB, vectorA,
        // scale, radius, flags, point count. A change there has to be made here too.
        const CVector3 position = {F32At(record + 2), F32At(record + 6), F32At(record + 10)};
        const CVector3 vectorA = {F32At(record + 26), F32At(record + 30), F32At(record + 34)};
        const float scale = F32At(record + 38);
        const uint8_t flags = record[46];
        for (uint32_t k = 0; k < points; ++k) {
            const uint8_t* q = record + PROPS_BLOATED_RECORD_BYTES + 8 * k;
            PropsCollisionPoint point{};
            // These points are already in map coordinates, so the prop's position is not added
            // again.
            point.x = F32At(q);
            point.y = F32At(q + 4);
            point.flags = k + 1 == points ? PROPS_POINT_FLAG_END : 0;
            state.main.push_back(point);
        }
        // Replaces the 0 StepPlacements left at byte 42, even for a prop whose outline is skipped
        // below.
        EndianStore32(record + 42, std::bit_cast<uint32_t>(scale * model->radius));
        if (model->count && !(flags & PROP_FLAG_NO_OUTLINE) &&
            !AddModelOutline(*model, i, position, vectorA, scale, &state))
            return false;
        if (progress) {
            MsProgressBegin(progress, 1.0f / float(count));
            MsProgressEnd(progress);
        }
        at += PROPS_BLOATED_RECORD_BYTES + points * 8;
    }
    out->points = std::move(state.main);
    // Must run before the outlines are appended: only portal points of the main list count here,
    // each paired with the point after it.
    for (size_t i = 0; i < out->points.size(); ++i) {
        if ((out->points[i].flags & PROPS_POINT_FLAG_PORTAL) && i + 1 < out->points.size()) {
            out->portalPoints.push_back({out->points[i].x, out->points[i].y});
            out->portalPoints.push_back({out->points[i + 1].x, out->points[i + 1].y});
        }
    }
    out->points.insert(out->points.end(), state.outlines.begin(), state.outlines.end());
    out->outlineIndexes = std::move(state.outlineIndexes);
    return true;
}
