// The chunks' materials on the real front end over the recording back end:
// the kind chosen for each set of capability bits and each rejected
// program material, the shine and overlay forms, texture phase 5, the
// programs against their listings, and the near tiles' layer coordinates.
#include "engine/map/terrain/trntexmaterial.h"

#include "engine/gr/gr.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/materials/grmatblock.h"
#include "engine/gr/materials/grmatconst.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "sys/d3d9/d3d9_shader.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the terrain's material choice against a recording device whose capability bits each test
// picks, then checks the kind reported, the validation packets sent, and the textures and flags
// left on a chunk. A fixture test calls Start first, because it makes the device and the manager
// that Near and Far use, and TearDown undoes it. The tests without the fixture read material
// blocks and shader tokens directly, and the blend test works out the layer coordinates a second
// time from the same random seed. s_unused takes the byte counts that the case table has no need
// of.
uint32_t s_unused = 0;

// A device with the capability bits of the case; a texture manager with
// an atlas of two textures.
class TrnTexMaterial : public ::testing::Test {
protected:
    // The capability bits are set before the device is created, and the metric check confirms that
    // it reports them. Quality picks the shine form: the default 2 leads to the simple kinds, 3 to
    // the textured ones. A failed ASSERT leaves only this function, so the calling test would
    // still go on.
    void Start(uint32_t caps, uint32_t quality = 2) {
        ImgRegisterAll();
        GrTestReset();
        GrTestSetCaps(caps);
        m_device = GrTestDeviceCreate();
        GrDeviceSetCurrent(m_device);
        GrDeviceSetMode(m_device, 2);
        ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_CAPS), caps);
        TrnTexMgrInit(&m_mgr, quality, true);
        // With a count of 0 the name array is not read, so null will do, and the table gets the
        // single SolidWhite record.
        TrnTexSetTileTextures(&m_mgr, 0, nullptr);
        // Colours of their own each time: equal materials are shared, and
        // with them what the device said of them.
        static uint32_t s_colour = 0xFF102030;
        // The counter is static and runs on through all the cases of a process: the first Start
        // uses 0xFF102031 to 0xFF102033, the second goes on from 0xFF102034.
        for (HGrTexture* t : {&m_light, &m_colour, &m_cube}) {
            ++s_colour;
            *t = GrTextureCreateSolidEx(&s_colour, 0);
        }
    }
    void TearDown() override {
        // The capability table calls TearDown by hand after each case and the framework calls it
        // once more at the end. The null device marks that later call as having nothing left to
        // do.
        if (!m_device)
            return;
        for (HHandle* h : {&m_light, &m_colour, &m_cube}) {
            HandleClose(*h);
            *h = nullptr;
        }
        // The manager's handles are closed while the device still exists; the flush and the
        // closing of the device come after.
        TrnTexMgrDestroy(&m_mgr);
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        m_device = nullptr;
        // Puts back one fixed set of bits, so the next test does not inherit the ones chosen here.
        GrTestSetCaps(0x40);
        GrTestReset();
    }
    // Closes the material at once and hands back only the kind. A material is expected on every
    // call, so a fallback that ended with nothing would fail here. Without the cube a null goes
    // in, which rules the shine out.
    TrnMaterialKind Near(float minZ = 0, bool cube = false) {
        TrnMaterialKind kind;
        HGrMaterial m = TrnTexNearMaterial(&m_mgr, m_light, cube ? m_cube : nullptr, minZ, &kind);
        EXPECT_TRUE(m);
        if (m)
            HandleClose(m);
        return kind;
    }
    TrnMaterialKind Far(float minZ = 0, bool cube = false) {
        TrnMaterialKind kind;
        HGrMaterial m = TrnTexFarMaterial(&m_mgr, m_colour, m_light, cube ? m_cube : nullptr, minZ, &kind);
        EXPECT_TRUE(m);
        if (m)
            HandleClose(m);
        return kind;
    }
    // Counts the validation requests in the record. The capability test compares two readings, so
    // only the difference between them matters.
    static size_t Validations() { return GrRecordPacketsOf(DDI_CMD_VALIDATE_MATERIAL).size(); }

    HGrDevice m_device = nullptr;
    ITerrain::TexMgr m_mgr;
    HGrTexture m_light = nullptr, m_colour = nullptr, m_cube = nullptr;
};

