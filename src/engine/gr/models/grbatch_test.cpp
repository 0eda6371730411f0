// Draw batches: the order of the sort groups and of the records within
// each, the sub-packets that select shaders and collages, order numbers,
// and batches split where the light slots run out.
#include "engine/gr/models/grbatch.h"

#include "base/rtl/shared/handle.h"
#include "engine/gr/device/grdevice_fixture.h"
#include "engine/gr/models/grdyngeo.h"
#include "engine/gr/effects/grlight.h"

#include <deque>
#include <string>
#include <vector>

namespace {

// One sub-packet of a recorded batch.
struct Sub {
    uint32_t type;
    // For an item, these are the nine words that Emit picks out: 1 is the submodel, 6 the order
    // number, 7 the light mask. For a selection they are the raw payload: word 0 is the id, and
    // word 1 of a collage selection holds the bits of its nearest distance.
    uint32_t words[12];
    const void* constants;
};

struct Batch {
    uint32_t ambient;
    std::vector<Sub> subs;
    // The items' submodel indices, in order ("s<shader> c<collage>" marks).
    std::string Trace() const {
        std::string text;
        for (const Sub& sub : subs) {
            if (!text.empty())
                text += ' ';
            if (sub.type == DDI_CMD_SELECT_SHADER)
                text += "s" + std::to_string(sub.words[0]);
            else if (sub.type == DDI_CMD_SELECT_COLLAGE)
                text += "c" + std::to_string(sub.words[0]);
            else
                text += std::to_string(sub.words[1]);
        }
        return text;
    }
    // The pointers lead into subs, so they hold only while the batch lives and its list does not
    // change.
    std::vector<const Sub*> Items() const {
        std::vector<const Sub*> items;
        for (const Sub& sub : subs)
            if (sub.type == DDI_CMD_DRAW_DYNAMIC || sub.type == DDI_CMD_DRAW_STATIC)
                items.push_back(&sub);
        return items;
    }
};

class GrBatchTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        // The slot test expects 32 lights to fit its first batch, so slots are released before
        // each test. The sort groups are process-wide and are emptied for the same reason.
        IGrLightReleaseSlots();
        m_device = MakeDevice()->Id();
        IGrBatchBegin();
    }
    void TearDown() override {
        // The groups still point into m_records, which goes away with the fixture, so they are
        // emptied here.
        IGrBatchBegin();
        for (HHandle handle : m_handles)
            HandleClose(handle);
        GrDeviceTest::TearDown();
    }

    GrSubmodel* Record(uint32_t index, uint32_t group, uint32_t shader, uint32_t collage, int32_t view = 1,
                       float depth = 10) {
        // Fields not set below start at zero, so a plain record is static, unlit and without a
        // light zone.
        GrSubmodel& r = m_records.emplace_back();
        r.modelId = 100;
        r.submodelIndex = index;
        r.dynasetId = -1;
        r.geosetId = 7;
        r.sortOrder = group;
        r.depth = depth;
        r.shaderId = shader;
        r.collageId = collage;
        r.viewId = view;
        r.color = 0xFF8040C0;
        GrVector3 min{-1, -1, -1}, max{1, 1, 1};
        GrBoundFromBox(&r.bound, &min, &max);
        r.visible = 1;
        return &r;
    }
    void Add(GrSubmodel* r) { IGrBatchAdd(r); }

    // Emits what is queued, flushes the device and parses the recorded packets back into batches.
    // It does not empty the groups; a test that emits again with other records calls IGrBatchBegin
    // itself.
    std::vector<Batch> Emit(uint32_t keep = 0) {
        IGrBatchEmit(m_device, keep, nullptr);
        IGrDeviceFromId(m_device)->Flush();
        std::vector<Batch> batches;
        m_lightPackets.clear();
        for (const GrRecordPacket& packet : GrRecordPackets()) {
            if (packet.type == DDI_CMD_SET_LIGHT) {
                // Stores how many batches came before this light packet: 0 means it precedes the
                // first batch, 1 that it lies between the first and the second.
                m_lightPackets.push_back(uint32_t(batches.size()));
                continue;
            }
            if (packet.type != DDI_CMD_DRAW_BATCH)
                continue;
            Batch batch;
            const DdiCmdDrawBatch header = packet.As<DdiCmdDrawBatch>();
            // The length patched into the header at the end of WriteBatch must cover the header
            // and all its sub-packets.
            EXPECT_EQ(header.batchBytes, packet.bytes.size());
            batch.ambient = header.ambient;
            // Steps from one sub-packet to the next by the size in its own header, so a wrong size
            // would throw off everything after it.
            for (size_t at = sizeof(DdiCmdDrawBatch); at < packet.bytes.size();) {
                Sub sub{};
                DdiCommandPacket h;
                std::memcpy(&h, packet.bytes.data() + at, sizeof h);
                sub.type = h.type;
                if (h.type == DDI_CMD_DRAW_DYNAMIC || h.type == DDI_CMD_DRAW_STATIC) {
                    EXPECT_EQ(h.size, sizeof(DdiDrawItem));
                    DdiDrawItem item;
                    std::memcpy(static_cast<void*>(&item), packet.bytes.data() + at, sizeof item);
                    const uint32_t words[] = {item.modelId, item.submodel, item.geometryId, item.viewId,
                                              item.materialFlags, item.argb, item.order, item.lightMask,
                                              item.constantCount};
                    std::memcpy(sub.words, words, sizeof words);
                    sub.constants = item.constants.Get();
                } else {
                    // The 8 bytes skipped are the size and type that start each sub-packet.
                    std::memcpy(sub.words, packet.bytes.data() + at + 8, h.size - 8);
                }
                batch.subs.push_back(sub);
                at += h.size;
            }
            batches.push_back(batch);
        }
        // Without this the next Emit of the same test would parse these packets again.
        GrRecordClearLog();
        return batches;
    }

    // Gives a zone holding a single light, so that a lit record using it takes exactly one slot.
    // Both handles are closed in TearDown.
    HGrLightZone LitZone() {
        HGrLightZone zone = GrLightZoneCreate(GR_LIGHTZONE_NO_BUILTIN);
        const uint32_t white = 0x00FFFFFF;
        m_handles.push_back(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, &white, 1));
        m_handles.push_back(zone);
        return zone;
    }

    uint32_t m_device = 0;
    // A deque, because the groups keep pointers to the records and emplace_back must not move the
    // earlier ones.
    std::deque<GrSubmodel> m_records;
    std::vector<HHandle> m_handles;
    std::vector<uint32_t> m_lightPackets;   // per light packet: the batches written before it
};

