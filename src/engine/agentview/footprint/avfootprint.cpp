// Footprint cells: each footprint's pieces laid on the ground and kept in
// the dynamic geometry of its 3072-unit map cell, a ring of at most 512
// vertices whose oldest footprints make room for the new; at most 256
// cells, the least recently used going first.
#include "engine/agentview/footprint/avfootprint.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avworld.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/models/grdyngeo.h"
#include "engine/gr/models/grfvf.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/map/map.h"
#include "engine/map/record/maprecord.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <unordered_map>

namespace {

// Lays footprints on the ground for drawing and keeps a coarse trail of visited places on the map.
// AvFootprintAdd turns a step into a textured quad, cuts it into pieces, drops their corners onto
// the ground and appends them to the cell under the step; AvFootprintsDraw then lists the models
// of the cells around the camera. The trail is separate: AvMapTrailMark writes it and
// AvGetMapImage exposes it. Both live in s_fp, and until AvFootprintInit has run, steps and marks
// are ignored.
constexpr uint32_t FOOTPRINT_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
// Three position floats and two texture coordinates make 20 bytes. Append copies vertices into the
// geometry as raw memory, so the struct must match the format above.
static_assert(sizeof(FpVertex) == 20);
constexpr uint32_t FOOTPRINT_LAYER = 2;
// Widens a cell's z bounds around the step's height, since the corners take their own ground
// heights and may lie above or below it.
constexpr float Z_MARGIN = 7.0f;

// One print's share of a cell's ring. Dropping it takes vertexCount off the cell's live count and
// leaves the old vertices in the ring.
struct Footprint {
    std::vector<uint16_t> indices;   // ring slots
    uint32_t vertexCount;
};

struct Cell {
    int32_t cx, cy;
    HGrDynaset geometry = nullptr;
    HGrModel model = nullptr;
    // Oldest print at the front. Prints take ring slots in this order, so dropping from the front
    // frees the slots that are written next.
    std::deque<Footprint> fifo;
    std::vector<FpVertex> ring;   // grows to FOOTPRINT_CELL_VERTICES
    uint32_t write = 0;
    // Sum of vertexCount over fifo, at most FOOTPRINT_CELL_VERTICES.
    uint32_t live = 0;
    // Start inverted so the first print sets both. They only widen, even after the print that set
    // them is dropped.
    float zMin = INFINITY, zMax = -INFINITY;
    // The cell's own place in s_fp.lru, which lets Touch move it without a search.
    std::list<Cell*>::iterator lru;
};

struct Footprints {
    HGrMaterial material = nullptr;
    // Infinity makes the first step infinitely far from the last one, so it passes the minimum
    // distance test.
    CVector3 last{INFINITY, INFINITY, INFINITY};
    std::unordered_map<uint64_t, Cell*> cells;
    std::list<Cell*> lru;   // most recent first
    // This and the next two are scratch buffers, reused from call to call.
    std::vector<FpVertex> verts;
    std::vector<FpPoly> pieces;
    std::vector<uint16_t> indices;
    CRect rect{};
    // The trail.
    std::vector<uint16_t> trail;
    // Size of the trail grid, stored row by row. A word of zero means that the cell has no mark.
    uint32_t columns = 0, rows = 0;
};
Footprints s_fp;

// Going through uint32_t keeps a negative cy from spreading its sign into the upper half: (1, -1)
// gives 0x00000001FFFFFFFF.
uint64_t Key(int32_t cx, int32_t cy) { return uint64_t(uint32_t(cx)) << 32 | uint32_t(cy); }

// The footprint picture when the content has none: two prints a row (the
// feet's columns), plain ground above, soft ground below.
HGrTexture MadeTexture() {
    constexpr uint32_t SIZE = 128;
    std::vector<uint32_t> bits(SIZE * SIZE);
    for (uint32_t y = 0; y < SIZE; ++y)
        for (uint32_t x = 0; x < SIZE; ++x) {
            // Tiles are 32 by 64 pixels, four across and two down, the same quarters and halves
            // that AvFootprintAdd picks from. Both u and v run from -1 to just under 1 in a tile.
            const float u = float(x % 32) / 32 * 2 - 1, v = float(y % 64) / 64 * 2 - 1;
            const float r = u * u * 2.2f + v * v * 1.1f;
            // Alpha is 0.75 in the middle and reaches 0 before the tile's edge (r is 1.1 at the
            // top), so neighbouring prints do not bleed into each other.
            const float a = r >= 1 ? 0 : (1 - r) * 0.75f;
            const uint32_t shade = y < SIZE / 2 ? 0x302418 : 0x201810;
            bits[y * SIZE + x] = uint32_t(a * 255.0f + 0.5f) << 24 | shade;
        }
    const GrDims dims{SIZE, SIZE};
    const void* levels[1] = {bits.data()};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, 0);
}

