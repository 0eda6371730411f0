// What a player sees of a generated world's terrain, drawn by the map facade
// on the Direct3D 9 back end over the graphics stand-in's OpenGL renderer
// (headless) and compared with golden images with a tolerance (testdata/,
// remade with scripts/d3d9-golden). Skipped with the reason where no OpenGL
// context can be made.
//
// The world is mapgen's 4 x 4-chunk world with its five tile textures in a
// scratch archive, loaded as the client loads a downloaded map.
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "engine/gr/dx9/dx9golden_fixture.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/map/env/env.h"
#include "engine/map/map.h"
#include "engine/map/water/water.h"
#include "engine/map/props/props.h"
#include "engine/map/sky/sky.h"
#include "engine/map/shores/shores.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/fireworks/fireworks.h"
#include "engine/map/mapenv.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/path/path.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/mem/mem.h"
#include "engine/model/model.h"
#include "engine/map/terrain/trnpref.h"
#include "engine/map/terrain/trncodecshadow.h"
#include "engine/map/terrain/trnshadowstore.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/terrain/trntexture_testing.h"
#include "engine/map/terrain/trnwrite_testing.h"
#include "engine/map/testing/mapring_testing.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "engine/map/zones/zones.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WORLD_ID = 0x5400;
constexpr uint32_t PROPS_WORLD_ID = 0x5500;
constexpr uint32_t WORLD_SEED = 1;
constexpr uint32_t DEBUG_WIREFRAME = 3;

