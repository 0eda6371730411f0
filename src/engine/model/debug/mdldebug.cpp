// Debug display geometry: collision hulls from their planes, path walls and
// floors from the path records.
#include "engine/model/debug/mdldebug.h"

#include "base/rtl/log/log.h"
#include "core/endian/endian.h"
#include "engine/gr/gr.h"
#include "engine/gr/models/grfvf.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/model/collision/mdlcoll.h"
#include "engine/model/file/mdlfile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Half the edge of the square each plane starts as. It bounds the hull of a shape its planes leave
// open.
constexpr float HULL_HALF_SIZE = 100000;
// Distances within this band count as lying on the plane, neither in front nor behind.
constexpr float CLIP_EPSILON = 1e-8f;
constexpr float PLANE_POINT_TOLERANCE = 1e-2f;
// One more than the largest 16-bit index, 65535, so every vertex of a full mesh can still be
// indexed.
constexpr uint32_t MAX_MESH_VERTICES = 0x10000;

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(float s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector, or one whose length is no number, comes back unchanged instead of being divided
// by its length.
V3 Unit(V3 a) {
    const float l = std::sqrt(Dot(a, a));
    return l > 0 ? (1 / l) * a : a;
}

// One plane's square clipped by plane j; the polygon keeps its order.
void Clip(std::vector<V3>* polygon, const CPlane& plane) {
    const V3 n = {plane.nx, plane.ny, plane.nz};
    std::vector<float> s(polygon->size());
    bool front = false, behind = false;
    for (size_t k = 0; k < polygon->size(); ++k) {
        // The sign is turned so that positive means inside, since a shape lies where n.x + d <= 0.
        s[k] = -(Dot(n, (*polygon)[k]) + plane.d);
        front |= s[k] > CLIP_EPSILON;
        behind |= s[k] < -CLIP_EPSILON;
    }
    // With no corner outside, the polygon is left exactly as it is, which also covers one lying in
    // the plane.
    if (!behind)
        return;
    std::vector<V3> kept;
    // Without a corner strictly inside, kept stays empty and the polygon vanishes, even if some
    // corners touch the plane.
    if (front)
        for (size_t k = 0; k < polygon->size(); ++k) {
            const size_t next = (k + 1) % polygon->size();
            const V3 cur = (*polygon)[k];
            if (s[k] >= -CLIP_EPSILON)
                kept.push_back(cur);
            // Both ends must be clear of the band. A corner on the plane was already kept above,
            // and a crossing there would add it a second time.
            const bool crosses = (s[k] > CLIP_EPSILON && s[next] < -CLIP_EPSILON) ||
                                 (s[k] < -CLIP_EPSILON && s[next] > CLIP_EPSILON);
            // The new corner lies where the distance reaches zero: with 3 at this end and -1 at
            // the next it is 3 / (3 + 1), three quarters along the edge.
            if (crosses)
                kept.push_back(cur + (s[k] / (s[k] - s[next])) * ((*polygon)[next] - cur));
        }
    *polygon = std::move(kept);
}

void AddVertex(MdlDebugMesh* mesh, V3 p) { mesh->vertices.insert(mesh->vertices.end(), {p.x, p.y, p.z}); }

V3 RecordPosition(const MdlCollisionRecord& record) {
    return {std::bit_cast<float>(EndianLoad32(record.bytes + 4)), std::bit_cast<float>(EndianLoad32(record.bytes + 8)),
            std::bit_cast<float>(EndianLoad32(record.bytes + 12))};
}

// The corners must run around the quad in order, because the triangles are 0 1 2 and 0 2 3.
// Callers check that four more vertices fit before calling, or base would be cut to 16 bits.
void AddQuad(MdlDebugMesh* mesh, V3 a, V3 b, V3 c, V3 d) {
    const uint16_t base = uint16_t(mesh->VertexCount());
    for (V3 p : {a, b, c, d})
        AddVertex(mesh, p);
    for (uint16_t k : {0, 1, 2, 0, 2, 3})
        mesh->indices.push_back(uint16_t(base + k));
}

// This must run before any quad is added: VertexCount() gives 0 while floatsPerVertex is 0, so
// every quad would index from vertex 0. Vertices already in the mesh stay, and new ones follow
// them.
void PathMesh(MdlDebugMesh* mesh) {
    mesh->fvf = MDL_DEBUG_PATH_FVF;
    mesh->floatsPerVertex = 3;
}

// Walks the path segments: visit(from, to) for each, point(record) for
// each single point. A segment needs a record after it and may not start
// at a path's end; the records are content, so a path that breaks this
// ends the walk.
template <class Segment, class Point>
void WalkPaths(uint32_t count, const MdlCollisionRecord* records, Segment segment, Point point) {
    uint32_t i = 0;
    while (i < count) {
        const uint8_t flags = records[i].bytes[0];
        // Points are taken before the end test, so a point record needs no record after it.
        if (flags & MDL_FLAG_COLLISION_POINT) {
            point(records[i]);
            ++i;
            continue;
        }
        if (i + 1 >= count || (flags & MODEL_FLAG_COLLISION_END)) {
            LogMsg(LOG_SEVERITY_WARNING, "Model: a collision path ends where it cannot");
            return;
        }
        segment(records[i], records[i + 1]);
        // The second record usually starts the next segment too, so the walk moves by one; when it
        // ends the path both are used up. Records A, B, C with C as the end give A-B and B-C, and
        // the walk goes on at the fourth.
        i += (records[i + 1].bytes[0] & MODEL_FLAG_COLLISION_END) ? 2 : 1;
    }
}

}  // namespace

