/*
 * Tests the chunk container through its public calls: the type check, parsing, reading, writing
 * and the lock rules. Images are built by hand with Header and PutChunk, independently of the code
 * under test, and read back through Chunk for one chunk or Write for the whole file. Since Write
 * gives plain bytes, one comparison covers order, sizes and contents.
 */
#include "base/services/riff.h"

#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log_testing.h"
#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Shifts the bytes out lowest first, so the result is little-endian on every host: 5 becomes 05 00
// 00 00.
void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

Bytes Header(uint8_t type) { return {'f', 'f', 'w', 'm', type}; }

void PutChunk(Bytes& b, uint32_t id, const std::string& data) {
    PutU32(b, id);
    PutU32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
}

std::string Chunk(HRiff riff, uint32_t id) {
    // Starts at a value no miss may leave behind, so the check below proves that a failed lock
    // sets the size to 0.
    unsigned bytes = 99;
    const uint8_t* data = RiffChunkLock(riff, id, &bytes);
    // A null result took no lock, so this path skips RiffChunkUnlock, which asserts on a chunk
    // that is missing or not locked.
    if (!data) {
        EXPECT_EQ(bytes, 0u);
        return "<none>";
    }
    std::string text(reinterpret_cast<const char*>(data), bytes);
    RiffChunkUnlock(riff, id);
    return text;
}

Bytes Write(HRiff riff) {
    TArray<uint8_t> out;
    RiffWrite(riff, &out);
    return Bytes(out.begin(), out.end());
}

// Four bytes are one short of the header, types 0 and 9 lie just outside the valid range, and the
// last image holds the signature in reversed byte order.
TEST(Riff, GetTypeTable) {
    struct Case {
        Bytes image;
        uint8_t type;
    };
    const Case cases[] = {
        {{'f', 'f', 'w', 'm'}, 0},           // four bytes
        {Header(9), 0},                      // a type above 8
        {Header(8), 8},
        {Header(1), 1},
        {Header(0), 0},
        {{'f', 'f', 'w', 'x', 1}, 0},
        {{'m', 'w', 'f', 'f', 1}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RiffGetType(unsigned(c.image.size()), c.image.data()), c.type);
}

TEST(Riff, ParsesChunksAndSkipsEmptyOnes) {
    Bytes image = Header(7);
    PutChunk(image, 1, "one");
    PutChunk(image, 2, "");
    PutChunk(image, 3, "three");
    // Must exist before RiffOpen, since the line about chunk 2 is logged while the image is
    // parsed.
    LogCapture log;
    HRiff riff = RiffOpen(0, unsigned(image.size()), image.data());
    EXPECT_EQ(Chunk(riff, 1), "one");
    EXPECT_EQ(Chunk(riff, 2), "<none>");
    EXPECT_EQ(Chunk(riff, 3), "three");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].severity, 1);
    EXPECT_EQ(log.Lines()[0].text, u"Riff: Discarding zero byte chunk 2");
    EXPECT_EQ(Write(riff), [] {
        Bytes b = Header(7);
        PutChunk(b, 1, "one");
        PutChunk(b, 3, "three");
        return b;
    }());
    HandleClose(riff);
}

TEST(Riff, TruncatedTailsAreDropped) {
    Bytes whole = Header(2);
    PutChunk(whole, 10, "first");
    PutChunk(whole, 11, "second");
    // File header 5, chunk header 8 and data 5 make 18. The whole image has 32 bytes, so the cuts
    // run from 18, where nothing of the second chunk is left, to 31, one data byte short.
    size_t firstEnd = 5 + 8 + 5;
    for (size_t cut = firstEnd; cut < whole.size(); ++cut) {  // inside the header or the data of the second
        Bytes image(whole.begin(), whole.begin() + cut);
        HRiff riff = RiffOpen(0, unsigned(image.size()), image.data());
        EXPECT_EQ(Chunk(riff, 10), "first");
        EXPECT_EQ(Chunk(riff, 11), "<none>") << cut;
        EXPECT_EQ(Write(riff).size(), firstEnd);
        HandleClose(riff);
    }
    // A size that would pass the end of the image, however large.
    Bytes image = Header(2);
    PutU32(image, 5);
    // Added to the data offset 13 in 32 bits, this size wraps round to 5, which seems to lie
    // inside the 14-byte image. Only a comparison with the bytes that remain catches it.
    PutU32(image, 0xFFFFFFF8u);
    image.push_back(0);
    HRiff riff = RiffOpen(0, unsigned(image.size()), image.data());
    EXPECT_EQ(Chunk(riff, 5), "<none>");
    HandleClose(riff);
}

TEST(Riff, RepeatedIdKeepsFirstPlaceAndLastData) {
    Bytes image = Header(3);
    PutChunk(image, 5, "a");
    PutChunk(image, 9, "bb");
    PutChunk(image, 5, "ccc");
    PutChunk(image, 1, "d");
    // With no copy made, image has to stay alive and unchanged until HandleClose.
    HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, unsigned(image.size()), image.data());
    EXPECT_EQ(Chunk(riff, 5), "ccc");
    Bytes expect = Header(3);
    PutChunk(expect, 5, "ccc");
    PutChunk(expect, 9, "bb");
    PutChunk(expect, 1, "d");
    EXPECT_EQ(Write(riff), expect);  // first-appearance order, the id counted once
    HandleClose(riff);
}

