// The window of cells round the camera, the strips of a cell, their
// materials and the waves' animation.
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/materials/grmaterial.h"
#include "engine/gr/models/grfvf.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/map/shores/shore_internal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;
constexpr uint32_t VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr uint32_t MATERIAL_FLAGS = 64, SORT_ORDER = 6;
constexpr uint32_t LAYER_OP = 7, LAYER_FLAGS = 0x2962;
// This comes to 5: SetCenter's window runs from the centre cell less 5 up to, but not including,
// the centre cell plus 5, which fits the grid's 11 slots a side.
constexpr int32_t HALF = int32_t(SHORE_WINDOW) / 2;

// The upper edges are excluded, so a point on the edge between two cells belongs to one of them
// only.
bool InCell(const CVector2& p, float x0, float y0, float x1, float y1) {
    return x0 <= p.x && p.x < x1 && y0 <= p.y && p.y < y1;
}

// Sums the perpendiculars (-dy, dx) of the segments from i - 2 to i + 1 and scales the sum to
// length 1, which smooths the strip's outer edge round bends; longer segments weigh more. A loop
// of fewer than 8 points uses just the two segments that meet at the point. For a chain running
// along +x the result is (0, 1).
CVector2 Normal(const ShoreChain& chain, int32_t i) {
    const int32_t n = int32_t(chain.points.size());
    int32_t first = i - 2, last = i + 1;
    if (chain.loop && n < 8) {
        first = i - 1;
        last = i;
    }
    CVector2 sum = {0, 0};
    for (int32_t j = first; j <= last; ++j) {
        int32_t a = j;
        if (chain.loop) {
            // The remainder of a negative number is negative in C++, hence the second step: j = -2
            // with n = 10 gives -2, then 8.
            a = ((j % n) + n) % n;
        } else if (j < 0 || j + 1 >= n) {
            continue;
        }
        const CVector2& p = chain.points[size_t(a)];
        const CVector2& q = chain.points[size_t((a + 1) % n)];
        sum.x += -(q.y - p.y);
        sum.y += q.x - p.x;
    }
    const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y);
    // Segments that cancel out or have no length give a zero normal instead of a division by zero.
    return length > 0 ? CVector2{sum.x / length, sum.y / length} : CVector2{0, 0};
}

// A name that is empty, is not an archive file id or does not load falls back to a plain white
// texture.
HGrTexture ShoreTexture(const std::u16string& name) {
    if (!name.empty() && ExtractArchiveFileId(name.c_str())) {
        char narrow[64];
        StrToUtf8(narrow, name.c_str(), sizeof(narrow));
        if (HGrTexture t = GrTextureCreateFromFile(narrow, 0))
            return t;
    }
    const uint32_t white = 0xFFFFFFFF;
    return GrTextureCreateSolid(&white);
}

// Only archive files are read for their size: map data does not choose
// files on disk.
void AskDims(ShoreChain* chain) {
    // A width other than 0 marks the question as answered. The failure branch stores 128 as well,
    // so a bad texture is read and logged once per chain, not for each cell built.
    if (chain->texDims[0])
        return;
    void** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{};
    if (!chain->m_texture.empty() && ExtractArchiveFileId(chain->m_texture.c_str()) &&
        GrImageReadFile(chain->m_texture.c_str(), &bits, nullptr, &format, &dims, &levels) && dims.x && dims.y) {
        chain->texDims[0] = dims.x;
        chain->texDims[1] = dims.y;
    } else {
        LogMsg(LOG_SEVERITY_ERROR, "Could not get texture dimensions for shore texture.\n");
        chain->texDims[0] = chain->texDims[1] = 128;
    }
    GrImageFree(bits);
}