// The order of the tests decides when several bits are set: 13 has bit 0 and is green, 14 has bit
// 1 and is blue. The exact value 12 must come before the test of bit 2, which would make it
// yellow.
uint32_t MdlDebugShapeColor(uint32_t flags) {
    if (!flags)
        return 0xFF000000;
    uint32_t rgb = 0;
    if (flags & 0x1)
        rgb = 0x00FF00;
    else if (flags & 0x2)
        rgb = 0x0000FF;
    else if (flags == 12)
        rgb = 0xCF6060;
    else if (flags & 0x4)
        rgb = 0xFFFF00;
    else if (flags & 0x8)
        rgb = 0x00FFFF;
    // Shapes with flags are see-through at alpha 0x60, and bits outside the low four give black at
    // that alpha; a zero flag word returned opaque black above.
    return 0x60000000 | rgb;
}

// The hull is built apart and joined to the mesh at the end, so every false return leaves the mesh
// as it was. A mesh that already has vertices must be in the hull format, since the new floats are
// appended as they are.
bool MdlDebugBuildHull(uint32_t planeCount, const CPlane* planes, MdlDebugMesh* mesh) {
    MdlDebugMesh hull;
    hull.fvf = MDL_DEBUG_HULL_FVF;
    hull.floatsPerVertex = 8;
    for (uint32_t i = 0; i < planeCount; ++i) {
        const V3 n = {planes[i].nx, planes[i].ny, planes[i].nz};
        // The axis must not be nearly parallel to the normal, or the cross product would shrink
        // towards zero and give no usable direction in the plane. Normals close to z therefore use
        // x.
        const V3 reference = std::fabs(-n.z) > 0.95f ? V3{1, 0, 0} : V3{0, 0, -1};
        const V3 u = Unit(Cross(n, reference));
        const V3 v = Unit(Cross(u, n));
        // For a unit normal this is the plane's point nearest the origin: normal (1, 0, 0) with d
        // -10 gives (10, 0, 0). A normal (0, 2, 0) with d -20 gives (0, 40, 0), which is 80 - 20 =
        // 60 off and refused. The negated comparison below refuses NaN as well.
        const V3 p0 = -planes[i].d * n;
        // The plane's point is only on it for a unit normal; the planes come
        // from the file.
        if (!(std::fabs(Dot(n, p0) + planes[i].d) < PLANE_POINT_TOLERANCE))
            return false;
        std::vector<V3> polygon = {p0 - HULL_HALF_SIZE * u - HULL_HALF_SIZE * v,
                                   p0 + HULL_HALF_SIZE * u - HULL_HALF_SIZE * v,
                                   p0 + HULL_HALF_SIZE * u + HULL_HALF_SIZE * v,
                                   p0 - HULL_HALF_SIZE * u + HULL_HALF_SIZE * v};
        for (uint32_t j = 0; j < planeCount && polygon.size() >= 3; ++j)
            if (j != i)
                Clip(&polygon, planes[j]);
        // The other planes cut this one away entirely, so it adds no face; the shape itself is
        // still good.
        if (polygon.size() < 3)
            continue;
        // This has to come before base is narrowed to 16 bits, and it keeps all the fan's indices
        // in range.
        if (hull.VertexCount() + polygon.size() > MAX_MESH_VERTICES)
            return false;
        const uint16_t base = uint16_t(hull.VertexCount());
        for (const V3& p : polygon)
            hull.vertices.insert(hull.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z, 0, 0});
        // A fan around the first corner makes two triangles fewer than there are corners: a
        // pentagon gives 0 1 2, 0 2 3 and 0 3 4. It relies on the polygon being convex, which
        // clipping a square by planes keeps.
        for (uint32_t k = 1; k + 1 < polygon.size(); ++k)
            hull.indices.insert(hull.indices.end(), {base, uint16_t(base + k), uint16_t(base + k + 1)});
    }
    // An empty mesh takes the hull whole, with its format and vertex size.
    if (mesh->vertices.empty()) {
        *mesh = std::move(hull);
        return true;
    }
    const uint32_t base = mesh->VertexCount();
    // The total is checked before anything is appended, so a hull that does not fit leaves no half
    // of itself behind.
    if (base + hull.VertexCount() > MAX_MESH_VERTICES)
        return false;
    mesh->vertices.insert(mesh->vertices.end(), hull.vertices.begin(), hull.vertices.end());
    // The hull's indices count from its own first vertex. After a mesh of 24 vertices its index 23
    // becomes 47.
    for (uint16_t index : hull.indices)
        mesh->indices.push_back(uint16_t(base + index));
    return true;
}

