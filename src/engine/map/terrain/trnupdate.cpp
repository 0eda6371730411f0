// The update manager: the chunk window around the camera, the sequences of
// tasks, the run under the work budget and the install of finished chunks.
#include "engine/map/terrain/trnterrain.h"

#include "engine/map/terrain/trnerror.h"
#include "engine/map/terrain/trntexmaterial.h"
#include "base/rtl/mem/mem.h"
#include "core/error/error.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using ITerrain::Chunk;
using ITerrain::Terrain;
using ITerrain::UpdateMgr;

constexpr uint32_t BUDGETS[MAP_TERRAIN_BUDGETS] = {3000, 5000, 5000000};
// Boosts are in the same measure as BUDGETS, and a run takes the larger of the two. 3 and 10 lie
// below the smallest entry of BUDGETS, while 5000 lifts a setting of 3000 for the run after a
// jump.
constexpr uint32_t BOOST_IDLE = 3;
constexpr uint32_t BOOST_NEAR = 10;
constexpr uint32_t BOOST_JUMP = 5000;
constexpr uint32_t FLUSH_BUDGET = 5000;
constexpr int64_t DROP_UNITS = 5000000;
constexpr float HALF_CHUNK = CHUNK_WORLD_SIZE / 2;
constexpr float JUMP_SQUARED = HALF_CHUNK * HALF_CHUNK;   // 2359296

// Prices are in thousandths of a budget point. None exceeds 1000, so even a run with a budget of
// 1, which is 1000 units, can pay for one such step; TrnWaitForChunk relies on that to make
// progress.
constexpr int64_t COST_BUILD = 120, COST_BUILD_NEAR = 1000;
constexpr int64_t COST_STAGE = 100, COST_STAGE_NEAR = 130, COST_STAGE_DIRTY = 970, COST_STAGE_BOTH = 1000;
constexpr int64_t COST_PREDECIMATE = 45;
constexpr int64_t COST_STITCH = 5;
constexpr int64_t COST_LIGHT = 1000;

constexpr uint32_t GEOSET_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
constexpr uint32_t NEAR_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(4);
constexpr uint32_t NEAR_INDEX_COUNT = CHUNK_SIZE * CHUNK_SIZE * 6;

// One value for all terrains. It multiplies the range inside Recenter, so a change shows only when
// a camera next enters another chunk.
uint32_t s_rangeFactor = 1;

void CheckTerrain(const Terrain* terrain) {
    ASSERT_MSG(terrain, "terrainPtr");
    ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// Rounds towards minus infinity for a positive b, where plain division would round towards zero:
// -1 / 2 gives -1 and -3 / 2 gives -2. Cells west or north of the map thus get chunk numbers of
// their own.
int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Tests for >= rather than equality because clipped rectangles can come out inverted, and their
// unsigned sizes would then wrap to huge numbers.
bool RectEmpty(const TrnRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }
bool RectEqual(const TrnRect& a, const TrnRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
// Compares as signed, so an owner of -1 lies in no rectangle.
bool InRect(const TrnRect& r, int32_t x, int32_t y) {
    return x >= int32_t(r.x0) && x < int32_t(r.x1) && y >= int32_t(r.y0) && y < int32_t(r.y1);
}

// Tasks and lists hold coordinates rather than pointers, so each step looks its chunk up again
// here and has to cope with null when it has been dropped since.
Chunk* Get(const Terrain* terrain, TrnCoord coord) {
    if (coord.x >= terrain->chunkDims.x || coord.y >= terrain->chunkDims.y)
        return nullptr;
    return TrnChunkTableGet(&terrain->chunks, coord);
}

bool Built(const Chunk* chunk) { return chunk && chunk->FlagTest(CHUNK_FLAG_BUILT); }

// Takes the whole price or nothing. A step that gets false has changed nothing yet at that point
// and is tried again in a later run.
bool Pay(int64_t* units, int64_t cost) {
    if (*units < cost)
        return false;
    *units -= cost;
    return true;
}

// The texture steps count in 32-bit units: they get at most what fits and
// the run pays what they spent.
template <typename Step>
bool PayThrough(int64_t* units, Step step) {
    // The largest budget gives 5,000,000,000 units, more than an int32_t holds, so a step is
    // offered at most 2,147,483,647 of them.
    int32_t left = int32_t(std::min<int64_t>(*units, INT32_MAX));
    const int32_t given = left;
    const bool ok = step(&left);
    *units -= given - left;
    // The spent units are deducted even when the step reports false, since it may have done part
    // of its work.
    return ok;
}

void AddTask(Terrain* terrain, uint32_t kind, TrnCoord coord) {
    TrnTaskAdd(&terrain->tasks, kind, terrain->update.sequence, coord);
}

void AddDecimate(Terrain* terrain) {
    TrnTaskAddDecimate(&terrain->tasks, ITerrain::TASK_DECIMATE, terrain->update.sequence);
}

// The three flags mirror the three queued tasks, and DropRect uses them to know which tasks to
// remove. Callers test CHUNK_FLAG_QUEUED_BUILD first so that a build is not queued twice, and add
// one decimate task after the last chunk.
void QueueBuild(Terrain* terrain, Chunk* chunk) {
    chunk->FlagSet(CHUNK_FLAG_QUEUED_BUILD | CHUNK_FLAG_QUEUED_PREDECIMATE | CHUNK_FLAG_QUEUED_TEXTURE);
    AddTask(terrain, ITerrain::TASK_BUILD, chunk->coord);
    AddTask(terrain, ITerrain::TASK_PREDECIMATE, chunk->coord);
    AddTask(terrain, ITerrain::TASK_TEXTURE, chunk->coord);
}

// The flag keeps a chunk on the list at most once, however many steps finish something for it.
// Null and unbuilt chunks are ignored, because InstallAll asserts that each entry is built.
void AddInstall(UpdateMgr* update, Chunk* chunk) {
    if (!Built(chunk) || chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL))
        return;
    chunk->FlagSet(CHUNK_FLAG_AWAITING_INSTALL);
    update->installList.Add(chunk->coord);
}

void AddModeling(UpdateMgr* update, Chunk* chunk) {
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING))
        return;
    chunk->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
    update->modelingList.Add(chunk->coord);
}

