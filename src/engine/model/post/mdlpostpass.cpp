// Post-processing passes and their render targets.
#include "engine/model/post/mdlpostpass.h"
#include "engine/model/post/mdlposttarget.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/mem/mem.h"
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/materials/grmatconst.h"

#include <cstring>
#include <vector>

// Owns the render targets, the unit quad and grid, and one cached model per pass slot, and draws
// the single passes that mdlpost.cpp strings together. A pass sets its shader constants, fetches
// its slot's model, binds the destination, draws and flushes. One shared value remembers the bound
// target, so that binding the same one again costs nothing. PostProcPassesInit looks up the
// constants' ids and PostProcPrepareTargets sizes the targets, so both come before the passes;
// PostProcSceneEnd returns to the back buffer and must run before targets are prepared again.
const char* const g_mdlPostConstNames[MDL_POST_CONSTS] = {
    "BloomAmount", "BlurParams",        "DistortAFT", "MotionBlur",           "Levels", "PostProcSaturation",
    "ScreenDimsInv", "PostProcTintColor", "PostProcTintColorComp", "TransferAmount"};

namespace {

constexpr uint32_t TARGET_FORMAT_XRGB = 1;
constexpr uint32_t TARGET_EXTRA = 1;
constexpr uint32_t GRID_SIDE = 40;
constexpr uint32_t VERTEX_FORMAT_XYZ = 1;
constexpr uint32_t CLEAR_DEPTH = 0x2;
constexpr uint32_t SORT_PASS = 1;

struct CRenderTargets {
    // Once set, PostProcPrepareTargets refuses at once until PostProcPassesInit clears it, so a
    // device that cannot bind the targets is not tried every frame.
    bool failed = false;
    // The screen size the targets were last sized for. The quarter sizes are derived from it.
    GrDims dims{};
    // The entry for the back buffer stays null, and null is also what the device takes for the
    // back buffer.
    HGrTexture target[POSTPROC_TARGETS] = {};
    uint32_t resetCount = 0xFFFFFFFF;
    uint32_t wanted = 0;
};

// A model with the key it was built for: block address, geometry and sources. The slot owns the
// model; the textures are kept for comparison and are not closed through it.
struct CPassSlot {
    const void* material = nullptr;
    HGrModel model = nullptr;
    bool grid = false;
    HGrTexture texture0 = nullptr;
    HGrTexture texture1 = nullptr;
};

// The passes' state: targets, the geometry they draw, the slots' models and
// the trace a test may ask for.
struct CPostPasses {
    CRenderTargets renderTargets;
    // Null means the back buffer. It must follow every change of target, since BindTarget skips
    // the device call when it matches.
    HGrTexture activeRenderTarget = nullptr;
    HGrGeoset quad = nullptr;
    HGrGeoset grid = nullptr;
    uint32_t gridIndexCount = 0;
    CPassSlot slots[POSTPROC_SLOTS];
    uint32_t constIds[MDL_POST_CONSTS] = {};
    bool tracing = false;
    std::vector<PostProcPassTrace> trace;
    // Set when PostProcGetPassModel builds a material and used up by the next Trace.
    bool madeMaterial = false;
};

CPostPasses s_passes;

void Trace(uint32_t slot, uint32_t source, uint32_t destination) {
    if (s_passes.tracing)
        s_passes.trace.push_back({slot, source, destination, slot < POSTPROC_SLOTS ? s_passes.slots[slot].material : nullptr,
                           s_passes.madeMaterial});
    // Cleared even when nothing is recorded, so a later trace entry does not report a material
    // made by an earlier pass.
    s_passes.madeMaterial = false;
}

GrDims ScreenDims() {
    return {GrDeviceGetMetric(nullptr, GR_METRIC_BACK_BUFFER_X), GrDeviceGetMetric(nullptr, GR_METRIC_BACK_BUFFER_Y)};
}

void MakeQuad() {
    if (s_passes.quad)
        return;
    const float vertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    // Two triangles that share the edge between vertices 1 and 2.
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    s_passes.quad = GrGeosetCreate(4, VERTEX_FORMAT_XYZ, vertices, 6, indices, 0);
}

// The grid's blocks go to the geoset (flags 3: it owns both).
void MakeGrid() {
    if (s_passes.grid)
        return;
    auto* vertices = static_cast<float*>(MEM_ALLOC(sizeof(float) * 3 * GRID_SIDE * GRID_SIDE));
    for (uint32_t row = 0; row < GRID_SIDE; ++row)
        for (uint32_t column = 0; column < GRID_SIDE; ++column) {
            float* v = &vertices[3 * (row * GRID_SIDE + column)];
            // Divided by 39 and not 40, so the last column lies exactly on 1 and the grid covers
            // the same square as the quad.
            v[0] = float(column) / float(GRID_SIDE - 1);
            v[1] = float(row) / float(GRID_SIDE - 1);
            v[2] = 0;
        }
    const uint32_t count = (GRID_SIDE - 1) * (GRID_SIDE - 1) * 6;
    // 16 bits are enough: the highest index is 40 x 40 - 1 = 1599.
    auto* indices = static_cast<uint16_t*>(MEM_ALLOC(sizeof(uint16_t) * count));
    uint32_t n = 0;
    for (uint32_t r = 0; r + 1 < GRID_SIDE; ++r)
        for (uint32_t c = 0; c + 1 < GRID_SIDE; ++c) {
            // The top left vertex of a cell. Cell 0 yields 0, 1, 40 and 40, 1, 41.
            const uint16_t k = uint16_t(GRID_SIDE * r + c);
            for (uint16_t index : {k, uint16_t(k + 1), uint16_t(k + GRID_SIDE), uint16_t(k + GRID_SIDE),
                                   uint16_t(k + 1), uint16_t(k + GRID_SIDE + 1)})
                indices[n++] = index;
        }
    s_passes.gridIndexCount = n;
    // With the two ownership flags the blocks must not be freed here.
    s_passes.grid = GrGeosetCreate(GRID_SIDE * GRID_SIDE, VERTEX_FORMAT_XYZ, vertices, n, indices,
                            GR_GEOSET_OWN_INDICES | GR_GEOSET_OWN_VERTICES);
}

void SetConstant(uint32_t constant, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, s_passes.constIds[constant], v);
}