void MdlDebugBuildPathWalls(uint32_t count, const MdlCollisionRecord* records, MdlDebugMesh* wide,
                            MdlDebugMesh* narrow) {
    PathMesh(wide);
    PathMesh(narrow);
    WalkPaths(
        count, records,
        [&](const MdlCollisionRecord& from, const MdlCollisionRecord& to) {
            // The width byte of the segment's first record decides; that of the second is not
            // read.
            const bool isWide = from.bytes[1] == 0;
            const float low = isWide ? -100.f : -25.f, high = isWide ? 100.f : 0.f;
            const V3 a = RecordPosition(from), b = RecordPosition(to);
            MdlDebugMesh* mesh = isWide ? wide : narrow;
            // A segment that would overfill the mesh is left out, but the walk goes on, as the
            // other mesh may still have room.
            if (mesh->VertexCount() + 4 <= MAX_MESH_VERTICES)
                AddQuad(mesh, a + V3{0, 0, low}, b + V3{0, 0, low}, b + V3{0, 0, high}, a + V3{0, 0, high});
        },
        [](const MdlCollisionRecord&) {});
}

void MdlDebugBuildPathFloors(uint32_t count, const MdlCollisionRecord* records, MdlDebugMesh* wide,
                             MdlDebugMesh* narrow, MdlDebugMesh* points) {
    PathMesh(wide);
    PathMesh(narrow);
    PathMesh(points);
    WalkPaths(
        count, records,
        [&](const MdlCollisionRecord& from, const MdlCollisionRecord& to) {
            const bool isWide = from.bytes[1] == 0;
            const V3 a = RecordPosition(from), b = RecordPosition(to);
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            MdlDebugMesh* mesh = isWide ? wide : narrow;
            // A segment without horizontal length has no sideways direction and would divide by
            // zero. The negated test also drops a length that is NaN.
            if (!(length > 0) || mesh->VertexCount() + 4 > MAX_MESH_VERTICES)
                return;
            const float half = isWide ? 10.f : 5.f;
            // The horizontal direction turned a quarter and scaled to half the width. From (0, 0)
            // to (100, 0) a wide path gives (0, 10, 0), so the strip runs from y 10 to y -10.
            const V3 side = {-dy / length * half, dx / length * half, 0};
            AddQuad(mesh, a + side, b + side, b - side, a - side);
        },
        [&](const MdlCollisionRecord& record) {
            const V3 p = RecordPosition(record);
            if (points->VertexCount() + 4 <= MAX_MESH_VERTICES)
                AddQuad(points, p + V3{-20, -20, 0}, p + V3{20, -20, 0}, p + V3{20, 20, 0}, p + V3{-20, 20, 0});
        });
}