// Creates the records of chunks that do not exist yet, so it serves both a window strip just
// uncovered and an edited area. Chunks with a build still waiting are passed over, and a single
// decimate task covers the whole rectangle.
void QueueRect(Terrain* terrain, TrnRect rect, uint32_t flags) {
    bool queued = false;
    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            Chunk* chunk = TrnChunkAcquire(&terrain->chunks, {x, y});
            if (chunk->FlagTest(CHUNK_FLAG_QUEUED_BUILD))
                continue;
            if (flags & TRN_QUEUE_GEOMETRY)
                chunk->FlagSet(CHUNK_FLAG_GEOMETRY_DIRTY);
            QueueBuild(terrain, chunk);
            if (flags & TRN_QUEUE_LIGHT) {
                chunk->FlagSet(CHUNK_FLAG_QUEUED_LIGHT);
                AddTask(terrain, ITerrain::TASK_LIGHT, chunk->coord);
            }
            queued = true;
        }
    }
    if (queued)
        AddDecimate(terrain);
}

// Works on existing, built chunks only and creates none. With TRN_QUEUE_GEOMETRY a near chunk is
// built again, which brings its own texture task; the others only get a texture task unless one is
// already waiting.
void RefreshRect(Terrain* terrain, TrnRect rect, uint32_t flags) {
    bool built = false;
    ITerrain::ChunkCursor cursor;
    TrnChunkCursorInit(&cursor, &terrain->chunks, rect);
    while (Chunk* chunk = TrnChunkCursorNext(&cursor)) {
        if (!Built(chunk))
            continue;
        if (flags & TRN_QUEUE_LIGHT)
            AddTask(terrain, ITerrain::TASK_LIGHT, chunk->coord);
        if ((flags & TRN_QUEUE_GEOMETRY) && chunk->FlagTest(CHUNK_FLAG_NEAR) &&
            !chunk->FlagTest(CHUNK_FLAG_QUEUED_BUILD)) {
            QueueBuild(terrain, chunk);
            built = true;
        } else if (!chunk->FlagTest(CHUNK_FLAG_QUEUED_TEXTURE)) {
            chunk->FlagSet(CHUNK_FLAG_QUEUED_TEXTURE);
            AddTask(terrain, ITerrain::TASK_TEXTURE, chunk->coord);
        }
    }
    if (built)
        AddDecimate(terrain);
}

// Clearing the pointer prevents a second free of the same block, and BuildStep reads it to learn
// whether near vertices are at hand.
void FreeNearVertices(UpdateMgr* update) {
    MemFree(update->nearVertices);
    update->nearVertices = nullptr;
}

// Declared ahead because DropRect has to drive a decimate that is under way to its end.
bool DecimateStep(Terrain* terrain, ITerrain::DecimateTask* task, int64_t* units);

void DropRect(Terrain* terrain, TrnRect rect) {
    UpdateMgr* update = &terrain->update;
    ITerrain::TaskMgr* tasks = &terrain->tasks;
    // A decimate task works on lists that may name the chunks going: it is
    // finished first.
    TrnTaskGetActiveSequence(tasks);
    // The active kind is read again after each step, as finishing the decimate lets another task
    // become active. The units are a local allowance, so this forced work does not count against
    // the budget of a run.
    while (tasks->m_activeTask == ITerrain::TASK_DECIMATE) {
        int64_t units = DROP_UNITS;
        DecimateStep(terrain, static_cast<ITerrain::DecimateTask*>(TrnTaskGetActive(tasks)), &units);
        TrnTaskGetActiveSequence(tasks);
    }
    // Forgets whose vertices the shared buffer holds, so that a chunk made again at the same place
    // fills it anew. Setting x to -1 is enough, since no coordinate matches it.
    if (InRect(rect, update->scratchOwner[0], update->scratchOwner[1]))
        update->scratchOwner[0] = -1;
    if (InRect(rect, terrain->texMgr.cornerOrderChunk[0], terrain->texMgr.cornerOrderChunk[1]))
        terrain->texMgr.cornerOrderChunk[0] = -1;

    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            const TrnCoord coord = {x, y};
            Chunk* chunk = TrnChunkTableGet(&terrain->chunks, coord);
            if (!chunk)
                continue;
            // A task already begun has lost its queued flag, so the loop over queued flags below
            // would miss it. BUILD_STAGED and TEXTURING mark that state: the task is popped
            // instead, together with its half-made vertices or images.
            if (chunk->FlagTest(CHUNK_FLAG_BUILD_STAGED)) {
                TrnTaskPop(tasks, ITerrain::TASK_BUILD);
                chunk->FlagClear(CHUNK_FLAG_BUILD_STAGED);
                FreeNearVertices(update);
            } else if (chunk->FlagTest(CHUNK_FLAG_TEXTURING)) {
                TrnTexDropBuild(&terrain->texMgr);
                TrnTaskPop(tasks, ITerrain::TASK_TEXTURE);
                chunk->FlagClear(CHUNK_FLAG_TEXTURING);
            }
            const struct {
                uint32_t flag, kind;
            } queued[] = {{CHUNK_FLAG_QUEUED_BUILD, ITerrain::TASK_BUILD},
                          {CHUNK_FLAG_QUEUED_PREDECIMATE, ITerrain::TASK_PREDECIMATE},
                          {CHUNK_FLAG_QUEUED_LIGHT, ITerrain::TASK_LIGHT},
                          {CHUNK_FLAG_QUEUED_TEXTURE, ITerrain::TASK_TEXTURE}};
            for (const auto& q : queued)
                if (chunk->FlagTest(q.flag))
                    TrnTaskRemoveChunk(tasks, q.kind, coord);
            chunk->FlagClear(CHUNK_FLAG_QUEUED_BUILD | CHUNK_FLAG_QUEUED_PREDECIMATE | CHUNK_FLAG_QUEUED_LIGHT |
                             CHUNK_FLAG_QUEUED_TEXTURE);
            // Only this list must be cleaned, because InstallAll asserts that its chunks are
            // built. The decimate phases skip entries whose chunk is gone or no longer flagged.
            if (chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
                TArray<TrnCoord>& list = update->installList;
                uint32_t i = 0;
                while (i < list.Count() && !(list[i].x == x && list[i].y == y))
                    ++i;
                ASSERT_MSG(i < list.Count(), "ptr != term");
                // The order of the list does not matter, so the last entry fills the gap: dropping
                // A from A, B, C leaves C, B.
                list[i] = list[list.Count() - 1];
                list.SetCount(list.Count() - 1);
            }
            // Directions are paired so that d ^ 1 is the opposite one: for d = 2 the neighbour's
            // link 3 is cleared along with its edge bit, mask 8. Without this the neighbour would
            // keep a pointer to a released chunk.
            for (uint32_t d = 0; d < DIRECTIONS; ++d) {
                if (Chunk* n = chunk->neighbours[d]) {
                    n->neighbours[d ^ 1] = nullptr;
                    n->edgeBits &= uint8_t(~(1u << (d ^ 1)));
                }
            }
            // Comes last, since the steps above still read the chunk's flags and links.
            TrnChunkRelease(&terrain->chunks, coord);
        }
    }
}