// "ScreenDimsInv" or "BlurParams" of a source target.
void SetTexelConstant(uint32_t constant, uint32_t source, float w) {
    const GrDims dims = PostProcGetTargetDims(source);
    // One texel of the source as a fraction: 1 / 1023 for a width of 1023. Before any target is
    // sized the dims are 0 and the constant becomes 0 instead of a division by zero.
    SetConstant(constant, dims.x ? 1.0f / float(dims.x) : 0.0f, dims.y ? 1.0f / float(dims.y) : 0.0f, 0, w);
}

void BindTarget(uint32_t index, uint32_t withDepth) {
    const HGrTexture target = s_passes.renderTargets.target[index];
    // When the target is bound already, withDepth has no effect; the first bind decides about
    // depth.
    if (target == s_passes.activeRenderTarget)
        return;
    // Queued draws belong to the old target and have to be sent before the switch.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, target, withDepth);
    s_passes.activeRenderTarget = target;
}

void ReleaseTargets() {
    for (HGrTexture& target : s_passes.renderTargets.target) {
        HandleCloseSafe(target);
        target = nullptr;
    }
}

// Each target rebound once, in the order 3, 4, 1, 2; every flush must
// succeed.
bool ValidateTargets() {
    bool ok = true;
    for (uint32_t index : {3u, 4u, 1u, 2u}) {
        const HGrTexture target = s_passes.renderTargets.target[index];
        if (!target)
            continue;
        // Sends earlier work first, so that the result checked below is that of this bind.
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, target, 0);
        if (GrDeviceFlush(nullptr) != 1) {
            ok = false;
            break;
        }
    }
    // Done after success and failure alike. The loop bound targets without BindTarget, so the
    // remembered target is put right by hand.
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    s_passes.activeRenderTarget = nullptr;
    return ok;
}

