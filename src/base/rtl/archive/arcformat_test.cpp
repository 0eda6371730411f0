/*
 * Pins the archive's byte layout against values written out by hand, so that a coder and its
 * decoder cannot change together unnoticed. One test compares a whole new archive with an image
 * built from literal offsets; the others take the header, entry, slot and trailer coders and the
 * generation arithmetic one at a time. Tables of cases cover the limits at which headers and
 * trailers are accepted or refused.
 */
#include "base/rtl/archive/arcformat.h"

#include "base/rtl/archive/arc_test_util.h"
#include "base/rtl/math/crc.h"
#include "testing/zv_test.h"

#include <cstring>

using namespace arctest;

namespace {

// A freshly created archive, written down byte by byte from the layout.
Bytes ExpectedNewImage() {
    // 896 is the 512-byte header block plus the 384-byte table; the image ends with the table and
    // is not padded to a full block.
    Bytes image(896, 0);
    const uint8_t magic[4] = {0x33, 'M', 'W', 0x1A};
    std::memcpy(image.data(), magic, 4);
    Put32(&image, 4, 32);
    Put32(&image, 8, 512);
    // The sum reads the twelve bytes just written, so the magic and both sizes must be in place
    // first.
    Put32(&image, 12, CrcCompute(0, image.data(), 12));
    Put64(&image, 16, 512);    // file table
    Put32(&image, 24, 384);    // 16 entries
    Put32(&image, 28, 0);      // no modification in progress once committed

    const uint64_t mft = 512;
    Put32(&image, mft + 0, 0x1A74664D);
    Put32(&image, mft + 4, 1);     // generation
    Put32(&image, mft + 12, 16);   // entries
    // Entry 1: the header.
    Put64(&image, mft + 24, 0);
    Put32(&image, mft + 24 + 8, 32);
    // Byte 14 of an entry holds the flags, and 3 means used and first stream.
    image[mft + 24 + 14] = 3;
    // Entry 2: an empty directory.
    image[mft + 48 + 14] = 3;
    // Entry 3: the table itself, with the checksum of entries 0-2 and 4-15.
    Put64(&image, mft + 72, 512);
    Put32(&image, mft + 72 + 8, 384);
    image[mft + 72 + 14] = 3;
    // Entry 3 holds this checksum, so its own bytes 72 to 95 are left out: the sum runs over 0 to
    // 71 and continues from 96 to 383. It comes last because the other entries must be final by
    // then.
    uint32_t crc = CrcCompute(0, image.data() + mft, 72);
    crc = CrcCompute(crc, image.data() + mft + 96, 384 - 96);
    // The checksum field is at byte 20 of the entry, which is byte 92 of the table.
    Put32(&image, mft + 72 + 20, crc);
    return image;
}

}  // namespace

TEST(ArcFormat, NewArchiveIsByteExact) {
    CArcMemDisk disk;
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    disk.DeliverAll();
    EXPECT_EQ(disk.Image(), ExpectedNewImage());
    EXPECT_EQ(Status(disk.Archive()).committedGeneration, 1u);
    EXPECT_TRUE(Status(disk.Archive()).created);
    // Closing an archive with nothing in it leaves it as it is.
    uint64_t end = 0;
    disk.Close(&end);
    // The end is counted in whole blocks: the table stops at 896, which rounds up to 1024, beyond
    // the image's own length.
    EXPECT_EQ(end, 1024u);
    EXPECT_EQ(disk.Image(), ExpectedNewImage());
}

TEST(ArcFormat, HeaderCodec) {
    ArcHeader header{};
    header.mftOffset = 0x123456789A00;
    header.mftSize = 0x4800;
    header.flags = 3;
    // Called after the tail fields are set, to show that it leaves them alone; the decoded copy is
    // compared with them below.
    ArcHeaderInit(&header, 512);
    uint8_t bytes[32];
    ArcEncodeHeader(header, bytes);
    EXPECT_TRUE(ArcHeaderIsValid(bytes));
    ArcHeader back{};
    ArcDecodeHeader(bytes, &back);
    EXPECT_EQ(back.mftOffset, header.mftOffset);
    EXPECT_EQ(back.mftSize, header.mftSize);
    EXPECT_EQ(back.flags, 3u);
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[16], 0x00);
    // The offset 0x123456789A00 is stored low byte first, so byte 16 is 00 and byte 17 is 9A.
    EXPECT_EQ(bytes[17], 0x9A);

    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
        bool fixChecksum;
        bool valid;
    };
    // Each case overwrites one 32-bit field of a valid header. The wrong magic value is stored as
    // 34 4D 57 1A, which differs from the right one only in its first byte.
    const Case cases[] = {
        {"wrong checksum", 12, 0xDEADBEEF, false, false},
        {"block size 0", 8, 0, true, false},
        {"block size 3", 8, 3, true, false},
        {"block size 131072", 8, 131072, true, false},
        {"block size 1", 8, 1, true, true},
        {"block size 65536", 8, 65536, true, true},
        {"header size 31", 4, 31, true, false},
        {"header size 64", 4, 64, true, true},
        {"wrong magic", 0, 0x1A574D34, true, false},
        {"tail ignored by the checksum", 28, 0xFFFFFFFF, false, true},
    };
    for (const Case& c : cases) {
        uint8_t copy[32];
        std::memcpy(copy, bytes, 32);
        for (int i = 0; i < 4; ++i)
            copy[c.at + i] = uint8_t(c.value >> (8 * i));
        // With the checksum recomputed, a refusal must come from the changed field itself and not
        // from a stale sum.
        if (c.fixChecksum) {
            uint32_t crc = CrcCompute(0, copy, 12);
            for (int i = 0; i < 4; ++i)
                copy[12 + i] = uint8_t(crc >> (8 * i));
        }
        EXPECT_EQ(ArcHeaderIsValid(copy), c.valid) << c.what;
    }
}

