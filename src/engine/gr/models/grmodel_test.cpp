// Graphics models on the recording back end: what a render call queues
// (culling, layers, group 16, dynamic geometry), the setters, clones and the
// ray test.
#include "engine/gr/models/grmodel.h"

#include "base/rtl/log/log_testing.h"
#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/effects/grcloth.h"
#include "engine/gr/effects/grclothmodel.h"
#include "engine/gr/effects/grcloud.h"
#include "engine/gr/effects/grcloudrand.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/models/grdyngeo.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/effects/grlight.h"
#include "engine/gr/materials/grmaterial_fixture.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/models/grshape.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/gr/transform/grtransform.h"

#include <cmath>
#include <vector>

namespace {

// Gives each test a fresh recording device, a fixed camera and helpers for solid materials, boxes
// and models. The handles in m_handles belong to the fixture: TearDown closes them and then
// expects no model to be alive, so a model a test creates outside that list has to be closed by
// the test itself. Render returns a call's draw items in draw order, which lets a test check
// culling and sorting from the packets alone.
class GrModelTest : public GrMaterialTest {
protected:
    void SetUp() override {
        GrMaterialTest::SetUp();
        // Transforms and light slots are reset without naming a device, so they are state shared
        // between tests. Without these two calls a world translation left on the stack by the
        // previous test would move this test's models.
        IGrTransformResetAll();
        IGrLightReleaseSlots();
        m_gr = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(m_gr);
        GrDeviceSetCurrent(m_gr);
        // A camera at (0, 0, -10) looking along +z.
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 1000, 1, GR_PERSPECTIVE_HORIZONTAL);
        const GrVector3 eye{0, 0, -10}, target{0, 0, 0}, up{0, 1, 0};
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        // Drops whatever the set-up recorded, so a test that reads the log directly finds only its
        // own packets.
        GrRecordClearLog();
    }
    void TearDown() override {
        // The flush has to come before the handles are closed. Models still queued are held by the
        // render queue's own reference, and the live count below would not reach zero while that
        // reference stands.
        GrDeviceFlush(m_gr);
        for (HHandle handle : m_handles)
            HandleClose(handle);
        m_handles.clear();
        // Checked after the closes and while the device still exists: a count above zero means a
        // test lost a handle or a reference was not given up.
        EXPECT_EQ(IGrModelLiveCount(), 0u);
        HandleClose(m_gr);
        GrMaterialTest::TearDown();
    }

    // One layer with a plain texture. The sort order passed here becomes the sort group of the
    // submodels using the material; LayersAndGroup16, for instance, finds a Solid(2) submodel in
    // group 2.
    HGrMaterial Solid(uint32_t sortOrder = 0, uint32_t flags = 0) {
        HGrTexture texture = Texture(0xFF808080);
        const uint32_t op = 0;
        return Keep(GrMaterialCreateLayered(1, &texture, &op, nullptr, nullptr, nullptr, flags, sortOrder));
    }
    // An axis-aligned cube given by its centre and half its edge. Box(0, 0, 10) reaches from z = 9
    // to z = 11, which is in front of the camera at z = -10.
    HGrGeoset Box(float x, float y, float z, float half = 1) {
        const GrVector3 min{x - half, y - half, z - half}, max{x + half, y + half, z + half};
        return Keep(GrGeosetCreateBox(&min, &max));
    }
    // The submodel count comes from the geosets alone, so materials must have at least as many
    // entries. The world transform and view current at the time of the call are stored in the
    // model: a test that wants the model elsewhere sets the world transform first, or calls
    // GrModelSetTransform again afterwards.
    HGrModel Model(std::vector<HGrGeoset> geosets, std::vector<HGrMaterial> materials) {
        HGrModel model = Keep(GrModelCreate(uint32_t(geosets.size()), geosets.data(), materials.data(), nullptr,
                                            nullptr));
        GrModelSetTransform(model, 0);
        GrModelSetView(model);
        return model;
    }

