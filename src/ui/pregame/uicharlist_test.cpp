// The character select list: which records become cards, the slot count,
// the three orders (stored slot order, by name, PvP first) and how the
// stored slot order is read when it does not fit.
#include "ui/pregame/uicharlist.h"

#include "game/summary/charsummary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Feeds hand-made account records through UiCharListBuild and compares the display order, the
// counts and the rewritten slot bytes with written-out expectations. CharListRecord makes a
// record, with an encoded summary only when a PvP flag is given, and CharListOrder flattens a list
// into one comma-separated string, so that a failed case shows the whole order at once. The cases
// cover the sort modes, an account without characters, stored orders that do not fit, and records
// whose fields exceed their bounds.
GcCharacterInfo CharListRecord(const char16_t* name, uint32_t state = 0, int pvp = -1) {
    GcCharacterInfo info{};
    info.state = state;
    for (uint32_t i = 0; i < GC_CHARACTER_NAME_CHARS && name[i]; ++i)
        info.name[i] = name[i];
    if (pvp >= 0) {
        CCharSummary summary;
        summary.m_appearance = 1u << 20;
        summary.m_pvp = static_cast<uint32_t>(pvp);
        TArray<uint8_t> bytes;
        summary.Encode(&bytes);
        info.summaryBytes = std::min<uint32_t>(bytes.Count(), GC_CHARACTER_SUMMARY_BYTES);
        std::memcpy(info.summary, bytes.Ptr(), info.summaryBytes);
    }
    return info;
}

// An empty slot prints as "-". The name is read up to its terminator, so the list must not hold
// one that fills its field.
std::u16string CharListOrder(const UiCharList& list) {
    std::u16string out;
    for (const UiCharListEntry& entry : list.entries) {
        if (!out.empty())
            out += u',';
        out += entry.empty ? std::u16string(u"-") : std::u16string(entry.info.name);
    }
    return out;
}

TEST(CharListTest, BuildsByModeHiddenMarksAndSlots) {
    const GcCharacterInfo records[] = {
        CharListRecord(u"Mira", 0, 0), CharListRecord(u"Arn", 0, 1), CharListRecord(u"Hidden", GC_CHARACTER_DELETED, 1),
        CharListRecord(u"Zed", 0, 1), CharListRecord(u"bo", 0, -1),
    };
    // Byte i belongs to the i-th character in name order and holds its position + 1: Arn 4, Mira
    // 1, Zed 3, bo 2, which displays as Mira, bo, Zed, Arn. Names compare by case, so bo (b is
    // 0x62) comes after Zed (Z is 0x5A).
    const uint8_t stored[] = {4, 1, 3, 2};   // Arn, Mira, Zed, bo in name order
    struct Case {
        uint32_t mode;
        uint32_t purchases;
        const char16_t* order;
    } cases[] = {
        {UI_CHAR_SORT_NAME, 0, u"Arn,Mira,Zed,bo"},
        {UI_CHAR_SORT_NAME, 1, u"Arn,Mira,Zed,bo"},   // fewer slots than characters
        {UI_CHAR_SORT_NAME, 3, u"Arn,Mira,Zed,bo,-"},
        {UI_CHAR_SORT_NAME, 5, u"Arn,Mira,Zed,bo,-,-,-"},
        {UI_CHAR_SORT_PVP_FIRST, 0, u"Arn,Zed,Mira,bo"},
        {UI_CHAR_SORT_PVP_FIRST, 4, u"Arn,Zed,Mira,bo,-,-"},
        {UI_CHAR_SORT_STORED, 0, u"Mira,bo,Zed,Arn"},
        {UI_CHAR_SORT_STORED, 3, u"Mira,bo,Zed,Arn,-"},
        {9, 0, u"Mira,bo,Zed,Arn"},
    };
    for (const Case& c : cases) {
        UiCharList list;
        UiCharListBuild(records, 5, UiCharListSlotCount(c.purchases), c.mode, stored, sizeof(stored), &list);
        EXPECT_EQ(CharListOrder(list), std::u16string(c.order)) << c.mode << " " << c.purchases;
        EXPECT_EQ(list.charCount, 4u);
        // One purchase gives 3 slots, yet the four characters raise the count to 4; five purchases
        // give 7.
        EXPECT_EQ(list.slotCount, std::max(4u, 2u + c.purchases));
        EXPECT_FALSE(list.slotOrderRewritten);
        EXPECT_EQ(UiCharListFind(list, u"Hidden"), -1);
        EXPECT_GE(UiCharListFind(list, u"Zed"), 0);
    }
}