// All four bits together open the program path. The table below takes bits away to reach the other
// kinds: without GR_CAPS_PIXEL_PROGRAMS both chunks get fixed blocks, even when the remaining bits
// are set.
constexpr uint32_t PROGRAMS = GR_CAPS_PIXEL_PROGRAMS | GR_CAPS_PS_1_1 | GR_CAPS_VS_USABLE | GR_CAPS_VS_1_1;

TEST_F(TrnTexMaterial, KindByCapabilitiesAndValidation) {
    struct Case {
        const char* what;
        uint32_t caps;
        // The device's answer to every validation request of the case. With all refused, a near
        // chunk ends at the layered kind; with the 1.1 bits missing but validation granted, it
        // gets explicit passes.
        bool validates;
        TrnMaterialKind near, far;
    } cases[] = {
        {"programs", PROGRAMS, true, TRN_MATERIAL_NEAR_PROGRAM, TRN_MATERIAL_FAR_PROGRAM},
        {"programs rejected", PROGRAMS, false, TRN_MATERIAL_NEAR_LAYERED, TRN_MATERIAL_FAR_LAYERED},
        {"pixel programs without 1.1", GR_CAPS_PIXEL_PROGRAMS | GR_CAPS_VS_USABLE, true, TRN_MATERIAL_NEAR_PASSES,
         TRN_MATERIAL_FAR_LAYERED},
        {"no vertex programs usable", GR_CAPS_PIXEL_PROGRAMS | GR_CAPS_PS_1_1, true, TRN_MATERIAL_NEAR_PASSES,
         TRN_MATERIAL_FAR_LAYERED},
        {"no programs", GR_CAPS_PS_1_1 | GR_CAPS_VS_USABLE, true, TRN_MATERIAL_NEAR_BLOCK, TRN_MATERIAL_FAR_BLOCK},
        {"nothing", 0, true, TRN_MATERIAL_NEAR_BLOCK, TRN_MATERIAL_FAR_BLOCK},
    };
    // Each row needs a fresh manager, since verdicts are kept in its validation words and a
    // rejection from one row would carry over into the next. TrnTexMgrInit sets those words back
    // to pending.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.caps);
        GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, c.validates ? DDI_RESULT_OK : DDI_RESULT_FAILED);
        EXPECT_EQ(Near(), c.near);
        EXPECT_EQ(Far(), c.far);
        // A kind is validated once: made again, it is not asked again, and a
        // rejected kind is not made again.
        const size_t asked = Validations();
        EXPECT_EQ(Near(), c.near);
        EXPECT_EQ(Far(), c.far);
        EXPECT_EQ(Validations(), asked);
        // Done by hand because the next Start overwrites the device and texture handles, and the
        // old ones would never be closed.
        TearDown();
    }
}

