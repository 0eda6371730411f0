// The Zones chunk's payloads: the bloat and the load, derived layer
// values, the definition table, and content that fails the chunk.
#include "engine/map/zones/zones_fixture.h"

// Builds small Zones chunks in memory, puts them through the bloat and the load, and checks either
// the resulting zones object or the refusal. Several tests start from OneMeadow, one definition
// with one square zone, and alter that copy, so a changed outcome comes from the alteration. Layer
// derivation, the definition table and the card sizes are also called directly, without a chunk.
// The refusal tests expect a null result or false at the first fault, with no partly loaded object
// left over.
class ZonesData : public ZonesFixture {};

namespace {

// The definition has two models, so 0 and 1 are the only card indices it allows, and its one zone
// names id 3; the refusal cases below rely on both.
ZonesTestChunk OneMeadow() {
    ZonesTestChunk c;
    c.defs.push_back(ZonesFixture::Def(3, 20, 0, 0.8f, 2));
    c.zones.push_back(ZonesFixture::Square(3, 1000, 1000, 3000, 2500));
    return c;
}

}  // namespace

TEST_F(ZonesData, TheBloatedChunkLoadsItsDefinitionsZonesAndCoverage) {
    ZonesTestChunk c = OneMeadow();
    c.zones.push_back(Square(3, 4000, 4000, 4500, 4800, 9));
    // The stripped altitude is a 16-bit code in steps of about 0.763. The codes either side of
    // -300.4 decode to about -300.6 and -299.8, which the load rounds to -301 and -300, hence the
    // tolerance of 1.
    c.zones.back().altitude = -300.4f;
    ASSERT_TRUE(Load(c));
    EXPECT_EQ(ZonesGetDefinitionCount(m_zones), 1u);
    ASSERT_EQ(ZonesGetZoneCount(m_zones), 2u);
    const IZones::Zone& z = *m_zones->zones[1];
    EXPECT_EQ(z.seed, 9);
    EXPECT_EQ(z.altitude, std::round(z.altitude)) << "rounded on load";
    EXPECT_NEAR(z.altitude, -300, 1);
    EXPECT_EQ(z.def->refCount, 2u);
    EXPECT_TRUE(z.def->name.empty()) << "the Bloated payload carries no names";
    EXPECT_EQ(z.def->models[1].name, Name(1));
    // In cells of 192 units, column 21 spans x 4032 to 4224 and row 22 spans y 4224 to 4416,
    // wholly inside the second square.
    EXPECT_EQ(ZonesCoverageCode(m_zones, &z, 21, 22), 3u);
}

TEST_F(ZonesData, LayerLevelsAndViewDistancesFollowSpacingSizeClassAndDetail) {
    // Worked rows: spacing 9.6 is not below 9.6, so it falls to level 1, 4416 - 500 = 3916. Class
    // 7 is treated as class 1, 12288 - 1000 = 11288. Detail 2 at level 0 gives 2 x 3840 - 500 =
    // 7180. In the last row 1920 - 2000 would be negative, so half the reach, 960, stands.
    struct Case {
        float spacing;
        uint32_t sizeClass;
        float detail;
        uint32_t level;
        float viewDistance;
    } cases[] = {
        {5, 0, 1, 0, 1420},    {5, 0, 2, 0, 7180},   {9.6f, 0, 1, 1, 3916}, {19.1f, 1, 1, 1, 3416},
        {30, 2, 1, 2, 5296},   {50, 7, 1, 3, 11288}, {100, 0, 1, 4, 14860}, {5, 2, 1, 0, 960},
    };
    for (const Case& c : cases) {
        ZoneLayer layer;
        layer.spacing = c.spacing;
        layer.sizeClass = c.sizeClass;
        ZonesDeriveLayer(&layer, c.detail);
        EXPECT_EQ(layer.mipLevel, c.level) << "spacing " << c.spacing;
        EXPECT_EQ(layer.viewDistance, c.viewDistance) << "spacing " << c.spacing << " class " << c.sizeClass;
    }
}

TEST_F(ZonesData, AZoneOf101VerticesIsSkippedAndTheRestStillLoads) {
    ZonesTestChunk c = OneMeadow();
    // 100 vertices is the largest count still kept, so the pair tests both sides of the limit.
    for (uint32_t n : {100u, 101u}) {
        ZonesTestZone z;
        z.defId = 3;
        for (uint32_t i = 0; i < n; ++i) {
            const float a = -6.2831853f * float(i) / float(n);
            z.vertices.push_back({6000 + 500 * std::cos(a), 6000 + 500 * std::sin(a)});
        }
        c.zones.push_back(z);
    }
    c.zones.push_back(Square(3, 100, 100, 300, 300));
    ASSERT_TRUE(Load(c));
    // The skipped zone leaves no gap: the meadow is 0, the ring of 100 is 1 and the square is 2.
    // The square arriving intact shows that the reader stepped over exactly the skipped vertices.
    ASSERT_EQ(ZonesGetZoneCount(m_zones), 3u);
    EXPECT_EQ(m_zones->zones[1]->vertexCount, 100u);
    EXPECT_EQ(m_zones->zones[2]->vertexCount, 4u);
}