    // The draw items of the render call's batches: (model id, submodel).
    std::vector<std::pair<uint32_t, uint32_t>> Render(std::vector<HGrModel> models, uint32_t flags = 0) {
        // Clearing first limits the result to this one call. The flush is what turns the queued
        // records into packets, so the log is read only after it.
        GrRecordClearLog();
        GrDeviceRenderModels(m_gr, uint32_t(models.size()), models.data(), flags);
        GrDeviceFlush(m_gr);
        std::vector<std::pair<uint32_t, uint32_t>> items;
        for (const GrRecordPacket& packet : GrRecordPackets()) {
            if (packet.type != DDI_CMD_DRAW_BATCH)
                continue;
            // A batch packet is its own header followed by smaller packets laid end to end. Each
            // starts with a DdiCommandPacket whose size covers the whole entry, so adding it leads
            // to the next header.
            for (size_t at = sizeof(DdiCmdDrawBatch); at < packet.bytes.size();) {
                DdiCommandPacket h;
                // Copied out and not read through a cast pointer, because an entry in the byte
                // array need not be aligned for the struct.
                std::memcpy(&h, packet.bytes.data() + at, sizeof h);
                if (h.type == DDI_CMD_DRAW_STATIC || h.type == DDI_CMD_DRAW_DYNAMIC) {
                    DdiDrawItem item;
                    std::memcpy(static_cast<void*>(&item), packet.bytes.data() + at, sizeof item);
                    items.push_back({item.modelId, item.submodel});
                    // The full item is kept as well, for tests that look at colours, lights or
                    // constants. Unlike the returned list, m_items is not emptied between calls,
                    // so indexes from 0 fit only a test's first Render, and back() is the latest
                    // item.
                    m_items.push_back(item);
                }
                at += h.size;
            }
        }
        return items;
    }
    // Draw items and the back ends' accessors name a model by this id and not by its handle.
    static uint32_t IdOf(HGrModel model) { return IGrModelFromHandle(model)->Id(); }
    // A box in front of the camera, lit by one white directional light of
    // its own zone.
    HGrModel LitBox() {
        // Without the built-in lights, the white light added below is the only one in the zone, so
        // the tests can expect exactly one bit in the light mask and one light packet.
        HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHTZONE_NO_BUILTIN));
        const uint32_t white = 0x00FFFFFF;
        Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, &white, 1));
        HGrModel model = Model({Box(0, 0, 10)}, {Solid(2)});
        GrModelListSetLightZone(1, &model, zone);
        // The lit flag is written straight into the submodel's record, because Solid's plain
        // material is not relied on to ask for lighting. It has to follow Model, which creates the
        // record.
        IGrModelFromHandle(model)->m_submodel[0].shaderFlags |= DDI_SHADER_LIT;
        return model;
    }

    HGrDevice m_gr = nullptr;
    std::vector<DdiDrawItem> m_items;
};

// The tests' drawn-frame read-back: the log's draw items, frame by frame,
// with the model each names while it lives.
TEST_F(GrModelTest, TheDrawnFramesAreTheLogsDrawItemsFrameByFrame) {
    HGrMaterial early = Solid(2), late = Solid(13);
    // The late material goes to submodel 0, so drawing in submodel order and drawing in group
    // order give different results.
    HGrModel a = Model({Box(0, 0, 10), Box(1, 0, 10)}, {late, early});
    GrRecordClearLog();
    GrDeviceRenderModels(m_gr, 1, &a, 0);
    GrDeviceEndFrame(m_gr);
    // Ending a second frame with nothing rendered must still give a frame of its own, presented
    // and empty, and not be merged with its neighbours.
    GrDeviceEndFrame(m_gr);
    // This third render is flushed but its frame is not ended, so the read-back has to report its
    // items with presented still false.
    GrDeviceRenderModels(m_gr, 1, &a, 0);
    GrDeviceFlush(m_gr);
    const std::vector<GrTestDrawnFrame> frames = GrTestDrawnFrames();
    ASSERT_EQ(frames.size(), 3u) << GrRecordLog();
    EXPECT_TRUE(frames[0].presented);
    EXPECT_TRUE(frames[1].presented);
    EXPECT_TRUE(frames[1].items.empty()) << "a frame of nothing drawn";
    EXPECT_FALSE(frames[2].presented) << "drawn, not ended yet";
    for (uint32_t f : {0u, 2u}) {
        ASSERT_EQ(frames[f].items.size(), 2u);
        EXPECT_EQ(frames[f].items[0].modelId, IdOf(a));
        EXPECT_EQ(frames[f].items[0].model, static_cast<const CRefObject*>(IGrModelFromHandle(a)));
        EXPECT_EQ(frames[f].items[0].submodel, 1u) << "group 2 before group 13";
        EXPECT_EQ(frames[f].items[1].submodel, 0u);
    }
}

// An owner may close its model between the render call and the flush (a
// frame torn down by the input being handled): the queued draw still names a
// living model, which goes with the flush.
TEST_F(GrModelTest, AModelClosedWhileQueuedIsDrawnAndFreedByTheFlush) {
    HGrMaterial solid = Solid(2);
    HGrModel kept = Model({Box(0, 0, 10)}, {solid});
    HGrGeoset box = Box(1, 0, 10);
    // Created directly and not through Model, which would put the handle in m_handles: the test
    // closes it itself below, and TearDown would then close it a second time.
    HGrModel closed = GrModelCreate(1, &box, &solid, nullptr, nullptr);
    GrModelSetTransform(closed, 0);
    GrModelSetView(closed);
    const uint32_t closedId = IdOf(closed);
    // Taken while both models are open, so it counts 2. It should stay 2 after the close and drop
    // to 1 after the flush.
    const uint32_t live = IGrModelLiveCount();

    GrRecordClearLog();
    const HGrModel both[] = {kept, closed};
    GrDeviceRenderModels(m_gr, 2, both, 0);
    HandleClose(closed);
    EXPECT_EQ(IGrModelLiveCount(), live) << "the render queue keeps the closed model until the flush";
    GrDeviceFlush(m_gr);
    EXPECT_EQ(IGrModelLiveCount(), live - 1) << "the flush gave up the last reference";
    EXPECT_EQ(IGrModelFromHandle(kept)->m_renderRefCount, 0u);

    const std::vector<GrTestDrawnFrame> frames = GrTestDrawnFrames();
    ASSERT_EQ(frames.size(), 1u) << GrRecordLog();
    ASSERT_EQ(frames[0].items.size(), 2u);
    // Both models are in group 2, and their order within the group is not what is tested, so
    // either item may be the closed model's. The id was saved earlier because the handle can no
    // longer be used.
    EXPECT_TRUE(frames[0].items[0].modelId == closedId || frames[0].items[1].modelId == closedId)
        << "the closed model's draw went out with the frame";

    // The next frame draws without it, and the kept model still renders.
    EXPECT_EQ(Render({kept}).size(), 1u);
}

