/*
 * Checks how material blocks are validated, walked, decoded and written, using blocks the fixture
 * builds byte by byte. A test usually starts with Block, appends chunks with Chunk, finds one with
 * GrMaterialBlockFindChunk and hands the returned pointer and size to a reader. That pair covers
 * the chunk's eight-byte head as well as its data, so offsets into a chunk count from its id. The
 * failing cases shorten a good block or overwrite one field of it, so each failure has a single
 * cause.
 */
#include "core/endian/endian.h"
#include "engine/gr/materials/grmatblock_fixture.h"
#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

using Bytes = GrMmatBytes;

void Put32(Bytes* b, uint32_t v) { GrMmatPut32(b, v); }
// The literal 4 pins the accepted version: if the check moves to another one, these tests fail
// instead of following it.
Bytes Block(uint32_t version = 4) { return GrMmatBlock(version); }
void Chunk(Bytes* b, const char (&id)[5], const Bytes& data) { GrMmatChunk(b, id, data); }
// texArray -5 on every layer: the reader makes it a generated set.
Bytes Layers(uint32_t count, const std::vector<uint32_t>& ops, const std::vector<uint32_t>& flags) {
    return GrMmatLayers(count, ops, flags, std::vector<int32_t>(ops.size(), -5));
}

TEST(GrMaterialBlockTest, ABadBlockIsNamedByItsMessage) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, "No or insufficient data"},
        {"two bytes: too short for the version", {'M', 'M'}, "No or insufficient data"},
        {"seven bytes", {'M', 'M', 'A', 'T', 4, 0, 0}, "No or insufficient data"},
        {"another signature", {'M', 'M', 'A', 'X', 4, 0, 0, 0}, "Incorrect signature"},
        {"version 3", Block(3), "Incorrect version"},
    };
    // The empty case may pass a null data pointer with size 0, so the size has to be tested before
    // any byte is read.
    for (const Case& c : cases)
        EXPECT_STREQ(GrMaterialBlockCheck(c.bytes.data(), uint32_t(c.bytes.size())), c.message) << c.what;
    // The eight-byte head alone passes, because a block without chunks is still well formed at
    // this level.
    const Bytes good = Block();
    EXPECT_EQ(GrMaterialBlockCheck(good.data(), uint32_t(good.size())), nullptr);
}

TEST(GrMaterialBlockTest, TheChunkWalkStaysInsideTheBlock) {
    uint32_t bytes = 0;
    // 16 bytes: one chunk header of an empty chunk is walked.
    Bytes sixteen = Block();
    Chunk(&sixteen, "GRMT", {});
    ASSERT_EQ(sixteen.size(), 16u);
    // The first chunk begins right after the eight-byte block head. Its reported size is 8 because
    // the id and size words count even when there is no data.
    EXPECT_EQ(GrMaterialBlockFindChunk(sixteen.data(), 16, MMAT_CHUNK_HEADER, &bytes), sixteen.data() + 8);
    EXPECT_EQ(bytes, 8u);
    // One byte less and the chunk head no longer fits, so nothing is found.
    EXPECT_EQ(GrMaterialBlockFindChunk(sixteen.data(), 15, MMAT_CHUNK_HEADER, &bytes), nullptr);

    // Other ids are skipped.
    Bytes two = Block();
    // Three data bytes make this chunk 11 bytes long, so the next one starts at 8 + 11 = 19.
    // Chunks are not padded, and the walk has to cope with unaligned heads.
    Chunk(&two, "XTRA", {1, 2, 3});
    Chunk(&two, "GRSN", {9});
    EXPECT_EQ(GrMaterialBlockFindChunk(two.data(), uint32_t(two.size()), MMAT_CHUNK_LAYERS, &bytes),
              two.data() + 19);
    EXPECT_EQ(bytes, 9u);
    EXPECT_EQ(GrMaterialBlockFindChunk(two.data(), uint32_t(two.size()), MMAT_CHUNK_SHADERS, &bytes), nullptr);

    // A size past the end ends the walk, and the chunk that claims it is not
    // returned even when its id matches.
    Bytes past = Block();
    Chunk(&past, "GRMT", Bytes(24));
    // Offset 12 is the size word of the first chunk: 8 for the block head plus 4 for the id. 25 is
    // one more than the 24 data bytes present.
    EndianStore32(past.data() + 12, 25);
    EXPECT_EQ(GrMaterialBlockFindChunk(past.data(), uint32_t(past.size()), MMAT_CHUNK_HEADER, &bytes), nullptr);
    EndianStore32(past.data() + 12, 0xFFFFFFF8);   // would wrap a 32-bit walk back to the start
    EXPECT_EQ(GrMaterialBlockFindChunk(past.data(), uint32_t(past.size()), MMAT_CHUNK_HEADER, &bytes), nullptr);

    // An id in the last bytes with no room for its size.
    Bytes tail = Block();
    // The empty chunk ends at 16 and the lone id at 20, while a full head would need 24 bytes. The
    // id matches, so only a check of the room for both words keeps the size from being read past
    // the end.
    Chunk(&tail, "XTRA", {});
    Put32(&tail, MMAT_CHUNK_HEADER);
    EXPECT_EQ(GrMaterialBlockFindChunk(tail.data(), uint32_t(tail.size()), MMAT_CHUNK_HEADER, &bytes), nullptr);
}

