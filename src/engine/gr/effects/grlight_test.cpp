// Lights and light zones: which lights reach a model, the slots they take
// and the light packets the back end receives.
#include "engine/gr/effects/grlight.h"

#include "base/rtl/shared/handle.h"
#include "engine/gr/transform/grbound.h"
#include "engine/gr/device/grdevice_fixture.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/transform/grtransform.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Checks the light layer from light creation down to the packets a recording back end logs. The
// fixture makes lights and zones through the public handle calls and keeps the handles. It then
// runs the slot selection directly with a bound and two masks, and flushes the device to read what
// was sent. Slot assignments, the default zone and the list of live lights are shared by all
// tests, so setup releases the slots and teardown expects nothing to be left alive. Within a test
// the order of selections matters, because it decides which slots are taken and which lights are
// sent again.
constexpr float INF = UNATTENUATING_NEAR_DIST;

// Owns every handle passed to Keep and closes it in TearDown, so a test closes a handle itself
// only through Close.
class GrLightTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        IGrTransformResetAll();
        // Slot assignments outlive a test. Without this a light could start in a slot other than
        // 0, which the packet tests expect.
        IGrLightReleaseSlots();
        m_device = MakeDevice()->Id();
    }
    void TearDown() override {
        // Handles are closed in creation order, so a zone's handle goes before those of the lights
        // made in it. The checks below then cover that order of destruction too.
        for (HHandle handle : m_handles)
            HandleClose(handle);
        EXPECT_EQ(IGrLightGetLive().Head(), nullptr);
        // The count is expected to be 0 before the default zone is reset, so being the default
        // must not keep a zone alive.
        EXPECT_EQ(IGrLightZoneLiveCount(), 0u);
        EXPECT_EQ(IGrLightZoneGetBuiltIn(), nullptr);
        // A test may have made one of its own zones the default; the next test must start without
        // one.
        GrLightZoneResetDefault();
        GrDeviceTest::TearDown();
    }

    HGrLightZone Zone(uint32_t flags = 0) { return Keep(GrLightZoneCreate(flags)); }
    // A null zone makes the light through GrLightCreate, which puts it in the built-in zone.
    HGrLight Directional(HGrLightZone zone, uint32_t color = 0x00FFFFFF) {
        return Keep(zone ? GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, &color, 1)
                         : GrLightCreate(GR_LIGHT_DIRECTIONAL, &color, 1));
    }
    // Makes a grey point light at z = 0. A range of INF skips GrLightSetRange, so the light keeps
    // its initial distances and reaches everything.
    HGrLight Omni(HGrLightZone zone, float x, float y, float range) {
        const uint32_t color = 0x00808080;
        HGrLight light = Keep(GrLightCreateInZone(zone, GR_LIGHT_OMNI, &color, 1));
        GrVector3 position{x, y, 0};
        GrLightSetPosition(light, &position, 0);
        if (range != INF)
            GrLightSetRange(light, 0, range);
        return light;
    }
    HHandle Keep(HHandle handle) {
        m_handles.push_back(handle);
        return handle;
    }
    void Close(HHandle handle) {
        // The handle leaves the list before it is closed, or TearDown would close it a second
        // time.
        std::erase(m_handles, handle);
        HandleClose(handle);
    }

    // A unit bound at (x, y, 0).
    static GrBound At(float x, float y) {
        GrBound bound;
        GrVector3 min{x - 1, y - 1, -1}, max{x + 1, y + 1, 1};
        GrBoundFromBox(&bound, &min, &max);
        return bound;
    }

    // Selects for one model; the light packets it queued, flushed.
    uint32_t Select(HGrLightZone modelZone, HGrLightZone ownZone, const GrBound& bound, uint32_t* modelMask,
                    uint32_t* batchMask, uint32_t points = 1) {
        // batchMask is read as well as written: slots already in it count as used by the batch.
        // Passing the same variable again continues a batch, and setting it to 0 starts a new one.
        return IGrLightSelect(m_device, modelZone ? IGrLightZoneFromHandle(modelZone) : nullptr,
                              ownZone ? IGrLightZoneFromHandle(ownZone) : nullptr, &bound, points, modelMask,
                              batchMask);
    }
    // Selects in a batch of its own, so all slots are open to it and running out is a failure. The
    // result has one bit for each slot the model uses.
    uint32_t SelectNew(HGrLightZone modelZone, const GrBound& bound = At(0, 0)) {
        uint32_t mask = 0, batch = 0;
        EXPECT_EQ(Select(modelZone, nullptr, bound, &mask, &batch), 1u);
        return mask;
    }
    // The flush brings queued commands into the record log, and clearing the log afterwards makes
    // each call report just the packets since the one before. Tests that expect 0 packets depend
    // on both steps.
    std::vector<DdiCmdSetLight> Sent() {
        IGrDeviceFromId(m_device)->Flush();
        std::vector<DdiCmdSetLight> sent;
        for (const GrRecordPacket& packet : GrRecordPacketsOf(DDI_CMD_SET_LIGHT))
            sent.push_back(packet.As<DdiCmdSetLight>());
        GrRecordClearLog();
        return sent;
    }
    // The light's words are stored as integers, so the bits are copied into a float; a pointer
    // cast would break the aliasing rules. Word 0 is the type and is compared as an integer
    // instead.
    static float Word(const DdiCmdSetLight& packet, uint32_t i) {
        float f;
        std::memcpy(&f, &packet.light[i], 4);
        return f;
    }

    uint32_t m_device = 0;
    std::vector<HHandle> m_handles;
};

