// The model file reader: what the writer writes reads back into the same
// records, every section's fault gives its code, and the conversions the
// reader applies on the way.
#include "engine/model/file/mdlfile.h"

#include "base/rtl/log/log_testing.h"
#include "core/endian/endian.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/file/mdlfvf.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes WriteFile(const CModelFile& file, uint8_t type = MDL_RIFF_TYPE) {
    CMdlFileExtras extras;
    extras.type = type;
    Bytes bytes;
    MdlWriteFile(file, extras, &bytes);
    return bytes;
}

uint32_t ReadFile(const Bytes& bytes, CModelFile* file, uint32_t* failedChunk = nullptr) {
    uint32_t chunk;
    return MdlFileRead(file, bytes.data(), uint32_t(bytes.size()), u"test.mdl", failedChunk ? failedChunk : &chunk);
}

Bytes Geometry(const CModelGeometry& geom) {
    Bytes bytes;
    MdlWriteGeometry(geom, &bytes);
    return bytes;
}

Bytes Skeleton(const CModelSkeleton& skel) {
    Bytes bytes;
    MdlWriteSkeleton(skel, &bytes);
    return bytes;
}

// Reads a geometry chunk into a record that has the given number of texture
// paths.
uint32_t ReadGeometry(const Bytes& chunk, CModelGeometry* geom, uint32_t texturePaths = 3) {
    geom->texturePaths.strings.assign(texturePaths, u"tex");
    return MdlGeometryRead(geom, chunk.data(), uint32_t(chunk.size()));
}

uint32_t ReadSkeleton(const Bytes& chunk, CModelSkeleton* skel) {
    return MdlSkeletonRead(skel, chunk.data(), uint32_t(chunk.size()));
}

Bytes Truncated(Bytes bytes, size_t by = 1) {
    bytes.resize(bytes.size() - by);
    return bytes;
}

TEST(MdlFile, MinimalModelReadsBack) {
    CModelFile built;
    MdlBuildMinimal(&built);
    const Bytes bytes = WriteFile(built);
    CModelFile file;
    ASSERT_EQ(ReadFile(bytes, &file), 0u);
    ASSERT_TRUE(file.hasGeometry && file.hasSkeleton);
    const CModelGeometry& geom = file.geom;
    ASSERT_EQ(geom.geosets.size(), 1u);
    EXPECT_EQ(geom.geosets[0].fvf, 0x105u);
    EXPECT_EQ(geom.geosets[0].vertexSize, 32u);
    EXPECT_EQ(geom.geosets[0].vertexCount, 3u);
    EXPECT_EQ(geom.m_layeredMtls.size(), 1u);
    EXPECT_EQ(geom.m_layers.size(), 1u);
    EXPECT_EQ(geom.m_layers[0].mode, 6);   // no mode bytes: no blit slot
    EXPECT_EQ(geom.texturePaths.strings, std::vector<std::u16string>{u"tex\\minimal.dds"});
    EXPECT_EQ(geom.m_neededTransformCount, 1u);
    EXPECT_EQ(file.skel.m_geoAnimCount, 1u);
    EXPECT_EQ(file.skel.sequences.size(), 1u);
    // One sequence, one geo anim without keys: a static skeleton.
    EXPECT_EQ(file.skel.m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED, 0u);
    EXPECT_EQ(WriteFile(file), bytes);
}

