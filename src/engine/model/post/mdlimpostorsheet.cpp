// The impostors' render-target sheets and pictures: the manager's start and
// end, allocating, rendering and releasing pictures, and the periodic
// refresh that gives the sheets' room to the most wanted pictures.
#include "base/rtl/mem/array.h"
#include "core/error/error.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/post/mdlimpostor.h"
#include "engine/model/post/mdlimpostor_internal.h"
#include "engine/model/inst/mdlinst.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/post/mdlpostpass.h"
#include "engine/model/file/mdlsort.h"
#include "engine/model/model.h"

#include <algorithm>

namespace {

// Impostor pictures share a fixed number of render-target sheets, and all state lives in
// g_impostors. A picture first gets a rectangle in a sheet from the free list, then the model is
// drawn into it and a material made from it; releasing undoes both. Sheets move between a free and
// a full list, and allocation looks only at the free one, so the lists must be brought up to date
// after releases. ImpostorFrame drives the upkeep: it renders pictures again after a device reset
// and, at intervals, lets ImpostorRefresh trade unwanted pictures for wanted ones.
constexpr uint32_t BUILD_FLAGS = 0x36, BUILD_FLAGS_OPTION = 0x76;
constexpr uint32_t MATERIAL_ID_IMPOSTOR = 2;
constexpr uint32_t CLEAR_COLOR_DEPTH = 3;
constexpr uint32_t SMALLEST_PICTURE = 32;

// Scratch list for ImpostorRenderPicture, kept between calls to reuse its memory and freed at
// shutdown.
TArray<HGrModel> s_modelArray;

bool CanRenderToTextures() { return (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGET_DEPTH) != 0; }

void CreateSheets() {
    ASSERT_MSG(g_impostors.freeSheets.empty(), "!m_freeSheetCount");
    g_impostors.sheetDims = {IMPOSTOR_SHEET_SIZE, IMPOSTOR_SHEET_SIZE};
    HGrTexture textures[IMPOSTOR_SHEETS];
    for (uint32_t i = 0; i < IMPOSTOR_SHEETS; ++i) {
        g_impostors.freeSheets.push_back(GrTextureSheetCreate(&g_impostors.sheetDims));
        textures[i] = GrTextureSheetGetTexture(g_impostors.freeSheets.back());
    }
    // The texture handles serve only this preload and are closed right after; the sheets
    // themselves stay in freeSheets.
    GrDevicePreloadTextures(nullptr, IMPOSTOR_SHEETS, textures);
    for (HGrTexture texture : textures)
        HandleClose(texture);
}

// Clearing both lists also restores what CreateSheets asserts, so sheets can be made again.
void ReleaseSheets() {
    for (std::vector<HGrTextureSheet>* list : {&g_impostors.freeSheets, &g_impostors.fullSheets}) {
        for (HGrTextureSheet sheet : *list)
            HandleClose(sheet);
        list->clear();
    }
}

// Returns a reference into the set, so callers change the stored picture itself. The status is not
// checked here.
CImpostorTarget& Picture(uint32_t targetId, uint32_t angle) {
    CImpostorTargetSet* set = ImpostorTargetSet(targetId);
    ASSERT_MSG(angle < set->numAngles, "angle < m_targetSetRef[targetId]->numAngles");
    return set->targets[angle];
}

// Every available picture of every set, released.
void ReleaseAllPictures() {
    // Ids start at 1. Sets on the free list are visited too, so each slot from 1 up must hold an
    // object.
    for (uint32_t id = 1; id < g_impostors.targetSets.size(); ++id)
        for (uint32_t angle = 0; angle < MODEL_IMPOSTOR_ANGLES; ++angle)
            if (g_impostors.targetSets[id]->targets[angle].status != IMP_STATUS_NOT_AVAILABLE)
                ImpostorReleasePicture(id, angle);
}

// The flush submits the draws before the caller changes the model's materials or the render
// target.
void RenderModels(const TArray<HGrModel>& models) {
    GrDeviceRenderModels(nullptr, models.Count(), models.Ptr(), 0);
    GrDeviceFlush(nullptr);
}

// One picture's rank in a refresh. The priority is copied, so a release that zeroes the picture's
// requestCount does not disturb the order.
struct RefreshEntry {
    uint32_t priority;
    uint32_t targetId;
    uint32_t angle;
};

}  // namespace