TEST_F(GrModelTest, ARenderCallQueuesTheVisibleSubmodelsInGroupOrder) {
    // Opaque materials take the groups 1 to 3 and 12 to 14.
    HGrMaterial early = Solid(2), late = Solid(13);
    HGrModel a = Model({Box(0, 0, 10), Box(1, 0, 10)}, {late, early});
    // The camera stands at z = -10 and looks along +z, so a box at z = -50 is 40 units behind it
    // and is culled.
    HGrModel behind = Model({Box(0, 0, -50)}, {early});
    HGrModel hidden = Model({Box(0, 0, 10)}, {early});
    GrModelSetVisible(hidden, 0);
    std::vector<std::pair<uint32_t, uint32_t>> items = Render({a, behind, hidden});
    ASSERT_EQ(items.size(), 2u) << "the model behind the camera and the hidden one add nothing";
    EXPECT_EQ(items[0], std::make_pair(IdOf(a), 1u)) << "group 2 before group 13";
    EXPECT_EQ(items[1], std::make_pair(IdOf(a), 0u));
    EXPECT_EQ(IGrModelFromHandle(a)->m_renderRefCount, 0u) << "the flush released the frame's references";

    // Hiding submodel 1 takes away the group 2 draw and leaves submodel 0 in group 13, which shows
    // that visibility is kept per submodel.
    GrModelSetSubmodelVisible(a, 1, 0);
    items = Render({a});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].second, 0u);
}

TEST_F(GrModelTest, LayersAndGroup16) {
    HGrModel model = Model({Box(0, 0, 10)}, {Solid(2)});
    HGrModel overlay = Model({Box(0, 0, 10)}, {Solid(2)});
    // The group is set in the record itself, giving two models at the same place that differ only
    // in sort group and layer.
    IGrModelFromHandle(overlay)->m_submodel[0].sortOrder = GR_SORT_LATE;
    GrModelSetLayer(model, 3);
    // The flag selects one set or the other and never both: without it only the group 2 model is
    // drawn, with it only the group 16 overlay.
    EXPECT_EQ(Render({model, overlay}).size(), 1u) << "group 16 is left out without flag bit 1";
    std::vector<std::pair<uint32_t, uint32_t>> items = Render({model, overlay}, GR_RENDER_GROUP_16);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].first, IdOf(overlay));

    // A render step with a mask without bit 3 skips the model.
    uint32_t totals[GR_MODEL_LAYERS] = {};
    // Queues by hand, without the device's render call, so the layer mask can be chosen and the
    // groups inspected before anything is flushed. Beginning a batch first makes the counts below
    // start from empty groups.
    IGrBatchBegin();
    IGrModelQueueRender(IGrDeviceGet(m_gr)->Id(), IGrModelFromHandle(model), totals, ~(1u << 3), 0);
    // The mask ~(1 << 3) is 0xFFFFFFF7. The model is on layer 3, whose bit is clear, so nothing
    // reaches group 2; the next call has all bits set and adds one record.
    EXPECT_EQ(IGrBatchGetGroups()[2].Count(), 0u);
    IGrModelQueueRender(IGrDeviceGet(m_gr)->Id(), IGrModelFromHandle(model), totals, ~0u, 0);
    EXPECT_EQ(IGrBatchGetGroups()[2].Count(), 1u);
    // The total is added at the index of the model's layer. A box has 48 indices, and 48 / 3 = 16
    // triangles.
    EXPECT_EQ(totals[3], 16u) << "a box's 16 triangles count for its layer";
    // Starting a new batch discards the record queued by hand, so the flush does not draw it. The
    // flush is still needed to give up the queue's reference on the model.
    IGrBatchBegin();
    GrDeviceFlush(m_gr);
}

