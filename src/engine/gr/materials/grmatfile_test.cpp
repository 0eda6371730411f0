/*
 * Exercises materials built from binary blocks, read from a file in the background or passed in
 * memory, and checks what the block's header and layer program make of them. Tests assemble block
 * bytes with the GrMmat helpers, create a material and look at the objects behind its handle.
 * Resolution is lazy: a material stays unresolved until a query such as IGrMaterialIsValid asks,
 * so the order of polls and queries matters. Tests that need an unfinished read hold it with a
 * SysFsReadGate and open the gate before anything that waits. Log text is checked through a
 * LogCapture that must exist before the material is created.
 */
#include "engine/gr/materials/grmatblock_fixture.h"
#include "engine/gr/materials/grmaterial_fixture.h"

#include "engine/gr/materials/grstagecomp.h"
#include "sys/fs/fs_gate_testing.h"

#include <chrono>
#include <thread>

namespace {

class GrMatFile : public GrMaterialTest {
protected:
    HGrMaterial FromFile(const std::string& path, uint32_t textureCount, const HGrTexture* textures,
                         uint32_t transforms = 0, const uint32_t* map = nullptr, uint32_t flags = 0) {
        return Keep(GrMaterialCreateFromFile(path.c_str(), textureCount, textures, transforms, map, flags));
    }
    HGrMaterial FromBlock(const GrMmatBytes& block, uint32_t textureCount, const HGrTexture* textures,
                          uint32_t transforms = 0, const uint32_t* map = nullptr, uint32_t flags = 0) {
        return Keep(GrMaterialCreateBinary(uint32_t(block.size()), block.data(), textureCount, textures, transforms,
                                           map, flags));
    }
    // Goes through the shader the material has at the time of the call; resolving can replace that
    // shader.
    static CIGrMaterialData* DataOf(HGrMaterial material) { return IGrShaderGetData(Shader(material)); }
    // Polls as the end of a frame does, without blocking, until the whole pending list is empty.
    // It does not resolve the material. A gate that is still shut would keep this loop running, so
    // open it first.
    static void WaitForRead(HGrMaterial material) {
        while (IGrMaterialGetPendingFiles()) {
            GrMaterialPollFiles();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        (void)material;
    }
};

TEST_F(GrMatFile, AFileLoadsInTheBackgroundAndResolvesWhenTaken) {
    HGrTexture texture = Texture(1);
    GrMmatHeader header;
    header.sortCode = 4;   // sort order 7
    header.flags = 0x80;   // translucent
    const std::string path = WriteFile("a.mmat", GrMmatMaterial(header, {3}));
    // Shut before the first create call, whose own poll could otherwise take the read at once.
    SysFsReadGate gate;
    HGrMaterial first = FromFile(path, 1, &texture);
    HGrMaterial second = FromFile(path, 1, &texture);
    EXPECT_EQ(Material(first), Material(second));
    // Both creations use the same name, so the second finds the file's record and adds one
    // reference to its data: one new data object and one pending file.
    EXPECT_EQ(IGrMaterialGetCounts().materialData, m_countsBefore.materialData + 1);
    EXPECT_EQ(Material(first)->m_resolved, 0u);
    // The sort order from before the header is read; resolving replaces it with 7 further down.
    EXPECT_EQ(Material(first)->m_sortOrder, 2u);
    EXPECT_EQ(IGrMaterialGetPendingFiles(), 1u);

    // Frames go by while the file is being read: nothing changes.
    for (int frame = 0; frame < 3; ++frame)
        GrMaterialPollFiles();
    EXPECT_EQ(IGrMaterialGetPendingFiles(), 1u);
    EXPECT_TRUE(DataOf(first)->m_block.empty());

    // The read arrives; the next frame end takes it.
    gate.Open();
    WaitForRead(first);
    EXPECT_FALSE(DataOf(first)->m_block.empty());
    EXPECT_EQ(Material(first)->m_resolved, 0u);   // nobody asked yet

    // Another material of the same file shares the data, not the read.
    HGrTexture other = Texture(2);
    // A different texture makes this a different material, yet the name lookup still finds the
    // finished record. No new record is linked, so the pending count stays at 0.
    HGrMaterial third = FromFile(path, 1, &other);
    EXPECT_EQ(DataOf(third), DataOf(first));
    EXPECT_EQ(IGrMaterialGetPendingFiles(), 0u);

    uint32_t shaderId, shaderFlags, collageId, materialFlags, sortOrder;
    // The first query resolves the material, which is why the sort order and the translucent flag
    // from the header show up only now.
    IGrMaterialGetRenderInfo(Material(first), &shaderId, &shaderFlags, &collageId, &materialFlags, &sortOrder);
    EXPECT_EQ(sortOrder, 7u);
    EXPECT_TRUE(shaderFlags & DDI_SHADER_TRANSLUCENT);
    EXPECT_EQ(IGrShaderIsBinary(shaderId), 1u);
    EXPECT_EQ(IGrMaterialIsValid(Material(first)), 1u);
}

TEST_F(GrMatFile, AQueryBeforeTheReadArrivedWaitsForIt) {
    HGrTexture texture = Texture(1);
    const std::string path = WriteFile("b.mmat", GrMmatMaterial(GrMmatHeader{}, {0}));
    SysFsReadGate gate;
    HGrMaterial material = FromFile(path, 1, &texture, 0, nullptr, 0x2);
    // Must not wait: the gate is still shut, so a blocking call here could not finish.
    EXPECT_EQ(GrMaterialIsReady(material), 0u);   // not resolved: not drawn yet
    // Opened before the validity query, because that query resolves the material and waits for the
    // read.
    gate.Open();
    EXPECT_EQ(IGrMaterialIsValid(Material(material)), 1u);
    EXPECT_EQ(IGrMaterialGetPendingFiles(), 0u);
    EXPECT_EQ(GrMaterialIsReady(material), 1u);
}

TEST_F(GrMatFile, FilesThatCannotBeUsedGiveInvalidMaterials) {
    HGrTexture texture = Texture(1);
    GrMmatBytes tooShort = GrMmatBlock();
    // One byte under the smallest block that passes the length check. The signature case below has
    // 8 bytes and gets past that check.
    tooShort.resize(7);
    struct Case {
        const char* name;
        GrMmatBytes bytes;
        const char* message;
    } cases[] = {
        {"empty.mmat", {}, "No or insufficient data"},
        {"short.mmat", tooShort, "No or insufficient data"},
        {"sig.mmat", {'M', 'M', 'A', 'X', 4, 0, 0, 0}, "Incorrect signature"},
        {"v3.mmat", GrMmatBlock(3), "Incorrect version"},
    };
    for (const Case& c : cases) {
        const std::string path = WriteFile(c.name, c.bytes);
        // Starts before the creation because the message may come from the poll inside it or from
        // the validity query, depending on when the read finishes.
        LogCapture log;
        HGrMaterial material = FromFile(path, 1, &texture);
        EXPECT_EQ(IGrMaterialIsValid(Material(material)), 0u) << c.name;
        EXPECT_TRUE(log.Saw(u"Failed to load material from '")) << c.name;
        // Widens the message one char at a time, which is enough for plain ASCII text.
        EXPECT_TRUE(log.Saw(std::u16string(c.message, c.message + std::strlen(c.message)))) << c.name;
        EXPECT_EQ(GrMaterialIsReady(material), 0u);
    }

    LogCapture log;
    const std::string missing = m_dir + "/missing.mmat";
    HGrMaterial material = FromFile(missing, 1, &texture);
    // Expected before any query: a missing file is found by the open call during creation, not by
    // a later poll. The record is unlinked there, so nothing is pending either.
    EXPECT_TRUE(log.Saw(u"' file not found"));
    EXPECT_EQ(IGrMaterialGetPendingFiles(), 0u);
    EXPECT_EQ(IGrMaterialIsValid(Material(material)), 0u);
}

TEST_F(GrMatFile, HeaderMismatchesLogAndOnlyShortfallsInvalidate) {
    HGrTexture textures[3] = {Texture(1), Texture(2), Texture(3)};
    GrMmatHeader header;
    header.textureCount = 2;
    // The header asks for 2 textures. Given 3, the material logs and stays valid; given 1, it logs
    // and becomes invalid.
    const GrMmatBytes block = GrMmatMaterial(header);
    {
        LogCapture log;
        HGrMaterial more = FromBlock(block, 3, textures);
        EXPECT_TRUE(log.Saw(u"Material expected 2 textures but got 3."));
        EXPECT_EQ(IGrMaterialIsValid(Material(more)), 1u);
    }
    {
        LogCapture log;
        HGrMaterial fewer = FromBlock(block, 1, textures);
        EXPECT_TRUE(log.Saw(u"Material expected 2 textures but got 1."));
        EXPECT_EQ(IGrMaterialIsValid(Material(fewer)), 0u);
    }
    header.textureCount = 1;
    header.texTransformRange = 2;
    const GrMmatBytes transforms = GrMmatMaterial(header);
    const uint32_t map[2] = {5, 6};
    {
        LogCapture log;
        // Passes just the first entry of the map, one transform against the 2 the header wants, so
        // the material fails although its texture count now fits.
        HGrMaterial one = FromBlock(transforms, 1, textures, 1, map);
        EXPECT_TRUE(log.Saw(u"expected 2 texture transform indices but got 1."));
        EXPECT_EQ(IGrMaterialIsValid(Material(one)), 0u);
        HGrMaterial two = FromBlock(transforms, 1, textures, 2, map);
        EXPECT_EQ(IGrMaterialIsValid(Material(two)), 1u);
        // The value is one past the largest index in the map, 6 + 1 = 7, and not the number of
        // entries, which is 2.
        EXPECT_EQ(IGrMaterialGetTexTransformRange(Material(two)), 7u);
    }
    // Cleared so that the transform count agrees again and the cube mask is the one mismatch left.
    // That mismatch is logged as an error but does not invalidate.
    header.texTransformRange = 0;
    header.cubeMask = 1;
    {
        LogCapture log;
        HGrMaterial cube = FromBlock(GrMmatMaterial(header), 1, textures);
        EXPECT_TRUE(log.Saw(u"Embedded material texture types 0x1 don't match collage 0x0!"));
        EXPECT_EQ(IGrMaterialIsValid(Material(cube)), 1u);
    }
    header.cubeMask = 0;
    // 9 is the first value the range check rejects, and 200 lies far beyond it. Textures and
    // transforms match, so the range alone makes the material invalid.
    for (uint8_t range : {9, 200}) {
        header.texArrayRange = range;
        LogCapture log;
        HGrMaterial bad = FromBlock(GrMmatMaterial(header), 1, textures);
        EXPECT_TRUE(log.Saw(u"Material texArrayRange " + std::u16string(range == 9 ? u"9" : u"200") + u" invalid."));
        EXPECT_EQ(IGrMaterialIsValid(Material(bad)), 0u);
    }
}

TEST_F(GrMatFile, SortCodesGiveSortOrders) {
    HGrTexture texture = Texture(1);
    // Indexed by sort code, and not in rising order: code 4 gives 7 while code 5 gives 5. The last
    // two entries stand for codes outside the table, 12 and 255, which fall back to 2, the same
    // order as code 1.
    const uint32_t expected[14] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9, 2, 2};
    for (uint32_t code = 0; code < 14; ++code) {
        GrMmatHeader header;
        // The last round swaps 13 for 255, the largest value the one-byte field can hold.
        header.sortCode = uint8_t(code == 13 ? 255 : code);
        HGrMaterial material = FromBlock(GrMmatMaterial(header), 1, &texture);
        EXPECT_EQ(Material(material)->m_sortOrder, expected[code]) << code;
    }
}

// Outside data never reaches an assertion or a read outside the block: each
// fault of a block read makes the material invalid or its passes the
// default pass.
TEST_F(GrMatFile, MalformedBlocksFailSoftly) {
    HGrTexture texture = Texture(1);
    // A sound header, reused in the cases below, so that each failure comes from the damage done
    // around it.
    GrMmatBytes header = GrMmatHeaderData(GrMmatHeader{});
    struct Case {
        const char* what;
        GrMmatBytes block;
    };
    std::vector<Case> cases;
    {
        GrMmatBytes b = GrMmatBlock();
        b.push_back('G');
        b.push_back('R');   // a chunk id cut off at the end
        cases.push_back({"chunk id past the end", b});
    }
    {
        GrMmatBytes b = GrMmatBlock();
        GrMmatChunk(&b, "GRMT", header);
        b.resize(b.size() - 4);   // the chunk claims more than the block holds
        cases.push_back({"chunk size past the end", b});
    }
    {
        GrMmatBytes b = GrMmatBlock();
        GrMmatChunk(&b, "GRMT", GrMmatBytes(header.begin(), header.begin() + 6));
        cases.push_back({"header chunk too short for its fields", b});
    }
    {
        GrMmatBytes b = GrMmatBlock();
        GrMmatPut32(&b, GrMaterialChunkId("XTRA"));
        // The id and the size take 8 bytes, and 8 + 0xFFFFFFF8 is 0 in 32 bits, so a wrapping walk
        // would land on this same chunk again. The sound header chunk that follows must not be
        // found, as the size is already out of bounds.
        GrMmatPut32(&b, 0xFFFFFFF8u);   // wraps a 32-bit walk back into the block
        GrMmatChunk(&b, "GRMT", header);
        cases.push_back({"size that wraps", b});
    }
    for (const Case& c : cases) {
        HGrMaterial material = FromBlock(c.block, 1, &texture);
        EXPECT_EQ(IGrMaterialIsValid(Material(material)), 0u) << c.what;
        EXPECT_EQ(GrMaterialIsReady(material), 0u) << c.what;
    }

    // Layer programs that cannot be read or name what the material lacks:
    // the material stays valid (its header is sound) and draws the default.
    struct LayerCase {
        const char* what;
        GrMmatBytes layers;
    } layerCases[] = {
        {"layer count beyond the arrays", GrMmatLayers(1000, {0})},
        {"array offset outside the chunk", [] {
             GrMmatBytes l = GrMmatLayers(1, {0});
             l[4] = 0x7F;   // the texOp offset
             return l;
         }()},
        {"layer samples a texture the header does not ask for", GrMmatLayers(1, {0}, {}, {}, {}, {3})},
        {"transform slot beyond the map", GrMmatLayers(1, {0}, {0x800}, {}, {4})},
        {"coordinate set out of range", GrMmatLayers(1, {0}, {}, {12})},
        {"no layers", GrMmatLayers(0, {})},
    };
    for (const LayerCase& c : layerCases) {
        GrMmatBytes b = GrMmatBlock();
        GrMmatChunk(&b, "GRMT", header);
        GrMmatChunk(&b, "GRSN", c.layers);
        HGrMaterial material = FromBlock(b, 1, &texture);
        EXPECT_EQ(IGrMaterialIsValid(Material(material)), 1u) << c.what;
        // Starts at 1 so that the 0 expected below has to come from the call.
        uint32_t result = 1;
        std::vector<DdiStageDef> records = Pass(material, 0, 7, &result);
        EXPECT_EQ(result, 0u) << c.what;
        EXPECT_EQ(0, std::memcmp(records.data(), GR_SHADER_DEFAULT_PASS, sizeof GR_SHADER_DEFAULT_PASS)) << c.what;
    }
}

TEST_F(GrMatFile, BinaryPassesComeFromTheLayerProgram) {
    HGrTexture textures[2] = {Texture(1), Texture(2)};
    GrMmatHeader header;
    header.textureCount = 2;
    header.texTransformRange = 1;
    // Bit 1 stands for texture 1. The upload check at the end of the test relies on this mask
    // leaving texture 0 out.
    header.textureMasks[1] = 0x2;
    GrMmatBytes b = GrMmatBlock();
    GrMmatChunk(&b, "GRMT", GrMmatHeaderData(header));
    // Layer 0 samples texture 1 through transform slot 0, layer 1 texture 0
    // on generated coordinates.
    GrMmatChunk(&b, "GRSN", GrMmatLayers(2, {0, 12}, {0x400, 0}, {0, -7}, {0, -1}, {1, 0}));
    // Slot 0 of the block maps to index 9. The layer program names slots, and the pass records
    // carry the mapped index.
    const uint32_t map[1] = {9};
    HGrMaterial material = FromBlock(b, 2, textures, 1, map);
    uint32_t result = 0, last = 0;
    std::vector<DdiStageDef> records = Pass(material, 0, 7, &result, &last);
    ASSERT_EQ(result, 1u);
    EXPECT_EQ(last, 1u);
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[0].texLayer, 1);
    EXPECT_EQ(records[0].texTransform, 9);
    EXPECT_EQ(records[0].texArray, 0);
    bool sawGenerated = false;
    // Searches the records for texture 0 instead of assuming an index, since a layer need not fill
    // exactly one record. The set written as -7 in the block comes out as -2, and slot -1 stays -1
    // because no transform is used.
    for (const DdiStageDef& r : records)
        if (r.texLayer == 0) {
            EXPECT_EQ(r.texArray, -2);
            EXPECT_EQ(r.texTransform, -1);
            sawGenerated = true;
        }
    EXPECT_TRUE(sawGenerated);
    EXPECT_EQ(records.back().alphaOp, int32_t(GR_TEXOPS));

