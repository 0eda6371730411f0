// The message of the day's choice of announcements: the flag tokens
// against territory and language, the dated periods on given days, the
// weekly rotations, unknown tokens; and the pure helpers of the other
// steps (the agreement text, the matrix card's cells and shuffle, links).
#include "ui/postlogin/actpostlogin.h"

#include "base/rtl/log/log_testing.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/strfile_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// 2001-01-01 plus days, hours: the calendar's own seconds.
uint64_t MotdAt(int year, int month, int day, int hour) {
    // Days from 2001-01-01 by the civil calendar.
    auto days = [](int y, int m, int d) {
        // Counting the year from March puts the leap day at the end of it, so the month arithmetic
        // below needs no leap-year case: 29 February 2028 belongs to counting year 2027.
        y -= m <= 2;
        const int era = y / 400;
        const int yoe = y - era * 400;
        // Day of the March-based year, 0 for 1 March. For 1 January m + 9 is 10, (153 * 10 + 2) /
        // 5 is 306 and d - 1 is 0, so the day is 306.
        const int doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return int64_t(era) * 146097 + doe;
    };
    // Both day counts start from the same far-off day, so only their difference counts: 2 January
    // 2001, 01:00 gives 1 * 86400 + 3600 = 90000. The result is unsigned, so the date must not lie
    // before 2001.
    return uint64_t(days(year, month, day) - days(2001, 1, 1)) * 86400 + uint64_t(hour) * 3600;
}

// Writes the low byte of each unit first, to match the byte-order mark in front; 'A' becomes 41
// 00.
std::string Utf16File(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

// Each test reads one profile built from a faked motd.ini. The sections differ in their token
// lists, so the headers that come back tell which lists passed.
class ActMotdCollectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake must stand before ProfileAddFile reads the file through it.
        StrFileFakeInstall();
        StrFileFakeSet(u"motd.ini", Utf16File(u"[Everyone]\r\nheader = All of you\r\ntext = Shown everywhere\r\n"
                                              u"[GermanOrFrench]\r\npartial = LangGerman\tlangfrench\r\nheader = DF\r\n"
                                              u"[GermanEurope]\r\nexact = LangGerman LocEurope\r\nheader = DE\r\n"
                                              u"[Klingon]\r\nexact = LangKlingon\r\nheader = K\r\n"
                                              u"[chatfilter]\r\nwords = nothing\r\n"
                                              u"[KoreaOnly]\r\nexact = LocKorea\r\nheader = KR\r\n"
                                              u"[Comma]\r\nheader = One, two\r\n"));
        m_profile = ProfileCreate();
        ASSERT_EQ(ProfileAddFile(m_profile, u"motd.ini"), 1);
    }
    void TearDown() override {
        // The profile is closed while the fake file it was read from is still installed.
        HandleClose(m_profile);
        StrFileFakeUninstall();
    }
    std::vector<std::u16string> Headers(int32_t territory, uint32_t language) {
        std::vector<ActMotdEntry> entries;
        // At noon on 15 May, with both rotations 0, no built-in announcement is due, so what comes
        // back is the file's sections alone.
        ActMotdCollect(m_profile, ActMotdFilterMask(territory, language), MotdAt(2026, 5, 15, 12), 0, 0, &entries);
        std::vector<std::u16string> headers;
        for (const ActMotdEntry& e : entries) {
            // A section of the file carries its own strings, marked by this id; the built-in
            // entries carry text ids instead.
            EXPECT_EQ(e.headerId, ACT_MOTD_LITERAL);
            headers.push_back(e.header);
        }
        return headers;
    }
    HProfile m_profile = nullptr;
};