HGrMaterial MakeMaterial() {
    HGrTexture texture = nullptr;
    if (ArchiveHasDefault() && ArchiveFileExists(nullptr, FOOTPRINT_TEXTURE_FILE, 0)) {
        char16_t wide[3];
        FormatArchiveFileId(FOOTPRINT_TEXTURE_FILE, wide);
        char name[8];
        StrToUtf8(name, wide, sizeof name);
        texture = GrTextureCreateFromFile(name, 16);
    }
    // Also covers a file that exists but gives no texture.
    if (!texture)
        texture = MadeTexture();
    // Blended by the texture's alpha, both faces drawn.
    const uint32_t op = 7, flags = 0x12;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0);
    HandleClose(texture);
    return material;
}

// Leaves the entries in s_fp.cells and s_fp.lru to the caller, which must remove them or it would
// keep dangling pointers.
void FreeCell(Cell* cell) {
    if (cell->model)
        HandleClose(cell->model);
    if (cell->geometry)
        HandleClose(cell->geometry);
    delete cell;
}

Cell* FindCell(int32_t cx, int32_t cy) {
    auto it = s_fp.cells.find(Key(cx, cy));
    return it == s_fp.cells.end() ? nullptr : it->second;
}

// Returns the cell, making it if needed. An existing one keeps its place in the lru list; a new
// one starts at the front.
Cell* TakeCell(int32_t cx, int32_t cy) {
    if (Cell* cell = FindCell(cx, cy))
        return cell;
    if (s_fp.cells.size() >= FOOTPRINT_CELLS_MAX) {
        Cell* old = s_fp.lru.back();
        s_fp.lru.pop_back();
        // The key is read from the cell, so this has to come before FreeCell.
        s_fp.cells.erase(Key(old->cx, old->cy));
        FreeCell(old);
    }
    auto* cell = new Cell;
    cell->cx = cx;
    cell->cy = cy;
    cell->geometry = GrDynasetCreate(FOOTPRINT_FVF, 0);
    HGrGeoset geometry = cell->geometry;
    HGrMaterial material = s_fp.material;
    cell->model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    // The vertices are already in world coordinates, so the model takes an identity transform.
    // Push and pop leave the caller's world transform as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(cell->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetLayer(cell->model, FOOTPRINT_LAYER);
    s_fp.lru.push_front(cell);
    cell->lru = s_fp.lru.begin();
    s_fp.cells[Key(cx, cy)] = cell;
    return cell;
}

// Splicing moves the node itself, so the iterator stored in the cell stays valid.
void Touch(Cell* cell) { s_fp.lru.splice(s_fp.lru.begin(), s_fp.lru, cell->lru); }