TEST(GrMaterialBlockTest, TheHeaderNeedsItsWholeChunk) {
    // Four single bytes, then the flags 0x0081 and the cube mask 0x0002, low byte first. With the
    // four masks that is 24 bytes of data, or 32 with the chunk head.
    Bytes data{3, 2, 1, 4, 0x81, 0x00, 0x02, 0x00};
    for (uint32_t mask : {0x1u, 0x3u, 0x7u, 0xFu})
        Put32(&data, mask);
    Bytes block = Block();
    Chunk(&block, "GRMT", data);
    uint32_t bytes = 0;
    const uint8_t* chunk = GrMaterialBlockFindChunk(block.data(), uint32_t(block.size()), MMAT_CHUNK_HEADER, &bytes);
    GrMaterialHeader header{};
    ASSERT_TRUE(GrMaterialReadHeader(chunk, bytes, &header));
    EXPECT_EQ(header.texArrayRange, 3u);
    EXPECT_EQ(header.textureCount, 2u);
    EXPECT_EQ(header.texTransformRange, 1u);
    // Sort code and flags are translated: code 4 in the file becomes sort order 7, and 0x81
    // becomes two other bits.
    EXPECT_EQ(header.sortOrder, 7u);
    EXPECT_EQ(header.shaderFlags, 0x4000u | 0x4000000u);
    EXPECT_EQ(header.cubeMask, 2u);
    EXPECT_EQ(header.textureMasks[3], 0xFu);
    // All 32 bytes are required: 31 are refused, and so is a bare chunk head.
    EXPECT_FALSE(GrMaterialReadHeader(chunk, bytes - 1, &header));
    EXPECT_FALSE(GrMaterialReadHeader(chunk, 8, &header));
}