void SizeTarget(uint32_t index, const GrDims& dims) {
    HGrTexture& target = s_passes.renderTargets.target[index];
    // An existing texture is resized in place. Its handle stays the same, so pass models that were
    // built with it still match their slots.
    if (target)
        GrTextureSetRenderTargetDims(target, &dims, TARGET_FORMAT_XRGB);
    else
        target = GrTextureCreateRenderTargetEx(&dims, TARGET_FORMAT_XRGB, TARGET_EXTRA);
}

// The unit quad or grid with its pass material over the two sources.
void DrawTwoSourcePass(uint32_t slot, MdlPostBlockId block, bool grid) {
    // The order of the sources, scene first and bloom second, is what all combine passes share.
    const HGrTexture textures[2] = {s_passes.renderTargets.target[POSTPROC_TARGET_SCENE],
                                    s_passes.renderTargets.target[POSTPROC_TARGET_QUARTER_A]};
    const MdlPostBlock& b = g_mdlPostBlocks[block];
    HGrModel model = PostProcGetPassModel(slot, b.bytes, b.data, 2, textures, grid);
    BindTarget(POSTPROC_TARGET_BACK, 1);
    GrDeviceRenderModels(nullptr, 1, &model, SORT_PASS);
    GrDeviceFlush(nullptr);
    Trace(slot, POSTPROC_TARGET_SCENE, POSTPROC_TARGET_BACK);
}

void SetBloomAmount(float blur) {
    // Maps 0 to 0.008 and 1 to 0.988; a blur of 0.5 becomes 0.498.
    const float b = blur * 0.98f + 0.008f;
    SetConstant(MDL_POST_CONST_BLOOM_AMOUNT, b, b, b, b);
}

void SetTintConstants(float blur, const float tint[2], const float color[3]) {
    SetBloomAmount(blur);
    const float q = tint[1] * 0.98f + 0.008f;
    SetConstant(MDL_POST_CONST_SATURATION, q, q, q, q);
    // The tint amount travels in the fourth component of both colour constants. The second holds
    // the complement: a colour of 1, 0.5, 0 gives 0, 0.5, 1.
    SetConstant(MDL_POST_CONST_TINT_COLOR, color[0], color[1], color[2], tint[0]);
    SetConstant(MDL_POST_CONST_TINT_COLOR_COMP, 1 - color[0], 1 - color[1], 1 - color[2], tint[0]);
}

}  // namespace

void PostProcPassesInit(uint32_t wanted) {
    MakeQuad();
    // Added to what earlier calls asked for; PostProcPassesRelease is what empties the set.
    s_passes.renderTargets.wanted |= wanted;
    s_passes.renderTargets.failed = false;
    // The result is not needed here, because PostProcRender asks again before it uses a target.
    PostProcPrepareTargets();
    // Relies on g_mdlPostConstNames being in the order of the constant indices.
    for (uint32_t i = 0; i < MDL_POST_CONSTS; ++i)
        s_passes.constIds[i] = GrMatConstGetId(g_mdlPostConstNames[i]);
}

void PostProcPassesRelease() {
    HandleCloseSafe(s_passes.quad);
    HandleCloseSafe(s_passes.grid);
    s_passes.quad = s_passes.grid = nullptr;
    s_passes.gridIndexCount = 0;
    for (CPassSlot& slot : s_passes.slots) {
        HandleCloseSafe(slot.model);
        // The whole key is cleared along with the handle, so the next use builds a model instead
        // of matching a closed one.
        slot = {};
    }
    ReleaseTargets();
    // Dims of 0 differ from any real screen size, which sends the next preparation to the sizing
    // branch.
    s_passes.renderTargets.dims = {};
    s_passes.renderTargets.wanted = 0;
    s_passes.renderTargets.resetCount = 0xFFFFFFFF;
}