    // The header's mask for the quality level chooses what is uploaded.
    IGrMaterialMarkTexturesUsed(Material(material), m_device->Id(), 1, 0);
    // Counted before the flush, so that the comparison sees just the uploads this flush makes.
    const size_t uploads = GrRecordUploads().size();
    m_device->Flush();
    ASSERT_EQ(GrRecordUploads().size(), uploads + 1);
    EXPECT_EQ(GrRecordUploads().back().textureId, IGrTextureGetId(IGrTextureFromHandle(textures[1])));

    // The back end's view of the block.
    uint32_t chunkBytes = 0, flags = 0, count = 0;
    const uint32_t* transforms = nullptr;
    EXPECT_NE(IGrShaderGetBinary(Shader(material)->Id(), MMAT_CHUNK_HEADER, &chunkBytes, &flags, &count, &transforms),
              nullptr);
    EXPECT_EQ(chunkBytes, 32u);
    ASSERT_EQ(count, 1u);
    // The entry of the caller's map, not the slot number from the block.
    EXPECT_EQ(transforms[0], 9u);
    // The block was built without a shader chunk, so the lookup gives null, not an assertion.
    EXPECT_EQ(IGrShaderGetBinary(Shader(material)->Id(), MMAT_CHUNK_SHADERS, &chunkBytes, &flags, &count, &transforms),
              nullptr);
}

