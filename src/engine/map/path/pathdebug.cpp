// The path maps' debug views: the walls of the ground's path map (and the
// obstacle circles) as a model drawn in the world, and a mask of the
// 96-unit tiles the ground's trapezoids touch, shown on the terrain.
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/gr/models/grfvf.h"
#include "engine/map/path/pathdata.h"

#include <cmath>
#include <vector>

namespace {

constexpr float WALL_HALF_HEIGHT = 100.0f;
constexpr float ALTITUDE_RADIUS = 10.0f;
// At 6 indices and 4 vertices a wall, a geoset holds at most 10000 walls and so 40000 vertices,
// which keeps every index within 16 bits. Raising this past 98304 would let the indices wrap.
constexpr uint32_t GEOSET_MAX_INDICES = 60000;
constexpr uint32_t OBSTACLE_RINGS = 16;
constexpr float TILE_SIZE = 96.0f;

struct WallSegment {
    CVector2 a, b;
};

// The wall pieces of one trapezoid: its sides without portals, its
// horizontal edges without neighbours, and the stretches of its top edge
// that the trapezoids above leave open.
void CollectWalls(const PathStaticData& data, uint32_t t, std::vector<WallSegment>* walls) {
    const PathTrapezoid& z = data.trapezoids[t];
    auto add = [&](float ax, float ay, float bx, float by) {
        // Edges that line up exactly give a stretch of no length, which is dropped here so that
        // callers need not compare the ends themselves.
        if (ax != bx || ay != by)
            walls->push_back({{ax, ay}, {bx, by}});
    };
    auto addTop = [&](float x0, float x1) { add(x0, z.topY, x1, z.topY); };
    if (z.portalLeft == PATH_NO_PORTAL)
        add(z.bottomLeftX, z.bottomY, z.topLeftX, z.topY);
    if (z.portalRight == PATH_NO_PORTAL)
        add(z.topRightX, z.topY, z.bottomRightX, z.bottomY);
    const bool bothPortals = z.portalLeft != PATH_NO_PORTAL && z.portalRight != PATH_NO_PORTAL;
    if (z.above[0] == PATH_NONE) {
        if (z.topLeftX != z.topRightX)
            addTop(z.topLeftX, z.topRightX);
        else if (bothPortals)
            add(z.bottomLeftX, z.bottomY, z.bottomRightX, z.bottomY);
    }
    if (z.below[0] == PATH_NONE) {
        if (z.bottomLeftX != z.bottomRightX)
            add(z.bottomRightX, z.bottomY, z.bottomLeftX, z.bottomY);
        else if (bothPortals)
            addTop(z.topLeftX, z.topRightX);
    }
    // From here on only the shared top edge is left. A shared bottom edge is not looked at,
    // because the trapezoid below handles it as its own top.
    if (z.above[0] == PATH_NONE)
        return;
    const PathTrapezoid& a = data.trapezoids[z.above[0]];
    if (z.above[1] == PATH_NONE) {
        // Each end is compared in either direction: a top of 0 to 100 under a bottom of 20 to 80
        // leaves walls 0 to 20 and 100 to 80, and a wider upper trapezoid leaves its own overhang.
        if (a.below[0] == t && a.below[1] == PATH_NONE) {
            addTop(z.topLeftX, a.bottomLeftX);
            addTop(z.topRightX, a.bottomRightX);
        } else if (a.below[0] == t) {
            addTop(z.topLeftX, a.bottomLeftX);
            // The trapezoid above rests on two, this one being the left, so the open stretch on
            // the right ends where the right one begins.
            addTop(z.topRightX, data.trapezoids[a.below[1]].topLeftX);
        } else if (a.below[1] == t) {
            // As the right one of two, it adds only its right end; the gap between the two was
            // added on the left one's turn.
            addTop(z.topRightX, a.bottomRightX);
        }
        return;
    }
    const PathTrapezoid& b = data.trapezoids[z.above[1]];
    addTop(z.topLeftX, a.bottomLeftX);
    // The gap between the two trapezoids above.
    addTop(a.bottomRightX, b.bottomLeftX);
    if (b.below[1] != PATH_NONE)
        addTop(z.topRightX, data.trapezoids[b.below[1]].topLeftX);
    else
        addTop(z.topRightX, b.bottomRightX);
}

// Needs at least one map, as it reads map 0 unchecked. The caller owns the returned model and
// keeps its own handle to the material.
HGrModel BuildDebugModel(const PathState* path, HGrMaterial material, PathAltitudeFn altitude) {
    const PathStaticData& data = *path->staticData;
    const PathMap& ground = data.map[0];
    std::vector<WallSegment> walls;
    for (uint32_t i = 0; i < ground.trapezoidCount; ++i)
        CollectWalls(data, ground.firstTrapezoid + i, &walls);

    std::vector<HGrGeoset> geosets;
    std::vector<GrVector3> vertices;
    std::vector<uint16_t> indices;
    auto flush = [&]() {
        if (indices.empty())
            return;
        geosets.push_back(GrGeosetCreate(uint32_t(vertices.size()), GR_FVF_POSITION, vertices.data(),
                                         uint32_t(indices.size()), indices.data(), 0));
        vertices.clear();
        indices.clear();
    };
    for (const WallSegment& w : walls) {
        if (indices.size() + 6 > GEOSET_MAX_INDICES)
            flush();
        // Each end is asked for its own altitude, with no trapezoid given, so the quad follows
        // sloping ground.
        const float za = altitude({w.a.x, w.a.y, 0, PATH_NO_TRAPEZOID}, ALTITUDE_RADIUS);
        const float zb = altitude({w.b.x, w.b.y, 0, PATH_NO_TRAPEZOID}, ALTITUDE_RADIUS);
        const uint16_t base = uint16_t(vertices.size());
        // z points down, so adding the half height goes below the ground. The corners run a below,
        // a above, b above, b below, and the two triangles share the diagonal from corner 0 to
        // corner 2.
        vertices.push_back({w.a.x, w.a.y, za + WALL_HALF_HEIGHT});
        vertices.push_back({w.a.x, w.a.y, za - WALL_HALF_HEIGHT});
        vertices.push_back({w.b.x, w.b.y, zb - WALL_HALF_HEIGHT});
        vertices.push_back({w.b.x, w.b.y, zb + WALL_HALF_HEIGHT});
        for (uint16_t k : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(base + k));
    }
    flush();
    // A circle kept in several cells is drawn once for each.
    const PathObstacleGrid& grid = data.obstacles;
    for (const PathObstacleCell& cell : grid.cells) {
        for (uint32_t k = 0; k < cell.count; ++k) {
            const CCircle& c = grid.circles[cell.first + k];
            const float center[2] = {c.x, c.y};
            const float z = altitude({c.x, c.y, 0, PATH_NO_TRAPEZOID}, ALTITUDE_RADIUS);
            // The cylinder rises from the ground instead of straddling it: ground at -4.8 gives
            // -104.8 to -4.8.
            const float range[2] = {z - WALL_HALF_HEIGHT, z};
            geosets.push_back(GrGeosetCreateCylinder(center, c.r, range, OBSTACLE_RINGS));
        }
    }
    const std::vector<HGrMaterial> materials(geosets.size(), material);
    HGrModel model = GrModelCreate(uint32_t(geosets.size()), geosets.data(), materials.data(), nullptr, nullptr);
    // The vertices are already in world coordinates, so the model must not be moved by whatever
    // world transform was set before.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    for (HGrGeoset g : geosets)
        HandleClose(g);
    return model;
}

}  // namespace