TEST(CharListTest, EmptyAccountGivesEmptySlotsInEveryMode) {
    for (uint32_t mode = 0; mode < 3; ++mode) {
        UiCharList list;
        UiCharListBuild(nullptr, 0, UiCharListSlotCount(1), mode, nullptr, 0, &list);
        EXPECT_EQ(CharListOrder(list), u"-,-,-");
        EXPECT_EQ(list.charCount, 0u);
    }
}

// A byte that is zero, past the slots or already taken loses its claim, and that character gets
// the first free position: {2, 2, 1} puts A second and C first, so B gets the third and {2, 3, 1}
// is to be stored. A missing byte is filled in the same way but asks for no rewrite.
TEST(CharListTest, StoredSlotOrderThatDoesNotFitIsRewritten) {
    const GcCharacterInfo records[] = {CharListRecord(u"A"), CharListRecord(u"B"), CharListRecord(u"C")};
    struct Case {
        std::vector<uint8_t> stored;
        const char16_t* order;
        bool rewritten;
        std::vector<uint8_t> rewrite;
    } cases[] = {
        {{3, 1, 2}, u"B,C,A,-", false, {}},
        {{}, u"A,B,C,-", false, {}},
        {{2, 2, 1}, u"C,A,B,-", true, {2, 3, 1}},           // a position used twice
        {{0, 9, 1}, u"C,A,B,-", true, {2, 3, 1}},           // zero and past the slots
        {{4, 1}, u"B,C,-,A", false, {}},                    // an empty slot's place is a place
        {{3, 1, 2, 7, 7, 7, 7, 7}, u"B,C,A,-", true, {3, 1, 2}},  // bytes past the list are not read
        {{255, 255, 255}, u"A,B,C,-", true, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        UiCharList list;
        UiCharListBuild(records, 3, 4, UI_CHAR_SORT_STORED, c.stored.data(), static_cast<uint32_t>(c.stored.size()),
                        &list);
        EXPECT_EQ(CharListOrder(list), std::u16string(c.order));
        EXPECT_EQ(list.slotOrderRewritten, c.rewritten);
        EXPECT_EQ(list.slotOrder, c.rewrite);
    }
}

TEST(CharListTest, RecordsOutsideTheirBoundsAreTamed) {
    GcCharacterInfo records[3] = {CharListRecord(u"Long", 0, 1), CharListRecord(u""), CharListRecord(u"Full")};
    // One record claims more summary bytes than the buffer holds, one has no name and is left out,
    // and one fills its name field.
    records[0].summaryBytes = 65;
    for (uint32_t i = 0; i < GC_CHARACTER_NAME_CHARS; ++i)
        records[2].name[i] = u'x';   // no terminator
    UiCharList list;
    UiCharListBuild(records, 3, 1000, UI_CHAR_SORT_PVP_FIRST, nullptr, 0, &list);
    EXPECT_EQ(list.charCount, 2u);
    EXPECT_EQ(list.slotCount, UI_CHAR_LIST_MAX_SLOTS);
    ASSERT_EQ(list.entries.size(), UI_CHAR_LIST_MAX_SLOTS);
    // The oversized summary is taken as empty, so invalid, so not PvP.
    const int32_t longAt = UiCharListFind(list, u"Long");
    // Stops the test on -1, which would index before the first entry.
    ASSERT_GE(longAt, 0);
    EXPECT_EQ(list.entries[longAt].info.summaryBytes, 0u);
    // In 32 bits 2 + UINT32_MAX would wrap to 1, so the bound has to hold before the addition.
    EXPECT_EQ(UiCharListSlotCount(UINT32_MAX), UI_CHAR_LIST_MAX_SLOTS);
    for (uint32_t i = 0; i < list.entries.size(); ++i)
        EXPECT_EQ(list.entries[i].position, static_cast<int32_t>(i));
}

}  // namespace