// Tries the two-stage pass material first and falls back to the layered one. The slot is the
// strip's submodel number, so that Apply can move each strip's texture on its own.
HGrMaterial Material(ShoreMap* m, HGrTexture texture, int32_t slot) {
    if (m->materialFlags) {
        const uint32_t bufferOp = 7, stageCount = 2;
        const uint32_t argMask[2] = {0x0C03, 0x0C};
        const HGrTexture textures[2] = {texture, nullptr};
        const uint32_t colorOps[2] = {0x0D, 0x0D}, alphaOps[2] = {0x0D, 0x0D};
        const uint32_t flags[2] = {0x2900, 0};
        const int32_t arrays[2] = {0, 0}, transforms[2] = {slot, -1};
        HGrMaterial pass = GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, argMask, textures, colorOps, alphaOps,
                                                  flags, arrays, transforms, MATERIAL_FLAGS, SORT_ORDER);
        // The first material built for a map decides for the later ones. materialFlags goes from 1
        // to 2 when the device accepts the pass, and to 0 when it does not, after which calls go
        // straight to the layered material.
        if (m->materialFlags & 1) {
            m->materialFlags &= ~1u;
            if (pass && GrDeviceValidateMaterial(nullptr, pass)) {
                m->materialFlags |= 2;
            } else {
                m->materialFlags &= ~2u;
                if (pass)
                    HandleClose(pass);
                pass = nullptr;
            }
        }
        if (pass)
            return pass;
    }
    const uint32_t op = LAYER_OP, flags = LAYER_FLAGS;
    return GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, &slot, MATERIAL_FLAGS, SORT_ORDER);
}

// Gives the cell one submodel for each strip of each chain that reaches it. The geosets, materials
// and periods grow together, so one index stands for the same submodel in all three and Animate
// can pair a period with its strip.
void BuildCell(ShoreLayer* shore, int32_t gx, int32_t gy, ShoreCell* cell) {
    ShoreMap& m = shore->map;
    const float cx0 = m.rect.x0 + SHORE_CELL_SIZE * float(gx), cy0 = m.rect.y0 + SHORE_CELL_SIZE * float(gy);
    const float cx1 = cx0 + SHORE_CELL_SIZE, cy1 = cy0 + SHORE_CELL_SIZE;
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    for (ShoreChain& chain : shore->chains) {
        if (!(chain.x0 < cx1 && chain.x1 > cx0 && chain.y0 < cy1 && chain.y1 > cy0))
            continue;
        AskDims(&chain);
        for (const ShoreStrip& strip : ShoreBuildStrips(chain, cx0, cy0, cx1, cy1)) {
            HGrGeoset geoset = GrGeosetCreate(uint32_t(strip.vertices.size()), VERTEX_FORMAT, strip.vertices.data(),
                                              uint32_t(strip.indices.size()), strip.indices.data(), 0);
            if (!geoset)
                continue;
            HGrTexture texture = ShoreTexture(chain.m_texture);
            HGrMaterial material = Material(&m, texture, int32_t(geosets.size()));
            HandleClose(texture);
            if (!material) {
                // A strip without a material is dropped before anything is pushed, which keeps the
                // three lists in step.
                HandleClose(geoset);
                continue;
            }
            geosets.push_back(geoset);
            materials.push_back(material);
            cell->periods.push_back(ShorePeriod(chain.frequency));
        }
    }
    if (!geosets.empty()) {
        cell->modelA = GrModelCreate(uint32_t(geosets.size()), geosets.data(), materials.data(), nullptr, nullptr);
        // The clone has the same submodels in the same order, so the cell's periods serve both
        // models.
        cell->modelB = cell->modelA ? GrModelClone(cell->modelA) : nullptr;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        for (HGrModel model : {cell->modelA, cell->modelB})
            if (model)
                GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    // The local handles are closed whether or not a model came of them.
    for (HGrGeoset g : geosets)
        HandleClose(g);
    for (HGrMaterial mt : materials)
        HandleClose(mt);
    // Without model A there is nothing to animate, so the cell goes back to looking empty.
    if (!cell->modelA)
        cell->periods.clear();
}

bool Contains(const ShoreWindowRect& r, int32_t x, int32_t y) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; }