// Appends a footprint of the vertices (indices relative to them) to the
// cell's ring.
void Append(Cell* cell, const std::vector<FpVertex>& vertices, const std::vector<uint16_t>& indices, float z) {
    const auto n = uint32_t(vertices.size());
    // A print larger than the ring could never fit, and the loop below would run out of prints to
    // drop.
    if (!n || n > FOOTPRINT_CELL_VERTICES)
        return;
    if (cell->live + n > FOOTPRINT_CELL_VERTICES) {
        // With a limit of 512, 500 live vertices and 20 new ones, the oldest prints go until at
        // most 492 are live.
        while (cell->live + n > FOOTPRINT_CELL_VERTICES) {
            cell->live -= cell->fifo.front().vertexCount;
            cell->fifo.pop_front();
        }
        cell->ring.resize(FOOTPRINT_CELL_VERTICES);
    }
    const auto capacity = uint32_t(cell->ring.size() < FOOTPRINT_CELL_VERTICES ? FOOTPRINT_CELL_VERTICES
                                                                                 : cell->ring.size());
    Footprint print{{}, n};
    std::vector<uint16_t> slots(n);
    for (uint32_t i = 0; i < n; ++i) {
        // The slots wrap: with a capacity of 512, a write position of 510 and four vertices give
        // slots 510, 511, 0 and 1. The slots reached belong to dropped prints or were never used.
        const uint32_t slot = cell->write % capacity;
        ASSERT_MSG(slot < FOOTPRINT_CELL_VERTICES, "chunk->vertexIndex < chunk->vertexCount");
        if (slot < cell->ring.size())
            cell->ring[slot] = vertices[i];
        else
            cell->ring.push_back(vertices[i]);
        slots[i] = uint16_t(slot);
        cell->write = (cell->write + 1) % capacity;
    }
    // The incoming indices count from the print's first vertex; going through slots keeps its
    // triangles whole across the wrap.
    for (uint16_t index : indices)
        print.indices.push_back(slots[index]);
    cell->fifo.push_back(std::move(print));
    cell->live += n;
    cell->zMin = std::fmin(cell->zMin, z - Z_MARGIN);
    cell->zMax = std::fmax(cell->zMax, z + Z_MARGIN);

    // The whole ring is copied, dropped prints included. Those are not drawn because the index
    // list below is rebuilt from fifo alone.
    auto* out = static_cast<FpVertex*>(GrDynasetLockVertices(cell->geometry, uint32_t(cell->ring.size())));
    std::memcpy(out, cell->ring.data(), cell->ring.size() * sizeof(FpVertex));
    const GrVector3 min{float(cell->cx) * FOOTPRINT_CELL, float(cell->cy) * FOOTPRINT_CELL, cell->zMin};
    const GrVector3 max{min.x + FOOTPRINT_CELL, min.y + FOOTPRINT_CELL, cell->zMax};
    GrDynasetUnlockVertices(cell->geometry, &min, &max);
    s_fp.indices.clear();
    for (const Footprint& f : cell->fifo)
        s_fp.indices.insert(s_fp.indices.end(), f.indices.begin(), f.indices.end());
    GrDynasetSetIndices(cell->geometry, uint32_t(s_fp.indices.size()), s_fp.indices.data());
}

bool Inside(float x, float y) {
    return x >= s_fp.rect.x0 && x <= s_fp.rect.x1 && y >= s_fp.rect.y0 && y <= s_fp.rect.y1;
}

}  // namespace

void AvFootprintInit() {
    AvFootprintShutdown();
    s_fp.material = MakeMaterial();
    s_fp.rect = {};
    if (MapIsCreated())
        MapGetRect(&s_fp.rect);
    // A rectangle that is invalid or not finite is replaced by an empty one, so the sizes computed
    // below stay usable.
    if (!MathRectIsValid(s_fp.rect) || !std::isfinite(s_fp.rect.x0) || !std::isfinite(s_fp.rect.x1) ||
        !std::isfinite(s_fp.rect.y0) || !std::isfinite(s_fp.rect.y1))
        s_fp.rect = {};
    const float width = s_fp.rect.x1 - s_fp.rect.x0, height = s_fp.rect.y1 - s_fp.rect.y0;
    // A map beyond what the trail can hold (a damaged map record) keeps no
    // trail.
    if (width / MAP_TRAIL_CELL < 65536 && height / MAP_TRAIL_CELL < 65536) {
        // The extra column is for points on the far edge, which Inside accepts: a map exactly 10
        // cells wide gets 11 columns, and a point on x1 falls in column 10.
        s_fp.columns = uint32_t(std::floor(width / MAP_TRAIL_CELL)) + 1;
        s_fp.rows = uint32_t(std::floor(height / MAP_TRAIL_CELL)) + 1;
        s_fp.trail.assign(size_t(s_fp.columns) * s_fp.rows, 0);
    }
}