TEST_F(GrBatchTest, ASceneWithEverySortGroup) {
    // Added in reverse group order; each group drawn in group order.
    for (uint32_t group = GR_SORTS - 1; group >= 1; --group)
        Add(Record(group, group, 50 + group % 3, 60));
    std::vector<Batch> batches = Emit();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].ambient, 0u);
    EXPECT_EQ(batches[0].Trace(),
              "s51 c60 1 s52 2 s50 3 s51 4 s52 5 s50 6 s51 7 s52 8 s50 9 s51 10 s52 11 s50 12 s51 13 s52 14 "
              "s50 15 s51 16")
        << "the collage is selected once; a shader only when it changes";
    std::vector<const Sub*> items = batches[0].Items();
    ASSERT_EQ(items.size(), 16u);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(items[i]->words[6], i + 1) << "every group change starts a new order number";
}

TEST_F(GrBatchTest, SortTypesOrderTheirGroups) {
    // Group 2 (nearest material first): shader 9 has a record at 1, so both
    // of its records come before shader 3's (nearest 50); with the same
    // shader and collage, the view decides whatever the distance.
    Add(Record(0, 2, 3, 1, 1, 50));
    Add(Record(1, 2, 9, 1, 2, 100));
    Add(Record(2, 2, 9, 1, 1, 1));
    // The nearest record of all gives shader 9 its distance of 0.5, against 50 for shader 3. It is
    // still drawn last of its shader, because view 3 comes after views 1 and 2.
    Add(Record(3, 2, 9, 1, 3, 0.5f));
    // Group 5 (state order): shader, collage, view.
    Add(Record(4, 5, 8, 2, 1));
    Add(Record(5, 5, 7, 3, 1));
    Add(Record(6, 5, 7, 2, 2));
    // Drawn first in the group although added last: shader 7, collage 2, view 1 is the smallest
    // key. Records 6, 5 and 4 follow.
    Add(Record(7, 5, 7, 2, 1));
    // Group 13 (farthest first), across shaders.
    Add(Record(8, 13, 1, 4, 1, 5));
    Add(Record(9, 13, 2, 4, 1, 500));
    // Depth 50 lies between 500 and 5, so the draw order is 9, 10, 8 and shader 2 comes before
    // shader 1.
    Add(Record(10, 13, 1, 4, 1, 50));
    std::vector<Batch> batches = Emit();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].Trace(), "s9 c1 2 1 3 s3 0 s7 c2 7 6 c3 5 s8 c2 4 s2 c4 9 s1 10 8");
    std::vector<uint32_t> orders;
    for (const Sub* item : batches[0].Items())
        orders.push_back(item->words[6]);
    // Group 2 shares number 1 over its four records, the four of group 5 get 2 to 5, and the three
    // of group 13 share 6.
    EXPECT_EQ(orders, (std::vector<uint32_t>{1, 1, 1, 1, 2, 3, 4, 5, 6, 6, 6}))
        << "a type-2 group numbers every record; type 1 and 3 share one number per run";
}

