// Streaming: per level a window of populated cells around the eye, moved
// as the eye crosses the level's cells; the draw lists sorted by the map's
// visibility grids; the plants animated and faded by distance and when they
// stand between the eye and the target; and the export of every plant for
// the path and sight builds.
#include "core/error/error.h"
#include "engine/map/props/prmodelcalls.h"
#include "engine/map/zones/zncardprograms.h"
#include "engine/map/zones/zntypes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t TILE_JUMP = 32;   // a larger move re-centres every level
// Small speed differences handed out in turn by ZonesRender, so that neighbours in the list do not
// move in step; their mean is 1.00125.
constexpr float ANIMATION_FACTORS[4] = {1.0f, 1.01f, 0.99f, 1.005f};
constexpr uint32_t ANIMATE_REFLECTION = 2;
// A fully shown plant must block the view for 1.5 seconds before it fades; from 1 down to 0.2 at 2
// a second then takes 0.4 seconds. Once it no longer blocks, it holds until the delay is back at
// 0.5 and returns at 4 a second, and the full delay is restored only when it is opaque again. This
// keeps a plant at the edge of the view line from flickering.
constexpr float FADE_DELAY = 1.5f;
constexpr float FADE_REFILL = 0.5f;
constexpr float FADE_OUT_RATE = 2.0f;
constexpr float FADE_IN_RATE = 4.0f;
constexpr float FADE_MIN_OPACITY = 0.2f;
constexpr float BLOCKING_HEIGHT = 36.0f;

// Rounds down instead of toward zero, for positive b: -1 over 2 gives -1, where plain division
// gives 0 and would put a tile left of the grid into its first column.
int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A cell keeps its slot while the window moves, so nothing is shifted: with side 10, x = 7 and x =
// -3 both use 7. Cells a full side apart share a slot, so the window must not be wider than side,
// and the old cell must be emptied before the new one is stored.
size_t RingIndex(const ZoneWindow& w, int32_t x, int32_t y) {
    const int32_t rx = ((x % w.side) + w.side) % w.side, ry = ((y % w.side) + w.side) % w.side;
    return size_t(ry) * size_t(w.side) + size_t(rx);
}

bool Inside(const ZoneWindow& w, int32_t x, int32_t y) { return x >= w.x0 && x < w.x1 && y >= w.y0 && y < w.y1; }

// Closes a cell's models and gives its run back. The word packs the first index, the slots and the
// count, and 0 means empty, which is why a stored cell has at least one plant.
void EmptyCell(Zones* zones, ZoneWindow& w, int32_t x, int32_t y) {
    uint32_t& word = w.words[RingIndex(w, x, y)];
    if (!word)
        return;
    const uint32_t count = word >> ZONE_CELL_COUNT_SHIFT;
    const uint32_t first = word & ZONE_CELL_INDEX_MASK;
    ASSERT(count >= 1 && count <= SLOTS_PER_CHUNK);
    // There is one pool per run length, so a cell of 3 plants lives in runs[2].
    ZoneProp* plants = &zones->runs[count - 1][first];
    for (uint32_t i = 0; i < count; ++i) {
        if (plants[i].model)
            PropsModel()->Close(plants[i].model);
        plants[i] = ZoneProp{};
    }
    // The run goes to the free list of its own length, where ZonesStoreCell can reuse it without
    // growing the pool.
    zones->freeRuns[count - 1].push_back(first);
    word = 0;
}

// The horizontal distance at which a level's plants are gone.
float FarReach(const Zones* zones, uint32_t level) {
    // The eye may stand anywhere within the centre cell, so from level 1 up only half - 1 whole
    // cells are sure to lie ahead on every side. Plants fade to nothing within that distance,
    // before their cell can leave the window.
    return float(zones->windows[level].half - 1) * ZonesCellSize(level);
}