bool PostProcPrepareTargets() {
    // Validation and resizing bind targets themselves and end on the back buffer, so a frame in
    // progress would lose its target.
    ASSERT_MSG(!s_passes.activeRenderTarget, "!s_activeRenderTarget");
    CRenderTargets& set = s_passes.renderTargets;
    if (set.failed)
        return false;
    const uint32_t resetCount = GrDeviceGetResetCount(nullptr);
    const GrDims dims = ScreenDims();
    if (dims.x == set.dims.x && dims.y == set.dims.y) {
        // The usual frame ends here: same size, no reset since, no device work.
        if (resetCount == set.resetCount)
            return true;
        // After a device reset the textures are kept if each can still be bound. If not, control
        // falls through and they are sized again.
        if (ValidateTargets()) {
            set.resetCount = resetCount;
            return true;
        }
    }
    set.dims = dims;
    set.resetCount = resetCount;
    if (!dims.x || !dims.y)
        return false;
    set.target[POSTPROC_TARGET_BACK] = nullptr;
    for (uint32_t index : {POSTPROC_TARGET_SCENE, POSTPROC_TARGET_FULL_B})
        if (set.wanted & 1u << index)
            SizeTarget(index, dims);
    // Rounds down, and must agree with PostProcGetTargetDims, from which the texel constants are
    // derived.
    const GrDims quarter{dims.x / 4, dims.y / 4};
    for (uint32_t index : {POSTPROC_TARGET_QUARTER_A, POSTPROC_TARGET_QUARTER_B})
        if (set.wanted & 1u << index)
            SizeTarget(index, quarter);
    if (ValidateTargets()) {
        GrDeviceReset(nullptr);
        // Read after the reset made here; with the earlier count the next frame would take this
        // reset for a new one and validate again.
        set.resetCount = GrDeviceGetResetCount(nullptr);
        return true;
    }
    set.failed = true;
    ReleaseTargets();
    // The next init must make the targets again, not find them "made" at
    // these dims.
    set.dims = {};
    return false;
}

HGrModel PostProcGetPassModel(uint32_t slotIndex, uint32_t materialBytes, const void* materialData,
                              uint32_t texCount, const HGrTexture* textures, bool grid) {
    ASSERT_MSG(texCount, "texCount");
    ASSERT(slotIndex < POSTPROC_SLOTS);
    if (grid)
        MakeGrid();
    else
        MakeQuad();
    CPassSlot& slot = s_passes.slots[slotIndex];
    // The block is compared by address and the second texture only if the pass has one. On a match
    // the model is returned with no new material.
    if (slot.model && slot.material == materialData && slot.grid == grid && slot.texture0 == textures[0] &&
        (texCount < 2 || slot.texture1 == textures[1]))
        return slot.model;

    HGrMaterial material =
        GrMaterialCreateBinary(materialBytes, materialData, texCount, textures, 0, nullptr, GR_MATERIAL_OVERLAY_FLAGS);
    if (slot.model) {
        // The model keeps the geometry it was created with, so a slot has to stay with either the
        // quad or the grid. In this code the grid belongs to the distortion slot.
        GrModelSetMaterial(slot.model, material);
    } else {
        HGrGeoset geoset = grid ? s_passes.grid : s_passes.quad;
        slot.model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrModelSetTransform(slot.model, 0);
        GrModelSetView(slot.model);
        slot.grid = grid;
    }
    // From here on the model is what holds the material; this function's handle is no longer
    // needed.
    HandleClose(material);
    s_passes.madeMaterial = true;
    slot.material = materialData;
    slot.texture0 = textures[0];
    slot.texture1 = texCount > 1 ? textures[1] : nullptr;
    return slot.model;
}

