#include "ui/pregame/uicardhalo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// The frame: a rounded rectangle whose bevelled cross-section runs around
// it through stations, eight in each upper corner and seven in each lower
// one, plus a stud on the face of each corner. The counts give the halo's
// 184 vertices (49, 49, 43 and 43 by group) and 338 triangles.
constexpr float HALF_WIDTH = 0.1945950f;
constexpr float TOP = 0.1941560f;
constexpr float BOTTOM = -0.1932790f;
constexpr float CORNER_RADIUS = 0.1f;
constexpr float BACK_Z = 0.0159473f;
constexpr float STUD_Z = -0.0191211f;
constexpr float UV_MIN = 0.0004995f, UV_MAX = 0.9995010f;

// The cross-section: inward distance from the outer edge and depth, from
// the outer back edge over the face to the inner back edge.
struct ProfilePoint {
    float inward;
    float z;
};
constexpr ProfilePoint PROFILE[] = {
    {0.0f, BACK_Z}, {0.0f, -0.0060f}, {0.0080f, -0.0125f}, {0.0270f, -0.0125f}, {0.0350f, -0.0060f},
    {0.0350f, BACK_Z},
};
constexpr uint32_t PROFILE_POINTS = sizeof(PROFILE) / sizeof(PROFILE[0]);
constexpr uint32_t STUD_INWARD_X1000 = 17;   // the stud sits in the middle of the face

struct Corner {
    uint32_t group;
    float signX, signY;
    float edgeY;
    float fromDeg, toDeg;   // the arc, in the order the ring runs
    uint32_t stations;
};
// The ring runs counter-clockwise as seen from the front: bottom left, top
// left, top right, bottom right.
constexpr Corner CORNERS[] = {
    {UI_CARD_HALO_GROUP_BOTTOM_LEFT, -1, -1, BOTTOM, 270, 180, 7},
    {UI_CARD_HALO_GROUP_TOP_LEFT, -1, 1, TOP, 180, 90, 8},
    {UI_CARD_HALO_GROUP_TOP_RIGHT, 1, 1, TOP, 90, 0, 8},
    {UI_CARD_HALO_GROUP_BOTTOM_RIGHT, 1, -1, BOTTOM, 0, -90, 7},
};

// Five vertices of the halo as it has always been shipped; the rest is
// generated around them.
constexpr uint32_t FIXED_COUNT = 5;
struct Fixed {
    uint32_t index;
    UiCardHaloVertex vertex;
};
constexpr Fixed FIXED[FIXED_COUNT] = {
    {0, {{0.09122f, -0.19328f, -0.00021f}, 3, {0.0f, 0.28629f, -0.95814f}, {0.68758f, 0.10297f}}},
    {1, {{-0.09128f, -0.19328f, -0.00021f}, 2, {-0.0f, 0.28629f, -0.95814f}, {0.31226f, 0.10297f}}},
    {2, {{-0.19458f, -0.16123f, -0.00021f}, 2, {-0.96767f, 0.20567f, 0.14596f}, {0.1034f, 0.16881f}}},
    {100, {{-0.18327f, 0.19291f, -0.01436f}, 0, {-0.44636f, -0.0f, 0.89485f}, {0.10636f, 0.90922f}}},
    {183, {{0.1869f, 0.19104f, 0.00094f}, 1, {0.42781f, 0.0f, 0.90387f}, {0.86029f, 0.89017f}}},
};