// Looks up a cell's bit in a visibility grid. Without a grid or layer everything counts as
// visible, while a cell outside an existing grid counts as hidden.
bool CellVisible(const Zones* zones, const ZonesVisGrid* vis, uint32_t visLevel, uint32_t layer, uint32_t level,
                 int32_t cx, int32_t cy) {
    if (!vis || !vis->layers[visLevel][layer])
        return true;
    const float s = ZonesCellSize(level);
    // The middle of the cell is sampled, so rounding cannot push it over a border. Rows are
    // counted down from the top of the map, hence y1 - wy.
    const float wx = (float(cx) + 0.5f) * s, wy = (float(cy) + 0.5f) * s;
    const int32_t tileCol = int32_t(std::floor((wx - zones->rect.x0) / ZONE_CELL_SIZE));
    const int32_t tileRow = int32_t(std::floor((zones->rect.y1 - wy) / ZONE_CELL_SIZE));
    const int32_t side = 2 << visLevel;
    const int32_t c = FloorDiv(tileCol - vis->originX, side), r = FloorDiv(tileRow - vis->originY, side);
    if (c < 0 || r < 0 || uint32_t(c) >= vis->cells[visLevel] || uint32_t(r) >= vis->cells[visLevel])
        return false;
    // Each word holds 32 columns: column 37 is bit 5 of the second word in its row.
    const uint32_t word = vis->layers[visLevel][layer][size_t(r) * vis->wordsPerRow[visLevel] + uint32_t(c) / 32];
    return (word >> (uint32_t(c) % 32)) & 1u;
}

// Fills the draw lists, index 0 for the normal pass and 1 for the reflection. They hold pointers
// into zones->runs, which may move when a cell is stored, so they must be rebuilt after every
// populated cell and before drawing.
void RebuildLists(Zones* zones, const ZonesVisGrid* vis) {
    for (uint32_t pass = 0; pass < 2; ++pass) {
        zones->lists[pass].clear();
        zones->clusterLists[pass].clear();
    }
    // Level 0 plants are not listed one by one; they are drawn through the clusters.
    for (uint32_t level = 1; level < ZONE_LEVEL_COUNT; ++level) {
        ZoneWindow& w = zones->windows[level];
        for (int32_t y = w.y0; y < w.y1; ++y) {
            for (int32_t x = w.x0; x < w.x1; ++x) {
                uint32_t count = 0, slots = 0;
                ZoneProp* plants = ZonesCellPlants(zones, level, x, y, &count, &slots);
                if (!plants)
                    continue;
                for (uint32_t pass = 0; pass < 2; ++pass)
                    if (CellVisible(zones, vis, level - 1, pass, level, x, y))
                        for (uint32_t i = 0; i < count; ++i)
                            zones->lists[pass].push_back(&plants[i]);
            }
        }
    }
    for (auto& [key, cluster] : zones->clusters) {
        // A cluster covers 4 x 4 level 0 cells, the size of one level 2 cell, so it is looked up
        // as one.
        for (uint32_t pass = 0; pass < 2; ++pass)
            if (cluster->model && CellVisible(zones, vis, 1, pass, 2, cluster->bx, cluster->by))
                zones->clusterLists[pass].push_back(cluster.get());
    }
}

// Sets a plant's opacity from its distance and, closer in, from whether it hides the target. It
// must run right after the plant's Animate call: the models from grFirst to the end of the array
// are taken to be this plant's.
void UpdateOpacity(Zones* zones, ZoneProp* plant, float timeStep, uint32_t grFirst, TArray<HGrModel>* models) {
    const ZoneLayer& layer = *plant->layer;
    const ZoneModel& model = *plant->zoneModel;
    float b = layer.viewDistance;
    if (std::isfinite(model.viewDistance))
        b = std::max(b, model.viewDistance);
    const float R = FarReach(zones, plant->mipLevel);
    const float dx = plant->position.x - zones->eye.x, dy = plant->position.y - zones->eye.y;
    const float D = std::sqrt(dx * dx + dy * dy);
    float o = plant->opacity;
    if (D > b) {
        // Falls in a straight line from the view distance b to the far reach R: with b 3000 and R
        // 4000, a plant at 3250 gets 0.75. The test on R > b avoids a division by zero.
        o = R > b ? std::clamp((R - D) / (R - b), 0.0f, 1.0f) : 0.0f;
    } else if (plant->mipLevel == 1) {
        o = 1;
    } else {
        bool blocked = false;
        const ZoneModelRecord* record = model.record;
        if (zones->enabled && plant->grAdded && record && !record->neverFades && record->height > BLOCKING_HEIGHT) {
            float t1 = 0, t2 = 0;
            const CVector2 start{zones->eye.x, zones->eye.y};
            const CVector2 along{zones->target.x - zones->eye.x, zones->target.y - zones->eye.y};
            // A flat test of the eye-to-target segment against a circle of the layer's spacing
            // comes first, so the costly ray tests run only for plants near that line.
            if (MathIntersectSegmentCircle({plant->position.x, plant->position.y, layer.spacing}, start, along, &t1,
                                           &t2)) {
                const GrVector3 origin{zones->eye.x, zones->eye.y, zones->eye.z};
                const GrVector3 direction{zones->viewDir.x, zones->viewDir.y, zones->viewDir.z};
                for (uint32_t i = grFirst; i < models->Count() && !blocked; ++i) {
                    // Reset for each model, since the call is given a pointer to it.
                    float nearest = zones->viewLength;
                    if (GrModelIntersectRay((*models)[i], &origin, &direction, 0, &nearest, 0))
                        blocked = true;
                }
            }
        }
        if (blocked) {
            // While some delay is left it is only run down; the opacity starts to fall once it
            // reaches 0.
            if (plant->delay == 0)
                o = std::max(o - FADE_OUT_RATE * timeStep, FADE_MIN_OPACITY);
            else
                plant->delay = std::max(plant->delay - timeStep, 0.0f);
        } else if (plant->delay < FADE_REFILL) {
            plant->delay = std::min(plant->delay + timeStep, FADE_REFILL);
        } else {
            o = std::min(o + FADE_IN_RATE * timeStep, 1.0f);
            if (o >= 1)
                plant->delay = FADE_DELAY;
        }
    }
    ASSERT_MSG(o <= 1.0f, "prop->opacity <= 1.0f");
    ASSERT_MSG(o >= 0.0f, "prop->opacity >= 0.0f");
    // The model is told only of changes; 1 is sent as 255 and 0.2 as 51.
    if (o != plant->opacity) {
        plant->opacity = o;
        if (plant->model)
            PropsModel()->SetFade(plant->model, uint8_t(std::lround(o * 255)));
    }
}

}  // namespace