// Moves the window to a square of 2r + 1 chunks a side around the camera's chunk, clipped to the
// grid, dropping what leaves and queueing what enters. For cx = 10 and r = 4 the columns run from
// 6 to 15, the end being exclusive.
void Recenter(Terrain* terrain, int32_t cx, int32_t cy) {
    UpdateMgr* update = &terrain->update;
    const int32_t r = int32_t(std::min(update->range * s_rangeFactor, TRN_WINDOW_RADIUS_MAX));
    const auto bound = [](int32_t v, uint32_t limit) { return uint32_t(std::clamp<int32_t>(v, 0, int32_t(limit))); };
    const TrnCoord dims = terrain->chunkDims;
    TrnRect next = {bound(cx - r, dims.x), bound(cy - r, dims.y), bound(cx + r + 1, dims.x), bound(cy + r + 1, dims.y)};
    // Every empty window becomes the same all-zero one, so a camera moving about far outside the
    // map compares equal to before and returns early.
    if (RectEmpty(next))
        next = {0, 0, 0, 0};
    const TrnRect old = update->window;
    if (RectEqual(next, old))
        return;
    // The part kept by both windows. Windows that do not touch give an inverted rectangle, which
    // RectEmpty catches, and then everything old goes and everything new is queued.
    const TrnRect i = {std::max(old.x0, next.x0), std::max(old.y0, next.y0), std::min(old.x1, next.x1),
                       std::min(old.y1, next.y1)};
    if (RectEmpty(old) || RectEmpty(next) || RectEmpty(i)) {
        if (!RectEmpty(old))
            DropRect(terrain, old);
        if (!RectEmpty(next))
            QueueRect(terrain, next, 0);
    } else {
        // A window may change on both sides of an axis at once (after the
        // range factor changed): both strips of each side go, and both
        // strips of the new window are queued, so that no chunk outside
        // the window stays and none inside it is missing.
        const TrnRect drops[4] = {{old.x0, old.y0, i.x0, old.y1}, {i.x1, old.y0, old.x1, old.y1},
                                  {i.x0, old.y0, i.x1, i.y0}, {i.x0, i.y1, i.x1, old.y1}};
        for (const TrnRect& d : drops)
            if (!RectEmpty(d))
                DropRect(terrain, d);
        // The first two strips take the full height and the last two only the shared columns, so
        // no corner is queued twice. Moving columns 6..15 to 7..16 leaves just the strip 15..16,
        // the other side strip being 7..7 and empty.
        const TrnRect queues[4] = {{next.x0, next.y0, i.x0, next.y1}, {i.x1, next.y0, next.x1, next.y1},
                                   {i.x0, next.y0, i.x1, i.y0}, {i.x0, i.y1, i.x1, next.y1}};
        for (const TrnRect& q : queues)
            if (!RectEmpty(q))
                QueueRect(terrain, q, 0);
    }
    update->window = next;
}

// Measures the built chunks against the new camera position and queues what their new distance
// asks for. Unbuilt chunks are left out because BuildStep measures them itself when their turn
// comes. Every built chunk gets a predecimate task, even if neither its geometry nor its texture
// changes.
void Reevaluate(Terrain* terrain) {
    UpdateMgr* update = &terrain->update;
    update->flags &= ~TRN_UPDATE_REEVALUATE;
    bool any = false;
    ITerrain::ChunkCursor cursor;
    TrnChunkCursorInit(&cursor, &terrain->chunks, update->window);
    while (Chunk* chunk = TrnChunkCursorNext(&cursor)) {
        if (!Built(chunk))
            continue;
        any = true;
        const uint32_t answer = TrnChunkUpdateDistance(chunk, update->camera, terrain->texMgr.textureQuality);
        if (answer == CHUNK_DISTANCE_REBUILD) {
            if (!chunk->FlagTest(CHUNK_FLAG_QUEUED_BUILD))
                QueueBuild(terrain, chunk);
        } else if (answer == CHUNK_DISTANCE_RETEXTURE && !chunk->FlagTest(CHUNK_FLAG_QUEUED_TEXTURE)) {
            chunk->FlagSet(CHUNK_FLAG_QUEUED_TEXTURE);
            AddTask(terrain, ITerrain::TASK_TEXTURE, chunk->coord);
        }
        // QueueBuild above may have queued a predecimate already; the flag keeps this from adding
        // another.
        if (!chunk->FlagTest(CHUNK_FLAG_QUEUED_PREDECIMATE)) {
            chunk->FlagSet(CHUNK_FLAG_QUEUED_PREDECIMATE);
            AddTask(terrain, ITerrain::TASK_PREDECIMATE, chunk->coord);
        }
    }
    if (any)
        AddDecimate(terrain);
}

// ---------------------------------------------------------------------------
// Steps