TEST_F(GrModelTest, DynamicGeometryCountsTrianglesFromVerticesWithoutIndices) {
    HGrDynaset five = Keep(GrDynasetCreate(GR_FVF_POSITION, 0));
    // With no indices the triangle count is the vertex count divided by three, rounded down: 5 / 3
    // gives 1, and 2 / 3 gives 0.
    GrDynasetLockVertices(five, 5);
    const GrVector3 min{-1, -1, 9}, max{1, 1, 11};
    GrDynasetUnlockVertices(five, &min, &max);
    HGrDynaset two = Keep(GrDynasetCreate(GR_FVF_POSITION, 0));
    GrDynasetLockVertices(two, 2);
    // Both sets get the same bounds in front of the camera, so the second one can be missing only
    // for its lack of triangles and not through culling.
    GrDynasetUnlockVertices(two, &min, &max);
    HGrMaterial material = Solid(2);
    HGrModel model = Model({five, two}, {material, material});
    std::vector<std::pair<uint32_t, uint32_t>> items = Render({model});
    ASSERT_EQ(items.size(), 1u) << "two vertices make no triangle";
    EXPECT_EQ(items[0].second, 0u);
    EXPECT_EQ(m_items.back().header.type, DDI_CMD_DRAW_DYNAMIC);
}

TEST_F(GrModelTest, SettersWriteTheRecords) {
    HGrModel model = Model({Box(0, 0, 10), Box(1, 0, 10)}, {Solid(2), Solid(2)});
    const uint32_t color = 0x80FF0000;
    // The order of the three calls matters. The colour 0x80FF0000 goes to the whole model, the
    // alpha call then replaces only the top byte to give 0x40FF0000, and the last call overwrites
    // submodel 1 alone with 0xFF0000FF.
    GrModelSetColor(model, &color);
    GrModelSetAlpha(model, 0x40);
    const uint32_t blue = 0xFF0000FF;
    GrModelSetSubmodelColor(model, 1, &blue);
    const uint32_t first[4] = {1, 2, 3, 4}, second[4] = {5, 6, 7, 8};
    // Key 9 is set first, then 3, then 9 again. A list that only appended would hold three
    // entries; this one ends with keys 3 and 9, both holding {5, 6, 7, 8}.
    GrModelSetSubmodelValue(model, 0, 9, first);
    GrModelSetSubmodelValue(model, 0, 3, second);
    GrModelSetSubmodelValue(model, 0, 9, second);
    const GrSubmodel* records = IGrModelFromHandle(model)->m_submodel.get();
    ASSERT_EQ(records[0].values.Count(), 2u);
    EXPECT_EQ(records[0].values[0].key, 3u) << "kept in key order";
    EXPECT_EQ(records[0].values[1].values[0], 5u) << "replaced";
    Render({model});
    ASSERT_EQ(m_items.size(), 2u);
    // The submodels share a sort group, so either may be drawn first. Swapping puts submodel n at
    // index n for the checks below.
    if (m_items[0].submodel == 1)
        std::swap(m_items[0], m_items[1]);
    EXPECT_EQ(m_items[0].argb, 0x40FF0000u);
    EXPECT_EQ(m_items[1].argb, 0xFF0000FFu);
    // The draw item points at the record's own value array and not at a copy, so the array must
    // stay in place until the queued draw has been consumed.
    EXPECT_EQ(m_items[0].constants.Get(), records[0].values.Ptr());
    EXPECT_EQ(m_items[0].constantCount, 2u);

    // Setting index 3 on a shorter array grows it to four entries. Only entry 3 receives the
    // current transform; the entries between are zero matrices, not identities.
    GrModelSetTexTransform(model, 3);
    EXPECT_EQ(IGrModelFromHandle(model)->m_texTransforms.size(), 4u);
    EXPECT_EQ(IGrModelFromHandle(model)->m_texTransforms[1].m[0][0], 0) << "new entries are zeroed";
}

TEST_F(GrModelTest, ABadWorldTransformBecomesTheIdentity) {
    LogCapture capture;
    HGrModel model = Model({Box(0, 0, 10)}, {Solid(2)});
    // The tag is what the log message uses to name the model, as the expected text below shows.
    GrModelSetOwnerTag(model, 0x1234);
    const GrVector3 far{1000000, 0, 0};
    // The push and pop confine the translation to this one GrModelSetTransform call; the model
    // keeps its own stored matrix after the pop.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &far);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    const GrMatrix* stored = IGrModelGetWorldTransform(model, 0);
    // Column 3 holds the translation, so a 0 there shows that the far offset was not stored, and
    // the 1 on the diagonal tells the identity from a zeroed matrix.
    EXPECT_EQ(stored->m[0][3], 0);
    EXPECT_EQ(stored->m[0][0], 1);
    EXPECT_TRUE(capture.Saw(u"Bad transform (index 0) set on model 0x1234."));
}