TEST(ArcFormat, EntryCodec) {
    ArcEntry entry{};
    entry.alloc.offset = 0x0102030405060708ull;
    entry.alloc.size = 0x11121314;
    entry.alloc.extraBytes = 0x2122;
    entry.alloc.flags = 3;
    entry.alloc.stream = 0x44;
    entry.alloc.nextStream = 0x51525354;
    entry.alloc.crc = 0x61626364;
    uint8_t bytes[24];
    // Index 17 stands for an ordinary stream entry. The field values have distinct bytes, so a
    // swapped field or byte order shows up in the comparison.
    ArcEncodeEntry(entry, 17, bytes);
    const uint8_t expected[24] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x14, 0x13, 0x12, 0x11,
                                  0x22, 0x21, 0x03, 0x44, 0x54, 0x53, 0x52, 0x51, 0x64, 0x63, 0x62, 0x61};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 24));
    ArcEntry back{};
    ArcDecodeEntry(bytes, 17, &back);
    // Comparing raw memory works because the fields of ArcAlloc fill its 24 bytes without padding.
    EXPECT_EQ(0, std::memcmp(&back, &entry, 24));

    ArcEntry descriptor{};
    descriptor.descriptor.signature = ARC_SIGNATURE;
    descriptor.descriptor.generation = 7;
    descriptor.descriptor.count = 16;
    ArcEncodeEntry(descriptor, ARC_INDEX_DESCRIPTOR, bytes);
    // The signature 0x1A74664D stored low byte first reads as the letters Mft followed by 1A.
    EXPECT_EQ(0, std::memcmp(bytes, "Mft\x1A", 4));
    EXPECT_EQ(bytes[4], 7);
    EXPECT_EQ(bytes[12], 16);

    ArcSlot slot{0x01020304, 0x11};
    uint8_t slotBytes[8];
    ArcEncodeSlot(slot, slotBytes);
    const uint8_t expectedSlot[8] = {4, 3, 2, 1, 0x11, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(slotBytes, expectedSlot, 8));
}

TEST(ArcFormat, Generations) {
    EXPECT_EQ(ArcNextGeneration(0xFFFFFFFF), 1u);
    EXPECT_EQ(ArcNextGeneration(0), 1u);
    EXPECT_EQ(ArcNextGeneration(41), 42u);
    // 1 minus 0xFFFFFFFF is 2 in 32-bit arithmetic, which is positive, so 1 counts as newer across
    // the wrap. The reverse gives -2.
    EXPECT_TRUE(ArcGenerationIsNewer(1, 0xFFFFFFFF));
    EXPECT_FALSE(ArcGenerationIsNewer(0xFFFFFFFF, 1));
    EXPECT_FALSE(ArcGenerationIsNewer(5, 5));
}

TEST(ArcFormat, Trailer) {
    struct Case {
        const char* what;
        Bytes trailer;
        bool ok;
        uint32_t size;
    };
    uint8_t compressed[8];
    ArcTrailerEncodeCompressed(1000, compressed);
    const Bytes one(compressed, compressed + 8);
    // Read as one little-endian word, the record size 8 is the low half and the type 0x8001 the
    // high half.
    EXPECT_EQ(Get32(one, 0), 0x80010008u);
    // The first two bytes of a record are its size and the next two its type, low byte first, so
    // 2, 0x80 is type 0x8002: unknown, with the top bit set.
    const Case cases[] = {
        {"none", {}, true, 0},
        {"compressed", one, true, 1000},
        {"size 0 means stored", {8, 0, 1, 0x80, 0, 0, 0, 0}, true, 0},
        {"unknown optional record skipped", {6, 0, 0x22, 0x00, 9, 9, 8, 0, 1, 0x80, 5, 0, 0, 0}, true, 5},
        {"last of two counts", {8, 0, 1, 0x80, 1, 0, 0, 0, 8, 0, 1, 0x80, 2, 0, 0, 0}, true, 2},
        {"unknown required type", {4, 0, 0x02, 0x80}, false, 0},
        {"compressed record of 12 bytes", {12, 0, 1, 0x80, 1, 0, 0, 0, 0, 0, 0, 0}, false, 0},
        {"record size below its head", {2, 0, 0x22, 0x00}, false, 0},
        {"record size 0", {0, 0, 0x22, 0x00}, false, 0},
        {"record past the end", {10, 0, 1, 0x80, 1, 0, 0, 0}, false, 0},
        {"head cut short", {8, 0, 1, 0x80, 1, 0, 0, 0, 4, 0}, false, 0},
    };
    for (const Case& c : cases) {
        // Starting from a value no case expects shows that the parser sets the output even when
        // the trailer is empty.
        uint32_t size = 0xFFFF;
        EXPECT_EQ(ArcTrailerParse(c.trailer.data(), uint32_t(c.trailer.size()), &size), c.ok) << c.what;
        // The size is compared only on success, since a failed parse may leave a value from an
        // earlier record.
        if (c.ok) {
            EXPECT_EQ(size, c.size) << c.what;
        }
    }
}