bool BuildStep(Terrain* terrain, ITerrain::BuildTask* task, int64_t* units) {
    // A build takes two paid phases, so a run may end between them: phase 0 prepares the vertices,
    // phase 1 makes the geoset and puts the chunk on the install list. Meanwhile the work sits in
    // nearVertices or scratchVertices and the chunk carries BUILD_STAGED. True means the step went
    // ahead, false that the units ran out.
    UpdateMgr* update = &terrain->update;
    Chunk* chunk = Get(terrain, task->coord);
    ASSERT_MSG(chunk, "chunk");
    const ITerrain::MapMgr* mapMgr = &terrain->mapMgr;
    if (task->phase == 0) {
        if (!Pay(units, chunk->FlagTest(CHUNK_FLAG_NEAR) ? COST_BUILD_NEAR : COST_BUILD))
            return false;
        if (!Built(chunk)) {
            TrnChunkSetCoord(chunk, task->coord, terrain->mapRect);
            TrnLinkNeighbours(&terrain->chunks, task->coord);
            // Chunk (2, 1) starts at sample (64, 32), and its far corners lie 32 samples on, which
            // are the near corners of the next chunks.
            const uint32_t x = task->coord.x * CHUNK_SIZE, y = task->coord.y * CHUNK_SIZE;
            const float corners[4] = {mapMgr->heights.Cell(x, y), mapMgr->heights.Cell(x + CHUNK_SIZE, y),
                                      mapMgr->heights.Cell(x, y + CHUNK_SIZE),
                                      mapMgr->heights.Cell(x + CHUNK_SIZE, y + CHUNK_SIZE)};
            TrnChunkSetCornerHeights(chunk, corners);
            // The answer is ignored since the build is already under way. The call stands before
            // the near test below, which decides the kind of vertices.
            TrnChunkUpdateDistance(chunk, update->camera, terrain->texMgr.textureQuality);
            chunk->FlagSet(CHUNK_FLAG_BUILT);
        }
        if (chunk->FlagTest(CHUNK_FLAG_NEAR)) {
            // A buffer left from an earlier build is released before the pointer is overwritten.
            FreeNearVertices(update);
            update->nearVertices = static_cast<ITerrain::NearVertex*>(
                MemAlloc(sizeof(ITerrain::NearVertex) * ITerrain::NEAR_VERTEX_COUNT, 0, __FILE__, __LINE__));
            TrnUpdateNearQuads(mapMgr, terrain->mapRect, task->coord, update->nearVertices, update->nearTiles);
            TrnFillNearBlend(&terrain->texMgr, mapMgr, task->coord, update->nearVertices, update->nearTiles);
        } else if (update->scratchOwner[0] != int32_t(task->coord.x) ||
                   update->scratchOwner[1] != int32_t(task->coord.y)) {
            // The scratch buffer holds one chunk's vertices at a time and scratchOwner names that
            // chunk, so the buffer is filled only when the owner differs.
            TrnUpdateSharedVertices(mapMgr, terrain->mapRect, task->coord, update->scratchVertices);
            update->scratchOwner[0] = int32_t(task->coord.x);
            update->scratchOwner[1] = int32_t(task->coord.y);
        }
        // Cleared as soon as phase 0 is done, so that another build can be queued while this one
        // waits for phase 1. BUILD_STAGED takes over as the sign for DropRect.
        chunk->FlagClear(CHUNK_FLAG_QUEUED_BUILD);
        chunk->FlagSet(CHUNK_FLAG_BUILD_STAGED);
        task->phase = 1;
        return true;
    }
    ASSERT_MSG(Built(chunk), "ChunkIsBuilt(chunk)");
    // The near flag can change between the phases. A chunk that became near since has no near
    // vertices and is finished as a far one here.
    const bool near = chunk->FlagTest(CHUNK_FLAG_NEAR) && update->nearVertices;
    const bool dirty = chunk->FlagTest(CHUNK_FLAG_GEOMETRY_DIRTY);
    if (!Pay(units, dirty ? (near ? COST_STAGE_BOTH : COST_STAGE_DIRTY) : near ? COST_STAGE_NEAR : COST_STAGE))
        return false;
    if (dirty) {
        // The peak and error fields depend on the heights alone, so they are computed only when
        // the geometry is marked dirty, which is what raises the price from 100 to 970.
        TrnUpdatePeakField(mapMgr, task->coord, chunk->m_peakField, &chunk->minZ, &chunk->maxZ);
        TrnComputeBoxErrors(mapMgr, task->coord, chunk->m_errorField);
        chunk->FlagClear(CHUNK_FLAG_GEOMETRY_DIRTY);
    }
    HGrGeoset geoset = nullptr;
    if (terrain->texMgr.interactive) {
        if (near) {
            // Built once and shared by all near chunks. Entry 1 is nonzero once filled and so
            // doubles as the mark that the table is ready. Quad 1 gets 4, 5, 6, 6, 5, 7, and the
            // last index is 4 * 1023 + 3 = 4095, well within 16 bits.
            static uint16_t s_quadIndices[NEAR_INDEX_COUNT];
            if (!s_quadIndices[1]) {
                for (uint32_t k = 0; k < CHUNK_SIZE * CHUNK_SIZE; ++k) {
                    const uint16_t q[6] = {0, 1, 2, 2, 1, 3};
                    for (uint32_t i = 0; i < 6; ++i)
                        s_quadIndices[6 * k + i] = uint16_t(4 * k + q[i]);
                }
            }
            geoset = GrGeosetCreate(ITerrain::NEAR_VERTEX_COUNT, NEAR_FVF, update->nearVertices, NEAR_INDEX_COUNT,
                                    s_quadIndices, 0);
        } else {
            // Phase 0 did not fill the buffer for this chunk if it was near at the time, so the
            // owner is checked again.
            if (update->scratchOwner[0] != int32_t(task->coord.x) || update->scratchOwner[1] != int32_t(task->coord.y)) {
                TrnUpdateSharedVertices(mapMgr, terrain->mapRect, task->coord, update->scratchVertices);
                update->scratchOwner[0] = int32_t(task->coord.x);
                update->scratchOwner[1] = int32_t(task->coord.y);
            }
            geoset = GrGeosetCreate(TRN_VERT_COUNT, GEOSET_FVF, update->scratchVertices, 0, nullptr, 0);
        }
    }
    FreeNearVertices(update);
    // When the terrain is not interactive the geoset is null, yet it is staged and the chunk still
    // goes through the install like any other.
    TrnChunkStageGeoset(chunk, geoset);
    if (geoset)
        HandleClose(geoset);
    chunk->FlagClear(CHUNK_FLAG_BUILD_STAGED);
    chunk->FlagSet(CHUNK_FLAG_REGEOSET);
    AddInstall(update, chunk);
    TrnTaskPop(&terrain->tasks, ITerrain::TASK_BUILD);
    return true;
}