void ModelImpostorsInit() {
    if (!CanRenderToTextures())
        return;
    CreateSheets();
    const uint32_t white = 0xFFFFFFFF;
    g_impostors.dummyMtl = GrMaterialCreateSolidPlain(&white);
    g_impostors.active = true;
    // Resets counted before the start are not news: without this the first ImpostorFrame could
    // take them for a fresh one.
    g_impostors.lastGeneration = GrDeviceGetResetCount(nullptr);
}

void ModelImpostorsShutdown() {
    // Pictures go first, because releasing one puts the dummy material on the quads and so needs
    // both still alive.
    ReleaseAllPictures();
    for (uint32_t id = 1; id < g_impostors.impostors.size(); ++id) {
        CImpostor* imp = g_impostors.impostors[id].get();
        HandleCloseSafe(imp->quad);
        imp->quad = nullptr;
        imp->mtl = nullptr;
    }
    ReleaseSheets();
    HandleCloseSafe(g_impostors.dummyMtl);
    g_impostors.dummyMtl = nullptr;
    g_impostors.active = false;
    g_impostors.dirty = false;
    // The refresh clock starts again with the next init, as in a new
    // process: a model clock set back since must not wait for the old stamp.
    g_impostors.lastRefresh = 0;
    s_modelArray.Free();
}

// Asks about this size only: a sheet with room for 32 x 32 may still refuse 64 x 64. Full sheets
// are not asked.
bool ImpostorSheetsCanAlloc(uint32_t width, uint32_t height) {
    const GrDims dims{width, height};
    for (HGrTextureSheet sheet : g_impostors.freeSheets)
        if (GrTextureSheetCanAlloc(sheet, &dims))
            return true;
    return false;
}

