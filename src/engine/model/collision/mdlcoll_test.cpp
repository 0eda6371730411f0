/*
 * Each test assembles a chunk file image in memory from plain 32-bit words, hands it to one of two
 * readers and checks what comes out. One reader fills two class flags and appends shape and
 * cylinder records; the other appends plane groups as parallel kinds and counts plus one flat
 * plane list. The words are written through the Riff calls, so a case controls the contents of
 * each chunk while the container around it stays well formed. Bad input is expected to yield zero
 * flags or fewer groups, while a null output array is expected to assert.
 */
#include "engine/model/collision/mdlcoll.h"

#include "base/rtl/shared/handle.h"
#include "base/services/riff.h"
#include "engine/model/file/mdlfile.h"
#include "testing/zv_test.h"

#include <bit>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

using Words = std::vector<uint32_t>;

// Appends the word low byte first whatever the host's order: 0x01020304 goes out as 04 03 02 01.
void Put(TArray<uint8_t>* out, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        out->Add(uint8_t(word >> (8 * i)));
}

// A chunk file of the given type with each chunk's words.
std::vector<uint8_t> MakeFile(uint8_t type, std::initializer_list<std::pair<uint32_t, Words>> chunks) {
    // The chunk words are taken as they are, without any check, so a case can state a version or
    // count that its data does not bear out.
    HRiff riff = RiffCreate(type);
    for (const auto& [id, words] : chunks) {
        TArray<uint8_t>* data = RiffChunkLockWrite(riff, id);
        for (uint32_t w : words)
            Put(data, w);
        RiffChunkUnlockWrite(riff, id);
    }
    TArray<uint8_t> buffer;
    RiffWrite(riff, &buffer);
    // RiffWrite has filled the buffer by now, so the handle can be closed before the bytes are
    // copied out.
    HandleClose(riff);
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// Gives the bit pattern of a float, so that floats can stand in a list of words.
uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }

// The count is what the header claims and records is what really follows, at four words each.
// Records(2, 3, 2, 1) claims three records but holds only two, which makes a short chunk.
Words Records(uint32_t version, uint32_t count, uint32_t records, uint32_t seed) {
    Words w{version, count};
    for (uint32_t i = 0; i < records * 4; ++i)
        w.push_back(seed + i);
    return w;
}

// Takes word i of a record, with i from 0 to 3; memcpy avoids reading the byte array through a
// pointer of another type.
uint32_t Word(const MdlCollisionRecord& r, uint32_t i) {
    uint32_t v;
    std::memcpy(&v, r.bytes + 4 * i, 4);
    return v;
}

TEST(ModelCollision, ReadsFlagsShapesAndCylindersAfterWhatIsThere) {
    const std::vector<uint8_t> file =
        MakeFile(MDL_RIFF_TYPE, {{MDL_CHUNK_COLLISION_CLASS, {1, 0x22, 0x33}},
                                 {MDL_CHUNK_COLLISION_SHAPES, Records(2, 2, 2, 100)},
                                 {MDL_CHUNK_COLLISION_CYLINDERS, Records(1, 1, 1, 500)}});
    // Neither flag is expected to be 7, so a flag the reader failed to write shows up.
    uint32_t skel = 7, geom = 7;
    TArray<MdlCollisionRecord> shapes, cylinders;
    // One record is there beforehand: the reader must append after it, which gives three shapes
    // and puts the first one read at index 1.
    shapes.Add(MdlCollisionRecord{});
    ModelReadCollisionImage(file.data(), uint32_t(file.size()), &skel, &geom, &shapes, &cylinders);
    // After the version the class chunk holds the geometry flags first and the skeleton flags
    // second, the reverse of the parameter order.
    EXPECT_EQ(skel, 0x33u);
    EXPECT_EQ(geom, 0x22u);
    ASSERT_EQ(shapes.Count(), 3u);
    EXPECT_EQ(Word(shapes[1], 0), 100u);
    // The second record read starts at 100 + 4, so its word 3 is 107.
    EXPECT_EQ(Word(shapes[2], 3), 107u);
    ASSERT_EQ(cylinders.Count(), 1u);
    EXPECT_EQ(Word(cylinders[0], 2), 502u);
}