// The back ends place a model's draws by what the accessor table gives them:
// without it every model would be drawn at the origin.
TEST_F(GrModelTest, TheBackEndsReadTheSubmodelsPlacementByModelId) {
    HGrModel model = Model({Box(0, 0, 10)}, {Solid(2)});
    const GrVector3 at{5, -7, 11};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    // Read through the accessor table and not by calling the functions directly, so the test also
    // fails when the table's entries are not filled in.
    const GrDdiAccessors* fe = IGrDdiGetAccessors();
    ASSERT_TRUE(fe->IGrModelGetWorld && fe->IGrModelGetTransforms);
    const GrMatrix* world = nullptr;
    fe->IGrModelGetWorld(IdOf(model), 0, &world);
    ASSERT_TRUE(world);
    uint32_t count = 0;
    const GrMatrix* own = nullptr;
    IGrModelGetSubmodelTransforms(model, 0, &count, &own);
    // Comparing the pointers, and not only the values, pins down that this accessor hands out the
    // model's own array. The device form below is a converted copy.
    EXPECT_EQ(world, own) << "the model's own array, not a copy";
    EXPECT_EQ(world[0].m[0][3], 5);
    EXPECT_EQ(world[0].m[1][3], -7);
    EXPECT_EQ(world[0].m[2][3], 11);

    uint32_t deviceCount = 0;
    const float* device = nullptr;
    fe->IGrModelGetTransforms(IdOf(model), 0, &deviceCount, &device);
    ASSERT_EQ(deviceCount, count);
    // Row-vector form: the translation is the fourth row.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, -7, 11, 1};
    // The device form is the transpose of the stored matrix: m[0][3], m[1][3] and m[2][3], which
    // are 5, -7 and 11, arrive at elements 12, 13 and 14.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(device[i], expected[i]) << i;
}

TEST_F(GrModelTest, TheBackEndsReadTextureTransformsAndProjectionsByIndex) {
    HGrModel model = Model({Box(0, 0, 10)}, {Solid(2)});
    const GrVector3 scale{2, 3, 1}, offset{0.25f, 0.5f, 0};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, &scale);
    // Stored at index 1, so the model has transforms 0 and 1, and index 7 in the list below lies
    // past the end.
    GrModelSetTexTransform(model, 1);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    GrTransformPush(GR_TRANSFORM_TEXTURE_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE_PROJECTION);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE_PROJECTION, &offset);
    GrModelSetTexProjection(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE_PROJECTION, 1);
    const GrDdiAccessors* fe = IGrDdiGetAccessors();
    ASSERT_TRUE(fe->IGrModelGetTexTransforms && fe->IGrModelGetTexProjections);

    // -1 skips an entry; an index the model lacks (material data) does too.
    const uint32_t indexes[3] = {~0u, 0x101, 7};
    // Cleared beforehand because a skipped entry's pointer is not written; without that, the
    // checks on entries 0 and 2 would read garbage.
    const float* bump[3] = {};
    fe->IGrModelGetTexTransforms(IdOf(model), 3, indexes, bump);
    EXPECT_FALSE(bump[0]);
    ASSERT_TRUE(bump[1]) << "the low byte names the transform";
    // The upper left 2 x 2 part of the scale (2, 3, 1), row by row.
    EXPECT_EQ((std::vector<float>(bump[1], bump[1] + 4)), (std::vector<float>{2, 0, 0, 3}));
    EXPECT_FALSE(bump[2]);

    // The same projection is asked for twice and only the flag differs, so any difference between
    // the two results comes from the flag.
    const uint32_t projections[2] = {0, 0};
    const uint32_t full[2] = {0, 1};
    const float* out[2] = {};
    fe->IGrModelGetTexProjections(IdOf(model), 2, projections, full, out);
    ASSERT_TRUE(out[0] && out[1]);
    // In a row-vector product the third row is multiplied by the constant 1 of (u, v, 1), so 0.25
    // and 0.5 must be there to act as an offset. The whole form keeps them in the fourth row,
    // which is multiplied by w.
    EXPECT_EQ((std::vector<float>(out[0], out[0] + 16)),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0.25f, 0.5f, 1, 0, 0, 0, 0, 1}))
        << "(u, v, 1) form: the translation in the third row";
    EXPECT_EQ((std::vector<float>(out[1], out[1] + 16)),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0.5f, 0, 1}))
        << "whole: the translation in the fourth row";
}

TEST_F(GrModelTest, ACloneSharesGeometryAndStartsWithoutATag) {
    HGrGeoset box = Box(0, 0, 10);
    HGrModel model = Model({box}, {Solid(2)});
    GrModelSetOwnerTag(model, 0x99);
    CGrGeoset* geoset = IGrGeosetFromHandle(box);
    // The source model's own references are already in this count, so the difference measured
    // after the clone is what the clone alone added.
    const uint32_t before = geoset->RefCount();
    HGrModel copy = Keep(GrModelClone(model));
    EXPECT_EQ(geoset->RefCount(), before + 2) << "the geometry and the query geoset";
    EXPECT_EQ(IGrModelFromHandle(copy)->m_ownerTag, 0u);
    EXPECT_NE(IdOf(copy), IdOf(model));
    // The clone was never given a view by the test, so it can be drawn only because cloning took
    // over the source's.
    EXPECT_EQ(Render({copy}).size(), 1u) << "with the source's view";
}

