// The Props chunk from Stripped through the bloat to the import, its
// failures, and the collision build's outlines and ids.
#include "engine/map/props/props_fixture.h"
#include "engine/map/props/prtypes.h"

#include <cmath>

namespace {

class PropsData : public PropsFixture {
protected:
    void SetUp() override {
        PropsFixture::SetUp();
        PropsTestModel rock;
        PropsTestAddShape(&rock, 1, 10);
        PropsTestAddShape(&rock, 0, 40);
        PropsTestModel tree;
        PropsTestAddShape(&tree, 3, 25);   // no kind 0: the last shape's radius
        PropsTestSetModel(Name(0), rock);
        PropsTestSetModel(Name(1), tree);
        SetNames({Name(0), Name(1), Name(7)});
    }
};

// One Stripped record per case, bloated and imported: what the prop holds.
TEST_F(PropsData, PlacementsThroughBloatAndImport) {
    struct Case {
        const char* what;
        PropsTestPlacement in;
        CVector3 vectorA, vectorB;
        float scale, radius;
        uint32_t flags;
    };
    auto place = [](uint16_t name, uint8_t a, uint8_t b, uint8_t c, uint8_t scale, uint8_t flags) {
        PropsTestPlacement p;
        p.nameIndex = name;
        p.x = 1000;
        p.y = 2000;
        p.z = -30;
        p.angles[0] = a;
        p.angles[1] = b;
        p.angles[2] = c;
        p.scaleCode = scale;
        p.flags = flags;
        return p;
    };
    const Case cases[] = {
        {"angles 0, code 0", place(0, 0, 0, 0, 0, 0), {0, 1, 0}, {0, 0, -1}, 0.0078125f, 0.0078125f * 40, 0},
        {"code 255", place(0, 0, 0, 0, 255, 0), {0, 1, 0}, {0, 0, -1}, 1.9922180f, 1.9922180f * 40, 0},
        {"turned a quarter about z", place(1, 0, 0, 64, 127, 0), {1, 0, 0}, {0, 0, -1}, 127 * 0.0077819824f + 0.0078125f,
         (127 * 0.0077819824f + 0.0078125f) * 25, 0},
        {"tilted by a", place(1, 64, 0, 0, 127, 0x20), {0, 0, -1}, {0, -1, 0}, 127 * 0.0077819824f + 0.0078125f,
         (127 * 0.0077819824f + 0.0078125f) * 25, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropsTestChunk chunk;
        chunk.placements.push_back(c.in);
        ASSERT_TRUE(Load(chunk));
        ASSERT_EQ(PropsGetCount(m_props), 1u);
        TArray<PropsPlacement> placements(4);
        PropsGetPlacements(m_props, &placements);
        const PropsPlacement& p = placements[0];
        EXPECT_EQ(p.position.x, 1000);
        EXPECT_EQ(p.position.y, 2000);
        EXPECT_EQ(p.position.z, -30);
        EXPECT_NEAR(p.vectorA.x, c.vectorA.x, 1e-6);
        EXPECT_NEAR(p.vectorA.y, c.vectorA.y, 1e-6);
        EXPECT_NEAR(p.vectorA.z, c.vectorA.z, 1e-6);
        EXPECT_NEAR(p.vectorB.x, c.vectorB.x, 1e-6);
        EXPECT_NEAR(p.vectorB.y, c.vectorB.y, 1e-6);
        EXPECT_NEAR(p.vectorB.z, c.vectorB.z, 1e-6);
        EXPECT_FLOAT_EQ(p.scale, c.scale);
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_EQ(p.propId, -1);
        EXPECT_EQ(p.modelFileName, c.in.nameIndex == 0 ? Name(0) : Name(1));
        PropsDestroy(m_props);
        m_props = nullptr;
    }
    // The record's radius, written by the collision build, is what the
    // prop stands in the partition with; the cylinder test uses the model.
    const std::vector<uint8_t> bloated = Bloat({17, {place(0, 0, 0, 0, 255, 0)}, {}, false, {}});
    ASSERT_FALSE(bloated.empty());
    float radius = 0;
    std::memcpy(&radius, bloated.data() + 5 + 5 + 2 + 42, 4);
    EXPECT_FLOAT_EQ(radius, 1.9922180f * 40);
}

TEST_F(PropsData, IdsTexturesAndOutlines) {
    PropsTestChunk chunk;
    chunk.version = 18;
    for (uint32_t i = 0; i < 4; ++i) {
        PropsTestPlacement p;
        p.nameIndex = uint16_t(i % 2);
        p.x = 500 + 700 * float(i);
        p.y = 600;
        p.flags = i == 2 ? PROP_FLAG_NO_ID_MARK : 0;
        chunk.placements.push_back(p);
    }
    chunk.placements[3].points = {{-10, 5}, {20, -7}};
    chunk.ids = {{77, 1}, {78, 2}};
    chunk.hasTextures = true;
    chunk.textures = {{3, 2}, {0, 9}};   // name 9 is past the list: no texture
    ASSERT_TRUE(Load(chunk));
    EXPECT_EQ(PropsFindById(m_props, 77), 1);
    EXPECT_EQ(PropsFindById(m_props, 78), 2);
    EXPECT_EQ(PropsFindById(m_props, 79), -1);
    TArray<PropsPlacement> placements(4);
    PropsGetPlacements(m_props, &placements);
    EXPECT_EQ(placements[1].flags, PROP_FLAG_HAS_ID);
    EXPECT_EQ(placements[1].propId, 77);
    // Flag 0x04 keeps the id in the hash but gains no mark.
    EXPECT_EQ(placements[2].flags, PROP_FLAG_NO_ID_MARK);
    EXPECT_EQ(placements[2].propId, 78);
    const IProps::Prop& outlined = *m_props->propArray[3];
    ASSERT_EQ(outlined.outlineCount, 2u);
    EXPECT_EQ(m_props->vertexArray[outlined.outlineIndex].x, 2600 - 10);
    EXPECT_EQ(m_props->vertexArray[outlined.outlineIndex].y, 605);
    EXPECT_EQ(m_props->vertexArray[outlined.outlineIndex + 1].x, 2620);
    EXPECT_EQ(m_props->vertexArray[outlined.outlineIndex + 1].y, 593);
    EXPECT_TRUE(m_props->propArray[3]->hasTexture);
    EXPECT_EQ(m_props->propArray[3]->textureName, Name(7));
    EXPECT_FALSE(m_props->propArray[0]->hasTexture);
    // The explicit points reach the path build; the last closes its outline.
    TArray<PropsCollisionPoint> points(16);
    TArray<CVector2> portals(16);
    PropsGetPathPoints(m_props, &points, &portals);
    ASSERT_EQ(points.Count(), 2u);
    EXPECT_EQ(points[0].flags, 0u);
    EXPECT_EQ(points[1].flags, PROPS_POINT_FLAG_END);
}

TEST_F(PropsData, EmptyPlacementsImport) {
    PropsTestChunk chunk;
    ASSERT_TRUE(Load(chunk));
    EXPECT_EQ(PropsGetCount(m_props), 0u);
    UpdateAll({0, 0, -1000}, {100, 100, 0});
    TArray<HGrModel> models(4);
    EXPECT_EQ(PropsAnimateFirst(m_props, 0.1f, 1, &models, nullptr), 0u);
}

// Payloads that do not hold together fail the chunk, whatever byte they end
// at; nothing asserts.
TEST_F(PropsData, BadPayloadsFail) {
    PropsTestChunk good;
    PropsTestPlacement p;
    p.x = 100;
    p.y = 100;
    p.points = {{1, 2}};
    good.placements = {p, p};
    good.ids = {{5, 1}};
    good.hasTextures = true;
    good.textures = {{0, 1}};
    const std::vector<uint8_t> stripped = PropsWriteStripped(good);
    const std::vector<uint8_t> bloated = Bloat(good);
    ASSERT_FALSE(bloated.empty());
    for (size_t cut = 1; cut < bloated.size(); ++cut) {
        Props* props = PropsImport(m_rect, uint32_t(cut), bloated.data(), m_names.c_str(), true);
        EXPECT_EQ(props, nullptr) << "cut at " << cut;
        if (props)
            PropsDestroy(props);
    }
    for (size_t cut = 1; cut < stripped.size(); ++cut) {
        TArray<uint8_t> out(256);
        EXPECT_FALSE(PropsBloat(uint32_t(cut), stripped.data(), m_names.c_str(), nullptr, &out)) << "cut at " << cut;
    }

    struct Case {
        const char* what;
        PropsTestChunk chunk;
        std::u16string names;
    };
    PropsTestChunk badId = good;
    badId.ids = {{5, 2}};   // no prop 2
    PropsTestChunk badName = good;
    badName.placements[1].nameIndex = 3;
    PropsTestChunk badVersion = good;
    badVersion.version = 19;
    PropsTestChunk nan = good;
    nan.placements[0].z = std::nanf("");
    PropsTestChunk far = good;
    far.placements[1].x = 3e9f;
    const Case cases[] = {
        {"id naming no prop", badId, m_names},
        {"name index past the list", badName, m_names},
        {"version", badVersion, m_names},
        {"position not a number", nan, m_names},
        {"position beyond any map", far, m_names},
        {"no names", good, PropsTestNames({})},
        {"a disk path", good, PropsTestNames({u"rock.mdl", Name(1)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string kept = m_names;
        m_names = c.names;
        const std::vector<uint8_t> out = Bloat(c.chunk);
        Props* props = out.empty() ? nullptr : Import(out);
        EXPECT_EQ(props, nullptr);
        if (props)
            PropsDestroy(props);
        m_names = kept;
    }
    // A bloated chunk with a bad signature, and an id record naming no
    // prop, fail the import itself.
    std::vector<uint8_t> badSignature = bloated;
    badSignature[0] ^= 1;
    EXPECT_EQ(Import(badSignature), nullptr);
}

// A model missing from the archive (a download not yet complete) fails the
// bloat after its log line.
TEST_F(PropsData, MissingModelFailsTheBloat) {
    PropsTestModel missing;
    missing.exists = false;
    PropsTestSetModel(Name(1), missing);
    PropsTestChunk chunk;
    PropsTestPlacement p;
    p.nameIndex = 1;
    chunk.placements = {p};
    EXPECT_TRUE(Bloat(chunk).empty());
}

class PropsCollisionBuild : public PropsFixture {
protected:
    std::vector<PropsCollisionPoint> Points() {
        TArray<PropsCollisionPoint> points(64);
        TArray<CVector2> portals(16);
        PropsGetPathPoints(m_props, &points, &portals);
        m_portals.assign(portals.begin(), portals.end());
        return std::vector<PropsCollisionPoint>(points.begin(), points.end());
    }
    std::vector<uint16_t> Outlines() {
        uint32_t count = 0;
        const uint16_t* list = PropsGetPathOutlines(m_props, &count);
        return std::vector<uint16_t>(list, list + count);
    }
    std::vector<CVector2> m_portals;
};

TEST_F(PropsCollisionBuild, ExplicitPointsWithoutModelOutline) {
    PropsTestModel model;
    PropsTestAddVertex(&model, 1, 0, 0, 0, 0);
    PropsTestAddVertex(&model, 1, 2, 0, 10, 0);
    PropsTestSetModel(Name(0), model);
    SetNames({Name(0)});
    PropsTestChunk chunk;
    PropsTestPlacement p;
    p.x = 300;
    p.y = 400;
    p.flags = PROP_FLAG_NO_OUTLINE;
    p.points = {{0, 0}, {10, 0}, {10, 10}};
    chunk.placements = {p};
    ASSERT_TRUE(Load(chunk));
    const std::vector<PropsCollisionPoint> points = Points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].flags, 0u);
    EXPECT_EQ(points[1].flags, 0u);
    EXPECT_EQ(points[2].flags, PROPS_POINT_FLAG_END);
    EXPECT_EQ(points[2].x, 310);
    EXPECT_EQ(points[2].y, 410);
    EXPECT_EQ(Outlines(), std::vector<uint16_t>{0});
}

// Outline vertices: simplified, moved into the map, numbered map-wide; two
// props of one model read its file once.
TEST_F(PropsCollisionBuild, ModelOutlinesAndIdBases) {
    PropsTestModel model;
    // Outline 1: three vertices on a line (the middle one goes), a corner,
    // and the last with the end flag. Outline 2: a portal edge.
    PropsTestAddVertex(&model, 1, 0, 0, 0, 0);
    PropsTestAddVertex(&model, 1, 0, 0, 50, 1);   // 1 unit off the line: dropped
    PropsTestAddVertex(&model, 1, 0, 0, 100, 0);
    PropsTestAddVertex(&model, 1, 2, 0, 100, 100);
    PropsTestAddVertex(&model, 2, 0, 1, -20, 0);
    PropsTestAddVertex(&model, 2, 2, 0, -20, 30);
    // A vertex outside any outline joins the main list.
    PropsTestAddVertex(&model, 0, 0, 0, 5, 5);
    PropsTestAddShape(&model, 0, 60);
    PropsTestSetModel(Name(0), model);
    SetNames({Name(0)});
    PropsTestChunk chunk;
    PropsTestPlacement p;
    p.x = 1000;
    p.y = 1000;
    p.z = -7;
    p.scaleCode = PropsTestScaleCode(1.0f);
    chunk.placements = {p, p};
    chunk.placements[1].x = 2000;
    chunk.placements[1].angles[2] = 64;   // a quarter turn
    PropsTestClearLog();
    ASSERT_TRUE(Load(chunk));
    EXPECT_EQ(PropsTestLogOf("ReadCollision").size(), 1u);
    const float s = PropsScaleFromCode(p.scaleCode);
    const std::vector<PropsCollisionPoint> points = Points();
    // Main list: the loose vertex of each prop; then the outlines.
    ASSERT_EQ(points.size(), 2u + 2u * 5u);
    EXPECT_EQ(points[0].outlineId, 0u);
    EXPECT_EQ(points[0].x, std::round(1000 + s * 5));
    EXPECT_EQ(points[0].y, std::round(1000 + s * 5));
    const PropsCollisionPoint* first = &points[2];
    EXPECT_EQ(first[0].outlineId, 1u);
    EXPECT_EQ(first[1].x, std::round(1000 + s * 100));   // the middle vertex went
    EXPECT_EQ(first[2].flags, PROPS_POINT_FLAG_END);
    EXPECT_EQ(first[3].outlineId, 2u);
    EXPECT_EQ(first[3].portalId, 1u);
    EXPECT_EQ(first[3].flags, PROPS_POINT_FLAG_PORTAL);
    EXPECT_FLOAT_EQ(first[0].z, -7);
    const PropsCollisionPoint* second = &points[7];
    EXPECT_EQ(second[0].outlineId, 3u);
    EXPECT_EQ(second[3].outlineId, 4u);
    EXPECT_EQ(second[3].portalId, 2u);
    // A quarter turn: model x becomes map -y.
    EXPECT_EQ(second[1].x, 2000);
    EXPECT_EQ(second[1].y, std::round(1000 - s * 100));
    EXPECT_EQ(Outlines(), (std::vector<uint16_t>{0, 0, 0, 1, 1}));
    EXPECT_TRUE(m_portals.empty());   // the portal vertices lie on outlines
}

TEST_F(PropsCollisionBuild, OutlineStoreReusesFreeRuns) {
    Props* props = PropsCreate(m_rect);
    const uint32_t a = PropsStoreTake(props, 6);
    const uint32_t b = PropsStoreTake(props, 3);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 6u);
    PropsStoreRelease(props, a, 6);
    EXPECT_EQ(PropsStoreTake(props, 4), 0u);
    ASSERT_EQ(props->freeRuns.size(), 1u);
    EXPECT_EQ(props->freeRuns[0].first, 4u);
    EXPECT_EQ(props->freeRuns[0].count, 2u);
    EXPECT_EQ(PropsStoreTake(props, 2), 4u);
    EXPECT_TRUE(props->freeRuns.empty());
    EXPECT_EQ(PropsStoreTake(props, 1), 9u);
    PropsDestroy(props);
}

}  // namespace
