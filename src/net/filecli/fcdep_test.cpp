/*
 * Exercises the dependency list's parser and expansion through their public functions. Each test
 * builds a list as u32 words, feeds the bytes to the parser and compares error codes, record
 * counts or the order of expanded base ids. The table is one piece of state shared by the whole
 * process, so the fixture empties it after each test. Most lists give a content the file id base
 * id + 0x10000, which lets the expansion helpers check that a returned pair belongs together.
 */
#include "net/filecli/fcdep.h"

#include "testing/zv_test.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// A list file from records {fileId, baseId, deps...}.
std::vector<uint8_t> ListFile(std::initializer_list<std::vector<uint32_t>> records, uint32_t format = 0) {
    // The caller writes no terminators: {{0x10, 0x20}} becomes the words 0, 0x10, 0x20, 0, which
    // is 16 bytes. The words are copied in host order, so they match the file format on a
    // little-endian host.
    std::vector<uint32_t> words{format};
    for (const auto& r : records) {
        words.insert(words.end(), r.begin(), r.end());
        words.push_back(0);
    }
    std::vector<uint8_t> bytes(words.size() * 4);
    memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    memcpy(bytes.data(), std::data(words), bytes.size());
    return bytes;
}

uint32_t Parse(const std::vector<uint8_t>& file) { return FcDepParse(uint32_t(file.size()), file.data()); }

// Base ids of the expansion of the given base ids.
std::vector<uint32_t> Expand(std::initializer_list<uint32_t> baseIds, bool noDepends = false,
                             FcDepState** shared = nullptr) {
    FcDepPairs pairs;
    for (uint32_t id : baseIds)
        pairs.Add({0, id});
    // With a shared state, own stays null and freeing it does nothing; the caller then has to free
    // the shared one. Without it, the state made by this expansion ends here.
    FcDepState* own = nullptr;
    FcDepExpand(&pairs, shared ? shared : &own, noDepends);
    FcDepFreeState(own);
    std::vector<uint32_t> out;
    for (const FcDepPair& p : pairs) {
        EXPECT_EQ(p.fileId, p.baseId + 0x10000) << "file id of base id " << p.baseId;
        out.push_back(p.baseId);
    }
    return out;
}

class DepList : public ::testing::Test {
protected:
    void TearDown() override { FcDepClear(); }
    // Records whose file id is the base id + 0x10000.
    void Load(std::initializer_list<std::vector<uint32_t>> records) {
        // A record here starts with its base id, unlike in ListFile, where the file id comes
        // first. {1, 2} becomes 0x10001, 1, 2, 0.
        std::vector<uint32_t> words{0};
        for (const auto& r : records) {
            words.push_back(r[0] + 0x10000);
            words.insert(words.end(), r.begin(), r.end());
            words.push_back(0);
        }
        std::vector<uint8_t> bytes(words.size() * 4);
        memcpy(bytes.data(), words.data(), bytes.size());
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(Parse(bytes), 0u);
    }
};

struct ErrorCase {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t error;
};

// Each case goes through both entry points, which must agree on the code. "trailing bytes" is a
// whole 16-byte list plus one byte: the parser sees a further record begin with fewer than 8 bytes
// left, hence SHORT and not UNTERMINATED.
TEST_F(DepList, MalformedAndUnsafeListsAreRefusedWithTheirCodes) {
    const ErrorCase cases[] = {
        {"empty", {}, FCDEP_ERROR_SHORT},
        {"three bytes", {0, 0, 0}, FCDEP_ERROR_SHORT},
        {"format word 1", Words({1}), FCDEP_ERROR_FORMAT},
        {"record under 8 bytes", Words({0, 5}), FCDEP_ERROR_SHORT},
        {"trailing bytes", [] { auto f = ListFile({{0x10, 0x20}}); f.push_back(7); return f; }(), FCDEP_ERROR_SHORT},
        {"file id 0", ListFile({{0, 0x20}}), FCDEP_ERROR_FILE_ID},
        {"base id 0", ListFile({{0x10, 0}}), FCDEP_ERROR_BASE_ID},
        {"ends in dependencies", Words({0, 0x10, 0x20, 0x21}), FCDEP_ERROR_UNTERMINATED},
        {"ends before the terminator", Words({0, 0x10, 0x20}), FCDEP_ERROR_UNTERMINATED},
        {"duplicate base id", ListFile({{0x10, 0x20}, {0x11, 0x20}}), FCDEP_ERROR_DUPLICATE},
        {"missing dependency", ListFile({{0x10, 0x20, 0x99}}), FCDEP_ERROR_MISSING},
        {"self dependency", ListFile({{0x10, 0x20, 0x20}}), FCDEP_ERROR_CYCLE},
        {"longer cycle", ListFile({{0x10, 0x20, 0x21}, {0x11, 0x21, 0x22}, {0x12, 0x22, 0x20}}), FCDEP_ERROR_CYCLE},
        {"file id with bit 31", ListFile({{0x80000010u, 0x20}}), FCDEP_ERROR_HIGH_BIT},
        {"base id with bit 31", ListFile({{0x10, 0x80000020u}}), FCDEP_ERROR_HIGH_BIT},
    };
    // One record is loaded beforehand so that a refused list has something to damage; the count
    // must still be 1 after every case.
    Load({{0x500}});
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.file), c.error);
        FcDepPairs pairs;
        EXPECT_EQ(FcDepParsePairs(uint32_t(c.file.size()), c.file.data(), &pairs), c.error);
        EXPECT_EQ(pairs.Count(), 0u);
        // A refused list leaves the table as it was.
        EXPECT_EQ(FcDepCount(), 1u);
    }
}