TEST(Riff, WriteAndRewrite) {
    HRiff riff = RiffCreate(7);
    TArray<uint8_t>* buffer = RiffChunkLockWrite(riff, 1);
    for (int i = 0; i < 10; ++i)
        buffer->Add(uint8_t('0' + i));
    RiffChunkUnlockWrite(riff, 1);
    EXPECT_EQ(Write(riff).size(), 5u + 8u + 10u);

    buffer = RiffChunkLockWrite(riff, 1);
    // Locking for write again hands back an empty buffer, so none of the ten digits may survive
    // into the second version.
    EXPECT_EQ(buffer->Count(), 0u);
    for (int i = 0; i < 4; ++i)
        buffer->Add(uint8_t('a' + i));
    RiffChunkUnlockWrite(riff, 1);
    Bytes expect = Header(7);
    PutChunk(expect, 1, "abcd");
    EXPECT_EQ(Write(riff), expect);

    // A chunk written empty is not written out and cannot be locked.
    RiffChunkLockWrite(riff, 2);
    RiffChunkUnlockWrite(riff, 2);
    EXPECT_EQ(Chunk(riff, 2), "<none>");
    EXPECT_EQ(Write(riff), expect);

    // Writing appends to what the buffer holds.
    TArray<uint8_t> out;
    out.Add(0xEE);
    RiffWrite(riff, &out);
    EXPECT_EQ(out.Count(), 1 + expect.size());
    EXPECT_EQ(out[0], 0xEE);
    HandleClose(riff);
}

TEST(Riff, OpenedImagesRewriteInPlaceOrder) {
    Bytes image = Header(4);
    PutChunk(image, 30, "x");
    PutChunk(image, 20, "yy");
    PutChunk(image, 10, "zzz");
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, unsigned(image.size()), image.data());
    TArray<uint8_t>* buffer = RiffChunkLockWrite(riff, 20);
    buffer->Add('Q');
    RiffChunkUnlockWrite(riff, 20);
    RiffChunkLockWrite(riff, 40)->Add('N');
    RiffChunkUnlockWrite(riff, 40);
    Bytes expect = Header(4);
    // Chunk 20 keeps its second place though its data shrank from two bytes to one, the new chunk
    // 40 goes last, and the untouched chunks keep the data of the opened image.
    PutChunk(expect, 30, "x");
    PutChunk(expect, 20, "Q");
    PutChunk(expect, 10, "zzz");
    PutChunk(expect, 40, "N");
    EXPECT_EQ(Write(riff), expect);
    HandleClose(riff);
}

TEST(Riff, LockRulesAreProgramInvariants) {
    Bytes image = Header(1);
    PutChunk(image, 1, "data");
    HRiff readOnly = RiffOpen(0, unsigned(image.size()), image.data());
    EXPECT_ASSERT(RiffChunkLockWrite(readOnly, 1), "riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)");
    // Chunk 1 exists but holds no read lock, while id 7 in the next line is not found at all, so a
    // different assertion fires.
    EXPECT_ASSERT(RiffChunkUnlock(readOnly, 1), "chunk->readLock");
    EXPECT_ASSERT(RiffChunkUnlock(readOnly, 7), "chunk");
    HandleClose(readOnly);

    HRiff append = RiffOpen(RIFF_CREATE_APPEND, unsigned(image.size()), image.data());
    EXPECT_ASSERT(RiffChunkLockWrite(append, 1), "!(riff->flags & RIFF_CREATE_APPEND)");
    RiffChunkLockWrite(append, 2)->Add(1);
    RiffChunkUnlockWrite(append, 2);
    HandleClose(append);

    HRiff writable = RiffOpen(RIFF_CREATE_WRITE, unsigned(image.size()), image.data());
    unsigned bytes;
    // Read and write locks on one chunk exclude each other, which is tried in both directions. The
    // write lock taken last is still held when the handle is closed.
    RiffChunkLock(writable, 1, &bytes);
    EXPECT_ASSERT(RiffChunkLockWrite(writable, 1), "!chunk->readLock");
    RiffChunkUnlock(writable, 1);
    RiffChunkLockWrite(writable, 1);
    EXPECT_ASSERT(RiffChunkLock(writable, 1, &bytes), "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
    EXPECT_ASSERT(RiffChunkUnlockWrite(writable, 3), "chunk");
    HandleClose(writable);

    Bytes bad = {'f', 'f', 'w', 'x', 1};
    // Five bytes are enough to reach the signature check; with four the image is refused before
    // that.
    EXPECT_ASSERT(RiffOpen(0, 5, bad.data()), "hdr->signature == RIFF_SIGNATURE");
    EXPECT_ASSERT(RiffOpen(0, 4, bad.data()), "hdr");
    EXPECT_ASSERT(RiffCreate(0), "type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
}

}  // namespace