void GoldenWriteStream(uint32_t fileId, const std::vector<uint8_t>& bytes) {
    HFile file = ArchiveFileOpen(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

// One archive for the program; the world goes in once.
void GoldenEnsureWorld() {
    static HArchive s_archive = [] {
        IoApiInit();
        const std::string dir = ZvTestTempDir() + "/mapgolden.dat";
        std::u16string path(dir.begin(), dir.end());
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ArchiveSetDefault(archive);
        GoldenWriteStream(WORLD_ID, MapWriteWorld(WORLD_ID, WORLD_SEED, 4));
        for (uint32_t k = 0; k < TRN_TEST_GROUNDS; ++k)
            GoldenWriteStream(WORLD_ID + 1 + k, TrnTestTileTexture(TrnTestGround(k), WORLD_SEED));
        for (const PropsWorldFile& file : MapWriteWorldWaterFiles(WORLD_ID, WORLD_SEED))
            GoldenWriteStream(file.fileId, file.bytes);
        // The same world with its props, whose models and textures come
        // before the map that names them, as a download lands them.
        std::vector<PropsWorldFile> props;
        const MapBytes propsWorld = MapWriteWorldWithProps(PROPS_WORLD_ID, WORLD_SEED, 4, &props);
        for (uint32_t k = 0; k < TRN_TEST_GROUNDS; ++k)
            GoldenWriteStream(PROPS_WORLD_ID + 1 + k, TrnTestTileTexture(TrnTestGround(k), WORLD_SEED));
        for (const PropsWorldFile& file : props)
            GoldenWriteStream(file.fileId, file.bytes);
        for (const PropsWorldFile& file : MapWriteWorldWaterFiles(PROPS_WORLD_ID, WORLD_SEED))
            GoldenWriteStream(file.fileId, file.bytes);
        GoldenWriteStream(PROPS_WORLD_ID, propsWorld);
        return archive;
    }();
    ASSERT_TRUE(s_archive);
}

class MapGoldenTest : public Dx9GoldenSceneTest {
protected:
    void SetUp() override {
        m_width = 256;
        m_height = 192;
        Dx9GoldenSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GrDeviceSetModeMetric(m_gr, MODE_HIDDEN, GR_METRIC_SHADER_QUALITY, 3);
        // The first frame makes the back end's device.
        const uint32_t black = 0xFF000000;
        GrDeviceClear(m_gr, 3, &black);
        GrDeviceEndFrame(m_gr);
        GoldenEnsureWorld();
        MapResetProcessState();
        MapStartup();
        const std::u16string name = MapArchiveName(WORLD_ID);
        ASSERT_EQ(MapLoad(name.c_str(), 0, nullptr, nullptr), 1u);
        ASSERT_TRUE(MapGetCurrent()->terrain);
    }
    void TearDown() override {
        if (m_gr) {
            MapUnload();
            MapResetProcessState();
        }
        Dx9GoldenSceneTest::TearDown();
    }
    ITerrain::Terrain* Terrain() const { return MapGetCurrent()->terrain; }
    mutable std::vector<uint8_t> m_shadows[16];   // decoded shadow maps by chunk

    // Updates at the camera until the terrain has nothing left to do, then
    // draws one frame of the map.
    GlImage Frame(const CVector3& eye, const CVector3& target) {
        const CVector3 up = {0, 0, -1};
        CVector3 viewDir;
        // Four frames' time passes whatever the background threads do, so
        // that the clocks of the water, the shores and the clouds stand
        // at the same point on every run; waiting for the terrain's tasks
        // takes none.
        for (uint32_t i = 0; i < 40; ++i) {
            MapUpdate(i < 4 ? 1 / 30.0f : 0.0f, eye, target, up, &viewDir);
            if (!Terrain()->tasks.count && !Terrain()->update.installList.Count() && i > 2)
                break;
        }
        EXPECT_EQ(Terrain()->tasks.count, 0u);
        const GrVector3 grEye = {eye.x, eye.y, eye.z}, grTarget = {target.x, target.y, target.z};
        const GrVector3 grUp = {up.x, up.y, up.z};
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.1f, 60000.0f, float(m_width) / float(m_height),
                               GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &grEye, &grTarget, &grUp);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        MapUpdate(1 / 30.0f, eye, target, up, &viewDir);
        MapRenderReflection(0, 0, nullptr);
        TArray<HGrModel> models;
        uint32_t clear = 0, clearColor = 0;
        MapRenderPass({0, &models, nullptr, &clear, &clearColor});
        const uint32_t sky = clear ? clearColor : 0xFF6A8AB0;
        GrDeviceClear(m_gr, 3, &sky);
        GrDeviceRenderModels(m_gr, models.Count(), models.Ptr(), 0);
        std::vector<uint32_t> argb;
        Capture(m_gr, m_width, m_height, &argb);
        GrDeviceEndFrame(m_gr);
        return ImageOf(argb, m_width, m_height);
    }
    // Sample (x, y) in world units, at its height.
    CVector3 World(uint32_t x, uint32_t y) const {
        const ITerrain::Terrain* t = Terrain();
        return {t->mapRect.x0 + XY_DIST * float(x), t->mapRect.y1 - XY_DIST * float(y), t->mapMgr.heights.Cell(x, y)};
    }
    // Whether most of tile (x, y) lies in shadow.
    bool Dark(uint32_t x, uint32_t y) const {
        const TrnCoord chunk = {x / 32, y / 32};
        std::vector<uint8_t>& map = m_shadows[chunk.y * 4 + chunk.x];
        if (map.empty()) {
            map.resize(TRN_SHADOW_MAP_BYTES);
            EXPECT_TRUE(TrnShadowDecompress(&Terrain()->mapMgr.shadowStore, chunk, map.data()));
        }
        // The chunk's tiles lie one tile of bits inside its map's border.
        const uint32_t col0 = (x % 32 + 1) * 8, row0 = (y % 32 + 1) * 8;
        uint32_t set = 0;
        for (uint32_t r = row0; r < row0 + 8; ++r)
            for (uint32_t c = col0; c < col0 + 8; ++c)
                set += (map[r * TRN_SHADOW_STRIDE + c / 8] >> (7 - c % 8)) & 1;
        return set > 32;
    }
    // Whether the ground ahead of a camera south-west of sample (x, y) holds
    // both lit and shadowed tiles.
    bool ShadowAhead(uint32_t x, uint32_t y) const {
        uint32_t dark = 0, all = 0;
        for (uint32_t r = y - 8; r <= y + 2; ++r)
            for (uint32_t c = x - 2; c <= x + 8; ++c, ++all)
                dark += Dark(c, r);
        return dark >= all / 8 && dark <= all / 2;
    }
    // The first sample where the four tiles round it hold three tile types
    // and shadows fall ahead.
    bool ThreeTypes(uint32_t* sx, uint32_t* sy) const {
        const ITerrain::MapMgr& m = Terrain()->mapMgr;
        for (uint32_t y = 40; y + 40 < m.dims.y; ++y)
            for (uint32_t x = 40; x + 40 < m.dims.x; ++x) {
                if (!ShadowAhead(x, y))
                    continue;
                const uint8_t ids[4] = {m.tileIds.Cell(x, y), m.tileIds.Cell(x + 1, y), m.tileIds.Cell(x, y + 1),
                                        m.tileIds.Cell(x + 1, y + 1)};
                uint32_t kinds = 0;
                for (uint8_t id : ids)
                    kinds |= 1u << id;
                if (__builtin_popcount(kinds) == 3) {
                    *sx = x;
                    *sy = y;
                    return true;
                }
            }
        return false;
    }
    // The world with its props in place of the plain one: its props, or
    // null (a failure) when it does not load.
    static Props* LoadPropsWorld() {
        MapUnload();
        const std::u16string name = MapArchiveName(PROPS_WORLD_ID);
        if (MapLoad(name.c_str(), 0, nullptr, nullptr) != 1u || !MapGetCurrent()) {
            ADD_FAILURE() << "the props world does not load";
            return nullptr;
        }
        return static_cast<Props*>(MapGetCurrent()->props);
    }
    // High above the south-west corner, looking at the centre.
    static CVector3 HighEye() { return {-7000, -7000, -7500}; }
    static CVector3 Centre() { return {0, 0, -300}; }
};

TEST_F(MapGoldenTest, AtEyeHeightWhereThreeTileTypesMeet) {
    uint32_t x = 0, y = 0;
    ASSERT_TRUE(ThreeTypes(&x, &y));
    const CVector3 spot = World(x, y);
    // 350 units over the highest ground between the eye and the spot (up is
    // -z).
    float top = spot.z;
    for (uint32_t r = y; r <= y + 6; ++r)
        for (uint32_t c = x - 8; c <= x; ++c)
            top = std::min(top, World(c, r).z);
    const CVector3 eye = {spot.x - 700, spot.y - 500, top - 350};
    const GlImage image = Frame(eye, {spot.x, spot.y, spot.z});
    const ITerrain::Chunk* chunk = TrnChunkTableGet(&Terrain()->chunks, {x / 32, y / 32});
    ASSERT_TRUE(chunk);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_MODEL_NEAR)) << "the chunk under the eye draws in near mode";
    GlExpectGolden("map_terrain_eye_height", image);
}