TEST_F(GrLightTest, APacketCarriesTheLightInBlueGreenRedOrder) {
    HGrLightZone zone = Zone();
    // The colours differ in every channel that matters: 0x99 is blue, so word 1 should be 153 *
    // 0.5 / 255 = 0.3, and the ambient colour has red alone, so word 4 is 0 and word 6 is 1.
    const uint32_t color = 0x00336699, ambient = 0x00FF0000;
    HGrLight light = Keep(GrLightCreateInZone(zone, GR_LIGHT_OMNI, &color, 0.5f));
    GrLightSetAmbient(light, &ambient, 1);
    GrVector3 position{1, 2, 3};
    GrLightSetPosition(light, &position, 0);
    GrLightSetRange(light, 4, 50);
    EXPECT_EQ(SelectNew(zone), 1u) << "slot 0, the light's recorded slot, is free";
    std::vector<DdiCmdSetLight> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const DdiCmdSetLight& p = sent[0];
    EXPECT_EQ(p.header.size, 60u);
    EXPECT_EQ(p.header.type, 29u);
    EXPECT_EQ(p.slot, 0u);
    EXPECT_EQ(p.light[0], GR_LIGHT_OMNI);
    EXPECT_FLOAT_EQ(Word(p, 1), 0x99 * 0.5f / 255) << "blue";
    EXPECT_FLOAT_EQ(Word(p, 2), 0x66 * 0.5f / 255) << "green";
    EXPECT_FLOAT_EQ(Word(p, 3), 0x33 * 0.5f / 255) << "red";
    EXPECT_EQ(Word(p, 4), 0) << "ambient blue";
    EXPECT_EQ(Word(p, 6), 1) << "ambient red";
    EXPECT_EQ(Word(p, 7), 1);
    EXPECT_EQ(Word(p, 8), 2);
    EXPECT_EQ(Word(p, 9), 3);
    EXPECT_EQ(Word(p, 10), 4);
    EXPECT_EQ(Word(p, 11), 50);
}