TEST(GrMaterialBlockTest, SortCodesAndFileCodes) {
    // File codes are not engine values and do not keep their order. Codes past the known ones fall
    // back, to sort order 2 (12 and 255 here) and to texOp 0 (16 here).
    EXPECT_EQ(GrMaterialFileSortOrder(4), 7u);
    EXPECT_EQ(GrMaterialFileSortOrder(11), 9u);
    EXPECT_EQ(GrMaterialFileSortOrder(12), 2u);
    EXPECT_EQ(GrMaterialFileSortOrder(255), 2u);
    EXPECT_EQ(GrMaterialFileTexOp(6), 7u);
    EXPECT_EQ(GrMaterialFileTexOp(15), 6u);
    EXPECT_EQ(GrMaterialFileTexOp(16), 0u);
    struct Case {
        uint32_t file;
        uint32_t flags;
    };
    // Bits move between file and engine: 0x4 comes out as 0x8, and 0x200000 as 0x4. An argument
    // survives only with exactly one argument bit and one input, so the third to fifth rows give
    // 0.
    const Case cases[] = {
        {0x1 | 0x4, 0x1 | 0x8},             // argument with a constant colour
        {0x200000 | 0x8, 0x4 | 0x10},       // modulate 2x with a constant alpha
        {0x1 | 0x2 | 0x4, 0},               // two arguments: none, and no inputs
        {0x1 | 0x4 | 0x10, 0},              // two colour inputs, so no input left: no argument
        {0x4, 0},                           // an input without an argument
        {0x4000 | 0x10000 | 0x20000 | 0x100000 | 0x800000, 0x8000 | 0x20000 | 0x40000 | 0x200000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GrMaterialFileTexFlags(c.file), c.flags) << std::hex << c.file;
}

TEST(GrMaterialBlockTest, TheLayerProgramIsReadWithinItsChunk) {
    Bytes block = Block();
    Chunk(&block, "GRSN", Layers(2, {0, 12}, {0, 0x2 | 0x4}));
    uint32_t bytes = 0;
    const uint8_t* chunk = GrMaterialBlockFindChunk(block.data(), uint32_t(block.size()), MMAT_CHUNK_LAYERS, &bytes);
    GrMaterialLayers layers;
    ASSERT_TRUE(GrMaterialReadLayers(chunk, bytes, &layers));
    // Reading converts as it copies: op 12 becomes 13, flag 0x4 becomes 0x8 and texArray -5
    // becomes -2.
    EXPECT_EQ(layers.texOps, (std::vector<uint32_t>{0, 13}));
    EXPECT_EQ(layers.texFlags, (std::vector<uint32_t>{0, 0x2 | 0x8}));
    EXPECT_EQ(layers.texArrays, (std::vector<int32_t>{-2, -2}));
    EXPECT_EQ(layers.texLayers, (std::vector<int32_t>{0, 1}));

    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    // The count sits at 8 and the five offsets at 12 to 28, each relative to its own field. With
    // two layers the arrays fill bytes 32 to 72, so the last one starts at 64 and its offset is 64
    // - 28 = 36. An offset of 37 makes it end at 73, and -13 at field 12 points to byte -1. The
    // count near 4 G would wrap if multiplied by 4 in 32 bits.
    const Case cases[] = {
        {"a layer count past the arrays", 8, 3},
        {"a layer count near 4 G", 8, 0xFFFFFFFF},
        {"an offset before the chunk", 12, uint32_t(-13)},
        {"an offset past the chunk", 28, 1000},
        {"an array that runs off the end by a byte", 28, 37},
    };
    for (const Case& c : cases) {
        Bytes bad(chunk, chunk + bytes);
        EndianStore32(bad.data() + c.at, c.value);
        EXPECT_FALSE(GrMaterialReadLayers(bad.data(), uint32_t(bad.size()), &layers)) << c.what;
        // The layers still hold the earlier good program on the first pass, so this shows that a
        // failed read clears them.
        EXPECT_TRUE(layers.texOps.empty()) << c.what;
    }
    // The fixed part takes 32 bytes: chunk head, count and five offsets.
    EXPECT_FALSE(GrMaterialReadLayers(chunk, 31, &layers));
}

TEST(GrMaterialBlockTest, ABuiltInBlockIsWrittenAsTheFileHasIt) {
    const GrMaterialBlockHeader header{2, 4, 3, 4};
    // A row holds op, texArray, texTransform, flags and texLayer of one layer. The file keeps five
    // arrays instead, so the expected block lists the same numbers by column, and op 12 stays 12
    // because rows already hold file codes.
    const std::vector<GrMaterialBlockLayer> rows{{0, -1, 1, 0x400 | 0x800, 1}, {6, 0, -1, 0xC0, 3}, {12, 1, 2, 0, 0}};
    GrMmatHeader h;
    h.texArrayRange = 2;
    h.textureCount = 4;
    h.texTransformRange = 3;
    h.sortCode = 4;
    Bytes expected = Block();
    Chunk(&expected, "GRMT", GrMmatHeaderData(h));
    Chunk(&expected, "GRSN", GrMmatLayers(3, {0, 6, 12}, {0x400 | 0x800, 0xC0, 0}, {-1, 0, 1}, {1, -1, 2}, {1, 3, 0}));
    const Bytes block = GrMaterialBlockWrite(header, rows);
    EXPECT_EQ(block, expected);

    // ... and reads back through the loader's own readers.
    ASSERT_EQ(GrMaterialBlockCheck(block.data(), uint32_t(block.size())), nullptr);
    uint32_t bytes = 0;
    const uint8_t* chunk = GrMaterialBlockFindChunk(block.data(), uint32_t(block.size()), MMAT_CHUNK_LAYERS, &bytes);
    GrMaterialLayers layers;
    ASSERT_TRUE(GrMaterialReadLayers(chunk, bytes, &layers));
    // Transform slots and texture layers come back unchanged, with -1 still standing for no
    // transform.
    EXPECT_EQ(layers.texTransforms, (std::vector<int32_t>{1, -1, 2}));
    EXPECT_EQ(layers.texLayers, (std::vector<int32_t>{1, 3, 0}));
}

}  // namespace