void AvFootprintShutdown() {
    s_fp.trail = {};
    s_fp.columns = s_fp.rows = 0;
    for (auto& [key, cell] : s_fp.cells)
        FreeCell(cell);
    s_fp.cells.clear();
    s_fp.lru.clear();
    s_fp.verts = {};
    s_fp.pieces = {};
    s_fp.indices = {};
    if (s_fp.material)
        HandleClose(s_fp.material);
    s_fp.material = nullptr;
    // Without this the first step after a new start could be refused for lying too close to an old
    // one.
    s_fp.last = {INFINITY, INFINITY, INFINITY};
}

void AvFootprintAdd(const MapPoint* point, const float pos[3], const float dir[2], float size, int foot) {
    if (!point || !pos || !dir || !s_fp.material)
        return;
    if (!std::isfinite(pos[0]) || !std::isfinite(pos[1]) || !std::isfinite(pos[2]) || !(size > 0) ||
        !std::isfinite(size))
        return;
    // The print must fit along its length in the map rectangle, not just its centre.
    const float reach = FOOTPRINT_HALF_LENGTH * size;
    if (!Inside(pos[0] - reach, pos[1] - reach) || !Inside(pos[0] + reach, pos[1] + reach))
        return;
    // There is one last position for the whole module, not one for each walker.
    const float dx = pos[0] - s_fp.last.x, dy = pos[1] - s_fp.last.y, dz = pos[2] - s_fp.last.z;
    if (dx * dx + dy * dy + dz * dz < FOOTPRINT_MIN_STEP * FOOTPRINT_MIN_STEP)
        return;
    // Stored before the plane and surface tests, so a step that leaves no print still counts for
    // the spacing of the next.
    s_fp.last = {pos[0], pos[1], pos[2]};
    if (point->plane != 0)
        return;
    const uint32_t surface = AvSurfaceKind(point->x, point->y, point->plane);
    if (surface == 8 || surface == 12 || surface == 28 || surface == 40)
        return;
    const uint32_t kind = surface == 24 || surface == 44 || surface == 48 ? 0 : 1;
    const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
    if (!(length > 0) || !std::isfinite(length))
        return;
    const CVector3 forward{dir[0] / length, dir[1] / length, 0};
    // Straight up, as up is -z. The ground's normal replaces it when the query succeeds and gives
    // a finite vector that is not too short.
    CVector3 normal{0, 0, -1};
    CVector3 ground{};
    float altitude = 0;
    if (MapQueryAltitude({point->x, point->y, 0, PATH_NO_TRAPEZOID}, 1.0f, &altitude, &ground) &&
        std::isfinite(ground.x) && std::isfinite(ground.y) && std::isfinite(ground.z) &&
        ground.x * ground.x + ground.y * ground.y + ground.z * ground.z > 0.5f)
        normal = ground;
    // side = normal x forward, on the ground.
    CVector3 side{normal.y * forward.z - normal.z * forward.y, normal.z * forward.x - normal.x * forward.z,
                  normal.x * forward.y - normal.y * forward.x};
    // Just x and y count, as side is flattened to the horizontal. On level ground with forward (1,
    // 0, 0), side comes out as (0, -1, 0).
    const float sideLength = std::sqrt(side.x * side.x + side.y * side.y);
    if (!(sideLength > 0))
        return;
    side = {side.x / sideLength, side.y / sideLength, 0};
    // Turning side round mirrors the print, so one picture serves both feet.
    if (foot == 1 || foot == 3)
        side = {-side.x, -side.y, 0};
    // Feet 0 and 1 use the right half of the texture, the others the left, and chance picks one of
    // two tiles there: foot 3 with an odd number gets u from 0.25 to 0.5. The golden test seeds
    // std::rand, so an added call can change its picture.
    const float u0 = (foot == 0 || foot == 1 ? 0.5f : 0.0f) + ((std::rand() & 1) ? 0.25f : 0.0f);
    const float v0 = kind == 0 ? 0.0f : 0.5f;
    const float l = FOOTPRINT_HALF_LENGTH * size, w = FOOTPRINT_HALF_WIDTH * size;
    const auto corner = [&](float along, float across, float u, float v) {
        return FpVertex{pos[0] + forward.x * along + side.x * across, pos[1] + forward.y * along + side.y * across,
                        pos[2], u, v};
    };
    // The front edge takes v0 and the back edge v0 + 0.5. The heights are provisional and replaced
    // corner by corner below.
    const FpVertex quad[4] = {corner(-l, -w, u0, v0 + 0.5f), corner(-l, w, u0 + 0.25f, v0 + 0.5f),
                              corner(l, w, u0 + 0.25f, v0), corner(l, -w, u0, v0)};
    s_fp.verts.clear();
    FootprintCutQuad(quad, &s_fp.verts, &s_fp.pieces);
    // Every piece's corners on the ground, fanned into triangles.
    std::vector<FpVertex> vertices;
    std::vector<uint16_t> indices;
    for (const FpPoly& piece : s_fp.pieces) {
        if (piece.Count() < 3)
            continue;
        // Where this piece starts in vertices, as all pieces of a print share one list.
        const auto base = uint16_t(vertices.size());
        for (uint32_t i = 0; i < piece.Count(); ++i) {
            FpVertex v = s_fp.verts[piece[i]];
            // One unit above the ground, since up is -z; at equal depth the print and the ground
            // would flicker through each other.
            v.z = MapGetAltitude({v.x, v.y, 0, PATH_NO_TRAPEZOID}, 0.0f) - 1;
            vertices.push_back(v);
        }
        // A fan around the first corner: five corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
        for (uint32_t i = 1; i + 1 < piece.Count(); ++i)
            indices.insert(indices.end(), {base, uint16_t(base + i), uint16_t(base + i + 1)});
    }
    // The step's centre chooses the cell. Rounding down matters for negative positions: x = -1
    // belongs to cell -1, where a plain cast would give 0.
    const auto cx = int32_t(std::floor(pos[0] / FOOTPRINT_CELL)), cy = int32_t(std::floor(pos[1] / FOOTPRINT_CELL));
    Append(TakeCell(cx, cy), vertices, indices, pos[2]);
}