TEST_F(GrModelTest, TheRayTestHitsTheNearestSubmodel) {
    // The near faces of the boxes are at z = 9 and z = 19, and the ray starts at z = -10, so the
    // distances are 19 and 29 and the smaller one must be returned.
    HGrModel model = Model({Box(0, 0, 10), Box(0, 0, 20)}, {Solid(2), Solid(2)});
    const GrVector3 origin{0, 0, -10}, along{0, 0, 1};
    float nearest = 1e9f;
    EXPECT_EQ(GrModelIntersectRay(model, &origin, &along, 0, &nearest, 0), 1u);
    EXPECT_FLOAT_EQ(nearest, 19);
    const GrVector3 aside{0, 1, 0};
    nearest = 1e9f;
    EXPECT_EQ(GrModelIntersectRay(model, &origin, &aside, 0, &nearest, 0), 0u);
    // The direction has length 2. Distances are measured in multiples of the direction, so a
    // vector that is not of unit length is refused with an assert.
    const GrVector3 notUnit{0, 0, 2};
    EXPECT_ASSERT(GrModelIntersectRay(model, &origin, &notUnit, 0, &nearest, 0), "Invalid unit vector");
}

TEST_F(GrModelTest, TheExtentOfAModelListSpansItsWorldSpheres) {
    const float center[2] = {0, 0};
    // The reach starts at -1 so that the 0 expected for an empty list is seen to be written and
    // not merely left over.
    float reach = -1, z[2] = {0, 0};
    GrModelListGetExtent(0, nullptr, center, &reach, z);
    EXPECT_EQ(reach, 0);
    // An empty list gives an inverted range, with the minimum at +infinity and the maximum at
    // -infinity, so callers have to expect a range that contains nothing.
    EXPECT_EQ(z[0], INFINITY);
    EXPECT_EQ(z[1], -INFINITY);

    // Box spheres have radius sqrt(3); the second model is moved up by 5.
    const float r = std::sqrt(3.0f);
    HGrModel near = Model({Box(3, 4, 10)}, {Solid(2)});
    HGrModel moved = Model({Box(0, 0, 20)}, {Solid(2)});
    const GrVector3 up{0, 0, 5};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &up);
    GrModelSetTransform(moved, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    const HGrModel both[] = {near, moved};
    GrModelListGetExtent(2, both, center, &reach, z);
    // The first box is sqrt(3 * 3 + 4 * 4) = 5 from the centre in the x-y plane, so the reach is 5
    // + 1.73 = 6.73. The moved box lies on the axis and reaches only 1.73.
    EXPECT_NEAR(reach, 5 + r, 0.05f);
    // The lower end comes from the first model, 10 - 1.73 = 8.27, and the upper end from the
    // second, whose centre at z = 20 is moved by 5: 25 + 1.73 = 26.73.
    EXPECT_NEAR(z[0], 10 - r, 0.01f);
    EXPECT_NEAR(z[1], 25 + r, 0.01f);

    // Reach is measured across the plane only: a centre under the far model.
    const float under[2] = {0, 0.5f};
    GrModelListGetExtent(1, &moved, under, &reach, z);
    EXPECT_NEAR(reach, 0.5f + r, 0.05f);
}

TEST_F(GrModelTest, LitMaterialsTakeLightsFromTheModelsZone) {
    HGrModel model = LitBox();
    Render({model});
    ASSERT_EQ(m_items.size(), 1u);
    // One bit stands for one light slot, so a count of one means that just the zone's single light
    // was chosen, whichever slot it was given.
    EXPECT_EQ(__builtin_popcount(m_items[0].lightMask), 1);
    EXPECT_EQ(GrRecordPacketsOf(DDI_CMD_SET_LIGHT).size(), 1u);
}