void Normalize(float* v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

float Uv(float value, float low, float high) {
    const float t = (value - low) / (high - low);
    return UV_MIN + (UV_MAX - UV_MIN) * std::clamp(t, 0.0f, 1.0f);
}

UiCardHaloVertex MakeVertex(uint32_t group, float x, float y, float z, const float* normal) {
    UiCardHaloVertex v{};
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.group = group;
    for (int i = 0; i < 3; ++i)
        v.normal[i] = normal[i];
    v.uv[0] = Uv(x, -HALF_WIDTH, HALF_WIDTH);
    v.uv[1] = Uv(y, BOTTOM, TOP);
    return v;
}

struct Mesh {
    std::vector<UiCardHaloVertex> vertices;
    std::vector<uint16_t> indices;
};

// The normal of a profile point: out on the outer side, towards the viewer
// (-z) on the face, in on the inner side, and between them on the bevels.
void ProfileNormal(uint32_t point, float dx, float dy, float* normal) {
    static constexpr float OUT[PROFILE_POINTS] = {1, 1, 0, 0, -1, -1};
    static constexpr float FACE[PROFILE_POINTS] = {0, 1, 1, 1, 1, 0};
    normal[0] = OUT[point] * dx;
    normal[1] = OUT[point] * dy;
    normal[2] = -FACE[point];
    Normalize(normal);
}

Mesh Generate() {
    Mesh mesh;
    std::vector<uint32_t> stationStart;   // the first vertex of each station, around the ring
    std::vector<uint32_t> studs;
    std::vector<std::pair<uint32_t, uint32_t>> cornerStations;   // first station, count
    constexpr float PI = 3.14159265f;
    for (const Corner& corner : CORNERS) {
        const float cx = corner.signX * (HALF_WIDTH - CORNER_RADIUS);
        const float cy = corner.edgeY - corner.signY * CORNER_RADIUS;
        cornerStations.emplace_back(uint32_t(stationStart.size()), corner.stations);
        for (uint32_t s = 0; s < corner.stations; ++s) {
            const float deg = corner.fromDeg + (corner.toDeg - corner.fromDeg) * float(s) / float(corner.stations - 1);
            const float dx = std::cos(deg * PI / 180.0f), dy = std::sin(deg * PI / 180.0f);
            stationStart.push_back(uint32_t(mesh.vertices.size()));
            for (uint32_t p = 0; p < PROFILE_POINTS; ++p) {
                const float r = CORNER_RADIUS - PROFILE[p].inward;
                float normal[3];
                ProfileNormal(p, dx, dy, normal);
                mesh.vertices.push_back(MakeVertex(corner.group, cx + r * dx, cy + r * dy, PROFILE[p].z, normal));
            }
        }
        const float mid = (corner.fromDeg + corner.toDeg) * 0.5f * PI / 180.0f;
        const float r = CORNER_RADIUS - float(STUD_INWARD_X1000) / 1000.0f;
        const float face[3] = {0, 0, -1};
        studs.push_back(uint32_t(mesh.vertices.size()));
        mesh.vertices.push_back(
            MakeVertex(corner.group, cx + r * std::cos(mid), cy + r * std::sin(mid), STUD_Z, face));
    }
    // The ring: each station joined to the next one, the last to the first.
    const uint32_t stations = uint32_t(stationStart.size());
    for (uint32_t s = 0; s < stations; ++s) {
        const uint32_t a = stationStart[s], b = stationStart[(s + 1) % stations];
        for (uint32_t p = 0; p + 1 < PROFILE_POINTS; ++p) {
            const uint16_t a0 = uint16_t(a + p), a1 = uint16_t(a + p + 1);
            const uint16_t b0 = uint16_t(b + p), b1 = uint16_t(b + p + 1);
            mesh.indices.insert(mesh.indices.end(), {a0, b0, b1, b1, a1, a0});
        }
    }
    // Each stud: a fan over the loop of its corner's face, along the outer
    // face edge and back along the inner one's ends.
    constexpr uint32_t FACE_OUTER = 2, FACE_INNER = 3;
    for (uint32_t c = 0; c < studs.size(); ++c) {
        const auto [first, count] = cornerStations[c];
        std::vector<uint16_t> loop;
        for (uint32_t s = 0; s < count; ++s)
            loop.push_back(uint16_t(stationStart[first + s] + FACE_OUTER));
        loop.push_back(uint16_t(stationStart[first + count - 1] + FACE_INNER));
        loop.push_back(uint16_t(stationStart[first] + FACE_INNER));
        for (uint32_t i = 0; i < loop.size(); ++i)
            mesh.indices.insert(mesh.indices.end(),
                                {uint16_t(studs[c]), loop[(i + 1) % loop.size()], loop[i]});
    }
    // The fixed vertices take the places of the generated ones nearest to
    // them in their group, moved to the fixed indices.
    std::vector<uint32_t> where(mesh.vertices.size());   // generated vertex -> table index
    for (uint32_t i = 0; i < where.size(); ++i)
        where[i] = i;
    std::vector<UiCardHaloVertex> table = mesh.vertices;
    std::vector<uint32_t> atIndex = where;   // table index -> generated vertex
    std::vector<bool> taken(mesh.vertices.size(), false);
    for (const Fixed& fixed : FIXED) {
        uint32_t best = 0;
        float bestDistance = INFINITY;
        for (uint32_t v = 0; v < mesh.vertices.size(); ++v) {
            if (taken[v] || mesh.vertices[v].group != fixed.vertex.group)
                continue;
            float d = 0.0f;
            for (int k = 0; k < 3; ++k) {
                const float e = mesh.vertices[v].position[k] - fixed.vertex.position[k];
                d += e * e;
            }
            if (d < bestDistance) {
                bestDistance = d;
                best = v;
            }
        }
        taken[best] = true;
        // Swap the chosen vertex's table place with the fixed index.
        const uint32_t from = where[best], other = atIndex[fixed.index];
        std::swap(table[from], table[fixed.index]);
        where[best] = fixed.index;
        where[other] = from;
        atIndex[fixed.index] = best;
        atIndex[from] = other;
        table[fixed.index] = fixed.vertex;
    }
    for (uint16_t& index : mesh.indices)
        index = uint16_t(where[index]);
    mesh.vertices = std::move(table);
    return mesh;
}

const Mesh& HaloMesh() {
    static const Mesh s_mesh = Generate();
    return s_mesh;
}

}  // namespace

const UiCardHaloVertex* UiCardHaloVertices() { return HaloMesh().vertices.data(); }
const uint16_t* UiCardHaloIndices() { return HaloMesh().indices.data(); }