TEST_F(ZonesData, IdZeroTakesAFreeIdAndAnyIdIsAcceptedWithoutRoomForTheIdsBelowIt) {
    ZonesTestChunk c;
    c.defs.push_back(Def(0xFFFFFFF0u, 20, 0, 1, 1));
    c.defs.push_back(Def(0, 20, 0, 1, 1, 1));
    c.zones.push_back(Square(0xFFFFFFF0u, 1000, 1000, 2000, 2000));
    ASSERT_TRUE(Load(c));
    EXPECT_EQ(ZonesGetDefinitionCount(m_zones), 2u);
    EXPECT_NE(ZonesFindDef(m_zones, 0xFFFFFFF1u), nullptr) << "id 0 took the next id after the largest";

    // Freed ids come back first.
    Zones* zones = ZonesCreate(m_rect, 0);
    auto make = [](uint32_t id) {
        auto d = std::make_unique<ZoneDef>();
        d->id = id;
        return d;
    };
    ZonesAddDef(zones, make(5));
    ZonesAddDef(zones, make(6));
    // A reference count raised by hand keeps 6 from being freed, so 5 is the one id that goes to
    // the free list.
    ZonesFindDef(zones, 6)->refCount = 1;
    ZonesFreeUnusedDefs(zones);
    EXPECT_EQ(ZonesAddDef(zones, make(0))->id, 5u);
    EXPECT_EQ(ZonesAddDef(zones, make(6)), nullptr) << "an id in use";
    ZonesFindDef(zones, 6)->refCount = 0;
    ZonesDestroy(zones);
}

TEST_F(ZonesData, ContentThatWouldTripThePopulationFailsTheChunk) {
    struct Case {
        const char* what;
        void (*spoil)(ZonesTestChunk*);
    } cases[] = {
        {"a duplicate definition id", [](ZonesTestChunk* c) { c->defs.push_back(c->defs[0]); }},
        {"a zone naming an unknown definition", [](ZonesTestChunk* c) { c->zones[0].defId = 77; }},
        {"a card index beyond the model names", [](ZonesTestChunk* c) { c->cards.push_back({2, 0}); }},
        {"a scale variation above 0.5", [](ZonesTestChunk* c) { c->defs[0].layers[0].scale = 0.6f; }},
        {"a negative scale variation", [](ZonesTestChunk* c) { c->defs[0].layers[0].scale = -0.1f; }},
        {"a pattern above 4", [](ZonesTestChunk* c) { c->defs[0].layers[0].pattern = 5; }},
        {"257 models in a layer",
         [](ZonesTestChunk* c) {
             c->defs[0].layers[0].models.assign(257, {1, 0, ZonesFixture::Name(0)});
         }},
        {"a zone of two vertices", [](ZonesTestChunk* c) { c->zones[0].vertices.resize(2); }},
        {"a vertex beyond any map", [](ZonesTestChunk* c) { c->zones[0].vertices[1].first = 3e7f; }},
        {"a spacing that is not a number", [](ZonesTestChunk* c) { c->defs[0].layers[0].spacing = NAN; }},
    };
    for (const Case& k : cases) {
        ZonesTestChunk c = OneMeadow();
        k.spoil(&c);
        // Either stage may refuse. A duplicate id already stops the bloat, while the card record
        // passes through it unread and is refused by ZonesReadCards.
        Zones* zones = LoadBloated(Bloat(c));
        EXPECT_EQ(zones, nullptr) << k.what;
        if (zones)
            ZonesDestroy(zones);
    }
    // The control: without it, a fixture that never produced a loadable chunk would pass all the
    // cases above.
    ZonesTestChunk fine = OneMeadow();
    Zones* zones = LoadBloated(Bloat(fine));
    ASSERT_NE(zones, nullptr) << "the unspoilt chunk loads";
    ZonesDestroy(zones);
}

TEST_F(ZonesData, EveryTruncationOfBothStagesFailsCleanly) {
    ZonesTestChunk c = OneMeadow();
    c.cards.push_back({0, 3});
    const std::vector<uint8_t> bloated = Bloat(c);
    // An empty result would make the first loop run zero times and pass without testing anything.
    ASSERT_FALSE(bloated.empty());
    const std::vector<uint8_t> stripped = ZonesWriteStripped(c);
    for (size_t n = 0; n < bloated.size(); ++n) {
        // Each prefix gets a vector of exactly n bytes, so a read past the end leaves the
        // allocation instead of finding the rest of the chunk.
        std::vector<uint8_t> cut(bloated.begin(), bloated.begin() + long(n));
        Zones* zones = ZonesLoad(m_rect, 0, uint32_t(n), cut.data(), m_names.c_str());
        EXPECT_EQ(zones, nullptr) << n;
    }
    for (size_t n = 0; n < stripped.size(); ++n) {
        std::vector<uint8_t> cut(stripped.begin(), stripped.begin() + long(n));
        TArray<uint8_t> out;
        EXPECT_FALSE(ZonesBloat(m_rect, 0, uint32_t(n), cut.data(), m_names.c_str(), &out)) << n;
    }
}

TEST_F(ZonesData, CardTexturesKeepTheirFirstEntryAndSizeCodes) {
    ZonesTestChunk c;
    ZonesTestDef d = Def(1, 5, 0, 1, 3);
    c.defs.push_back(d);
    // The third entry repeats model 0, so its code 15 is dropped and code 0 stays. The fourth must
    // still take its code by its place in the record, the high half of the second byte, not by its
    // place in the list.
    c.cards = {{0, 0}, {1, 3}, {0, 15}, {2, 12}};
    c.zones.push_back(Square(1, 100, 100, 900, 900));
    ASSERT_TRUE(Load(c));
    ASSERT_EQ(m_zones->cardList.size(), 3u);
    struct Want {
        uint32_t width, height;
    } want[3] = {{8, 8}, {32, 16}, {512, 512}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_zones->cardList[i]->index, i + 1);
        EXPECT_EQ(m_zones->cardList[i]->width, want[i].width) << i;
        EXPECT_EQ(m_zones->cardList[i]->height, want[i].height) << i;
    }
    uint32_t w = 0, h = 0;
    ZonesCardSize(15, &w, &h);
    EXPECT_EQ(w, 2048u);
    EXPECT_EQ(h, 1024u);
}