void AvFootprintsDraw(TArray<HGrModel>* list) {
    const GrVector3 eye = AvGetCameraEye();
    if (!std::isfinite(eye.x) || !std::isfinite(eye.y))
        return;
    const auto cx = int32_t(std::floor(eye.x / FOOTPRINT_CELL)), cy = int32_t(std::floor(eye.y / FOOTPRINT_CELL));
    // The camera's cell and its eight neighbours. Drawing is what keeps a cell from being evicted,
    // so even an empty one is touched.
    for (int32_t y = cy - 1; y <= cy + 1; ++y)
        for (int32_t x = cx - 1; x <= cx + 1; ++x)
            if (Cell* cell = FindCell(x, y)) {
                // A cell can be empty because AvFootprintAdd takes it before Append finds that
                // there are no vertices. The list gets its own handle, which the receiver has to
                // close.
                if (!cell->fifo.empty())
                    list->Add(HandleDuplicate(cell->model));
                Touch(cell);
            }
}

uint32_t AvFootprintCellCount() { return uint32_t(s_fp.cells.size()); }

bool AvFootprintCellAt(float x, float y, FootprintCellInfo* out) {
    const Cell* cell = FindCell(int32_t(std::floor(x / FOOTPRINT_CELL)), int32_t(std::floor(y / FOOTPRINT_CELL)));
    if (!cell)
        return false;
    uint32_t indices = 0;
    for (const Footprint& f : cell->fifo)
        indices += uint32_t(f.indices.size());
    *out = {cell->cx, cell->cy, uint32_t(cell->fifo.size()), uint32_t(cell->ring.size()), cell->live, indices,
            cell->zMin, cell->zMax};
    return true;
}