// Within a sub-frame a light keeps its slot and goes to the back end once;
// a reset, or another device, must not be trusted to hold it.
TEST_F(GrModelTest, LightsAreSentAgainAfterAResetAndToAnotherDevice) {
    HGrModel model = LitBox();
    // Renders without closing the sub-frame; the light packets that reached
    // the device given.
    auto lightsSent = [&](HGrDevice device) {
        GrRecordClearLog();
        GrDeviceRenderModels(device, 1, &model, 0);
        // Flushes the device object directly: GrDeviceFlush would close the sub-frame, and the
        // light slots would then not carry over to the next call.
        IGrDeviceGet(device)->Flush();
        size_t count = 0;
        for (const GrRecordPacket& packet : GrRecordPacketsOf(DDI_CMD_SET_LIGHT))
            count += packet.context == IGrDeviceGet(device)->Id();
        return count;
    };
    EXPECT_EQ(lightsSent(m_gr), 1u);
    EXPECT_EQ(lightsSent(m_gr), 0u) << "the slot still holds it";
    IGrDeviceNotifyReset(IGrDeviceGet(m_gr)->Id());
    EXPECT_EQ(lightsSent(m_gr), 1u) << "after the back end's reset";
    GrDeviceReset(m_gr);
    EXPECT_EQ(lightsSent(m_gr), 1u) << "after a reset asked for";

    HGrDevice other = GrDeviceCreate(0, 0, nullptr);
    EXPECT_EQ(lightsSent(other), 1u) << "another device's back end has its own table";
    // Rendering on the other device in between makes the first one's light count as unsent, so it
    // goes out again.
    EXPECT_EQ(lightsSent(m_gr), 1u);
    GrDeviceFlush(other);
    // A device that goes away inside its sub-frame: the next one may get its
    // id but not its lights.
    const uint32_t id = IGrDeviceGet(other)->Id();
    // The device is closed with this render still unflushed, leaving its sub-frame open and its
    // light slot filled.
    GrDeviceRenderModels(other, 1, &model, 0);
    HandleClose(other);
    HGrDevice again = GrDeviceCreate(0, 0, nullptr);
    // The new device must really have the old id, or the next check would prove nothing: comparing
    // ids alone would take the slots as already sent.
    EXPECT_EQ(IGrDeviceGet(again)->Id(), id);
    EXPECT_EQ(lightsSent(again), 1u);
    GrDeviceFlush(again);
    HandleClose(again);
}

TEST_F(GrModelTest, BakingMovesEachGeosetAndGeneratesCoordinates) {
    HGrGeoset boxes[2] = {Box(0, 0, 0), Box(0, 0, 0)};
    // Two world matrices: translations (10, 20, 30) and (-5, 0, 0).
    const float x[8] = {1, 0, 0, 10, 1, 0, 0, -5}, y[8] = {0, 1, 0, 20, 0, 1, 0, 0}, z[8] = {0, 0, 1, 30, 0, 0, 1, 0};
    // Each geoset has one u triple and one v triple, here the x and y axes. Applied to the first
    // translation (10, 20, 30) they give the coordinates (10, 20), and applied to the second, (-5,
    // 0).
    const float u[6] = {1, 0, 0, 1, 0, 0}, v[6] = {0, 1, 0, 0, 1, 0};
    HGrModel model = Keep(GrModelCreateEx(2, boxes, Solid(2), x, y, z, u, v, 0x10));
    const CIGrModel* ptr = IGrModelFromHandle(model);
    // Two geosets go in and one submodel comes out, as the moved copies are merged into a single
    // new geoset.
    ASSERT_EQ(ptr->m_submodelCount, 1u);
    uint32_t count = 0, fvf = 0;
    const void* vertices = nullptr;
    IGrGeosetGetVertices(uint32_t(ptr->m_submodel[0].geosetId), &count, &vertices, &fvf);
    // Two boxes of 26 vertices each. The second box's vertices follow the first's, so they start
    // at vertex 26.
    EXPECT_EQ(count, 52u);
    EXPECT_EQ(fvf, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2));
    EXPECT_EQ(IGrGeosetGetIndexCount(ptr->m_submodel[0].geoset), 96u);
    const auto* f = static_cast<const float*>(vertices);
    // The stride in floats: 3 for the position, 3 for the normal and 2 for each of two coordinate
    // sets make 10. Set 0 is therefore at f[6] and set 1 at f[8].
    const uint32_t stride = GrFvfGetVertexSize(fvf) / 4;
    EXPECT_EQ(f[0], 10) << "the first box's centre vertex, moved";
    // The box's first vertex is at z = -1 and the translation adds 30.
    EXPECT_EQ(f[2], 29);
    EXPECT_EQ(f[26 * stride], -5) << "the second box's";
    EXPECT_EQ(f[8], 10) << "set 1 of the first box: its translation's x and y";
    EXPECT_EQ(f[9], 20);
    EXPECT_EQ(f[26 * stride + 8], -5);
}