// Moves the window to a new centre cell, cut off at the map's edges: centre 2 gives columns 0 to
// 6, and centre 32 on a map of 32 columns gives 27 to 31.
void SetCenter(ShoreLayer* shore, int32_t cx, int32_t cy) {
    ShoreMap& m = shore->map;
    ShoreWindowRect next;
    next.x0 = std::max(cx - HALF, 0);
    next.y0 = std::max(cy - HALF, 0);
    next.x1 = std::min(cx + HALF, m.columns);
    next.y1 = std::min(cy + HALF, m.rows);
    const ShoreWindowRect old = m.active;
    // On a map 4 cells a side each centre gives the same window, so nothing is rebuilt.
    if (next.x0 == old.x0 && next.y0 == old.y0 && next.x1 == old.x1 && next.y1 == old.y1)
        return;
    // Kept cells move to their place in the new window with their models;
    // the others go, and the new ones are built.
    ShoreCell grid[SHORE_WINDOW * SHORE_WINDOW];
    for (int32_t gy = old.y0; gy < old.y1; ++gy)
        for (int32_t gx = old.x0; gx < old.x1; ++gx) {
            // A slot counts from the window's corner, not the map's. With the corner at column 10,
            // map column 12 is slot 2; once the corner moves to 11 it is slot 1.
            const uint32_t ox = uint32_t(gx - m.originX), oy = uint32_t(gy - m.originY);
            ASSERT_MSG(ox < SHORE_WINDOW, "offset.x < m_gridDims.x");
            ASSERT_MSG(oy < SHORE_WINDOW, "offset.y < m_gridDims.y");
            ShoreCell& cell = m.m_grid[ox + SHORE_WINDOW * oy];
            if (Contains(next, gx, gy))
                grid[uint32_t(gx - next.x0) + SHORE_WINDOW * uint32_t(gy - next.y0)] = std::move(cell);
            else
                IShoreFreeCell(&cell);
            // The old slot must not go on naming models that now belong to the new grid or are
            // closed already.
            cell = ShoreCell{};
        }
    for (uint32_t i = 0; i < SHORE_WINDOW * SHORE_WINDOW; ++i)
        m.m_grid[i] = std::move(grid[i]);
    // The origin has to equal the active window's corner, since ShoreGetModels and the next move
    // find their cells by it.
    m.originX = next.x0;
    m.originY = next.y0;
    m.active = next;
    // Only cells outside the old window are built. Away from the map's edges the window is 10
    // cells a side, so a step of one column builds 10 cells.
    for (int32_t gy = next.y0; gy < next.y1; ++gy)
        for (int32_t gx = next.x0; gx < next.x1; ++gx)
            if (!Contains(old, gx, gy))
                BuildCell(shore, gx, gy, &m.m_grid[uint32_t(gx - next.x0) + SHORE_WINDOW * uint32_t(gy - next.y0)]);
}

void SetCamera(ShoreLayer* shore, const CVector3& camera) {
    ShoreMap& m = shore->map;
    float x = camera.x, y = camera.y;
    // A camera that is not finite is ignored and the last position kept; NaN would pass through
    // the clamp and has no valid conversion to a cell number.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    x = std::clamp(x, m.rect.x0, m.rect.x1);
    y = std::clamp(y, m.rect.y0, m.rect.y1);
    if (x == m.camera.x && y == m.camera.y)
        return;
    // The window moves only when the camera changes cell: from a map edge at 0, going from x =
    // 3000 to 3100 passes from cell 0 to cell 1. On a map from 0 to 12288 the camera starts at
    // (-12288, 24576), cells -4 and 8, which no clamped position shares.
    const int32_t oldX = int32_t(std::floor((m.camera.x - m.rect.x0) / SHORE_CELL_SIZE));
    const int32_t oldY = int32_t(std::floor((m.camera.y - m.rect.y0) / SHORE_CELL_SIZE));
    m.camera = {x, y, camera.z};
    const int32_t cx = int32_t(std::floor((x - m.rect.x0) / SHORE_CELL_SIZE));
    const int32_t cy = int32_t(std::floor((y - m.rect.y0) / SHORE_CELL_SIZE));
    if (cx != oldX || cy != oldY)
        SetCenter(shore, cx, cy);
}