// Resolves the indices into a flat list, three vertices to a triangle, with the oldest print
// first.
std::vector<FpVertex> AvFootprintCellTriangles(float x, float y) {
    std::vector<FpVertex> out;
    const Cell* cell = FindCell(int32_t(std::floor(x / FOOTPRINT_CELL)), int32_t(std::floor(y / FOOTPRINT_CELL)));
    if (cell)
        for (const Footprint& f : cell->fifo)
            for (uint16_t index : f.indices)
                out.push_back(cell->ring[index]);
    return out;
}

// ---- the map trail ---------------------------------------------------------

void AvMapTrailMark(const float pos[2]) {
    if (s_fp.trail.empty() || !pos || !std::isfinite(pos[0]) || !std::isfinite(pos[1]) || !Inside(pos[0], pos[1]))
        return;
    // The whole part is the cell, the fraction the place inside it.
    const float fx = (pos[0] - s_fp.rect.x0) / MAP_TRAIL_CELL, fy = (pos[1] - s_fp.rect.y0) / MAP_TRAIL_CELL;
    const auto col = int32_t(std::floor(fx)), row = int32_t(std::floor(fy));
    if (col < 0 || row < 0 || uint32_t(col) >= s_fp.columns || uint32_t(row) >= s_fp.rows)
        return;
    // A cell holds one mark, and the first one stays.
    if (s_fp.trail[size_t(row) * s_fp.columns + uint32_t(col)])
        return;
    // Marks outside these nine cells are at least one cell length away, so checking the neighbours
    // is enough to keep marks that far apart.
    for (int32_t y = row - 1; y <= row + 1; ++y)
        for (int32_t x = col - 1; x <= col + 1; ++x) {
            if (x < 0 || y < 0 || uint32_t(x) >= s_fp.columns || uint32_t(y) >= s_fp.rows)
                continue;
            const uint16_t word = s_fp.trail[size_t(y) * s_fp.columns + uint32_t(x)];
            if (!word)
                continue;
            // Undoes the packing below: bits 0 to 5 hold x and bits 6 to 11 hold y, in 63rds of a
            // cell.
            const float px = s_fp.rect.x0 + (float(x) + float(word & 63) / 63.0f) * MAP_TRAIL_CELL;
            const float py = s_fp.rect.y0 + (float(y) + float((word >> 6) & 63) / 63.0f) * MAP_TRAIL_CELL;
            const float dx = px - pos[0], dy = py - pos[1];
            if (dx * dx + dy * dy < MAP_TRAIL_CELL * MAP_TRAIL_CELL)
                return;
        }
    const auto ox = uint32_t(std::floor((fx - float(col)) * 63.0f)), oy = uint32_t(std::floor((fy - float(row)) * 63.0f));
    // The top bit keeps a mark in the cell's corner from reading as empty. Fractions of 0.5 and
    // 0.25 give ox 31 and oy 15, stored as 0x83DF.
    s_fp.trail[size_t(row) * s_fp.columns + uint32_t(col)] = uint16_t(0x8000 + (std::min(oy, 63u) << 6) + std::min(ox, 63u));
}

// The pointer leads into the live grid and holds until the next AvFootprintInit or
// AvFootprintShutdown. Without a trail it is null and both sizes are 0.
const uint16_t* AvGetMapImage(uint32_t* columns, uint32_t* rows) {
    if (columns)
        *columns = s_fp.columns;
    if (rows)
        *rows = s_fp.rows;
    return s_fp.trail.empty() ? nullptr : s_fp.trail.data();
}
