/*
 * Checks how a character summary object starts out, takes updates, encodes itself and reads bytes
 * back. Dress gives the tests one known state, and most expected values further down follow from
 * its arguments. EncodeOf turns an object into a plain byte vector, so two summaries can be
 * compared whole by their encodings. Within a test the same object goes through several calls in
 * turn, and later checks depend on what earlier calls left in it.
 */
#include "game/summary/charsummary.h"

#include "game/summary/summarycodec.h"
#include "testing/zv_test.h"

#include <vector>

namespace {

std::vector<uint8_t> EncodeOf(const CCharSummary& s) {
    TArray<uint8_t> out;
    s.Encode(&out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// A summary with everything set, as a character in a keyed place.
void Dress(CCharSummary* s) {
    const uint32_t key[4] = {1, 2, 3, 4};
    const uint32_t ids[2] = {100, 200}, colors[2] = {1, 2}, flags[2] = {0, 1};
    // The result 1 says that something changed, so Dress needs a fresh summary: a second call with
    // the same values would answer 0 and fail here.
    EXPECT_EQ(s->Update(0, true, 12, 0x77, key, 0x00300000, 2, 2, ids, colors, flags, 4, 15, 1), 1);
}

TEST(CharSummary, StartsEmptyAndReadsItsOwnEncoding) {
    CCharSummary s;
    EXPECT_EQ(s.m_chapter, 1u);
    EXPECT_EQ(s.m_locationDetail, CHAR_SUMMARY_NO_LOCATION);
    EXPECT_FALSE(s.HasLocationKey());
    // Starting at 9 lets the sum of 0 below prove that a refused GetPart still clears its outputs.
    uint32_t id = 9, color = 9, flags = 9;
    EXPECT_EQ(s.GetPart(0, &id, &color, &flags), 0);
    EXPECT_EQ(id + color + flags, 0u);

    Dress(&s);
    EXPECT_TRUE(s.HasLocationKey());
    // Bits 20 to 23 of the appearance 0x00300000 hold 3.
    EXPECT_EQ(s.GetPrimaryProfession(), 3u);
    const std::vector<uint8_t> bytes = EncodeOf(s);
    EXPECT_EQ(bytes.size(), 37u + 10u);
    CCharSummary back;
    bool converted = true;
    ASSERT_EQ(back.Decode(uint32_t(bytes.size()), bytes.data(), &converted), 1);
    EXPECT_FALSE(converted);
    EXPECT_EQ(EncodeOf(back), bytes);
    EXPECT_EQ(back.GetPart(1, &id, &color, &flags), 1);
    EXPECT_EQ(id, 200u);
    EXPECT_EQ(color, 2u);
    EXPECT_EQ(flags, 1u);
    // Two parts take the indexes 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(back.GetPart(2, &id, &color, &flags), 0);
}

TEST(CharSummary, ShortFormsKeepOnlyTheAppearance) {
    CCharSummary s;
    Dress(&s);
    // Read little-endian, the first four bytes are 0x12345678. The 0xFF bytes turn up in none of
    // the fields checked below.
    const uint8_t eight[8] = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(s.Decode(8, eight), 1);
    EXPECT_EQ(s.m_appearance, 0x12345678u);
    EXPECT_EQ(s.m_mapId, 0u);
    EXPECT_EQ(s.m_locationDetail, CHAR_SUMMARY_NO_LOCATION);
    EXPECT_FALSE(s.HasLocationKey());
    EXPECT_EQ(s.m_chapter, 2u) << "chapter and level keep their values";
    EXPECT_EQ(s.m_level, 15u);
    EXPECT_EQ(s.m_parts.Count(), 2u);

    const uint8_t zero = 0, one = 1;
    ASSERT_EQ(s.Decode(1, &zero), 1);
    EXPECT_EQ(s.m_appearance, 0u);
    EXPECT_EQ(s.Decode(1, &one), 0) << "a single byte other than 0 is no summary";
}

TEST(CharSummary, AFailedDecodeResetsTheLooksButNotThePartsOrFlags) {
    CCharSummary s;
    Dress(&s);
    std::vector<uint8_t> bad = EncodeOf(s);
    // Byte 0 is the low byte of the version. 7 lies above SUMMARY_VERSION, which is 6, while the
    // rest of the record stays well formed.
    bad[0] = 7;
    ASSERT_EQ(s.Decode(uint32_t(bad.size()), bad.data()), 0);
    EXPECT_EQ(s.m_appearance, 0u);
    EXPECT_EQ(s.m_chapter, 1u);
    EXPECT_EQ(s.m_level, 0u);
    EXPECT_EQ(s.m_mapId, 0u);
    EXPECT_EQ(s.m_secondaryProfession, 0u);
    EXPECT_EQ(s.m_locationDetail, CHAR_SUMMARY_NO_LOCATION);
    EXPECT_FALSE(s.HasLocationKey());
    EXPECT_EQ(s.m_parts.Count(), 2u);
    EXPECT_EQ(s.m_showWeapons, 1u);
}

TEST(CharSummary, UpdateAnswersWhetherAnythingChanged) {
    CCharSummary s;
    Dress(&s);
    const uint32_t key[4] = {1, 2, 3, 4}, otherKey[4] = {9, 9, 9, 9};
    const uint32_t ids[2] = {100, 200}, colors[2] = {1, 2}, flags[2] = {0, 1}, otherColors[2] = {1, 3};
    // Each call from here on starts from the state the one before it left, so the order of the
    // checks matters.
    EXPECT_EQ(s.Update(0, true, 12, 0x77, key, 0x00300000, 2, 2, ids, colors, flags, 4, 15, 1), 0);
    // The location counts only with the flag.
    EXPECT_EQ(s.Update(0, false, 99, 1, otherKey, 0x00300000, 2, 2, ids, colors, flags, 4, 15, 1), 0);
    EXPECT_EQ(s.m_mapId, 12u);
    // A part's colour.
    EXPECT_EQ(s.Update(0, false, 99, 1, otherKey, 0x00300000, 2, 2, ids, otherColors, flags, 4, 15, 1), 1);
    EXPECT_EQ(s.m_parts[1].color, 3u);
    EXPECT_EQ(s.m_mapId, 12u) << "no location without the flag";
    // A new place is taken with the flag, also for a map id past the table.
    EXPECT_EQ(s.Update(0, true, 5000, 1, otherKey, 0x00300000, 2, 2, ids, otherColors, flags, 4, 15, 1), 1);
    EXPECT_EQ(s.m_mapId, 5000u);
    EXPECT_EQ(s.m_locationKey[0], 9u);
    // A PvP character of chapter 1 is stored with chapter 0.
    EXPECT_EQ(s.Update(1, false, 0, 0, key, 0x00300000, 1, 0, nullptr, nullptr, nullptr, 4, 20, 0), 1);
    EXPECT_EQ(s.m_chapter, 0u);
    EXPECT_EQ(s.m_pvp, 1u);
    // The null arrays go with a part count of 0, which empties the list.
    EXPECT_EQ(s.m_parts.Count(), 0u);
}

}  // namespace
