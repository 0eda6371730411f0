// Debug modes: the override object of each mode, the overlay command, the
// clear and the materials the draws get instead of their own.
#include "engine/gr/device/grdebug.h"

#include "engine/gr/models/grbatch.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/materials/grmaterial_fixture.h"

#include <vector>

namespace {

// Each test looks at two ends of a debug mode: the override object the device keeps and the
// packets that reach the recorder.
class GrDebugTest : public GrMaterialTest {
protected:
    void SetUp() override {
        GrMaterialTest::SetUp();
        m_gr = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(m_gr);
        GrDeviceSetCurrent(m_gr);
        // Creating the device logs packets of its own; dropping them lets the tests count what
        // they cause themselves.
        GrRecordClearLog();
    }
    void TearDown() override {
        // Mode 0 drops the override, and with it its material references, before the base fixture
        // is torn down; the flush sends the overlay command that the mode change queued.
        GrDeviceSetDebugMode(m_gr, 0);
        GrDeviceFlush(m_gr);
        HandleClose(m_gr);
        GrMaterialTest::TearDown();
    }
    // A mode change merely queues the overlay command, so the flush has to come before the log is
    // read. The log is cleared afterwards, which makes each call report just the changes since the
    // last one.
    std::vector<uint32_t> Overlay() {
        GrDeviceFlush(m_gr);
        std::vector<uint32_t> on;
        for (const GrRecordPacket& packet : GrRecordPacketsOf(DDI_CMD_PERF_OVERLAY))
            on.push_back(packet.As<DdiCmdPerfOverlay>().on);
        GrRecordClearLog();
        return on;
    }
    // Borrowed, without a reference: the next GrDeviceSetDebugMode releases this object, so fetch
    // it again after a change.
    GrDebugOverride* Override() { return IGrDeviceGet(m_gr)->m_debugOverride; }

    HGrDevice m_gr = nullptr;
};

TEST_F(GrDebugTest, ModeOneShowsTheOverlayAndAnyOtherModeHidesIt) {
    GrDeviceSetDebugMode(m_gr, 1);
    EXPECT_EQ(Override(), nullptr);
    EXPECT_EQ(Overlay(), std::vector<uint32_t>{1});
    GrDeviceSetDebugMode(m_gr, 4);
    EXPECT_EQ(Overlay(), std::vector<uint32_t>{0});
    ASSERT_NE(Override(), nullptr);
    EXPECT_EQ(Override()->m_entryCount, 2u);
    EXPECT_EQ(Override()->m_clear, 0u);
    GrDeviceSetDebugMode(m_gr, 0);
    EXPECT_EQ(Override(), nullptr);
    EXPECT_EQ(Overlay(), std::vector<uint32_t>{0});
    EXPECT_ASSERT(GrDeviceSetDebugMode(m_gr, GR_DEBUGS), "debugMode < GR_DEBUGS");
}

TEST_F(GrDebugTest, OverdrawModesClearToDarkBlue) {
    for (uint32_t mode : {2u, 3u}) {
        GrDeviceSetDebugMode(m_gr, mode);
        // In the second round this also drops the clear logged by the first, which the count of 1
        // below relies on.
        GrRecordClearLog();
        const uint32_t black = 0xFF000000;
        // Depth alone is asked for, in black, so both the colour flag and the dark blue found
        // below must come from the override.
        GrDeviceClear(m_gr, DDI_CLEAR_DEPTH, &black);
        GrDeviceFlush(m_gr);
        std::vector<GrRecordPacket> clears = GrRecordPacketsOf(DDI_CMD_CLEAR);
        ASSERT_EQ(clears.size(), 1u);
        EXPECT_EQ(clears[0].As<DdiCmdClear>().flags, DDI_CLEAR_DEPTH | DDI_CLEAR_COLOR) << mode;
        EXPECT_EQ(clears[0].As<DdiCmdClear>().argb, GR_DEBUG_CLEAR_COLOR) << mode;
    }
}

TEST_F(GrDebugTest, EntriesComeInPairsOfFlagsWithTheModesLayers) {
    GrDeviceSetDebugMode(m_gr, 3);
    GrDebugOverride* debug = Override();
    ASSERT_EQ(debug->m_entryCount, 2u);
    EXPECT_EQ(debug->m_clear, 1u);
    for (uint32_t i = 0; i < 2; ++i) {
        CIGrMaterial* material = debug->m_entries[i].material;
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->m_flags, i ? 0x180u : 0x100u);
        EXPECT_EQ(material->m_collage->m_textures.size(), 2u) << "two layers";
    }
    // Counted while the override still holds its materials, so the drop after mode 0 shows that
    // they were freed.
    const uint32_t materials = IGrMaterialGetCounts().materials;
    GrDeviceSetDebugMode(m_gr, 0);
    EXPECT_LT(IGrMaterialGetCounts().materials, materials) << "the old override's materials went with it";
}