// An exact list needs all its tokens, a partial list just one. German in America therefore gets
// DF, whose partial list names German, but not DE, whose exact list also asks for Europe. The
// headers are compared in file order.
TEST_F(ActMotdCollectTest, TheFlagTokensChooseByTerritoryAndLanguage) {
    struct Case {
        const char* name;
        int32_t territory;
        uint32_t language;
        std::vector<std::u16string> headers;
    };
    const Case cases[] = {
        {"English in America", 0, 0, {u"All of you", u"One, two"}},
        {"no territory counts as America", -1, 0, {u"All of you", u"One, two"}},
        {"German in Europe", 2, 3, {u"All of you", u"DF", u"DE", u"One, two"}},
        {"French in Europe", 2, 2, {u"All of you", u"DF", u"One, two"}},
        {"German in America", 0, 3, {u"All of you", u"DF", u"One, two"}},
        {"Korean in Korea", 1, 1, {u"All of you", u"KR", u"One, two"}},
        {"a language past the table counts as English", 2, 40, {u"All of you", u"One, two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Headers(c.territory, c.language), c.headers);
    }
}

TEST_F(ActMotdCollectTest, AnUnknownTokenSkipsItsSectionWithALogLine) {
    LogCapture log;
    const std::vector<std::u16string> headers = Headers(0, 0);
    EXPECT_EQ(std::count(headers.begin(), headers.end(), u"K"), 0);
    EXPECT_TRUE(log.Saw(u"Unknown flag token 'LangKlingon' in MotD file"));
    // A value other than 0, so that the later checks show the flags are written and not left over.
    uint32_t flags = 7;
    EXPECT_FALSE(ActMotdParseFlags(u"LangGerman Bogus", &flags));
    EXPECT_TRUE(ActMotdParseFlags(u"  LOCEUROPE\t\tlanggerman ", &flags));
    // LocEurope is bit 16 + 2 and LangGerman is bit 3: 0x40000 + 0x8. Letter case, tabs and
    // repeated blanks make no difference.
    EXPECT_EQ(flags, 0x40008u);
    // An empty list is valid and sets no bits, which is how a section without tokens comes to show
    // for everyone.
    EXPECT_TRUE(ActMotdParseFlags(u"", &flags));
    EXPECT_EQ(flags, 0u);
}

TEST_F(ActMotdCollectTest, TheTextOfASectionKeepsItsCommas) {
    std::vector<ActMotdEntry> entries;
    ActMotdCollect(m_profile, ActMotdFilterMask(0, 0), MotdAt(2026, 5, 15, 12), 0, 0, &entries);
    // Everyone and Comma remain. The other sections ask for tokens this mask lacks, hold the
    // unknown token, or, like chatfilter, carry no announcement.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, u"Shown everywhere");
    EXPECT_EQ(entries[1].header, u"One, two");
    EXPECT_EQ(entries[1].text, u"");
}

// Without a profile only the built-in entries are left, so the ids show the periods and rotations
// alone. The cases sit on the edges: nothing runs at exactly 07:00 on 1 April, and the New Year
// period is already over at exactly 20:00 on 2 January.
TEST(ActMotdDates, ThePeriodsRuningAtATimeAndTheRotationsFollowTheFile) {
    struct Case {
        const char* name;
        uint64_t now;
        uint32_t rotationA, rotationB;
        std::vector<uint32_t> headerIds;
    };
    const Case cases[] = {
        {"nothing runs in mid-May", MotdAt(2026, 5, 15, 12), 0, 0, {}},
        {"1 January before 20:00", MotdAt(2027, 1, 1, 10), 0, 0, {99859}},
        {"2 January at 20:00 it has ended", MotdAt(2027, 1, 2, 20), 0, 0, {}},
        {"31 December", MotdAt(2026, 12, 31, 23), 0, 0, {99859}},
        {"two periods at once", MotdAt(2026, 4, 16, 12), 0, 0, {99841, 99843}},
        {"1 April 07:00 exactly is not yet", MotdAt(2026, 4, 1, 7), 0, 0, {}},
        {"rotations after the periods", MotdAt(2026, 1, 30, 0), 24, 28, {99835, 100075, 100057}},
        {"a rotation value not in the table adds nothing", MotdAt(2026, 5, 15, 12), 7, 9, {100065}},
        {"the leap day", MotdAt(2028, 2, 29, 12), 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ActMotdEntry> entries;
        ActMotdCollect(nullptr, ActMotdFilterMask(0, 0), c.now, c.rotationA, c.rotationB, &entries);
        std::vector<uint32_t> ids;
        for (const ActMotdEntry& e : entries) {
            ids.push_back(e.headerId);
            // A built-in announcement keeps its body text under the id right after its header's.
            EXPECT_EQ(e.textId, e.headerId + 1);
        }
        EXPECT_EQ(ids, c.headerIds);
    }
}

// Language n is bit n and territory t is bit 16 + t, so territory 6 with language 10 gives
// 0x400000 + 0x400.
TEST(ActMotdMask, TerritoryAndLanguageBits) {
    EXPECT_EQ(ActMotdFilterMask(0, 0), 0x10001u);
    EXPECT_EQ(ActMotdFilterMask(-1, 3), 0x10008u);
    EXPECT_EQ(ActMotdFilterMask(6, 10), 0x400400u);
    EXPECT_EQ(ActMotdFilterMask(7, 0), 0x10001u) << "a territory past the table counts as 0";
    EXPECT_TRUE(ActMotdPasses(0, 0, 0x10001));
    EXPECT_TRUE(ActMotdPasses(0x8, 0, 0x40008));
    // Exact compares the whole list: the German bit matches, the Europe bit does not, so the
    // section is held back.
    EXPECT_FALSE(ActMotdPasses(0x40008, 0, 0x10008));
    EXPECT_TRUE(ActMotdPasses(0, 0xC, 0x40004));
    EXPECT_FALSE(ActMotdPasses(0, 0xC, 0x40001));
    EXPECT_TRUE(ActMotdFileUsable(0));
    EXPECT_TRUE(ActMotdFileUsable(ACT_MOTD_MAX_BYTES));
    // Two bytes over the limit keeps the count even, so it is the size that refuses the file here;
    // the next check refuses an odd count well under the limit.
    EXPECT_FALSE(ActMotdFileUsable(ACT_MOTD_MAX_BYTES + 2));
    EXPECT_FALSE(ActMotdFileUsable(101));
}

TEST(ActMotdLinks, OnlyAbsoluteWebAddressesOpen) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"https://example.com/news", true},
        {u"HTTP://example.com", true},
        {u"http://", false},
        {u"http:///etc/passwd", false},
        {u"file:///etc/passwd", false},
        {u"C:\\Windows\\notepad.exe", false},
        {u"Read the news", false},
        {u"", false},
        {u"https://example.com/a b", false},
        {u"javascript:alert(1)", false},
        {nullptr, false},
    };
    // Failures are named by index because the last address is null.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ActMotdLinkOpenable(cases[i].first), cases[i].second) << "case " << i;
}