// One manager goes through all the steps, each changing a field directly, so the order counts:
// settings and verdicts from earlier steps still hold in later ones.
TEST_F(TrnTexMaterial, ShineOverlayAndVariants) {
    Start(PROGRAMS, 3);
    // No shine strength: the plain kind, whatever the cube.
    EXPECT_EQ(Near(0, true), TRN_MATERIAL_NEAR_PROGRAM);
    m_mgr.shineStrength = 0.5f;
    m_mgr.shineHeight = 100;
    EXPECT_EQ(Near(0, true), TRN_MATERIAL_NEAR_SHINE_PROGRAM);
    EXPECT_EQ(Far(0, true), TRN_MATERIAL_FAR_SHINE_PROGRAM);
    EXPECT_TRUE(m_mgr.shineTexture);   // made as a solid colour when none was set
    // A chunk whose lowest point lies above the shine height does not shine.
    EXPECT_EQ(Near(-200, true), TRN_MATERIAL_NEAR_PROGRAM);
    // Up is negative z: -50 is a height of 50, below the limit of 100, while the -200 tried before
    // is a height of 200.
    EXPECT_EQ(Far(-50, true), TRN_MATERIAL_FAR_SHINE_PROGRAM);
    // Quality is read each time a material is made, so writing the field is enough to move from
    // the textured shine to the simple one.
    m_mgr.textureQuality = 2;
    EXPECT_EQ(Near(0, true), TRN_MATERIAL_NEAR_SHINE_SIMPLE_PROGRAM);
    EXPECT_EQ(Far(0, true), TRN_MATERIAL_FAR_SHINE_SIMPLE_PROGRAM);
    // A rejected shine falls back to the plain kind.
    GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, DDI_RESULT_FAILED);
    // The plain near program passed validation earlier in this test and that verdict still counts,
    // so the fallback stops there and does not go on to the layered kind as in the rejected case
    // of the table.
    EXPECT_EQ(Near(0, true), TRN_MATERIAL_NEAR_PROGRAM);
    GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, DDI_RESULT_OK);
    // The overlay display mode: layers over the overlay texture.
    m_mgr.m_displayMode = 1;
    // The manager gets a handle of its own, because TrnTexMgrDestroy closes the overlay texture
    // and TearDown closes m_cube as well.
    m_mgr.m_overlayTexture = GrTextureCreateShared(m_cube);
    // Shine strength, height and cube are all still set, so this also shows that the overlay mode
    // is chosen ahead of the shine.
    EXPECT_EQ(Near(0, true), TRN_MATERIAL_NEAR_OVERLAY);
    EXPECT_EQ(Far(0, true), TRN_MATERIAL_FAR_OVERLAY);
    EXPECT_EQ(TrnLayerFlagWord(2), 384u);
    // 8576 is 0x2180: quality 3 adds the bit 0x2000 to the 0x180 of quality 2.
    EXPECT_EQ(TrnLayerFlagWord(3), 8576u);
}

TEST_F(TrnTexMaterial, FixedBlocksWithoutPrograms) {
    // The 1.1 version bits alone do not open the program path, so every kind in this test is a
    // block.
    Start(GR_CAPS_PS_1_1 | GR_CAPS_VS_1_1, 3);
    m_mgr.shineStrength = 1;
    m_mgr.shineHeight = 10;
    EXPECT_EQ(Near(0, true), TRN_MATERIAL_NEAR_SHINE_BLOCK);
    EXPECT_EQ(Far(0, true), TRN_MATERIAL_FAR_SHINE_BLOCK);
    m_mgr.textureQuality = 1;
    EXPECT_EQ(Near(0, true), TRN_MATERIAL_NEAR_SHINE_SIMPLE_BLOCK);
    EXPECT_EQ(Far(0, true), TRN_MATERIAL_FAR_SHINE_SIMPLE_BLOCK);
    m_mgr.materialVariant = 1;
    // The reported kind does not tell the two variants apart, and without a cube the shine is off.
    // That is why the bytes of the two near blocks are compared at the end.
    EXPECT_EQ(Near(), TRN_MATERIAL_NEAR_BLOCK);
    // Every block reads as a material block.
    for (uint32_t b = 0; b < TRN_BLOCKS; ++b) {
        const std::vector<uint8_t>& bytes = TrnTexBlockBytes(b);
        // Makes sure that the four bytes compared next exist.
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(0, std::memcmp(bytes.data(), "MMAT", 4)) << b;
    }
    EXPECT_NE(TrnTexBlockBytes(TRN_BLOCK_NEAR), TrnTexBlockBytes(TRN_BLOCK_NEAR_ALT));
}