// For a = 60 and b = 10 the heights are -60 and -10. For a = -50 they are 0 and 50, and b plays no
// part.
void MdlDebugCylinderHeights(float a, float b, float z[2]) {
    if (a < 0) {
        z[0] = 0;
        z[1] = -a;
    } else {
        z[0] = -a;
        z[1] = -std::max(b, 0.f);
    }
}

HGrGeoset MdlDebugMeshCreate(const MdlDebugMesh& mesh) {
    const uint32_t vertices = mesh.VertexCount();
    // A mesh never given a vertex size counts zero vertices and also ends here.
    if (mesh.indices.size() < 3 || !vertices || vertices > MAX_MESH_VERTICES)
        return nullptr;
    return GrGeosetCreateEx(vertices, mesh.fvf, mesh.vertices.data(), uint32_t(mesh.indices.size()),
                            mesh.indices.data(), 1, nullptr, 0, nullptr, 0);
}

namespace {

// Whether the geoset's vertex bytes hold what its format says.
bool VerticesFit(const CModelGeoset& set) {
    // The product is taken in 64 bits, so a huge vertex count cannot wrap to a small size and
    // pass. The builders below rely on this check before they read vertices by offset.
    return (set.fvf & GR_FVF_POSITION) && set.vertexSize == GrFvfGetVertexSize(set.fvf) &&
           set.vertices.size() >= uint64_t(set.vertexCount) * set.vertexSize;
}

GrVector3 LoadVector(const uint8_t* at) {
    return {std::bit_cast<float>(EndianLoad32(at)), std::bit_cast<float>(EndianLoad32(at + 4)),
            std::bit_cast<float>(EndianLoad32(at + 8))};
}

void StoreVector(uint8_t* at, const GrVector3& v) {
    EndianStore32(at, std::bit_cast<uint32_t>(v.x));
    EndianStore32(at + 4, std::bit_cast<uint32_t>(v.y));
    EndianStore32(at + 8, std::bit_cast<uint32_t>(v.z));
}

// count must be a multiple of four, or the copy would run past the floats just added. The bytes
// are copied unconverted, so integers such as group indices and colours keep their bits inside the
// float list.
void AppendBytes(MdlDebugMesh* mesh, const uint8_t* bytes, uint32_t count) {
    const size_t at = mesh->vertices.size();
    mesh->vertices.resize(at + count / 4);
    std::memcpy(mesh->vertices.data() + at, bytes, count);
}

}  // namespace

bool MdlDebugBuildNormals(const CModelGeoset& set, MdlDebugMesh* mesh) {
    if (!VerticesFit(set) || set.vertexSize % 4)
        return false;
    // The first line is there with or without a normal; a tangent and a bitangent add one each.
    const uint32_t lines = 1 + !!(set.fvf & GR_FVF_TANGENT) + !!(set.fvf & GR_FVF_BITANGENT);
    // Each line takes two vertices, so with three lines a geoset may have at most 65536 / 6 =
    // 10922 vertices. Passing this test is what lets the indices below be narrowed to 16 bits.
    if (uint64_t(set.vertexCount) * lines * 2 > MAX_MESH_VERTICES)
        return false;
    MdlDebugMesh out;
    out.fvf = set.fvf;
    out.floatsPerVertex = set.vertexSize / 4;
    const uint32_t position = GrFvfGetElementOffset(set.fvf, GR_FVF_POSITION);
    uint32_t directions[3];
    uint32_t count = 0;
    // ~0u marks a missing normal, for which the loop uses the fixed direction -z.
    directions[count++] = set.fvf & GR_FVF_NORMAL ? GrFvfGetElementOffset(set.fvf, GR_FVF_NORMAL) : ~0u;
    if (set.fvf & GR_FVF_TANGENT)
        directions[count++] = GrFvfGetElementOffset(set.fvf, GR_FVF_TANGENT);
    if (set.fvf & GR_FVF_BITANGENT)
        directions[count++] = GrFvfGetElementOffset(set.fvf, GR_FVF_BITANGENT);
    std::vector<uint8_t> moved(set.vertexSize);
    for (uint32_t v = 0; v < set.vertexCount; ++v) {
        const uint8_t* vertex = set.vertices.data() + uint64_t(v) * set.vertexSize;
        const GrVector3 p = LoadVector(vertex + position);
        for (uint32_t k = 0; k < count; ++k) {
            const GrVector3 d = directions[k] == ~0u ? GrVector3{0, 0, -1} : LoadVector(vertex + directions[k]);
            // The whole vertex is copied and then just its position replaced, so the far end keeps
            // the skinning group and moves with the near one.
            std::memcpy(moved.data(), vertex, set.vertexSize);
            StoreVector(moved.data() + position, {p.x + MDL_DEBUG_NORMAL_LENGTH * d.x, p.y + MDL_DEBUG_NORMAL_LENGTH * d.y,
                                                  p.z + MDL_DEBUG_NORMAL_LENGTH * d.z});
            const uint16_t a = uint16_t(out.VertexCount());
            AppendBytes(&out, vertex, set.vertexSize);
            AppendBytes(&out, moved.data(), set.vertexSize);
            out.indices.insert(out.indices.end(), {a, uint16_t(a + 1), uint16_t(a + 1)});
        }
    }
    *mesh = std::move(out);
    return true;
}