TEST_F(MapGoldenTest, FromHighAboveAtAnAngle) {
    const GlImage image = Frame(HighEye(), Centre());
    // Far chunks take texture levels by distance.
    uint32_t levels = 0;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            levels |= 1u << std::max(0, TrnChunkTableGet(&Terrain()->chunks, {x, y})->textureLevel);
    EXPECT_GT(__builtin_popcount(levels), 1) << levels;
    GlExpectGolden("map_terrain_high", image);
}

// Pixels of the clear colour that no path of clear pixels joins to the
// picture's edge: holes in the drawn surface.
uint32_t EnclosedClearPixels(const GlImage& image, uint32_t clear) {
    const uint32_t w = image.width, h = image.height;
    std::vector<uint8_t> reached(size_t(w) * h, 0);
    std::vector<uint32_t> stack;
    const auto push = [&](uint32_t x, uint32_t y) {
        const size_t i = size_t(y) * w + x;
        if (!reached[i] && image.At(x, y) == clear) {
            reached[i] = 1;
            stack.push_back(uint32_t(i));
        }
    };
    for (uint32_t x = 0; x < w; ++x) {
        push(x, 0);
        push(x, h - 1);
    }
    for (uint32_t y = 0; y < h; ++y) {
        push(0, y);
        push(w - 1, y);
    }
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        const uint32_t x = i % w, y = i / w;
        if (x > 0)
            push(x - 1, y);
        if (x + 1 < w)
            push(x + 1, y);
        if (y > 0)
            push(x, y - 1);
        if (y + 1 < h)
            push(x, y + 1);
    }
    uint32_t holes = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            holes += !reached[size_t(y) * w + x] && image.At(x, y) == clear;
    return holes;
}

TEST_F(MapGoldenTest, FromHighAboveInWireframe) {
    GrDeviceSetDebugMode(m_gr, DEBUG_WIREFRAME);
    const GlImage image = Frame(HighEye(), Centre());
    GrDeviceSetDebugMode(m_gr, 0);
    // The debug mode draws every triangle, both sides, adding grey over its
    // clear colour: a crack or a missing triangle leaves that colour inside
    // the surface.
    constexpr uint32_t DEBUG_CLEAR = 0x000080;
    EXPECT_EQ(EnclosedClearPixels(image, DEBUG_CLEAR), 0u) << "holes in the terrain";
    // Triangles coarsen with distance: the far-mode chunk nearest the eye
    // has more than the farthest chunk.
    const ITerrain::Chunk* nearest = nullptr;
    const ITerrain::Chunk* farthest = nullptr;
    float nearestDistance = 1e30f, farthestDistance = 0;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const ITerrain::Chunk* chunk = TrnChunkTableGet(&Terrain()->chunks, {x, y});
            const CVector3 centre = World(x * 32 + 16, y * 32 + 16);
            const float dx = centre.x - HighEye().x, dy = centre.y - HighEye().y, dz = centre.z - HighEye().z;
            const float d = dx * dx + dy * dy + dz * dz;
            if (!chunk->FlagTest(CHUNK_FLAG_NEAR) && d < nearestDistance) {
                nearestDistance = d;
                nearest = chunk;
            }
            if (d > farthestDistance) {
                farthestDistance = d;
                farthest = chunk;
            }
        }
    ASSERT_TRUE(nearest && farthest && nearest != farthest);
    EXPECT_GT(nearest->triangleCount, farthest->triangleCount);
    EXPECT_GT(farthest->triangleCount, 0u);
    GlExpectGolden("map_terrain_high_wireframe", image);
}