TEST(ActEulaText, TheDownloadedTextIsBoundedAndEven) {
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        std::u16string text;
    };
    // The lengths are spelled out because the texts hold zero bytes, at which a plain literal
    // would end. The oversized case adds two bytes so that its count stays even.
    const Case cases[] = {
        {"plain", std::string("H\0i\0", 4), true, u"Hi"},
        {"a byte-order mark is no character", std::string("\xFF\xFEH\0", 4), true, u"H"},
        {"an odd byte count", std::string("H\0i", 3), false, u""},
        {"empty", std::string(), true, u""},
        {"stops at a unit 0", std::string("A\0\0\0B\0", 6), true, u"A"},
        {"too long", std::string(ACT_EULA_MAX_BYTES + 2, 'a'), false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Old contents show that a refused download empties the text instead of leaving the former
        // one.
        std::u16string text = u"old";
        EXPECT_EQ(ActEulaDecodeText(c.bytes.data(), uint32_t(c.bytes.size()), &text), c.ok);
        EXPECT_EQ(text, c.text);
    }
}

TEST(ActEulaText, LinesFollowLineFeedsAndWrapLongParagraphs) {
    std::vector<std::u16string> lines;
    ActEulaSplitLines(u"One\r\nTwo\n\nthree four five", 10, &lines);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"One", u"Two", u"", u"three", u"four five"}));
    ActEulaSplitLines(u"abcdefghijkl", 5, &lines);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"abcde", u"fghij", u"kl"}));
    // The vector still holds the three lines from the call before, so an empty result shows that
    // the output is replaced, not appended to.
    ActEulaSplitLines(u"", 5, &lines);
    EXPECT_TRUE(lines.empty());
}

TEST(ActMatrixCard, CellsMapToGridItemsAndCellsPastTheCardAreRefused) {
    // Row 0 and column 0 of the 10 by 10 grid are headers, so a cell's item is (cell / 9 + 1) * 10
    // + cell % 9 + 1. Cell 40 is row 4, column 4, which gives 50 + 5 = 55.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 11}, {8, 19}, {9, 21}, {40, 55}, {80, 99}};
    for (const auto& [cell, item] : cases) {
        uint32_t got = 0;
        EXPECT_TRUE(ActMatrixCardGridItem(cell, &got));
        EXPECT_EQ(got, item) << cell;
    }
    uint32_t got = 0;
    EXPECT_FALSE(ActMatrixCardGridItem(81, &got));
    EXPECT_FALSE(ActMatrixCardGridItem(0xFFFFFFFF, &got));
    // One cell past 80 spoils the whole challenge, wherever it stands among the three.
    const uint32_t good[3] = {0, 40, 80}, bad[3] = {0, 81, 5};
    EXPECT_TRUE(ActMatrixCardCellsValid(good));
    EXPECT_FALSE(ActMatrixCardCellsValid(bad));
}

TEST(ActMatrixCard, TheShuffleIsAPermutationDrivenByItsBytes) {
    const uint8_t zeros[10] = {};
    uint32_t positions[10];
    ActMatrixCardShuffle(zeros, positions);
    // Swapping each position with position 0 rotates the digits by one.
    EXPECT_EQ(std::vector<uint32_t>(positions, positions + 10),
              (std::vector<uint32_t>{9, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Most of these bytes lie far outside the range of a draw, so they must be reduced before they
    // index a position.
    const uint8_t other[10] = {3, 200, 17, 5, 8, 1, 99, 4, 250, 0};
    ActMatrixCardShuffle(other, positions);
    // Ten different values, each below 10, can only be the digits 0 to 9 once each.
    EXPECT_EQ(std::set<uint32_t>(positions, positions + 10).size(), 10u);
    for (uint32_t p : positions)
        EXPECT_LT(p, 10u);
}

}  // namespace