// Packs two cell coordinates into one key. A negative b sets all of its 32 bits and so flips the
// low four bits of a, but keys stay distinct while b lies within 2^27 of zero.
uint64_t ZonesKey(int32_t a, int32_t b) { return (uint64_t(uint32_t(a)) << 28) ^ uint64_t(uint32_t(b)); }

// Returns null with both counts 0 for a cell that is empty or outside the window. The pointer is
// good only until cells are next stored or released.
ZoneProp* ZonesCellPlants(Zones* zones, uint32_t level, int32_t cx, int32_t cy, uint32_t* count, uint32_t* slots) {
    const ZoneWindow& w = zones->windows[level];
    *count = 0;
    *slots = 0;
    if (!Inside(w, cx, cy))
        return nullptr;
    const uint32_t word = w.words[RingIndex(w, cx, cy)];
    if (!word)
        return nullptr;
    *count = word >> ZONE_CELL_COUNT_SHIFT;
    ASSERT_MSG(*count <= SLOTS_PER_CHUNK, "*propCount <= SLOTS_PER_CHUNK");
    *slots = (word >> ZONE_CELL_SLOTS_SHIFT) & 0x1F;
    return &zones->runs[*count - 1][word & ZONE_CELL_INDEX_MASK];
}

// Copies the plants into a run, which from then on holds their models; EmptyCell closes them. The
// cell must be empty beforehand, as its word is overwritten without freeing an earlier run.
// Nothing is stored for a count of 0 or a cell outside the window.
void ZonesStoreCell(Zones* zones, uint32_t level, int32_t cx, int32_t cy, const ZoneProp* props, uint32_t count,
                    uint32_t slots) {
    ASSERT_MSG(count <= SLOTS_PER_CHUNK, "*propCount <= SLOTS_PER_CHUNK");
    ZoneWindow& w = zones->windows[level];
    if (!count || !Inside(w, cx, cy))
        return;
    std::vector<ZoneProp>& run = zones->runs[count - 1];
    std::vector<uint32_t>& free = zones->freeRuns[count - 1];
    uint32_t first;
    if (!free.empty()) {
        first = free.back();
        free.pop_back();
    } else {
        first = uint32_t(run.size());
        ASSERT(first + count <= ZONE_CELL_INDEX_MASK);
        // Growing the pool may move every plant in it, which leaves the draw lists stale until
        // RebuildLists.
        run.resize(run.size() + count);
    }
    std::copy(props, props + count, run.begin() + first);
    w.words[RingIndex(w, cx, cy)] = first | (slots << ZONE_CELL_SLOTS_SHIFT) | (count << ZONE_CELL_COUNT_SHIFT);
}