TEST_F(MapGoldenTest, FromHighAboveInHighDetail) {
    const auto levels = [&] {
        int32_t sum = 0;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                sum += TrnChunkTableGet(&Terrain()->chunks, {x, y})->textureLevel;
        return sum;
    };
    // Near-mode chunks draw both halves of every tile.
    const auto triangles = [&] {
        uint32_t sum = 0;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                const ITerrain::Chunk* chunk = TrnChunkTableGet(&Terrain()->chunks, {x, y});
                sum += chunk->FlagTest(CHUNK_FLAG_NEAR) ? CHUNK_SIZE * CHUNK_SIZE * 2 : chunk->triangleCount;
            }
        return sum;
    };
    Frame(HighEye(), Centre());
    const int32_t before = levels();
    const uint32_t trianglesBefore = triangles();
    MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
    // A new cell re-evaluates the window at the new factors.
    Frame({HighEye().x + 1600, HighEye().y, HighEye().z}, Centre());
    const GlImage image = Frame(HighEye(), Centre());
    EXPECT_LT(levels(), before) << "high detail textures finer";
    EXPECT_GT(triangles(), trianglesBefore) << "and draws more triangles";
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    GlExpectGolden("map_terrain_high_detail", image);
}

// The lake from its shore for each technique the back end takes, with the
// hills mirrored in it; then the same view under the mist over the lake.
TEST_F(MapGoldenTest, LakeFromItsShore) {
    MapRecord* map = MapGetCurrent();
    ASSERT_TRUE(map->environment && map->water);
    const MapWorldPlaces places = MapWorldFindPlaces(WORLD_SEED, 4);
    const CVector3 target = {places.lakeX, places.lakeY, 0};
    const float reach = places.lakeRadius * 1.4f;
    const CVector3 eye = {places.lakeX - reach, places.lakeY - reach * 0.3f, -700};
    // Without the mist first: its local environment sets no group.
    EnvLocal& mist = *map->environment->locals[0];
    const uint32_t mistGroups = mist.record.groupFlags;
    mist.record.groupFlags = 0;
    struct Look {
        float fresnel, perturb, specular;
    };
    const Look looks[] = {{0, 0, 0}, {0, 1, 0}, {0.5f, 1, 0}, {0.6f, 1, 0.8f}};
    std::vector<uint32_t> drawn;
    for (const Look& look : looks) {
        EnvRecord& g = map->environment->global;
        g.fresnel = look.fresnel;
        g.perturbStrength = look.perturb;
        g.specularIntensity = look.specular;
        const GlImage image = Frame(eye, target);
        const uint32_t technique = map->water->m_technique;
        if (std::find(drawn.begin(), drawn.end(), technique) != drawn.end())
            continue;
        drawn.push_back(technique);
        EXPECT_TRUE(map->renderFlags & MAP_RENDER_WATER_VISIBLE);
        if (WaterTechniqueUsesReflection(technique)) {
            EXPECT_TRUE(EnvIsReflectionNeeded(map->environment));
        }
        GlExpectGolden("map_lake_technique_" + std::to_string(technique), image);
    }
    EXPECT_FALSE(drawn.empty());
    mist.record.groupFlags = mistGroups;
    map->environment->global.fresnel = 0.6f;
    map->environment->global.perturbStrength = 1;
    map->environment->global.specularIntensity = 0.8f;
    const GlImage misty = Frame(eye, target);
    EXPECT_EQ(EnvGetFogDistance(map->environment), 6000.0f);
    GlExpectGolden("map_lake_misty", misty);
}

// The sky from the lake's eastern edge, looking west and up: the day's
// dome with its painted clouds, the misty dome of the lake blended in by
// the mist's weight there, the sun and the cloud layer.
TEST_F(MapGoldenTest, SkyOverTheLake) {
    MapRecord* map = MapGetCurrent();
    ASSERT_TRUE(map->environment && map->environment->sky);
    const MapWorldPlaces places = MapWorldFindPlaces(WORLD_SEED, 4);
    const float x = places.lakeX + places.lakeRadius, y = places.lakeY;
    const float ground = std::min(MapGetTerrainAltitude(x + 3000, y + 600, 0), 0.0f);
    const CVector3 eye = {x + 3000, y + 600, ground - 1200};
    const CVector3 target = {x, y, eye.z - 2600};
    // The sky's textures load in the background over the first frames.
    for (uint32_t i = 0; i < 12; ++i) {
        Frame(eye, target);
        GrTexturePollFiles();
    }
    const GlImage image = Frame(eye, target);
    const MapSky* sky = map->environment->sky;
    ASSERT_EQ(sky->m_selectArray.Count(), 2u) << "two sky layers blend at the lake's edge";
    EXPECT_GT(sky->m_selectArray[1].weight, 0.05f);
    EXPECT_TRUE(sky->sunModel);
    EXPECT_TRUE(sky->model2 && sky->hasThirdTexture) << "the high clouds";
    EXPECT_TRUE(sky->clouds[0].model);
    EXPECT_TRUE(sky->clouds[0].hasAlpha);
    GlExpectGolden("map_sky_over_the_lake", image);
}