TEST_F(GrDebugTest, ModeFivePicksByTranslucencyAndFlags) {
    GrDeviceSetDebugMode(m_gr, 5);
    GrDebugOverride* debug = Override();
    ASSERT_EQ(debug->m_entryCount, 6u);
    // Shader flag 0x4000000 chooses entries 2 and 3, material flag 0x20000 or 0x40000 chooses 4
    // and 5 ahead of it, and 0x80 adds one. The last case, 0x4000000 with 0x40080, is therefore 4
    // + 1 = 5.
    struct Case {
        uint32_t shaderFlags, materialFlags, entry;
    } cases[] = {
        {0, 0, 0}, {0, 0x80, 1}, {0x4000000, 0, 2}, {0x4000000, 0x80, 3}, {0, 0x20000, 4}, {0, 0x20080, 5},
        {0x4000000, 0x40080, 5},
    };
    for (const Case& c : cases) {
        uint32_t a = 0, b = c.shaderFlags, id = 0, flags = c.materialFlags;
        debug->GetMaterial(&a, &b, &id, &flags);
        const GrDebugOverride::Entry& e = debug->m_entries[c.entry];
        EXPECT_EQ(a, e.shaderId) << c.entry;
        EXPECT_EQ(b, e.shaderFlags) << c.entry;
        EXPECT_EQ(id, e.collageId) << c.entry;
        EXPECT_EQ(flags, e.materialFlags) << c.entry;
    }
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(debug->m_entries[i].material->m_flags, i & 1 ? 0x180u : 0x100u) << i;
}

TEST_F(GrDebugTest, DrawsTakeTheOverridesMaterialAndAreLit) {
    GrDeviceSetDebugMode(m_gr, 2);
    GrDebugOverride* debug = Override();
    GrSubmodel record{};
    record.modelId = 1;
    record.geosetId = 3;
    record.dynasetId = -1;
    record.sortOrder = 4;
    record.shaderId = 77;
    record.collageId = 78;
    record.materialFlags = 0x80;
    record.viewId = 1;
    IGrBatchBegin();
    IGrBatchAdd(&record);
    GrRecordClearLog();
    IGrBatchEmit(IGrDeviceGet(m_gr)->Id(), 0, debug);
    GrDeviceFlush(m_gr);
    std::vector<GrRecordPacket> batches = GrRecordPacketsOf(DDI_CMD_DRAW_BATCH);
    ASSERT_EQ(batches.size(), 1u);
    const GrRecordPacket& batch = batches[0];
    DdiCmdSelectShader shader;
    // The shader command follows the batch header directly in the packet's bytes, and the draw
    // item is the packet's tail. Both are copied out because a byte buffer promises no alignment
    // for them.
    std::memcpy(static_cast<void*>(&shader), batch.bytes.data() + sizeof(DdiCmdDrawBatch), sizeof shader);
    EXPECT_EQ(shader.shaderId, debug->m_entries[1].shaderId) << "flags 0x80: the second entry";
    DdiDrawItem item;
    std::memcpy(static_cast<void*>(&item), batch.bytes.data() + batch.bytes.size() - sizeof item, sizeof item);
    EXPECT_EQ(item.materialFlags, debug->m_entries[1].materialFlags);
    IGrBatchBegin();
}

}  // namespace