// Malformed chunks leave the arrays as they were and the flags 0.
TEST(ModelCollision, MalformedChunksReadNothing) {
    // In "counts that wrap", 0x10000001 records of 16 bytes come to 0x100000010 bytes, which is 16
    // in 32 bits: exactly the one record present. A size check done in 32 bits would accept that
    // count.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"wrong type", MakeFile(3, {{MDL_CHUNK_COLLISION_CLASS, {1, 5, 6}},
                                    {MDL_CHUNK_COLLISION_SHAPES, Records(2, 1, 1, 1)}})},
        {"wrong versions", MakeFile(MDL_RIFF_TYPE, {{MDL_CHUNK_COLLISION_CLASS, {2, 5, 6}},
                                                    {MDL_CHUNK_COLLISION_SHAPES, Records(1, 1, 1, 1)},
                                                    {MDL_CHUNK_COLLISION_CYLINDERS, Records(2, 1, 1, 1)}})},
        {"short chunks", MakeFile(MDL_RIFF_TYPE, {{MDL_CHUNK_COLLISION_CLASS, {1, 5}},
                                                  {MDL_CHUNK_COLLISION_SHAPES, Records(2, 3, 2, 1)},
                                                  {MDL_CHUNK_COLLISION_CYLINDERS, Records(1, 2, 1, 1)}})},
        {"counts that wrap", MakeFile(MDL_RIFF_TYPE, {{MDL_CHUNK_COLLISION_SHAPES, Records(2, 0x10000001, 1, 1)},
                                                      {MDL_CHUNK_COLLISION_CYLINDERS, Records(1, 0xFFFFFFFF, 1, 1)}})},
        {"zero counts", MakeFile(MDL_RIFF_TYPE, {{MDL_CHUNK_COLLISION_SHAPES, Records(2, 0, 1, 1)},
                                                 {MDL_CHUNK_COLLISION_CYLINDERS, Records(1, 0, 1, 1)}})},
        {"no chunks", MakeFile(MDL_RIFF_TYPE, {})},
        {"not a chunk file", std::vector<uint8_t>{1, 2, 3}},
    };
    for (const auto& c : cases) {
        // The flags start at 7 and must end at 0, so the reader has to clear them even when it
        // finds no chunk or no valid file.
        uint32_t skel = 7, geom = 7;
        TArray<MdlCollisionRecord> shapes, cylinders;
        ModelReadCollisionImage(c.file.data(), uint32_t(c.file.size()), &skel, &geom, &shapes, &cylinders);
        EXPECT_EQ(skel, 0u) << c.what;
        EXPECT_EQ(geom, 0u) << c.what;
        EXPECT_EQ(shapes.Count(), 0u) << c.what;
        EXPECT_EQ(cylinders.Count(), 0u) << c.what;
    }
}

TEST(ModelCollision, PlaneGroupsMapTheirKinds) {
    // Version 1 and four groups; each group is a kind, a plane count and four floats per plane.
    Words chunk{1, 4};
    for (uint32_t kind : {3u, 0u, 5u, 4u}) {
        chunk.push_back(kind);
        chunk.push_back(2);
        for (uint32_t p = 0; p < 2; ++p)
            for (float v : {float(kind), 1.0f, 2.0f, float(p)})
                chunk.push_back(F(v));
    }
    const std::vector<uint8_t> file = MakeFile(MDL_RIFF_TYPE, {{MDL_CHUNK_PLANES, chunk}});
    TArray<uint32_t> kinds, counts;
    TArray<CPlane> planes;
    ModelReadPlanesImage(file.data(), uint32_t(file.size()), &kinds, &counts, &planes);
    // Kind 5 is not in the format: its group is skipped, the next one read.
    ASSERT_EQ(kinds.Count(), 3u);
    // Kinds 3, 0 and 4 come out as 4, 12 and 8, in file order.
    EXPECT_EQ(kinds[0], 4u);
    EXPECT_EQ(kinds[1], 12u);
    EXPECT_EQ(kinds[2], 8u);
    EXPECT_EQ(counts[2], 2u);
    // Three groups of two planes are kept, so the skipped group adds no planes either. Index 4 is
    // the first plane of the kind 4 group, whose nx is its kind.
    ASSERT_EQ(planes.Count(), 6u);
    EXPECT_EQ(planes[4].nx, 4.0f);
    EXPECT_EQ(planes[5].d, 1.0f);
    EXPECT_ASSERT(ModelReadPlanesImage(file.data(), uint32_t(file.size()), nullptr, &counts, &planes), "flags");
}

TEST(ModelCollision, PlaneGroupsStopWhereTheChunkEnds) {
    // A group counts only if all its planes fit. In the first case the second group promises one
    // plane but has one float left, so one group remains. A count of 0x20000000 planes of 16 bytes
    // would wrap to 0 in 32 bits, and must still be refused. The 900 claimed groups end after two
    // empty ones, which are both kept.
    const struct {
        const char* what;
        Words chunk;
        uint32_t groups;
    } cases[] = {
        {"second group cut", {1, 2, 1, 1, F(1), F(2), F(3), F(4), 2, 1, F(1)}, 1},
        {"count beyond the chunk", {1, 2, 1, 0x20000000, F(1), F(2), F(3), F(4)}, 0},
        {"more groups than bytes", {1, 900, 1, 0, 2, 0}, 2},
        {"wrong version", {2, 1, 1, 0}, 0},
        {"no groups", {1, 0, 1, 0}, 0},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> file = MakeFile(MDL_RIFF_TYPE, {{MDL_CHUNK_PLANES, c.chunk}});
        TArray<uint32_t> kinds, counts;
        TArray<CPlane> planes;
        ModelReadPlanesImage(file.data(), uint32_t(file.size()), &kinds, &counts, &planes);
        EXPECT_EQ(kinds.Count(), c.groups) << c.what;
        // The counts must add up to the planes read, so a group that was cut off may not leave
        // stray planes behind.
        uint32_t total = 0;
        for (uint32_t n : counts)
            total += n;
        EXPECT_EQ(planes.Count(), total) << c.what;
    }
}

}  // namespace