// The blocks' layer programs in the front end's operations (0 load, 3 add,
// 7 blend by the layer's alpha, 11 the layer plus what lies below by one
// less its alpha, 13 modulate), every layer clamped; the plain blocks
// carry their program as a technique for devices with pixel shaders.
TEST(TrnTexBlocks, LayerProgramsAndTechniques) {
    // Near blocks have four plain layers and far blocks two. An ALT block differs only in its last
    // operation, 11 in place of 7, and a shine block adds one more layer with operation 3.
    const struct {
        uint32_t block;
        std::vector<uint32_t> ops;
        const uint32_t* program;   // null: no technique
    } cases[] = {
        {TRN_BLOCK_NEAR, {0, 7, 7, 7}, TrnTexProgramTokens(TRN_PROGRAM_NEAR_PLAIN, &s_unused)},
        {TRN_BLOCK_NEAR_ALT, {0, 7, 7, 11}, TrnTexProgramTokens(TRN_PROGRAM_NEAR_PLAIN, &s_unused)},
        {TRN_BLOCK_FAR, {0, 7}, TrnTexProgramTokens(TRN_PROGRAM_FAR_PLAIN, &s_unused)},
        {TRN_BLOCK_FAR_ALT, {0, 11}, TrnTexProgramTokens(TRN_PROGRAM_FAR_PLAIN, &s_unused)},
        {TRN_BLOCK_NEAR_SHINE_SIMPLE, {0, 7, 7, 7, 3}, TrnTexProgramTokens(TRN_PROGRAM_NEAR_PLAIN, &s_unused)},
        {TRN_BLOCK_NEAR_SHINE, {0, 7, 7, 7, 3}, TrnTexProgramTokens(TRN_PROGRAM_NEAR_PLAIN, &s_unused)},
        {TRN_BLOCK_FAR_SHINE_SIMPLE, {0, 7, 3}, TrnTexProgramTokens(TRN_PROGRAM_FAR_PLAIN, &s_unused)},
        {TRN_BLOCK_FAR_SHINE, {0, 7, 3}, TrnTexProgramTokens(TRN_PROGRAM_FAR_PLAIN, &s_unused)},
    };
    // 0x180 is 384, the same word that TrnLayerFlagWord gives for quality 2.
    constexpr uint32_t CLAMP_UV = 0x180;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        const std::vector<uint8_t>& bytes = TrnTexBlockBytes(c.block);
        // Null is the good answer here. The block has to pass before its chunks are looked up and
        // read.
        ASSERT_EQ(GrMaterialBlockCheck(bytes.data(), uint32_t(bytes.size())), nullptr);
        uint32_t chunkBytes = 0;
        const uint8_t* chunk =
            GrMaterialBlockFindChunk(bytes.data(), uint32_t(bytes.size()), MMAT_CHUNK_LAYERS, &chunkBytes);
        GrMaterialLayers layers;
        ASSERT_TRUE(GrMaterialReadLayers(chunk, chunkBytes, &layers));
        EXPECT_EQ(layers.texOps, c.ops);
        for (uint32_t flags : layers.texFlags)
            EXPECT_EQ(flags, CLAMP_UV);
        const uint8_t* technique =
            GrMaterialBlockFindChunk(bytes.data(), uint32_t(bytes.size()), MMAT_CHUNK_SHADERS, &chunkBytes);
        // Every row names a program, so each block must carry a technique; a row with null would
        // demand that there is none.
        EXPECT_EQ(technique != nullptr, c.program != nullptr);
        if (technique && c.program) {
            // Follows the order of the enum: 0 and 1 are the plain near blocks, 4 and 5 the near
            // shine blocks, and 2, 3, 6 and 7 are far. A block added to the enum has to be placed
            // here too.
            const bool near = c.block <= TRN_BLOCK_NEAR_ALT || c.block == TRN_BLOCK_NEAR_SHINE_SIMPLE ||
                              c.block == TRN_BLOCK_NEAR_SHINE;
            // Looks for the program's tokens as a run of bytes in the technique; std::search
            // returns the end when there is no match. chunkBytes is held by reference and by now
            // has the technique's size, since the second lookup overwrote that of the layers.
            const auto contains = [&](uint32_t program) {
                uint32_t programBytes = 0;
                const auto* tokens = reinterpret_cast<const uint8_t*>(TrnTexProgramTokens(program, &programBytes));
                return std::search(technique, technique + chunkBytes, tokens, tokens + programBytes) !=
                       technique + chunkBytes;
            };
            EXPECT_TRUE(contains(near ? TRN_PROGRAM_NEAR_PLAIN : TRN_PROGRAM_FAR_PLAIN)) << "the plain program";
            // The shine blocks add the shine pass of their kind.
            const bool shine = c.block >= TRN_BLOCK_NEAR_SHINE_SIMPLE;
            const bool textured = c.block == TRN_BLOCK_NEAR_SHINE || c.block == TRN_BLOCK_FAR_SHINE;
            // Compared for equality, so a plain block that held a shine program would fail as
            // surely as a shine block without one.
            EXPECT_EQ(contains(TRN_PROGRAM_SHINE_VERTEX_TEXTURED), shine && textured);
            EXPECT_EQ(contains(TRN_PROGRAM_SHINE_VERTEX_SIMPLE), shine && !textured);
            EXPECT_EQ(contains(TRN_PROGRAM_SHINE_TEXTURED), shine && textured);
        }
    }
}