TEST_F(GrBatchTest, ItemsCarryTheRecordsWords) {
    GrSubmodel* halved = Record(0, 4, 1, 1, 5);
    halved->materialFlags = GR_MATERIAL_HALVE_COLOR | 0x4;
    halved->values.Add({7, {1, 2, 3, 4}});
    halved->values.Add({9, {5, 6, 7, 8}});
    Add(halved);
    HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION, 0);
    m_handles.push_back(dynaset);
    // Same group, shader and collage as the halved record, so view 6 after view 5 fixes which item
    // comes second.
    GrSubmodel* dynamic = Record(1, 4, 1, 1, 6);
    dynamic->dynamic = IGrDynGeoFromHandle(dynaset);
    dynamic->dynasetId = int32_t(dynamic->dynamic->Id());
    dynamic->geosetId = -1;
    dynamic->shaderFlags = DDI_SHADER_LIT;
    // The record asks for light and has a zone with a light in it, so only the missing normals can
    // keep its mask at 0.
    dynamic->lightZone = IGrLightZoneFromHandle(LitZone());
    Add(dynamic);
    std::vector<Batch> batches = Emit();
    ASSERT_EQ(batches.size(), 1u);
    std::vector<const Sub*> items = batches[0].Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->type, DDI_CMD_DRAW_STATIC);
    EXPECT_EQ(items[0]->words[0], 100u);
    EXPECT_EQ(items[0]->words[2], 7u) << "the geoset";
    EXPECT_EQ(items[0]->words[3], 5u) << "the view";
    EXPECT_EQ(items[0]->words[4], GR_MATERIAL_HALVE_COLOR | 0x4);
    EXPECT_EQ(items[0]->words[5], 0x7F402060u) << "every byte halved";
    EXPECT_EQ(items[0]->words[8], 2u);
    EXPECT_EQ(items[0]->constants, halved->values.Ptr()) << "the keyed values pass through";
    EXPECT_EQ(items[1]->type, DDI_CMD_DRAW_DYNAMIC);
    EXPECT_EQ(items[1]->words[2], uint32_t(dynamic->dynasetId));
    EXPECT_EQ(items[1]->words[5], 0xFF8040C0u);
    EXPECT_EQ(items[1]->words[7], 0u) << "a dynaset without normals is not lit";
    EXPECT_TRUE(m_lightPackets.empty());
}