// Cloth and mesh emitters read the models they ride on through the readers
// the start-up installs.
TEST_F(GrModelTest, ClothOnAGraphicsModelStepsFromTheModelsTransforms) {
    GrRegisterAll();
    ASSERT_EQ(IGrModelReaderGet(), IGrModelGetReader());
    // Two particles a unit apart, the first locked to the model's transform 0.
    const float vertices[10] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
    // The cloth has no triangles and is created with an index count of 0; the single element is
    // there only because an array cannot have length zero.
    const uint16_t noIndices[1] = {};
    const uint32_t group = 0;
    HGrCloth cloth = Keep(GrClothCreate(1, 2, vertices, 0, noIndices, 1, &group, 1, nullptr, 1, nullptr, 0));
    ASSERT_TRUE(cloth);
    const GrVector3 at{3, 0, 0};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    // Has to follow the translation, since Model stores the world transform current at this point
    // as the transform 0 that the cloth is anchored to.
    HGrModel model = Model({cloth}, {Solid(2)});
    EXPECT_EQ(IGrModelGetSubmodelGeometry(model, 0), IGrDynGeoFromHandle(cloth));

    const GrVector3 still{0, 0, 0};
    GrClothSimulate(cloth, GR_CLOTH_STEP, 1, model, 0, &still, 1);
    const CGrCloth* c = IGrClothFromHandle(cloth);
    EXPECT_EQ(c->m_anchor.m[0][3], 3) << "the anchor is the model's transform";
    // The locked particle sits at the anchor, 0 + 3 = 3, and the free one keeps its distance of
    // one unit, at 4.
    EXPECT_FLOAT_EQ(c->m_cps[0].curr[0].x, 3);
    EXPECT_FLOAT_EQ(c->m_cps[0].curr[1].x, 4);
    const uint32_t stamp = GrModelGetStamp(model);
    EXPECT_EQ(c->GetModelStamp(), stamp);

    // Moving the model gives the next step a new stamp and a new anchor.
    const GrVector3 up{0, 0, 5};
    // Adds to the translation already on the stack, so the model now stands at (3, 0, 5). It takes
    // effect only through the GrModelSetTransform call that follows.
    GrTransformTranslate(GR_TRANSFORM_WORLD, &up);
    GrModelSetTransform(model, 0);
    GrClothSimulate(cloth, GR_CLOTH_STEP, 1, model, 0, &still, 1);
    EXPECT_NE(c->GetModelStamp(), stamp);
    // Reading the stamp first brings pending transforms up to date. The two are equal only if the
    // cloth's step had already done so and nothing was recomputed since.
    EXPECT_EQ(c->GetModelStamp(), GrModelGetStamp(model));
    EXPECT_EQ(c->m_anchor.m[2][3], 5);
    EXPECT_EQ(GrModelGetStamp(model), c->GetModelStamp()) << "reading the stamp again changes nothing";

    // A submodel or collider transform the model lacks is refused, not asserted.
    LogCapture capture;
    GrClothSimulate(cloth, 1, 1, model, 1, &still, 1);
    EXPECT_TRUE(capture.Saw(u"Cloth: submodel 1 of a model of 1."));
    // Only transform 0 was set on the model, so asking the reader for index 1 gives null and
    // callers have to check for it.
    EXPECT_EQ(IGrModelGetReader()->getWorldTransform(IGrModelFromHandle(model), 1), nullptr);
}

TEST_F(GrModelTest, AMeshEmitterEmitsFromTheModelsGeometry) {
    GrRegisterAll();
    // A fixed seed makes the emitter's random choices the same in every run.
    GrRandSeed(1);
    // One vertex at (0, 0, 10) facing +z, on a model moved by (5, 0, 0).
    const float vertex[6] = {0, 0, 10, 0, 0, 1};
    HGrGeoset geoset = Keep(GrGeosetCreate(1, GR_FVF_POSITION | GR_FVF_NORMAL, vertex, 0, nullptr, 0));
    const GrVector3 at{5, 0, 0};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    HGrModel model = Model({geoset}, {Solid(2)});
    EXPECT_EQ(IGrModelGetSubmodelGeometry(model, 0), IGrGeosetFromHandle(geoset));

    const GrVector3 zero{0, 0, 0};
    const GrRangeF life{5, 5}, none{0, 0}, one{1, 1}, size{1, 2};
    HGrCloud cloud = GrCloudCreate(0, 1, &zero, &zero, 0, &life, 0, nullptr, GR_CLOUD_QUAD_GEOMETRY);
    const uint32_t e = GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_MESH, 1, &size, &zero, &none, &none, &none, &one);
    // The world transform still holds the model's offset. It is reset so that the emitter itself
    // stays at the origin, and a particle near x = 5 can then have come only from the model's
    // transform.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrCloudSetEmitterTransform(cloud, e);
    const uint32_t submodel = 0;
    GrCloudSetEmitterModel(cloud, e, model, 1, &submodel);
    const uint32_t enabled = 1;
    GrCloudUpdate(cloud, 0.01f, nullptr, 1, &enabled);
    const std::vector<GrCloudParticle>& particles = IGrCloudFromHandle(cloud)->m_particleArray;
    ASSERT_EQ(particles.size(), 1u);
    const GrVector3 p = particles[0].position;
    // Near the moved vertex, not on the emitter's path at the origin:
    // pushed out by the size on the normal's side.
    const float away = std::sqrt((p.x - 5) * (p.x - 5) + p.y * p.y + (p.z - 10) * (p.z - 10));
    // The vertex's normal points along +z, so a particle pushed to its outer side cannot lie below
    // z = 10. Its distance from (5, 0, 10) stays within the emitter's size range of 1 to 2, with
    // 0.05 of slack.
    EXPECT_GE(p.z, 10);
    EXPECT_GE(away, 1 - 0.05f);
    EXPECT_LE(away, 2 + 0.05f);
    HandleClose(cloud);
}

}  // namespace
