/*
 * Round-trips tagged records through the writers and readers in the Raw, Stripped and Bloated
 * stages, cuts a Bloated buffer at each possible length, and runs single headers through a table
 * of cases. WriteRecords builds the bytes that the first two tests read back: a tag 7 record with
 * three body bytes, an empty tag 0 record and the end record. The last test checks how a chunk id
 * is packed and that too large a kind asserts.
 */
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mschunk.h"

#include "testing/zv_test.h"

#include <vector>

namespace {

// Two records and the end record, written in a stage.
std::vector<uint8_t> WriteRecords(uint32_t stage) {
    TArray<uint8_t> buffer;
    uint32_t lengthPos = 0;
    MsChunkWriteTag(stage, 7, 0, stage == MAP_STAGE_STRIP ? nullptr : &lengthPos, &buffer);
    const uint8_t body[] = {1, 2, 3};
    buffer.Append(body, 3);
    // The length goes in as 0 and is patched once the body stands behind it; a Stripped record has
    // no length field to patch.
    if (stage != MAP_STAGE_STRIP)
        MsChunkPatchLength(stage, lengthPos, &buffer);
    MsChunkWriteTag(stage, 0, 0, nullptr, &buffer);
    MsChunkWriteTag(stage, MS_CHUNK_TAG_END, 0, nullptr, &buffer);
    return std::vector<uint8_t>(buffer.Ptr(), buffer.Term());
}

TEST(MsChunk, RecordsRoundTripInEveryStage) {
    for (uint32_t stage : {MAP_STAGE_RAW, MAP_STAGE_STRIP, MAP_STAGE_BLOATED}) {
        SCOPED_TRACE(stage);
        std::vector<uint8_t> buffer = WriteRecords(stage);
        // Stripped: three tag bytes and three body bytes make 6. Raw and Bloated: three headers of
        // 5 bytes and the same body make 18.
        EXPECT_EQ(buffer.size(), stage == MAP_STAGE_STRIP ? 6u : 18u);
        const uint8_t* cursor = buffer.data();
        const uint8_t* end = buffer.data() + buffer.size();
        uint32_t length = 99;
        uint32_t* lengthOut = stage == MAP_STAGE_STRIP ? nullptr : &length;
        ASSERT_TRUE(MsChunkReadTag(stage, &cursor, end, 7, lengthOut));
        if (lengthOut) {
            EXPECT_EQ(length, 3u);
        }
        EXPECT_EQ(cursor[0], 1);
        // A read stops at the record's first byte, so the caller steps over the body itself.
        cursor += 3;
        uint32_t tag = 0;
        ASSERT_TRUE(MsChunkReadNext(stage, &cursor, end, &tag, lengthOut));
        EXPECT_EQ(tag, 0u);
        if (lengthOut) {
            EXPECT_EQ(length, 0u);
        }
        ASSERT_TRUE(MsChunkReadTag(stage, &cursor, end, MS_CHUNK_TAG_END, lengthOut));
        EXPECT_EQ(cursor, end);
        EXPECT_FALSE(MsChunkReadNext(stage, &cursor, end, &tag, lengthOut));
        EXPECT_FALSE(MsChunkReadTag(stage, &cursor, end, MS_CHUNK_TAG_END, lengthOut));
    }
}

// Every cut of the Bloated records fails the first read that reaches the
// cut, and never moves the cursor past it.
TEST(MsChunk, CutRecordsFailWithoutReadingPastTheEnd) {
    std::vector<uint8_t> whole = WriteRecords(MAP_STAGE_BLOATED);
    for (uint32_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
        const uint8_t* cursor = bytes.data();
        const uint8_t* end = bytes.data() + bytes.size();
        uint32_t records = 0, tag = 0, length = 0;
        while (MsChunkReadNext(MAP_STAGE_BLOATED, &cursor, end, &tag, &length)) {
            ASSERT_LE(length, size_t(end - cursor));
            cursor += length;
            ++records;
        }
        EXPECT_LE(cursor, end);
        // The records end at bytes 8, 13 and 18, and the longest cut keeps 17, so the end record
        // never reads whole.
        EXPECT_LT(records, 3u);
        cursor = bytes.data();
        while (MsChunkSkip(MAP_STAGE_BLOATED, &cursor, end))
            ;
        EXPECT_LE(cursor, end);
    }
}

TEST(MsChunk, HeaderCases) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t tag;
        bool readTag, readNext;
        ptrdiff_t moved;   // by MsChunkReadTag
    };
    const Case cases[] = {
        {"empty", {}, 1, false, false, 0},
        {"four bytes", {1, 0, 0, 0}, 1, false, false, 0},
        {"empty record", {1, 0, 0, 0, 0}, 1, true, true, 5},
        {"other tag", {2, 0, 0, 0, 0}, 1, false, true, 5},
        {"length past the end", {1, 1, 0, 0, 0}, 1, false, false, 5},
        {"huge length", {1, 0xFF, 0xFF, 0xFF, 0xFF, 9}, 1, false, false, 5},
        {"record fits exactly", {1, 2, 0, 0, 0, 8, 9}, 1, true, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t* begin = c.bytes.data();
        const uint8_t* end = begin + c.bytes.size();
        const uint8_t* cursor = begin;
        EXPECT_EQ(MsChunkReadTag(MAP_STAGE_BLOATED, &cursor, end, c.tag, nullptr), c.readTag);
        // The cursor stays put only when the five header bytes are not all there. A wrong tag or a
        // record that does not fit still leaves it 5 bytes on.
        EXPECT_EQ(cursor - begin, c.moved);
        cursor = begin;
        uint32_t tag = 0;
        EXPECT_EQ(MsChunkReadNext(MAP_STAGE_RAW, &cursor, end, &tag, nullptr), c.readNext);
    }
    // Stripped: only the tag; no length may be asked for.
    const uint8_t one[] = {4};
    const uint8_t* cursor = one;
    // The cast only supplies a length pointer that is not null; the assertion is expected before
    // anything is written through it.
    EXPECT_ASSERT(MsChunkReadTag(MAP_STAGE_STRIP, &cursor, one + 1, 4, reinterpret_cast<uint32_t*>(&cursor)),
                  "length == nullptr");
    EXPECT_ASSERT(MsChunkSkip(MAP_STAGE_STRIP, &cursor, one + 1), "stage != MAP_STAGE_STRIP");
    TArray<uint8_t> buffer;
    EXPECT_ASSERT(MsChunkWriteTag(MAP_STAGE_RAW, 256, 0, nullptr, &buffer), "tag < 256");
}

TEST(MsChunk, ChunkIds) {
    // The kind fills the low bits, 12 showing as 0x0C, with type and stage packed above it.
    EXPECT_EQ(MapChunkId(12, MAP_CHUNK_TYPE_DATA, MAP_STAGE_BLOATED), 0x2000000Cu);
    EXPECT_EQ(MapChunkId(4, MAP_CHUNK_TYPE_DEPENDENCIES, MAP_STAGE_STRIP), 0x11000004u);
    EXPECT_ASSERT(MapChunkId(1u << 24, 0, 0), "kind < (1u << MAP_CHUNK_TYPE_SHIFT)");
}

}  // namespace