// Breaking waves along the lake's edge, from the bank just above them: the
// strips reach from the waterline out over the water, foam at the shore
// fading towards the open lake, at a fixed point of their roll.
TEST_F(MapGoldenTest, ShoreStripsAlongTheLake) {
    const ShoreLayer* shore = static_cast<const ShoreLayer*>(MapGetCurrent()->shore);
    ASSERT_TRUE(shore);
    // The longest chain's middle, and its water side (the chain's left).
    const ShoreChain* longest = nullptr;
    for (const ShoreChain& chain : shore->chains)
        if (!longest || chain.GetPointCount() > longest->GetPointCount())
            longest = &chain;
    ASSERT_TRUE(longest && longest->GetPointCount() > 8);
    const uint32_t mid = longest->GetPointCount() / 2;
    const CVector2 a = longest->points[mid - 2], b = longest->points[mid + 2];
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    ASSERT_GT(length, 0.0f);
    const CVector2 water = {-(b.y - a.y) / length, (b.x - a.x) / length};
    const CVector2 at = longest->points[mid];
    const float ground = std::min(MapGetTerrainAltitude(at.x - 500 * water.x, at.y - 500 * water.y, 0), 0.0f);
    const CVector3 eye = {at.x - 500 * water.x, at.y - 500 * water.y, ground - 300};
    const CVector3 target = {at.x + 150 * water.x, at.y + 150 * water.y, 0};
    // Without the lake's mist, whose white would hide the foam.
    EnvLocal& mist = *MapGetCurrent()->environment->locals[0];
    mist.record.groupFlags = 0;
    for (uint32_t i = 0; i < 12; ++i) {
        Frame(eye, target);
        GrTexturePollFiles();
    }
    const GlImage image = Frame(eye, target);
    GlExpectGolden("map_shore_strips_along_the_lake", image);
}

// Fireworks over the lake at a fixed seed, about two seconds after they
// start: rockets rising with their smoke, a flash, bursts of sparks.
TEST_F(MapGoldenTest, FireworksOverTheLake) {
    // The game's thread runs in a context of its own, whose generator the
    // fireworks draw from: one that shares the test's slots (the map) and
    // has its own generator.
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_MODULE_STATE);
    for (unsigned i = 0; i < PROP_SLOTS; ++i)
        context->slot[i] = PropContextGetSlot(i);
    RandomState* random = RandomCreateState();
    context->slot[PROP_SLOT_RANDOM] = random;
    PropContextSet(context);
    RandomSeed(7, 11);

    const MapWorldPlaces places = MapWorldFindPlaces(WORLD_SEED, 4);
    const float x = places.lakeX + places.lakeRadius, y = places.lakeY;
    const float ground = std::min(MapGetTerrainAltitude(x + 3000, y + 600, 0), 0.0f);
    const CVector3 eye = {x + 3000, y + 600, ground - 1200};
    const CVector3 target = {x - 2000, y, eye.z - 2600};
    const std::u16string spark = MapArchiveName(WORLD_ID + MAP_WORLD_FIREWORKS_SPARK);
    const std::u16string smoke = MapArchiveName(WORLD_ID + MAP_WORLD_FIREWORKS_SMOKE);
    const char16_t* textures[4] = {spark.c_str(), spark.c_str(), smoke.c_str(), spark.c_str()};
    // The night is the global record's: without the lake's own mist over it.
    MapGetCurrent()->environment->locals[0]->record.groupFlags = 0;
    Frame(eye, target);
    MapStartFireworks(textures, nullptr, nullptr, 0);
    ASSERT_TRUE(MapGetCurrent()->environment->fireworksFx);
    // With the frame's own updates, about two seconds of 1/30 s.
    for (uint32_t i = 0; i < 59; ++i) {
        CVector3 viewDir;
        MapUpdate(1 / 30.0f, eye, target, {0, 0, -1}, &viewDir);
        GrTexturePollFiles();
    }
    const GlImage image = Frame(eye, target);
    const EnvFireworks* fireworks = MapGetCurrent()->environment->fireworksFx;
    size_t particles = 0;
    for (const auto& row : fireworks->rows)
        particles += row.size();
    EXPECT_GT(particles, 50u);
    MapStopFireworks();
    EXPECT_FALSE(MapGetCurrent()->environment->fireworksFx);

    for (unsigned i = 0; i < PROP_SLOTS; ++i)
        context->slot[i] = nullptr;
    PropContextSet(nullptr);
    PropContextDestroy(context);
    MemFree(random);
    GlExpectGolden("map_fireworks_over_the_lake", image);
}

}  // namespace

