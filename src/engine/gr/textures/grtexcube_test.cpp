/*
 * Checks cube textures made from faces in memory, from a transferred block and from files. Handles
 * go to the fixture's Keep, and the checks look at the data behind a handle, the recorded uploads
 * or the captured log. A file may still be pending after creation, so the tests ask for the
 * description first, which finishes the read, and only then check levels, format or readiness.
 */
#include "engine/gr/textures/grtexture_fixture.h"

#include "testing/zv_test.h"

namespace {

using GrTexCube = GrTextureTest;

CIGrTextureData* CubeData(HGrTextureCube cube) { return IGrTextureFromHandle(cube)->m_data; }

// Six faces in face order, every level of each, as the back end uploads
// them; the levels not given are built.
TEST_F(GrTexCube, FacesUploadInOrderWithTheirLevels) {
    std::vector<std::vector<uint32_t>> pixels;
    void* levelTables[6][1];
    void* const* faces[6];
    for (uint32_t face = 0; face < 6; ++face) {
        // Each face is one flat colour with its number in the low byte. Averaging a flat face
        // keeps the colour, so the first pixel of a built level still names its face.
        pixels.emplace_back(8 * 8, 0xFF000000u | face);
        // The pointer stays good while pixels grows, because moving an inner vector keeps its
        // buffer.
        levelTables[face][0] = pixels[face].data();
        faces[face] = levelTables[face];
    }
    GrDims dims{8, 8};
    HGrTextureCube cube = Keep(GrTextureCubeCreate(faces, GR_FORMAT_ARGB8888, &dims, 1, 0));
    CIGrTextureData* data = CubeData(cube);
    EXPECT_EQ(data->GetType(), DDI_TEXTURE_CUBE);
    EXPECT_EQ(data->m_levels, 4u);
    Upload(cube);
    const std::vector<GrRecordUpload>& uploads = GrRecordUploads();
    // Six faces of four levels (8, 4, 2, 1). Levels run fastest, so upload 13 is face 3, level 1.
    ASSERT_EQ(uploads.size(), 24u) << GrRecordLog();
    for (uint32_t i = 0; i < 24; ++i) {
        EXPECT_EQ(uploads[i].face, i / 4);
        EXPECT_EQ(uploads[i].level, i % 4);
        uint32_t first;
        std::memcpy(&first, uploads[i].bytes.data(), 4);
        EXPECT_EQ(first, 0xFF000000u | (i / 4)) << "face " << i / 4 << " level " << i % 4;
    }
    EXPECT_ASSERT(GrTextureCubeCreate(faces, GR_FORMAT_ARGB8888, &dims, 1, GR_TEXTURE_ENABLE_MODIFICATION),
                  "GR_TEXTURE_ENABLE_MODIFICATION");
}

TEST_F(GrTexCube, ATransferredBlockOfAnotherLayoutIsCopiedAndFreed) {
    // The block holds one level but the cube needs four, so it cannot be adopted. The cube frees
    // it, and the test must not use it after the call.
    void*** block = ImgMemAllocCube(GR_FORMAT_ARGB8888, {8, 8}, 1);
    for (uint32_t face = 0; face < 6; ++face)
        std::fill_n(static_cast<uint32_t*>(block[face][0]), 64, 0xFF0000FFu);
    GrDims dims{8, 8};
    HGrTextureCube cube = Keep(GrTextureCubeCreate(block, GR_FORMAT_ARGB8888, &dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP));
    EXPECT_EQ(CubeData(cube)->m_levels, 4u);
}

TEST_F(GrTexCube, FilesAreSharedAndBadOnesShowThePlaceholder) {
    const std::string good = WriteFile("sky.cube", GrTexTestFile("CUBE", GR_FORMAT_ARGB8888, {4, 4}, 3, 1, 6));
    HGrTextureCube a = Keep(GrTextureCubeCreateFromFile(good.c_str(), 0));
    HGrTextureCube b = Keep(GrTextureCubeCreateFromFile(good.c_str(), 0));
    HGrTextureCube c = Keep(GrTextureCubeCreateFromFile(good.c_str(), GR_TEXTURE_NO_MIPS));
    // The same name and mip choice give one texture; the third handle differs in mip choice and
    // has its own data.
    EXPECT_EQ(IGrTextureFromHandle(a), IGrTextureFromHandle(b));
    EXPECT_NE(CubeData(a), CubeData(c));
    uint32_t width, height, levels, flags;
    // The description waits for the read.
    IGrTextureGetDesc(IGrTextureGetId(IGrTextureFromHandle(a)), &width, &height, &levels, &flags);
    EXPECT_EQ(levels, 3u);
    EXPECT_TRUE(CubeData(a)->m_ready);

    // 2 is a power of two, so only the minimum of 4 rejects this file.
    const std::string small = WriteFile("tiny.cube", GrTexTestFile("CUBE", GR_FORMAT_ARGB8888, {2, 2}, 1, 1, 6));
    for (uint32_t noMips : {0u, 1u}) {
        // The capture starts before creation because the first load step may already decode and
        // report.
        LogCapture log;
        HGrTextureCube tiny = Keep(GrTextureCubeCreateFromFile(small.c_str(), noMips ? GR_TEXTURE_NO_MIPS : 0));
        const uint32_t id = IGrTextureGetId(IGrTextureFromHandle(tiny));
        IGrTextureGetDesc(id, &width, &height, &levels, &flags);
        EXPECT_TRUE(log.Saw(u"dimensions too small"));
        EXPECT_EQ(width, 4u);
        EXPECT_EQ(levels, noMips ? 1u : 3u);
        uint32_t format, bits;
        IGrTextureGetFormat(id, 0, &format, &bits);
        EXPECT_EQ(format, GR_FORMAT_DXT1);
        // Level 2 of the placeholder is one block, as every level is.
        if (!noMips) {
            // One DXT1 block is 8 bytes. Starting from zeros shows that the blit really wrote it.
            uint8_t out[8] = {};
            DdiTextureCubeBlt(id, 5, out, GR_FORMAT_DXT1, 8, 2);
            EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(8, 0xFF));
        }
    }
    LogCapture log;
    HGrTextureCube missing = Keep(GrTextureCubeCreateFromFile((m_dir + "/none.cube").c_str(), 0));
    EXPECT_TRUE(log.Saw(u"Cube texture '"));
    EXPECT_TRUE(log.Saw(u"' file not found"));
    // No description is needed here: creation itself finds the file missing and puts the
    // placeholder in.
    EXPECT_TRUE(CubeData(missing)->m_ready);
}

}  // namespace