TEST_F(TrnTexMaterial, FinishStepsStageTexturesAndMaterials) {
    Start(PROGRAMS);
    ITerrain::ChunkTable chunks;
    TrnChunkTableCreate(&chunks, {1, 1});
    ITerrain::Chunk* chunk = TrnChunkAcquire(&chunks, {0, 0});
    // Far, level 3: a 128 x 128 colour texture and a 32 x 32 light map, cost 50.
    chunk->textureLevel = 3;
    GrDims dims = {128, 128};
    // Both images are put into the manager by hand, standing for the work of the earlier phases.
    m_mgr.m_loResBuffer = GrImageAlloc(GR_FORMAT_DXT1, &dims, 0, nullptr);
    dims = {32, 32};
    m_mgr.m_lightMap = GrImageAlloc(GR_FORMAT_DXT5, &dims, 0, nullptr);
    ITerrain::TextureTask task{};
    task.phase = 5;
    // One unit short of the cost of 50. The call has to refuse and leave phase and images alone,
    // or the second try could not succeed: that one takes 1000 down to 950.
    int32_t units = 49;
    EXPECT_FALSE(TrnFinishFarTexture(&m_mgr, &chunks, &task, nullptr, &units));
    units = 1000;
    ASSERT_TRUE(TrnFinishFarTexture(&m_mgr, &chunks, &task, nullptr, &units));
    EXPECT_EQ(units, 950);
    EXPECT_EQ(task.phase, TRN_TEXTURE_PHASE_DONE);
    // The finished step has used up the images and cleared the pointers, so a later
    // TrnTexDropBuild has nothing to free twice.
    EXPECT_FALSE(m_mgr.m_loResBuffer);
    EXPECT_FALSE(m_mgr.m_lightMap);
    ASSERT_TRUE(chunk->lightMap);
    EXPECT_EQ(GrTestTextureDims(chunk->lightMap).x, 32u);
    EXPECT_TRUE(chunk->stagedMaterial);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_NEAR_MATERIAL));

    // Near, level 0: cost 500, the near kind of material.
    chunk->textureLevel = 0;
    chunk->FlagSet(CHUNK_FLAG_NEAR);
    dims = {256, 256};
    m_mgr.m_lightMap = GrImageAlloc(GR_FORMAT_DXT5, &dims, 0, nullptr);
    // The far step left the phase at done, so it is set back before the near step. No colour image
    // is made this time, since a near chunk needs only the light map.
    task.phase = 5;
    units = 1000;
    ASSERT_TRUE(TrnFinishNearTexture(&m_mgr, &chunks, &task, nullptr, &units));
    EXPECT_EQ(units, 500);
    EXPECT_EQ(GrTestTextureDims(chunk->lightMap).x, 256u);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_NEAR_MATERIAL));
    // The chunk holds a light map and a staged material, so the table goes before TearDown closes
    // the device.
    TrnChunkTableDestroy(&chunks);
}