// The generated world's house, its door and banner and the trees round it,
// seen from above its roof towards a point behind it: the house stands in
// the way, so after its delay it fades, and the ground behind shows through.
TEST_F(MapGoldenTest, PropsWithTheHouseInTheWayFaded) {
    Props* props = LoadPropsWorld();
    ASSERT_TRUE(props);
    ASSERT_GT(PropsGetCount(props), 10u);
    // The first placement is the house.
    CVector3 house;
    ASSERT_TRUE(PropsGetPosition(props, 0, &house));
    const CVector3 eye = {house.x - 1100, house.y - 900, house.z - 700};
    const CVector3 target = {house.x + 500, house.y + 400, house.z - 60};
    ModelSetMaterialsImmediate(1);
    const CVector3 up = {0, 0, -1};
    CVector3 viewDir;
    TArray<HGrModel> models;
    // Two and a half seconds of frames: the house's delay and its fade.
    for (uint32_t i = 0; i < 75; ++i) {
        MapUpdate(1 / 30.0f, eye, target, up, &viewDir);
        models.SetCount(0);
        uint32_t clear = 0, clearColor = 0;
        MapRenderPass({1 / 30.0f, &models, nullptr, &clear, &clearColor});
        GrDeviceFlush(m_gr);
    }
    EXPECT_NEAR(PropsGetOpacity(props, 0), 0.2f, 1e-5);
    EXPECT_EQ(PropsGetOpacity(props, 1), 1.0f);   // the door is too low to fade
    const GlImage image = Frame(eye, target);
    ModelSetMaterialsImmediate(0);
    GlExpectGolden("map_props_house_faded", image);
}

// Props end where the fog hides everything; a map whose fog end is 0 (no
// haze) keeps the props' own draw distance.
TEST_F(MapGoldenTest, PropsEndWhereTheFogHidesEverything) {
    Props* props = LoadPropsWorld();
    ASSERT_TRUE(props);
    MapEnvironment* env = MapGetCurrent()->environment;
    ASSERT_TRUE(env);
    // High over a point two partition cells from the house, looking down
    // at it.
    CVector3 house;
    ASSERT_TRUE(PropsGetPosition(props, 0, &house));
    const float cell = float(PropsGetCellTiles(props)) * 96;
    const CVector3 eye = {house.x - 2.5f * cell, house.y - 2.5f * cell, house.z - 5000};
    const auto houseListed = [&](float fogEnd) {
        env->global.fogEnd = fogEnd;
        for (auto& local : env->locals)
            local->record.fogEnd = fogEnd;
        CVector3 viewDir;
        for (uint32_t i = 0; i < 40; ++i) {
            MapUpdate(1 / 30.0f, eye, house, {0, 0, -1}, &viewDir);
            if (!Terrain()->tasks.count && !Terrain()->update.installList.Count() && i > 2)
                break;
        }
        TArray<uint32_t> indexes;
        PropsGetListed(props, 0, &indexes);
        return std::find(indexes.Ptr(), indexes.Ptr() + indexes.Count(), 0u) != indexes.Ptr() + indexes.Count();
    };
    EXPECT_TRUE(houseListed(40000));
    EXPECT_FALSE(houseListed(cell / 2)) << "the fog ends in the camera's neighbouring cells";
    EXPECT_EQ(EnvGetFogDistance(env), cell / 2);
    EXPECT_TRUE(houseListed(0)) << "no fog: the draw distance alone";
}

// The bridge over the lake, from low on the water's edge: the props stand
// in the reflection pass too, so the lake mirrors the bridge with the hills.
TEST_F(MapGoldenTest, PropsMirroredInTheLake) {
    Props* props = LoadPropsWorld();
    ASSERT_TRUE(props);
    // The last placement is the bridge, on the water.
    CVector3 bridge;
    ASSERT_TRUE(PropsGetPosition(props, PropsGetCount(props) - 1, &bridge));
    MapGetCurrent()->environment->locals[0]->record.groupFlags = 0;   // no mist
    const CVector3 eye = {bridge.x - 1500, bridge.y - 1100, bridge.z - 260};
    const CVector3 target = {bridge.x, bridge.y, bridge.z + 150};
    ModelSetMaterialsImmediate(1);
    for (uint32_t i = 0; i < 6; ++i) {
        Frame(eye, target);
        GrTexturePollFiles();
    }
    EXPECT_GT(MapGetPref(MAP_PREF_REFLECTIONS), 1u) << "props reflect from level 2";
    const GlImage image = Frame(eye, target);
    ModelSetMaterialsImmediate(0);
    GlExpectGolden("map_props_mirrored_in_the_lake", image);
}