void PostProcDrawPass(uint32_t source, uint32_t destination, uint32_t slot, uint32_t materialBytes,
                      const void* materialData) {
    HGrModel model = PostProcGetPassModel(slot, materialBytes, materialData, 1, &s_passes.renderTargets.target[source], false);
    // Depth goes with the back buffer only; the texture passes do without it.
    BindTarget(destination, destination == POSTPROC_TARGET_BACK ? 1 : 0);
    GrDeviceRenderModels(nullptr, 1, &model, SORT_PASS);
    GrDeviceFlush(nullptr);
    // Comes last, as it reads the slot's material and the flag that PostProcGetPassModel set.
    Trace(slot, source, destination);
}

HGrTexture PostProcGetTarget(uint32_t index) {
    ASSERT(index < POSTPROC_TARGETS);
    return s_passes.renderTargets.target[index];
}

HGrTexture PostProcGetSceneTarget(uint32_t index) {
    // An index out of range gives null here, where PostProcGetTarget asserts.
    return index < POSTPROC_TARGETS ? s_passes.renderTargets.target[index] : nullptr;
}

GrDims PostProcGetTargetDims(uint32_t index) {
    // Computed from the stored screen size, not read from a texture, so it also answers for the
    // back buffer and for a target that was not made.
    const GrDims dims = s_passes.renderTargets.dims;
    if (index == POSTPROC_TARGET_QUARTER_A || index == POSTPROC_TARGET_QUARTER_B)
        return {dims.x / 4, dims.y / 4};
    return dims;
}

void PostProcDownsample() {
    // The constant describes the source being read, not the smaller destination.
    SetTexelConstant(MDL_POST_CONST_SCREEN_DIMS_INV, POSTPROC_TARGET_SCENE, 0);
    const MdlPostBlock& b = g_mdlPostBlocks[MDL_POST_BLOCK_DOWNSAMPLE];
    PostProcDrawPass(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_QUARTER_A, POSTPROC_SLOT_DOWNSAMPLE, b.bytes, b.data);
}

void PostProcBlur(uint32_t source, uint32_t destination, bool vertical, float scale) {
    SetTexelConstant(MDL_POST_CONST_BLUR_PARAMS, source, scale);
    const MdlPostBlock& b = g_mdlPostBlocks[vertical ? MDL_POST_BLOCK_BLUR_Y : MDL_POST_BLOCK_BLUR_X];
    // Each direction has its own slot. In the bloom chain a direction reads the same source in
    // both rounds, so the second round needs no new material.
    PostProcDrawPass(source, destination, vertical ? POSTPROC_SLOT_BLUR_Y : POSTPROC_SLOT_BLUR_X, b.bytes, b.data);
}

void PostProcCopy(uint32_t source, uint32_t destination) {
    if (source == POSTPROC_TARGET_BACK) {
        const GrDims from = PostProcGetTargetDims(source), to = PostProcGetTargetDims(destination);
        ASSERT_MSG(from.x == to.x && from.y == to.y,
                   "s_renderTargets.GetDims(source) == s_renderTargets.GetDims(dest)");
        // The device copies what is drawn so far: nothing may be queued.
        GrDeviceFlush(nullptr);
        GrDeviceCopyToTexture(nullptr, s_passes.renderTargets.target[destination]);
        // There is no slot for a device copy; the number past the last one marks it in the trace.
        Trace(POSTPROC_SLOTS, source, destination);
        return;
    }
    SetTexelConstant(MDL_POST_CONST_SCREEN_DIMS_INV, source, 0);
    const MdlPostBlock& b = g_mdlPostBlocks[MDL_POST_BLOCK_COPY];
    PostProcDrawPass(source, destination, POSTPROC_SLOT_COPY, b.bytes, b.data);
}