// Passes the chunk and the camera to TrnChunkRefine along with the triangulation list that the
// first phase of DecimateStep works through. The price is paid and the task popped even if the
// chunk is gone, so a stale task cannot block the queue.
bool PredecimateStep(Terrain* terrain, ITerrain::PredecimateTask* task, int64_t* units) {
    if (!Pay(units, COST_PREDECIMATE))
        return false;
    Chunk* chunk = Get(terrain, task->coord);
    if (Built(chunk)) {
        chunk->FlagClear(CHUNK_FLAG_QUEUED_PREDECIMATE);
        TrnChunkRefine(chunk, terrain->update.camera, &terrain->update.triangulationList);
    }
    TrnTaskPop(&terrain->tasks, ITerrain::TASK_PREDECIMATE);
    return true;
}

// Runs three phases over three lists: triangulate chunks, pass edge splits on to neighbours, then
// build index lists. The cursors live in UpdateMgr and move on only after an entry is done, so a
// step cut short by the budget resumes at the same chunk. The lists are emptied only at the end of
// the last phase.
bool DecimateStep(Terrain* terrain, ITerrain::DecimateTask* task, int64_t* units) {
    UpdateMgr* update = &terrain->update;
    switch (task->phase) {
    case 0: {
        TArray<TrnCoord>& list = update->triangulationList;
        // TrnChunkTriangulate is given this same list, so the count is read anew on each pass.
        for (; update->triangulationCursor < list.Count(); ++update->triangulationCursor) {
            Chunk* chunk = Get(terrain, list[update->triangulationCursor]);
            // A chunk dropped and made again since it was listed is no
            // longer waiting.
            if (!Built(chunk) || !chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
                continue;
            // The price grows with the chunk's current count: 0 costs 200, 100 costs 339, and from
            // 572 on the cap of 1000 holds.
            const int64_t n = chunk->current.m_count;
            if (!Pay(units, std::min<int64_t>(1000, (1433 * n + 204800) >> 10)))
                return false;
            TrnChunkTriangulate(chunk, terrain->chunkDims, &update->stitchList, &list);
            TrnChunkSendEdgeSplits(chunk, &update->stitchList);
            AddModeling(update, chunk);
            AddInstall(update, chunk);
        }
        task->phase = update->stitchList.Count() ? 1 : 2;
        return true;
    }
    case 1: {
        TArray<ITerrain::StitchRequest>& list = update->stitchList;
        for (; update->stitchCursor < list.Count(); ++update->stitchCursor) {
            // Copied rather than referenced, because TrnChunkApplyEdgeSplits receives the list as
            // well and growing it could move the entries.
            const ITerrain::StitchRequest request = list[update->stitchCursor];
            Chunk* chunk = Get(terrain, {request.x, request.y});
            if (!Built(chunk))
                continue;
            // A link is null where no neighbour exists, such as at the border of the window; Built
            // covers that case too.
            Chunk* neighbour = chunk->neighbours[request.dir];
            if (!Built(neighbour))
                continue;
            if (!Pay(units, COST_STITCH))
                return false;
            TrnChunkApplyEdgeSplits(chunk, terrain->chunkDims, neighbour, request.dir, &list);
            // The splits land in the neighbour, so it is the neighbour that needs new indices and
            // an install.
            AddModeling(update, neighbour);
            AddInstall(update, neighbour);
        }
        task->phase = 2;
        return true;
    }
    case 2: {
        TArray<TrnCoord>& list = update->modelingList;
        for (; update->modelingCursor < list.Count(); ++update->modelingCursor) {
            Chunk* chunk = Get(terrain, list[update->modelingCursor]);
            if (!Built(chunk) || !chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING))
                continue;
            // A count of 250 costs 350; from 900 on the cap of 1000 holds.
            const int64_t n = chunk->current.m_count;
            if (!Pay(units, std::min<int64_t>(1000, n + 100)))
                return false;
            // A list of an earlier decimate of this sequence not installed
            // yet is replaced.
            TrnChunkFreeIndices(chunk);
            TrnChunkBuildIndices(chunk);
        }
        TrnTaskPop(&terrain->tasks, ITerrain::TASK_DECIMATE);
        update->stitchList.SetCount(0);
        update->triangulationList.SetCount(0);
        update->modelingList.SetCount(0);
        update->stitchCursor = update->triangulationCursor = update->modelingCursor = 0;
        return true;
    }
    default:
        ASSERT_MSG(false, "No valid case for switch variable 'phase'");
        return false;
    }
}

// Computes the light of one chunk's rectangle in a single step at a flat price. LIGHTING is set
// only for the length of that call, and the task is popped even when the chunk is gone.
bool LightStep(Terrain* terrain, ITerrain::LightTask* task, int64_t* units) {
    if (!Pay(units, COST_LIGHT))
        return false;
    Chunk* chunk = Get(terrain, task->coord);
    if (Built(chunk)) {
        chunk->FlagClear(CHUNK_FLAG_QUEUED_LIGHT);
        chunk->FlagSet(CHUNK_FLAG_LIGHTING);
        TrnComputeIntensityRect(&terrain->mapMgr, terrain->texMgr.lightDir,
                                TrnChunkIntensityRect(&terrain->mapMgr, task->coord));
        chunk->FlagClear(CHUNK_FLAG_LIGHTING);
    }
    TrnTaskPop(&terrain->tasks, ITerrain::TASK_LIGHT);
    return true;
}