// A call while the model is shown only hides it and ignores the colour, so a new colour takes two
// calls. The model is a snapshot of the walls and altitudes at the time it is built.
void PathDebugToggle(PathState* path, uint32_t argb, PathAltitudeFn altitude) {
    ASSERT(path);
    ASSERT(altitude);
    if (path->debugModel) {
        HandleClose(path->debugModel);
        path->debugModel = nullptr;
        return;
    }
    if (!path->staticData->map.Count())
        return;
    HGrMaterial material = GrMaterialCreateSolid(&argb, 0, 0);
    path->debugModel = BuildDebugModel(path, material, altitude);
    HandleClose(material);
}

// Appends to the list without clearing it, and adds nothing while the model is hidden. The handle
// stays the path's own and is closed by the next toggle.
HGrModel PathDebugGetModel(const PathState* path, TArray<HGrModel>* models) {
    ASSERT(path);
    ASSERT(models);
    if (path->debugModel)
        models->Add(path->debugModel);
    return path->debugModel;
}

// A tile is 1 when untouched and 0 when touched; row 0 lies at the rectangle's y1 and rows run
// towards y0. Each trapezoid is sampled at heights 96 apart, starting from its top edge. Without
// maps the dimensions are still set and every tile stays 1.
void PathBuildTileMap(const PathState* path, const CRect& mapRect, uint32_t tileDims[2], TArray<uint8_t>* tileMap) {
    ASSERT(path);
    ASSERT_MSG(tileDims, "tileDims");
    ASSERT_MSG(tileMap, "tileMap");
    const uint32_t w = MathRoundToUnsigned((mapRect.x1 - mapRect.x0) / TILE_SIZE);
    const uint32_t h = MathRoundToUnsigned((mapRect.y1 - mapRect.y0) / TILE_SIZE);
    tileDims[0] = w;
    tileDims[1] = h;
    tileMap->SetCountAlloc(w * h, w * h);
    for (uint8_t& tile : *tileMap)
        tile = 1;
    const PathStaticData& data = *path->staticData;
    if (!data.map.Count())
        return;
    const PathMap& ground = data.map[0];
    for (uint32_t i = 0; i < ground.trapezoidCount; ++i) {
        const PathTrapezoid& z = data.trapezoids[ground.firstTrapezoid + i];
        const float height = z.topY - z.bottomY;
        // Written as a negation so that a NaN height is skipped too; the slopes below divide by
        // it.
        if (!(height > 0) || !std::isfinite(z.topY) || !std::isfinite(z.bottomY))
            continue;
        // How far each side shifts per step down: a left side going from 0 to 96 over a height of
        // 192 moves 48 a step.
        const float stepLeft = TILE_SIZE * (z.bottomLeftX - z.topLeftX) / height;
        const float stepRight = TILE_SIZE * (z.bottomRightX - z.topRightX) / height;
        // Only the steps whose rows lie on the map are walked: a trapezoid
        // may reach past the rectangle, and far past it from bad data.
        const double skip = std::floor((double(z.topY) - mapRect.y1) / TILE_SIZE);
        // With y1 at 480, a top at 800 skips 3 steps and starts at 512, still one row above the
        // map. The cap keeps the conversion to an integer in range.
        const uint32_t first = skip > 0 ? uint32_t(std::fmin(skip, 1e9)) : 0;
        float y = z.topY - TILE_SIZE * float(first);
        float l = z.topLeftX + stepLeft * float(first), r = z.topRightX + stepRight * float(first);
        // The bottom is excluded, so a trapezoid ending on a tile border does not touch the next
        // row. The step limit leaves room for one row above the map and one past its end.
        for (uint32_t step = 0; y > z.bottomY && step <= h + 1; ++step, y -= TILE_SIZE, l += stepLeft, r += stepRight) {
            const float row = std::floor((mapRect.y1 - y) / TILE_SIZE);
            if (row >= float(h))
                break;
            if (row >= 0) {
                const float col0 = std::floor((l - mapRect.x0) / TILE_SIZE);
                const float count = std::floor((r - l) / TILE_SIZE) + 1;
                // Clamped while still float, because a negative column could not be converted to
                // an index: a left end 50 units outside gives column -1, and the walk starts at 0.
                const float from = std::fmax(col0, 0.0f), to = std::fmin(col0 + count, float(w));
                for (float col = from; col < to; col += 1)
                    (*tileMap)[size_t(row) * w + size_t(col)] = 0;
            }
        }
    }
}
