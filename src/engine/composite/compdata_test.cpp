// The composite data file: the walker's edge cases, the round trip through
// the writer, the lists' campaign fallback, lists checked at load (ids past
// the records, more than 65535 pooled ids), file ids refused at load, the
// manifests, and a broken file deleted from the archive.
#include "engine/composite/compdata.h"

#include "base/file/file.h"
#include "base/rtl/log/log_testing.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "testing/zv_test.h"

namespace {

// Sets the mask bit of each slot together with its id, so header and files agree. The pairs {0, 5}
// and {10, 6} add 0x401 to the header.
CompositeRecord DataRecord(uint32_t header, std::initializer_list<std::pair<uint32_t, uint32_t>> files = {}) {
    CompositeRecord r{};
    r.header = header;
    for (auto [slot, id] : files) {
        r.header |= 1u << slot;
        r.file[slot] = id;
    }
    return r;
}

// Gives each list its place, 220 to a row, all of them empty; the writer asserts that number.
CompositeDataContent DataContent(uint32_t rows) {
    CompositeDataContent c;
    c.rows = rows;
    c.lists.resize(size_t(rows) * COMPOSITE_LISTS_PER_ROW);
    return c;
}

// Uses the order of the file, with the list type innermost. Row 1, profession 7, type 3 is (1 * 11
// + 7) * 20 + 3 = 363.
std::vector<uint16_t>& DataList(CompositeDataContent& c, uint32_t row, uint32_t profession, uint32_t type) {
    return c.lists[(size_t(row) * COMPOSITE_LIST_PROFESSIONS + profession) * COMPOSITE_LIST_TYPES + type];
}

// Three rows, a skeleton, a body piece per profession 1 and 7, an item.
CompositeDataContent DataSample() {
    CompositeDataContent c = DataContent(3);
    c.records.push_back(DataRecord(0));   // id 0, never looked up
    c.records.push_back(DataRecord(CompositeMakeHeader(1, 0, 0), {{0, 1000}, {5, 1001}}));
    c.records.push_back(DataRecord(CompositeMakeHeader(3, 1, 0), {{0, 2000}, {3, 2010}, {4, 2020}}));
    c.records.push_back(DataRecord(CompositeMakeHeader(3, 7, 0), {{0, 3000}, {1, 3010}}));
    // Becomes id 4, the last valid one, as records are numbered from 0 in the order they are
    // added.
    c.records.push_back(DataRecord(CompositeMakeHeader(15, 1, 0), {{0, 4000}, {1, 4010}, {2, 4020}, {10, 4100}}));
    DataList(c, 0, 1, 3) = {2};
    DataList(c, 1, 7, 3) = {3};   // profession 7 is of the second campaign
    // The same id twice, since a list may hold duplicates.
    DataList(c, 0, 1, 15) = {4, 4};
    DataList(c, 2, 1, 1) = {1};
    return c;
}

struct CompositeDataTest : ::testing::Test {
    // The tables belong to the module, not to the fixture, so without this one test's data would
    // still be there in the next.
    void TearDown() override { CompositeDataClear(); }
    bool Load(const CompositeDataContent& c) {
        // Goes through the writer, so content that the writer asserts against cannot be tested
        // this way.
        const std::vector<uint8_t> bytes = CompositeDataWrite(c);
        return CompositeDataLoadBytes(bytes.data(), bytes.size());
    }
};

TEST_F(CompositeDataTest, AFileOfOneZeroByteHasNoListsAndNoRecords) {
    const uint8_t zero = 0;
    ASSERT_TRUE(CompositeDataLoadBytes(&zero, 1));
    // Starts at a value other than 0 to show that the lookup writes the count even when it finds
    // no list.
    uint32_t count = 7;
    EXPECT_EQ(CompositeDataGetList(3, 0, 1, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(CompositeGetType(1), COMPOSITE_TYPE_NONE);
    EXPECT_FALSE(CompositeIsItem(0));
}

TEST_F(CompositeDataTest, RecordsReadTheirMaskedFilesInSlotOrder) {
    // Header 0, then a record with bits 0 and 10, then 1-3 trailing bytes.
    std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 0x01, 0x04, 0, 0, 11, 0, 0, 0, 22, 0, 0, 0};
    for (size_t trailing = 0; trailing <= 3; ++trailing) {
        std::vector<uint8_t> b = bytes;
        // Up to three spare bytes are too few for a header, so the walk ends there with success
        // and no third record appears.
        b.insert(b.end(), trailing, 0xAB);
        ASSERT_TRUE(CompositeDataLoadBytes(b.data(), b.size())) << trailing;
        uint32_t count;
        const CompositeRecord* records = CompositeDataGetRecords(&count);
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(records[0].header, 0u);
        EXPECT_EQ(records[1].file[0], 11u);
        EXPECT_EQ(records[1].file[10], 22u);
        for (uint32_t slot = 1; slot < 10; ++slot)
            EXPECT_EQ(records[1].file[slot], 0u);
    }
}

TEST_F(CompositeDataTest, TruncationInEveryFieldIsAFormatError) {
    const std::vector<uint8_t> full = CompositeDataWrite(DataSample());
    // This is 1 + 1320 + 10 = 1331 bytes: the sample's four filled lists hold five ids.
    const size_t listsEnd = 1 + 3 * COMPOSITE_LISTS_PER_ROW * 2 + 2 * 5;   // every count plus the ids
    EXPECT_TRUE(CompositeDataLoadBytes(full.data(), full.size()));
    struct {
        size_t bytes;
        bool ok;
        const char* what;
    } cases[] = {
        {0, false, "no row count"},
        {1, false, "no list count"},
        {2, false, "half a list count"},
        {listsEnd - 1, false, "a list running past the end"},
        {listsEnd, true, "lists and no records"},   // lists then name missing records
        {listsEnd + 4, true, "a header of 0"},
        {full.size() - 1, false, "a file id running past the end"},
    };
    for (const auto& c : cases) {
        // Without callbacks only the layout is checked, and the list ids are not compared with the
        // records.
        const bool walked = CompositeDataParse(full.data(), c.bytes, CompositeParseCallbacks{}, nullptr);
        EXPECT_EQ(walked, c.ok) << c.what;
    }
    // A walk that succeeds is still refused when its lists name missing records.
    EXPECT_FALSE(CompositeDataLoadBytes(full.data(), listsEnd));
}

TEST_F(CompositeDataTest, WritingAndReadingGiveTheSameContentAndBytes) {
    for (uint32_t rows : {0u, 1u, 3u}) {
        CompositeDataContent c = rows == 3 ? DataSample() : DataContent(rows);
        if (rows == 1) {
            // The bits 0xF000 lie above the file mask and must survive the round trip although no
            // file belongs to them. Profession 15 is the largest the 4-bit field holds.
            c.records = {DataRecord(0), DataRecord(CompositeMakeHeader(19, 15, 0, 0xF000), {{0, 5}, {10, 6}})};
            // The very last list of the row, so that a wrong order or number of lists would show.
            DataList(c, 0, 10, 19) = {1};
        }
        const std::vector<uint8_t> bytes = CompositeDataWrite(c);
        CompositeDataContent read;
        ASSERT_TRUE(CompositeDataRead(bytes.data(), bytes.size(), &read)) << rows;
        EXPECT_TRUE(read == c) << rows;
        EXPECT_EQ(CompositeDataWrite(read), bytes) << rows;
    }
}

TEST_F(CompositeDataTest, ListsFallBackToTheRowOfTheProfessionsCampaign) {
    ASSERT_TRUE(Load(DataSample()));
    uint32_t count;
    const uint16_t* ids = CompositeDataGetList(3, 0, 1, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ids[0], 2);
    // Race 2 has no body list for profession 1: campaign 0 -> row 0.
    ids = CompositeDataGetList(3, 2, 1, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ids[0], 2);
    // Profession 7 belongs to campaign 2 -> row 1.
    ids = CompositeDataGetList(3, 0, 7, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ids[0], 3);
    // Empty in both rows.
    EXPECT_EQ(CompositeDataGetList(4, 0, 1, &count), nullptr);
    EXPECT_EQ(count, 0u);
    // A race at or past the rows: nothing, without the fallback; so is a
    // profession a 4-bit field holds past the tables.
    for (uint32_t race : {3u, 4u, 255u}) {
        EXPECT_EQ(CompositeDataGetList(3, race, 1, &count), nullptr);
        EXPECT_EQ(count, 0u);
    }
    for (uint32_t profession : {11u, 15u}) {
        EXPECT_EQ(CompositeDataGetList(3, 0, profession, &count), nullptr);
        EXPECT_EQ(count, 0u);
    }
}

TEST_F(CompositeDataTest, QueriesAnswerEveryId) {
    ASSERT_TRUE(Load(DataSample()));
    EXPECT_EQ(CompositeGetType(0), COMPOSITE_TYPE_NONE);
    EXPECT_EQ(CompositeGetType(1), 1u);
    // The sample has records 0 to 4, so 5 is the first id past the end.
    EXPECT_EQ(CompositeGetType(5), COMPOSITE_TYPE_NONE);
    EXPECT_EQ(CompositeGetType(0xFFFF), COMPOSITE_TYPE_NONE);
    EXPECT_TRUE(CompositeIsItem(4));
    EXPECT_FALSE(CompositeIsItem(2));
    EXPECT_FALSE(CompositeIsItem(5));
    EXPECT_TRUE(CompositeMatches(3, 7, 3));
    // The next three checks each spoil one argument of the match above: the profession, the type,
    // then the id.
    EXPECT_FALSE(CompositeMatches(3, 1, 3));
    EXPECT_FALSE(CompositeMatches(3, 7, 4));
    EXPECT_FALSE(CompositeMatches(9, 7, 3));
    char16_t path[COMPOSITE_FILE_PATH_CHARS];
    CompositeDataGetFilePath(2000, path, COMPOSITE_FILE_PATH_CHARS);
    // Turning the path back into an id tests it without spelling out its characters.
    EXPECT_EQ(ExtractArchiveFileId(path), 2000u);
    EXPECT_TRUE(CompositeDataFileIsTexture(3));
    EXPECT_FALSE(CompositeDataFileIsTexture(0));
    EXPECT_FALSE(CompositeDataFileIsTexture(10));
}

TEST_F(CompositeDataTest, ListsNamingMissingRecordsAreRefusedAtLoad) {
    const struct {
        uint16_t id;
        bool ok;
    } cases[] = {{4, true}, {5, false}, {0, false}, {0xFFFF, false}};
    for (const auto& c : cases) {
        CompositeDataContent content = DataSample();
        // The good id comes first, so the check has to look beyond the start of the list.
        DataList(content, 1, 2, 14) = {4, c.id};
        // The first case loads, so the refusals after it also show that earlier tables do not stay
        // behind.
        EXPECT_EQ(Load(content), c.ok) << c.id;
        uint32_t count = 0;
        // The call on the left of && runs first, so count is already written when it is compared.
        EXPECT_EQ(CompositeDataGetRecords(&count) != nullptr && count > 0, c.ok) << "tables empty after a refusal";
    }
}

TEST_F(CompositeDataTest, MoreThan65535PooledIdsKeepTheirLists) {
    CompositeDataContent c = DataContent(2);
    c.records = {DataRecord(0), DataRecord(CompositeMakeHeader(3, 0, 0)), DataRecord(CompositeMakeHeader(4, 0, 0))};
    // This list and the next fill the pool up to index 79999 with nothing but 1s.
    DataList(c, 0, 0, 3).assign(40000, 1);
    DataList(c, 0, 5, 3).assign(40000, 1);
    DataList(c, 1, 0, 4) = {2, 1, 2};   // starts at 80000
    ASSERT_TRUE(Load(c));
    uint32_t pooled = 0;
    CompositeDataGetPool(&pooled);
    EXPECT_EQ(pooled, 80003u);
    uint32_t count;
    const uint16_t* ids = CompositeDataGetList(4, 1, 0, &count);
    ASSERT_EQ(count, 3u);
    // A start cut to 16 bits would be 80000 - 65536 = 14464, where the pool holds 1s, so this 2
    // would not be found.
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 2);
}

TEST_F(CompositeDataTest, FileIdsThatAreNotArchiveIdsAreRefusedAtLoad) {
    const struct {
        uint32_t slot, id;
        bool ok;
    } cases[] = {
        {0, 0x7FFFFFFF, true},    // geometry: no companion
        {3, 0x7FFFFFFF, false},   // a texture whose companion is reserved
        {3, 0x7FFFFFFE, true},  {0, 0x80000001, false}, {10, 0, false}, {1, 0, false},
    };
    for (const auto& c : cases) {
        // The sample itself loads, so a refusal can only come from the record added to it.
        CompositeDataContent content = DataSample();
        // DataRecord sets the mask bit even for id 0, so a zero id does reach the loader.
        content.records.push_back(DataRecord(CompositeMakeHeader(14, 0, 0), {{c.slot, c.id}}));
        EXPECT_EQ(Load(content), c.ok) << c.slot << " " << c.id;
    }
}

TEST_F(CompositeDataTest, ManifestsListPiecesAndCompanions) {
    CompositeDataContent c = DataSample();
    // Becomes id 5. Its dev bit must keep file 9000 out of both manifests.
    c.records.push_back(DataRecord(CompositeMakeHeader(16, 1, 0, COMPOSITE_HEADER_DEV), {{0, 9000}}));
    ASSERT_TRUE(Load(c));
    std::vector<uint32_t> all;
    CompositeGetManifestAll(&all);
    // 1001 stays as it is, since slot 5 holds geometry, while 2010, a texture in slot 3, turns
    // into 2011.
    EXPECT_EQ(all, (std::vector<uint32_t>{1000, 1001, 2000, 2011, 2021, 3000, 3011, 4000, 4011, 4021, 4100}));

    LogCapture log;
    // The 7 must stay in front, which shows that files are appended.
    std::vector<uint32_t> files = {7};
    // An item, a body piece, the dev record and an id past the end.
    const uint32_t ids[] = {4, 2, 5, 77};
    CompositeGetManifest(4, ids, &files);
    // Follows the order of the ids, so piece 4 comes before piece 2, and texture ids stay as
    // stored. Piece 2 is listed in spite of its warning.
    EXPECT_EQ(files, (std::vector<uint32_t>{7, 4000, 4010, 4020, 4100, 2000, 2010, 2020}));
    EXPECT_TRUE(log.Saw(u"Non-item composite 2 requested for manifest"));
    EXPECT_TRUE(log.Saw(u"Composite 77 requested for manifest"));
}

// Adds an archive in a temporary directory, because CompositeDataLoad reads its file from the
// archive and deletes it there.
struct CompositeDataArchiveTest : CompositeDataTest {
    CMdlTestArchive m_archive{ZvTestTempDir()};
};

TEST_F(CompositeDataArchiveTest, ABrokenFileIsDeletedAndLeavesEmptyTables) {
    ASSERT_TRUE(m_archive.IsOpen());
    const std::vector<uint8_t> good = CompositeDataWrite(DataSample());
    ASSERT_TRUE(m_archive.Put(COMPOSITE_DATA_FILE_ID, 0, good));
    // A good load comes first, so that the empty tables later are the work of the failed load.
    EXPECT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    EXPECT_EQ(CompositeGetType(4), 15u);

    LogCapture log;
    // The last four bytes are the id in slot 10 of piece 4. With two of them cut off, the walk
    // stops as a format error.
    ASSERT_TRUE(m_archive.Put(COMPOSITE_DATA_FILE_ID, 0, std::vector<uint8_t>(good.begin(), good.end() - 2)));
    EXPECT_FALSE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    EXPECT_TRUE(log.Saw(u"Failed to parse composite data file 13290 (corrupt)"));
    EXPECT_EQ(CompositeGetType(4), COMPOSITE_TYPE_NONE);
    // The failed load deleted the file itself, which sets up the missing-file case below.
    EXPECT_FALSE(ArchiveFileExists(nullptr, COMPOSITE_DATA_FILE_ID, 0));

    // Now missing: logged, empty, no assertion.
    EXPECT_FALSE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    EXPECT_TRUE(log.Saw(u"Failed to open composite data file 13290"));
    uint32_t count = 0;
    EXPECT_EQ(CompositeDataGetList(3, 0, 1, &count), nullptr);
}

}  // namespace