// The opacity by distance alone, as in UpdateOpacity but without the fading of plants that hide
// the target.
float ZonesPlantOpacityAt(const Zones* zones, const ZoneProp& prop) {
    const float R = FarReach(zones, prop.mipLevel);
    const float dx = prop.position.x - zones->eye.x, dy = prop.position.y - zones->eye.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 >= R * R)
        return 0;
    const float D = std::sqrt(d2);
    float b = prop.layer->viewDistance;
    if (std::isfinite(prop.zoneModel->viewDistance))
        b = std::max(b, prop.zoneModel->viewDistance);
    if (D > b)
        return R > b ? std::clamp((R - D) / (R - b), 0.0f, 1.0f) : 0.0f;
    return 1;
}

// Moves a level's window and touches only the difference: going from columns 0 to 9 to columns 4
// to 13 empties 0 to 3 and populates 10 to 13. The window is clipped to the map, and one wholly
// outside it becomes empty.
void ZonesRecentre(Zones* zones, uint32_t level, int32_t cx, int32_t cy) {
    ZoneWindow& w = zones->windows[level];
    const float s = ZonesCellSize(level);
    const int32_t mx0 = int32_t(std::floor(zones->rect.x0 / s)), my0 = int32_t(std::floor(zones->rect.y0 / s));
    const int32_t mx1 = int32_t(std::ceil(zones->rect.x1 / s)), my1 = int32_t(std::ceil(zones->rect.y1 / s));
    int32_t x0 = std::max(cx - w.half, mx0), y0 = std::max(cy - w.half, my0);
    int32_t x1 = std::min(cx + w.half, mx1), y1 = std::min(cy + w.half, my1);
    if (x0 >= x1 || y0 >= y1)
        x0 = x1 = y0 = y1 = 0;
    if (x0 == w.x0 && y0 == w.y0 && x1 == w.x1 && y1 == w.y1)
        return;
    const int32_t ox0 = w.x0, oy0 = w.y0, ox1 = w.x1, oy1 = w.y1;
    auto inNew = [&](int32_t x, int32_t y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
    auto inOld = [&](int32_t x, int32_t y) { return x >= ox0 && x < ox1 && y >= oy0 && y < oy1; };
    // Leaving cells must go first, since the arriving ones reuse their ring slots.
    for (int32_t y = oy0; y < oy1; ++y)
        for (int32_t x = ox0; x < ox1; ++x)
            if (!inNew(x, y))
                EmptyCell(zones, w, x, y);
    if (level == 0) {
        // The shift by 2 turns cells into clusters and rounds down for negative ones too. A
        // cluster is kept as long as the new window still touches one of its cells.
        for (int32_t by = oy0 >> 2; by <= (oy1 - 1) >> 2 && oy0 < oy1; ++by)
            for (int32_t bx = ox0 >> 2; bx <= (ox1 - 1) >> 2 && ox0 < ox1; ++bx)
                if (!(bx >= x0 >> 2 && bx <= (x1 - 1) >> 2 && by >= y0 >> 2 && by <= (y1 - 1) >> 2 && x0 < x1))
                    ZonesReleaseCluster(zones, bx, by);
    }
    // The new bounds must be set before populating, because ZonesStoreCell ignores cells outside
    // the window.
    w.x0 = x0;
    w.y0 = y0;
    w.x1 = x1;
    w.y1 = y1;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (!inOld(x, y))
                ZonesPopulateCell(zones, level, x, y);
    // Clusters are built only once all cells of the new window are populated, and not at all
    // during an export.
    if (level == 0 && !zones->exporting && x0 < x1) {
        for (int32_t by = y0 >> 2; by <= (y1 - 1) >> 2; ++by)
            for (int32_t bx = x0 >> 2; bx <= (x1 - 1) >> 2; ++bx)
                if (!zones->clusters.count(ZonesKey(bx, by)))
                    ZonesBuildCluster(zones, bx, by);
    }
}

// Empties the windows, clusters and pools. The cells go before the pools are cleared, or their
// models would never be closed, and the lists are cleared because they point into those pools.
void ZonesReleaseAll(Zones* zones) {
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        ZoneWindow& w = zones->windows[level];
        for (int32_t y = w.y0; y < w.y1; ++y)
            for (int32_t x = w.x0; x < w.x1; ++x)
                EmptyCell(zones, w, x, y);
        w.x0 = w.y0 = w.x1 = w.y1 = 0;
    }
    // This ends only because releasing a cluster takes it out of the map.
    while (!zones->clusters.empty()) {
        const ZoneCluster& c = *zones->clusters.begin()->second;
        ZonesReleaseCluster(zones, c.bx, c.by);
    }
    for (uint32_t k = 0; k < SLOTS_PER_CHUNK; ++k) {
        zones->runs[k].clear();
        zones->freeRuns[k].clear();
    }
    zones->lists[0].clear();
    zones->lists[1].clear();
    zones->clusterLists[0].clear();
    zones->clusterLists[1].clear();
    // With no known tile the next ZonesUpdate counts as a jump and refills every window; until
    // then ZonesRender must not be called.
    zones->haveTile = false;
    zones->propsInvalid = true;
}