TEST_F(GrBatchTest, ABatchEndsWhereTheLightSlotsRunOut) {
    // 33 lit records in one group, each with a light of its own.
    for (uint32_t i = 0; i < 33; ++i) {
        // The view is the only key that differs, so the records keep their numbering from 0 to 32
        // after sorting.
        GrSubmodel* r = Record(i, 6, 1, 1, int32_t(i));
        r->shaderFlags = DDI_SHADER_LIT;
        r->lightZone = IGrLightZoneFromHandle(LitZone());
        Add(r);
    }
    // Takes no slot, so it joins the second batch behind record 32.
    Add(Record(33, 7, 2, 2));   // unlit
    std::vector<Batch> batches = Emit();
    ASSERT_EQ(batches.size(), 2u);
    std::vector<const Sub*> first = batches[0].Items(), second = batches[1].Items();
    ASSERT_EQ(first.size(), 32u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0]->words[1], 32u);
    EXPECT_EQ(batches[1].Trace(), "s1 c1 32 s2 c2 33") << "the selections are sent again at the batch's start";
    EXPECT_EQ(second[0]->words[6], 1u) << "order numbers start again";
    uint32_t all = 0;
    for (const Sub* item : first) {
        EXPECT_EQ(__builtin_popcount(item->words[7]), 1);
        all |= item->words[7];
    }
    // 32 masks of one bit each that together fill the word show that no two records share a slot.
    EXPECT_EQ(all, 0xFFFFFFFFu);
    EXPECT_EQ(__builtin_popcount(second[0]->words[7]), 1);
    EXPECT_EQ(second[1]->words[7], 0u);
    // 32 lights before the first batch, then the 33rd before the second.
    ASSERT_EQ(m_lightPackets.size(), 33u);
    // Entry 31 is the last light sent ahead of the first batch. Entry 32 belongs to the record
    // that found no slot and was selected again for the second batch.
    EXPECT_EQ(m_lightPackets[31], 0u);
    EXPECT_EQ(m_lightPackets[32], 1u);

}

TEST_F(GrBatchTest, CollageDistancesAreKeptForASecondPass) {
    Add(Record(0, 4, 1, 3, 1, 25));
    Add(Record(1, 4, 1, 3, 1, 40));
    std::vector<Batch> batches = Emit();
    ASSERT_EQ(batches.size(), 1u);
    float nearest;
    // Sub-packet 0 selects the shader and 1 the collage, whose second word is a float and is
    // copied out by its bits.
    std::memcpy(&nearest, &batches[0].subs[1].words[1], 4);
    EXPECT_EQ(nearest, 25) << "the collage's nearest record";

    // The groups are emptied before the records are destroyed, so they never hold dangling
    // pointers.
    IGrBatchBegin();
    m_records.clear();
    Add(Record(0, 4, 1, 3, 1, 90));
    // Depth 90 would give 90 if the table were rebuilt; the expected 25 can only come from the
    // first call.
    batches = Emit(1);
    std::memcpy(&nearest, &batches[0].subs[1].words[1], 4);
    EXPECT_EQ(nearest, 25) << "flag bit 0 keeps the first pass's distances";
    IGrBatchBegin();
    m_records.clear();
    Add(Record(0, 4, 1, 3, 1, 90));
    batches = Emit(0);
    std::memcpy(&nearest, &batches[0].subs[1].words[1], 4);
    EXPECT_EQ(nearest, 90);
}

TEST_F(GrBatchTest, NothingQueuedWritesNothingAndGroupZeroMustStayEmpty) {
    EXPECT_TRUE(Emit().empty());
    // Adding to the default group passes its check; the assertion comes only when the batches are
    // emitted.
    Add(Record(0, GR_SORT_DEFAULT, 1, 1));
    EXPECT_ASSERT(IGrBatchEmit(m_device, 0, nullptr), "!array[GR_SORT_DEFAULT].Count()");
    // GR_SORTS is the first index past the last group, the smallest value that must be refused.
    GrSubmodel* bad = Record(1, GR_SORTS, 1, 1);
    EXPECT_ASSERT(IGrBatchAdd(bad), "submodel->sortOrder < GR_SORTS");
}

}  // namespace