TEST_F(DepList, TheFormatWordAloneRegistersNothing) {
    // The earlier record shows that a list without records is a valid list that replaces the
    // table, taking the count from 1 to 0.
    Load({{0x500}});
    EXPECT_EQ(Parse(Words({0})), 0u);
    EXPECT_EQ(FcDepCount(), 0u);
    EXPECT_EQ(Expand({0x500}), std::vector<uint32_t>{});
}

struct ExpandCase {
    const char* name;
    std::vector<uint32_t> input;
    bool noDepends;
    std::vector<uint32_t> expected;
};

TEST_F(DepList, ExpansionPutsDependenciesFirstAndEachContentOnce) {
    // 1 needs 2 needs 3; 4 needs 5 and 6; 7 and 8 share 9; 10 needs 4 and 1.
    Load({{1, 2}, {2, 3}, {3}, {4, 5, 6}, {5}, {6}, {7, 9}, {8, 9}, {9}, {10, 4, 1}, {11}});
    // In the nested case 10 needs 4 and 1. The last dependency comes out first, so 1's tree gives
    // 3, 2, 1, then 4's tree gives 6, 5, 4, and 10 follows once both are done.
    const ExpandCase cases[] = {
        {"unknown base id", {0x77}, false, {}},
        {"chain", {1}, false, {3, 2, 1}},
        {"the dependencies pushed last come out first", {4}, false, {6, 5, 4}},
        {"shared dependency once, before both", {7, 8}, false, {9, 7, 8}},
        {"first input's tree first", {11, 1}, false, {11, 3, 2, 1}},
        {"unknown ids dropped among known", {0x77, 1, 0x78}, false, {3, 2, 1}},
        {"nested", {10}, false, {3, 2, 1, 6, 5, 4, 10}},
        {"input repeated", {1, 1, 2}, false, {3, 2, 1}},
        {"no dependencies: input order", {10, 1, 0x77, 9}, true, {10, 1, 9}},
        {"no dependencies: repeats once", {5, 5}, true, {5}},
        {"contents without dependencies in input order", {5, 11}, false, {5, 11}},
    };
    // One state serves all the cases, with and without dependencies. A visited mark left over from
    // one case would show up as a missing id in a later one.
    FcDepState* shared = nullptr;
    for (const ExpandCase& c : cases) {
        SCOPED_TRACE(c.name);
        FcDepPairs pairs;
        std::vector<uint32_t> got;
        {
            FcDepPairs in;
            for (uint32_t id : c.input)
                in.Add({0, id});
            FcDepExpand(&in, &shared, c.noDepends);
            for (const FcDepPair& p : in) {
                EXPECT_EQ(p.fileId, p.baseId + 0x10000);
                got.push_back(p.baseId);
            }
        }
        EXPECT_EQ(got, c.expected);
    }
    FcDepFreeState(shared);
}

// The state is created against a table of two records and then used with one of four, so nothing
// it kept from the first table may limit or colour the second expansion.
TEST_F(DepList, AStateOutlivesANewTable) {
    Load({{1, 2}, {2}});
    FcDepState* state = nullptr;
    EXPECT_EQ(Expand({1}, false, &state), (std::vector<uint32_t>{2, 1}));
    Load({{5, 6}, {6, 7}, {7}, {8}});
    EXPECT_EQ(Expand({5, 8}, false, &state), (std::vector<uint32_t>{7, 6, 5, 8}));
    FcDepFreeState(state);
}

TEST_F(DepList, ListAllAndPairsKeepListOrder) {
    // Neither the file ids nor the base ids are in sorted order, so output sorted by either would
    // fail.
    auto file = ListFile({{0x30, 3}, {0x10, 1, 3}, {0x20, 2}});
    ASSERT_EQ(Parse(file), 0u);
    FcDepPairs all;
    FcDepListAll(&all);
    FcDepPairs fromFile;
    ASSERT_EQ(FcDepParsePairs(uint32_t(file.size()), file.data(), &fromFile), 0u);
    std::vector<std::pair<uint32_t, uint32_t>> expected{{0x30, 3}, {0x10, 1}, {0x20, 2}};
    for (FcDepPairs* pairs : {&all, &fromFile}) {
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const FcDepPair& p : *pairs)
            got.emplace_back(p.fileId, p.baseId);
        EXPECT_EQ(got, expected);
    }
}

TEST_F(DepList, ADeepChainExpandsWithoutRecursion) {
    // 100,000 contents each needing the next: the stack lives on the heap.
    const uint32_t n = 100000;
    std::vector<uint32_t> words{0};
    // Content i needs i + 1 and the last one needs nothing, which makes 4 * 100,000 words in all.
    // Expanding 1 must therefore start at 100,000 and end at 1.
    for (uint32_t i = 1; i <= n; ++i) {
        words.insert(words.end(), {i + 0x10000, i});
        if (i < n)
            words.push_back(i + 1);
        words.push_back(0);
    }
    ASSERT_EQ(FcDepParse(uint32_t(words.size() * 4), words.data()), 0u);
    auto out = Expand({1});
    ASSERT_EQ(out.size(), n);
    EXPECT_EQ(out.front(), n);
    EXPECT_EQ(out.back(), 1u);
}

}  // namespace