void ImpostorSheetsToFree() {
    std::vector<HGrTextureSheet>& full = g_impostors.fullSheets;
    for (size_t i = 0; i < full.size();) {
        if (!GrTextureSheetIsFull(full[i])) {
            g_impostors.freeSheets.push_back(full[i]);
            // The index stays put after an erase, since the next sheet has moved into this place.
            full.erase(full.begin() + ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

void ImpostorSheetsToFull() {
    std::vector<HGrTextureSheet>& free = g_impostors.freeSheets;
    for (size_t i = 0; i < free.size();) {
        if (GrTextureSheetIsFull(free[i])) {
            g_impostors.fullSheets.push_back(free[i]);
            free.erase(free.begin() + ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

// Takes the first free sheet with room. On success the picture counts as available but has no
// material yet, so ImpostorRenderPicture must follow; on failure nothing has changed.
bool ImpostorAllocatePicture(uint32_t targetId, uint32_t angle) {
    CImpostorTarget& t = Picture(targetId, angle);
    ASSERT(t.status == IMP_STATUS_NOT_AVAILABLE);
    const GrDims dims{t.width, t.height};
    for (HGrTextureSheet sheet : g_impostors.freeSheets) {
        GrRect rect{};
        HGrTexture texture = GrTextureSheetAlloc(sheet, &dims, &rect);
        if (!texture)
            continue;
        t.renderTarget = texture;
        const float size = float(IMPOSTOR_SHEET_SIZE);
        // The rectangle is kept as fractions of the sheet: in a sheet of 256, a picture from 64 to
        // 96 is stored as 0.25 to 0.375.
        t.left = float(rect.left) / size;
        t.top = float(rect.top) / size;
        t.right = float(rect.right) / size;
        t.bottom = float(rect.bottom) / size;
        t.status = IMP_STATUS_AVAILABLE;
        ++g_impostors.pictureTargets;
        g_impostors.dirty = true;
        return true;
    }
    return false;
}

// Draws a temporary model into an allocated picture and makes its material. The picture must have
// no material on entry, so one rendered again has to have its old one closed and cleared first.
void ImpostorRenderPicture(uint32_t targetId, uint32_t angle) {
    CImpostorTargetSet* set = ImpostorTargetSet(targetId);
    CImpostorTarget& t = Picture(targetId, angle);
    ASSERT_MSG(t.status != IMP_STATUS_NOT_AVAILABLE,
               "m_targetSetRef[targetId]->targets[angle].status != IMP_STATUS_NOT_AVAILABLE");
    ASSERT_MSG(!t.mtl, "!m_targetSetRef[targetId]->targets[angle].mtl");
    ASSERT_MSG(t.renderTarget, "tex");

    // The model at the set's origin, facing as the set does, in its
    // picture pose.
    HModel handle = ModelCreateFromRecords(set->geom, set->skel, &set->origin,
                                           set->option ? BUILD_FLAGS_OPTION : BUILD_FLAGS, nullptr);
    const GrVector3 upright{0, 0, -1};
    ModelSetPositionUp(handle, &set->origin, &set->facing, &upright);
    ModelSeqPlay(handle, IMPOSTOR_ANIMATION, MODEL_SEQ_PLAY_CUT);

    // Both transforms are pushed so that the pops below give the caller's back.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // The front end's frustum ends at its depth: the rectangle (measured at
    // the nearest corner's depth) moves out along its own edges to a plane
    // behind the farthest corner, so the whole model is inside.
    const float k = set->depth > 0 ? set->farthest / set->depth * 1.01f : 1.0f;
    // With depth 1000 and farthest 1100, k is 1.111: a left edge of -50 becomes -55.55 at depth
    // 1111. The slope is the same, so the model keeps its size in the picture. A depth of zero or
    // less gives k = 1 instead of a division by zero.
    const GrRect4 rect{set->left * k, set->top * k, set->right * k, set->bottom * k};
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &rect, set->depth * k);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Up is -z, so subtracting 76 aims the camera above the set's origin.
    const GrVector3 target{set->origin.x, set->origin.y, set->origin.z - 76.0f}, up{0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &t.camera, &target, &up);

    s_modelArray.SetCount(0);
    ModelAnimate(handle, 0, &s_modelArray, 0);
    ASSERT_MSG(s_modelArray.Count() > 0, "s_modelArray.Count() > 0");
    GrModelListSetView(s_modelArray.Count(), s_modelArray.Ptr());

    GrDeviceSetRenderTarget(nullptr, t.renderTarget, 1);
    // Scene haze must not be baked into a picture that is reused later; the pop below restores it.
    GrDevicePushHaze(nullptr);
    GrDeviceSetHaze(nullptr, 0, 0, 0);
    GrDeviceSetHazeHeight(nullptr, 0, 0);
    const uint32_t debugMode = GrDeviceGetDebugMode(nullptr);
    if (debugMode != 1)
        GrDeviceSetDebugMode(nullptr, 0);
    // The viewport is y upward: the picture's rows run the other way in the
    // sheet, which the quad's texture transform undoes.
    const GrViewport viewport{t.left, t.top, t.right, t.bottom};
    GrDeviceSetViewport(nullptr, &viewport);
    const uint32_t clear = 0;
    // The clear follows the viewport because other pictures share the sheet. Zero is transparent
    // black, which leaves the surroundings of the model see-through.
    GrDeviceClear(nullptr, CLEAR_COLOR_DEPTH, &clear);
    // With this capability a set that is not all binary is drawn twice, first plain and then with
    // the added material id; an all-binary set is drawn once, with the id. Without the capability
    // there is one plain draw.
    if (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_PS_1_1) {
        if (!set->allBinary)
            RenderModels(s_modelArray);
        ModelAddMaterialId(handle, MATERIAL_ID_IMPOSTOR);
    }
    RenderModels(s_modelArray);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    const GrViewport whole{0, 0, 1, 1};
    GrDeviceSetViewport(nullptr, &whole);
    GrDevicePopHaze(nullptr);
    if (debugMode != 1)
        GrDeviceSetDebugMode(nullptr, debugMode);

    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    // The list holds the temporary model's render handles, so it is emptied before that model is
    // closed.
    s_modelArray.SetCount(0);
    HandleClose(handle);

    // The block reads the picture through one texture transform, the
    // quad's slot 0 that maps its corners onto the picture's rectangle: a
    // material given fewer transforms than its block reads is never drawn.
    const uint32_t quadTexTransform = 0;
    t.mtl = GrMaterialCreateBinary(g_mdlImpostorBlock.bytes, g_mdlImpostorBlock.data, 1, &t.renderTarget, 1,
                                   &quadTexTransform, 0);
    ASSERT_MSG(t.mtl, "mtl");
    ++g_impostors.renders;
}

// Returns the picture's rectangle to its sheet. The sheet stays in whichever list it was; callers
// that want to allocate next run ImpostorSheetsToFree.
void ImpostorReleasePicture(uint32_t targetId, uint32_t angle) {
    CImpostorTarget& t = Picture(targetId, angle);
    ASSERT_MSG(g_impostors.dummyMtl, "s_dummyMtl");
    for (uint32_t id = 1; id < g_impostors.impostors.size(); ++id) {
        CImpostor* imp = g_impostors.impostors[id].get();
        // The match is by set, not by angle, so quads showing another picture of this set fall
        // back to the dummy as well. This comes before the close, so no quad is left with the
        // closed material.
        if (imp->targetId == targetId && imp->quad && imp->mtl != g_impostors.dummyMtl) {
            GrModelSetSubmodelMaterial(imp->quad, 0, g_impostors.dummyMtl);
            imp->mtl = g_impostors.dummyMtl;
        }
    }
    HandleCloseSafe(t.mtl);
    HandleCloseSafe(t.renderTarget);
    t.mtl = nullptr;
    t.renderTarget = nullptr;
    t.status = IMP_STATUS_NOT_AVAILABLE;
    t.requestCount = 0;
    ASSERT_MSG(g_impostors.pictureTargets, "s_perfCounts[IMP_COUNTER_TARGETS]");
    --g_impostors.pictureTargets;
}

void ImpostorFrame(int32_t time) {
    if (GrDeviceIsCreated()) {
        const uint32_t generation = GrDeviceGetResetCount(nullptr);
        if (generation != g_impostors.lastGeneration) {
            g_impostors.lastGeneration = generation;
            if (!CanRenderToTextures()) {
                // Shutdown also clears dirty, so the rest of this call ends before any refresh.
                ModelImpostorsShutdown();
            } else {
                if (g_impostors.freeSheets.empty() && g_impostors.fullSheets.empty() && g_impostors.active)
                    CreateSheets();
                for (uint32_t id = 1; id < g_impostors.targetSets.size(); ++id)
                    for (uint32_t angle = 0; angle < MODEL_IMPOSTOR_ANGLES; ++angle) {
                        CImpostorTarget& t = g_impostors.targetSets[id]->targets[angle];
                        if (t.status == IMP_STATUS_NOT_AVAILABLE)
                            continue;
                        // The rectangle is kept across the reset; only contents and material are
                        // made anew. Three pictures therefore cost three more renders while the
                        // picture count stays at three.
                        HandleCloseSafe(t.mtl);
                        t.mtl = nullptr;
                        ImpostorRenderPicture(id, angle);
                    }
            }
        }
    }
    if (ModelTimeDiff(time, g_impostors.lastRefresh) <= IMPOSTOR_REFRESH_PERIOD)
        return;
    // Stamped even when there is nothing to do, so the next check is a full period away.
    g_impostors.lastRefresh = time;
    if (!g_impostors.dirty)
        return;
    ImpostorSheetsToFull();
    ImpostorSheetsToFree();
    // Room for the smallest picture is enough to leave the existing ones alone.
    if (ImpostorSheetsCanAlloc(SMALLEST_PICTURE, SMALLEST_PICTURE)) {
        g_impostors.dirty = false;
        return;
    }
    ImpostorRefresh(time);
    // Cleared after the refresh, since its own allocations set the flag again.
    g_impostors.dirty = false;
}

void ImpostorRefresh(int32_t time) {
    std::vector<RefreshEntry> entries;
    for (uint32_t id = 1; id < g_impostors.targetSets.size(); ++id) {
        const CImpostorTargetSet* set = g_impostors.targetSets[id].get();
        if (!set->skel)
            continue;   // on the free list
        ASSERT_MSG(set->numAngles == MODEL_IMPOSTOR_ANGLES, "(*imp)->numAngles == MODEL_IMPOSTOR_ANGLES");
        for (uint32_t angle = 0; angle < MODEL_IMPOSTOR_ANGLES; ++angle) {
            const CImpostorTarget& t = set->targets[angle];
            // The stamp must equal time exactly, so the caller has to pass the clock value under
            // which this frame's requests were made. Older requests, and sets with a count of
            // zero, rank as unwanted.
            const uint32_t priority = t.requestStamp == time && set->count ? t.requestCount : 0;
            entries.push_back({priority, id, angle});
        }
    }
    // Highest priority first.
    MdlSortCompare(entries.data(), uint32_t(entries.size()), [](const RefreshEntry& a, const RefreshEntry& b) {
        return a.priority > b.priority ? -1 : a.priority < b.priority ? 1 : 0;
    });
    const auto available = [](const RefreshEntry& entry) {
        return Picture(entry.targetId, entry.angle).status != IMP_STATUS_NOT_AVAILABLE;
    };
    // The first e entries are the ones to keep and those behind e may be evicted. With 224
    // pictures and 29 sets of 8 angles, e is 223 and back starts at 231, so at most entries 231
    // down to 224 give up their pictures.
    const int64_t e = int64_t(g_impostors.pictureTargets) - 1;
    int64_t back = int64_t(entries.size()) - 1;
    // Pictures nobody asked for in this frame go first, from the end.
    while (back > e && entries[size_t(back)].priority == 0) {
        if (available(entries[size_t(back)]))
            ImpostorReleasePicture(entries[size_t(back)].targetId, entries[size_t(back)].angle);
        --back;
    }
    ImpostorSheetsToFree();
    // When back reached e, the whole tail was unrequested and the room gained is left for later
    // requests. With e below 1 there is at most one picture, and nothing to trade.
    if (back == e || e < 1)
        return;
    // Here the tail still holds a requested entry, so by the sort order the first e were all
    // requested too. Each one lacking a picture takes room from the lowest ranked.
    for (int64_t i = 0; i < e; ++i) {
        const RefreshEntry& entry = entries[size_t(i)];
        if (!entry.targetId || available(entry))
            continue;
        if (back <= e)
            return;
        bool allocated = false;
        // One victim may not be enough: a 64 x 64 picture can need several 32 x 32 ones gone. The
        // index back is shared by all rounds, so no entry is tried twice and none of the first e
        // is evicted.
        while (back > e) {
            const RefreshEntry& victim = entries[size_t(back)];
            --back;
            if (available(victim))
                ImpostorReleasePicture(victim.targetId, victim.angle);
            ImpostorSheetsToFree();
            if (ImpostorAllocatePicture(entry.targetId, entry.angle)) {
                allocated = true;
                break;
            }
        }
        // The tail is used up, so lower ranked entries are not tried; what was released stays
        // released.
        if (!allocated)
            return;
        ImpostorRenderPicture(entry.targetId, entry.angle);
        ImpostorSheetsToFull();
    }
}

HGrMaterial IImpostorDummyMaterial() { return g_impostors.dummyMtl; }
uint32_t IImpostorFreeSheetCount() { return uint32_t(g_impostors.freeSheets.size()); }
uint32_t IImpostorFullSheetCount() { return uint32_t(g_impostors.fullSheets.size()); }
// Counts repeated renders too and is not reset at shutdown, so a caller compares two readings.
uint32_t IImpostorRenderCount() { return g_impostors.renders; }