void ZonesInitialBuild(Zones* zones) {
    ZonesBuildAtlas(zones);
    zones->built = true;
}

// Must run before ZonesRender, and again after anything that sets propsInvalid. It moves the
// windows, then rebuilds the lists, and last lights the clusters.
void ZonesUpdate(Zones* zones, const CVector3& eye, const CVector3& target, const ZonesVisGrid* vis) {
    if (!zones->built)
        ZonesInitialBuild(zones);
    const bool moved = eye.x != zones->eye.x || eye.y != zones->eye.y || eye.z != zones->eye.z ||
                       target.x != zones->target.x || target.y != zones->target.y || target.z != zones->target.z;
    zones->eye = eye;
    zones->target = target;
    bool windowMoved = false;
    // Converting a NaN or huge float to an integer is undefined, so for such an eye the windows
    // stay where they are.
    if (std::isfinite(eye.x) && std::isfinite(eye.y) && std::fabs(eye.x) < 1.0e8f && std::fabs(eye.y) < 1.0e8f) {
        const int32_t tx = int32_t(std::floor(eye.x / ZONE_CELL_SIZE));
        const int32_t ty = int32_t(std::floor(eye.y / ZONE_CELL_SIZE));
        if (!zones->haveTile || tx != zones->tileX || ty != zones->tileY) {
            const bool jump = !zones->haveTile || uint32_t(std::abs(tx - zones->tileX)) > TILE_JUMP ||
                              uint32_t(std::abs(ty - zones->tileY)) > TILE_JUMP;
            // Coarse levels go first, because finer cells keep clear of what stands in coarser
            // ones. Each level moves only when its own cell changes: from tile 7 to 8, levels 1 to
            // 3 move and level 4 stays.
            for (uint32_t level = ZONE_LEVEL_COUNT - 1; level >= 1; --level)
                if (jump || (tx >> level) != (zones->tileX >> level) || (ty >> level) != (zones->tileY >> level))
                    ZonesRecentre(zones, level, tx >> level, ty >> level);
            // Level 0 moves by whole clusters of four tiles; clearing the low two bits rounds
            // down, 5 to 4 and -1 to -4.
            if (jump || (tx >> 2) != (zones->tileX >> 2) || (ty >> 2) != (zones->tileY >> 2))
                ZonesRecentre(zones, 0, tx & ~3, ty & ~3);
            zones->haveTile = true;
            zones->tileX = tx;
            zones->tileY = ty;
            windowMoved = true;
        }
    }
    // The visibility grids change without the eye moving (the terrain's
    // chunks arrive, the occluders' trace refills them): with grids the
    // lists follow them every update.
    if (moved || windowMoved || zones->propsInvalid || vis) {
        const CVector3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
        zones->viewLength = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // With eye and target in one place there is no direction, so a fixed one avoids dividing
        // by zero.
        zones->viewDir = zones->viewLength > 0
                             ? CVector3{d.x / zones->viewLength, d.y / zones->viewLength, d.z / zones->viewLength}
                             : CVector3{0, 0, 1};
        RebuildLists(zones, vis);
    }
    ZonesLightClusters(zones);
    zones->propsInvalid = false;
}