// Sets one submodel's texture shift and colour for a phase. A cell whose clone failed passes a
// null model B, which is skipped here.
void Apply(const ShoreMap& m, HGrModel model, uint32_t submodel, float phase, float offset) {
    if (!model)
        return;
    float position = 0, alpha = 0;
    ShorePhaseLook(phase, &position, &alpha);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    // The wave's position from 0 to 1 becomes a shift of -1 to 0.0625 across the strip, while
    // offset shifts the texture along it.
    const GrVector3 shift = {offset, position * 1.0625f - 1, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &shift);
    GrModelSetTexTransform(model, submodel);
    // The back end moves a stage's coordinates by the slot's texture
    // projection: without one the roll would take whatever the draw before
    // left there.
    GrTransformPush(GR_TRANSFORM_TEXTURE_PROJECTION);
    GrTransformLoad(GR_TRANSFORM_TEXTURE_PROJECTION, GrTransformGetCurrent(GR_TRANSFORM_TEXTURE));
    GrModelSetTexProjection(model, submodel);
    GrTransformPop(GR_TRANSFORM_TEXTURE_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    // The fraction is cut off, so an alpha of 0.5 becomes 127. It goes in the top byte, above the
    // red, green and blue that ShoreSetLight left in m.colour.
    const uint32_t a = uint32_t(std::floor(std::clamp(alpha * 255, 0.0f, 255.0f)));
    const uint32_t colour = a << 24 | uint32_t(m.colour[2]) << 16 | uint32_t(m.colour[1]) << 8 | m.colour[0];
    GrModelSetSubmodelColor(model, submodel, &colour);
}

// Runs the clock forward and gives each built cell its height and wave look. An elapsed time that
// is negative or not finite is left out, as one NaN would stay in the clock for good.
void Animate(ShoreLayer* shore, float elapsed, float waterLevel) {
    ShoreMap& m = shore->map;
    if (std::isfinite(elapsed) && elapsed > 0)
        m.waveClock += elapsed;
    // Up is -z, so the strips follow the water up but not below 0: a level of -20 lifts them by
    // 20, and a level of 5 leaves them at 0.
    const float lift = std::isfinite(waterLevel) ? std::min(waterLevel, 0.0f) : 0;
    GrTransformPush(GR_TRANSFORM_WORLD);
    for (ShoreCell& cell : m.m_grid) {
        if (!cell.modelA)
            continue;
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        const GrVector3 at = {0, 0, lift};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
        GrModelSetTransform(cell.modelA, 0);
        if (cell.modelB)
            GrModelSetTransform(cell.modelB, 0);
        // Model B runs half a period ahead on the same clock and is shifted by -0.65 along the
        // strip.
        for (uint32_t i = 0; i < cell.periods.size(); ++i) {
            Apply(m, cell.modelA, i, ShorePhase(m.waveClock, cell.periods[i], false), 0);
            Apply(m, cell.modelB, i, ShorePhase(m.waveClock, cell.periods[i], true), -0.65f);
        }
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

}  // namespace

// Leaves the cell empty with null handles, so freeing it again closes nothing.
void IShoreFreeCell(ShoreCell* cell) {
    if (cell->modelA)
        HandleClose(cell->modelA);
    if (cell->modelB)
        HandleClose(cell->modelB);
    *cell = ShoreCell{};
}

// A frequency of 0.25 gives 4 seconds; 1e-39 would give 1e39, beyond a float, and so gives 0.
float ShorePeriod(float frequency) {
    // A frequency from the chunk so small that its period overflows stands
    // still, as frequency 0 does: half a period of infinity is no number.
    const float period = frequency != 0 ? 1 / frequency : 0;
    return std::isfinite(period) ? period : 0;
}

float ShorePhase(float clock, float period, bool second) {
    if (period == 0)
        return 0.5f;
    const float t = second ? (period / 2 + clock) / period : clock / period;
    return t - std::floor(t);
}

// Up to phase 0.5 the position climbs from 0 to 1 while alpha stays near 0.5 and rises late to
// 0.9. After it the position falls back to about 0.71 and alpha fades to 0. Both halves give
// position 1 and alpha 0.9 at 0.5, so the look does not jump there.
void ShorePhaseLook(float c, float* position, float* alpha) {
    if (c < 0.5f) {
        *alpha = std::pow(2 * c, 8.0f) * 0.4f + 0.5f;
        *position = std::sin(c * PI);
    } else {
        const float e = std::cos((c - 0.5f) * PI);
        *alpha = e * 0.9f;
        *position = std::cos((c - 0.5f) * PI * 0.5f);
    }
}

// Walks the chain and builds a quad for each segment whose first point lies in the cell, even if
// the segment then leaves it, so neighbouring cells do not draw it twice. Quads in a run share
// vertex pairs: each segment adds the pair at its start and relies on the next segment, or the end
// of the run, for the other.
std::vector<ShoreStrip> ShoreBuildStrips(const ShoreChain& chain, float cx0, float cy0, float cx1, float cy1,
                                         uint32_t maxVertices) {
    ASSERT_MSG(chain.points.size() >= 2, "pointCount >= 2");
    std::vector<ShoreStrip> sets(1);
    const uint32_t n = uint32_t(chain.points.size());
    const float texHeight = float(chain.texDims[1] ? chain.texDims[1] : 128);
    const float texWidth = float(chain.texDims[0] ? chain.texDims[0] : 128);
    // A texel covers 96 / 112 of a map unit, both here and in the step of u below: a texture 128
    // high makes a strip about 109.7 units wide.
    const float w = texHeight * 96 / 112;
    // The edge on the chain lies one unit above its height and the outer edge at half that: height
    // -10 gives -11 and -5.5.
    const float zn = chain.height - 1, zf = (chain.height - 1) / 2;
    const uint32_t nearAlpha = uint32_t(std::floor(chain.opacity * 255));
    const uint32_t segments = chain.loop ? n : n - 1;
    float u = 0;
    bool inRun = false;
    // A set needs room for at least one quad of 4 vertices. With 8, three quads share four pairs
    // before a new set starts.
    maxVertices = std::max(maxVertices, 8u);
    // The outer vertex comes first and is fully transparent, then the one on the chain, so even
    // indices are outer and odd ones lie on the line. nearFades makes the inner vertex transparent
    // too, at the ends of an open chain.
    const auto pair = [&](ShoreStrip* s, uint32_t i, bool nearFades) {
        const CVector2& p = chain.points[i % n];
        const CVector2 normal = Normal(chain, int32_t(i % n));
        const uint32_t nearColour = (nearFades ? 0u : nearAlpha) << 24 | 0xFFFFFF;
        s->vertices.push_back({p.x + normal.x * w, p.y + normal.y * w, zf, 0x00FFFFFF, u, 1});
        s->vertices.push_back({p.x, p.y, zn, nearColour, u, 0});
    };
    for (uint32_t i = 0; i < segments; ++i) {
        const CVector2& p = chain.points[i];
        const CVector2& q = chain.points[(i + 1) % n];
        if (!InCell(p, cx0, cy0, cx1, cy1)) {
            inRun = false;
            continue;
        }
        // A set full before this segment's quad ends the run there and
        // carries it on in a new set.
        if (sets.back().vertices.size() + 4 > maxVertices) {
            // A run already closed has its end pair, so only an open one needs a pair here to
            // complete its last quad.
            if (inRun)
                pair(&sets.back(), i, !chain.loop && i == n - 1);
            sets.emplace_back();
        }
        ShoreStrip& s = sets.back();
        const uint16_t b = uint16_t(s.vertices.size());
        pair(&s, i, !chain.loop && i == 0);
        // Vertices b + 2 and b + 3 do not exist yet. Each path out of this segment must add them
        // next, or the indices would point past the set.
        s.indices.insert(s.indices.end(), {b, uint16_t(b + 3), uint16_t(b + 1), b, uint16_t(b + 2), uint16_t(b + 3)});
        const float dx = q.x - p.x, dy = q.y - p.y;
        u += std::sqrt(dx * dx + dy * dy) / 96 * 112 / texWidth;
        inRun = true;
        const bool last = i + 1 == segments;
        if (last || !InCell(q, cx0, cy0, cx1, cy1)) {
            // On the last segment of a loop i + 1 equals n and pair wraps to point 0, while u
            // carries on from the full length.
            pair(&s, i + 1, !chain.loop && i + 1 == n - 1);
            inRun = false;
        }
    }
    for (ShoreStrip& s : sets) {
        // The second triangle of each quad faces down: its first two
        // vertices change places where it would face up.
        for (size_t k = 0; k + 6 <= s.indices.size(); k += 6) {
            // a and b are the quad's two outer vertices, taken by reference. A swap also changes
            // them for quads that share them, so the result depends on going through the quads in
            // order.
            ShoreVertex& a = s.vertices[s.indices[k + 3]];
            ShoreVertex& b = s.vertices[s.indices[k + 4]];
            const ShoreVertex& c = s.vertices[s.indices[k + 5]];
            const float ux = c.x - b.x, uy = c.y - b.y, uz = c.z - b.z;
            const float vx = a.x - b.x, vy = a.y - b.y, vz = a.z - b.z;
            // The z of the cross product tells which way the triangle faces. For points (0, 0) and
            // (1, 0) with normal (0, 1) it is -w, so a straight strip is left as it is.
            const float nz = ux * vy - uy * vx;
            (void)uz;
            (void)vz;
            if (nz >= 0)
                std::swap(a, b);
        }
    }
    // The list starts with one empty set, which remains when no segment starts in the cell.
    std::erase_if(sets, [](const ShoreStrip& s) { return s.vertices.empty(); });
    return sets;
}

// The camera goes first, so that cells built in this call get their height and wave look before
// they are drawn.
void ShoreUpdate(ShoreLayer* shore, float elapsed, float waterLevel, const CVector3& camera) {
    ASSERT_MSG(shore, "shore");
    SetCamera(shore, camera);
    Animate(shore, elapsed, waterLevel);
}

// Lists rows from the highest y down, with model A before model B in each cell. The handles are
// the cells' own: after an update that moves the window, the layer may have closed them, so the
// list should be gathered anew.
void ShoreGetModels(ShoreLayer* shore, TArray<HGrModel>* models, ShoreVisibleFn visible, void* context) {
    ASSERT_MSG(shore, "shore");
    ShoreMap& m = shore->map;
    m.drawList.SetCount(0);
    for (int32_t gy = m.active.y1 - 1; gy >= m.active.y0; --gy)
        for (int32_t gx = m.active.x0; gx < m.active.x1; ++gx) {
            if (visible && !visible(context, gx, gy))
                continue;
            const ShoreCell& cell = m.m_grid[uint32_t(gx - m.originX) + SHORE_WINDOW * uint32_t(gy - m.originY)];
            if (cell.modelA)
                m.drawList.Add(cell.modelA);
            if (cell.modelB)
                m.drawList.Add(cell.modelB);
        }
    models->Append(m.drawList.Ptr(), m.drawList.Count());
}