// Phase 0 prepares the chunk, 1 to 4 paint shadow, light, blend and the blend's mips, and 5
// finishes the texture. This switch sets the phase only to 1; the painting steps receive the task
// and carry it on from there. They may stop midway when their units run out and be called again.
bool TextureStep(Terrain* terrain, ITerrain::TextureTask* task, int64_t* units) {
    ITerrain::TexMgr* tex = &terrain->texMgr;
    const ITerrain::MapMgr* mapMgr = &terrain->mapMgr;
    const ITerrain::ChunkTable* chunks = &terrain->chunks;
    switch (task->phase) {
    case 0: {
        Chunk* chunk = Get(terrain, task->coord);
        if (!Built(chunk)) {
            TrnTaskPop(&terrain->tasks, ITerrain::TASK_TEXTURE);
            return true;
        }
        // The wanted level is fixed for this whole build. Clearing the queued flag lets a later
        // change of distance queue another texture task while this one is still being painted.
        chunk->textureLevel = chunk->wantedTextureLevel;
        chunk->FlagClear(CHUNK_FLAG_QUEUED_TEXTURE);
        chunk->FlagSet(CHUNK_FLAG_TEXTURING);
        TrnComputeCornerOrder(tex, mapMgr, task->coord);
        task->phase = 1;
        task->step = 0;
        return true;
    }
    case 1:
        return PayThrough(units, [&](int32_t* u) { return TrnTexShadowStep(tex, mapMgr, chunks, task, u); });
    case 2:
        return PayThrough(units, [&](int32_t* u) { return TrnTexLightStep(tex, mapMgr, chunks, task, u); });
    case 3:
        return PayThrough(units, [&](int32_t* u) { return TrnTexBlendStep(tex, mapMgr, chunks, task, u); });
    case 4:
        return PayThrough(units, [&](int32_t* u) { return TrnTexBlendMipsStep(tex, chunks, task, u); });
    case 5: {
        Chunk* chunk = Get(terrain, task->coord);
        ASSERT_MSG(chunk, "chunk");
        bool done = false;
        if (!tex->interactive || !GrDeviceIsCreated()) {
            // Without a device there is nothing to finish: the images go.
            TrnTexDropBuild(tex);
            // TrnRun enters a step only with at least one unit left, so this payment succeeds.
            done = Pay(units, 1);
        } else {
            // A cube source, when set, is asked for a map at the chunk's own position; otherwise
            // all chunks share the terrain's one map.
            HGrTexture cube = terrain->cubeMap;
            if (terrain->cubeSource)
                cube = terrain->cubeSource(terrain->cubeSourceContext,
                                           {chunk->origin[0], chunk->origin[1], chunk->minZ});
            if (chunk->FlagTest(CHUNK_FLAG_NEAR))
                done = PayThrough(units, [&](int32_t* u) { return TrnFinishNearTexture(tex, chunks, task, cube, u); });
            else
                done = PayThrough(units, [&](int32_t* u) { return TrnFinishFarTexture(tex, chunks, task, cube, u); });
        }
        if (!done)
            return false;
        // Reached only once the finish step reports done. TEXTURING goes together with the task,
        // as DropRect takes the flag to mean that a texture task is still there to pop.
        AddInstall(&terrain->update, chunk);
        chunk->FlagClear(CHUNK_FLAG_TEXTURING);
        TrnTaskPop(&terrain->tasks, ITerrain::TASK_TEXTURE);
        return true;
    }
    default:
        ASSERT_MSG(false, "No valid case for switch variable 'task->phase'");
        return false;
    }
}

// Installs all waiting chunks together. TrnRun calls it when the active sequence changes or when
// no tasks are left, so the results of a sequence are held back until then instead of appearing
// piece by piece.
void InstallAll(Terrain* terrain) {
    UpdateMgr* update = &terrain->update;
    const bool overlay = terrain->texMgr.m_displayMode == 1;
    for (uint32_t i = 0; i < update->installList.Count(); ++i) {
        Chunk* chunk = Get(terrain, update->installList[i]);
        ASSERT_MSG(Built(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL),
                   "ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)");
        TrnChunkInstall(chunk, terrain->chunkDims, overlay);
    }
    update->installList.SetCount(0);
}

}  // namespace

// Works through the tasks until the units run out, a step reports that it cannot go on, or no
// known kind of task is active. A budget of 0 means the setting or the boost, whichever is larger;
// any other value overrides both.
void TrnRun(Terrain* terrain, uint32_t budget) {
    CheckTerrain(terrain);
    UpdateMgr* update = &terrain->update;
    ITerrain::TaskMgr* tasks = &terrain->tasks;
    // Reset before the early returns, so a run that does nothing reports zero rather than the
    // figures of the run before.
    update->lastRunUnits = 0;
    update->lastRunBudget = 0;
    if (update->flags & TRN_UPDATE_DISABLED)
        return;
    // With no tasks the loop below, which also looks at this flag, would not be reached.
    // Reevaluate may add tasks, which is why the count is tested again afterwards.
    if (!tasks->count && (update->flags & TRN_UPDATE_REEVALUATE))
        Reevaluate(terrain);
    if (!tasks->count) {
        // Results of a sequence that ran empty are installed at the next run.
        if (update->installList.Count())
            InstallAll(terrain);
        return;
    }
    const uint32_t b = budget ? budget : std::max(update->budget, update->boost);
    // 1000 x the largest budget does not fit 32 bits.
    int64_t units = int64_t(1000) * b;
    update->lastRunBudget = uint64_t(units);
    // A jump boost lasts for one run and falls straight to 3. Others sink by one per run, so 10
    // becomes 9 and 3 stays 3.
    update->boost = update->boost == BOOST_JUMP ? BOOST_IDLE : std::max(update->boost - 1, BOOST_IDLE);
    const int64_t start = units;
    bool ok = true;
    while (ok && units >= 1) {
        // A change of sequence means that the earlier batch is done: its chunks are installed
        // before the first step of the new one, and the distances are looked at again if the
        // camera has moved on.
        const uint32_t s = TrnTaskGetActiveSequence(tasks);
        if (int32_t(s) != update->installedSequence) {
            InstallAll(terrain);
            update->installedSequence = int32_t(s);
            if (update->flags & TRN_UPDATE_REEVALUATE)
                Reevaluate(terrain);
        }
        // Fetched after the sequence check, since Reevaluate may have added tasks.
        ITerrain::Task* task = TrnTaskGetActive(tasks);
        switch (tasks->m_activeTask) {
        case ITerrain::TASK_BUILD:
            ok = BuildStep(terrain, static_cast<ITerrain::BuildTask*>(task), &units);
            break;
        case ITerrain::TASK_PREDECIMATE:
            ok = PredecimateStep(terrain, static_cast<ITerrain::PredecimateTask*>(task), &units);
            break;
        case ITerrain::TASK_DECIMATE:
            ok = DecimateStep(terrain, static_cast<ITerrain::DecimateTask*>(task), &units);
            break;
        case ITerrain::TASK_LIGHT:
            ok = LightStep(terrain, static_cast<ITerrain::LightTask*>(task), &units);
            break;
        case ITerrain::TASK_TEXTURE:
            ok = TextureStep(terrain, static_cast<ITerrain::TextureTask*>(task), &units);
            break;
        default:
            ok = false;
            break;
        }
        // Once the queue is empty the numbering starts over at 0, and -1 stands for no sequence
        // installed, so the first task of the next batch counts as a change.
        if (!tasks->count) {
            update->sequence = 0;
            update->installedSequence = -1;
        }
    }
    update->lastRunUnits = uint64_t(start - units);
}