TEST_F(GrLightTest, AnUnchangedLightIsSentOnceUntilItChangesOrTheSlotsAreReleased) {
    HGrLightZone zone = Zone();
    HGrLight light = Omni(zone, 0, 0, INF);
    SelectNew(zone);
    EXPECT_EQ(Sent().size(), 1u);
    SelectNew(zone);
    EXPECT_EQ(Sent().size(), 0u) << "it keeps its slot";

    GrVector3 same{0, 0, 0};
    GrLightSetPosition(light, &same, 0);
    // Both distances already hold this value from construction, so the setter has nothing to
    // change.
    GrLightSetRange(light, INF, INF);
    SelectNew(zone);
    EXPECT_EQ(Sent().size(), 0u) << "the same position and range change nothing";

    const uint32_t color = 0x00808080;
    // This is the colour the light was made with. Unlike position and range, a colour is not
    // compared with the old value, so the light is sent again.
    GrLightSetDiffuse(light, &color, 1);
    SelectNew(zone);
    EXPECT_EQ(Sent().size(), 1u) << "a colour always frees the slot";

    IGrLightReleaseSlots();
    SelectNew(zone);
    std::vector<DdiCmdSetLight> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].slot, 0u) << "back into the slot it recorded";

    GrLightEnable(light);
    SelectNew(zone);
    EXPECT_EQ(Sent().size(), 0u) << "enabling an enabled light changes nothing";
    GrLightDisable(light);
    EXPECT_EQ(SelectNew(zone), 0u);
    // The second disable finds the light already out of its zone and must leave the list intact,
    // so that one enable is enough to bring it back.
    GrLightDisable(light);
    GrLightEnable(light);
    EXPECT_EQ(SelectNew(zone), 1u);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(GrLightTest, ZonesAskedInOrderWithTheBuiltInZoneUnlessTheFlagSaysNo) {
    HGrLight global = Directional(nullptr);
    ASSERT_NE(IGrLightZoneGetBuiltIn(), nullptr);
    EXPECT_EQ(IGrLightZoneGetDefault(), IGrLightZoneGetBuiltIn()) << "the first light makes it the default";
    HGrLightZone open = Zone(0), closed = Zone(GR_LIGHTZONE_NO_BUILTIN), own = Zone();
    Directional(open);
    Directional(closed);
    Directional(own);
    const uint32_t globalSlot = 1u << IGrLightFromHandle(global)->m_slot;

    uint32_t mask = SelectNew(open);
    EXPECT_EQ(__builtin_popcount(mask), 2) << "the zone's light and the built-in one";
    EXPECT_TRUE(mask & globalSlot);
    mask = SelectNew(closed);
    EXPECT_EQ(__builtin_popcount(mask), 1);
    EXPECT_FALSE(mask & (1u << IGrLightFromHandle(global)->m_slot));
    // The built-in zone is both the default and the zone asked last here, yet its light must be
    // counted once.
    EXPECT_EQ(SelectNew(nullptr), 1u << IGrLightFromHandle(global)->m_slot) << "the default (built-in) zone";

    uint32_t model = 0, batch = 0;
    EXPECT_EQ(Select(open, own, At(0, 0), &model, &batch), 1u);
    EXPECT_EQ(__builtin_popcount(model), 3) << "own zone, model zone, built-in zone";
    EXPECT_EQ(batch, model);

    Close(global);
    EXPECT_EQ(IGrLightZoneGetBuiltIn(), nullptr) << "the built-in zone went with its last light";
    EXPECT_EQ(IGrLightZoneGetDefault(), nullptr);
    // Both masks are cleared so that the slots of the selection above do not count against this
    // one.
    model = batch = 0;
    EXPECT_EQ(Select(nullptr, own, At(0, 0), &model, &batch), 1u);
    EXPECT_EQ(__builtin_popcount(model), 1) << "no zone and no default: only the model's own zone";
    // The batch mask still holds the last selection's slot, but the model's mask is set afresh and
    // not added to, so it must come back as 0.
    EXPECT_EQ(Select(nullptr, nullptr, At(0, 0), &model, &batch), 1u);
    EXPECT_EQ(model, 0u);

    GrLightZoneSetDefault(closed);
    EXPECT_EQ(__builtin_popcount(SelectNew(nullptr)), 1);
}

TEST_F(GrLightTest, DirectionalLightsComeFirstAndPointLightsCanBeLeftOut) {
    HGrLightZone zone = Zone();
    // The point light is made first on purpose: the directional light must still go to the head of
    // the list.
    HGrLight point = Omni(zone, 0, 0, INF);
    HGrLight sun = Directional(zone);
    const CGrLightZone* z = IGrLightZoneFromHandle(zone);
    EXPECT_EQ(z->m_lights.Head(), IGrLightFromHandle(sun));
    EXPECT_EQ(z->m_lights.Tail(), IGrLightFromHandle(point));

    uint32_t model = 0, batch = 0;
    EXPECT_EQ(Select(zone, nullptr, At(0, 0), &model, &batch, 0), 1u);
    EXPECT_EQ(model, 1u << IGrLightFromHandle(sun)->m_slot);

    GrVector3 direction{0, 3, 4};
    // The vector has length 5, so its normalized form is (0, 0.6, 0.8). The tolerance leaves room
    // for an approximate square root.
    GrLightSetDirection(sun, &direction, 0);
    const float* v = IGrLightFromHandle(sun)->m_vector;
    EXPECT_NEAR(v[1], 0.6f, 0.005f);
    EXPECT_NEAR(v[2], 0.8f, 0.005f);
    // Range belongs to point lights and direction to directional ones; each setter asserts on the
    // other type.
    EXPECT_ASSERT(GrLightSetRange(sun, 1, 2), "m_type != GR_LIGHT_DIRECTIONAL");
    EXPECT_ASSERT(GrLightSetDirection(point, &direction, 0), "m_type == GR_LIGHT_DIRECTIONAL");
    const uint32_t color = 0;
    EXPECT_ASSERT(GrLightCreateInZone(zone, GR_LIGHTTYPES, &color, 1), "type < GR_LIGHTTYPES");
}