void ZonesRender(Zones* zones, uint32_t pass, float timeStep, float windFactor, uint32_t frame,
                 TArray<HGrModel>* models) {
    ASSERT_MSG(!zones->propsInvalid, "!m_propsInvalid");
    const uint32_t list = pass == 1 ? 1 : 0;
    // The starting factor moves on with the frame: the first plant animated gets 1.01 in frame 0
    // and 0.99 in frame 1, so no plant in an unchanged list stays fast or slow.
    uint32_t cycle = (frame + 1) % 4;
    for (ZoneProp* plant : zones->lists[list]) {
        if (list == 0) {
            const float R = FarReach(zones, plant->mipLevel);
            const float dx = plant->position.x - zones->eye.x, dy = plant->position.y - zones->eye.y;
            if (dx * dx + dy * dy >= R * R)
                continue;
        }
        const uint32_t first = models->Count();
        if (plant->model) {
            float seconds = 0;
            // A plant drawn in both passes advances once a frame; the second pass animates it by 0
            // seconds.
            if (plant->animatedFrame != frame) {
                seconds = timeStep * ANIMATION_FACTORS[cycle];
                cycle = (cycle + 1) % 4;
                plant->animatedFrame = frame;
            }
            PropsModel()->Animate(plant->model, seconds, models, list == 1 ? ANIMATE_REFLECTION : 0);
        }
        plant->grAdded = models->Count() - first;
        // Run in the normal pass alone, so that fades and delays are not counted twice in a frame
        // with a reflection.
        if (list == 0)
            UpdateOpacity(zones, plant, timeStep, first, models);
    }
    ZonesRenderClusters(zones, pass, models);
    const float twoPi = 2 * std::numbers::pi_v<float>;
    // The reflection draws the same cards at the same moment: the phase
    // moves with the normal pass alone, or the sway would run twice as
    // fast wherever the water reflects.
    const float step = timeStep * windFactor;
    // A step that is not finite would spoil the phase for good, so it is left out. fmod keeps the
    // sign, so a phase of -0.5 is brought back to about 5.78.
    if (list == 0 && std::isfinite(step)) {
        zones->phase = std::fmod(zones->phase + step, twoPi);
        if (zones->phase < 0)
            zones->phase += twoPi;
    }
    if (!zones->clusters.empty())
        ZonesCardSetPhase(zones->phase);
}

// Exports by populating the whole map with the export fields set. This discards all plants now in
// place, so ZonesUpdate must run before the next ZonesRender.
void ZonesGetPlacements(Zones* zones, uint32_t minLevel, bool skipSizeZero, std::vector<ZonePlacement>* out) {
    ASSERT_MSG(minLevel < ZONE_LEVEL_COUNT, "minMipLevel < ZONE_LEVEL_COUNT");
    ASSERT_MSG(out, "placementArray");
    const bool hadTile = zones->haveTile;
    const int32_t tileX = zones->tileX, tileY = zones->tileY;
    // Cells already in a window would not be populated again, so the sweep has to start from empty
    // windows.
    ZonesReleaseAll(zones);
    zones->exporting = true;
    zones->exportOut = out;
    zones->exportMinLevel = minLevel;
    zones->exportSkipZero = skipSizeZero;
    // Sweep the windows over the whole map, the finest exported level's
    // window a step; coarser windows are wider, so the cells a fine cell
    // keeps clear of are always in place.
    const uint32_t finest = std::max<uint32_t>(minLevel, 1);
    // Two cells less than the window's side, so neighbouring windows overlap although the centres
    // are rounded down to cells. A side of 20 at level 1 gives 18 x 2 = 36 tiles.
    const int32_t stepTiles = (zones->windows[finest].side - 2) << finest;
    const int32_t tx0 = int32_t(std::floor(zones->rect.x0 / ZONE_CELL_SIZE));
    const int32_t ty0 = int32_t(std::floor(zones->rect.y0 / ZONE_CELL_SIZE));
    const int32_t tx1 = int32_t(std::ceil(zones->rect.x1 / ZONE_CELL_SIZE));
    const int32_t ty1 = int32_t(std::ceil(zones->rect.y1 / ZONE_CELL_SIZE));
    // A step of 0 or less would never reach the far edge, and the loops would not end.
    if (stepTiles > 0) {
        // The centres start half a step in and stop once half a step reaches the far edge: for
        // tiles 0 to 100 and a step of 36 they are 18, 54 and 90. A map smaller than one step
        // still gets one pass.
        for (int32_t ty = ty0 + stepTiles / 2;; ty += stepTiles) {
            for (int32_t tx = tx0 + stepTiles / 2;; tx += stepTiles) {
                for (uint32_t level = ZONE_LEVEL_COUNT - 1; level >= finest; --level)
                    ZonesRecentre(zones, level, tx >> level, ty >> level);
                if (tx + stepTiles / 2 >= tx1)
                    break;
            }
            if (ty + stepTiles / 2 >= ty1)
                break;
        }
    }
    // Releases the swept cells, so that none populated for the export is taken for a normal one
    // later.
    ZonesReleaseAll(zones);
    zones->exporting = false;
    zones->exportOut = nullptr;
    zones->exported.clear();
    // The windows come back around the eye at the next update.
    (void)hadTile;
    (void)tileX;
    (void)tileY;
    zones->propsInvalid = true;
}