// A block's projected flag holds only on a generated coordinate set, which
// draws as a 3-D one (the back end takes nothing else); on a vertex set it
// is dropped rather than reaching the back end's assertion.
TEST_F(GrMatFile, ProjectedLayersDrawOnGeneratedSetsOnly) {
    HGrTexture textures[2] = {Texture(1), Texture(2)};
    GrMmatHeader header;
    header.textureCount = 2;
    header.texTransformRange = 2;
    GrMmatBytes b = GrMmatBlock();
    GrMmatChunk(&b, "GRMT", GrMmatHeaderData(header));
    // File flags: 0x400 transformed, 0x800 projected.
    GrMmatChunk(&b, "GRSN", GrMmatLayers(2, {0, 6}, {0x400 | 0x800, 0x400 | 0x800}, {-1, 0}, {0, 1}, {0, 1}));
    const uint32_t map[2] = {4, 5};
    HGrMaterial material = FromBlock(b, 2, textures, 2, map);
    uint32_t result = 0, last = 0;
    std::vector<DdiStageDef> records = Pass(material, 0, 7, &result, &last);
    ASSERT_EQ(result, 1u);
    bool sawGenerated = false, sawVertexSet = false;
    for (const DdiStageDef& r : records) {
        if (r.texLayer == 0) {
            EXPECT_EQ(r.texArray, -1);
            EXPECT_TRUE(r.texFlags & GR_TEXFLAG_PROJECTED);
            EXPECT_TRUE(r.texFlags & DDI_TEXFLAG_PROCEDURAL_3D);
            EXPECT_EQ(r.texTransform, 4);
            sawGenerated = true;
        } else if (r.texLayer == 1) {
            EXPECT_EQ(r.texArray, 0);
            EXPECT_FALSE(r.texFlags & GR_TEXFLAG_PROJECTED);
            // Dropping the projected flag leaves the transform in place: slot 1 still maps to 5.
            EXPECT_EQ(r.texTransform, 5);
            sawVertexSet = true;
        }
    }
    EXPECT_TRUE(sawGenerated);
    EXPECT_TRUE(sawVertexSet);
}