TEST(TrnTexPrograms, TokensAreTheirListings) {
    // The plain programs' listings of trntexprograms.cpp; the shine
    // programs are assembled there from their listings.
    const char* const listings[2] = {
        "ps_1_1\ntex t0\ntex t1\ntex t2\ntex t3\nlrp r0, t1.a, t1, t0\nlrp r0, t2.a, t2, r0\nmul r1, r0, c1\n"
        "mul r0, r0, c0\nlrp r0, t3.a, r1, r0\n",
        "ps_1_1\ntex t0\ntex t1\nmul r1, t0, c1\nmul r0, t0, c0\nlrp r0, t1.a, r1, r0\n",
    };
    // Every program must pass the shader check and give its count of constants; only the two plain
    // ones, 0 and 1, have a listing here to compare with.
    for (uint32_t p = 0; p < TRN_PROGRAMS; ++p) {
        uint32_t bytes = 0;
        const uint32_t* ours = TrnTexProgramTokens(p, &bytes);
        ASSERT_TRUE(ours && bytes) << p;
        EXPECT_EQ(SysD3d9CheckShader(ours, bytes / 4, nullptr, nullptr), SYS_D3D9_SHADER_OK) << p;
        // Pixel programs first, then the two vertex programs.
        EXPECT_EQ(ours[0] >> 16, p >= TRN_PROGRAM_SHINE_VERTEX_TEXTURED ? 0xFFFEu : 0xFFFFu) << p;
        if (p < 2) {
            std::vector<uint32_t> tokens;
            std::string error;
            ASSERT_TRUE(SysD3d9Assemble(listings[p], &tokens, &error)) << p << ": " << error;
            // The sizes must agree first, or the comparison could read past the shorter of the
            // two.
            ASSERT_EQ(bytes, tokens.size() * 4) << p;
            EXPECT_EQ(0, std::memcmp(ours, tokens.data(), bytes)) << p;
        }
        uint32_t count = 0;
        TrnTexProgramConstants(p, &count);
        // The plain programs take two constants, the c0 and c1 of their listings, the shine pixel
        // programs none and the vertex programs 15 each.
        EXPECT_EQ(count, p <= TRN_PROGRAM_FAR_PLAIN ? 2u : p >= TRN_PROGRAM_SHINE_VERTEX_TEXTURED ? 15u : 0u);
    }
}

}  // namespace

namespace {

// Near-mode vertices carry the three layer coordinate sets of their tile,
// with the variants the far path draws for the same chunk.
TEST(TrnTexNearBlend, VerticesCarryTheTileLayers) {
    ITerrain::MapMgr map;
    TrnMapMgrCreate(&map, {32, 32});
    const uint8_t table[3] = {0, 1, 2};
    TrnSetTileTable(&map, 3, table);
    // Runs up to 32 inclusive because a tile reads its corners at x + 1 and y + 1, which makes 33
    // points a side. Ids change every 3 columns and 5 rows, so many tiles have mixed corners: at
    // (7, 11) the id is (2 + 2) % 3 = 1.
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x)
            map.tileIds.Cell(x, y) = uint8_t((x / 3 + y / 5) % 3);
    // Multiplying by 37 and keeping the low byte spreads the two-bit values: entry 7 is 259,
    // stored as 3.
    for (uint32_t i = 0; i < map.twoBitMap.Count(); ++i)
        map.twoBitMap[i] = uint8_t(i * 37);
    ITerrain::TexMgr mgr;
    // Not interactive, so the atlas is only laid out and the test needs no device.
    TrnTexMgrInit(&mgr, 3, false);
    const char16_t* names[3] = {u"a", u"b", u"c"};
    TrnTexSetTileTextures(&mgr, 3, names);
    std::vector<ITerrain::NearVertex> vertices(ITerrain::NEAR_VERTEX_COUNT);
    std::vector<ITerrain::NearTile> tiles(CHUNK_SIZE * CHUNK_SIZE);
    const CRect rect = {0, 0, 3072, 3072};
    // The quads come first, as they write the corner ids and vertices that TrnFillNearBlend then
    // completes.
    TrnUpdateNearQuads(&map, rect, {0, 0}, vertices.data(), tiles.data());
    TrnFillNearBlend(&mgr, &map, {0, 0}, vertices.data(), tiles.data());
    // Starts the chunk's random sequence again, so the loop draws the variants that
    // TrnFillNearBlend drew. Both must draw once per tile in row order; one draw more or less
    // would shift every tile after it.
    TrnSeedTileRandom(&mgr, {0, 0});
    for (uint32_t i = 0; i < CHUNK_SIZE * CHUNK_SIZE; ++i) {
        const uint32_t x = i % CHUNK_SIZE, y = i / CHUNK_SIZE;
        const uint8_t ids[4] = {map.tileIds.Cell(x, y), map.tileIds.Cell(x + 1, y), map.tileIds.Cell(x, y + 1),
                                map.tileIds.Cell(x + 1, y + 1)};
        ASSERT_EQ(0, std::memcmp(ids, tiles[i].cornerIds, 4)) << i;
        const uint32_t variant = TrnDrawVariant(&mgr, TrnTwoBitValue(&map, x, y));
        uint8_t types[4];
        for (uint32_t k = 0; k < 4; ++k)
            types[k] = TrnTileType(&map, ids[k]);
        // Indexed by layer, then vertex, then u or v, whereas a vertex stores its three u, v pairs
        // one after another.
        float uv[3][4][2];
        TrnAtlasTileLayers(&mgr, &map, ids, TrnCornerOrderByte(types), variant, uv);
        for (uint32_t v = 0; v < 4; ++v) {
            float set[6];
            std::memcpy(set, vertices[4 * i + v].blend, sizeof(set));
            for (uint32_t l = 0; l < 3; ++l) {
                // Exact equality is wanted, as both sides should come from the same calculation on
                // the same input.
                ASSERT_EQ(set[2 * l], uv[l][v][0]) << i << " " << v << " " << l;
                ASSERT_EQ(set[2 * l + 1], uv[l][v][1]) << i << " " << v << " " << l;
            }
        }
    }
    TrnTexMgrDestroy(&mgr);
    TrnMapMgrDestroy(&map);
}

}  // namespace