TEST_F(GrLightTest, APointLightWithARangeReachesOnlyBoundsInItsCube) {
    HGrLightZone zone = Zone();
    Omni(zone, 0, 0, 10);
    // The cube runs from -10 to 10 on each axis, and this bound covers 4 to 6 in x and y.
    EXPECT_NE(SelectNew(zone, At(5, 5)), 0u);
    EXPECT_EQ(SelectNew(zone, At(20, 0)), 0u);
    // A bound that only touches the cube is reached, and so is a flat one
    // (a floor), which overlaps nothing strictly.
    EXPECT_NE(SelectNew(zone, At(11, 0)), 0u);
    // The bound starts at x = 10.5, half a unit past the cube's face at 10; the one above starts
    // at exactly 10.
    EXPECT_EQ(SelectNew(zone, At(11.5f, 0)), 0u);
    GrBound floor;
    const GrVector3 lo{-4, -4, -1}, hi{4, 4, -1};
    GrBoundFromBox(&floor, &lo, &hi);
    EXPECT_NE(SelectNew(zone, floor), 0u);
}

TEST_F(GrLightTest, WithAPartitionPointLightsAreFoundByAreaEachOnce) {
    HGrLightZone zone = Zone();
    HGrLight nearLight = Omni(zone, 100, 100, 300);   // spans several chunks
    HGrLight farLight = Omni(zone, 3000, 3000, 50);
    HGrLight everywhere = Omni(zone, 0, 0, INF);
    const GrRectF world{0, 0, 96 * 32, 96 * 32};
    // The lights exist before the partition does, so setting it must also move those with a range
    // out of the zone's list.
    GrLightZoneSetPartition(zone, &world, 2);
    const CGrLightZone* z = IGrLightZoneFromHandle(zone);
    EXPECT_EQ(z->m_lights.Head(), IGrLightFromHandle(everywhere)) << "only the light without a range stays listed";
    EXPECT_EQ(z->m_lights.Next(z->m_lights.Head()), nullptr);

    // The bound covers 149 to 151. The near light reaches to 400 and the unlimited one everywhere,
    // while the far light begins at 2950.
    uint32_t mask = SelectNew(zone, At(150, 150));
    EXPECT_EQ(__builtin_popcount(mask), 2);
    EXPECT_TRUE(mask & (1u << IGrLightFromHandle(nearLight)->m_slot));
    EXPECT_EQ(Sent().size(), 2u) << "the light in several chunks is sent once";

    // With its range of 50 the light now covers 110 to 210, so the same bound finds it.
    GrVector3 moved{160, 160, 0};
    GrLightSetPosition(farLight, &moved, 0);
    mask = SelectNew(zone, At(150, 150));
    EXPECT_EQ(__builtin_popcount(mask), 3) << "a moved light is relinked in the partition";

    uint32_t model = 0, batch = 0;
    // Leaving out point lights applies to both places they are kept: the partition and the zone's
    // list.
    EXPECT_EQ(Select(zone, nullptr, At(150, 150), &model, &batch, 0), 1u);
    EXPECT_EQ(model, 0u) << "no point lights asked for";

    GrLightDisable(nearLight);
    EXPECT_EQ(__builtin_popcount(SelectNew(zone, At(150, 150))), 2);

    // A second partition (a map loaded again) keeps the lights of the first.
    GrLightZoneSetPartition(zone, &world, 4);
    // The near light is still disabled, so the new partition must not pick it up; enabling it
    // below links it into that partition.
    EXPECT_EQ(__builtin_popcount(SelectNew(zone, At(150, 150))), 2);
    GrLightEnable(nearLight);
    EXPECT_EQ(__builtin_popcount(SelectNew(zone, At(150, 150))), 3);
}