bool MdlDebugBuildSkinGroups(const CModelGeoset& set, MdlDebugMesh* mesh) {
    if (!VerticesFit(set) || set.vertexCount > MAX_MESH_VERTICES ||
        uint64_t(set.indexStart[0]) + set.indexCount[0] > set.indices.size())
        return false;
    static constexpr uint32_t COLORS[4] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    MdlDebugMesh out;
    out.fvf = MDL_DEBUG_SKIN_FVF;
    out.floatsPerVertex = GrFvfGetVertexSize(MDL_DEBUG_SKIN_FVF) / 4;
    const uint32_t position = GrFvfGetElementOffset(set.fvf, GR_FVF_POSITION);
    const uint32_t groupAt = GrFvfGetElementOffset(set.fvf, GR_FVF_GROUP);
    for (uint32_t v = 0; v < set.vertexCount; ++v) {
        const uint8_t* vertex = set.vertices.data() + uint64_t(v) * set.vertexSize;
        // A format without groups puts every vertex in group 0.
        const uint32_t group = set.fvf & GR_FVF_GROUP ? EndianLoad32(vertex + groupAt) : 0;
        // A group the geoset lacks, or one of no transforms, shows white.
        const uint32_t ids = group < set.groups.size() ? set.groups[group] : 1;
        // Twelve bytes of position, four of group index and four of colour, in the order of the
        // skin format.
        uint8_t bytes[20];
        std::memcpy(bytes, vertex + position, 12);
        EndianStore32(bytes + 12, group);
        EndianStore32(bytes + 16, COLORS[(ids - 1) % 4]);
        AppendBytes(&out, bytes, sizeof(bytes));
    }
    // Indices left over after the last whole triangle are dropped: 7 indices make two triangles.
    for (uint32_t i = 0; i + 2 < set.indexCount[0]; i += 3)
        for (uint32_t k = 0; k < 3; ++k) {
            const uint16_t index = set.indices[set.indexStart[0] + i + k];
            // One index beyond the vertices refuses the whole geoset. The result is still in out,
            // so the caller's mesh is unchanged.
            if (index >= set.vertexCount)
                return false;
            out.indices.push_back(index);
        }
    *mesh = std::move(out);
    return true;
}

// The group indices in the mesh's vertices refer to the geoset's own groups, so its group and
// transform lists are passed along. Their sizes must equal the stored counts, because the call
// takes bare pointers with those counts.
HGrGeoset MdlDebugMeshCreateSkinned(const MdlDebugMesh& mesh, const CModelGeoset& set) {
    const uint32_t vertices = mesh.VertexCount();
    if (mesh.indices.size() < 3 || !vertices || vertices > MAX_MESH_VERTICES || set.groups.size() != set.groupCount ||
        set.transforms.size() != set.transformCount)
        return nullptr;
    // A geoset without groups has no skinning to pass on and is made like a plain mesh.
    if (!set.groupCount)
        return MdlDebugMeshCreate(mesh);
    return GrGeosetCreateEx(vertices, mesh.fvf, mesh.vertices.data(), uint32_t(mesh.indices.size()),
                            mesh.indices.data(), set.groupCount, set.groups.data(), set.transformCount,
                            set.transforms.data(), 0);
}