TEST(MdlFile, FullModelReadsBackSectionBySection) {
    CModelFile built;
    MdlBuildFull(&built);
    const Bytes bytes = WriteFile(built, MDL_RIFF_TYPE_IMPOSTOR);
    CModelFile file;
    ASSERT_EQ(ReadFile(bytes, &file), 0u);
    // The records the reader makes write back into the same bytes.
    EXPECT_EQ(WriteFile(file, MDL_RIFF_TYPE_IMPOSTOR), bytes);

    const CModelGeometry& geom = file.geom;
    EXPECT_EQ(geom.m_lightCount, 2u);
    ASSERT_EQ(geom.lightAnims.Count(), 1u);
    // Key times in model ticks: 0.5 s is 50000.
    EXPECT_EQ(EndianLoad32(geom.lightAnims.Record(0) + 24 + 4), 50000u);
    EXPECT_EQ(geom.m_layeredMtls.size(), 2u);
    EXPECT_EQ(geom.m_layers.size(), 3u);
    EXPECT_EQ(geom.m_layeredMtls[1].firstLayer, 2u);
    EXPECT_EQ(geom.m_layeredMtls[0].sortMode, 11u);
    EXPECT_EQ(geom.m_layers[1].mode, 0x20 | 4);   // slot 5 kept by the cube texture
    EXPECT_EQ(geom.m_layers[2].mode, 6);           // 7 and above: no slot
    EXPECT_EQ(geom.m_layeredMtls[1].flags2 & 0x1, 0x1u);   // a layer with 0x40
    EXPECT_EQ(geom.m_binaryMtls.size(), 1u);
    EXPECT_EQ(geom.m_binaryMtls[0].firstConst, 0u);
    EXPECT_EQ(geom.m_binaryMtls[0].endConst, 2u);
    EXPECT_EQ(geom.m_mtlConsts[1].name, "rimScale");
    EXPECT_EQ(geom.clothCount, 1u);
    EXPECT_EQ(geom.lightningSourceCount, 2u);
    EXPECT_EQ(geom.lightningTargetCount, 1u);
    ASSERT_EQ(geom.geosets.size(), 2u);
    const CModelGeoset& skinned = geom.geosets[0];
    EXPECT_EQ(skinned.fvf, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT |
                               GR_FVF_TEXCOORDS(2));
    EXPECT_EQ(skinned.indexCount[0], 66u);
    EXPECT_EQ(skinned.indexCount[1], 33u);
    EXPECT_EQ(skinned.indexStart[1], 66u);
    EXPECT_EQ(skinned.indexStart[2], 99u);
    EXPECT_EQ(geom.collisionMeshes.size(), 1u);
    EXPECT_EQ(geom.meshes.Count(), 1u);
    EXPECT_EQ(geom.m_streakCount, 2u);
    EXPECT_EQ(geom.visTracks.Count(), 2u);
    // Transform ids 0..2 of the geosets and clouds, and the root (-1).
    EXPECT_EQ(geom.m_neededTransformCount, 3u);
    EXPECT_EQ(geom.m_geometryFlags,
              MODEL_GEOMETRY_FLAG_ROOT_TRANSFORM | MODEL_GEOMETRY_FLAG_EFFECTS | MODEL_GEOMETRY_FLAG_CLASS_1000);
    // Emitters by sort key, with their owners and per-cloud ordinals.
    ASSERT_EQ(geom.m_emitterCount, 3u);
    EXPECT_EQ((std::vector<uint8_t>{geom.cloudEmitters[16], geom.cloudEmitters[96], geom.cloudEmitters[176]}),
              (std::vector<uint8_t>{1, 2, 4}));
    EXPECT_EQ(geom.emitterCloud, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(geom.emitterOrdinal, (std::vector<uint8_t>{0, 0, 1}));
    EXPECT_EQ(geom.obstacleTypes, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(geom.materialPaths.Count(), 1u);

    const CModelSkeleton& skel = file.skel;
    EXPECT_EQ(skel.boundingCylinders[1][0], 50.0f);
    EXPECT_EQ(skel.impostorDistance, 5000.0f);
    EXPECT_EQ(skel.m_skeletonFlags, MODEL_SKELETON_FLAG_IMPOSTOR | MODEL_SKELETON_FLAG_ANIMATED);
    EXPECT_EQ(skel.m_geoAnimCount, 3u);
    EXPECT_EQ(skel.geoAnims.keys.RecordBytes(0), 6 + 16 * 2 + 20 * 2u);
    ASSERT_EQ(skel.sequences.size(), 2u);
    EXPECT_EQ(skel.sequences[1].animationId, 11u);
    EXPECT_EQ(skel.sequences[1].firstTime, 2u);
    EXPECT_EQ(skel.sequences[1].timeCount, 2u);
    EXPECT_NEAR(skel.seqTimes[3].seconds, 2.5f, 1e-6f);
    EXPECT_EQ(skel.seqTimes[3].value, 2u);
    EXPECT_EQ(skel.transformLists.Count(), 1u);
    EXPECT_EQ(skel.sounds.size(), 2 * 22 + 12u);
    EXPECT_EQ(skel.texAnims.Count(), 1u);
    EXPECT_EQ(skel.keyLists84.Count(), 1u);
    EXPECT_EQ(skel.wideKeyLists.RecordBytes(0), 28u);
    EXPECT_EQ(skel.pairedKeys, (std::vector<uint32_t>{5, 9}));
    EXPECT_EQ(skel.SoundPathCount(), 2u);
    EXPECT_EQ(skel.lineage.strings, std::vector<std::u16string>{u"models\\base.mdl"});
    EXPECT_EQ(skel.strings.Count(), 2u);
}

TEST(MdlFile, LargeModelReadsBack) {
    CModelFile built;
    MdlBuildLarge(&built, 70000);
    const Bytes bytes = WriteFile(built);
    CModelFile file;
    ASSERT_EQ(ReadFile(bytes, &file), 0u);
    uint32_t vertices = 0;
    for (const CModelGeoset& set : file.geom.geosets)
        vertices += set.vertexCount;
    EXPECT_EQ(vertices, 70000u);
    EXPECT_EQ(file.geom.geosets.size(), 2u);
}

TEST(MdlFile, FileTypesAndMissingChunks) {
    CModelFile built;
    MdlBuildMinimal(&built);
    CModelFile file;
    // Only types 2 and 5 are model files.
    EXPECT_EQ(ReadFile(WriteFile(built, 3), &file), MDL_ERR_TYPE);
    EXPECT_EQ(ReadFile(WriteFile(built, 5), &file), 0u);
    EXPECT_EQ(ReadFile(Bytes{'f', 'f', 'w'}, &file), MDL_ERR_TYPE);
    EXPECT_EQ(ReadFile(Bytes{}, &file), MDL_ERR_TYPE);
    // A file without a skeleton loads its geometry only.
    built.hasSkeleton = false;
    file = CModelFile();
    EXPECT_EQ(ReadFile(WriteFile(built), &file), 0u);
    EXPECT_TRUE(file.hasGeometry);
    EXPECT_FALSE(file.hasSkeleton);
}

// Each geometry section is the last one present in a geometry of its own:
// one byte short, the read fails with that section's code.
TEST(MdlFile, EveryGeometrySectionFailsWithItsCode) {
    CModelFile full;
    MdlBuildFull(&full);
    const CModelGeometry& source = full.geom;
    struct Case {
        const char* name;
        void (*keep)(CModelGeometry* g, const CModelGeometry& s);
        uint32_t code;
    } cases[] = {
        {"lights", [](CModelGeometry* g, const CModelGeometry& s) { g->m_lightCount = s.m_lightCount, g->lights = s.lights; },
         MDL_ERR_LIGHTS},
        {"light animations",
         [](CModelGeometry* g, const CModelGeometry& s) {
             g->m_lightCount = s.m_lightCount, g->lights = s.lights, g->lightAnims = s.lightAnims;
         },
         MDL_ERR_LIGHTS},
        {"layered materials",
         [](CModelGeometry* g, const CModelGeometry& s) {
             g->textureModeFlag = 1, g->m_layeredMtls = s.m_layeredMtls, g->m_layers = s.m_layers;
         },
         MDL_ERR_MATERIALS},
        {"binary materials",
         [](CModelGeometry* g, const CModelGeometry& s) {
             g->m_binaryMtls = s.m_binaryMtls, g->m_binaryTexs = s.m_binaryTexs, g->m_mtlConsts = s.m_mtlConsts;
             g->m_uvAnims = s.m_uvAnims;
         },
         MDL_ERR_MATERIALS},
        {"cloths", [](CModelGeometry* g, const CModelGeometry& s) { g->clothCount = 1, g->cloths = s.cloths; },
         MDL_ERR_CLOTHS},
        {"lightnings",
         [](CModelGeometry* g, const CModelGeometry& s) {
             g->lightningCount = 1, g->lightnings = s.lightnings, g->lightningSources = s.lightningSources;
             g->lightningTargets = s.lightningTargets;
         },
         MDL_ERR_LIGHTNINGS},
        {"geosets", [](CModelGeometry* g, const CModelGeometry& s) { g->geosets = s.geosets; }, MDL_ERR_GEOSETS},
        {"collision meshes", [](CModelGeometry* g, const CModelGeometry& s) { g->collisionMeshes = s.collisionMeshes; },
         MDL_ERR_GEOSETS},
        {"meshes", [](CModelGeometry* g, const CModelGeometry& s) { g->meshes = s.meshes; }, MDL_ERR_GEOSETS},
        {"streaks",
         [](CModelGeometry* g, const CModelGeometry& s) {
             g->streakSystemCount = 1, g->m_streakCount = 2, g->streakSystems = s.streakSystems;
             g->streakEmitters = s.streakEmitters;
         },
         MDL_ERR_STREAKS},
        {"vis tracks", [](CModelGeometry* g, const CModelGeometry& s) { g->visTracks = s.visTracks; },
         MDL_ERR_GEO_VIS_TRACKS},
        {"clouds",
         [](CModelGeometry* g, const CModelGeometry& s) {
             g->m_layeredMtls = s.m_layeredMtls, g->m_layers = s.m_layers;
             g->m_binaryMtls = s.m_binaryMtls, g->m_binaryTexs = s.m_binaryTexs, g->m_mtlConsts = s.m_mtlConsts;
             g->cloudCount = s.cloudCount, g->m_emitterCount = s.m_emitterCount;
             g->obstacleCount = s.obstacleCount, g->clouds = s.clouds, g->cloudEmitters = s.cloudEmitters;
             g->emitterCloud = s.emitterCloud, g->emitterOrdinal = s.emitterOrdinal;
             g->obstaclePlanes = s.obstaclePlanes, g->obstacleDrags = s.obstacleDrags;
             g->obstacleTypes = s.obstacleTypes;
         },
         MDL_ERR_CLOUDS},
    };
    for (const Case& c : cases) {
        CModelGeometry only;
        c.keep(&only, source);
        const Bytes chunk = Geometry(only);
        CModelGeometry geom;
        EXPECT_EQ(ReadGeometry(chunk, &geom), 0u) << c.name;
        EXPECT_EQ(ReadGeometry(Truncated(chunk), &geom), c.code) << c.name;
        // A failed read leaves an empty record but its texture paths.
        EXPECT_TRUE(geom.geosets.empty() && geom.m_layers.empty() && geom.lights.empty()) << c.name;
        EXPECT_EQ(geom.texturePaths.Count(), 3u);
        Bytes longer = chunk;
        longer.push_back(0);
        EXPECT_EQ(ReadGeometry(longer, &geom), MDL_ERR_TRAILING) << c.name;
    }
}

// Patches a header field of the full geometry chunk.
struct Patch {
    const char* name;
    uint32_t offset, bytes, value;
    uint32_t code;
};

template <size_t N>
void ExpectPatches(const Bytes& chunk, const Patch (&patches)[N], bool geometry) {
    for (const Patch& p : patches) {
        Bytes bytes = chunk;
        if (p.bytes == 1)
            bytes[p.offset] = uint8_t(p.value);
        else if (p.bytes == 2)
            EndianStore16(bytes.data() + p.offset, uint16_t(p.value));
        else
            EndianStore32(bytes.data() + p.offset, p.value);
        if (geometry) {
            CModelGeometry geom;
            EXPECT_EQ(ReadGeometry(bytes, &geom), p.code) << p.name;
        } else {
            CModelSkeleton skel;
            EXPECT_EQ(ReadSkeleton(bytes, &skel), p.code) << p.name;
        }
    }
}

TEST(MdlFile, GeometryHeaderFaults) {
    CModelFile full;
    MdlBuildFull(&full);
    const Bytes chunk = Geometry(full.geom);
    CModelGeometry geom;
    ASSERT_EQ(ReadGeometry(chunk, &geom), 0u);
    const Patch patches[] = {
        {"version", 0, 4, 37, MDL_ERR_VERSION},
        {"more lights than there are", 48, 1, 255, MDL_ERR_LIGHTS},
        {"more light animations", 80, 2, 0xFFFF, MDL_ERR_LIGHTS},
        {"layered count 255", 24, 1, 255, MDL_ERR_MATERIALS},
        {"128 shaders", 28, 1, 128, MDL_ERR_MATERIALS},
        {"texture mode 8", 32, 4, 8, MDL_ERR_MATERIALS},
        {"layer counts short of the shaders", 28, 1, 4, MDL_ERR_MATERIALS},
        {"more constants than names", 26, 2, 3, MDL_ERR_MATERIALS},
        {"255 geosets", 68, 4, 255, MDL_ERR_GEOSETS},
        {"streak systems without emitters", 50, 1, 0, MDL_ERR_STREAKS},
        {"cloud bytes not the records'", 52, 4, 88 * 2 + 80 * 3 + 24 * 2 - 4, MDL_ERR_CLOUDS},
        {"no cloud emitters", 60, 4, 0, MDL_ERR_CLOUDS},
        {"more vis tracks", 72, 4, 1000, MDL_ERR_GEO_VIS_TRACKS},
        {"more collision meshes", 76, 2, 5, MDL_ERR_GEOSETS},
        {"more meshes", 78, 2, 2, MDL_ERR_GEOSETS},
        {"more lightnings", 82, 2, 50, MDL_ERR_LIGHTNINGS},
    };
    ExpectPatches(chunk, patches, true);

    // Too short for its version word or its header.
    EXPECT_EQ(ReadGeometry(Bytes{38, 0, 0}, &geom), MDL_ERR_VERSION);
    EXPECT_EQ(ReadGeometry(Bytes(chunk.begin(), chunk.begin() + 83), &geom), MDL_ERR_HEADER);
}

// A layered count of 255 fails even with no material data behind it.
TEST(MdlFile, LayeredCount255FailsAlone) {
    Bytes chunk = Geometry(CModelGeometry());
    chunk[24] = 255;
    CModelGeometry geom;
    EXPECT_EQ(ReadGeometry(chunk, &geom), MDL_ERR_MATERIALS);
}

TEST(MdlFile, MaterialRecordFaults) {
    CModelFile minimal;
    MdlBuildMinimal(&minimal);
    struct Case {
        const char* name;
        void (*change)(CModelGeometry* g);
        uint32_t paths;
        uint32_t code;
    } cases[] = {
        {"as built", [](CModelGeometry*) {}, 1, 0},
        {"texture path past the list", [](CModelGeometry* g) { g->m_layers[0].texPathIndex = 1; }, 1,
         MDL_ERR_MATERIALS},
        {"cube bit is not the path", [](CModelGeometry* g) { g->m_layers[0].texPathIndex = 0x80; }, 1, 0},
        {"a layer without a path needs none",
         [](CModelGeometry* g) {
             g->m_layers[0].texFlags |= 0x200000;
             g->m_layers[0].texPathIndex = 100;
         },
         1, 0},
        {"pixel shader 8", [](CModelGeometry* g) { g->m_layeredMtls[0].pixelShaderId = 8; }, 1, MDL_ERR_MATERIALS},
        {"texture array below -3", [](CModelGeometry* g) { g->m_layers[0].texArray = -4; }, 1, MDL_ERR_MATERIALS},
        {"special texture array with a transform",
         [](CModelGeometry* g) {
             g->m_layers[0].texArray = -1;
             g->m_layers[0].texTransform = 5;
         },
         1, MDL_ERR_MATERIALS},
        {"layer counts past the shaders", [](CModelGeometry* g) { g->m_layeredMtls[0].shaderCount = 2; }, 1,
         MDL_ERR_MATERIALS},
    };
    for (const Case& c : cases) {
        CModelGeometry changed = std::move(CModelFile(minimal).geom);
        c.change(&changed);
        CModelGeometry geom;
        EXPECT_EQ(ReadGeometry(Geometry(changed), &geom, c.paths), c.code) << c.name;
    }

    // A special texture array without a projection flag reserves the
    // projection transform.
    CModelGeometry projected = std::move(CModelFile(minimal).geom);
    projected.m_layers[0].texArray = -3;
    projected.m_layers[0].texTransform = 0;
    CModelGeometry geom;
    ASSERT_EQ(ReadGeometry(Geometry(projected), &geom, 1), 0u);
    EXPECT_EQ(geom.m_layers[0].texArray, -3);
    EXPECT_TRUE(geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM);
}

TEST(MdlFile, ClassFlagsAndUvAnimationsSetGeometryFlags) {
    CModelFile minimal;
    MdlBuildMinimal(&minimal);
    struct Case {
        uint32_t classFlags;
        bool identityUv;
        uint32_t flags;
    } cases[] = {
        {0, false, 0},
        {0x1000, false, MODEL_GEOMETRY_FLAG_CLASS_1000},
        {0x8000, false, MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM},
        {0x10000, false, MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM},
        {0, true, MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM},
    };
    for (const Case& c : cases) {
        CModelGeometry g = std::move(CModelFile(minimal).geom);
        g.classFlags = c.classFlags;
        if (c.identityUv) {
            g.m_binaryMtls.push_back(CModelBinaryMtl{});
            g.m_uvAnims.push_back({1, 0, 0});
        }
        CModelGeometry geom;
        ASSERT_EQ(ReadGeometry(Geometry(g), &geom, 1), 0u);
        EXPECT_EQ(geom.m_geometryFlags, c.flags) << std::hex << c.classFlags;
        EXPECT_EQ(geom.classFlags, c.classFlags);
    }
}

TEST(MdlFile, LightAnimationKeyTimesBecomeTicks) {
    CModelGeometry g;
    g.m_lightCount = 1;
    g.lights.assign(MDL_LIGHT_BYTES, 0);
    Bytes anim(24 + 8 * 5, 0);
    EndianStore32(anim.data(), 1);
    EndianStore32(anim.data() + 12, 5);   // five intensity keys
    const float seconds[] = {0.5f, 2.5e-5f, -0.25f, std::numeric_limits<float>::quiet_NaN(), 1e30f};
    for (uint32_t k = 0; k < 5; ++k) {
        uint32_t bits;
        std::memcpy(&bits, &seconds[k], 4);
        EndianStore32(anim.data() + 24 + 4 * k, bits);
    }
    g.lightAnims.offsets = {0};
    g.lightAnims.bytes = anim;
    Bytes chunk;
    MdlWriteGeometry(g, &chunk);
    // The writer turned ticks into seconds: undo that for the raw floats.
    std::memcpy(chunk.data() + 84 + 28, anim.data(), anim.size());
    CModelGeometry geom;
    ASSERT_EQ(ReadGeometry(chunk, &geom), 0u);
    const uint8_t* times = geom.lightAnims.Record(0) + 24;
    // Truncated toward zero; no number is 0 and a time past the clock's
    // range is held at its end.
    const int32_t ticks[] = {50000, 2, -25000, 0, INT32_MAX};
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(int32_t(EndianLoad32(times + 4 * k)), ticks[k]) << k;
    EXPECT_EQ(EndianLoad32(times + 20), 0u);   // the values are left alone
}

// A level whose index count equals the previous one's shares its indices; a
// file that stores them anyway reads its next section too early.
TEST(MdlFile, EqualLevelCountsStoreTheirIndicesOnce) {
    CModelFile minimal;
    MdlBuildMinimal(&minimal);
    CModelGeometry g = std::move(minimal.geom);
    CModelGeometry geom;
    ASSERT_EQ(ReadGeometry(Geometry(g), &geom, 1), 0u);
    EXPECT_EQ(geom.geosets[0].indices.size(), 3u);
    EXPECT_EQ(geom.geosets[0].indexStart[2], 0u);

    g.geosets[0].indices.insert(g.geosets[0].indices.end(), {0, 1, 2});   // level 1 again
    EXPECT_EQ(ReadGeometry(Geometry(g), &geom, 1), MDL_ERR_TRAILING);
}

TEST(MdlFile, GeosetHeadFaults) {
    CModelFile minimal;
    MdlBuildMinimal(&minimal);
    struct Case {
        const char* name;
        void (*change)(CModelGeoset* s);
    } cases[] = {
        {"no indices", [](CModelGeoset* s) { s->indexCount[0] = s->indexCount[1] = s->indexCount[2] = 0, s->indices.clear(); }},
        {"no vertices", [](CModelGeoset* s) { s->vertexCount = 0, s->vertices.clear(); }},
        {"no groups", [](CModelGeoset* s) { s->groupCount = 0, s->groups.clear(); }},
        {"no transforms", [](CModelGeoset* s) { s->transformCount = 0, s->transforms.clear(); }},
        {"vertex format larger than written", [](CModelGeoset* s) { s->fileFvf |= 0x20; }},
    };
    for (const Case& c : cases) {
        CModelGeometry g = std::move(CModelFile(minimal).geom);
        c.change(&g.geosets[0]);
        CModelGeometry geom;
        EXPECT_EQ(ReadGeometry(Geometry(g), &geom, 1), MDL_ERR_GEOSETS) << c.name;
    }
}

// The mesh section counted at header offset 78 comes right after the
// collision meshes; a file that has one loads, with the sections after it
// in their places.
TEST(MdlFile, MeshSectionAtOffset78IsRead) {
    CModelFile full;
    MdlBuildFull(&full);
    CModelGeometry geom;
    const Bytes chunk = Geometry(full.geom);
    ASSERT_EQ(ReadGeometry(chunk, &geom), 0u);
    ASSERT_EQ(geom.meshes.Count(), 1u);
    EXPECT_EQ(geom.meshes.RecordBytes(0), 12 + 2 * 3 + 12 * 3u);
    EXPECT_EQ(EndianLoad32(geom.meshes.Record(0)), 7u);
    EXPECT_EQ(geom.streakSystemCount, 1u);   // the next section read in its place
    EXPECT_EQ(geom.cloudCount, 2u);

    // Two meshes; a mesh of no indices or no vertices is refused.
    CModelGeometry g = std::move(full.geom);
    const CMdlRecordList one = g.meshes;
    g.meshes.offsets.push_back(uint32_t(g.meshes.bytes.size()));
    g.meshes.bytes.insert(g.meshes.bytes.end(), one.bytes.begin(), one.bytes.end());
    ASSERT_EQ(ReadGeometry(Geometry(g), &geom), 0u);
    EXPECT_EQ(geom.meshes.Count(), 2u);
    for (uint32_t field : {4u, 8u}) {
        CModelGeometry empty = g;
        EndianStore32(empty.meshes.bytes.data() + field, 0);
        EXPECT_EQ(ReadGeometry(Geometry(empty), &geom), MDL_ERR_GEOSETS) << field;
    }
}

TEST(MdlFile, CloudFaults) {
    CModelFile full;
    MdlBuildFull(&full);
    struct Case {
        const char* name;
        void (*change)(CModelGeometry* g);
        uint32_t code;
    } cases[] = {
        {"as built", [](CModelGeometry*) {}, 0},
        // The writer counts each cloud's emitters: change the records after.
        {"material past the materials", [](CModelGeometry* g) { EndianStore32(g->clouds.data() + 8, 3); }, MDL_ERR_CLOUDS},
        {"a lightning without sources",
         [](CModelGeometry* g) { EndianStore32(g->lightnings.data() + 40, 0); }, MDL_ERR_LIGHTNINGS},
        {"a lightning without targets",
         [](CModelGeometry* g) { EndianStore32(g->lightnings.data() + 44, 0); }, MDL_ERR_LIGHTNINGS},
    };
    for (const Case& c : cases) {
        CModelGeometry g = full.geom;
        c.change(&g);
        CModelGeometry geom;
        EXPECT_EQ(ReadGeometry(Geometry(g), &geom), c.code) << c.name;
    }

    // Emitter counts of the clouds patched in the written chunk (the cloud
    // section is the last: its records start 88 × 2 + 80 × 3 + 24 × 2 bytes
    // before the end).
    const Bytes chunk = Geometry(full.geom);
    const size_t clouds = chunk.size() - (88 * 2 + 80 * 3 + 24 * 2);
    struct Count {
        uint32_t first, second, code;
    } counts[] = {
        {2, 1, 0},
        {2, 2, MDL_ERR_CLOUDS},   // more than the emitters
        {1, 1, MDL_ERR_CLOUDS},   // an emitter no cloud owns
        {3, 0, 0},
        {0, 3, 0},
    };
    for (const Count& c : counts) {
        Bytes bytes = chunk;
        EndianStore32(bytes.data() + clouds + 80, c.first);
        EndianStore32(bytes.data() + clouds + 88 + 80, c.second);
        CModelGeometry geom;
        EXPECT_EQ(ReadGeometry(bytes, &geom), c.code) << c.first << "," << c.second;
    }

    // Obstacle types above 3 become 0; the last u32 of the chunk is the
    // second obstacle's type.
    Bytes bytes = chunk;
    EndianStore32(bytes.data() + bytes.size() - 4, 7);
    CModelGeometry geom;
    ASSERT_EQ(ReadGeometry(bytes, &geom), 0u);
    EXPECT_EQ(geom.obstacleTypes, (std::vector<uint32_t>{1, 0}));
}

// Emitters of equal sort keys take the sort's order, and their per-cloud
// ordinals follow it.
TEST(MdlFile, CloudEmittersOfEqualKeys) {
    CModelFile full;
    MdlBuildFull(&full);
    const Bytes chunk = Geometry(full.geom);
    const size_t emitters = chunk.size() - (80 * 3 + 24 * 2);
    Bytes bytes = chunk;
    for (uint32_t k = 0; k < 3; ++k) {
        bytes[emitters + 80 * k + 16] = 9;    // one key for all
        bytes[emitters + 80 * k + 17] = uint8_t(k);   // which one it was in the file
    }
    CModelGeometry geom;
    ASSERT_EQ(ReadGeometry(bytes, &geom), 0u);
    // File order: cloud 0's two, then cloud 1's. Middle pivot: 1, 0, 2.
    EXPECT_EQ((std::vector<uint8_t>{geom.cloudEmitters[17], geom.cloudEmitters[97], geom.cloudEmitters[177]}),
              (std::vector<uint8_t>{1, 0, 2}));
    EXPECT_EQ(geom.emitterCloud, (std::vector<uint8_t>{0, 0, 1}));
    EXPECT_EQ(geom.emitterOrdinal, (std::vector<uint8_t>{0, 1, 0}));
}

// Each skeleton section after the sequences is the last one present in a
// skeleton of its own: one byte short, the read fails with its code.
// The cloth section is walked record by record: the records must fill the
// bytes the section counts, each as long as its head says. The geometry
// holds the cloth and the lightning after it, so that its section byte count
// starts the chunk's body (offset 84).
TEST(MdlFile, ClothRecordsAreWalked) {
    CModelFile full;
    MdlBuildFull(&full);
    const Bytes record = full.geom.cloths;
    ASSERT_GT(record.size(), 46u);
    struct Case {
        const char* name;
        Bytes cloths;
        uint32_t count;
        int32_t sectionBytesDelta;   // added to the written byte count
        uint32_t code;
    };
    Bytes extra = record;
    extra.insert(extra.end(), 4, 0);
    Bytes moreVertices = record;
    EndianStore16(moreVertices.data() + 20, uint16_t(EndianLoad16(record.data() + 20) + 1));
    Bytes fewerVertices = record;
    EndianStore16(fewerVertices.data() + 20, uint16_t(EndianLoad16(record.data() + 20) - 1));
    Bytes locksOverVertices = record;
    EndianStore32(locksOverVertices.data() + 26, 100);
    Bytes two = record;
    two.insert(two.end(), record.begin(), record.end());
    const Case cases[] = {
        {"as built", record, 1, 0, 0},
        {"two records", two, 2, 0, 0},
        {"four bytes after the record", extra, 1, 0, MDL_ERR_CLOTHS},
        {"a short head", Bytes(record.begin(), record.begin() + 30), 1, 0, MDL_ERR_CLOTHS},
        {"a count of two with one record", record, 2, 0, MDL_ERR_CLOTHS},
        {"a count of one with two records", two, 1, 0, MDL_ERR_CLOTHS},
        {"a vertex count one more than the arrays hold", moreVertices, 1, 0, MDL_ERR_CLOTHS},
        {"a vertex count one less than the arrays hold", fewerVertices, 1, 0, MDL_ERR_CLOTHS},
        {"more locked vertices than vertices", locksOverVertices, 1, 0, MDL_ERR_CLOTHS},
        {"a section count four bytes long", record, 1, 4, MDL_ERR_CLOTHS},
        {"a section count four bytes short", record, 1, -4, MDL_ERR_CLOTHS},
    };
    for (const Case& c : cases) {
        CModelGeometry g;
        g.cloths = c.cloths;
        g.clothCount = c.count;
        g.lightningCount = 1, g.lightningSourceCount = full.geom.lightningSourceCount;
        g.lightningTargetCount = full.geom.lightningTargetCount;
        g.lightnings = full.geom.lightnings, g.lightningSources = full.geom.lightningSources;
        g.lightningTargets = full.geom.lightningTargets;
        Bytes chunk = Geometry(g);
        ASSERT_EQ(EndianLoad32(chunk.data() + 84), uint32_t(c.cloths.size())) << c.name;
        EndianStore32(chunk.data() + 84, uint32_t(int64_t(c.cloths.size()) + c.sectionBytesDelta));
        CModelGeometry geom;
        EXPECT_EQ(ReadGeometry(chunk, &geom), c.code) << c.name;
        if (!c.code) {
            EXPECT_EQ(geom.clothCount, c.count) << c.name;
        }
    }
}

TEST(MdlFile, EverySkeletonSectionFailsWithItsCode) {
    CModelFile full;
    MdlBuildFull(&full);
    const CModelSkeleton& source = full.skel;
    CModelFile minimal;
    MdlBuildMinimal(&minimal);
    struct Case {
        const char* name;
        void (*keep)(CModelSkeleton* k, const CModelSkeleton& s);
        uint32_t code;
    } cases[] = {
        {"sequences", [](CModelSkeleton*, const CModelSkeleton&) {}, MDL_ERR_SEQUENCES},
        {"transform lists", [](CModelSkeleton* k, const CModelSkeleton& s) { k->transformLists = s.transformLists; },
         MDL_ERR_TRANSFORM_LISTS},
        {"sounds",
         [](CModelSkeleton* k, const CModelSkeleton& s) {
             k->soundKeyCount = s.soundKeyCount, k->soundEntryCount = s.soundEntryCount, k->sounds = s.sounds;
         },
         MDL_ERR_SOUNDS},
        {"texture animations", [](CModelSkeleton* k, const CModelSkeleton& s) { k->texAnims = s.texAnims; },
         MDL_ERR_TEX_ANIMS},
        {"key lists at 80", [](CModelSkeleton* k, const CModelSkeleton& s) { k->keyLists80 = s.keyLists80; },
         MDL_ERR_KEY_LISTS_80},
        {"key lists at 84", [](CModelSkeleton* k, const CModelSkeleton& s) { k->keyLists84 = s.keyLists84; },
         MDL_ERR_CLOUDS},
        {"key lists at 85", [](CModelSkeleton* k, const CModelSkeleton& s) { k->keyLists85 = s.keyLists84; },
         MDL_ERR_KEY_LISTS_85},
        {"byte key lists", [](CModelSkeleton* k, const CModelSkeleton& s) { k->byteKeyLists = s.byteKeyLists; },
         MDL_ERR_BYTE_KEY_LISTS},
        {"wide key lists", [](CModelSkeleton* k, const CModelSkeleton& s) { k->wideKeyLists = s.wideKeyLists; },
         MDL_ERR_WIDE_KEY_LISTS},
        {"paired tables",
         [](CModelSkeleton* k, const CModelSkeleton& s) { k->pairedKeys = s.pairedKeys, k->pairedValues = s.pairedValues; },
         MDL_ERR_PAIRED_TABLES},
    };
    for (const Case& c : cases) {
        CModelSkeleton only = minimal.skel;
        c.keep(&only, source);
        const Bytes chunk = Skeleton(only);
        CModelSkeleton skel;
        EXPECT_EQ(ReadSkeleton(chunk, &skel), 0u) << c.name;
        EXPECT_EQ(ReadSkeleton(Truncated(chunk), &skel), c.code) << c.name;
        EXPECT_EQ(skel.m_geoAnimCount, 0u) << c.name;
        EXPECT_EQ(skel.boundingCylinders[2][1], 72.0f);   // a failed skeleton has the default cylinders
        // Bytes after the last section are no fault in a skeleton.
        Bytes longer = chunk;
        longer.push_back(0);
        EXPECT_EQ(ReadSkeleton(longer, &skel), 0u) << c.name;
    }
}

TEST(MdlFile, SkeletonHeaderFaults) {
    CModelFile full;
    MdlBuildFull(&full);
    const Bytes chunk = Skeleton(full.skel);
    CModelSkeleton skel;
    ASSERT_EQ(ReadSkeleton(chunk, &skel), 0u);
    const Patch patches[] = {
        {"version", 0, 4, 39, MDL_ERR_VERSION},
        {"more cylinders", 20, 4, 0x10000000, MDL_ERR_CYLINDERS},
        {"more action points", 52, 4, 0x1000000, MDL_ERR_ACTION_POINTS},
        {"no geo anims", 44, 4, 0, MDL_ERR_GEO_ANIMS},
        {"more geo anims", 44, 4, 1000, MDL_ERR_GEO_ANIMS},
        {"more vis tracks", 56, 4, 100000, MDL_ERR_SKEL_VIS_TRACKS},
        {"more sequence times", 60, 2, 0xFFFF, MDL_ERR_SEQ_TIMES},
        {"no sequences", 24, 4, 0, MDL_ERR_SEQUENCES},
        {"more sequences", 24, 4, 1000, MDL_ERR_SEQUENCES},
        {"more transform lists", 82, 2, 1000, MDL_ERR_TRANSFORM_LISTS},
        {"more sound keys", 64, 4, 1000, MDL_ERR_SOUNDS},
        {"more texture animations", 72, 4, 1000, MDL_ERR_TEX_ANIMS},
        {"more key lists at 80", 80, 2, 1000, MDL_ERR_KEY_LISTS_80},
        {"more key lists at 84", 84, 1, 200, MDL_ERR_CLOUDS},
        {"more key lists at 85", 85, 1, 200, MDL_ERR_KEY_LISTS_85},
        {"more byte key lists", 86, 1, 200, MDL_ERR_BYTE_KEY_LISTS},
        {"more wide key lists", 87, 1, 200, MDL_ERR_WIDE_KEY_LISTS},
        {"more paired entries", 62, 2, 1000, MDL_ERR_PAIRED_TABLES},
    };
    ExpectPatches(chunk, patches, false);
    EXPECT_EQ(ReadSkeleton(Bytes{38, 0}, &skel), MDL_ERR_VERSION);
    EXPECT_EQ(ReadSkeleton(Bytes(chunk.begin(), chunk.begin() + 87), &skel), MDL_ERR_HEADER);
}

// A sequence owns the times [first, end): a range outside the table or
// reversed is refused rather than handing out times that are not there.
TEST(MdlFile, SequenceTimeRanges) {
    CModelFile full;
    MdlBuildFull(&full);
    struct Case {
        uint32_t first, count, code;
    } cases[] = {{0, 4, 0}, {4, 0, 0}, {3, 2, MDL_ERR_SEQUENCES}, {5, 0, MDL_ERR_SEQUENCES}};
    for (const Case& c : cases) {
        CModelSkeleton s = full.skel;
        s.sequences[0].firstTime = c.first;
        s.sequences[0].timeCount = c.count;
        CModelSkeleton skel;
        EXPECT_EQ(ReadSkeleton(Skeleton(s), &skel), c.code) << c.first << "+" << c.count;
    }
    // End before first, written by hand (the writer cannot express it): in
    // a skeleton whose last section is the sequences.
    CModelFile minimal;
    MdlBuildMinimal(&minimal);
    minimal.skel.sequences.push_back(minimal.skel.sequences[0]);
    Bytes chunk = Skeleton(minimal.skel);
    CModelSkeleton skel;
    ASSERT_EQ(ReadSkeleton(chunk, &skel), 0u);
    const size_t second = chunk.size() - MDL_SEQUENCE_BYTES;
    chunk[second + 13] = 2;
    chunk[second + 14] = 1;
    EXPECT_EQ(ReadSkeleton(chunk, &skel), MDL_ERR_SEQUENCES);
}

TEST(MdlFile, BoundingCylindersAndImpostorDistance) {
    CModelFile minimal;
    MdlBuildMinimal(&minimal);
    const Bytes plain = Skeleton(minimal.skel);   // no cylinder records
    CModelSkeleton skel;
    ASSERT_EQ(ReadSkeleton(plain, &skel), 0u);
    for (uint32_t slot = 0; slot < 3; ++slot)
        EXPECT_EQ((std::vector<float>(skel.boundingCylinders[slot], skel.boundingCylinders[slot] + 3)),
                  (std::vector<float>{36, 72, 0}));

    // Cylinder records go in right after the header.
    auto withCylinders = [&](const std::vector<std::vector<float>>& records, float impostor) {
        Bytes chunk = plain;
        EndianStore32(chunk.data() + 20, uint32_t(records.size()));
        uint32_t bits;
        std::memcpy(&bits, &impostor, 4);
        EndianStore32(chunk.data() + 32, bits);
        Bytes cylinders;
        for (const std::vector<float>& r : records)
            for (uint32_t k = 0; k < 4; ++k) {
                uint32_t word = k ? 0 : uint32_t(r[0]);
                if (k)
                    std::memcpy(&word, &r[k], 4);
                for (uint32_t b = 0; b < 4; ++b)
                    cylinders.push_back(uint8_t(word >> (8 * b)));
            }
        chunk.insert(chunk.begin() + 88, cylinders.begin(), cylinders.end());
        return chunk;
    };
    // Only a slot-1 record: slots 0 and 2 copy it.
    ASSERT_EQ(ReadSkeleton(withCylinders({{1, 5, 6, 7}}, 1000), &skel), 0u);
    for (uint32_t slot = 0; slot < 3; ++slot)
        EXPECT_EQ(skel.boundingCylinders[slot][1], 6.0f) << slot;
    EXPECT_EQ(skel.impostorDistance, 1000.0f);
    // Slots 0 and 2: slot 1 copies the first record.
    ASSERT_EQ(ReadSkeleton(withCylinders({{0, 1, 2, 3}, {2, 7, 8, 9}}, 0), &skel), 0u);
    EXPECT_EQ(skel.boundingCylinders[1][0], 1.0f);
    EXPECT_EQ(skel.boundingCylinders[2][0], 7.0f);
    // No impostor distance of its own: computed from slot 0's first two
    // values, (10, 20) giving 135.7 raised to 3000.
    ASSERT_EQ(ReadSkeleton(withCylinders({{0, 10, 20, 0}}, 0), &skel), 0u);
    EXPECT_EQ(skel.impostorDistance, 3000.0f);
    ASSERT_EQ(ReadSkeleton(withCylinders({{0, 300, 100, 0}}, -5), &skel), 0u);
    EXPECT_NEAR(skel.impostorDistance, 4072.5793f, 0.001f);
}

TEST(MdlFile, SkeletonFlags) {
    CModelFile minimal;
    MdlBuildMinimal(&minimal);
    struct Case {
        const char* name;
        void (*change)(CModelSkeleton* s);
        uint32_t flags;
    } cases[] = {
        {"static", [](CModelSkeleton*) {}, 0},
        {"composited", [](CModelSkeleton* s) { s->headerFlags = 1; }, MODEL_SKELETON_FLAG_COMPOSITED},
        {"impostor bit 1", [](CModelSkeleton* s) { s->headerFlags = 2; }, MODEL_SKELETON_FLAG_IMPOSTOR},
        {"impostor bit 2", [](CModelSkeleton* s) { s->headerFlags = 4; }, MODEL_SKELETON_FLAG_IMPOSTOR},
        {"negative value at 48", [](CModelSkeleton* s) { s->value48 = -1; }, MODEL_SKELETON_FLAG_ANIMATED},
        {"vis track", [](CModelSkeleton* s) { s->m_visTrackCount = 1, s->visTracks.offsets = {0}, s->visTracks.bytes.assign(12, 0); },
         MODEL_SKELETON_FLAG_ANIMATED},
        {"keys", [](CModelSkeleton* s) { EndianStore16(s->geoAnims.keys.bytes.data() + 4, 2), s->geoAnims.keys.bytes.resize(6 + 32); },
         MODEL_SKELETON_FLAG_ANIMATED},
        {"two sequences", [](CModelSkeleton* s) { s->sequences.push_back(s->sequences[0]); }, MODEL_SKELETON_FLAG_ANIMATED},
    };
    for (const Case& c : cases) {
        CModelSkeleton s = minimal.skel;
        c.change(&s);
        CModelSkeleton skel;
        ASSERT_EQ(ReadSkeleton(Skeleton(s), &skel), 0u) << c.name;
        EXPECT_EQ(skel.m_skeletonFlags, c.flags) << c.name;
    }
}

TEST(MdlFile, StringLists) {
    auto list = [](std::vector<uint16_t> words) {
        Bytes bytes;
        for (uint16_t w : words)
            bytes.push_back(uint8_t(w)), bytes.push_back(uint8_t(w >> 8));
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes chunk;
        std::vector<std::u16string> strings;
    } cases[] = {
        {"two", list({2, 0, 'a', 'b', 0, 0x263A, 0}), {u"ab", u"\u263A"}},
        {"an empty string", list({1, 0, 0}), {u""}},
        {"none", list({0, 0}), {}},
        {"unterminated", list({2, 0, 'a', 0, 'b'}), {}},
        {"more than the bytes hold", list({0xFFFF, 0xFFFF, 0}), {}},
        {"count only partly there", Bytes{1, 0}, {}},
        {"missing", Bytes{}, {}},
    };
    for (const Case& c : cases) {
        CMdlStringList parsed;
        parsed.strings = {u"old"};
        MdlStringListParse(&parsed, c.chunk.empty() ? nullptr : c.chunk.data(), uint32_t(c.chunk.size()));
        EXPECT_EQ(parsed.strings, c.strings) << c.name;
    }
    CMdlStringList written;
    written.strings = {u"tex\\a.dds", u"", u"\u00E9t\u00E9"};
    Bytes bytes;
    MdlWriteStringList(written, &bytes);
    CMdlStringList parsed;
    MdlStringListParse(&parsed, bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(parsed.strings, written.strings);
}

TEST(MdlFile, ExtrasAndCollisionFilesAreChunkFiles) {
    CModelFile minimal;
    MdlBuildMinimal(&minimal);
    CMdlFileExtras extras;
    extras.type = MDL_RIFF_TYPE_IMPOSTOR;
    extras.uiImage.assign(40, 7);
    extras.writeUnused = true;
    extras.unused = {1, 2, 3};
    MdlBuildPlanes({Bytes(32, 1), Bytes(16, 2)}, &extras.planes);
    EXPECT_EQ(extras.planes.size(), 8 + 8 + 32 + 8 + 16u);
    Bytes bytes;
    MdlWriteFile(minimal, extras, &bytes);
    CModelFile file;
    EXPECT_EQ(ReadFile(bytes, &file), 0u);

    CMdlCollision collision;
    collision.shapes.assign(32, 3);
    collision.cylinders.assign(16, 4);
    collision.geometryClass = 0x10;
    MdlWriteCollisionFile(collision, &bytes);
    ASSERT_GT(bytes.size(), 5u);
    EXPECT_EQ(bytes[4], MDL_RIFF_TYPE);
    // The collision file holds no model chunk: it reads as nothing loaded.
    file = CModelFile();
    EXPECT_EQ(ReadFile(bytes, &file), 0u);
    EXPECT_FALSE(file.hasGeometry || file.hasSkeleton);
}

}  // namespace