// The first dry, gentle ground out from the lake, looking back over it:
// grass and flower cards at the eye's feet.
bool MeadowView(const ITerrain::Terrain* t, CVector3* eye, CVector3* target) {
    const MapWorldPlaces places = MapWorldFindPlaces(WORLD_SEED, 4);
    for (uint32_t k = 0; k < 32; ++k) {
        const float a = 6.2831853f * float((k + 20) % 32) / 32;
        const float x = places.lakeX + (places.lakeRadius + 900) * std::cos(a);
        const float y = places.lakeY + (places.lakeRadius + 900) * std::sin(a);
        const uint32_t col = uint32_t((x - t->mapRect.x0) / 96), row = uint32_t((t->mapRect.y1 - y) / 96);
        const float z = t->mapMgr.heights.Cell(col, row);
        const float zx = t->mapMgr.heights.Cell(col + 1, row), zy = t->mapMgr.heights.Cell(col, row + 1);
        if (z < TRN_WORLD_WATER_Z - 60 && std::fabs(zx - z) < 25 && std::fabs(zy - z) < 25) {
            const float dx = places.lakeX - x, dy = places.lakeY - y, d = std::hypot(dx, dy);
            *eye = {x - dx / d * 300, y - dy / d * 300, z - 220};
            *target = {x + dx / d * 300, y + dy / d * 300, z};
            return true;
        }
    }
    return false;
}

// The meadow round the lake: grass and flower cards at the eye's feet,
// flowers and bushes further off, at a fixed phase of the cards' sway.
TEST_F(MapGoldenTest, MeadowOfGrassAndFlowersByTheLake) {
    ASSERT_TRUE(LoadPropsWorld());
    Zones* zones = static_cast<Zones*>(MapGetCurrent()->zones);
    ASSERT_TRUE(zones);
    ASSERT_EQ(ZonesGetZoneCount(zones), 1u);
    MapGetCurrent()->environment->locals[0]->record.groupFlags = 0;   // no mist
    CVector3 eye, target;
    ASSERT_TRUE(MeadowView(Terrain(), &eye, &target)) << "a meadow by the lake";
    ModelSetMaterialsImmediate(1);
    for (uint32_t i = 0; i < 6; ++i) {
        Frame(eye, target);
        GrTexturePollFiles();
    }
    ZonesSetPhase(zones, 1.0f);
    const GlImage image = Frame(eye, target);
    ModelSetMaterialsImmediate(0);
    GlExpectGolden("map_meadow_by_the_lake", image);
}

// The cards sway: the meadow at its feet drawn at two phases of the sway
// differs where the grass stands, and at one phase twice it does not.
// (Only the lower rows are compared: the water and the clouds beyond move
// with the frames' time.)
TEST_F(MapGoldenTest, TheMeadowsGrassSwaysWithThePhase) {
    ASSERT_TRUE(LoadPropsWorld());
    Zones* zones = static_cast<Zones*>(MapGetCurrent()->zones);
    ASSERT_TRUE(zones);
    MapGetCurrent()->environment->locals[0]->record.groupFlags = 0;
    CVector3 eye, target;
    ASSERT_TRUE(MeadowView(Terrain(), &eye, &target));
    ModelSetMaterialsImmediate(1);
    for (uint32_t i = 0; i < 6; ++i) {
        Frame(eye, target);
        GrTexturePollFiles();
    }
    const auto at = [&](float phase) {
        ZonesSetPhase(zones, phase);
        return Frame(eye, target);
    };
    const GlImage first = at(0.5f), again = at(0.5f), later = at(2.0f);
    ModelSetMaterialsImmediate(0);
    const auto differing = [](const GlImage& a, const GlImage& b) {
        uint32_t count = 0;
        for (uint32_t y = a.height * 2 / 3; y < a.height; ++y)
            for (uint32_t x = 0; x < a.width; ++x) {
                const uint32_t p = a.At(x, y), q = b.At(x, y);
                int d = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    d += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
                count += d > 24;
            }
        return count;
    };
    EXPECT_LT(differing(first, again), 20u) << "the same phase draws the same grass";
    EXPECT_GT(differing(first, later), 400u) << "another phase moves the cards";
}

// The selection ring laid on the ground as the game lays it under a
// character: a plain and a dashed layer whose coordinates the back end
// generates from the view positions. Seen from close above, the ring shows
// as a ring: the ground inside and outside it keeps its own colours.
class MapRingGoldenTest : public MapGoldenTest {
protected:
    static constexpr float RING_SIZE = 60.0f;
    HMapOverlay m_ring = nullptr;

