/*
 * Tests the summary bytes in both directions. Generated characters go through the encoder and
 * back, and one fixed character is compared with bytes written out by hand. Since the encoder only
 * writes the newest version, Version3 and Version45 build the older layouts byte by byte, and the
 * decoder must lift them to the same flat form. The last test feeds it a table of records that are
 * cut, overfull or of a refused version, next to their smallest valid neighbours.
 */
#include "game/summary/summarycodec.h"

#include "testing/zv_test.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian writers for hand-made fixtures.
void Put16(Bytes* b, uint32_t v) {
    // Low byte first; bits above the sixteenth are dropped, which lets Put32 pass its upper half
    // without a mask.
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}
void Put32(Bytes* b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A part as versions 3 to 5 store it, in four bytes and without flags.
struct OldPart {
    uint16_t id, color;
};

// Version 3: version, map, detail, appearance, a dropped word, key, count at
// 32, then 4-byte parts from 33. Padded to at least 37 bytes, which the
// conversion demands.
Bytes Version3(uint32_t map, uint32_t detail, uint32_t appearance, const uint32_t key[4],
               const std::vector<OldPart>& parts, size_t padTo = 37) {
    Bytes b;
    Put16(&b, 3);
    Put16(&b, map);
    Put32(&b, detail);
    Put32(&b, appearance);
    // A value that is easy to spot: a conversion that took the key from offset 12 instead of 16
    // would put it into the first key word.
    Put32(&b, 0xDEADBEEF);
    for (int k = 0; k < 4; ++k)
        Put32(&b, key[k]);
    b.push_back(uint8_t(parts.size()));
    for (const OldPart& p : parts) {
        Put16(&b, p.id);
        Put16(&b, p.color);
    }
    // Only short records are filled up. One part already gives 33 + 4 = 37 bytes, and a padTo of 0
    // leaves the record at its natural length.
    if (b.size() < padTo)
        b.resize(padTo, 0);
    return b;
}

// Versions 4 and 5: the version-6 head with 4-byte parts.
Bytes Version45(uint32_t version, uint32_t map, uint32_t detail, uint32_t appearance, const uint32_t key[4],
                uint32_t flags, const std::vector<OldPart>& parts) {
    Bytes b;
    Put16(&b, version);
    Put16(&b, map);
    Put32(&b, detail);
    Put32(&b, appearance);
    for (int k = 0; k < 4; ++k)
        Put32(&b, key[k]);
    Put32(&b, flags);
    b.push_back(uint8_t(parts.size()));
    Put32(&b, 0x5A5A5A5A);   // the bytes nobody reads
    for (const OldPart& p : parts) {
        Put16(&b, p.id);
        Put16(&b, p.color);
    }
    return b;
}

// Each value is limited to the bits it has in the record, because the encoder cuts off the rest
// and the round trip would then not compare equal. Unused parts stay zero, as the decoder leaves
// them.
MissionFlatSummary RandomSummary(std::mt19937* rng) {
    std::uniform_int_distribution<uint32_t> word;
    MissionFlatSummary s{};
    s.appearance = word(*rng);
    s.chapter = word(*rng) & 0xF;
    for (uint32_t& k : s.locationKey)
        k = word(*rng);
    // The remainder lies between 0 and 5, so both the empty and the full part list occur.
    s.partCount = word(*rng) % (SUMMARY_PARTS + 1);
    for (uint32_t k = 0; k < s.partCount; ++k) {
        s.partIds[k] = word(*rng) & 0xFFFF;
        s.partColors[k] = word(*rng) & 0xFFFF;
        s.partFlags[k] = word(*rng) & 0xFF;
    }
    s.level = word(*rng) & 0x1F;
    s.mapId = word(*rng) & 0xFFFF;
    s.locationDetail = word(*rng);
    s.pvp = word(*rng) & 1;
    s.secondaryProfession = word(*rng) & 0xF;
    s.showWeapons = word(*rng) & 1;
    return s;
}

Bytes Encode(const MissionFlatSummary& s) {
    TArray<uint8_t> out;
    MissionCliEncodeSummary(s, &out);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

bool Decode(const Bytes& b, MissionFlatSummary* s, bool* converted) {
    // data() of an empty vector may be null. The decoder returns for fewer than 2 bytes before it
    // reads any.
    return MissionCliDecodeSummary(uint32_t(b.size()), b.data(), s, converted);
}

TEST(SummaryCodec, Version6RoundTripsForGeneratedCharacters) {
    // A fixed seed gives the same characters on each run, so the number printed with a failure can
    // be found again.
    std::mt19937 rng(138);
    for (int n = 0; n < 500; ++n) {
        const MissionFlatSummary s = RandomSummary(&rng);
        const Bytes bytes = Encode(s);
        ASSERT_EQ(bytes.size(), SUMMARY_HEAD_BYTES + SUMMARY_PART_BYTES * s.partCount);
        EXPECT_EQ(bytes[0] | bytes[1] << 8, int(SUMMARY_VERSION));
        // Left without initial values: the decoder has to fill all 28 words, or the byte
        // comparison below would meet stray contents.
        MissionFlatSummary back;
        // Starts as the opposite of the expected answer, which proves that the decoder writes it.
        bool converted = true;
        ASSERT_TRUE(Decode(bytes, &back, &converted));
        EXPECT_FALSE(converted);
        // Parts beyond the count are left zero by the decoder, as they are here.
        EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0) << "character " << n;
    }
}

TEST(SummaryCodec, EncodeLaysOutTheFieldsWhereTheLoginServerReadsThem) {
    MissionFlatSummary s{};
    // The bytes of these values differ from each other, so a swapped byte order or a misplaced
    // field shows up in the comparison.
    s.mapId = 0x1234;
    s.locationDetail = 0xA1B2C3D4;
    s.appearance = 0x00700000;
    s.locationKey[0] = 1;
    s.locationKey[3] = 4;
    s.chapter = 2;
    s.level = 20;
    s.pvp = 1;
    s.secondaryProfession = 5;
    s.showWeapons = 1;
    s.partCount = 1;
    s.partIds[0] = 0x0102;
    s.partColors[0] = 0x0304;
    s.partFlags[0] = 0x05;
    const Bytes b = Encode(s);
    // 42 bytes: the head of 37 and one part of 5. The flags add up to 0x2 + 0x140 + 0x200 + 0x1400
    // + 0x4000 = 0x5742, stored as 0x42, 0x57.
    const Bytes expected = {6, 0, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0, 0, 0x70, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 4, 0, 0, 0,
                            // flags: chapter 2, level 20 << 4, PvP bit 9, secondary 5 << 10, bit 14
                            0x42, 0x57, 0, 0, 1, 0, 0, 0, 0, 0x02, 0x01, 0x04, 0x03, 0x05};
    EXPECT_EQ(b, expected);
}

TEST(SummaryCodec, Version3ConvertsWithTheChapterOfItsProfession) {
    const uint32_t key[4] = {11, 22, 33, 44};
    struct Case {
        uint32_t profession;
        // 6 and 9 sit directly beside the two professions that mean chapter 2, so a range that is
        // one too wide fails here.
        uint32_t chapter;
    } cases[] = {{1, 1}, {6, 1}, {7, 2}, {8, 2}, {9, 1}};
    for (const Case& c : cases) {
        // The low bits 0x1234 lie outside the profession field and show that the appearance passes
        // through whole. Two parts make 41 bytes, so no padding is added.
        const Bytes b = Version3(77, 0xCAFE, c.profession << 20 | 0x1234, key, {{0x101, 3}, {0x202, 4}});
        MissionFlatSummary s;
        bool converted = false;
        ASSERT_TRUE(Decode(b, &s, &converted)) << c.profession;
        EXPECT_TRUE(converted);
        EXPECT_EQ(s.chapter, c.chapter) << c.profession;
        EXPECT_EQ(s.mapId, 77u);
        EXPECT_EQ(s.locationDetail, 0xCAFEu);
        EXPECT_EQ(s.appearance, c.profession << 20 | 0x1234);
        EXPECT_EQ(std::vector<uint32_t>(s.locationKey, s.locationKey + 4), std::vector<uint32_t>(key, key + 4));
        // Version 3 has no flags word, and the step to version 4 fills in the chapter alone.
        EXPECT_EQ(s.level, 0u);
        EXPECT_EQ(s.pvp, 0u);
        EXPECT_EQ(s.showWeapons, 1u) << "the step from version 4 shows the weapons";
        ASSERT_EQ(s.partCount, 2u);
        EXPECT_EQ(s.partIds[1], 0x202u);
        EXPECT_EQ(s.partColors[1], 4u);
        EXPECT_EQ(s.partFlags[1], 0u);
    }
}

TEST(SummaryCodec, Versions4And5ConvertWithoutTheConvertedMark) {
    const uint32_t key[4] = {5, 6, 7, 8};
    // Flags: chapter 3, level 12, PvP, secondary 9; bit 14 clear, bit 15 set
    // (no meaning before version 6, dropped by the conversion).
    const uint32_t flags = 3 | 12 << 4 | 1 << 9 | 9 << 10 | 1 << 15;
    // Five is the largest count allowed. The numbers 1 to 10 never repeat, so part k must come
    // back with id 2k + 1 and colour 2k + 2; a wrong stride between parts would mix them up.
    const std::vector<OldPart> five = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    struct Case {
        uint32_t version;
        uint32_t flagsIn;
        uint32_t showWeapons;
    } cases[] = {
        {4, flags, 1},                   // version 5 brought the flag; older ones show the weapons
        {4, flags | 1 << 14, 1},         // bit 14 of version 4 means nothing
        {5, flags, 0},
        {5, flags | 1 << 14, 1},
    };
    for (const Case& c : cases) {
        const Bytes b = Version45(c.version, 300, 0x99, 0xABCDEF, key, c.flagsIn, five);
        MissionFlatSummary s;
        bool converted = true;
        ASSERT_TRUE(Decode(b, &s, &converted)) << c.version;
        EXPECT_FALSE(converted);
        EXPECT_EQ(s.chapter, 3u);
        EXPECT_EQ(s.level, 12u);
        EXPECT_EQ(s.pvp, 1u);
        EXPECT_EQ(s.secondaryProfession, 9u);
        EXPECT_EQ(s.showWeapons, c.showWeapons) << c.version << " " << c.flagsIn;
        ASSERT_EQ(s.partCount, 5u);
        for (uint32_t k = 0; k < 5; ++k) {
            EXPECT_EQ(s.partIds[k], 2 * k + 1);
            EXPECT_EQ(s.partColors[k], 2 * k + 2);
            // Old parts carry no flags; the step to version 6 adds a zero byte to each.
            EXPECT_EQ(s.partFlags[k], 0u);
        }
        // Encoding the result gives a version-6 summary that decodes the same.
        MissionFlatSummary again;
        bool converted6;
        ASSERT_TRUE(Decode(Encode(s), &again, &converted6));
        // The structure is 28 words without padding, so comparing raw memory compares exactly the
        // fields.
        EXPECT_EQ(std::memcmp(&again, &s, sizeof s), 0);
    }
}

TEST(SummaryCodec, LengthsCountsAndVersionsAreCheckedBeforeUse) {
    const uint32_t key[4] = {};
    MissionFlatSummary six{};
    const Bytes empty6 = Encode(six);
    Bytes short6 = empty6;
    short6.pop_back();
    six.partCount = 2;
    Bytes twoParts = Encode(six);
    // Two parts need 47 bytes and this leaves 46, so the head is complete and only the last part
    // is cut.
    Bytes twoPartsShort = twoParts;
    twoPartsShort.pop_back();
    // The encoder refuses six parts, so the count byte is patched by hand. The record also grows
    // to the 67 bytes that six parts would take, which leaves the count as the only reason to
    // refuse it.
    Bytes sixParts = Encode(MissionFlatSummary{});
    sixParts[SUMMARY_OFS_PART_COUNT] = 6;
    sixParts.resize(SUMMARY_HEAD_BYTES + 6 * SUMMARY_PART_BYTES);
    Bytes v2 = empty6, v7 = empty6;
    // Only the low byte changes; the high byte of the version is 0 already.
    v2[0] = 2;
    v7[0] = 7;
    Bytes v3Short = Version3(1, 2, 3, key, {}, 0);   // 33 bytes: below the 37 the step wants
    // Three parts make 45 bytes, and 44 remain after the cut. That is above the minimum of 37, so
    // the check against the part count has to catch it.
    Bytes v3Cut = Version3(1, 2, 3, key, {{1, 1}, {2, 2}, {3, 3}}, 0);
    v3Cut.pop_back();
    Bytes v3SixParts = Version3(1, 2, 3, key, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}});
    // One part ends at 37 + 4 = 41 bytes; the cut leaves 40.
    Bytes v4Cut = Version45(4, 1, 2, 3, key, 0, {{1, 1}});
    v4Cut.pop_back();
    // 37 + 6 * 4 = 61 bytes match the count, so again the count alone is at fault.
    Bytes v5SixParts = Version45(5, 1, 2, 3, key, 0, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}});
    Bytes v4Says3 = Version45(4, 1, 2, 3, key, 0, {});
    // The failing version-3 rows still expect converted to be true, because the first step sets
    // the mark before it checks anything.
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        bool converted;
    } cases[] = {
        {"nothing", {}, false, false},
        {"one byte", {6}, false, false},
        {"36 bytes, no parts", short6, false, false},
        {"37 bytes, no parts", empty6, true, false},
        {"two parts", twoParts, true, false},
        {"two parts, one byte short", twoPartsShort, false, false},
        {"six parts", sixParts, false, false},
        {"version 2", v2, false, false},
        {"version 7", v7, false, false},
        {"version 3 of 33 bytes", v3Short, false, true},
        {"version 3 cut in a part", v3Cut, false, true},
        {"version 3 with six parts", v3SixParts, false, true},
        {"version 4 cut in a part", v4Cut, false, false},
        {"version 5 with six parts", v5SixParts, false, false},
        {"version 4, 37 bytes", v4Says3, true, false},
    };
    for (const Case& c : cases) {
        MissionFlatSummary s;
        // Starts inverted, so a decoder that left the flag alone would fail in every row.
        bool converted = !c.converted;
        EXPECT_EQ(Decode(c.bytes, &s, &converted), c.ok) << c.what;
        EXPECT_EQ(converted, c.converted) << c.what;
    }
}

}  // namespace