// Turns the camera position into a cell of half a chunk, picks the boost, and queues work when the
// cell has changed. Only a change of the whole chunk moves the window; a change of the cell alone
// just asks for new distances.
void TrnUpdate(Terrain* terrain, const CVector3& camera, const CVector3& target, bool run) {
    CheckTerrain(terrain);
    UpdateMgr* update = &terrain->update;
    // Rows count downwards from the map's y1 edge, so y is flipped and a larger row lies further
    // south.
    const float dx = camera.x - terrain->mapRect.x0, dy = terrain->mapRect.y1 - camera.y;
    // Cells of a camera far outside any map still fit.
    const auto cellOf = [](float d) {
        const float c = std::floor(d / HALF_CHUNK);
        return int32_t(std::clamp(c, -1.0e8f, 1.0e8f));
    };
    // Converting a NaN or an infinity to an integer is undefined, so such a coordinate counts as
    // cell 0.
    const int32_t column = std::isfinite(dx) ? cellOf(dx) : 0, row = std::isfinite(dy) ? cellOf(dy) : 0;
    const int32_t cx = FloorDiv(column, 2), cy = FloorDiv(row, 2);

    // The 2 x 2 chunks nearest the camera; only chunks of the grid are
    // looked at, so a camera west or north of the map finds fewer of them.
    static constexpr int32_t OFFSETS[4][4][2] = {{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
                                                 {{0, -1}, {1, -1}, {1, 0}, {0, 0}},
                                                 {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},
                                                 {{1, 0}, {0, 1}, {1, 1}, {0, 0}}};
    // The parity tells which quarter of its chunk the camera is in, odd meaning south or east. Row
    // 4 and column 7 give chunk (3, 2) and parity 1, the north-east quarter, so (3, 1), (4, 1),
    // (4, 2) and (3, 2) are looked at.
    const uint32_t parity = uint32_t(row & 1) * 2 + uint32_t(column & 1);
    bool nearPending = false;
    for (const auto& o : OFFSETS[parity]) {
        const int32_t x = cx + o[0], y = cy + o[1];
        if (x < 0 || y < 0 || x >= int32_t(terrain->chunkDims.x) || y >= int32_t(terrain->chunkDims.y))
            continue;
        const Chunk* chunk = TrnChunkTableGet(&terrain->chunks, {uint32_t(x), uint32_t(y)});
        if (chunk && chunk->FlagTest(CHUNK_FLAG_NEAR_PENDING))
            nearPending = true;
    }

    const float mx = camera.x - update->camera.x, my = camera.y - update->camera.y;
    // A move of more than half a chunk since the last update counts as a jump. The comparison is
    // negated so that a NaN distance also counts as one.
    uint32_t boost = !(mx * mx + my * my <= JUMP_SQUARED) ? BOOST_JUMP : nearPending ? BOOST_NEAR : BOOST_IDLE;
    // The last update did not run, so its boost has not been used yet; keeping the larger of the
    // two stops a jump from being lost to a small move after it.
    if (update->flags & TRN_UPDATE_BOOST_CARRIED) {
        update->flags &= ~TRN_UPDATE_BOOST_CARRIED;
        boost = std::max(boost, update->boost);
    }
    update->boost = boost;
    if (!run)
        update->flags |= TRN_UPDATE_BOOST_CARRIED;

    if (column != update->cameraCell[0] || row != update->cameraCell[1]) {
        // Raised before Recenter, so that the tasks it queues belong to the new sequence.
        ++update->sequence;
        update->cameraCell[0] = column;
        update->cameraCell[1] = row;
        if (cx != update->cameraChunk[0] || cy != update->cameraChunk[1]) {
            update->cameraChunk[0] = cx;
            update->cameraChunk[1] = cy;
            Recenter(terrain, cx, cy);
        }
        update->flags |= TRN_UPDATE_REEVALUATE;
    }
    // Stored after the jump test, which needs the old position, and before the run, whose steps
    // measure from the new one.
    update->camera = camera;
    update->target = target;
    if (run)
        TrnRun(terrain, 0);
}

void TrnSetBudget(Terrain* terrain, uint32_t budget) {
    CheckTerrain(terrain);
    ASSERT_MSG(budget < MAP_TERRAIN_BUDGETS, "budget < MAP_TERRAIN_BUDGETS");
    terrain->update.budget = BUDGETS[budget];
}

// Disabling stops only TrnRun. TrnUpdate still follows the camera and queues work, which waits
// until updates are enabled again. Returns the whole flag word after the change.
uint32_t TrnEnableUpdates(Terrain* terrain, bool enable) {
    CheckTerrain(terrain);
    if (enable)
        terrain->update.flags &= ~TRN_UPDATE_DISABLED;
    else
        terrain->update.flags |= TRN_UPDATE_DISABLED;
    return terrain->update.flags;
}

// Appends the models of the built chunks in the window to the caller's array and does not clear it
// first. Without visRows all of them pass.
void TrnGetModels(Terrain* terrain, const uint32_t* visRows, TArray<HGrModel>* models) {
    CheckTerrain(terrain);
    ASSERT_MSG(models, "models");
    const UpdateMgr* update = &terrain->update;
    const TrnRect& w = update->window;
    const uint32_t area = (w.x1 - w.x0) * (w.y1 - w.y0);
    if (!area)
        return;
    // A chunk adds at most two models, its own and its outline.
    models->GrowBy(2 * area);
    ITerrain::ChunkCursor cursor;
    TrnChunkCursorInit(&cursor, &terrain->chunks, w);
    while (Chunk* chunk = TrnChunkCursorNext(&cursor)) {
        if (!Built(chunk))
            continue;
        if (visRows) {
            // The mask is centred on the camera's chunk, which has bit TRN_WINDOW_RADIUS_MAX of
            // the row with that same number. Chunks beyond the mask count as hidden, and the
            // bounds are tested before the row is read.
            const int32_t vx = int32_t(chunk->coord.x) - update->cameraChunk[0] + int32_t(TRN_WINDOW_RADIUS_MAX);
            const int32_t vy = int32_t(chunk->coord.y) - update->cameraChunk[1] + int32_t(TRN_WINDOW_RADIUS_MAX);
            if (vx < 0 || vy < 0 || vx >= int32_t(TRN_VIS_ROWS) || vy >= int32_t(TRN_VIS_ROWS) ||
                !((visRows[vy] >> vx) & 1))
                continue;
        }
        if (terrain->texMgr.interactive)
            TrnChunkUpdateOutline(chunk, &terrain->mapMgr, terrain->chunkDims, terrain->chunkOutline != 0);
        if (chunk->model)
            models->Add(chunk->model);
        if (chunk->outline)
            models->Add(chunk->outline);
    }
}

// Makes a single run of 5,000,000 units, so a long queue may still hold tasks afterwards.
void TrnFlush(Terrain* terrain) {
    CheckTerrain(terrain);
    if (terrain->tasks.count)
        TrnRun(terrain, FLUSH_BUDGET);
}

// Runs the tasks until the chunk loses its initial flag or no tasks remain. After a jump it makes
// one large run instead and does not check the chunk.
void TrnWaitForChunk(Terrain* terrain, Chunk* chunk, uint32_t budget) {
    CheckTerrain(terrain);
    ASSERT_MSG(chunk, "chunk");
    const uint32_t flags = terrain->update.flags;
    // TrnRun returns at once while updates are disabled, so the loop below would never end; the
    // caller's flags are put back afterwards.
    terrain->update.flags &= ~TRN_UPDATE_DISABLED;
    if (terrain->update.boost == BOOST_JUMP) {
        TrnRun(terrain, FLUSH_BUDGET);
    } else {
        // A chunk whose tasks are gone would never clear the flag.
        while (chunk->FlagTest(CHUNK_FLAG_INITIAL) && terrain->tasks.count)
            TrnRun(terrain, budget ? budget : 1);
    }
    terrain->update.flags = flags;
}

// Rounds to whole chunks of 3072 units and keeps the result within 3 to 1000: 12000 gives 4. A NaN
// fails the comparison and gives 3. The window follows at the next Recenter, which caps the radius
// further.
void TrnSetUpdateRange(UpdateMgr* update, float distance) {
    const float chunks = std::round(distance / CHUNK_WORLD_SIZE);
    update->range = chunks >= 3.0f ? uint32_t(std::min(chunks, 1000.0f)) : 3u;
}

// A factor of 0 would shrink the window to a single chunk, so it counts as 1.
void TrnSetRangeFactor(uint32_t factor) { s_rangeFactor = factor ? factor : 1; }
uint32_t TrnGetRangeFactor() { return s_rangeFactor; }

// Queues the rectangle as a new sequence, then refreshes the built chunks in a strip up to two
// chunks wide along its east side.
void TrnRebuildRect(Terrain* terrain, TrnRect rect, uint32_t flags) {
    CheckTerrain(terrain);
    UpdateMgr* update = &terrain->update;
    ++update->sequence;
    QueueRect(terrain, rect, flags);
    const TrnRect& w = update->window;
    if (rect.x1 < w.x1) {
        // With a window of columns 6..15 and a rectangle of 8..10 the strip covers columns 10 and
        // 11. If the rows do not meet the window it comes out empty or inverted and is skipped.
        const TrnRect east = {std::max(w.x0, rect.x1), std::max(w.y0, rect.y0), std::min(rect.x1 + 2, w.x1),
                              std::min(rect.y1, w.y1)};
        if (!RectEmpty(east))
            RefreshRect(terrain, east, TRN_QUEUE_GEOMETRY);
    }
}

// Touches only chunks already built; those still waiting for their build are left to it.
void TrnRefreshWindow(Terrain* terrain, uint32_t flags) {
    CheckTerrain(terrain);
    ++terrain->update.sequence;
    if (!RectEmpty(terrain->update.window))
        RefreshRect(terrain, terrain->update.window, flags);
}

void TrnUpdateMgrInit(UpdateMgr* update) {
    // 25000 units are about 8.1 chunks, so the range starts at 8.
    update->range = uint32_t(std::lround(25000.0f / CHUNK_WORLD_SIZE));
    // This buffer and nearTiles are allocated once and reused for chunk after chunk, whereas
    // nearVertices exists only while a near build is staged.
    update->scratchVertices = static_cast<ITerrain::SharedVertex*>(
        MemAlloc(sizeof(ITerrain::SharedVertex) * TRN_VERT_COUNT, MEM_FLAG_ZERO, __FILE__, __LINE__));
    update->nearTiles = static_cast<ITerrain::NearTile*>(
        MemAlloc(sizeof(ITerrain::NearTile) * CHUNK_SIZE * CHUNK_SIZE, MEM_FLAG_ZERO, __FILE__, __LINE__));
}

// Frees what the manager itself holds, including near vertices of a build that never reached its
// second phase. Chunks and tasks are not touched here.
void TrnUpdateMgrDestroy(UpdateMgr* update) {
    FreeNearVertices(update);
    MemFree(update->scratchVertices);
    MemFree(update->nearTiles);
    update->scratchVertices = nullptr;
    update->nearTiles = nullptr;
    update->installList.Free();
    update->modelingList.Free();
    update->stitchList.Free();
    update->triangulationList.Free();
}