TEST_F(GrMatFile, EqualBlocksShareDataShaderAndMaterial) {
    HGrTexture texture = Texture(1);
    const GrMmatBytes block = GrMmatMaterial(GrMmatHeader{}, {0});
    HGrMaterial a = FromBlock(block, 1, &texture);
    HGrMaterial b = FromBlock(block, 1, &texture);
    EXPECT_EQ(Material(a), Material(b));
    // The extra flag asks for another shader, but data is matched by its bytes alone and stays
    // shared.
    HGrMaterial culled = FromBlock(block, 1, &texture, 0, nullptr, GR_MATERIAL_DISABLE_CULLING);
    EXPECT_NE(Shader(culled), Shader(a));
    EXPECT_EQ(DataOf(culled), DataOf(a));
    EXPECT_TRUE(Shader(culled)->m_flags & DDI_SHADER_CULL_NONE);
    EXPECT_ASSERT(FromBlock(block, 1, &texture, 0, nullptr, 0x8), "!(materialFlags & invalidFlags)");
    // Called directly because FromBlock takes the size from the vector. The pointer is good here
    // and the size is zero, so the size half of the condition must fail.
    EXPECT_ASSERT(GrMaterialCreateBinary(0, block.data(), 0, nullptr, 0, nullptr, 0), "bytes && data");
    EXPECT_ASSERT(GrMaterialCreateFromFile(nullptr, 0, nullptr, 0, nullptr, 0), "filename");
}

}  // namespace