void PostProcMotionBlur(float amount, float scale) {
    // A scale of 1.05 gives an offset of 0.025 and an extent of 0.95. Extent plus twice the offset
    // is 1, so the enlarged image stays centred; a scale of 1 gives 0 and 1.
    SetConstant(MDL_POST_CONST_MOTION_BLUR, (scale - 1) / 2, 2 - scale, 0, amount);
    const MdlPostBlock& b = g_mdlPostBlocks[MDL_POST_BLOCK_MOTION];
    PostProcDrawPass(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_BACK, POSTPROC_SLOT_MOTION, b.bytes, b.data);
}

void PostProcCombineAdd(float blur) {
    SetBloomAmount(blur);
    DrawTwoSourcePass(POSTPROC_SLOT_COMBINE, MDL_POST_BLOCK_ADD, false);
}

void PostProcCombineScreen(float blur) {
    SetBloomAmount(blur);
    DrawTwoSourcePass(POSTPROC_SLOT_COMBINE, MDL_POST_BLOCK_SCREEN, false);
}

void PostProcCombineSaturation(float blur, float saturation) {
    SetBloomAmount(blur);
    const float q = saturation * 0.98f + 0.008f;
    SetConstant(MDL_POST_CONST_SATURATION, q, q, q, q);
    DrawTwoSourcePass(POSTPROC_SLOT_COMBINE, MDL_POST_BLOCK_SATURATION, false);
}

void PostProcCombineTint(float blur, const float tint[2], const float color[3]) {
    SetTintConstants(blur, tint, color);
    DrawTwoSourcePass(POSTPROC_SLOT_COMBINE, MDL_POST_BLOCK_TINT, false);
}

void PostProcCombineDistort(float blur, const float tint[2], const float color[3], float amplitude, float frequency,
                            float time) {
    SetTintConstants(blur, tint, color);
    // The frequency is multiplied by pi: 1.7575 becomes about 5.521.
    SetConstant(MDL_POST_CONST_DISTORT_AFT, amplitude, frequency * 3.14159265f, time, 0);
    DrawTwoSourcePass(POSTPROC_SLOT_DISTORT, MDL_POST_BLOCK_DISTORT, true);
}

void PostProcSceneBegin(uint32_t target, uint32_t clearFlags, uint32_t argb) {
    // A depth clear needs depth bound. This choice also holds for PostProcSceneDraw, whose own
    // bind is skipped when the target is the same.
    const uint32_t withDepth = (clearFlags & CLEAR_DEPTH) || target == POSTPROC_TARGET_BACK ? 1 : 0;
    BindTarget(target, withDepth);
    GrDeviceClear(nullptr, clearFlags, &argb);
}

void PostProcSceneDraw(uint32_t target, const TArray<HGrModel>& models) {
    BindTarget(target, 1);
    // Leaves the models queued. The next change of target, pass, copy or PostProcSceneEnd sends
    // them.
    GrDeviceRenderModels(nullptr, models.Count(), models.Ptr(), 0);
}

void PostProcSceneEnd() {
    // Nothing to do when the back buffer is bound already; work still queued for it is not flushed
    // here.
    if (!s_passes.activeRenderTarget)
        return;
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    s_passes.activeRenderTarget = nullptr;
}

void IPostProcGridCounts(uint32_t* vertices, uint32_t* indices) {
    *vertices = s_passes.grid ? GRID_SIDE * GRID_SIDE : 0;
    *indices = s_passes.gridIndexCount;
}

HGrTexture IPostProcActiveTarget() { return s_passes.activeRenderTarget; }

void IPostProcTrace(bool on) {
    s_passes.tracing = on;
    // Runs for on and off alike, so a trace must be read before it is switched off.
    s_passes.trace.clear();
}

const PostProcPassTrace* IPostProcGetTrace(uint32_t* count) {
    *count = uint32_t(s_passes.trace.size());
    // Points into the vector: valid until another pass is traced or IPostProcTrace is called.
    return s_passes.trace.data();
}