TEST_F(GrLightTest, ThirtyThreeLightsRunOutOfSlotsAndTheOldestAreReusedFirst) {
    HGrLightZone many = Zone(), one = Zone();
    std::vector<HGrLight> lights;
    // One light for each slot, all without a range, so a single selection fills the whole batch
    // mask.
    for (uint32_t i = 0; i < 32; ++i)
        lights.push_back(Omni(many, 0, 0, INF));
    auto slotOf = [](HGrLight light) { return IGrLightFromHandle(light)->m_slot; };
    Omni(one, 0, 0, INF);
    uint32_t model = 0, batch = 0;
    EXPECT_EQ(Select(many, nullptr, At(0, 0), &model, &batch), 1u);
    EXPECT_EQ(batch, 0xFFFFFFFFu);
    EXPECT_EQ(Sent().size(), 32u);
    // The batch mask is carried over full, so no slot may be taken from a light the batch already
    // uses, and nothing is sent.
    EXPECT_EQ(Select(one, nullptr, At(0, 0), &model, &batch), 0u) << "the 33rd light finds no slot in the batch";
    EXPECT_EQ(Sent().size(), 0u);

    // In a new batch it takes the least recently used slot.
    uint32_t order[DDI_LIGHT_SLOTS];
    IGrLightSlotOrder(order);
    EXPECT_EQ(order[0], slotOf(lights[0])) << "the first light's slot is the oldest";
    model = batch = 0;
    EXPECT_EQ(Select(one, nullptr, At(0, 0), &model, &batch), 1u);
    std::vector<DdiCmdSetLight> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].slot, order[0]);
    // Kept because the next call overwrites the order. The slot just taken must have moved from
    // the oldest place to the newest.
    const uint32_t taken = order[0];
    IGrLightSlotOrder(order);
    EXPECT_EQ(order[0], slotOf(lights[1])) << "then the second light's";
    EXPECT_EQ(order[31], taken);
}

TEST_F(GrLightTest, AClonedZoneHasItsOwnLightsAndFreesThem) {
    HGrLightZone zone = Zone(GR_LIGHTZONE_NO_BUILTIN);
    Directional(zone);
    Omni(zone, 50, 50, 20);
    const GrRectF world{0, 0, 96 * 8, 96 * 8};
    GrLightZoneSetPartition(zone, &world, 2);
    // The clone comes as a plain pointer with one reference and no handle, so it is not given to
    // Keep. The Release at the end must destroy its two lights as well, which TearDown checks
    // through the live list.
    CGrLightZone* copy = IGrLightZoneClone(IGrLightZoneFromHandle(zone));
    EXPECT_EQ(copy->m_flags, GR_LIGHTZONE_NO_BUILTIN);
    ASSERT_TRUE(copy->m_partition);
    uint32_t count = 0;
    for (const CGrLight* light = IGrLightGetLive().Head(); light; light = IGrLightGetLive().Next(light))
        count += light->m_zone == copy;
    EXPECT_EQ(count, 2u);
    uint32_t model = 0, batch = 0;
    const GrBound bound = At(50, 50);
    EXPECT_EQ(IGrLightSelect(m_device, copy, nullptr, &bound, 1, &model, &batch), 1u);
    EXPECT_EQ(__builtin_popcount(model), 2);
    copy->Release();
}

TEST_F(GrLightTest, TheFrameCountsTheMostLightsOneZoneGave) {
    // Clears the largest count left by earlier tests before the counters are reset; otherwise it
    // would be added to this frame's result.
    IGrLightEndFrame();
    IGrPerfReset();
    HGrLightZone zone = Zone();
    Directional(zone);
    Directional(zone);
    SelectNew(zone);
    IGrLightEndFrame();
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_LIGHTS, GR_PERIOD_CURRENT), 2u);
    // No selection ran since the last frame end, so this adds 0 and the counter stays at 2.
    IGrLightEndFrame();
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_LIGHTS, GR_PERIOD_CURRENT), 2u) << "reset after each frame";
}

}  // namespace