namespace {

// Constants lie in one array of four floats each, so the constant with id 3 starts at float 12.
// Returns null when the device has no such entry.
const float* TexConstant(HGrDevice device, const char* name) {
    uint32_t count = 0;
    const float* values = nullptr;
    IGrDeviceGetConstants(IGrDeviceGet(device)->Id(), &count, &values);
    const uint32_t id = GrMatConstGetId(name);
    return values && id < count ? values + 4 * size_t(id) : nullptr;
}

TEST_F(TrnTexMaterial, LightAndShineConstants) {
    Start(PROGRAMS);
    // Bytes blue, green, red; the light 30 degrees up.
    const uint8_t diffuse[3] = {0, 128, 255}, ambient[3] = {255, 0, 51};
    // Bytes go in as blue, green, red and come out red first. Ambient red is 0.5 * 51 / 255 = 0.1;
    // diffuse red adds 0.8 times the light's z of 0.5, which is 0.4, so the sum is 0.5 and stays
    // below the limit of 1.
    TrnTexSetLightConstants(&m_mgr, diffuse, 0.8f, ambient, 0.5f, {0.866f, 0, 0.5f});
    const float* amb = TexConstant(m_device, "lightAmbient");
    const float* lit = TexConstant(m_device, "lightDiffusePlusAmbient");
    ASSERT_TRUE(amb && lit);
    EXPECT_FLOAT_EQ(amb[0], 0.5f * 51 / 255);
    EXPECT_FLOAT_EQ(amb[2], 0.5f);
    EXPECT_FLOAT_EQ(amb[3], 1.0f);
    EXPECT_FLOAT_EQ(lit[0], std::min(0.5f * 51 / 255 + 0.5f * 0.8f, 1.0f));
    EXPECT_FLOAT_EQ(lit[1], 0.5f * 0.8f * 128 / 255);
    EXPECT_FLOAT_EQ(lit[2], 0.5f);
    TrnTexSetShine(&m_mgr, nullptr, 0.75f, 4.0f, 2.0f, 500.0f);
    // The constant is the reciprocal of the scale, 1 / 4. The height is stored as -1 / (2 * 500).
    EXPECT_FLOAT_EQ(TexConstant(m_device, "trnShinyScale")[0], 0.25f);
    EXPECT_FLOAT_EQ(TexConstant(m_device, "trnShinyStrength")[3], 0.75f);
    EXPECT_FLOAT_EQ(TexConstant(m_device, "trnShinyHeight")[0], -1.0f / 1000.0f);
    EXPECT_FLOAT_EQ(TexConstant(m_device, "trnNScale")[0], 2.0f);
    EXPECT_FLOAT_EQ(TexConstant(m_device, "trnShinyStep")[1], 17.857141f);
    EXPECT_EQ(m_mgr.shineStrength, 0.75f);
    // A scale of 0 must give a constant of 0, not the infinity of its reciprocal.
    TrnTexSetShine(&m_mgr, nullptr, 0, 0, 1, 0);
    EXPECT_FLOAT_EQ(TexConstant(m_device, "trnShinyScale")[0], 0.0f);
}

}  // namespace