    void MakeRing() {
        HGrTexture textures[2];
        for (uint32_t i = 0; i < 2; ++i) {
            const std::vector<uint32_t> bits = MapWriteRingPixels(i == 1);
            const GrDims dims = {MAP_RING_SIDE, MAP_RING_SIDE};
            const void* levels[1] = {bits.data()};
            textures[i] = GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, 0);
        }
        const uint32_t layerFlags[2] = {0, MAP_OVERLAY_ALPHA_PULSE | MAP_OVERLAY_ROTATE};
        m_ring = MapOverlayCreateScaled(RING_SIZE, 2, textures, layerFlags);
        for (HGrTexture texture : textures)
            HandleClose(texture);
    }
    void TearDown() override {
        if (m_ring)
            HandleClose(m_ring);
        m_ring = nullptr;
        MapGoldenTest::TearDown();
    }
    // Frames of the ring at position looked at from close above, with the
    // ring and without it.
    void Frames(const PathPoint& position, GlImage* with, GlImage* without) {
        MapOverlayUpdate(m_ring, position, {1, 0});
        const float z = MapGetAltitude(position, 0);
        const CVector3 target = {position.x, position.y, z};
        const CVector3 eye = {position.x, position.y - 150, z - 380};
        MapOverlayHide(m_ring);
        *without = Frame(eye, target);
        MapOverlayShow(m_ring);
        *with = Frame(eye, target);
    }
    static int Difference(const GlImage& a, const GlImage& b, uint32_t x, uint32_t y) {
        int most = 0;
        for (uint32_t c = 0; c < 3; ++c) {
            const size_t i = (size_t(y) * a.width + x) * 3 + c;
            most = std::max(most, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
        }
        return most;
    }
    // The ring covers a band around the picture's centre: the centre and
    // the corners stay as they were, and pixels round the centre change.
    void ExpectARing(const GlImage& with, const GlImage& without) {
        const uint32_t cx = with.width / 2, cy = with.height / 2;
        EXPECT_LE(Difference(with, without, cx, cy), 8) << "the ring's middle is clear ground";
        EXPECT_LE(Difference(with, without, 4, 4), 8);
        EXPECT_LE(Difference(with, without, with.width - 5, with.height - 5), 8);
        uint32_t changedNear = 0, changedFar = 0;
        for (uint32_t y = 0; y < with.height; ++y)
            for (uint32_t x = 0; x < with.width; ++x) {
                if (Difference(with, without, x, y) <= 24)
                    continue;
                const float r = std::hypot(float(x) - float(cx), float(y) - float(cy));
                (r < float(with.height) / 2 ? changedNear : changedFar) += 1;
            }
        EXPECT_GT(changedNear, 200u) << "the ring's band shows";
        EXPECT_EQ(changedFar, 0u) << "nothing outside the ring's square changes";
    }
};

TEST_F(MapRingGoldenTest, OnTheTerrain) {
    MakeRing();
    const PathPoint centre = {Centre().x + 600, Centre().y - 400, 0, PATH_NO_TRAPEZOID};
    GlImage with, without;
    Frames(centre, &with, &without);
    ExpectARing(with, without);
    GlExpectGolden("map_ring_on_the_terrain", with);
}

// On the bridge's deck, a path map of its own: the ring lies on the deck's
// walkable layer above the water.
TEST_F(MapRingGoldenTest, OnTheBridgesDeck) {
    Props* props = LoadPropsWorld();
    ASSERT_TRUE(props);
    CVector3 bridge;
    ASSERT_TRUE(PropsGetPosition(props, PropsGetCount(props) - 1, &bridge));
    const uint32_t deckMap = PathGetPropMap(MapGetCurrent()->path, int32_t(PropsGetCount(props) - 1), 0);
    ASSERT_NE(deckMap, 0u) << "the deck is a path map of its own";
    MapGetCurrent()->environment->locals[0]->record.groupFlags = 0;   // no mist
    ModelSetMaterialsImmediate(1);
    MakeRing();
    const PathPoint onDeck = {bridge.x, bridge.y + 200, deckMap, PATH_NO_TRAPEZOID};
    GlImage with, without;
    for (uint32_t i = 0; i < 3; ++i) {
        Frames(onDeck, &with, &without);
        GrTexturePollFiles();
    }
    Frames(onDeck, &with, &without);
    ModelSetMaterialsImmediate(0);
    EXPECT_LT(MapGetAltitude(onDeck, 0), MapGetAltitude({onDeck.x, onDeck.y, 0, PATH_NO_TRAPEZOID}, 0)) << "above the water's bed";
    ExpectARing(with, without);
    GlExpectGolden("map_ring_on_the_bridges_deck", with);
}
